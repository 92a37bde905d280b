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
    float* e = nullptr;     // joining twiddles, 6 vectors per group of four frequencies
    float* twiddle = nullptr;            // pass twiddles, broadcast, pass after pass
    float* splitTwiddleRe = nullptr;     // real transforms: W_N^k, k = 0 .. N/2 - 1
    float* splitTwiddleIm = nullptr;
    int laneLength = 0;     // length of each lane's transform
    int complexLength = 0;  // N (complex) or N / 2 (real): the complex transform actually run
    int passTwiddleOffset[13] {};   // in vectors from twiddle, per pass
};
