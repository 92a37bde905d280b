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

    /** One record of setPassCoefficients: a low-pass (mode 0) or high-pass (mode 2) at frequency Hz. */
    struct PassRequest
    {
        QVXIIRCoefficients* record = nullptr;
        bool highPass = false;
        double sampleRate = 44100.0, frequency = 1000.0, q = 0.70710677;
        QVXIIRCoefficients* copy = nullptr;   // when set, receives the same numbers as record
    };

    /** Fills up to four low- or high-pass records at once with exactly the numbers setCoefficients
        gives each (and each request's copy, when set, the same); in one vector where the processor
        has AVX2. Count above 4 is an error. */
    static void setPassCoefficients (const PassRequest* requests, int count) noexcept;
};
