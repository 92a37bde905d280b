#include "product/QVXTovrenStageBank.h"

#include "framework/dsp/QVXComplexDivision.h"

#include <cmath>
#include <limits>

#if QVX_STAGE_BANK_AVX2
 #include <immintrin.h>
#endif

namespace
{
    // Same tolerance as the DSP units' smoothed values: a target that differs only by float
    // rounding does not restart a ramp.
    bool isSameTarget (float a, float b) noexcept
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= 1.1920929e-7f * std::max (std::abs (a), std::abs (b));
    }

    constexpr float initialCutoff = 1000.0f;
    constexpr float initialQ = 0.70710677f;
}

QVXTovrenStageBank::QVXTovrenStageBank() noexcept
{
    setVectorPath (VectorPath::avx512);
    prepare (44100.0f);
    rampLength = 0;   // until the first real prepare every target is taken at once
}

void QVXTovrenStageBank::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    halfSampleRate = newSampleRate * 0.5f;
    highestCutoff = 0.4999f * newSampleRate;
    // 0.00580498855561018 is 256/44100 in single precision, widened: 255 samples at 44.1 kHz.
    rampLength = (int) std::floor ((double) newSampleRate * 0.00580498855561018);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        cutoffCurrent[lane] = cutoffTarget[lane] = initialCutoff;
        resonanceCurrent[lane] = resonanceTarget[lane] = initialQ;
        inverseResonanceTarget[lane] = 1.0f / initialQ;
        cutoffStep[lane] = 1.0f;
        resonanceStep[lane] = 0.0f;
        cutoffCountdown[lane] = resonanceCountdown[lane] = 0;
        s1[lane] = s2[lane] = 0.0f;
        needsUpdate[lane] = 1;
    }

    // The notch display may read a stage before the first sample: give it real values now. The
    // pending update recomputes the same numbers at the first sample.
    _compute (present, &present, 1, maxStages);

    for (int lane = 0; lane < numLanes; ++lane)
        needsUpdate[lane] = 1;
}

void QVXTovrenStageBank::setVectorPath (VectorPath widest) noexcept
{
   #if QVX_STAGE_BANK_AVX2
    if (widest == VectorPath::avx512 && __builtin_cpu_supports ("avx512f") != 0)
        path = VectorPath::avx512;
    else if (widest != VectorPath::sse2 && __builtin_cpu_supports ("avx2") != 0)
        path = VectorPath::avx2;
    else
        path = VectorPath::sse2;
   #else
    juce::ignoreUnused (widest);
   #endif
}

void QVXTovrenStageBank::_compute (const CoefficientSet& from, CoefficientSet* to, int count, int numStages,
                                   int laneBegin, int laneEnd) noexcept
{
   #if QVX_STAGE_BANK_AVX2
    if (path == VectorPath::avx512)
        return _computeAvx512 (from, to, count, numStages, laneBegin, laneEnd);
    if (path == VectorPath::avx2)
        return _computeAvx2 (from, to, count, numStages, laneBegin, laneEnd);
   #endif

    const int lanes = 2 * numStages;

    for (int t = 0; t < count; ++t)
        for (int lane = laneBegin; lane < std::min (lanes, laneEnd); lane += 4)
            _updateGroup (t == 0 ? from : to[t - 1], to[t], lane, lanes);
}

void QVXTovrenStageBank::beginUpdates (int numSamples, int numStages) noexcept
{
    stretchLength = numSamples;
    if (numSamples > 0)
        _compute (present, ahead, std::min (numSamples, lookahead), numStages);
}

void QVXTovrenStageBank::endUpdates (int numStages) noexcept
{
    if (stretchLength <= 0)
        return;

    const auto& last = ahead[(stretchLength - 1) & (ringSize - 1)];
    for (int lane = 0; lane < 2 * numStages; ++lane)
    {
        present.g[lane] = last.g[lane];
        present.gk[lane] = last.gk[lane];
        present.h[lane] = last.h[lane];
        present.k2[lane] = last.k2[lane];
    }

    stretchLength = 0;
}

void QVXTovrenStageBank::clearStage (int channel, int stage) noexcept
{
    const int lane = 2 * stage + channel;
    s1[lane] = 0.0f;
    s2[lane] = 0.0f;
    needsUpdate[lane] = 1;
}

void QVXTovrenStageBank::setStage (int channel, int stage, float frequencyHz, float q) noexcept
{
    const int lane = 2 * stage + channel;
    const auto clamped = frequencyHz < 1.0f ? 1.0f : std::min (frequencyHz, halfSampleRate);

    _setMultiplicativeTarget (lane, clamped);
    _setLinearTarget (lane, q);

    if (cutoffCountdown[lane] > 0 || resonanceCountdown[lane] > 0)
        needsUpdate[lane] = 1;
}

int QVXTovrenStageBank::getSamplesNeedingUpdates (int numStages) const noexcept
{
    int samples = 0;

    for (int lane = 0; lane < 2 * numStages; ++lane)
        if (needsUpdate[lane] != 0)
            samples = std::max ({ samples, 1, cutoffCountdown[lane], resonanceCountdown[lane] });

    return samples;
}

std::complex<float> QVXTovrenStageBank::getAllPassResponse (float gValue, float kValue, float w) noexcept
{
    const std::complex<float> z = (w == 0.0f) ? std::complex<float> (1.0f, 0.0f)
                                              : std::complex<float> (std::cos (w), std::sin (w));
    const std::complex<float> one (1.0f, 0.0f);

    // One trapezoidal integrator, then the state-variable band-pass built from two of them.
    const auto integrator = gValue * QVXComplexDivision::divide (z + one, z - one);
    const auto bandPass = QVXComplexDivision::divide (integrator, integrator * integrator + kValue * integrator + one);
    return one - (2.0f * kValue) * bandPass;
}

std::complex<float> QVXTovrenStageBank::getChainResponse (const float* g, const float* k, int numStages, float w) noexcept
{
    // With z = e^jw the integrator g (z + 1) / (z - 1) is j a, a = -g cot (w / 2), so each stage is
    // conj (D) / D with D = 1 - a^2 + j k a, and the chain is conj (P) / P with P the product of the
    // D: one complex product per stage instead of a sine, a cosine and two divisions. In double, P
    // neither overflows nor vanishes for 24 stages (|a| stays below 1e6 up to Nyquist).
    const auto halfSine = std::sin (0.5 * (double) w);
    if (numStages <= 0 || halfSine == 0.0)
        return { 1.0f, 0.0f };

    const auto cotangent = std::cos (0.5 * (double) w) / halfSine;
    double re = 1.0, im = 0.0;
    for (int i = 0; i < numStages; ++i)
    {
        const auto a = -(double) g[i] * cotangent;
        const auto dr = 1.0 - a * a, di = (double) k[i] * a;
        const auto r = re * dr - im * di;
        im = re * di + im * dr;
        re = r;
    }

    // conj (P) / P is the square of conj (P) / |P|. A stage with D = 0 (no damping at its own
    // frequency) has no defined response: the stages are then taken one by one, as they run.
    const auto size = std::hypot (re, im);
    if (! (size > 0.0) || ! std::isfinite (size))
    {
        std::complex<float> product (1.0f, 0.0f);
        for (int i = 0; i < numStages; ++i)
            product *= getAllPassResponse (g[i], k[i], w);
        return product;
    }

    const auto ur = re / size, ui = -im / size;
    return { (float) (ur * ur - ui * ui), (float) (2.0 * ur * ui) };
}

void QVXTovrenStageBank::_setLinearTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, resonanceTarget[lane]))
        return;

    inverseResonanceTarget[lane] = 1.0f / target;

    if (rampLength < 1)
    {
        resonanceCurrent[lane] = resonanceTarget[lane] = target;
        resonanceCountdown[lane] = 0;
        return;
    }

    resonanceTarget[lane] = target;
    resonanceCountdown[lane] = rampLength;
    resonanceStep[lane] = (target - resonanceCurrent[lane]) / (float) rampLength;
}

void QVXTovrenStageBank::_setMultiplicativeTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, cutoffTarget[lane]))
        return;

    if (rampLength < 1)
    {
        cutoffCurrent[lane] = cutoffTarget[lane] = target;
        cutoffCountdown[lane] = 0;
        return;
    }

    cutoffTarget[lane] = target;
    cutoffCountdown[lane] = rampLength;
    cutoffStep[lane] = std::exp ((std::log (std::abs (target)) - std::log (std::abs (cutoffCurrent[lane]))) / (float) rampLength);
}

#if QVX_STAGE_BANK_AVX2
// _updateGroup's arithmetic on eight lanes, operation for operation the same IEEE single and double
// operations (only the branches became masks), with a group's ramps held in registers over the
// stretch so that the loop is bound by the divider alone.
__attribute__ ((target ("avx2")))
void QVXTovrenStageBank::_computeAvx2 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept
{
    const int lanes = 2 * numStages;
    const __m256i zeroInt = _mm256_setzero_si256();
    const __m256i oneInt = _mm256_set1_epi32 (1);
    const __m256 five = _mm256_set1_ps (5.0f);
    const __m256 highest = _mm256_set1_ps (highestCutoff);
    const __m256 rate = _mm256_set1_ps (sampleRate);
    const __m256 two = _mm256_set1_ps (2.0f);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 a = _mm256_set1_ps (1.2736578f);
    const __m256 b = _mm256_set1_ps (-0.0187108f);
    const __m256 c = _mm256_set1_ps (0.31583527f);
    const __m256d oneDouble = _mm256_set1_pd (1.0);

    for (int lane = laneBegin; lane < std::min (lanes, laneEnd); lane += 8)
    {
        const __m256i index = _mm256_add_epi32 (_mm256_set1_epi32 (lane), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i inUse = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (lanes), index);
        __m256i needs = _mm256_load_si256 (reinterpret_cast<const __m256i*> (needsUpdate + lane));
        __m256i cutoffCount = _mm256_load_si256 (reinterpret_cast<const __m256i*> (cutoffCountdown + lane));
        __m256 cutoffNow = _mm256_load_ps (cutoffCurrent + lane);
        const __m256 cutoffGoal = _mm256_load_ps (cutoffTarget + lane);
        const __m256 cutoffFactor = _mm256_load_ps (cutoffStep + lane);
        __m256i qCount = _mm256_load_si256 (reinterpret_cast<const __m256i*> (resonanceCountdown + lane));
        __m256 qNow = _mm256_load_ps (resonanceCurrent + lane);
        const __m256 qGoal = _mm256_load_ps (resonanceTarget + lane);
        const __m256 qIncrement = _mm256_load_ps (resonanceStep + lane);
        const __m256 kGoal = _mm256_load_ps (inverseResonanceTarget + lane);
        __m256 g = _mm256_load_ps (from.g + lane);
        __m256 gk = _mm256_load_ps (from.gk + lane);
        __m256 h = _mm256_load_ps (from.h + lane);
        __m256 k2 = _mm256_load_ps (from.k2 + lane);

        for (int t = 0; t < count; ++t)
        {
            const __m256i update = _mm256_and_si256 (inUse, _mm256_cmpgt_epi32 (needs, zeroInt));

            if (! _mm256_testz_si256 (update, update))
            {
                const __m256i cutoffActive = _mm256_and_si256 (update, _mm256_cmpgt_epi32 (cutoffCount, zeroInt));
                const __m256i cutoffCountNext = _mm256_add_epi32 (cutoffCount, cutoffActive);   // active lanes are -1
                const __m256 cutoffStepped = _mm256_blendv_ps (_mm256_mul_ps (cutoffNow, cutoffFactor), cutoffGoal,
                                                               _mm256_castsi256_ps (_mm256_cmpeq_epi32 (cutoffCountNext, zeroInt)));
                const __m256 cutoffActiveMask = _mm256_castsi256_ps (cutoffActive);
                const __m256 cutoffNext = _mm256_blendv_ps (cutoffNow, cutoffStepped, cutoffActiveMask);
                const __m256 fc = _mm256_blendv_ps (cutoffGoal, cutoffNext, cutoffActiveMask);

                const __m256i qActive = _mm256_and_si256 (update, _mm256_cmpgt_epi32 (qCount, zeroInt));
                const __m256i qCountNext = _mm256_add_epi32 (qCount, qActive);
                const __m256 qStepped = _mm256_blendv_ps (_mm256_add_ps (qNow, qIncrement), qGoal,
                                                          _mm256_castsi256_ps (_mm256_cmpeq_epi32 (qCountNext, zeroInt)));
                const __m256 qActiveMask = _mm256_castsi256_ps (qActive);
                const __m256 qNext = _mm256_blendv_ps (qNow, qStepped, qActiveMask);

                const __m256 upperLimited = _mm256_blendv_ps (fc, highest, _mm256_cmp_ps (highest, fc, _CMP_LT_OQ));
                const __m256 limited = _mm256_blendv_ps (upperLimited, five, _mm256_cmp_ps (fc, five, _CMP_LT_OQ));
                const __m256 r = _mm256_div_ps (_mm256_mul_ps (two, limited), rate);
                const __m256 tr = _mm256_sub_ps (one, _mm256_mul_ps (r, r));
                const __m256 gNew = _mm256_mul_ps (r, _mm256_add_ps (_mm256_div_ps (a, tr), _mm256_add_ps (_mm256_mul_ps (b, tr), c)));
                // A lane whose Q does not ramp uses its target, whose inverse is already known.
                const __m256 k = _mm256_testz_si256 (qActive, qActive)
                                   ? kGoal
                                   : _mm256_div_ps (one, _mm256_blendv_ps (qGoal, qNext, qActiveMask));
                const __m256 kg = _mm256_mul_ps (k, gNew);
                const __m256 gg = _mm256_mul_ps (gNew, gNew);
                const __m256d sumLow = _mm256_add_pd (_mm256_add_pd (oneDouble, _mm256_cvtps_pd (_mm256_castps256_ps128 (kg))),
                                                      _mm256_cvtps_pd (_mm256_castps256_ps128 (gg)));
                const __m256d sumHigh = _mm256_add_pd (_mm256_add_pd (oneDouble, _mm256_cvtps_pd (_mm256_extractf128_ps (kg, 1))),
                                                       _mm256_cvtps_pd (_mm256_extractf128_ps (gg, 1)));
                const __m256 hNew = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_div_pd (oneDouble, sumLow))),
                                                          _mm256_cvtpd_ps (_mm256_div_pd (oneDouble, sumHigh)), 1);

                const __m256 updateMask = _mm256_castsi256_ps (update);
                g = _mm256_blendv_ps (g, gNew, updateMask);
                gk = _mm256_blendv_ps (gk, _mm256_add_ps (gNew, k), updateMask);
                h = _mm256_blendv_ps (h, hNew, updateMask);
                k2 = _mm256_blendv_ps (k2, _mm256_mul_ps (two, k), updateMask);

                cutoffCount = cutoffCountNext;
                cutoffNow = cutoffNext;
                qCount = qCountNext;
                qNow = qNext;
                const __m256i stillRamping = _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_or_si256 (cutoffCountNext, qCountNext), zeroInt),
                                                               oneInt);
                needs = _mm256_blendv_epi8 (needs, stillRamping, update);
            }

            auto& out = to[t];
            _mm256_store_ps (out.g + lane, g);
            _mm256_store_ps (out.gk + lane, gk);
            _mm256_store_ps (out.h + lane, h);
            _mm256_store_ps (out.k2 + lane, k2);
        }

        _mm256_store_si256 (reinterpret_cast<__m256i*> (needsUpdate + lane), needs);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (cutoffCountdown + lane), cutoffCount);
        _mm256_store_ps (cutoffCurrent + lane, cutoffNow);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (resonanceCountdown + lane), qCount);
        _mm256_store_ps (resonanceCurrent + lane, qNow);
    }
}

// The same on sixteen lanes. Contraction into fused multiply-adds stays off: each product and sum
// must round on its own, as in the other paths.
__attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
void QVXTovrenStageBank::_computeAvx512 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept
{
    const int lanes = 2 * numStages;
    const __m512i zeroInt = _mm512_setzero_si512();
    const __m512i oneInt = _mm512_set1_epi32 (1);
    const __m512 five = _mm512_set1_ps (5.0f);
    const __m512 highest = _mm512_set1_ps (highestCutoff);
    const __m512 rate = _mm512_set1_ps (sampleRate);
    const __m512 two = _mm512_set1_ps (2.0f);
    const __m512 one = _mm512_set1_ps (1.0f);
    const __m512 a = _mm512_set1_ps (1.2736578f);
    const __m512 b = _mm512_set1_ps (-0.0187108f);
    const __m512 c = _mm512_set1_ps (0.31583527f);
    const __m512d oneDouble = _mm512_set1_pd (1.0);

    for (int lane = laneBegin; lane < std::min (lanes, laneEnd); lane += 16)
    {
        const __mmask16 inUse = lanes - lane >= 16 ? (__mmask16) 0xffff : (__mmask16) ((1u << (lanes - lane)) - 1u);
        __m512i needs = _mm512_load_si512 (needsUpdate + lane);
        __m512i cutoffCount = _mm512_load_si512 (cutoffCountdown + lane);
        __m512 cutoffNow = _mm512_load_ps (cutoffCurrent + lane);
        const __m512 cutoffGoal = _mm512_load_ps (cutoffTarget + lane);
        const __m512 cutoffFactor = _mm512_load_ps (cutoffStep + lane);
        __m512i qCount = _mm512_load_si512 (resonanceCountdown + lane);
        __m512 qNow = _mm512_load_ps (resonanceCurrent + lane);
        const __m512 qGoal = _mm512_load_ps (resonanceTarget + lane);
        const __m512 qIncrement = _mm512_load_ps (resonanceStep + lane);
        const __m512 kGoal = _mm512_load_ps (inverseResonanceTarget + lane);
        __m512 g = _mm512_load_ps (from.g + lane);
        __m512 gk = _mm512_load_ps (from.gk + lane);
        __m512 h = _mm512_load_ps (from.h + lane);
        __m512 k2 = _mm512_load_ps (from.k2 + lane);

        for (int t = 0; t < count; ++t)
        {
            const __mmask16 update = inUse & _mm512_cmpgt_epi32_mask (needs, zeroInt);

            if (update != 0)
            {
                const __mmask16 cutoffActive = update & _mm512_cmpgt_epi32_mask (cutoffCount, zeroInt);
                const __m512i cutoffCountNext = _mm512_mask_sub_epi32 (cutoffCount, cutoffActive, cutoffCount, oneInt);
                const __m512 cutoffStepped = _mm512_mask_blend_ps (_mm512_cmpeq_epi32_mask (cutoffCountNext, zeroInt),
                                                                   _mm512_mul_ps (cutoffNow, cutoffFactor), cutoffGoal);
                const __m512 cutoffNext = _mm512_mask_blend_ps (cutoffActive, cutoffNow, cutoffStepped);
                const __m512 fc = _mm512_mask_blend_ps (cutoffActive, cutoffGoal, cutoffNext);

                const __mmask16 qActive = update & _mm512_cmpgt_epi32_mask (qCount, zeroInt);
                const __m512i qCountNext = _mm512_mask_sub_epi32 (qCount, qActive, qCount, oneInt);
                const __m512 qStepped = _mm512_mask_blend_ps (_mm512_cmpeq_epi32_mask (qCountNext, zeroInt),
                                                              _mm512_add_ps (qNow, qIncrement), qGoal);
                const __m512 qNext = _mm512_mask_blend_ps (qActive, qNow, qStepped);

                const __m512 upperLimited = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (highest, fc, _CMP_LT_OQ), fc, highest);
                const __m512 limited = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (fc, five, _CMP_LT_OQ), upperLimited, five);
                const __m512 r = _mm512_div_ps (_mm512_mul_ps (two, limited), rate);
                const __m512 tr = _mm512_sub_ps (one, _mm512_mul_ps (r, r));
                const __m512 gNew = _mm512_mul_ps (r, _mm512_add_ps (_mm512_div_ps (a, tr), _mm512_add_ps (_mm512_mul_ps (b, tr), c)));
                const __m512 k = qActive == 0 ? kGoal
                                              : _mm512_div_ps (one, _mm512_mask_blend_ps (qActive, qGoal, qNext));
                const __m512 kg = _mm512_mul_ps (k, gNew);
                const __m512 gg = _mm512_mul_ps (gNew, gNew);
                const __m256 kgHigh = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (kg), 1));
                const __m256 ggHigh = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (gg), 1));
                const __m512d sumLow = _mm512_add_pd (_mm512_add_pd (oneDouble, _mm512_cvtps_pd (_mm512_castps512_ps256 (kg))),
                                                      _mm512_cvtps_pd (_mm512_castps512_ps256 (gg)));
                const __m512d sumHigh = _mm512_add_pd (_mm512_add_pd (oneDouble, _mm512_cvtps_pd (kgHigh)), _mm512_cvtps_pd (ggHigh));
                const __m256 hLow = _mm512_cvtpd_ps (_mm512_div_pd (oneDouble, sumLow));
                const __m256 hHigh = _mm512_cvtpd_ps (_mm512_div_pd (oneDouble, sumHigh));
                const __m512 hNew = _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (hLow)),
                                                                          _mm256_castps_pd (hHigh), 1));

                g = _mm512_mask_blend_ps (update, g, gNew);
                gk = _mm512_mask_blend_ps (update, gk, _mm512_add_ps (gNew, k));
                h = _mm512_mask_blend_ps (update, h, hNew);
                k2 = _mm512_mask_blend_ps (update, k2, _mm512_mul_ps (two, k));

                cutoffCount = cutoffCountNext;
                cutoffNow = cutoffNext;
                qCount = qCountNext;
                qNow = qNext;
                const __mmask16 stillRamping = _mm512_cmpgt_epi32_mask (_mm512_or_si512 (cutoffCountNext, qCountNext), zeroInt);
                needs = _mm512_mask_mov_epi32 (needs, update, _mm512_maskz_mov_epi32 (stillRamping, oneInt));
            }

            auto& out = to[t];
            _mm512_store_ps (out.g + lane, g);
            _mm512_store_ps (out.gk + lane, gk);
            _mm512_store_ps (out.h + lane, h);
            _mm512_store_ps (out.k2 + lane, k2);
        }

        _mm512_store_si512 (needsUpdate + lane, needs);
        _mm512_store_si512 (cutoffCountdown + lane, cutoffCount);
        _mm512_store_ps (cutoffCurrent + lane, cutoffNow);
        _mm512_store_si512 (resonanceCountdown + lane, qCount);
        _mm512_store_ps (resonanceCurrent + lane, qNow);
    }
}
#endif
