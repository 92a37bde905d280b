#pragma once

#include "framework/dsp/CDSPRealFFT.h"

namespace r8b
{

/** Handle to a real FFT object lent from the process-wide pool: one free list per transform size, guarded by
    a recursive mutex. The object goes back to the pool when the handle is dropped; pooled objects are freed
    only at process exit. Any thread may acquire and release. */
class CDSPRealFFTKeeper
{
public:
    CDSPRealFFTKeeper() = default;
    /** Lends an object of 2^bits points (bits 0 to 30). */
    explicit CDSPRealFFTKeeper (int bits) : fft (acquire (bits)) {}
    ~CDSPRealFFTKeeper() { reset(); }

    CDSPRealFFTKeeper (CDSPRealFFTKeeper&& other) noexcept : fft (other.fft) { other.fft = nullptr; }
    CDSPRealFFTKeeper& operator= (CDSPRealFFTKeeper&& other) noexcept;
    CDSPRealFFTKeeper (const CDSPRealFFTKeeper&) = delete;
    CDSPRealFFTKeeper& operator= (const CDSPRealFFTKeeper&) = delete;

    /** Gives the held object back, if any. */
    void reset() noexcept;

    CDSPRealFFT* get() const noexcept { return fft; }
    CDSPRealFFT* operator->() const noexcept { return fft; }
    explicit operator bool() const noexcept { return fft != nullptr; }

    /** A free object of that size, or a new one. Pair with release(). */
    static CDSPRealFFT* acquire (int bits);
    static void release (CDSPRealFFT* fft) noexcept;

    /** Objects of this size waiting in the pool (for diagnostics and tests). */
    static int getFreeCount (int bits);

private:
    CDSPRealFFT* fft = nullptr;
};

} // namespace r8b
