#pragma once

#include "framework/dsp/QVXFFTCore.h"

// The layout of a setup, shared by the transform kernels. Made by pffft_new_setup, read-only after.
struct PFFFT_Setup
{
    int N = 0;              // real numbers (real transform) or complex numbers (complex transform)
    int Ncvec = 0;          // complex vectors of the spectrum
    int ifac[15] {};        // [0] lane length, [1] number of passes, [2..] their radices
    int transform = PFFFT_REAL;
    float* data = nullptr;  // one 64-byte aligned block holding every table
    float* e = nullptr;     // lane twiddles W^k, W^2k, W^3k (W = exp(-2 pi i / N)), 6 vectors per 4 k
    float* twiddle = nullptr;       // pass twiddles, pass after pass: complex transforms broadcast to
                                    // vectors, real ones as (cos, sin) pairs of floats
    int laneLength = 0;     // N / 4: the length each lane transforms
    int passTwiddleOffset[13] {};   // in floats from twiddle, per pass
};

// The same kernels built for AVX2 with FMA (QVXFFTCoreAVX2.cpp); chosen at run time when the CPU has them.
namespace QVXFFTAvx2
{
    bool isCompiled() noexcept;
    void transform (const PFFFT_Setup& s, const float* input, float* output, float* work,
                    pffft_direction_t direction, bool ordered) noexcept;
}
