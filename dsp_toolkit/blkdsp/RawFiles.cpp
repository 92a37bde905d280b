// BlkDsp's raw sample files (headerless little-endian float32) and aligned storage.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace icstdsp
{

namespace
{

// Closes on every path once the open succeeded.
struct File
{
    File (const char* path, const char* mode) : handle (std::fopen (path, mode)) {}
    ~File()
    {
        if (handle != nullptr)
            std::fclose (handle);
    }
    File (const File&) = delete;
    File& operator= (const File&) = delete;

    std::FILE* handle;
};

bool isEmptyPath (const char* path) noexcept { return path == nullptr || path[0] == '\0'; }

// n widened before the multiplication; a negative count never reaches the allocator (it would be a
// request for an impossible size, which some allocators treat as a fatal error).
void* allocate (int n, std::size_t elementSize) noexcept
{
    if (n < 0)
        return nullptr;
    return std::malloc (static_cast<std::size_t> (static_cast<std::int64_t> (n)) * elementSize);
}

} // namespace

int BlkDsp::save (float* data, int n, const char* path, bool append)
{
    if (isEmptyPath (path))
        return -1;
    File file (path, append ? "a+b" : "wb");
    if (file.handle == nullptr)
        return -1;
    if (n <= 0)
        return 0;
    return static_cast<int> (std::fwrite (data, sizeof (float), static_cast<std::size_t> (n), file.handle));
}

int BlkDsp::load (float* data, int n, const char* path, int offset)
{
    if (isEmptyPath (path))
        return -1;
    File file (path, "rb");
    if (file.handle == nullptr)
        return -1;
    // 64-bit offsets: samples beyond 2 GiB are reachable.
    if (offset < 0 || fseeko (file.handle, static_cast<off_t> (offset) * static_cast<off_t> (sizeof (float)), SEEK_SET) != 0)
        return -1;
    if (n <= 0)
        return 0;
    // Only whole samples are asked for: a block read that meets a partial sample at the end would
    // still copy its stray bytes into the entry after the last whole one.
    std::size_t wanted = static_cast<std::size_t> (n);
    struct stat status;
    if (fstat (fileno (file.handle), &status) == 0 && S_ISREG (status.st_mode))
    {
        const std::int64_t remaining = (static_cast<std::int64_t> (status.st_size) - static_cast<std::int64_t> (offset) * 4) / 4;
        wanted = static_cast<std::size_t> (std::clamp<std::int64_t> (remaining, 0, n));
    }
    if (wanted == 0)
        return 0;
    return static_cast<int> (std::fread (data, sizeof (float), wanted, file.handle));
}

int BlkDsp::getsize (const char* path)
{
    if (isEmptyPath (path))
        return -1;
    File file (path, "rb");
    if (file.handle == nullptr || fseeko (file.handle, 0, SEEK_END) != 0)
        return -1;
    const std::int64_t bytes = ftello (file.handle);
    if (bytes < 0)
        return -1;
    const std::int64_t samples = bytes / static_cast<std::int64_t> (sizeof (float));
    return samples > INT_MAX ? -1 : static_cast<int> (samples);
}

float* BlkDsp::sseallocf (int n)
{
    return static_cast<float*> (allocate (n, sizeof (float)));
}

double* BlkDsp::sseallocd (int n)
{
    return static_cast<double*> (allocate (n, sizeof (double)));
}

int* BlkDsp::ssealloci (int n)
{
    return static_cast<int*> (allocate (n, sizeof (int)));
}

void BlkDsp::ssefree (void* p)
{
    std::free (p);
}

int BlkDsp::twopownton (int x)
{
    // De Bruijn sequence 0x077CB531: the top five bits of 2^k times it differ for every k.
    static constexpr int table[32] = { 0, 1, 28, 2, 29, 14, 24, 3, 30, 22, 20, 15, 25, 17, 4, 8,
                                       31, 27, 13, 23, 21, 19, 16, 7, 26, 12, 18, 6, 11, 5, 10, 9 };
    return table[(static_cast<std::uint32_t> (x) * 0x077CB531u) >> 27];
}

} // namespace icstdsp
