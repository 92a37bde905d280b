/*
 * Reads from the wrapped source straight into the caller's buffer and then XORs the received bytes
 * in place, so neither a second buffer nor any running state is needed.
 */
#include "framework/dsp/QVXCipherStreamInput.h"

#include <cstring>

QVXCipherStreamInput::QVXCipherStreamInput (juce::InputStream* sourceStream, bool shouldOwnSource)
    : ownsSource (shouldOwnSource),
      source (sourceStream)
{
}

QVXCipherStreamInput::~QVXCipherStreamInput()
{
    if (ownsSource)
        delete source;
}

int QVXCipherStreamInput::read (void* destination, int maxBytesToRead)
{
    const auto count = source->read (destination, maxBytesToRead);

    // A negative count would turn into a huge std::size_t, so only a positive one goes on.
    if (count > 0)
        applyKey (destination, static_cast<std::size_t> (count));

    return count;
}

void QVXCipherStreamInput::applyKey (void* data, std::size_t numBytes) noexcept
{
    auto* bytes = static_cast<juce::uint8*> (data);
    // The multiplication repeats the key in all eight bytes, as 0x12 would become
    // 0x1212121212121212, so the machine's byte order does not matter.
    constexpr auto wideKey = static_cast<juce::uint64> (KEY_BYTE) * 0x0101010101010101ull;
    std::size_t i = 0;

    // Word-wide steps (memcpy keeps unaligned buffers legal; the compiler vectorises the loop), then bytes.
    for (; i + 8 <= numBytes; i += 8)
    {
        juce::uint64 word;
        std::memcpy (&word, bytes + i, 8);
        word ^= wideKey;
        std::memcpy (bytes + i, &word, 8);
    }

    for (; i < numBytes; ++i)
        bytes[i] ^= KEY_BYTE;
}
