#include "framework/dsp/QVXIIRCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#if (defined (__x86_64__) || defined (_M_X64)) && (defined (__GNUC__) || defined (__clang__)) && ! defined (__APPLE__)
 #include <immintrin.h>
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
        const auto x2 = x * x;
        const auto numerator = x * (-135135.0 + x2 * (17325.0 + x2 * (-378.0 + x2)));
        const auto denominator = -135135.0 + x2 * (62370.0 + x2 * (-3150.0 + 28.0 * x2));
        return denominator / numerator;
    }
}

void QVXIIRCoefficients::setCoefficients (QVXFilterMode mode, double fs, double f, double q, double gainFactor) noexcept
{
    const auto modeIndex = (int) mode;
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
            const auto K = mode == QVXFilterMode::highPass ? tangent() : padeCotangent (angle);
            const auto K2 = K * K;
            const auto A = 1.0 / (1.0 + K / q + K2);
            const auto na2 = A * (1.0 - K / q + K2);

            const auto na1 = 2.0 * A * (1.0 - K2);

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
            const auto w = 2.0 * juce::MathConstants<double>::pi * std::max (f, 2.0) / fs;
            const auto cosW = FastMath::cos (w);
            const auto alpha = FastMath::sin (w) / (2.0 * q);
            const auto root = std::sqrt (gainFactor);
            const auto Ag = root > 0.0 ? root : 0.0;
            const auto rootAg = std::sqrt (Ag);

            if (mode == QVXFilterMode::peak)
            {
                const auto a0 = 1.0 + alpha / Ag;
                setSecondOrder ((1.0 + Ag * alpha) / a0, -2.0 * cosW / a0, (1.0 - Ag * alpha) / a0,
                                -2.0 * cosW / a0, (1.0 - alpha / Ag) / a0);
            }
            else if (mode == QVXFilterMode::lowShelf)
            {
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
    // setCoefficients for modes 0 and 2 on four records, operation for operation the same double
    // operations (the Pade tangent or its reciprocal, then the shared terms), so every record is
    // bit for bit what the scalar routine gives. No fused multiply-adds: AVX2 alone has none.
    __attribute__ ((target ("avx2")))
    void setPassCoefficientsAvx2 (const QVXIIRCoefficients::PassRequest* requests, int count) noexcept
    {
        // Lanes gathered and scattered in registers: a vector load of values just stored one by one
        // cannot be forwarded from the store queue and would wait for every older instruction.
        const auto& r0 = requests[0];
        const auto& r1 = requests[count > 1 ? 1 : 0];   // unused lanes repeat a real request
        const auto& r2 = requests[count > 2 ? 2 : 0];
        const auto& r3 = requests[count > 3 ? 3 : 0];
        const __m256d rates = _mm256_setr_pd (r0.sampleRate, r1.sampleRate, r2.sampleRate, r3.sampleRate);
        const __m256d frequencies = _mm256_setr_pd (r0.frequency, r1.frequency, r2.frequency, r3.frequency);
        const __m256d qs = _mm256_setr_pd (r0.q, r1.q, r2.q, r3.q);
        const __m256d high = _mm256_castsi256_pd (_mm256_setr_epi64x (r0.highPass ? -1 : 0, r1.highPass ? -1 : 0,
                                                                     r2.highPass ? -1 : 0, r3.highPass ? -1 : 0));
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d angle = _mm256_div_pd (_mm256_mul_pd (_mm256_set1_pd (juce::MathConstants<double>::pi), frequencies),
                                             rates);
        const __m256d x2 = _mm256_mul_pd (angle, angle);
        const __m256d numerator = _mm256_mul_pd (angle, _mm256_add_pd (_mm256_set1_pd (-135135.0),
                                                 _mm256_mul_pd (x2, _mm256_add_pd (_mm256_set1_pd (17325.0), _mm256_mul_pd (x2, _mm256_add_pd (_mm256_set1_pd (-378.0), x2))))));
        const __m256d denominator = _mm256_add_pd (_mm256_set1_pd (-135135.0),
                                                   _mm256_mul_pd (x2, _mm256_add_pd (_mm256_set1_pd (62370.0), _mm256_mul_pd (x2, _mm256_add_pd (_mm256_set1_pd (-3150.0), _mm256_mul_pd (_mm256_set1_pd (28.0), x2))))));
        // High-pass: K = tan; low-pass: K = 1 / tan taken as denominator over numerator.
        const __m256d K = _mm256_div_pd (_mm256_blendv_pd (denominator, numerator, high), _mm256_blendv_pd (numerator, denominator, high));
        const __m256d K2 = _mm256_mul_pd (K, K);
        const __m256d Kq = _mm256_div_pd (K, qs);
        const __m256d A = _mm256_div_pd (one, _mm256_add_pd (_mm256_add_pd (one, Kq), K2));
        const __m256d a2 = _mm256_mul_pd (A, _mm256_add_pd (_mm256_sub_pd (one, Kq), K2));
        const __m256d twoA = _mm256_mul_pd (_mm256_set1_pd (2.0), A);
        const __m256d b1 = _mm256_blendv_pd (twoA, _mm256_mul_pd (_mm256_set1_pd (-2.0), A), high);
        const __m256d a1 = _mm256_mul_pd (twoA, _mm256_blendv_pd (_mm256_sub_pd (one, K2), _mm256_sub_pd (K2, one), high));

        // The copy is written from the same registers: copying the record after its field-by-field
        // stores would load values that the store queue cannot forward.
        const auto store = [&] (int i, __m128d aPair, __m128d b1Pair, __m128d a1Pair, __m128d a2Pair, bool upper)
        {
            const auto pick = [upper] (__m128d v) { return upper ? _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)) : _mm_cvtsd_f64 (v); };
            const double b0 = pick (aPair), b1 = pick (b1Pair), a1 = pick (a1Pair), a2 = pick (a2Pair);

            for (auto* c : { requests[i].record, requests[i].copy })
            {
                if (c == nullptr)
                    continue;

                c->b0 = b0;
                c->b1 = b1;
                c->b2 = b0;
                c->a1 = a1;
                c->a2 = a2;
                c->order = 2;
            }
        };

        const __m128d aLow = _mm256_castpd256_pd128 (A), aHigh = _mm256_extractf128_pd (A, 1);
        const __m128d b1Low = _mm256_castpd256_pd128 (b1), b1High = _mm256_extractf128_pd (b1, 1);
        const __m128d a1Low = _mm256_castpd256_pd128 (a1), a1High = _mm256_extractf128_pd (a1, 1);
        const __m128d a2Low = _mm256_castpd256_pd128 (a2), a2High = _mm256_extractf128_pd (a2, 1);
        store (0, aLow, b1Low, a1Low, a2Low, false);
        if (count > 1)
            store (1, aLow, b1Low, a1Low, a2Low, true);
        if (count > 2)
            store (2, aHigh, b1High, a1High, a2High, false);
        if (count > 3)
            store (3, aHigh, b1High, a1High, a2High, true);
    }

    const bool hasAvx2 = __builtin_cpu_supports ("avx2") != 0;
}
#endif

void QVXIIRCoefficients::setPassCoefficients (const PassRequest* requests, int count) noexcept
{
    jassert (count <= 4);
    count = std::min (count, 4);
    if (count <= 0)
        return;

   #if QVX_IIR_COEFFICIENTS_AVX2
    if (hasAvx2)
        return setPassCoefficientsAvx2 (requests, count);
   #endif

    for (int i = 0; i < count; ++i)
    {
        const auto& r = requests[i];
        r.record->setCoefficients (r.highPass ? QVXFilterMode::highPass : QVXFilterMode::lowPass, r.sampleRate, r.frequency, r.q, 1.0);
        if (r.copy != nullptr)
            *r.copy = *r.record;
    }
}
