/*
 * Keeps idle FFT objects so that their tables need not be rebuilt. Each size has a list linked
 * through CDSPRealFFT::next, where the head owns the whole chain. acquire() pops the head and
 * passes ownership to the caller, and release() pushes it back.
 */
#include "framework/dsp/CDSPRealFFTKeeper.h"

#include <array>
#include <memory>
#include <mutex>

namespace r8b
{

namespace
{
constexpr int maxBits = 30;

// Built when the program is loaded, before any resampler can exist; freed at exit.
std::recursive_mutex poolLock;
std::array<std::unique_ptr<CDSPRealFFT>, maxBits + 1> freeLists;
} // namespace

CDSPRealFFTKeeper& CDSPRealFFTKeeper::operator= (CDSPRealFFTKeeper&& other) noexcept
{
    if (this != &other)
    {
        reset();
        fft = other.fft;
        other.fft = nullptr;
    }

    return *this;
}

void CDSPRealFFTKeeper::reset() noexcept
{
    if (fft != nullptr)
        release (fft);

    fft = nullptr;
}

CDSPRealFFT* CDSPRealFFTKeeper::acquire (int bits)
{
    const std::lock_guard<std::recursive_mutex> lock (poolLock);
    auto& head = freeLists[static_cast<std::size_t> (bits)];

    if (head != nullptr)
    {
        auto* fft = head.release();
        // Moving next out leaves the lent object without any hold on the rest of the list.
        head = std::move (fft->next);
        return fft;
    }

    return new CDSPRealFFT (bits);
}

void CDSPRealFFTKeeper::release (CDSPRealFFT* fft) noexcept
{
    const std::lock_guard<std::recursive_mutex> lock (poolLock);
    auto& head = freeLists[static_cast<std::size_t> (fft->getBits())];
    // The old head must move into next first; resetting head while it still owned the list would
    // delete the pooled objects.
    fft->next = std::move (head);
    head.reset (fft);
}

int CDSPRealFFTKeeper::getFreeCount (int bits)
{
    const std::lock_guard<std::recursive_mutex> lock (poolLock);
    int count = 0;

    for (auto* fft = freeLists[static_cast<std::size_t> (bits)].get(); fft != nullptr; fft = fft->next.get())
        ++count;

    return count;
}

} // namespace r8b
