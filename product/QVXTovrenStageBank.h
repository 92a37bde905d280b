#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define QVX_STAGE_BANK_SSE2 1
#else
 #define QVX_STAGE_BANK_SSE2 0
#endif

// An AVX2 path chosen at run time, so the library still runs on any x86-64 processor.
#if QVX_STAGE_BANK_SSE2 && (defined (__GNUC__) || defined (__clang__)) && ! defined (__APPLE__)
 #define QVX_STAGE_BANK_AVX2 1
#else
 #define QVX_STAGE_BANK_AVX2 0
#endif

/** The phaser's two chains of 24 second-order all-pass stages (state-variable filters in
    trapezoidal-integrator form), kept as plain arrays so that both channels run through a chain in
    one loop without a call or a branch per stage.

    Each stage behaves exactly like a single state-variable all-pass filter with a smoothed cutoff
    (multiplicative ramp) and a smoothed Q (linear ramp): the cutoff and Q targets are set once per
    block, the coefficients are recomputed per sample only while a ramp of that stage runs, and the
    coefficients use the rational tangent approximation (see _computeLanes).

    Everything here runs on the audio thread (and in prepare, which never overlaps processing);
    the notch display works on a copy of the coefficients that the phaser publishes. */
class QVXTovrenStageBank
{
public:
    static constexpr int maxStages = 24;
    static constexpr int numChannels = 2;

    QVXTovrenStageBank() noexcept;

    /** Stores the rate, sets every ramp's length for it, and puts every stage at 1000 Hz and
        Q 0.70710677 with cleared states and a pending coefficient update. */
    void prepare (float sampleRate) noexcept;

    /** Clears both integrator states of one stage and asks for a coefficient update. */
    void clearStage (int channel, int stage) noexcept;

    /** Sets one stage's cutoff (Hz, clamped to [1, sampleRate / 2]) and Q targets. A target within
        float rounding of the present one does not restart its ramp. */
    void setStage (int channel, int stage, float frequencyHz, float q) noexcept;

    /** How many of the next samples need per-sample coefficient work for the first `numStages`
        stages: 0 when every ramp of them is idle and no update is pending. */
    int getSamplesNeedingUpdates (int numStages) const noexcept;

    /** Starts a stretch of numSamples samples in which stages 0 .. numStages - 1 update their
        coefficients: per sample, every stage that needs it steps its ramps once and recomputes,
        exactly what a filter does at the top of a sample. Then processSampleUpdating for samples
        0 .. numSamples - 1 in order, then endUpdates.

        The coefficients do not depend on the signal, so they are computed `lookahead` samples
        ahead: their divisions run beside the stage chain (bound by its per-sample dependency), and
        the chain reads coefficients stored long enough ago to come from the cache rather than wait
        on the store queue. */
    void beginUpdates (int numSamples, int numStages) noexcept;

    /** Sample `index` of the stretch: computes the coefficients of sample index + lookahead (when
        inside the stretch; with at most eight stages, those of two samples every other sample),
        then runs one sample of each channel through the stages with sample index's coefficients. */
    forcedinline void processSampleUpdating (int index, float& left, float& right, int numStages) noexcept
    {
        const int later = index + lookahead;
        const auto& now = ahead[index & (ringSize - 1)];
        // A chain within one block of lanes is short, and a call's fixed cost (loading and storing
        // the ramps, keeping the sample around the call) weighs on it: every other sample computes
        // two samples at once. Longer chains compute one sample per call, which spreads their work.
        const int samplesPerCall = numStages <= lanesPerBlock / 2 ? 2 : 1;
        const int count = (index & (samplesPerCall - 1)) == 0 ? std::min (samplesPerCall, stretchLength - later) : 0;

        if (count <= 0)
        {
            _processChain (now, left, right, numStages);
            return;
        }

        // Each block of sixteen lanes (eight stages) is computed just before the chain reaches
        // those stages: placed among the chain's instructions, the work fills the chain's waits
        // instead of queueing behind it.
        const auto& from = ahead[(later - 1) & (ringSize - 1)];
        auto* to = &ahead[later & (ringSize - 1)];
        auto x = _pack (left, right);

        for (int i = 0; i < numStages; ++i)
        {
            if (i % (lanesPerBlock / 2) == 0)
                _compute (from, to, count, numStages, 2 * i, 2 * i + lanesPerBlock);
            _processStage (now, 2 * i, x);
        }

        _unpack (x, left, right);
    }

    /** Ends the stretch: the present coefficients become those of its last sample. */
    void endUpdates (int numStages) noexcept;

    /** Runs one sample of each channel through stages 0 .. numStages - 1 with the present
        coefficients. Only valid while no stage of them needs an update. */
    forcedinline void processSample (float& left, float& right, int numStages) noexcept
    {
        _processChain (present, left, right, numStages);
    }

    /** Audio thread. The complex response (single precision) of one stage's present coefficients
        at `frequencyHz`. */
    std::complex<float> getComplexResponse (int channel, int stage, float frequencyHz) const noexcept
    {
        return getAllPassResponse (getG (channel, stage), getK (channel, stage), frequencyHz * 6.2831855f / sampleRate);
    }

    /** The response of an all-pass stage with coefficients g and k at the normalised angular
        frequency w (radians per sample), single precision. Any thread. */
    static std::complex<float> getAllPassResponse (float g, float k, float w) noexcept;

    /** The response of a chain of all-pass stages (coefficient arrays of numStages entries) at w,
        equal to the product of their getAllPassResponse values but a few times cheaper: a display
        evaluates it for every point of its curves. Any thread. */
    static std::complex<float> getChainResponse (const float* g, const float* k, int numStages, float w) noexcept;

    /** Audio thread. The present coefficients of one stage. */
    float getG (int channel, int stage) const noexcept { return present.g[2 * stage + channel]; }
    float getK (int channel, int stage) const noexcept { return present.k2[2 * stage + channel] * 0.5f; }

    float getSampleRate() const noexcept { return sampleRate; }

    /** The instruction sets the coefficient pass may use; all give the same numbers. */
    enum class VectorPath
    {
        sse2,      // four lanes, any x86-64 processor
        avx2,      // eight lanes
        avx512     // sixteen lanes
    };

    /** Tests and benchmarks: the widest path up to `widest` that this processor has. Chosen once at
        construction otherwise. Not while a block is processed. */
    void setVectorPath (VectorPath widest) noexcept;

private:
    static constexpr int numLanes = maxStages * numChannels;   // lane = 2 * stage + channel

    struct CoefficientSet
    {
        // As the sample step uses them: g, g + k, h and 2k, per lane.
        alignas (64) float g[numLanes] {};
        alignas (64) float gk[numLanes] {};
        alignas (64) float h[numLanes] {};
        alignas (64) float k2[numLanes] {};
    };

    // The sample step of every stage in order for both channels: hp, bp, the two integrators and
    // the output x - 2k bp, evaluated exactly in this order so every rounding matches the filter.
    forcedinline void _processChain (const CoefficientSet& c, float& left, float& right, int numStages) noexcept
    {
        auto x = _pack (left, right);

        for (int i = 0; i < numStages; ++i)
            _processStage (c, 2 * i, x);

        _unpack (x, left, right);
    }

   #if QVX_STAGE_BANK_SSE2
    // Both channels of a stage side by side in the two low lanes of a vector: every lane does
    // exactly the single-precision operations of the scalar step, in half the instructions.
    using StereoSample = __m128;

    static StereoSample _pack (float left, float right) noexcept { return _mm_setr_ps (left, right, 0.0f, 0.0f); }

    static void _unpack (StereoSample x, float& left, float& right) noexcept
    {
        left = _mm_cvtss_f32 (x);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    static __m128 _loadPair (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    static void _storePair (float* p, __m128 v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

    // One stage for both channels; l0 is its left lane, l0 + 1 its right one. hp, bp, the two
    // integrators and the output x - 2k bp, in exactly this order so every rounding matches the
    // filter.
    void _processStage (const CoefficientSet& c, int l0, StereoSample& x) noexcept
    {
        const __m128 state1 = _loadPair (s1 + l0), state2 = _loadPair (s2 + l0);
        const __m128 g = _loadPair (c.g + l0);
        const __m128 hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (_loadPair (c.gk + l0), state1)), state2),
                                      _loadPair (c.h + l0));
        const __m128 ghp = _mm_mul_ps (g, hp);
        const __m128 bp = _mm_add_ps (ghp, state1);
        _storePair (s1 + l0, _mm_add_ps (ghp, bp));
        const __m128 gbp = _mm_mul_ps (g, bp);
        const __m128 lp = _mm_add_ps (gbp, state2);
        _storePair (s2 + l0, _mm_add_ps (gbp, lp));
        x = _mm_sub_ps (x, _mm_mul_ps (_loadPair (c.k2 + l0), bp));
    }
   #else
    struct StereoSample { float l, r; };

    static StereoSample _pack (float left, float right) noexcept { return { left, right }; }
    static void _unpack (StereoSample x, float& left, float& right) noexcept { left = x.l; right = x.r; }

    void _processStage (const CoefficientSet& c, int l0, StereoSample& x) noexcept
    {
        float* channel[2] { &x.l, &x.r };

        for (int ch = 0; ch < 2; ++ch)
        {
            const int l = l0 + ch;
            float& v = *channel[ch];
            const float hp = (v - c.gk[l] * s1[l] - s2[l]) * c.h[l];
            const float ghp = c.g[l] * hp;
            const float bp = ghp + s1[l];
            s1[l] = ghp + bp;
            const float gbp = c.g[l] * bp;
            const float lp = gbp + s2[l];
            s2[l] = gbp + lp;
            v = v - c.k2[l] * bp;
        }
    }
   #endif

    // Coefficients of `count` consecutive samples into to[0 .. count - 1], starting from `from`, for
    // the lanes from laneBegin (a multiple of lanesPerBlock) up to laneEnd.
    static constexpr int lanesPerBlock = 16;
    void _compute (const CoefficientSet& from, CoefficientSet* to, int count, int numStages,
                   int laneBegin = 0, int laneEnd = numLanes) noexcept;

    // The coefficient update, written once over a lane type (the instruction set's loads, stores,
    // arithmetic, comparisons and selects; see the .cpp) and instantiated once per path.
    template <typename Lanes>
    void _computeLanes (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept;

   #if QVX_STAGE_BANK_AVX2
    void _computeAvx2 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept;
    void _computeAvx512 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept;
    VectorPath path = VectorPath::sse2;
   #endif

    void _setLinearTarget (int lane, float target) noexcept;
    void _setMultiplicativeTarget (int lane, float target) noexcept;

    static constexpr int lookahead = 8;
    static constexpr int ringSize = 16;   // a power of two above the lookahead
    static_assert (lookahead % 2 == 0, "two samples computed at once start at an even slot and never wrap the ring");

    // The coefficients in use, and a ring of those of the samples of a stretch, computed ahead. Zeroed
    // where the bank is made (CoefficientSet's initialisers), so the audio thread writes no page of
    // the ring first.
    CoefficientSet present;
    CoefficientSet ahead[ringSize];
    int stretchLength = 0;
    alignas (64) float s1[numLanes] {}, s2[numLanes] {};
    // The smoothed cutoff (multiplicative) and Q (linear) of every lane.
    alignas (64) float cutoffCurrent[numLanes] {}, cutoffTarget[numLanes] {}, cutoffStep[numLanes] {};
    alignas (64) float resonanceCurrent[numLanes] {}, resonanceTarget[numLanes] {}, resonanceStep[numLanes] {};
    // 1 / Q target: k of every lane whose Q is not ramping, so idle Q ramps cost no division.
    alignas (64) float inverseResonanceTarget[numLanes] {};
    alignas (64) int cutoffCountdown[numLanes] {}, resonanceCountdown[numLanes] {};
    alignas (64) int needsUpdate[numLanes] {};
    float sampleRate = 44100.0f;
    float halfSampleRate = 22050.0f;
    float highestCutoff = 0.4999f * 44100.0f;
    int rampLength = 0;
};
