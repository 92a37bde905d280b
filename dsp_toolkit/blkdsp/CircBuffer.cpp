/*
 * Moves blocks of floats through a ring of slots in which equal positions mean empty. Writing
 * advances one position and reading the other; both wrap at the end of the storage, so a block may
 * be copied in two pieces. Consuming and passive reads share one check and copy, and of the two
 * only the consuming read moves the read position.
 */
#include "dsp_toolkit/blkdsp/CircBuffer.h"

#include <algorithm>
#include <new>

namespace icstdsp
{

CircBuffer::CircBuffer (int capacity)
{
    if (capacity <= 0)
        return;
    storage = new (std::nothrow) float[static_cast<std::size_t> (capacity) + 1]();
    if (storage != nullptr)
        length = capacity + 1;
}

CircBuffer::~CircBuffer()
{
    delete[] storage;
}

void CircBuffer::Reset()
{
    writePosition = 0;
    readPosition = 0;
    if (storage != nullptr)
        std::fill (storage, storage + length, 0.0f);
}

bool CircBuffer::Write (const float* source, int n)
{
    if (n < 0)
        return false;
    const int w = writePosition, r = readPosition, e = w + n;
    if (e < length)
    {
        // Landing exactly on r is refused too: equal positions would count as empty and lose the
        // unread samples.
        if (w < r && r <= e)
            return false;
        std::copy (source, source + n, storage + w);
        writePosition = e;
        return true;
    }
    // The block reaches the end and wraps: with length 5, w = 3 and n = 3, k is 1, so r must be 2
    // or 3.
    const int k = e - length;
    if (r > w || r <= k)
        return false;
    std::copy (source, source + (length - w), storage + w);
    std::copy (source + (length - w), source + n, storage);
    writePosition = k;
    return true;
}

bool CircBuffer::Read (float* destination, int n)
{
    if (! _copyOut (destination, n, readPosition))
        return false;
    readPosition += n;
    if (readPosition >= length)
        readPosition -= length;
    return true;
}

bool CircBuffer::ReadPassive (float* destination, int n, int offset)
{
    int start = readPosition + offset;
    if (start < 0)
        start += length;
    // A start at or past the end of the storage is the same slot one turn earlier; one still out of
    // range is refused rather than read out of bounds.
    if (start >= length && length > 0)
        start -= length;
    if (start < 0 || (start >= length && length > 0))
        return false;
    return _copyOut (destination, n, start);
}

bool CircBuffer::_copyOut (float* destination, int n, int start) const
{
    // Fails when the write position lies inside the n slots from start, circularly.
    if (n < 0)
        return false;
    const int w = writePosition, e = start + n;
    if (e < length)
    {
        // A window ending exactly at w passes, which lets a read drain the buffer.
        if (start <= w && w < e)
            return false;
        std::copy (storage + start, storage + e, destination);
        return true;
    }
    const int k = e - length;
    if (w >= start || w < k)
        return false;
    std::copy (storage + start, storage + length, destination);
    std::copy (storage, storage + k, destination + (length - start));
    return true;
}

int CircBuffer::GetReadSize() const
{
    // With length 5, write position 1 and read position 4, the difference -3 becomes 2: slots 4
    // and 0.
    const int size = writePosition - readPosition;
    return size < 0 ? size + length : size;
}

int CircBuffer::GetWriteSize() const
{
    const int size = readPosition - writePosition - 1;
    return size < 0 ? size + length : size;
}

} // namespace icstdsp
