/*
 * Computes normalised filter coefficients for twelve modes, either one record at a time or, for
 * low-pass and high-pass, over arrays of frequencies and Qs. Both routes run the same sequence of
 * double operations, so a change to the arithmetic in one has to be made in the other or their
 * results drift apart. The array route hands the widest vector loop the CPU and caller allow as
 * many entries as fit, passes the rest to the narrower loop, and finishes through the
 * single-record routine. Feedback terms follow the form 1 + a1 z^-1 + a2 z^-2, with the leading
 * term already divided out.
 */
#include "framework/dsp/QVXIIRCoefficients.h"

#include "framework/dsp/QVXNoContraction.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if (defined (__x86_64__) || defined (_M_X64)) && (defined (__GNUC__) || defined (__clang__)) && ! defined (__APPLE__)
 #include <immintrin.h>
 // Needs the GNU vector and target attributes. Despite its name the switch also guards the
 // eight-lane AVX-512 path.
 #define QVX_IIR_COEFFICIENTS_AVX2 1
#else
 #define QVX_IIR_COEFFICIENTS_AVX2 0
#endif

namespace
{
    using FastMath = juce::dsp::FastMathApproximations;

    // The reciprocal of FastMath::tan, taken from the same Pade form (denominator over numerator)
    // rather than as 1 / tan.
    double padeCotangent (double x) noexcept
    {
        // x must not be 0, where the numerator vanishes. The low-pass vector loop repeats these
        // polynomials term by term, so the nesting and order of operations have to stay alike in
        // both places.
        const auto x2 = x * x;
        const auto numerator = x * (-135135.0 + x2 * (17325.0 + x2 * (-378.0 + x2)));
        const auto denominator = -135135.0 + x2 * (62370.0 + x2 * (-3150.0 + 28.0 * x2));
        return denominator / numerator;
    }
}

// f should lie above 0 and below fs / 2, and q must not be 0, since the second-order modes divide
// by it. gainFactor is a linear gain read only by the peak and shelf modes; the first-order modes
// ignore q as well.
void QVXIIRCoefficients::setCoefficients (QVXFilterMode mode, double fs, double f, double q, double gainFactor) noexcept
{
    const auto modeIndex = (int) mode;
    // A value outside the twelve modes leaves the previous coefficients and order untouched.
    if (modeIndex < 0 || modeIndex > 11)
        return;

    const auto angle = juce::MathConstants<double>::pi * f / fs;
    // Each mode evaluates only the approximations it uses: this runs for every sample of a ramp.
    const auto tangent = [angle] { return FastMath::tan (angle); };

    const auto setSecondOrder = [this] (double nb0, double nb1, double nb2, double na1, double na2)
    {
        b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
        order = 2;
    };

    // Clears b2 and a2 so that nothing from an earlier second-order setting survives a change of
    // mode.
    const auto setFirstOrder = [this] (double nb0, double nb1, double na1)
    {
        b0 = nb0; b1 = nb1; b2 = 0.0; a1 = na1; a2 = 0.0;
        order = 1;
    };

    switch (mode)
    {
        case QVXFilterMode::lowPass:
        case QVXFilterMode::bandPass:
        case QVXFilterMode::notch:
        case QVXFilterMode::bandPassUnity:
        case QVXFilterMode::allPass:
        case QVXFilterMode::highPass:
        {
            // High-pass works with K = tan, the others here with K = 1 / tan. Example for
            // low-pass: f = fs / 4 and q = 0.7071 give K = 1, A = 0.293, b = 0.293, 0.586, 0.293,
            // a1 = 0 and a2 = 0.172, so the gain at 0 Hz is 1.172 / 1.172 = 1.
            const auto K = mode == QVXFilterMode::highPass ? tangent() : padeCotangent (angle);
            const auto K2 = K * K;
            const auto A = 1.0 / (1.0 + K / q + K2);
            const auto na2 = A * (1.0 - K / q + K2);

            // Holds for the cotangent form only. High-pass passes its own a1 with the sign turned
            // round, because its K is the reciprocal.
            const auto na1 = 2.0 * A * (1.0 - K2);

            // The two band-passes differ in their gain at the centre: q for bandPass, 1 for
            // bandPassUnity. The all-pass uses the feedback terms in reverse order as its
            // feed-forward terms, which keeps the magnitude at 1.
            if (mode == QVXFilterMode::lowPass)
                setSecondOrder (A, 2.0 * A, A, na1, na2);
            else if (mode == QVXFilterMode::bandPass)
                setSecondOrder (A * K, 0.0, -A * K, na1, na2);
            else if (mode == QVXFilterMode::highPass)
                setSecondOrder (A, -2.0 * A, A, 2.0 * A * (K2 - 1.0), na2);
            else if (mode == QVXFilterMode::notch)
                setSecondOrder (A * (K2 + 1.0), na1, A * (K2 + 1.0), na1, na2);
            else if (mode == QVXFilterMode::bandPassUnity)
                setSecondOrder (A * K / q, 0.0, -A * K / q, na1, na2);
            else
                setSecondOrder (na2, na1, 1.0, na1, na2);

            break;
        }

        case QVXFilterMode::peak:
        case QVXFilterMode::lowShelf:
        case QVXFilterMode::highShelf:
        {
            // Frequencies below 2 Hz are treated as 2 Hz, which keeps w, and with it the sine,
            // above zero.
            const auto w = 2.0 * juce::MathConstants<double>::pi * std::max (f, 2.0) / fs;
            const auto cosW = FastMath::cos (w);
            const auto alpha = FastMath::sin (w) / (2.0 * q);
            const auto root = std::sqrt (gainFactor);
            // A negative gainFactor makes the root NaN; the comparison is then false and Ag
            // becomes 0. The peak mode divides by Ag, so it needs a gain above 0.
            const auto Ag = root > 0.0 ? root : 0.0;
            const auto rootAg = std::sqrt (Ag);

            if (mode == QVXFilterMode::peak)
            {
                // The gain at the centre is Ag squared, which is gainFactor: 4 gives Ag = 2 and a
                // centre gain of 4. With a gain of 1 both halves are equal and the signal passes
                // unchanged.
                const auto a0 = 1.0 + alpha / Ag;
                setSecondOrder ((1.0 + Ag * alpha) / a0, -2.0 * cosW / a0, (1.0 - Ag * alpha) / a0,
                                -2.0 * cosW / a0, (1.0 - alpha / Ag) / a0);
            }
            else if (mode == QVXFilterMode::lowShelf)
            {
                // Reaches gainFactor at 0 Hz and 1 at fs / 2. The high shelf below is the same
                // form with the sign of the cosW terms reversed, which swaps the two ends.
                const auto a0 = (Ag + 1.0) + (Ag - 1.0) * cosW + 2.0 * rootAg * alpha;
                setSecondOrder (Ag * ((Ag + 1.0) - (Ag - 1.0) * cosW + 2.0 * rootAg * alpha) / a0,
                                2.0 * Ag * ((Ag - 1.0) - (Ag + 1.0) * cosW) / a0,
                                Ag * ((Ag + 1.0) - (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0,
                                -2.0 * ((Ag - 1.0) + (Ag + 1.0) * cosW) / a0,
                                ((Ag + 1.0) + (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0);
            }
            else
            {
                const auto a0 = (Ag + 1.0) - (Ag - 1.0) * cosW + 2.0 * rootAg * alpha;
                setSecondOrder (Ag * ((Ag + 1.0) + (Ag - 1.0) * cosW + 2.0 * rootAg * alpha) / a0,
                                -2.0 * Ag * ((Ag - 1.0) + (Ag + 1.0) * cosW) / a0,
                                Ag * ((Ag + 1.0) + (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0,
                                2.0 * ((Ag - 1.0) - (Ag + 1.0) * cosW) / a0,
                                ((Ag + 1.0) - (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0);
            }
            break;
        }

        case QVXFilterMode::firstOrderLowPass:
        case QVXFilterMode::firstOrderHighPass:
        case QVXFilterMode::firstOrderAllPass:
        {
            // At f = fs / 4, T = 1 and a1 = 0: the low-pass averages two neighbouring samples
            // (0.5, 0.5), the high-pass halves their difference, and the all-pass is a delay of
            // one sample.
            const auto T = tangent();

            if (mode == QVXFilterMode::firstOrderLowPass)
                setFirstOrder (T / (T + 1.0), T / (T + 1.0), (T - 1.0) / (T + 1.0));
            else if (mode == QVXFilterMode::firstOrderHighPass)
                setFirstOrder (1.0 / (T + 1.0), -1.0 / (T + 1.0), (T - 1.0) / (T + 1.0));
            else
                setFirstOrder ((T - 1.0) / (T + 1.0), 1.0, (T - 1.0) / (T + 1.0));
            break;
        }
    }
}

#if QVX_IIR_COEFFICIENTS_AVX2
namespace
{
    // setCoefficients for modes 0 and 2 on a run of frequencies, `Lanes` doubles at a time in the
    // compiler's generic vectors, operation for operation the same double operations (the Pade
    // tangent or its reciprocal, then the shared terms), so every lane is bit for bit what the
    // scalar routine gives. Always inlined into a caller compiled for the matching instruction set;
    // that caller keeps fused multiply-adds out, since they would round differently.
    template <int Lanes>
    struct PassVectors
    {
        typedef double Doubles __attribute__ ((vector_size (Lanes * sizeof (double))));
        typedef float Floats __attribute__ ((vector_size (Lanes * sizeof (float))));
    };

    // Handles whole groups only and returns how many entries it wrote, a multiple of Lanes; the
    // caller has to finish the rest.
    template <int Lanes>
    __attribute__ ((always_inline)) inline int setPassRunLanes (bool highPass, double sampleRate, const float* frequency,
                                                                const float* q, int count,
                                                                const QVXIIRCoefficients::PassRun& out) noexcept
    {
        using Doubles = typename PassVectors<Lanes>::Doubles;
        using Floats = typename PassVectors<Lanes>::Floats;
        constexpr double pi = juce::MathConstants<double>::pi;
        int i = 0;

        for (; i + Lanes <= count; i += Lanes)
        {
            Floats hz, qs;
            // Copied rather than read through a vector pointer, since the arrays need only float
            // alignment.
            std::memcpy (&hz, frequency + i, sizeof (hz));
            std::memcpy (&qs, q + i, sizeof (qs));

            // Widened to double before the multiplication and evaluated left to right, as in the
            // scalar routine. Taking pi / sampleRate out of the loop would round differently.
            const Doubles angle = pi * __builtin_convertvector (hz, Doubles) / sampleRate;
            const Doubles x2 = angle * angle;
            const Doubles numerator = angle * (-135135.0 + x2 * (17325.0 + x2 * (-378.0 + x2)));
            const Doubles denominator = -135135.0 + x2 * (62370.0 + x2 * (-3150.0 + 28.0 * x2));
            // High-pass: K = tan; low-pass: K = 1 / tan taken as denominator over numerator.
            const Doubles K = highPass ? numerator / denominator : denominator / numerator;
            const Doubles K2 = K * K;
            const Doubles Kq = K / __builtin_convertvector (qs, Doubles);
            const Doubles A = 1.0 / (1.0 + Kq + K2);
            const Doubles b1 = highPass ? -2.0 * A : 2.0 * A;
            const Doubles a1 = 2.0 * A * (highPass ? K2 - 1.0 : 1.0 - K2);
            const Doubles a2 = A * (1.0 - Kq + K2);

            // b2 has no array because it equals b0 in both pass modes.
            std::memcpy (out.b0 + i, &A, sizeof (A));
            std::memcpy (out.b1 + i, &b1, sizeof (b1));
            std::memcpy (out.a1 + i, &a1, sizeof (a1));
            std::memcpy (out.a2 + i, &a2, sizeof (a2));
        }

        return i;
    }

    __attribute__ ((target ("avx2"))) QVX_NO_FP_CONTRACTION
    int setPassRunAvx2 (bool highPass, double sampleRate, const float* frequency, const float* q, int count,
                        const QVXIIRCoefficients::PassRun& out) noexcept
    {
        return setPassRunLanes<4> (highPass, sampleRate, frequency, q, count, out);
    }

    // AVX-512F brings fused multiply-adds with it, so dropping the contraction guard could change
    // the last bits of the polynomials. Call only after hasAvx512 has been checked.
    __attribute__ ((target ("avx512f"))) QVX_NO_FP_CONTRACTION
    int setPassRunAvx512 (bool highPass, double sampleRate, const float* frequency, const float* q, int count,
                          const QVXIIRCoefficients::PassRun& out) noexcept
    {
        return setPassRunLanes<8> (highPass, sampleRate, frequency, q, count, out);
    }

    // Queried once during static initialisation, so a run only reads a flag.
    const bool hasAvx2 = __builtin_cpu_supports ("avx2") != 0;
    const bool hasAvx512 = __builtin_cpu_supports ("avx512f") != 0;
}
#endif

// All input and output arrays must hold count entries; a count of 0 or less writes nothing.
// widestLanes caps the vector width: 8 or more allows both loops, 4 to 7 only the four-lane one,
// less than 4 neither.
void QVXIIRCoefficients::setPassRun (bool highPass, double fs, const float* frequency, const float* q, int count,
                                     const PassRun& out, int widestLanes) noexcept
{
    int done = 0;

   #if QVX_IIR_COEFFICIENTS_AVX2
    if (widestLanes >= 8 && hasAvx512)
        done = setPassRunAvx512 (highPass, fs, frequency, q, count, out);

    // Continues where the eight-lane loop stopped, hence the shifted pointers and the addition.
    // With both available, a count of 15 splits into 8, then 4, then 3 single entries.
    if (widestLanes >= 4 && hasAvx2)
        done += setPassRunAvx2 (highPass, fs, frequency + done, q + done,
                                count - done, { out.b0 + done, out.b1 + done, out.a1 + done, out.a2 + done });
   #else
    juce::ignoreUnused (widestLanes);
   #endif

    // What is left over (or everything, without vectors): one at a time through the record routine.
    for (int i = done; i < count; ++i)
    {
        QVXIIRCoefficients record;
        // The gain of 1.0 only fills the argument; the pass modes never read it.
        record.setCoefficients (highPass ? QVXFilterMode::highPass : QVXFilterMode::lowPass, fs, frequency[i], q[i], 1.0);
        out.b0[i] = record.b0;
        out.b1[i] = record.b1;
        out.a1[i] = record.a1;
        out.a2[i] = record.a2;
    }
}
