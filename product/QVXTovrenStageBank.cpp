#include "product/QVXTovrenStageBank.h"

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
   #if QVX_STAGE_BANK_AVX2
    useAvx2 = __builtin_cpu_supports ("avx2") != 0;
   #endif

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
        cutoffStep[lane] = 1.0f;
        resonanceStep[lane] = 0.0f;
        cutoffCountdown[lane] = resonanceCountdown[lane] = 0;
        s1[lane] = s2[lane] = 0.0f;
        needsUpdate[lane] = 1;
    }

    // The notch display may read a stage before the first sample: give it real values now. The
    // pending update recomputes the same numbers at the first sample.
    current = 0;
    _updateInto (sets[0], sets[0], maxStages);
    sets[1] = sets[0];

    for (int lane = 0; lane < numLanes; ++lane)
        needsUpdate[lane] = 1;
}

void QVXTovrenStageBank::endUpdates (int numStages) noexcept
{
    const auto& now = sets[current];
    auto& other = sets[1 - current];

    for (int lane = 0; lane < 2 * numStages; ++lane)
    {
        other.g[lane] = now.g[lane];
        other.gk[lane] = now.gk[lane];
        other.h[lane] = now.h[lane];
        other.k2[lane] = now.k2[lane];
    }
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
    const auto integrator = gValue * (z + one) / (z - one);
    const auto bandPass = integrator / (integrator * integrator + kValue * integrator + one);
    return one - (2.0f * kValue) * bandPass;
}

void QVXTovrenStageBank::_setLinearTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, resonanceTarget[lane]))
        return;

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
__attribute__ ((target ("avx2")))
void QVXTovrenStageBank::_processSampleAndUpdateAvx2 (float& left, float& right, int numStages) noexcept
{
    const auto& now = sets[current];
    auto& next = sets[1 - current];
    const int lanes = 2 * numStages;
    auto x = _pack (left, right);

    // The next sample's coefficients depend on nothing of this sample's signal, so their long
    // divisions can run while the stage chain waits on its own dependencies. Up to two groups are
    // issued before the chain; longer chains get each group just before its four stages, which
    // keeps the work in flight within what the processor can hold.
    if (lanes <= 16)
    {
        for (int lane = 0; lane < lanes; lane += 8)
            _updateGroupAvx2 (now, next, lane, lanes);

        for (int i = 0; i < numStages; ++i)
            _processStage (now, 2 * i, x);
    }
    else
    {
        for (int stage = 0; stage < numStages; stage += 4)
        {
            _updateGroupAvx2 (now, next, 2 * stage, lanes);

            for (int i = stage; i < std::min (stage + 4, numStages); ++i)
                _processStage (now, 2 * i, x);
        }
    }

    _unpack (x, left, right);
    current = 1 - current;
}

// Eight lanes of the update of _updateGroup, operation for operation the same IEEE arithmetic.
__attribute__ ((target ("avx2")))
void QVXTovrenStageBank::_updateGroupAvx2 (const CoefficientSet& from, CoefficientSet& to, int lane, int lanes) noexcept
{
    const __m256i zeroInt = _mm256_setzero_si256();
    const __m256 five = _mm256_set1_ps (5.0f);
    const __m256 highest = _mm256_set1_ps (highestCutoff);
    const __m256 two = _mm256_set1_ps (2.0f);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256d oneDouble = _mm256_set1_pd (1.0);

    const __m256i index = _mm256_add_epi32 (_mm256_set1_epi32 (lane), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i inUse = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (lanes), index);
    const __m256i needs = _mm256_load_si256 (reinterpret_cast<const __m256i*> (needsUpdate + lane));
    const __m256i update = _mm256_and_si256 (inUse, _mm256_cmpgt_epi32 (needs, zeroInt));
    const __m256 updateMask = _mm256_castsi256_ps (update);

    const __m256i cutoffCount = _mm256_load_si256 (reinterpret_cast<const __m256i*> (cutoffCountdown + lane));
    const __m256i cutoffActive = _mm256_and_si256 (update, _mm256_cmpgt_epi32 (cutoffCount, zeroInt));
    const __m256i cutoffCountNext = _mm256_add_epi32 (cutoffCount, cutoffActive);   // active lanes are -1
    const __m256 cutoffNow = _mm256_load_ps (cutoffCurrent + lane);
    const __m256 cutoffGoal = _mm256_load_ps (cutoffTarget + lane);
    const __m256 cutoffStepped = _mm256_blendv_ps (_mm256_mul_ps (cutoffNow, _mm256_load_ps (cutoffStep + lane)), cutoffGoal,
                                                   _mm256_castsi256_ps (_mm256_cmpeq_epi32 (cutoffCountNext, zeroInt)));
    const __m256 cutoffActiveMask = _mm256_castsi256_ps (cutoffActive);
    const __m256 cutoffNext = _mm256_blendv_ps (cutoffNow, cutoffStepped, cutoffActiveMask);
    const __m256 fc = _mm256_blendv_ps (cutoffGoal, cutoffNext, cutoffActiveMask);

    const __m256i qCount = _mm256_load_si256 (reinterpret_cast<const __m256i*> (resonanceCountdown + lane));
    const __m256i qActive = _mm256_and_si256 (update, _mm256_cmpgt_epi32 (qCount, zeroInt));
    const __m256i qCountNext = _mm256_add_epi32 (qCount, qActive);
    const __m256 qNow = _mm256_load_ps (resonanceCurrent + lane);
    const __m256 qGoal = _mm256_load_ps (resonanceTarget + lane);
    const __m256 qStepped = _mm256_blendv_ps (_mm256_add_ps (qNow, _mm256_load_ps (resonanceStep + lane)), qGoal,
                                              _mm256_castsi256_ps (_mm256_cmpeq_epi32 (qCountNext, zeroInt)));
    const __m256 qActiveMask = _mm256_castsi256_ps (qActive);
    const __m256 qNext = _mm256_blendv_ps (qNow, qStepped, qActiveMask);
    const __m256 q = _mm256_blendv_ps (qGoal, qNext, qActiveMask);

    const __m256 upperLimited = _mm256_blendv_ps (fc, highest, _mm256_cmp_ps (highest, fc, _CMP_LT_OQ));
    const __m256 limited = _mm256_blendv_ps (upperLimited, five, _mm256_cmp_ps (fc, five, _CMP_LT_OQ));
    const __m256 r = _mm256_div_ps (_mm256_mul_ps (two, limited), _mm256_set1_ps (sampleRate));
    const __m256 t = _mm256_sub_ps (one, _mm256_mul_ps (r, r));
    const __m256 g = _mm256_mul_ps (r, _mm256_add_ps (_mm256_div_ps (_mm256_set1_ps (1.2736578f), t),
                                                      _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (-0.0187108f), t),
                                                                     _mm256_set1_ps (0.31583527f))));
    const __m256 k = _mm256_div_ps (one, q);
    const __m256 kg = _mm256_mul_ps (k, g);
    const __m256 gg = _mm256_mul_ps (g, g);
    const __m256d sumLow = _mm256_add_pd (_mm256_add_pd (oneDouble, _mm256_cvtps_pd (_mm256_castps256_ps128 (kg))),
                                          _mm256_cvtps_pd (_mm256_castps256_ps128 (gg)));
    const __m256d sumHigh = _mm256_add_pd (_mm256_add_pd (oneDouble, _mm256_cvtps_pd (_mm256_extractf128_ps (kg, 1))),
                                           _mm256_cvtps_pd (_mm256_extractf128_ps (gg, 1)));
    const __m256 h = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_div_pd (oneDouble, sumLow))),
                                           _mm256_cvtpd_ps (_mm256_div_pd (oneDouble, sumHigh)), 1);

    _mm256_store_ps (to.g + lane, _mm256_blendv_ps (_mm256_load_ps (from.g + lane), g, updateMask));
    _mm256_store_ps (to.gk + lane, _mm256_blendv_ps (_mm256_load_ps (from.gk + lane), _mm256_add_ps (g, k), updateMask));
    _mm256_store_ps (to.h + lane, _mm256_blendv_ps (_mm256_load_ps (from.h + lane), h, updateMask));
    _mm256_store_ps (to.k2 + lane, _mm256_blendv_ps (_mm256_load_ps (from.k2 + lane), _mm256_mul_ps (two, k), updateMask));

    _mm256_store_si256 (reinterpret_cast<__m256i*> (cutoffCountdown + lane), cutoffCountNext);
    _mm256_store_ps (cutoffCurrent + lane, cutoffNext);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (resonanceCountdown + lane), qCountNext);
    _mm256_store_ps (resonanceCurrent + lane, qNext);
    const __m256i stillRamping = _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_or_si256 (cutoffCountNext, qCountNext), zeroInt),
                                                   _mm256_set1_epi32 (1));
    _mm256_store_si256 (reinterpret_cast<__m256i*> (needsUpdate + lane),
                        _mm256_blendv_epi8 (needs, stillRamping, update));
}
#endif
