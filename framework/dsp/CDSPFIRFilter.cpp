/*
 * Designs a linear-phase low-pass filter and stores it as a spectrum ready for the block
 * convolver. The constructor does all the work: attenuation and transition band give a window
 * power, and from that come the kernel length and cutoff. A windowed sinc is then computed for one
 * half, scaled to the wanted gain, laid out symmetrically around index 0 and transformed. The
 * convolver reads the block length, latency and spectrum set here, so their layouts have to change
 * together.
 */
#include "framework/dsp/CDSPFIRFilter.h"

#include "framework/dsp/CDSPKaiserWindow.h"
#include "framework/dsp/CDSPRealFFTKeeper.h"

#include <cmath>
#include <vector>

namespace r8b
{

namespace
{
constexpr double windowAlpha = 125.0;
constexpr double inverseI0OfAlpha = 1.4464347789334407e-53;   // 1 / I0 (125)

/** Effective (negative) attenuation in dB from which the window power is fitted. The fits hold for the
    180.15 dB this product requests; their corrections for that value are the table entries 14 / 101,
    27 / 210 and 49 / 196 at the indices 199, 197 and 197. Other attenuations get no correction. */
double effectiveAttenuation (double attenuation, double tb) noexcept
{
    double start = 0.0, divisor = 1.0;
    int knownIndex = 0, knownEntry = 0;

    if (tb >= 0.25)
    {
        start = -(attenuation + 1.60);
        divisor = 101.0;
        knownIndex = 199;
        knownEntry = 14;
    }
    else if (tb >= 0.10)
    {
        start = -(attenuation + 0.69);
        divisor = 210.0;
        knownIndex = 197;
        knownEntry = 27;
    }
    else
    {
        start = -(attenuation + 0.21);
        divisor = 196.0;
        knownIndex = 197;
        knownEntry = 49;
    }

    // For 180.15 dB and tb of at least 0.25, start is -181.75 and the index 199, so the result is
    // -181.75 - 14 / 101, about -181.89.
    auto index = static_cast<int> (std::floor ((-49.0 - start) * 264.0 / 176.25 + 0.5));
    index = index < 0 ? 0 : (index > 264 ? 264 : index);

    return index == knownIndex ? start - knownEntry / divisor : start;
}

double fitWindowPower (double a) noexcept
{
    const auto c = std::cos (0.00785021930010397 * a);
    return 7.43932822146293e-08 * a * a
         + 0.000102747434588003 * c * std::cos (0.103208573657699 * a + 0.633854318781239)
         - 0.00798132247867036 - 0.000903555213543865 * a
         - 0.0969365532127236 * std::exp (0.0779275237937911 * a)
         - 1.37304948662012e-05 * a * c;
}

double asinhOf (double p) noexcept { return std::log (std::sqrt (p * p + 1.0) + p); }

int bitCount (int value) noexcept
{
    int bits = 0;

    // The number of bits needed to hold value: 100 gives 7. Zero gives 1 through the lower limit
    // below.
    while ((value >> bits) != 0)
        ++bits;

    return bits < 1 ? 1 : bits;
}
} // namespace

CDSPFIRFilter::CDSPFIRFilter (double f, double tbPercent, double att, int phase, double g)
    : normFreq (f), transitionBand (tbPercent), attenuation (att), phaseResponse (phase), gain (g)
{
    _designLinearPhase();
}

void CDSPFIRFilter::_designLinearPhase()
{
    const auto tb = transitionBand / 100.0;
    const auto f0 = normFreq;
    const auto a = effectiveAttenuation (attenuation, tb);
    const auto p = fitWindowPower (a);

    double hl = 0.0, fo1 = 0.0;

    // These limits match those in effectiveAttenuation(); moving one there without the other would
    // pair a fit with the wrong correction.
    if (tb < 0.10)
    {
        hl = (-0.158676856669827 * a * std::cos (1.1609073390614 * p - 6.33932586197475 * p * p * p)
              - 5.02124037125213 * p * p + 1.15990238966306 * p) / tb;
        fo1 = tb * (0.052693817907757 * std::log (p) + 0.867344453126885
                    + 0.0895511178735932 * std::atan (59.7538527741309 * p) - 0.0745653568081453 * p);
    }
    else if (tb < 0.25)
    {
        hl = (158.222625721046 * asinhOf (p) * std::tanh (42.072277322604 * p + 1.02875299001715)
              + 1.50277377248945 - 0.0108380943845632 * a) / tb;
        // This fit and the one in the last branch use hl, so hl has to be computed first.
        fo1 = (-6.74159892452584 * std::sqrt (std::tanh (std::tanh (std::tan (p)))) - 0.251747813037178) / hl
            + 0.992539376734551 * tb;
    }
    else
    {
        hl = (158.556968859477 * asinhOf (p) * std::tanh (57.9466246871383 * std::tanh (p))
              + 1.50258368698213 - 0.0105440479814834 * a) / tb;
        fo1 = (-6.8724924545387 * std::sqrt (std::sin (p)) - 0.236282717577215) / hl + 0.994024401639321 * tb;
    }

    // Halving the cutoff doubles the length. The fraction is kept for the window, so k / len2
    // stays at or below 1 for every tap.
    const auto len2 = hl * 0.25 / f0;
    const auto w = M_PI * (1.0 - fo1) * f0;
    const auto halfLength = static_cast<int> (std::floor (len2));

    kernelLength = 2 * halfLength + 1;
    // Makes the block at least twice the kernel: halfLength 50 gives 101 taps, 7 bits and n = 256.
    // The convolver relies on this room for new samples beside its history.
    blockLengthBits = bitCount (2 * halfLength);
    const auto n = 1 << (blockLengthBits + 1);

    std::vector<double> taps (static_cast<std::size_t> (halfLength) + 1);
    // The centre tap is the limit of sin (kW) / (pi k) at k = 0, set apart because the loop
    // divides by k.
    taps[0] = w * CDSPKaiserWindow::value (0.0, windowAlpha, inverseI0OfAlpha, p) / M_PI;

    // sin (kW) by the recurrence s(k + 1) = 2 cos (W) s(k) - s(k - 1).
    const auto twoCos = 2.0 * std::cos (w);
    double sPrevious = 0.0, s = std::sin (w);
    double sum = taps[0];

    for (int k = 1; k <= halfLength; ++k)
    {
        const auto windowValue = CDSPKaiserWindow::value (k / len2, windowAlpha, inverseI0OfAlpha, p);
        taps[static_cast<std::size_t> (k)] = windowValue * s / (M_PI * k);
        // Counted twice, since each tap off the centre appears on both sides of the kernel.
        sum += 2.0 * taps[static_cast<std::size_t> (k)];

        const auto sNext = twoCos * s - sPrevious;
        sPrevious = s;
        s = sNext;
    }

    // Dividing by the sum makes the gain at DC equal to gain. The 2 / n factor is built in here
    // because the convolver applies no scale after its inverse transform.
    const auto scale = gain * (2.0 / n) / sum;

    kernelBlock.alloc (n);
    kernelBlock.clear();

    for (int i = 0; i <= halfLength; ++i)
        kernelBlock[i] = scale * taps[static_cast<std::size_t> (i)];

    // Taps before time zero wrap to the end of the block: with halfLength 50 and n = 256 they fill
    // 206 to 255. This symmetry around index 0 is what makes the spectrum real.
    for (int k = 1; k <= halfLength; ++k)
        kernelBlock[n - k] = scale * taps[static_cast<std::size_t> (k)];

    CDSPRealFFTKeeper fft (blockLengthBits + 1);
    // Slots 0 and 1 then hold the real DC and Nyquist bins, so the loop below starts at bin 1 and
    // leaves both alone.
    fft->forward (kernelBlock.get());

    // A symmetric kernel has a real spectrum: keep each bin's real gain in both slots so that the convolver
    // can multiply entry by entry.
    for (int k = 1; k < n / 2; ++k)
        kernelBlock[2 * k + 1] = kernelBlock[2 * k];

    // The kernel is centred on index 0, yet the half length is still reported: with zeroPhase set,
    // the convolver uses it to offset its read position and to drop the lead-in.
    latency = halfLength;
    latencyFrac = 0.0;
    zeroPhase = true;
}

} // namespace r8b
