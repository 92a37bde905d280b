/*
 * Computes, sample by sample, the coefficients of a bank of two-channel all-pass stages while
 * their cutoff and Q ramp towards targets. The state lies in parallel arrays indexed by lane, 2 *
 * stage + channel, so one vector covers several neighbouring stages. setStage starts the ramps;
 * beginUpdates runs them ahead from the present coefficients, and endUpdates makes the stretch's
 * last set the present one, so the two calls belong in pairs. One kernel, _computeLanes, is
 * instantiated per instruction set, and _compute picks the instance by the path setVectorPath
 * chose. The response functions work from the coefficients they are given and touch no state.
 */
#include "product/QVXTovrenStageBank.h"

#include "framework/dsp/QVXComplexDivision.h"
#include "framework/dsp/QVXNoContraction.h"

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
        // The tolerance below means nothing for infinities and NaNs, so these are compared
        // directly: equal infinities are the same target, while a NaN equals nothing, itself
        // included.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        // The absolute bound handles values at or next to zero, where the relative one shrinks to
        // nothing. The relative bound is one float epsilon: around 1000, where floats lie 0.000061
        // apart, it is 0.000119, so a direct neighbour is the same target and a value two steps
        // away is a new one.
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= 1.1920929e-7f * std::max (std::abs (a), std::abs (b));
    }

    // Every lane starts from these after prepare, as both current value and target, so the first
    // setStage with other values ramps away from 1000 Hz rather than jumping.
    constexpr float initialCutoff = 1000.0f;
    constexpr float initialQ = 0.70710677f;
}

// One type per instruction set, each operation one intrinsic (or a short chain of them), for
// _computeLanes. Vectors sit in one-member structs: a function without the instruction set may
// then name them without the compiler objecting to how they would be passed, and once inlined the
// struct is gone. The functions carry the instruction set they use, and _computeLanes is always
// inlined into a function that carries it too, so caller and operation agree on registers even
// in an unoptimised build, where the operations stay calls.
namespace
{
   #if QVX_STAGE_BANK_SSE2
    // Four lanes at a time. Comparisons give a full-width integer mask per lane, which doubles as
    // the number -1 and as a bit pattern for the and/or operations below.
    struct Sse2Lanes
    {
        static constexpr int width = 4;
        struct Float { __m128 v; };
        struct Int { __m128i v; };
        struct Wide { __m128d v; };   // double precision, half the lanes
        using Mask = Int;             // all ones where true

        static Float broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
        static Int broadcast (int x) noexcept { return { _mm_set1_epi32 (x) }; }
        static Wide broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
        // An aligned access: the address must be a multiple of 16 bytes, so the lane arrays need
        // that alignment and a group has to start at a multiple of the width. The wider types
        // below ask for 32 and 64 bytes in the same way.
        static Float load (const float* p) noexcept { return { _mm_load_ps (p) }; }
        static Int load (const int* p) noexcept { return { _mm_load_si128 (reinterpret_cast<const __m128i*> (p)) }; }
        static void store (float* p, Float x) noexcept { _mm_store_ps (p, x.v); }
        static void store (int* p, Int x) noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), x.v); }

        static Float add (Float a, Float b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        static Float sub (Float a, Float b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        static Float mul (Float a, Float b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        static Float div (Float a, Float b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
        static Wide add (Wide a, Wide b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
        static Wide div (Wide a, Wide b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
        // Doubles take twice the room, so one Float becomes two Wides: lanes 0 and 1 here, lanes 2
        // and 3 in widenHigh, which first moves the upper pair down. narrow rounds both halves
        // back to single precision and joins them in the same order.
        static Wide widenLow (Float x) noexcept { return { _mm_cvtps_pd (x.v) }; }
        static Wide widenHigh (Float x) noexcept { return { _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)) }; }
        static Float narrow (Wide low, Wide high) noexcept { return { _mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)) }; }

        // Marks the lanes of the group starting at `lane` that lie below `end`. With lane 4 and
        // end 6 the indices are 4, 5, 6, 7, and the first two are marked.
        static Mask lanesBelow (int lane, int end) noexcept { return { _mm_cmplt_epi32 (_mm_add_epi32 (_mm_set1_epi32 (lane), _mm_setr_epi32 (0, 1, 2, 3)), _mm_set1_epi32 (end)) }; }
        static Mask isPositive (Int x) noexcept { return { _mm_cmpgt_epi32 (x.v, _mm_setzero_si128()) }; }
        static Mask isZero (Int x) noexcept { return { _mm_cmpeq_epi32 (x.v, _mm_setzero_si128()) }; }
        // False when either side is a NaN, as with the scalar operator, so the clamps in
        // _computeLanes take the same side on every path.
        static Mask isLess (Float a, Float b) noexcept { return { _mm_castps_si128 (_mm_cmplt_ps (a.v, b.v)) }; }
        static Mask both (Mask a, Mask b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
        static bool any (Mask m) noexcept { return _mm_movemask_epi8 (m.v) != 0; }
        static Int either (Int a, Int b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
        static Int decrement (Int x, Mask where) noexcept { return { _mm_add_epi32 (x.v, where.v) }; }   // true is -1
        static Int oneWhere (Mask m) noexcept { return { _mm_and_si128 (m.v, _mm_set1_epi32 (1)) }; }
        // SSE2 has no blend instruction: a's bits are kept where the mask is set and b's where it
        // is not. This needs masks that are all ones or all zeros within a lane.
        static Float select (Mask m, Float a, Float b) noexcept { return { _mm_or_ps (_mm_and_ps (_mm_castsi128_ps (m.v), a.v), _mm_andnot_ps (_mm_castsi128_ps (m.v), b.v)) }; }
        static Int select (Mask m, Int a, Int b) noexcept { return { _mm_or_si128 (_mm_and_si128 (m.v, a.v), _mm_andnot_si128 (m.v, b.v)) }; }
    };
   #else
    // Without vectors: one lane, the same operations on plain numbers.
    struct ScalarLanes
    {
        // With a width of one, each group is a single lane below the loop's end, so lanesBelow is
        // true throughout and the masks become plain conditions.
        static constexpr int width = 1;
        using Float = float;
        using Int = int;
        using Wide = double;
        using Mask = bool;

        static Float broadcast (float x) noexcept { return x; }
        static Int broadcast (int x) noexcept { return x; }
        static Wide broadcast (double x) noexcept { return x; }
        static Float load (const float* p) noexcept { return *p; }
        static Int load (const int* p) noexcept { return *p; }
        static void store (float* p, Float x) noexcept { *p = x; }
        static void store (int* p, Int x) noexcept { *p = x; }

        static Float add (Float a, Float b) noexcept { return a + b; }
        static Float sub (Float a, Float b) noexcept { return a - b; }
        static Float mul (Float a, Float b) noexcept { return a * b; }
        static Float div (Float a, Float b) noexcept { return a / b; }
        static Wide add (Wide a, Wide b) noexcept { return a + b; }
        static Wide div (Wide a, Wide b) noexcept { return a / b; }
        static Wide widenLow (Float x) noexcept { return (double) x; }
        static Wide widenHigh (Float x) noexcept { return (double) x; }   // no upper half: computed once, unused
        static Float narrow (Wide low, Wide) noexcept { return (float) low; }

        static Mask lanesBelow (int lane, int end) noexcept { return lane < end; }
        static Mask isPositive (Int x) noexcept { return x > 0; }
        static Mask isZero (Int x) noexcept { return x == 0; }
        static Mask isLess (Float a, Float b) noexcept { return a < b; }
        static Mask both (Mask a, Mask b) noexcept { return a && b; }
        static bool any (Mask m) noexcept { return m; }
        static Int either (Int a, Int b) noexcept { return a | b; }
        static Int decrement (Int x, Mask where) noexcept { return where ? x - 1 : x; }
        static Int oneWhere (Mask m) noexcept { return m ? 1 : 0; }
        static Float select (Mask m, Float a, Float b) noexcept { return m ? a : b; }
        static Int select (Mask m, Int a, Int b) noexcept { return m ? a : b; }
    };
   #endif

   #if QVX_STAGE_BANK_AVX2
    // Lets single functions use AVX2 while the rest of the file is compiled for the baseline, so
    // the same binary still runs on a processor without it. Code marked this way may run only
    // after the processor check in setVectorPath.
    #define QVX_STAGE_BANK_TARGET_AVX2 __attribute__ ((target ("avx2")))

    // The SSE2 operations at eight lanes. Masks are again full-width integers, so the arithmetic
    // on masks carries over.
    struct Avx2Lanes
    {
        static constexpr int width = 8;
        struct Float { __m256 v; };
        struct Int { __m256i v; };
        struct Wide { __m256d v; };
        using Mask = Int;

        QVX_STAGE_BANK_TARGET_AVX2 static Float broadcast (float x) noexcept { return { _mm256_set1_ps (x) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Int broadcast (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Wide broadcast (double x) noexcept { return { _mm256_set1_pd (x) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Float load (const float* p) noexcept { return { _mm256_load_ps (p) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Int load (const int* p) noexcept { return { _mm256_load_si256 (reinterpret_cast<const __m256i*> (p)) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static void store (float* p, Float x) noexcept { _mm256_store_ps (p, x.v); }
        QVX_STAGE_BANK_TARGET_AVX2 static void store (int* p, Int x) noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), x.v); }

        QVX_STAGE_BANK_TARGET_AVX2 static Float add (Float a, Float b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Float sub (Float a, Float b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Float mul (Float a, Float b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Float div (Float a, Float b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Wide add (Wide a, Wide b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Wide div (Wide a, Wide b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Wide widenLow (Float x) noexcept { return { _mm256_cvtps_pd (_mm256_castps256_ps128 (x.v)) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Wide widenHigh (Float x) noexcept { return { _mm256_cvtps_pd (_mm256_extractf128_ps (x.v, 1)) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Float narrow (Wide low, Wide high) noexcept { return { _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low.v)), _mm256_cvtpd_ps (high.v), 1) }; }

        // The operands are swapped against the SSE2 version because AVX2 compares integers for
        // greater or equal but not for less: end > lane + i is the same test.
        QVX_STAGE_BANK_TARGET_AVX2 static Mask lanesBelow (int lane, int end) noexcept { return { _mm256_cmpgt_epi32 (_mm256_set1_epi32 (end), _mm256_add_epi32 (_mm256_set1_epi32 (lane), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7))) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Mask isPositive (Int x) noexcept { return { _mm256_cmpgt_epi32 (x.v, _mm256_setzero_si256()) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Mask isZero (Int x) noexcept { return { _mm256_cmpeq_epi32 (x.v, _mm256_setzero_si256()) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Mask isLess (Float a, Float b) noexcept { return { _mm256_castps_si256 (_mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ)) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Mask both (Mask a, Mask b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
        // testz returns 1 when the mask has no bit set, hence the negation.
        QVX_STAGE_BANK_TARGET_AVX2 static bool any (Mask m) noexcept { return ! _mm256_testz_si256 (m.v, m.v); }
        QVX_STAGE_BANK_TARGET_AVX2 static Int either (Int a, Int b) noexcept { return { _mm256_or_si256 (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Int decrement (Int x, Mask where) noexcept { return { _mm256_add_epi32 (x.v, where.v) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Int oneWhere (Mask m) noexcept { return { _mm256_and_si256 (m.v, _mm256_set1_epi32 (1)) }; }
        // blendv takes its second operand where the mask is set, so b comes first and a second to
        // keep the meaning "m ? a : b". The integer version selects byte by byte, which gives
        // whole lanes because all four bytes of a lane's mask are equal.
        QVX_STAGE_BANK_TARGET_AVX2 static Float select (Mask m, Float a, Float b) noexcept { return { _mm256_blendv_ps (b.v, a.v, _mm256_castsi256_ps (m.v)) }; }
        QVX_STAGE_BANK_TARGET_AVX2 static Int select (Mask m, Int a, Int b) noexcept { return { _mm256_blendv_epi8 (b.v, a.v, m.v) }; }
    };

    #define QVX_STAGE_BANK_TARGET_AVX512 __attribute__ ((target ("avx512f")))

    // Sixteen lanes. Masks are bits in a 16-bit register here, not lanes of -1, so operations that
    // use a mask as a number are written differently from those of the other two vector types.
    struct Avx512Lanes
    {
        static constexpr int width = 16;
        struct Float { __m512 v; };
        struct Int { __m512i v; };
        struct Wide { __m512d v; };
        using Mask = __mmask16;   // one bit per lane

        QVX_STAGE_BANK_TARGET_AVX512 static Float broadcast (float x) noexcept { return { _mm512_set1_ps (x) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Int broadcast (int x) noexcept { return { _mm512_set1_epi32 (x) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Wide broadcast (double x) noexcept { return { _mm512_set1_pd (x) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float load (const float* p) noexcept { return { _mm512_load_ps (p) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Int load (const int* p) noexcept { return { _mm512_load_si512 (p) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static void store (float* p, Float x) noexcept { _mm512_store_ps (p, x.v); }
        QVX_STAGE_BANK_TARGET_AVX512 static void store (int* p, Int x) noexcept { _mm512_store_si512 (p, x.v); }

        QVX_STAGE_BANK_TARGET_AVX512 static Float add (Float a, Float b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float sub (Float a, Float b) noexcept { return { _mm512_sub_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float mul (Float a, Float b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float div (Float a, Float b) noexcept { return { _mm512_div_ps (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Wide add (Wide a, Wide b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Wide div (Wide a, Wide b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Wide widenLow (Float x) noexcept { return { _mm512_cvtps_pd (_mm512_castps512_ps256 (x.v)) }; }
        // Taking the upper eight floats directly needs an extension beyond avx512f, the one
        // feature tested for. The casts to double and back only relabel the bits; no value is
        // converted by them. narrow inserts its upper half the same way.
        QVX_STAGE_BANK_TARGET_AVX512 static Wide widenHigh (Float x) noexcept { return { _mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (x.v), 1))) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float narrow (Wide low, Wide high) noexcept { return { _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (_mm512_cvtpd_ps (low.v))), _mm256_castps_pd (_mm512_cvtpd_ps (high.v)), 1)) }; }

        // One bit per lane in use: with lane 32 and end 40, (1 << 8) - 1 marks the lower eight.
        // Sixteen or more remaining lanes take the full mask, which also keeps the shift count
        // small. The lane must lie below the end, as the loop in _computeLanes ensures.
        QVX_STAGE_BANK_TARGET_AVX512 static Mask lanesBelow (int lane, int end) noexcept { return end - lane >= 16 ? (Mask) 0xffff : (Mask) ((1u << (end - lane)) - 1u); }
        QVX_STAGE_BANK_TARGET_AVX512 static Mask isPositive (Int x) noexcept { return _mm512_cmpgt_epi32_mask (x.v, _mm512_setzero_si512()); }
        QVX_STAGE_BANK_TARGET_AVX512 static Mask isZero (Int x) noexcept { return _mm512_cmpeq_epi32_mask (x.v, _mm512_setzero_si512()); }
        QVX_STAGE_BANK_TARGET_AVX512 static Mask isLess (Float a, Float b) noexcept { return _mm512_cmp_ps_mask (a.v, b.v, _CMP_LT_OQ); }
        QVX_STAGE_BANK_TARGET_AVX512 static Mask both (Mask a, Mask b) noexcept { return (Mask) (a & b); }
        QVX_STAGE_BANK_TARGET_AVX512 static bool any (Mask m) noexcept { return m != 0; }
        QVX_STAGE_BANK_TARGET_AVX512 static Int either (Int a, Int b) noexcept { return { _mm512_or_si512 (a.v, b.v) }; }
        // The mask cannot be added as -1 here, so one is subtracted in the marked lanes and the
        // others keep x.
        QVX_STAGE_BANK_TARGET_AVX512 static Int decrement (Int x, Mask where) noexcept { return { _mm512_mask_sub_epi32 (x.v, where, x.v, _mm512_set1_epi32 (1)) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Int oneWhere (Mask m) noexcept { return { _mm512_maskz_mov_epi32 (m, _mm512_set1_epi32 (1)) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Float select (Mask m, Float a, Float b) noexcept { return { _mm512_mask_blend_ps (m, b.v, a.v) }; }
        QVX_STAGE_BANK_TARGET_AVX512 static Int select (Mask m, Int a, Int b) noexcept { return { _mm512_mask_blend_epi32 (m, b.v, a.v) }; }
    };
   #endif
}

QVXTovrenStageBank::QVXTovrenStageBank() noexcept
{
    // Has to come before prepare, which already computes coefficients through the chosen path. The
    // widest path is a request; the processor check steps down from it.
    setVectorPath (VectorPath::avx512);
    prepare (44100.0f);
    rampLength = 0;   // until the first real prepare every target is taken at once
}

// Resets every lane to the initial cutoff and Q with no ramp running and s1 and s2 at zero, so
// targets set earlier are lost and must be set again. The ramp length follows the rate to keep its
// duration: 48000 * 0.005805 is 278.6, so 278 samples at 48 kHz.
void QVXTovrenStageBank::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    halfSampleRate = newSampleRate * 0.5f;
    // Slightly below the halfSampleRate that setStage allows: at 44.1 kHz a target of 22050 Hz is
    // accepted, but the coefficients are computed for 22045.59 Hz. This keeps the divisor tr in
    // _computeLanes above zero.
    highestCutoff = 0.4999f * newSampleRate;
    // 0.00580498855561018 is 256/44100 in single precision, widened: 255 samples at 44.1 kHz.
    rampLength = (int) std::floor ((double) newSampleRate * 0.00580498855561018);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        cutoffCurrent[lane] = cutoffTarget[lane] = initialCutoff;
        resonanceCurrent[lane] = resonanceTarget[lane] = initialQ;
        inverseResonanceTarget[lane] = 1.0f / initialQ;
        // Neutral steps: the cutoff is multiplied by its step, the Q has its step added. They stay
        // unused until a target sets a countdown.
        cutoffStep[lane] = 1.0f;
        resonanceStep[lane] = 0.0f;
        cutoffCountdown[lane] = resonanceCountdown[lane] = 0;
        s1[lane] = s2[lane] = 0.0f;
        needsUpdate[lane] = 1;
    }

    // The notch display may read a stage before the first sample: give it real values now. The
    // pending update recomputes the same numbers at the first sample.
    _compute (present, &present, 1, maxStages);

    // The computation above has cleared the flags it served. Without raising them again,
    // getSamplesNeedingUpdates would report 0 right after a prepare.
    for (int lane = 0; lane < numLanes; ++lane)
        needsUpdate[lane] = 1;
}

// `widest` is an upper limit, not a demand: asking for avx512 on a processor that has only AVX2
// selects avx2, and asking for sse2 selects it without looking at the processor. As all paths give
// the same coefficients, a change of path alters speed, not results.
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
    // A build without the AVX2 code has a single kernel, fixed at compile time in _compute, so
    // there is nothing to choose.
    juce::ignoreUnused (widest);
   #endif
}

// Advances the ramps by `count` samples and writes one complete coefficient set per sample to
// to[0] up to to[count - 1], starting from the values in `from`. The ramp state moves on with it,
// so calling it twice for the same samples would run the ramps twice as far.
void QVXTovrenStageBank::_compute (const CoefficientSet& from, CoefficientSet* to, int count, int numStages,
                                   int laneBegin, int laneEnd) noexcept
{
   #if QVX_STAGE_BANK_AVX2
    if (path == VectorPath::avx512)
        return _computeAvx512 (from, to, count, numStages, laneBegin, laneEnd);
    if (path == VectorPath::avx2)
        return _computeAvx2 (from, to, count, numStages, laneBegin, laneEnd);
   #endif

   #if QVX_STAGE_BANK_SSE2
    _computeLanes<Sse2Lanes> (from, to, count, numStages, laneBegin, laneEnd);
   #else
    _computeLanes<ScalarLanes> (from, to, count, numStages, laneBegin, laneEnd);
   #endif
}

// What a filter does at the top of each sample, for Lanes::width lanes at once, with a group's
// ramps held in registers over the stretch so that the loop is bound by the divider alone. Every
// operation is the IEEE single or double operation of the scalar step, in the same order, so
// every path gives the same coefficients bit for bit; only the branches became masks. Always
// inlined, in debug builds too (hence not forcedinline, which is a plain inline there): it then
// runs with the instruction set of the function that instantiates it.
template <typename Lanes>
inline __attribute__ ((always_inline))
void QVXTovrenStageBank::_computeLanes (const CoefficientSet& from, CoefficientSet* to, int count, int numStages,
                                        int laneBegin, int laneEnd) noexcept
{
    using L = Lanes;
    // Two channels per stage, so six stages use lanes 0 to 11.
    const int lanes = 2 * numStages;
    const auto five = L::broadcast (5.0f);
    const auto highest = L::broadcast (highestCutoff);
    const auto rate = L::broadcast (sampleRate);
    const auto two = L::broadcast (2.0f);
    const auto one = L::broadcast (1.0f);
    // The three constants of the approximation g = r * (a / tr + b * tr + c). For 1000 Hz at 44.1
    // kHz, r is 0.04535 and tr 0.99794, which gives g = 0.07136, as tan (pi * 1000 / 44100) does.
    const auto a = L::broadcast (1.2736578f);
    const auto b = L::broadcast (-0.0187108f);
    const auto c = L::broadcast (0.31583527f);
    const auto oneDouble = L::broadcast (1.0);

    // Whole groups are loaded and stored, even when the last is partly used: twelve lanes on the
    // AVX2 path take groups at 0 and 8, the second reaching to lane 15, so the arrays must extend
    // to a full group. laneEnd only keeps further groups from starting; a group begun below it is
    // advanced whole.
    for (int lane = laneBegin; lane < std::min (lanes, laneEnd); lane += L::width)
    {
        // Lanes beyond the stages in use may carry a raised flag too. This mask keeps their ramps
        // where they are, and their coefficients are passed through from `from` unchanged.
        const auto inUse = L::lanesBelow (lane, lanes);
        auto needs = L::load (needsUpdate + lane);
        auto cutoffCount = L::load (cutoffCountdown + lane);
        auto cutoffNow = L::load (cutoffCurrent + lane);
        const auto cutoffGoal = L::load (cutoffTarget + lane);
        const auto cutoffFactor = L::load (cutoffStep + lane);
        auto qCount = L::load (resonanceCountdown + lane);
        auto qNow = L::load (resonanceCurrent + lane);
        const auto qGoal = L::load (resonanceTarget + lane);
        const auto qIncrement = L::load (resonanceStep + lane);
        const auto kGoal = L::load (inverseResonanceTarget + lane);
        // The group's old coefficients are read before anything is stored, which is why `from` and
        // `to` may be the same set, as in prepare.
        auto g = L::load (from.g + lane);
        auto gk = L::load (from.gk + lane);
        auto h = L::load (from.h + lane);
        auto k2 = L::load (from.k2 + lane);

        for (int t = 0; t < count; ++t)
        {
            const auto update = L::both (inUse, L::isPositive (needs));

            // Once no lane of the group needs an update, the arithmetic and its divisions are
            // skipped, but the stores below still run: every sample's set must be complete even
            // when nothing moves.
            if (L::any (update))
            {
                // Each ramp steps once; on its last step it lands on the target exactly.
                const auto cutoffActive = L::both (update, L::isPositive (cutoffCount));
                // With a countdown of 2, the first sample multiplies by the step and leaves 1; the
                // second reaches 0 and takes the target itself, which drops the rounding error
                // gathered over the ramp.
                const auto cutoffCountNext = L::decrement (cutoffCount, cutoffActive);
                const auto cutoffStepped = L::select (L::isZero (cutoffCountNext), cutoffGoal, L::mul (cutoffNow, cutoffFactor));
                const auto cutoffNext = L::select (cutoffActive, cutoffStepped, cutoffNow);
                // A lane without a cutoff ramp computes from its target, which equals its current
                // value once a ramp has landed or a target was taken at once.
                const auto fc = L::select (cutoffActive, cutoffNext, cutoffGoal);

                const auto qActive = L::both (update, L::isPositive (qCount));
                const auto qCountNext = L::decrement (qCount, qActive);
                const auto qStepped = L::select (L::isZero (qCountNext), qGoal, L::add (qNow, qIncrement));
                const auto qNext = L::select (qActive, qStepped, qNow);

                // Cutoff limited to [5 Hz, 0.4999 fs]; then the rational approximation of
                // tan (pi r / 2) (r <= 0.9998, so tr > 0).
                const auto upperLimited = L::select (L::isLess (highest, fc), highest, fc);
                // The limits apply to the value used for the coefficients only. The ramp itself
                // runs on unlimited, so it keeps its even ratio below 5 Hz or above the upper
                // limit.
                const auto limited = L::select (L::isLess (fc, five), five, upperLimited);
                const auto r = L::div (L::mul (two, limited), rate);
                const auto tr = L::sub (one, L::mul (r, r));
                const auto gNew = L::mul (r, L::add (L::div (a, tr), L::add (L::mul (b, tr), c)));
                // A lane whose Q does not ramp uses its target, whose inverse is already known.
                const auto k = L::any (qActive) ? L::div (one, L::select (qActive, qNext, qGoal)) : kGoal;
                // Here k is the damping 1 / Q. With the starting Q of 0.7071 and g = 0.07136, k is
                // 1.4142, kg 0.1009 and gg 0.0051, so h becomes 1 / 1.1060 = 0.9042.
                const auto kg = L::mul (k, gNew);
                const auto gg = L::mul (gNew, gNew);
                // h = 1 / (1 + kg + gg) in double, as the filter computes it.
                const auto hLow = L::div (oneDouble, L::add (L::add (oneDouble, L::widenLow (kg)), L::widenLow (gg)));
                const auto hHigh = L::div (oneDouble, L::add (L::add (oneDouble, L::widenHigh (kg)), L::widenHigh (gg)));
                const auto hNew = L::narrow (hLow, hHigh);

                // Lanes that were not due keep what they had, although the arithmetic ran for the
                // whole group.
                g = L::select (update, gNew, g);
                gk = L::select (update, L::add (gNew, k), gk);
                h = L::select (update, hNew, h);
                k2 = L::select (update, L::mul (two, k), k2);

                cutoffCount = cutoffCountNext;
                cutoffNow = cutoffNext;
                qCount = qCountNext;
                qNow = qNext;
                // The flag stays up while either ramp has steps left. Countdowns are never
                // negative, so their bitwise or is positive exactly when one of them is. A flag
                // raised without a ramp therefore costs one computation and then falls.
                needs = L::select (update, L::oneWhere (L::isPositive (L::either (cutoffCountNext, qCountNext))), needs);
            }

            auto& out = to[t];
            L::store (out.g + lane, g);
            L::store (out.gk + lane, gk);
            L::store (out.h + lane, h);
            L::store (out.k2 + lane, k2);
        }

        // Writing the ramp state back lets the next call continue in the middle of a ramp, so a
        // stretch may be computed in several pieces.
        L::store (needsUpdate + lane, needs);
        L::store (cutoffCountdown + lane, cutoffCount);
        L::store (cutoffCurrent + lane, cutoffNow);
        L::store (resonanceCountdown + lane, qCount);
        L::store (resonanceCurrent + lane, qNow);
    }
}

#if QVX_STAGE_BANK_AVX2
// Exists to carry the instruction set into the inlined kernel. _compute reaches it only when
// setVectorPath has found AVX2 on the processor.
QVX_STAGE_BANK_TARGET_AVX2
void QVXTovrenStageBank::_computeAvx2 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept
{
    _computeLanes<Avx2Lanes> (from, to, count, numStages, laneBegin, laneEnd);
}

// Contraction into fused multiply-adds stays off: each product and sum must round on its own, as
// in the other paths. The operations, inlined here, take this function's setting.
QVX_STAGE_BANK_TARGET_AVX512 QVX_NO_FP_CONTRACTION
void QVXTovrenStageBank::_computeAvx512 (const CoefficientSet& from, CoefficientSet* to, int count, int numStages, int laneBegin, int laneEnd) noexcept
{
    _computeLanes<Avx512Lanes> (from, to, count, numStages, laneBegin, laneEnd);
}
#endif

// Starts a stretch: remembers its length for endUpdates and computes its first sets, at most
// `lookahead` of them, into `ahead`. The present set stays as it was until endUpdates. An empty
// stretch computes nothing and makes the matching endUpdates do nothing.
void QVXTovrenStageBank::beginUpdates (int numSamples, int numStages) noexcept
{
    stretchLength = numSamples;
    if (numSamples > 0)
        _compute (present, ahead, std::min (numSamples, lookahead), numStages);
}

// Ends the stretch begun by beginUpdates with the same number of stages. The set of the stretch's
// last sample must have been computed by then, since it becomes the starting point of the next
// stretch.
void QVXTovrenStageBank::endUpdates (int numStages) noexcept
{
    if (stretchLength <= 0)
        return;

    // `ahead` is used as a ring, the mask wrapping the sample index; this works as a remainder
    // only for a ringSize that is a power of two.
    const auto& last = ahead[(stretchLength - 1) & (ringSize - 1)];
    for (int lane = 0; lane < 2 * numStages; ++lane)
    {
        present.g[lane] = last.g[lane];
        present.gk[lane] = last.gk[lane];
        present.h[lane] = last.h[lane];
        present.k2[lane] = last.k2[lane];
    }

    // Marks the stretch as finished, so a second call cannot copy an outdated set.
    stretchLength = 0;
}

// Clears s1 and s2 of one stage on one channel and has its coefficients computed again at the next
// update. Its targets and a ramp under way are left alone.
void QVXTovrenStageBank::clearStage (int channel, int stage) noexcept
{
    const int lane = 2 * stage + channel;
    s1[lane] = 0.0f;
    s2[lane] = 0.0f;
    needsUpdate[lane] = 1;
}

// Sets one stage's targets on one channel; the coefficients follow in later updates. The frequency
// is held between 1 Hz and half the sample rate, which keeps it positive for the logarithm of the
// cutoff ramp. q is not limited, and its inverse is taken, so it must not be zero.
void QVXTovrenStageBank::setStage (int channel, int stage, float frequencyHz, float q) noexcept
{
    const int lane = 2 * stage + channel;
    const auto clamped = frequencyHz < 1.0f ? 1.0f : std::min (frequencyHz, halfSampleRate);

    _setMultiplicativeTarget (lane, clamped);
    _setLinearTarget (lane, q);

    // _computeLanes ignores a lane whose flag is down, so a new ramp would stand still without
    // this.
    if (cutoffCountdown[lane] > 0 || resonanceCountdown[lane] > 0)
        needsUpdate[lane] = 1;
}

// Tells for how many samples the coefficients still change, 0 meaning that they are constant. A
// flagged lane without a ramp counts as 1; with countdowns of 255 and 40 in the used lanes the
// answer is 255, since a countdown of n lands on its target at the nth sample.
int QVXTovrenStageBank::getSamplesNeedingUpdates (int numStages) const noexcept
{
    int samples = 0;

    for (int lane = 0; lane < 2 * numStages; ++lane)
        if (needsUpdate[lane] != 0)
            samples = std::max ({ samples, 1, cutoffCountdown[lane], resonanceCountdown[lane] });

    return samples;
}

// The response of one stage at w radians per sample; kValue is 1 / Q, not the doubled k2. Where
// gValue equals tan (w / 2), the integrator is -j, the band-pass 1 / k and the result 1 - 2 = -1:
// the stage inverts the phase at its cutoff and leaves the magnitude at one.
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

// The product of getAllPassResponse over the stages. g and k hold one entry per stage in a row,
// whereas the bank's arrays alternate between the channels, so a caller has to gather one
// channel's lanes first.
std::complex<float> QVXTovrenStageBank::getChainResponse (const float* g, const float* k, int numStages, float w) noexcept
{
    // With z = e^jw the integrator g (z + 1) / (z - 1) is j a, a = -g cot (w / 2), so each stage is
    // conj (D) / D with D = 1 - a^2 + j k a, and the chain is conj (P) / P with P the product of the
    // D: one complex product per stage instead of a sine, a cosine and two divisions. In double, P
    // neither overflows nor vanishes for 24 stages (|a| stays below 1e6 up to Nyquist).
    const auto halfSine = std::sin (0.5 * (double) w);
    // At w = 0 the cotangent would be infinite. A stage passes a constant signal unchanged, so the
    // answer is 1, as it is for an empty chain.
    if (numStages <= 0 || halfSine == 0.0)
        return { 1.0f, 0.0f };

    const auto cotangent = std::cos (0.5 * (double) w) / halfSine;
    double re = 1.0, im = 0.0;
    for (int i = 0; i < numStages; ++i)
    {
        const auto a = -(double) g[i] * cotangent;
        const auto dr = 1.0 - a * a, di = (double) k[i] * a;
        // One complex product, P times D. The new real part waits in r because the imaginary part
        // still needs the old one.
        const auto r = re * dr - im * di;
        im = re * di + im * dr;
        re = r;
    }

    // conj (P) / P is the square of conj (P) / |P|. A stage with D = 0 (no damping at its own
    // frequency) has no defined response: the stages are then taken one by one, as they run.
    const auto size = std::hypot (re, im);
    // Written as a negation so that a NaN takes this branch too.
    if (! (size > 0.0) || ! std::isfinite (size))
    {
        std::complex<float> product (1.0f, 0.0f);
        for (int i = 0; i < numStages; ++i)
            product *= getAllPassResponse (g[i], k[i], w);
        return product;
    }

    // Scaling to length one before squaring keeps the result's magnitude at one apart from
    // rounding. For one stage at its cutoff, a = -1 and D = -jk, so ur is 0, ui is 1 and the
    // result is -1.
    const auto ur = re / size, ui = -im / size;
    return { (float) (ur * ur - ui * ui), (float) (2.0 * ur * ui) };
}

// Starts the Q ramp with equal steps. A repeated target returns early, so calling setStage with
// unchanged values does not restart or stretch a ramp under way.
void QVXTovrenStageBank::_setLinearTarget (int lane, float target) noexcept
{
    if (isSameTarget (target, resonanceTarget[lane]))
        return;

    // Kept so that _computeLanes needs no division for k while no Q in the group is ramping.
    inverseResonanceTarget[lane] = 1.0f / target;

    if (rampLength < 1)
    {
        resonanceCurrent[lane] = resonanceTarget[lane] = target;
        resonanceCountdown[lane] = 0;
        return;
    }

    resonanceTarget[lane] = target;
    resonanceCountdown[lane] = rampLength;
    // Measured from the current value, not the old target, so a target that changes in mid-ramp
    // causes no jump. From 0.7071 to 1 over 255 samples the step is 0.00115.
    resonanceStep[lane] = (target - resonanceCurrent[lane]) / (float) rampLength;
}

// Starts the cutoff ramp with equal ratios, so it covers equal musical intervals in equal times.
// Its early return and immediate case match those of _setLinearTarget.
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
    // The factor whose rampLength-th power leads from the current cutoff to the target: 1000 to
    // 2000 Hz over 255 samples gives exp (0.6931 / 255) = 1.00272 per sample. Neither value may be
    // zero; the clamp in setStage and the initial cutoff ensure that.
    cutoffStep[lane] = std::exp ((std::log (std::abs (target)) - std::log (std::abs (cutoffCurrent[lane]))) / (float) rampLength);
}
