#include "framework/platform/QVXUnforkedPages.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
std::atomic<int> numRefused { 0 };
std::atomic<int> lastRefusalError { 0 };

/** Asks the system to leave the pages out of a fork's copy: zeroed in the child (Linux 4.14 on), or
    else not mapped in it. */
bool keepOutOfForks (void* memory, std::size_t bytes) noexcept
{
    if (::madvise (memory, bytes, MADV_WIPEONFORK) == 0)
        return true;

    return ::madvise (memory, bytes, MADV_DONTFORK) == 0;
}
} // namespace

QVXUnforkedPages::QVXUnforkedPages (std::size_t bytes)
{
    if (bytes == 0)
        return;

    const auto page = (std::size_t) ::sysconf (_SC_PAGESIZE);
    const auto rounded = (bytes + page - 1) / page * page;
    auto* mapped = ::mmap (nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapped == MAP_FAILED)
        throw std::bad_alloc();

    memory = mapped;
    size = rounded;
    keptOut = keepOutOfForks (memory, size);

    if (! keptOut)
    {
        lastRefusalError.store (errno, std::memory_order_relaxed);
        numRefused.fetch_add (1, std::memory_order_relaxed);
    }

    // A page never written faults where it is first written: here, not on the audio thread.
    std::memset (memory, 0, size);
    // What lies past the bytes asked for is no one's: AddressSanitizer, where it checks, reports a
    // use of it as it would past a block from new.
    ASAN_POISON_MEMORY_REGION (static_cast<char*> (memory) + bytes, size - bytes);
}

QVXUnforkedPages::~QVXUnforkedPages()
{
    _release();
}

QVXUnforkedPages::QVXUnforkedPages (QVXUnforkedPages&& other) noexcept
    : memory (std::exchange (other.memory, nullptr)),
      size (std::exchange (other.size, 0)),
      keptOut (std::exchange (other.keptOut, false))
{
}

QVXUnforkedPages& QVXUnforkedPages::operator= (QVXUnforkedPages&& other) noexcept
{
    if (this != &other)
    {
        _release();
        memory = std::exchange (other.memory, nullptr);
        size = std::exchange (other.size, 0);
        keptOut = std::exchange (other.keptOut, false);
    }

    return *this;
}

void QVXUnforkedPages::_release() noexcept
{
    if (memory != nullptr)
    {
        // The addresses may be mapped again for anything: nothing of them stays marked.
        ASAN_UNPOISON_MEMORY_REGION (memory, size);
        ::munmap (memory, size);
    }

    memory = nullptr;
    size = 0;
    keptOut = false;
}

int QVXUnforkedPages::getNumRefused() noexcept
{
    return numRefused.load (std::memory_order_relaxed);
}

int QVXUnforkedPages::getLastRefusalError() noexcept
{
    return lastRefusalError.load (std::memory_order_relaxed);
}
