#pragma once

#include <cstdint>

/** The twelve modes of the biquad coefficient routine. */
enum class QVXFilterMode
{
    lowPass = 0,
    bandPass = 1,            // peak gain Q
    highPass = 2,
    notch = 3,
    peak = 4,
    lowShelf = 5,
    highShelf = 6,
    bandPassUnity = 7,       // peak gain 1
    allPass = 8,
    firstOrderLowPass = 9,
    firstOrderHighPass = 10,
    firstOrderAllPass = 11
};

/** Coefficients of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), double precision; terms
    beyond the order are absent. Default: a pass-through of order 0. A plain value, any thread. */
struct QVXIIRCoefficients
{
    double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, b0 = 1.0;
    int64_t order = 0;

    /** Fills the record for a mode at frequency (Hz), Q and linear gain factor (shelves and peak).
        Tangent, sine and cosine are Pade approximations, so this is cheap enough for every sample of
        a ramp. A mode outside the twelve leaves the record unchanged. */
    void setCoefficients (QVXFilterMode mode, double sampleRate, double frequency, double q, double gainFactor) noexcept;

    /** Where setPassRun writes: element i of each array belongs to the i-th frequency (b2 equals b0
        in both modes). */
    struct PassRun
    {
        double* b0 = nullptr;
        double* b1 = nullptr;
        double* a1 = nullptr;
        double* a2 = nullptr;
    };

    /** Low-pass (mode 0) or high-pass (mode 2) coefficients of `count` frequencies (Hz) and Qs, each
        exactly the numbers setCoefficients gives for it. Runs in vectors of up to `widestLanes`
        doubles (8: AVX-512, 4: AVX2, 1: one at a time), as far as the processor has them. */
    static void setPassRun (bool highPass, double sampleRate, const float* frequency, const float* q, int count,
                            const PassRun& out, int widestLanes = 8) noexcept;
};
