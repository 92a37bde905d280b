#pragma once

// The one body of the transform kernels, for both precisions. Included by exactly two sources:
// TransformKernels.cpp compiles it for the baseline instruction set and TransformKernelsAvx.cpp for
// AVX; the exported functions pick one at run time. The unnamed namespace gives each source its own
// copy. Both copies carry out the same IEEE operations in the same order (no contraction, no
// fast-math), so their results are identical bit for bit; only the width of the registers differs.
//
// Private to the toolkit: include nothing else after it that needs another instruction set.

#include "dsp_toolkit/blkdsp/TransformKernelsEntry.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Vector arguments of always-inlined helpers with internal linkage only: no call crosses an ABI.
#if defined(__clang__)
 #pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace icstdsp
{
namespace
{

// The butterflies and fixed kernels are small and called in the innermost loops with constant
// twiddles: inlined, they cost only their arithmetic.
#define ICSTDSP_INLINE inline __attribute__ ((always_inline))

// Read only by the assertions, which release builds leave out.
[[maybe_unused]] bool isPowerOfTwo (int n) noexcept
{
    return n > 0 && (n & (n - 1)) == 0;
}

// One body for both precisions. The float instance computes everything, including the twiddle seeds,
// in single precision: base angles are π/2 over an integer length worked out in double and rounded
// once, and their sines and cosines come from the single-precision library functions.
template <typename T>
struct Kernels
{
    struct Cx
    {
        T re, im;
    };

    static constexpr T sqrtHalf = T (0.7071067811865476);
    static constexpr T cosPi8 = T (0.9238795325112867);
    static constexpr T sinPi8 = T (0.3826834323650898);
    static constexpr T cosPi16 = T (0.9807852804032304);
    static constexpr T sinPi16 = T (0.1950903220161283);
    static constexpr T cos3Pi16 = T (0.8314696123025452);
    static constexpr T sin3Pi16 = T (0.5555702330196022);

    // A restart of a twiddle recurrence comes every this many loop passes.
    static constexpr int stageRestart = 32;
    static constexpr int realRestart = 64;
    static constexpr int rotationRestart = 64;

    //==============================================================================================
    // Twiddle arithmetic

    static T baseAngle (int length) noexcept { return T (1.5707963267948966 / length); }

    ICSTDSP_INLINE static Cx polar (T angle) noexcept { return { std::cos (angle), std::sin (angle) }; }

    ICSTDSP_INLINE static Cx mul (Cx a, Cx b) noexcept
    {
        return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
    }

    // e^{3iφ} from e^{iφ}: cos 3φ = cos φ − 4·sin²φ·cos φ, sin 3φ = 4·sin φ·cos²φ − sin φ.
    ICSTDSP_INLINE static Cx triple (Cx w) noexcept
    {
        return { w.re - T (4) * w.im * w.im * w.re, T (4) * w.im * w.re * w.re - w.im };
    }

    // Two interleaved sequences of step Δ, w0 one step behind w1, each advanced by two steps with
    // e^{i(φ+Δ)} = e^{i(φ−Δ)} + 2i·sin Δ·e^{iφ}; g = 2·sin Δ.
    ICSTDSP_INLINE static void advance (Cx& w0, Cx& w1, T g) noexcept
    {
        w0 = { w0.re - g * w1.im, w0.im + g * w1.re };
        w1 = { w1.re - g * w0.im, w1.im + g * w0.re };
    }

    //==============================================================================================
    // Butterflies shared by the stages and the fixed kernels. m is the quarter length in reals.

    // Ordinary block, point k: (q0 ± q2, q1 ± q3) into x0 + x2, x0 − x2, (x1 + i·x3)·w1, (x1 − i·x3)·w3.
    // plain: point k = 0, where no twiddle is needed.
    template <bool conjugateInput, bool plain = false>
    ICSTDSP_INLINE static void stage1Point (T* a, int m, Cx w1, Cx w3) noexcept
    {
        T* p1 = a + m;
        T* p2 = p1 + m;
        T* p3 = p2 + m;
        auto im = [] (const T* p) __attribute__ ((always_inline)) { return conjugateInput ? -p[1] : p[1]; };
        const T q0r = a[0], q0i = im (a), q1r = p1[0], q1i = im (p1);
        const T q2r = p2[0], q2i = im (p2), q3r = p3[0], q3i = im (p3);
        const T x0r = q0r + q2r, x0i = q0i + q2i, x1r = q0r - q2r, x1i = q0i - q2i;
        const T x2r = q1r + q3r, x2i = q1i + q3i, x3r = q1r - q3r, x3i = q1i - q3i;
        a[0] = x0r + x2r;
        a[1] = x0i + x2i;
        p1[0] = x0r - x2r;
        p1[1] = x0i - x2i;
        const T yr = x1r - x3i, yi = x1i + x3r;
        const T zr = x1r + x3i, zi = x1i - x3r;
        if (plain)
        {
            p2[0] = yr;
            p2[1] = yi;
            p3[0] = zr;
            p3[1] = zi;
            return;
        }
        p2[0] = w1.re * yr - w1.im * yi;
        p2[1] = w1.re * yi + w1.im * yr;
        p3[0] = w3.re * zr - w3.im * zi;
        p3[1] = w3.re * zi + w3.im * zr;
    }

    template <bool conjugateInput>
    ICSTDSP_INLINE static void stage1First (T* a, int m) noexcept
    {
        stage1Point<conjugateInput, true> (a, m, {}, {});
    }

    // Odd block, point k: x0 = q0 + i·q2, x1 = q0 − i·q2, x2 = q1 + i·q3, x3 = q1 − i·q3 into
    // x0·A ± x2·B and x1·A3 ± x3·B3 (A = ψ^k, B = ψ^{k+N/4}, A3 = ψ^{3k}, B3 = ψ^{3(k+N/4)}).
    ICSTDSP_INLINE static void stage2Point (T* a, int m, Cx wa, Cx wb, Cx wa3, Cx wb3) noexcept
    {
        T* p1 = a + m;
        T* p2 = p1 + m;
        T* p3 = p2 + m;
        const T x0r = a[0] - p2[1], x0i = a[1] + p2[0], x1r = a[0] + p2[1], x1i = a[1] - p2[0];
        const T x2r = p1[0] - p3[1], x2i = p1[1] + p3[0], x3r = p1[0] + p3[1], x3i = p1[1] - p3[0];
        const T ur = wa.re * x0r - wa.im * x0i, ui = wa.re * x0i + wa.im * x0r;
        const T vr = wb.re * x2r - wb.im * x2i, vi = wb.re * x2i + wb.im * x2r;
        a[0] = ur + vr;
        a[1] = ui + vi;
        p1[0] = ur - vr;
        p1[1] = ui - vi;
        const T sr = wa3.re * x1r - wa3.im * x1i, si = wa3.re * x1i + wa3.im * x1r;
        const T tr = wb3.re * x3r - wb3.im * x3i, ti = wb3.re * x3i + wb3.im * x3r;
        p2[0] = sr + tr;
        p2[1] = si + ti;
        p3[0] = sr - tr;
        p3[1] = si - ti;
    }

    // Odd block, k = 0: A = A3 = 1, B = e^{iπ/4}, B3 = e^{3iπ/4}.
    ICSTDSP_INLINE static void stage2First (T* a, int m) noexcept
    {
        T* p1 = a + m;
        T* p2 = p1 + m;
        T* p3 = p2 + m;
        const T x0r = a[0] - p2[1], x0i = a[1] + p2[0], x1r = a[0] + p2[1], x1i = a[1] - p2[0];
        const T x2r = p1[0] - p3[1], x2i = p1[1] + p3[0], x3r = p1[0] + p3[1], x3i = p1[1] - p3[0];
        const T vr = sqrtHalf * (x2r - x2i), vi = sqrtHalf * (x2i + x2r);
        a[0] = x0r + vr;
        a[1] = x0i + vi;
        p1[0] = x0r - vr;
        p1[1] = x0i - vi;
        const T tr = -sqrtHalf * (x3r + x3i), ti = sqrtHalf * (x3r - x3i);
        p2[0] = x1r + tr;
        p2[1] = x1i + ti;
        p3[0] = x1r - tr;
        p3[1] = x1i - ti;
    }

    // Two-point transform: sum and difference.
    ICSTDSP_INLINE static void twoPoint (T* a) noexcept
    {
        const T x0r = a[0] + a[2], x0i = a[1] + a[3];
        const T x1r = a[0] - a[2], x1i = a[1] - a[3];
        a[0] = x0r;
        a[1] = x0i;
        a[2] = x1r;
        a[3] = x1i;
    }

    //==============================================================================================
    // Two consecutive points at once: lanes (re_k, im_k, re_{k+1}, im_{k+1}). Every lane does what the
    // single-point butterflies above do, operation for operation; x·(−1) and a + (−b) are exact, so
    // the results are the same bit for bit.

    typedef T Lanes __attribute__ ((vector_size (4 * sizeof (T))));

    // Lanes of the two points' twiddles: real parts and imaginary parts, each repeated per point.
    struct PairTwiddle
    {
        Lanes re, im;
    };

    ICSTDSP_INLINE static PairTwiddle pairOf (Cx first, Cx second) noexcept
    {
        return { Lanes { first.re, first.re, second.re, second.re }, Lanes { first.im, first.im, second.im, second.im } };
    }

    ICSTDSP_INLINE static Lanes load (const T* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    ICSTDSP_INLINE static void store (T* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    // v with the sign of every lane flipped where mask holds −0 (an exact negation, as −x is): a
    // bit operation, so it neither waits for nor occupies a multiplier.
    template <typename V>
    ICSTDSP_INLINE static V flipSigns (V v, V mask) noexcept
    {
        typedef std::conditional_t<sizeof (T) == 4, int, long long> Bits __attribute__ ((vector_size (sizeof (V))));
        return reinterpret_cast<V> (reinterpret_cast<Bits> (v) ^ reinterpret_cast<Bits> (mask));
    }

    static constexpr T flip = T (-0.0);

    // i·v as (−im, re) per point.
    ICSTDSP_INLINE static Lanes timesI (Lanes v) noexcept
    {
        return flipSigns (__builtin_shufflevector (v, v, 1, 0, 3, 2), Lanes { flip, T (0), flip, T (0) });
    }

    // (w.re·re − w.im·im, w.re·im + w.im·re) per point.
    ICSTDSP_INLINE static Lanes mulPair (Lanes v, PairTwiddle w) noexcept
    {
        return w.re * v + w.im * timesI (v);
    }

    ICSTDSP_INLINE static Lanes conjugated (Lanes v) noexcept { return flipSigns (v, Lanes { T (0), flip, T (0), flip }); }
    ICSTDSP_INLINE static Lanes swapPoints (Lanes v) noexcept { return __builtin_shufflevector (v, v, 2, 3, 0, 1); }

    ICSTDSP_INLINE static Lanes lowTwice (Lanes v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 0, 1); }
    ICSTDSP_INLINE static Lanes highTwice (Lanes v) noexcept { return __builtin_shufflevector (v, v, 2, 3, 2, 3); }
    // v with its second point negated.
    ICSTDSP_INLINE static Lanes secondNegated (Lanes v) noexcept { return flipSigns (v, Lanes { T (0), T (0), flip, flip }); }

    // The first point as it is, the second twiddled: point k = 0 of a stage needs no twiddle.
    template <bool firstPlain>
    ICSTDSP_INLINE static Lanes twiddled (Lanes v, PairTwiddle w) noexcept
    {
        const Lanes product = mulPair (v, w);
        return firstPlain ? __builtin_shufflevector (v, product, 0, 1, 6, 7) : product;
    }

    // The mirror points' twiddles in memory order (N/4 − k − 1, N/4 − k): i·conj(w) for a plain
    // twiddle, −i·conj(w) for a triple one.
    ICSTDSP_INLINE static PairTwiddle mirrorPair (PairTwiddle w) noexcept
    {
        return { __builtin_shufflevector (w.im, w.im, 2, 3, 0, 1), __builtin_shufflevector (w.re, w.re, 2, 3, 0, 1) };
    }

    ICSTDSP_INLINE static PairTwiddle mirrorTriplePair (PairTwiddle w) noexcept
    {
        const Lanes all { flip, flip, flip, flip };
        return { flipSigns (__builtin_shufflevector (w.im, w.im, 2, 3, 0, 1), all), flipSigns (__builtin_shufflevector (w.re, w.re, 2, 3, 0, 1), all) };
    }

    ICSTDSP_INLINE static Cx firstOf (PairTwiddle w) noexcept { return { w.re[0], w.im[0] }; }

    template <bool conjugateInput, bool firstPlain = false>
    ICSTDSP_INLINE static void stage1Pair (T* a, int m, PairTwiddle w1, PairTwiddle w3) noexcept
    {
        auto read = [] (const T* p) __attribute__ ((always_inline)) { return conjugateInput ? conjugated (load (p)) : load (p); };
        const Lanes q0 = read (a), q1 = read (a + m), q2 = read (a + 2 * m), q3 = read (a + 3 * m);
        const Lanes x0 = q0 + q2, x1 = q0 - q2, x2 = q1 + q3, x3 = q1 - q3;
        store (a, x0 + x2);
        store (a + m, x0 - x2);
        const Lanes ix3 = timesI (x3);
        store (a + 2 * m, twiddled<firstPlain> (x1 + ix3, w1));
        store (a + 3 * m, twiddled<firstPlain> (x1 - ix3, w3));
    }

    // Four-point blocks, output in bit-reversed order: (x0 ± x2, x1 ± i·x3) for an ordinary block;
    // for an odd one x0 ± x2·e^{iπ/4} and x1 ± x3·e^{3iπ/4}, as stage2First computes them.
    ICSTDSP_INLINE static void fourPoint (T* a) noexcept
    {
        const Lanes low = load (a), high = load (a + 4);
        const Lanes sum = low + high, difference = low - high;      // (x0, x2), (x1, x3)
        store (a, lowTwice (sum) + secondNegated (highTwice (sum)));
        store (a + 4, lowTwice (difference) + secondNegated (timesI (highTwice (difference))));
    }

    ICSTDSP_INLINE static void fourPointOdd (T* a) noexcept
    {
        const Lanes low = load (a), ihigh = timesI (load (a + 4));
        const Lanes plus = low + ihigh, minus = low - ihigh;          // (x0, x2), (x1, x3)
        const Lanes x2 = highTwice (plus), x3 = highTwice (minus);
        const Lanes half { sqrtHalf, sqrtHalf, sqrtHalf, sqrtHalf };
        store (a, lowTwice (plus) + secondNegated (half * (x2 + timesI (x2))));
        store (a + 4, lowTwice (minus) + secondNegated (half * (timesI (x3) - x3)));
    }

    // Two-point blocks: (c0 + c1, c0 − c1) ordinary, (c0 + i·c1, c0 − i·c1) odd.
    ICSTDSP_INLINE static void twoPointPair (T* a) noexcept
    {
        const Lanes v = load (a);
        store (a, lowTwice (v) + secondNegated (highTwice (v)));
    }

    ICSTDSP_INLINE static void twoPointOddPair (T* a) noexcept
    {
        const Lanes v = load (a);
        store (a, lowTwice (v) + secondNegated (timesI (highTwice (v))));
    }

    template <bool firstPlain = false>
    ICSTDSP_INLINE static void stage2Pair (T* a, int m, PairTwiddle wa, PairTwiddle wb, PairTwiddle wa3, PairTwiddle wb3) noexcept
    {
        const Lanes q0 = load (a), q1 = load (a + m), iq2 = timesI (load (a + 2 * m)), iq3 = timesI (load (a + 3 * m));
        const Lanes u = twiddled<firstPlain> (q0 + iq2, wa), v = mulPair (q1 + iq3, wb);
        store (a, u + v);
        store (a + m, u - v);
        const Lanes s = twiddled<firstPlain> (q0 - iq2, wa3), t = mulPair (q1 - iq3, wb3);
        store (a + 2 * m, s + t);
        store (a + 3 * m, s - t);
    }

    // Single precision: four consecutive points per vector (two passes of a stage loop at once), so
    // that a 256-bit register holds as many points as in double precision. Lane by lane the same
    // operations as the pair butterflies.
    typedef T Oct __attribute__ ((vector_size (8 * sizeof (T))));

    // Groups of neighbouring points in one 256-bit vector: four in single precision, two in double.
    typedef T Group __attribute__ ((vector_size (32)));    // Oct in single precision, Lanes in double
    static constexpr int groupPoints = sizeof (T) == 4 ? 4 : 2;

    struct GroupTwiddle
    {
        Group re, im;
    };

    // The twiddles of two neighbouring pairs, first then second.
    ICSTDSP_INLINE static GroupTwiddle octOf (const PairTwiddle& first, const PairTwiddle& second) noexcept
    {
        return { __builtin_shufflevector (first.re, second.re, 0, 1, 2, 3, 4, 5, 6, 7),
                 __builtin_shufflevector (first.im, second.im, 0, 1, 2, 3, 4, 5, 6, 7) };
    }

    // Rows of four points each, transposed in place (point = two neighbouring lanes).
    ICSTDSP_INLINE static void transposePoints (Oct (&rows)[4]) noexcept
    {
        const Oct t0 = __builtin_shufflevector (rows[0], rows[1], 0, 1, 8, 9, 4, 5, 12, 13);
        const Oct t1 = __builtin_shufflevector (rows[0], rows[1], 2, 3, 10, 11, 6, 7, 14, 15);
        const Oct t2 = __builtin_shufflevector (rows[2], rows[3], 0, 1, 8, 9, 4, 5, 12, 13);
        const Oct t3 = __builtin_shufflevector (rows[2], rows[3], 2, 3, 10, 11, 6, 7, 14, 15);
        rows[0] = __builtin_shufflevector (t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
        rows[1] = __builtin_shufflevector (t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
        rows[2] = __builtin_shufflevector (t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
        rows[3] = __builtin_shufflevector (t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
    }

    ICSTDSP_INLINE static Oct timesIOct (Oct v) noexcept
    {
        return flipSigns (__builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6), Oct { flip, T (0), flip, T (0), flip, T (0), flip, T (0) });
    }

    //==============================================================================================
    // Stages
    //
    // A stage's twiddles depend only on its length, not on the block it works on. They come from a
    // source: the live recurrence of the stage (StageRecurrence), or the same recurrence run once
    // ahead and replayed (RecordedStage), when one transform call runs many stages of the same short
    // length. Both hand out the same values bit for bit, pass by pass, so every block gets exactly
    // what its own recurrence would give it; only the work of generating them is shared.

    // One loop pass: points k and k + 1. Ordinary block: w = ω^k, t = ω^{3k}. Odd block: a = ψ^k,
    // b = ψ^{k+N/4}, a3 = ψ^{3k}, b3 = ψ^{3(k+N/4)}.
    struct OrdinaryPass
    {
        PairTwiddle w, t;
    };

    struct OddPass
    {
        PairTwiddle a, b, a3, b3;
    };

    // The twiddles of the single point k = N/8 − 1 when it is left over after the passes.
    struct OrdinaryTail
    {
        Cx w, t;
    };

    struct OddTail
    {
        Cx a, b, a3, b3;
    };

    // Two interleaved twiddle sequences, each part repeated across a vector. advance() is the
    // recurrence of the scalar advance() lane for lane; the pair of both points, and its mirror, come
    // out by blends alone: no value crosses between a vector's halves.
    struct Splat
    {
        Lanes r0, i0, r1, i1;

        ICSTDSP_INLINE static Splat of (Cx w0, Cx w1) noexcept
        {
            return { Lanes { w0.re, w0.re, w0.re, w0.re }, Lanes { w0.im, w0.im, w0.im, w0.im },
                     Lanes { w1.re, w1.re, w1.re, w1.re }, Lanes { w1.im, w1.im, w1.im, w1.im } };
        }

        // A stage's sequence from its first two points and its step (not needed here).
        ICSTDSP_INLINE static Splat of (Cx w0, Cx w1, Cx) noexcept { return of (w0, w1); }

        // The factor g = 2·sin θ of advance() for points θ apart, u = e^{iθ}.
        ICSTDSP_INLINE static T factor (Cx u) noexcept { return T (2) * u.im; }

        ICSTDSP_INLINE PairTwiddle pair() const noexcept
        {
            return { __builtin_shufflevector (r0, r1, 0, 1, 6, 7), __builtin_shufflevector (i0, i1, 0, 1, 6, 7) };
        }

        ICSTDSP_INLINE Cx first() const noexcept { return { r0[0], i0[0] }; }

        ICSTDSP_INLINE void advance (T g) noexcept
        {
            const Lanes gv { g, g, g, g };
            r0 = r0 - gv * i1;
            i0 = i0 + gv * r1;
            r1 = r1 - gv * i0;
            i1 = i1 + gv * r0;
        }
    };

    template <bool odd>
    struct StageRecurrence
    {
        using Pass = std::conditional_t<odd, OddPass, OrdinaryPass>;
        using Tail = std::conditional_t<odd, OddTail, OrdinaryTail>;

        // Ordinary: 2π/N per point. Odd: π/N per point, for ψ = e^{iπ/N}.
        explicit StageRecurrence (int n) noexcept
            : step (odd ? baseAngle (n >> 2) : baseAngle (n >> 2) * T (2)), unit (polar (step)), unit3 (triple (unit)),
              g (Sequence::factor (unit)), g3 (Sequence::factor (unit3))
        {
        }

        // The twiddles of the pass at point k (k = 1, 3, 5, … in turn), restarting the recurrence
        // every stageRestart passes.
        ICSTDSP_INLINE Pass next (int k) noexcept
        {
            if (pass % stageRestart == 0)
                restart (k);
            Pass now;
            if constexpr (odd)
            {
                now = { current[0].pair(), current[1].pair(), current[2].pair(), current[3].pair() };
                current[0].advance (g);
                current[1].advance (g);
                current[2].advance (g3);
                current[3].advance (g3);
            }
            else
            {
                now = { current[0].pair(), current[1].pair() };
                current[0].advance (g);
                current[1].advance (g3);
            }
            ++pass;
            return now;
        }

        ICSTDSP_INLINE Tail tail (int k) const noexcept
        {
            const bool fresh = pass % stageRestart == 0;
            if constexpr (odd)
            {
                const Cx a0 = fresh ? seed (k) : current[0].first();
                const Cx b0 = fresh ? mul (a0, eighth()) : current[1].first();
                return { a0, b0, fresh ? triple (a0) : current[2].first(), fresh ? triple (b0) : current[3].first() };
            }
            else
            {
                const Cx w0 = fresh ? seed (k) : current[0].first();
                return { w0, fresh ? triple (w0) : current[1].first() };
            }
        }

    private:
        // Double precision: the sequence as its pairs themselves (four of Splat's 256-bit vectors per
        // sequence would not fit the registers of the odd stage's four sequences). Each of the pair's
        // points is a sequence of its own with a step of two points, e^{i(φ+2θ)} = e^{i(φ−2θ)} + 2i·sin 2θ·e^{iφ}:
        // the pass after next comes from this pass and the next, so a pass waits for one multiply
        // and one add of the pass before it, not for two chained steps of the scalar recurrence.
        struct Paired
        {
            PairTwiddle w, next;    // points k, k + 1 and k + 2, k + 3

            // From the first two points and the step u between points: the next two are the first
            // two turned by u², in one vector product.
            ICSTDSP_INLINE static Paired of (Cx w0, Cx w1, Cx u) noexcept
            {
                const Cx u2 = mul (u, u);
                const PairTwiddle first = pairOf (w0, w1), turn = pairOf (u2, u2);
                return { first, { turn.re * first.re - turn.im * first.im, turn.re * first.im + turn.im * first.re } };
            }
            // g = 2·sin 2θ for points θ apart, u = e^{iθ}: each lane steps over two points.
            ICSTDSP_INLINE static T factor (Cx u) noexcept { return T (2) * mul (u, u).im; }
            ICSTDSP_INLINE PairTwiddle pair() const noexcept { return w; }
            ICSTDSP_INLINE Cx first() const noexcept { return firstOf (w); }

            ICSTDSP_INLINE void advance (T stepFactor) noexcept
            {
                const Lanes gv { stepFactor, stepFactor, stepFactor, stepFactor };
                const PairTwiddle after { w.re - gv * next.im, w.im + gv * next.re };
                w = next;
                next = after;
            }
        };

        using Sequence = std::conditional_t<sizeof (T) == 4, Splat, Paired>;    // single precision: Splat

        ICSTDSP_INLINE static Cx eighth() noexcept { return { sqrtHalf, sqrtHalf }; }    // ψ^{N/4} = e^{iπ/4}

        // The restart angle's sine and cosine; the first restart (k = 1) is the step itself.
        ICSTDSP_INLINE Cx seed (int k) const noexcept { return k == 1 ? unit : polar (step * T (k)); }

        ICSTDSP_INLINE void restart (int k) noexcept
        {
            const Cx w0 = seed (k), w1 = mul (w0, unit);
            current[0] = Sequence::of (w0, w1, unit);
            if constexpr (odd)
            {
                const Cx b0 = mul (w0, eighth()), b1 = mul (w1, eighth());
                current[1] = Sequence::of (b0, b1, unit);
                current[2] = Sequence::of (triple (w0), triple (w1), unit3);
                current[3] = Sequence::of (triple (b0), triple (b1), unit3);
            }
            else
            {
                current[1] = Sequence::of (triple (w0), triple (w1), unit3);
            }
        }

        T step;
        Cx unit, unit3;    // the steps of the plain and the triple sequences
        T g, g3;
        Sequence current[odd ? 4 : 2] {};
        int pass = 0;
    };

    ICSTDSP_INLINE static Group loadGroup (const T* p) noexcept
    {
        Group v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    ICSTDSP_INLINE static void storeGroup (T* p, Group v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    ICSTDSP_INLINE static Group timesIGroup (Group v) noexcept
    {
        if constexpr (sizeof (T) == 4)
            return timesIOct (v);
        else
            return timesI (v);
    }

    ICSTDSP_INLINE static Group mulGroup (Group v, const GroupTwiddle& w) noexcept { return w.re * v + w.im * timesIGroup (v); }

    // Point 0 from first, the others from rest.
    ICSTDSP_INLINE static Group firstPointFrom (Group first, Group rest) noexcept
    {
        if constexpr (sizeof (T) == 4)
            return __builtin_shufflevector (first, rest, 0, 1, 10, 11, 12, 13, 14, 15);
        else
            return __builtin_shufflevector (first, rest, 0, 1, 6, 7);
    }

    // The ordinary and odd butterflies of stage1Pair and stage2Pair, on a group of points. With
    // first, the group holds point 0 of the block, which takes the butterfly of stage1First or
    // stage2First (no twiddle, or the constant ones of the odd block) lane for lane.
    template <bool conjugateInput, bool first>
    ICSTDSP_INLINE static void stage1Group (T* a, int m, const GroupTwiddle& w1, const GroupTwiddle& w3) noexcept
    {
        auto read = [] (const T* p) __attribute__ ((always_inline))
        {
            Group flips {};
            for (int i = 1; i < 2 * groupPoints; i += 2)
                flips[i] = conjugateInput ? flip : T (0);
            return flipSigns (loadGroup (p), flips);
        };
        const Group q0 = read (a), q1 = read (a + m), q2 = read (a + 2 * m), q3 = read (a + 3 * m);
        const Group x0 = q0 + q2, x1 = q0 - q2, x2 = q1 + q3, x3 = q1 - q3;
        storeGroup (a, x0 + x2);
        storeGroup (a + m, x0 - x2);
        const Group ix3 = timesIGroup (x3);
        const Group y = x1 + ix3, z = x1 - ix3;
        storeGroup (a + 2 * m, first ? firstPointFrom (y, mulGroup (y, w1)) : mulGroup (y, w1));
        storeGroup (a + 3 * m, first ? firstPointFrom (z, mulGroup (z, w3)) : mulGroup (z, w3));
    }

    template <bool first>
    ICSTDSP_INLINE static void stage2Group (T* a, int m, const GroupTwiddle& wa, const GroupTwiddle& wb, const GroupTwiddle& wa3,
                                            const GroupTwiddle& wb3) noexcept
    {
        const Group q0 = loadGroup (a), q1 = loadGroup (a + m), iq2 = timesIGroup (loadGroup (a + 2 * m)),
                    iq3 = timesIGroup (loadGroup (a + 3 * m));
        const Group x0 = q0 + iq2, x1 = q0 - iq2, x2 = q1 + iq3, x3 = q1 - iq3;
        Group u = mulGroup (x0, wa), v = mulGroup (x2, wb), s = mulGroup (x1, wa3), t = mulGroup (x3, wb3);
        if constexpr (first)
        {
            // A = A3 = 1, B = e^{iπ/4}, B3 = e^{3iπ/4} as stage2First computes them.
            Group half {};
            for (int i = 0; i < 2 * groupPoints; ++i)
                half[i] = sqrtHalf;
            u = firstPointFrom (x0, u);
            v = firstPointFrom (half * (x2 + timesIGroup (x2)), v);
            s = firstPointFrom (x1, s);
            t = firstPointFrom (half * (timesIGroup (x3) - x3), t);
        }
        storeGroup (a, u + v);
        storeGroup (a + m, u - v);
        storeGroup (a + 2 * m, s + t);
        storeGroup (a + 3 * m, s - t);
    }

    // The twiddles of a stage of 64 to `longest` reals, generated once by the stage's recurrence and
    // laid out per group of points, so that every block of that length runs the stage as whole-group
    // butterflies: the first half of each quarter (points 0 … N/8 − 1) and the second (the point at
    // the middle and the mirrors N/4 − k of the first half). Each point gets the twiddle its own
    // recurrence gives it and the same operations, so the results are the same bit for bit.
    template <bool odd, int longest>
    struct RecordedStage
    {
        static constexpr int groupCount = longest / 16 / groupPoints;    // per half quarter, at most

        static constexpr int sequences = odd ? 4 : 2;    // w, t or a, b, a3, b3

        // Every point's twiddles in the layout of the group twiddles (each real and imaginary part
        // twice, point after point), so that a group's twiddles are read whole.
        struct Points
        {
            static constexpr int span = 2 * (longest / 16 + 1);
            T re[static_cast<std::size_t> (sequences)][static_cast<std::size_t> (span)];
            T im[static_cast<std::size_t> (sequences)][static_cast<std::size_t> (span)];

            ICSTDSP_INLINE void keep (int s, int k, const PairTwiddle& w) noexcept
            {
                std::memcpy (&re[s][2 * k], &w.re, sizeof (Lanes));
                std::memcpy (&im[s][2 * k], &w.im, sizeof (Lanes));
            }

            ICSTDSP_INLINE void keep (int s, int k, Cx w) noexcept
            {
                re[s][2 * k] = re[s][2 * k + 1] = w.re;
                im[s][2 * k] = im[s][2 * k + 1] = w.im;
            }

            // The pass at point k.
            ICSTDSP_INLINE void keep (int k, const typename StageRecurrence<odd>::Pass& pass) noexcept
            {
                if constexpr (odd)
                {
                    keep (0, k, pass.a);
                    keep (1, k, pass.b);
                    keep (2, k, pass.a3);
                    keep (3, k, pass.b3);
                }
                else
                {
                    keep (0, k, pass.w);
                    keep (1, k, pass.t);
                }
            }

            // The last point k of the first half; the point 0 placeholder (its result is replaced)
            // and the middle point, whose twiddles are constants.
            ICSTDSP_INLINE void keepLast (int k, int middlePoint, const typename StageRecurrence<odd>::Tail& last) noexcept
            {
                const Cx one { T (1), T (0) };
                if constexpr (odd)
                {
                    const Cx values[4][2] = { { last.a, { cosPi8, sinPi8 } },
                                              { last.b, { sinPi8, cosPi8 } },
                                              { last.a3, { sinPi8, cosPi8 } },
                                              { last.b3, { -cosPi8, -sinPi8 } } };
                    for (int s = 0; s < 4; ++s)
                    {
                        keep (s, k, values[s][0]);
                        keep (s, 0, one);
                        keep (s, middlePoint, values[s][1]);
                    }
                }
                else
                {
                    keep (0, k, last.w);
                    keep (1, k, last.t);
                    keep (0, 0, one);
                    keep (1, 0, one);
                    keep (0, middlePoint, Cx { sqrtHalf, sqrtHalf });
                    keep (1, middlePoint, Cx { -sqrtHalf, sqrtHalf });
                }
            }
        };

        // Empty, for layOut.
        RecordedStage() noexcept : middle (0) {}

        // The group twiddles from every point's.
        void layOut (const Points& points, int n) noexcept
        {
            middle = n >> 4;
            layOut (points);
        }

        void layOut (const Points& points) noexcept
        {
            assert (middle * 16 <= longest && middle >= groupPoints);
            const auto& re = points.re;
            const auto& im = points.im;
            // The second half holds the middle point and the mirrors N/4 − k of the first half, in
            // descending k: ordinary ω^{N/4−k} = i·conj(ω^k), ω^{3(N/4−k)} = −i·conj(ω^{3k}); odd
            // (i·conj(B), i·conj(A), −i·conj(B3), −i·conj(A3)). keepLast stores the middle point's
            // constants in the form these mirror formulas turn into its own twiddles.
            auto reversed = [] (Group v) __attribute__ ((always_inline))
            {
                if constexpr (sizeof (T) == 4)
                    return __builtin_shufflevector (v, v, 6, 7, 4, 5, 2, 3, 0, 1);
                else
                    return __builtin_shufflevector (v, v, 2, 3, 0, 1);
            };
            Group all {};
            for (int i = 0; i < 2 * groupPoints; ++i)
                all[i] = flip;
            auto iConj = [&] (int s, int first) __attribute__ ((always_inline))
            {
                return GroupTwiddle { reversed (loadGroup (&im[s][2 * first])), reversed (loadGroup (&re[s][2 * first])) };
            };
            auto minusIConj = [&] (int s, int first) __attribute__ ((always_inline))
            {
                const GroupTwiddle w = iConj (s, first);
                return GroupTwiddle { flipSigns (w.re, all), flipSigns (w.im, all) };
            };
            for (int j = 0; j < middle / groupPoints; ++j)
            {
                const int front = groupPoints * j;
                const int mirrored = middle - front - (groupPoints - 1);    // the lowest point mirrored
                for (int s = 0; s < sequences; ++s)
                    firstHalf[j][s] = { loadGroup (&re[s][2 * front]), loadGroup (&im[s][2 * front]) };
                if constexpr (odd)
                {
                    secondHalf[j][0] = iConj (1, mirrored);
                    secondHalf[j][1] = iConj (0, mirrored);
                    secondHalf[j][2] = minusIConj (3, mirrored);
                    secondHalf[j][3] = minusIConj (2, mirrored);
                }
                else
                {
                    secondHalf[j][0] = iConj (0, mirrored);
                    secondHalf[j][1] = minusIConj (1, mirrored);
                }
            }
        }

        // The stage on the block a of n reals, n the recorded length.
        void run (T* a) const noexcept
        {
            const int m = middle << 2;    // quarter, reals
            auto groupPair = [this, a, m] (int j, auto first) __attribute__ ((always_inline))
            {
                T* front = a + 2 * groupPoints * j;
                T* back = a + 2 * (middle + groupPoints * j);
                constexpr bool isFirst = decltype (first)::value;
                if constexpr (odd)
                {
                    stage2Group<isFirst> (front, m, firstHalf[j][0], firstHalf[j][1], firstHalf[j][2], firstHalf[j][3]);
                    stage2Group<false> (back, m, secondHalf[j][0], secondHalf[j][1], secondHalf[j][2], secondHalf[j][3]);
                }
                else
                {
                    stage1Group<false, isFirst> (front, m, firstHalf[j][0], firstHalf[j][1]);
                    stage1Group<false, false> (back, m, secondHalf[j][0], secondHalf[j][1]);
                }
            };
            groupPair (0, std::true_type {});
            for (int j = 1; j < middle / groupPoints; ++j)
                groupPair (j, std::false_type {});
        }

        int length() const noexcept { return middle << 4; }

    private:
        int middle;    // points in each half of a quarter
        GroupTwiddle firstHalf[static_cast<std::size_t> (groupCount)][odd ? 4 : 2];
        GroupTwiddle secondHalf[static_cast<std::size_t> (groupCount)][odd ? 4 : 2];
    };

    // The source is taken by value: a local copy whose state the compiler keeps in registers.
    template <bool conjugateInput, typename Source>
    static void stage1 (int n, T* a, Source twiddles) noexcept
    {
        const int m = n >> 2;         // quarter, reals
        const int q = n >> 3;         // quarter, points
        const int middle = q >> 1;    // the point at angle π/4
        stage1First<conjugateInput> (a, m);

        int k = 1;
        if constexpr (sizeof (T) == 4)
        {
            // Two passes at once: k … k + 3, and their mirrors at N/4 − k − 3 … N/4 − k.
            for (; k + 3 < middle; k += 4)
            {
                const OrdinaryPass p0 = twiddles.next (k), p1 = twiddles.next (k + 2);
                stage1Group<conjugateInput, false> (a + 2 * k, m, octOf (p0.w, p1.w), octOf (p0.t, p1.t));
                stage1Group<conjugateInput, false> (a + 2 * (q - k - 3), m, octOf (mirrorPair (p1.w), mirrorPair (p0.w)),
                                                    octOf (mirrorTriplePair (p1.t), mirrorTriplePair (p0.t)));
            }
        }
        for (; k + 1 < middle; k += 2)
        {
            // The mirrors of k and k + 1 lie at N/4 − k − 1 and N/4 − k, in that order.
            const OrdinaryPass p = twiddles.next (k);
            stage1Pair<conjugateInput> (a + 2 * k, m, p.w, p.t);
            stage1Pair<conjugateInput> (a + 2 * (q - k - 1), m, mirrorPair (p.w), mirrorTriplePair (p.t));
        }
        if (k < middle)
        {
            // k = N/8 − 1 and the point at π/4 next to it as one pair; then the mirror point
            // N/4 − k: ω^{N/4−k} = i·conj(ω^k), ω^{3(N/4−k)} = −i·conj(ω^{3k}).
            const OrdinaryTail last = twiddles.tail (k);
            stage1Pair<conjugateInput> (a + 2 * k, m, pairOf (last.w, { sqrtHalf, sqrtHalf }), pairOf (last.t, { -sqrtHalf, sqrtHalf }));
            stage1Point<conjugateInput> (a + 2 * (q - k), m, { last.w.im, last.w.re }, { -last.t.im, -last.t.re });
        }
        else if (middle > 0)
        {
            stage1Point<conjugateInput> (a + 2 * middle, m, { sqrtHalf, sqrtHalf }, { -sqrtHalf, sqrtHalf });
        }
    }

    template <typename Source>
    static void stage2 (int n, T* a, Source twiddles) noexcept
    {
        const int m = n >> 2;
        const int q = n >> 3;
        const int middle = q >> 1;
        stage2First (a, m);

        int k = 1;
        if constexpr (sizeof (T) == 4)
        {
            for (; k + 3 < middle; k += 4)
            {
                const OddPass p0 = twiddles.next (k), p1 = twiddles.next (k + 2);
                stage2Group<false> (a + 2 * k, m, octOf (p0.a, p1.a), octOf (p0.b, p1.b), octOf (p0.a3, p1.a3), octOf (p0.b3, p1.b3));
                stage2Group<false> (a + 2 * (q - k - 3), m, octOf (mirrorPair (p1.b), mirrorPair (p0.b)), octOf (mirrorPair (p1.a), mirrorPair (p0.a)),
                           octOf (mirrorTriplePair (p1.b3), mirrorTriplePair (p0.b3)),
                           octOf (mirrorTriplePair (p1.a3), mirrorTriplePair (p0.a3)));
            }
        }
        for (; k + 1 < middle; k += 2)
        {
            // Mirror point N/4 − k takes (i·conj(B), i·conj(A), −i·conj(B3), −i·conj(A3)).
            const OddPass p = twiddles.next (k);
            stage2Pair (a + 2 * k, m, p.a, p.b, p.a3, p.b3);
            stage2Pair (a + 2 * (q - k - 1), m, mirrorPair (p.b), mirrorPair (p.a), mirrorTriplePair (p.b3), mirrorTriplePair (p.a3));
        }
        if (k < middle)
        {
            // k = N/8 − 1 and the point at π/8 next to it as one pair; then the mirror of k.
            const OddTail last = twiddles.tail (k);
            stage2Pair (a + 2 * k, m, pairOf (last.a, { cosPi8, sinPi8 }), pairOf (last.b, { sinPi8, cosPi8 }),
                        pairOf (last.a3, { sinPi8, cosPi8 }), pairOf (last.b3, { -cosPi8, -sinPi8 }));
            stage2Point (a + 2 * (q - k), m, { last.b.im, last.b.re }, { last.a.im, last.a.re }, { -last.b3.im, -last.b3.re },
                         { -last.a3.im, -last.a3.re });
        }
        else if (middle > 0)
        {
            stage2Point (a + 2 * middle, m, { cosPi8, sinPi8 }, { sinPi8, cosPi8 }, { sinPi8, cosPi8 },
                         { -cosPi8, -sinPi8 });
        }
    }

    // Both kinds of stage of one length, recorded.
    template <int longest>
    struct RecordedStages
    {
        // Both recurrences run in one loop: each is a chain of dependent steps, and two chains
        // side by side keep the arithmetic units busy.
        // n = 0 records nothing: the stages will not run.
        explicit RecordedStages (int n) noexcept
        {
            if (n == 0)
                return;
            typename RecordedStage<false, longest>::Points ordinaryPoints;
            typename RecordedStage<true, longest>::Points oddPoints;
            StageRecurrence<false> ordinaryLive (n);
            StageRecurrence<true> oddLive (n);
            const int middle = n >> 4;
            int k = 1;
            for (; k + 1 < middle; k += 2)
            {
                ordinaryPoints.keep (k, ordinaryLive.next (k));
                oddPoints.keep (k, oddLive.next (k));
            }
            ordinaryPoints.keepLast (k, middle, ordinaryLive.tail (k));
            oddPoints.keepLast (k, middle, oddLive.tail (k));
            ordinary.layOut (ordinaryPoints, n);
            odd.layOut (oddPoints, n);
        }

        // The stage of n reals on the block a: ordinary when split is 1, odd when 0.
        ICSTDSP_INLINE void run ([[maybe_unused]] int n, int split, T* a) const noexcept
        {
            assert (n == ordinary.length());
            if (split != 0)
                ordinary.run (a);
            else
                odd.run (a);
        }

        RecordedStage<false, longest> ordinary;
        RecordedStage<true, longest> odd;
    };

    static void cftmdl1 (int n, T* a) noexcept { stage1<false> (n, a, StageRecurrence<false> (n)); }
    static void cftb1st (int n, T* a) noexcept { stage1<true> (n, a, StageRecurrence<false> (n)); }
    static void cftmdl2 (int n, T* a) noexcept { stage2 (n, a, StageRecurrence<true> (n)); }
    //==============================================================================================
    // Fixed kernels (output in bit-reversed order)

    // Single precision: the fixed kernels hold four points per vector, lane for lane the operations
    // of the two-point forms below them. Halves are the two points of one 128-bit half.
    struct OctKernels
    {
        static constexpr T f = flip;

        ICSTDSP_INLINE static Oct halvesLow (Oct v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3, 0, 1, 2, 3); }
        ICSTDSP_INLINE static Oct halvesHigh (Oct v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7, 4, 5, 6, 7); }
        ICSTDSP_INLINE static Oct highNegated (Oct v) noexcept { return flipSigns (v, Oct { 0, 0, 0, 0, f, f, f, f }); }
        ICSTDSP_INLINE static Oct firstsTwice (Oct v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 0, 1, 4, 5, 4, 5); }
        ICSTDSP_INLINE static Oct secondsTwice (Oct v) noexcept { return __builtin_shufflevector (v, v, 2, 3, 2, 3, 6, 7, 6, 7); }
        ICSTDSP_INLINE static Oct secondsNegated (Oct v) noexcept { return flipSigns (v, Oct { 0, 0, f, f, 0, 0, f, f }); }
        ICSTDSP_INLINE static Oct highTimesI (Oct v) noexcept { return __builtin_shufflevector (v, timesIOct (v), 0, 1, 2, 3, 12, 13, 14, 15); }

        // Point 0 of each half (plain) from v, the rest from the product.
        ICSTDSP_INLINE static Oct twiddledButFirsts (Oct v, const GroupTwiddle& w) noexcept
        {
            return __builtin_shufflevector (v, mulGroup (v, w), 0, 1, 10, 11, 4, 5, 14, 15);
        }

        // Point 0 of the low half (plain) from v, the rest from the product.
        ICSTDSP_INLINE static Oct twiddledButFirst (Oct v, const GroupTwiddle& w) noexcept
        {
            return __builtin_shufflevector (v, mulGroup (v, w), 0, 1, 10, 11, 12, 13, 14, 15);
        }

        // Two-point blocks in both halves: (c0 + c1, c0 − c1), the high half odd when highOdd
        // (c0 + i·c1, c0 − i·c1).
        template <bool highOdd>
        ICSTDSP_INLINE static Oct twoPoints (Oct v) noexcept
        {
            const Oct second = secondsTwice (v);
            return firstsTwice (v) + secondsNegated (highOdd ? highTimesI (second) : second);
        }

        // Four-point blocks (fourPoint, fourPointOdd) of one vector.
        ICSTDSP_INLINE static Oct fourPoints (Oct v) noexcept
        {
            const Oct sumDifference = halvesLow (v) + highNegated (halvesHigh (v));    // (x0, x2 | x1, x3)
            return firstsTwice (sumDifference) + secondsNegated (highTimesI (secondsTwice (sumDifference)));
        }

        ICSTDSP_INLINE static Oct fourPointsOdd (Oct v) noexcept
        {
            const Oct plusMinus = halvesLow (v) + highNegated (halvesHigh (timesIOct (v)));    // (x0, x2 | x1, x3)
            const Oct x = secondsTwice (plusMinus), ix = timesIOct (x);
            const Oct rotated = __builtin_shufflevector (x + ix, ix - x, 0, 1, 2, 3, 12, 13, 14, 15);
            Oct half {};
            for (int i = 0; i < 8; ++i)
                half[i] = sqrtHalf;
            return firstsTwice (plusMinus) + secondsNegated (half * rotated);
        }

        // The eight-point kernels: a stage on quarters of two points, then the two-point blocks.
        template <bool odd>
        ICSTDSP_INLINE static void eight (T* a, const GroupTwiddle& low, const GroupTwiddle& high) noexcept
        {
            const Oct q01 = loadGroup (a), q23 = loadGroup (a + 8);
            Oct first, second;
            if constexpr (odd)
            {
                const Oct iq23 = timesIOct (q23);
                const Oct uv = twiddledButFirst (q01 + iq23, low), st = twiddledButFirst (q01 - iq23, high);
                first = halvesLow (uv) + highNegated (halvesHigh (uv));
                second = halvesLow (st) + highNegated (halvesHigh (st));
            }
            else
            {
                const Oct x02 = q01 + q23, x13 = q01 - q23;
                first = halvesLow (x02) + highNegated (halvesHigh (x02));
                second = twiddledButFirsts (halvesLow (x13) + highNegated (halvesHigh (timesIOct (x13))), low);
                (void) high;
            }
            storeGroup (a, twoPoints<true> (first));
            storeGroup (a + 8, odd ? twoPoints<true> (second) : twoPoints<false> (second));
        }
    };

    ICSTDSP_INLINE static GroupTwiddle octTwiddle (Cx p0, Cx p1, Cx p2, Cx p3) noexcept
    {
        return { Oct { p0.re, p0.re, p1.re, p1.re, p2.re, p2.re, p3.re, p3.re }, Oct { p0.im, p0.im, p1.im, p1.im, p2.im, p2.im, p3.im, p3.im } };
    }

    // The fixed kernels run two points per vector (four in single precision, OctKernels). Point 0 of
    // each stage is left untwiddled; the first lane of the twiddle pairs below is a placeholder for it.
    ICSTDSP_INLINE static void cftf161 (T* a) noexcept
    {
        const Cx one { T (1), T (0) };
        if constexpr (sizeof (T) == 4)
        {
            const GroupTwiddle w1 = octTwiddle (one, { cosPi8, sinPi8 }, { sqrtHalf, sqrtHalf }, { sinPi8, cosPi8 });
            const GroupTwiddle w3 = octTwiddle (one, { sinPi8, cosPi8 }, { -sqrtHalf, sqrtHalf }, { -cosPi8, -sinPi8 });
            stage1Group<false, true> (a, 8, w1, w3);
            storeGroup (a, OctKernels::fourPoints (loadGroup (a)));
            storeGroup (a + 8, OctKernels::fourPointsOdd (loadGroup (a + 8)));
            storeGroup (a + 16, OctKernels::fourPoints (loadGroup (a + 16)));
            storeGroup (a + 24, OctKernels::fourPoints (loadGroup (a + 24)));
            return;
        }
        stage1Pair<false, true> (a, 8, pairOf (one, { cosPi8, sinPi8 }), pairOf (one, { sinPi8, cosPi8 }));
        stage1Pair<false> (a + 4, 8, pairOf ({ sqrtHalf, sqrtHalf }, { sinPi8, cosPi8 }),
                           pairOf ({ -sqrtHalf, sqrtHalf }, { -cosPi8, -sinPi8 }));
        fourPoint (a);
        fourPointOdd (a + 8);
        fourPoint (a + 16);
        fourPoint (a + 24);
    }

    ICSTDSP_INLINE static void cftf162 (T* a) noexcept
    {
        // ψ = e^{iπ/16}: point k takes ψ^k, ψ^{k+4}, ψ^{3k}, ψ^{3(k+4)}.
        const Cx one { T (1), T (0) };
        if constexpr (sizeof (T) == 4)
        {
            // Point 0 takes A = A3 = 1 (plain) and B, B3 by the general product.
            const GroupTwiddle wa = octTwiddle (one, { cosPi16, sinPi16 }, { cosPi8, sinPi8 }, { cos3Pi16, sin3Pi16 });
            const GroupTwiddle wb = octTwiddle ({ sqrtHalf, sqrtHalf }, { sin3Pi16, cos3Pi16 }, { sinPi8, cosPi8 }, { sinPi16, cosPi16 });
            const GroupTwiddle wa3 = octTwiddle (one, { cos3Pi16, sin3Pi16 }, { sinPi8, cosPi8 }, { -sinPi16, cosPi16 });
            const GroupTwiddle wb3 = octTwiddle ({ -sqrtHalf, sqrtHalf }, { -cosPi16, sinPi16 }, { -cosPi8, -sinPi8 }, { -sin3Pi16, -cos3Pi16 });
            const Oct q0 = loadGroup (a), q1 = loadGroup (a + 8), iq2 = timesIOct (loadGroup (a + 16)), iq3 = timesIOct (loadGroup (a + 24));
            const Oct x0 = q0 + iq2, x1 = q0 - iq2;
            const Oct u = OctKernels::twiddledButFirst (x0, wa);
            const Oct v = mulGroup (q1 + iq3, wb);
            const Oct s = OctKernels::twiddledButFirst (x1, wa3);
            const Oct t = mulGroup (q1 - iq3, wb3);
            storeGroup (a, OctKernels::fourPoints (u + v));
            storeGroup (a + 8, OctKernels::fourPointsOdd (u - v));
            storeGroup (a + 16, OctKernels::fourPoints (s + t));
            storeGroup (a + 24, OctKernels::fourPointsOdd (s - t));
            return;
        }
        stage2Pair<true> (a, 8, pairOf (one, { cosPi16, sinPi16 }), pairOf ({ sqrtHalf, sqrtHalf }, { sin3Pi16, cos3Pi16 }),
                          pairOf (one, { cos3Pi16, sin3Pi16 }), pairOf ({ -sqrtHalf, sqrtHalf }, { -cosPi16, sinPi16 }));
        stage2Pair (a + 4, 8, pairOf ({ cosPi8, sinPi8 }, { cos3Pi16, sin3Pi16 }), pairOf ({ sinPi8, cosPi8 }, { sinPi16, cosPi16 }),
                    pairOf ({ sinPi8, cosPi8 }, { -sinPi16, cosPi16 }), pairOf ({ -cosPi8, -sinPi8 }, { -sin3Pi16, -cos3Pi16 }));
        fourPoint (a);
        fourPointOdd (a + 8);
        fourPoint (a + 16);
        fourPointOdd (a + 24);
    }

    ICSTDSP_INLINE static void cftf081 (T* a) noexcept
    {
        const Cx one { T (1), T (0) };
        if constexpr (sizeof (T) == 4)
        {
            // Low half: the twiddles of y (x1 + i·x3), high half: those of z (x1 − i·x3).
            OctKernels::template eight<false> (a, octTwiddle (one, { sqrtHalf, sqrtHalf }, one, { -sqrtHalf, sqrtHalf }), GroupTwiddle {});
            return;
        }
        stage1Pair<false, true> (a, 4, pairOf (one, { sqrtHalf, sqrtHalf }), pairOf (one, { -sqrtHalf, sqrtHalf }));
        twoPointPair (a);
        twoPointOddPair (a + 4);
        twoPointPair (a + 8);
        twoPointPair (a + 12);
    }

    ICSTDSP_INLINE static void cftf082 (T* a) noexcept
    {
        const Cx one { T (1), T (0) };
        if constexpr (sizeof (T) == 4)
        {
            // Low: A then B (u, v); high: A3 then B3 (s, t). Point 0 takes A = A3 = 1 plain.
            OctKernels::template eight<true> (a, octTwiddle (one, { cosPi8, sinPi8 }, { sqrtHalf, sqrtHalf }, { sinPi8, cosPi8 }),
                                              octTwiddle (one, { sinPi8, cosPi8 }, { -sqrtHalf, sqrtHalf }, { -cosPi8, -sinPi8 }));
            return;
        }
        stage2Pair<true> (a, 4, pairOf (one, { cosPi8, sinPi8 }), pairOf ({ sqrtHalf, sqrtHalf }, { sinPi8, cosPi8 }),
                          pairOf (one, { sinPi8, cosPi8 }), pairOf ({ -sqrtHalf, sqrtHalf }, { -cosPi8, -sinPi8 }));
        twoPointPair (a);
        twoPointOddPair (a + 4);
        twoPointPair (a + 8);
        twoPointOddPair (a + 12);
    }

    // Natural order: the bit-reversed four-point butterfly with positions 1 and 2 exchanged.
    static void cftf040 (T* a) noexcept
    {
        stage1First<false> (a, 2);
        std::swap (a[2], a[4]);
        std::swap (a[3], a[5]);
    }

    static void cftb040 (T* a) noexcept
    {
        // Exponent sign −: X_1 and X_3 exchange roles.
        stage1First<false> (a, 2);
        std::swap (a[2], a[4]);
        std::swap (a[3], a[5]);
        std::swap (a[2], a[6]);
        std::swap (a[3], a[7]);
    }

    static void cftx020 (T* a) noexcept { twoPoint (a); }

    // The four fixed kernels that complete a block of 64 or 128 reals whose stage is done: after
    // cftmdl1 its quarters are ordinary, odd, ordinary, ordinary; after cftmdl2 ordinary, odd,
    // ordinary, odd.
    template <int length, bool odd>
    ICSTDSP_INLINE static void quarterKernels (T* a) noexcept
    {
        constexpr int e = length / 4;
        if constexpr (length == 128)
        {
            cftf161 (a);
            cftf162 (a + e);
            cftf161 (a + 2 * e);
            odd ? cftf162 (a + 3 * e) : cftf161 (a + 3 * e);
        }
        else
        {
            cftf081 (a);
            cftf082 (a + e);
            cftf081 (a + 2 * e);
            odd ? cftf082 (a + 3 * e) : cftf081 (a + 3 * e);
        }
    }

    static void cftfx41 (int n, T* a) noexcept
    {
        if (n == 128)
            quarterKernels<128, false> (a);
        else
            quarterKernels<64, false> (a);
    }

    // A leaf of 512 (or 256) reals: each quarter gets its stage of 128 (64) reals and its kernels;
    // the second quarter is odd, the fourth has the leaf's own type. The quarters' stages take their
    // twiddles from quarterStages, recorded for that length.
    using QuarterStages = RecordedStages<128>;

    // A stage with its own recurrence, made where it is called: where the length is a constant (the
    // quarters of a single leaf), the recurrence's step and factors are worked out when compiling.
    ICSTDSP_INLINE static void liveStage (int n, int split, T* a) noexcept
    {
        if (split != 0)
            stage1<false> (n, a, StageRecurrence<false> (n));
        else
            stage2 (n, a, StageRecurrence<true> (n));
    }

    // quarterStage (length, split, block) runs the quarters' stages.
    template <int length, typename QuarterStage>
    static void leaf (int isplt, T* a, QuarterStage&& quarterStage) noexcept
    {
        constexpr int q = length / 4;
        auto quarter = [&quarterStage] (T* b, int split) __attribute__ ((always_inline))
        {
            quarterStage (q, split, b);
            if (split != 0)
                quarterKernels<q, false> (b);
            else
                quarterKernels<q, true> (b);
        };
        quarter (a, 1);
        quarter (a + q, 0);
        quarter (a + 2 * q, 1);
        quarter (a + 3 * q, isplt);
    }

    template <typename QuarterStage>
    static void leafWith (int n, int isplt, T* a, QuarterStage&& quarterStage) noexcept
    {
        if (n == 512)
            leaf<512> (isplt, a, quarterStage);
        else
            leaf<256> (isplt, a, quarterStage);
    }

    // A single leaf runs its stages with their own recurrences: recording pays off only over many
    // leaves (cftrec4).
    static void cftleaf (int n, int isplt, T* a) noexcept
    {
        leafWith (n, isplt, a, [] (int length, int split, T* b) __attribute__ ((always_inline)) { liveStage (length, split, b); });
    }

    // The stages above the leaf of n reals ending at j, each run as stage (length, split, block).
    template <typename Stage>
    static int tree (int n, int j, int k, T* a, Stage&& stage) noexcept
    {
        int isplt;
        if ((k & 3) != 0)
        {
            isplt = k & 1;
            stage (n, isplt, a + j - n);
        }
        else
        {
            int m = n;
            int i = k;
            for (; (i & 3) == 0; i >>= 2)
                m <<= 2;
            isplt = i & 1;
            for (; m > 128; m >>= 2)
                stage (m, isplt, a + j - m);
        }
        return isplt;
    }

    static int cfttree (int n, int j, int k, T* a) noexcept { return tree (n, j, k, a, liveStage); }

    // Single precision, leaves of 256 reals: the stages of 1024 reals run n/1024 times, and from
    // 4096 reals on they are recorded too. (In double precision their record would take 24 kB of
    // stack; there the live recurrence serves.)
    static constexpr bool recordFourLeaves = sizeof (T) == 4;
    struct NoStages
    {
        explicit NoStages (int) noexcept {}
        void run (int, int, T*) const noexcept {}
    };
    using FourLeafStages = std::conditional_t<recordFourLeaves, RecordedStages<1024>, NoStages>;

    // The stages of the leaf length and a quarter of it recur for every leaf: their twiddles are
    // generated once per call.
    static void cftrec4 (int n, T* a) noexcept
    {
        int m = n;
        while (m > 512)
            m >>= 2;
        const bool fourLeaves = recordFourLeaves && m == 256 && n >= 16 * m;
        const FourLeafStages fourLeafStages (fourLeaves ? 4 * m : 0);
        const RecordedStages<512> leafStages (m);
        const QuarterStages quarterStages (m >> 2);
        auto stage = [&] (int length, int split, T* b) __attribute__ ((always_inline))
        {
            if (length == m)
                leafStages.run (length, split, b);
            else if (fourLeaves && length == 4 * m)
                fourLeafStages.run (length, split, b);
            else
                liveStage (length, split, b);
        };
        auto quarterStage = [&quarterStages] (int length, int split, T* b) __attribute__ ((always_inline))
        {
            quarterStages.run (length, split, b);
        };
        for (int length = n >> 2; length >= m; length >>= 2)
            stage (length, 1, a + n - length);
        leafWith (m, 1, a + n - m, quarterStage);
        int k = 0;
        for (int j = n - m; j > 0; j -= m)
        {
            ++k;
            const int isplt = tree (m, j, k, a, stage);
            leafWith (m, isplt, a + j - m, quarterStage);
        }
    }

    //==============================================================================================
    // Permutations

    // Reversed increment: toggle the top bit; while it became 0, move one bit down and toggle that.
    // Going from i to i + 1 toggles the lowest ctz(i + 1) + 1 bits, so the reversed counter toggles
    // as many bits from the top down: one exclusive-or with no loop. top is the counter's top bit.
    ICSTDSP_INLINE static int reversedIncrement (int j, int i, int top) noexcept
    {
        const int toggled = __builtin_ctz (static_cast<unsigned> (i + 1)) + 1;
        return j ^ (2 * top - (2 * top >> toggled));
    }

    // Moves element p of count elements (width reals each) to the index with p's bits reversed,
    // negating every element's second real when conjugate. In tiles: the top two and the bottom two
    // bits of an index select one of 4 × 4 elements around a middle part m, and the tile of m trades
    // places with the tile of reversed m. Each tile is four runs of four neighbouring elements, so a
    // swap touches whole cache lines instead of one element per line. The middle counter runs with
    // the reversed increment.
    template <int width, bool conjugate>
    static void reverseOrder (int count, T* a) noexcept
    {
        auto swapElements = [a] (int i, int j) __attribute__ ((always_inline))
        {
            T* p = a + width * i;
            T* q = a + width * j;
            for (int r = 0; r < width; ++r)
            {
                const T t = p[r];
                p[r] = conjugate && r == 1 ? -q[r] : q[r];
                q[r] = conjugate && r == 1 ? -t : t;
            }
        };
        auto negate = [a] (int i) __attribute__ ((always_inline))
        {
            if (conjugate)
                a[width * i + 1] = -a[width * i + 1];
        };

        if (count < 16)
        {
            const int top = count >> 1;
            for (int i = 0, j = 0; i < count; j = reversedIncrement (j, i, top), ++i)
            {
                if (i < j)
                    swapElements (i, j);
                else if (i == j)
                    negate (i);
            }
            return;
        }

        int bits = 0;
        while ((1 << bits) < count)
            ++bits;
        const int middleCount = 1 << (bits - 4);
        const int high = bits - 2;
        constexpr int reversedTwo[4] = { 0, 2, 1, 3 };
        typedef T Element __attribute__ ((vector_size (width * sizeof (T))));
        Element sign {};    // −0 in the lanes to negate
        if constexpr (width == 2)
            sign = Element { T (0), conjugate ? flip : T (0) };
        auto at = [a] (int i) __attribute__ ((always_inline)) { return a + width * i; };
        // Double precision: with the array aligned to 32 bytes, each of a tile row's two vectors lies
        // within one cache line; otherwise every other vector straddles two lines, which costs more
        // than moving single points once the array no longer fits the first-level cache.
        const bool wholeRows = sizeof (T) == 8 && (count <= 4096 || reinterpret_cast<std::uintptr_t> (a) % 32 == 0);
        for (int m = 0, rm = 0; m < middleCount; rm = reversedIncrement (rm, m, middleCount >> 1), ++m)
        {
            const int i0 = m << 2, j0 = rm << 2;
            if (m > rm)
                continue;
            if constexpr (width == 2 && sizeof (T) == 4)
            {
                // Single precision: a tile row of four points is one 256-bit vector, and the tile's
                // reordering is a 4 × 4 transpose between rows taken and put back in reversed order.
                // A tile whose middle reads the same reversed (m = rm) maps onto itself: one round.
                const Oct octSign { T (0), sign[1], T (0), sign[1], T (0), sign[1], T (0), sign[1] };
                auto move = [&] (int from, int to) __attribute__ ((always_inline))
                {
                    Oct rows[4];
                    for (int x = 0; x < 4; ++x)
                        rows[x] = loadGroup (at ((reversedTwo[x] << high) | from));
                    transposePoints (rows);
                    return [&, rows, to]() __attribute__ ((always_inline))
                    {
                        for (int x = 0; x < 4; ++x)
                            storeGroup (at ((reversedTwo[x] << high) | to), flipSigns (rows[x], octSign));
                    };
                };
                if (m == rm)
                {
                    move (i0, i0)();
                }
                else
                {
                    // Both tiles are read before either is written.
                    auto toJ = move (i0, j0);
                    auto toI = move (j0, i0);
                    toJ();
                    toI();
                }
            }
            else if (width == 2 && wholeRows)
            {
                // Double precision: the same with a tile row of four points in two 256-bit vectors
                // of two points each.
                Lanes fromI[4][2], fromJ[4][2];
                for (int x = 0; x < 4; ++x)
                    for (int h = 0; h < 2; ++h)
                    {
                        fromI[x][h] = load (at (((reversedTwo[x] << high) | i0) + 2 * h));
                        fromJ[x][h] = load (at (((reversedTwo[x] << high) | j0) + 2 * h));
                    }
                const T im = conjugate ? flip : T (0);
                const Lanes pairSign { T (0), im, T (0), im };
                auto transposed = [] (const Lanes (&rows)[4][2], int column, int h) __attribute__ ((always_inline))
                {
                    // Points `column` of rows 2h and 2h + 1.
                    const Lanes& first = rows[2 * h][column >> 1];
                    const Lanes& second = rows[2 * h + 1][column >> 1];
                    return (column & 1) == 0 ? __builtin_shufflevector (first, second, 0, 1, 4, 5)
                                             : __builtin_shufflevector (first, second, 2, 3, 6, 7);
                };
                for (int x = 0; x < 4; ++x)
                    for (int h = 0; h < 2; ++h)
                    {
                        store (at (((reversedTwo[x] << high) | j0) + 2 * h), flipSigns (transposed (fromI, x, h), pairSign));
                        if (m != rm)    // else the tile maps onto itself and the first store did it all
                            store (at (((reversedTwo[x] << high) | i0) + 2 * h), flipSigns (transposed (fromJ, x, h), pairSign));
                    }
            }
            else
            {
                // Element (u, v) of tile m trades places with element (rev v, rev u) of tile rm. A tile
                // whose middle reads the same reversed maps onto itself: both rounds store the same.
                Element fromI[4][4], fromJ[4][4];
                for (int u = 0; u < 4; ++u)
                    for (int v = 0; v < 4; ++v)
                    {
                        std::memcpy (&fromI[u][v], at ((u << high) | i0 | v), sizeof (Element));
                        std::memcpy (&fromJ[u][v], at ((u << high) | j0 | v), sizeof (Element));
                    }
                for (int u = 0; u < 4; ++u)
                    for (int v = 0; v < 4; ++v)
                    {
                        const Element toJ = flipSigns (fromI[u][v], sign), toI = flipSigns (fromJ[u][v], sign);
                        std::memcpy (at ((reversedTwo[v] << high) | j0 | reversedTwo[u]), &toJ, sizeof (Element));
                        std::memcpy (at ((reversedTwo[v] << high) | i0 | reversedTwo[u]), &toI, sizeof (Element));
                    }
            }
        }
    }

    static void bitrv2 (int n, T* a) noexcept { reverseOrder<2, false> (n >> 1, a); }
    static void bitrv2conj (int n, T* a) noexcept { reverseOrder<2, true> (n >> 1, a); }
    static void bitrv216 (T* a) noexcept { bitrv2 (32, a); }
    static void bitrv208 (T* a) noexcept { bitrv2 (16, a); }

    // Position k receives what the plain permutation would put into position (N − k) mod N.
    template <int points>
    static void reversedNegated (T* a) noexcept
    {
        T copy[static_cast<std::size_t> (2 * points)];
        for (int i = 0; i < 2 * points; ++i)
            copy[i] = a[i];
        int bits = 0;
        while ((1 << bits) < points)
            ++bits;
        for (int k = 0; k < points; ++k)
        {
            const int target = (points - k) & (points - 1);
            int source = 0;
            for (int b = 0; b < bits; ++b)
                source |= ((target >> b) & 1) << (bits - 1 - b);
            a[2 * k] = copy[2 * source];
            a[2 * k + 1] = copy[2 * source + 1];
        }
    }

    static void bitrv216neg (T* a) noexcept { reversedNegated<16> (a); }
    static void bitrv208neg (T* a) noexcept { reversedNegated<8> (a); }

    static void bitrv1 (int n, T* a) noexcept { reverseOrder<1, false> (n, a); }

    //==============================================================================================
    // Complex transforms

    // Exponent sign + (forward) or − (backward). Above 32 reals the backward transform is the
    // conjugate of the forward transform of the conjugated input; at 32 and 16 reals it is the
    // forward kernel with a permutation that also reverses the frequency index.
    template <bool backward>
    static void complexTransform (int n, T* a) noexcept
    {
        if (n > 32)
        {
            if (backward)
                cftb1st (n, a);
            else
                cftmdl1 (n, a);
            if (n > 512)
                cftrec4 (n, a);
            else if (n > 128)
                cftleaf (n, 1, a);
            else
                cftfx41 (n, a);
            if (backward)
                bitrv2conj (n, a);
            else
                bitrv2 (n, a);
        }
        else if (n == 32)
        {
            cftf161 (a);
            if (backward)
                bitrv216neg (a);
            else
                bitrv216 (a);
        }
        else if (n == 16)
        {
            cftf081 (a);
            if (backward)
                bitrv208neg (a);
            else
                bitrv208 (a);
        }
        else if (n == 8)
        {
            if (backward)
                cftb040 (a);
            else
                cftf040 (a);
        }
        else if (n == 4)
        {
            cftx020 (a);
        }
    }

    static void cftfsub (int n, T* a) noexcept { complexTransform<false> (n, a); }
    static void cftbsub (int n, T* a) noexcept { complexTransform<true> (n, a); }

    //==============================================================================================
    // Real transform

    // For r = n/4 − 1 down to 1, s = n/2 − r: D = Z_r − conj(Z_s), Y = w·D, Z_r −= Y, Z_s += conj(Y),
    // w = ½(1 − sin φ) + i·½cos φ with φ = 2πr/n (conj(w) for the backward step). The recurrence runs
    // on ½·e^{iφ}, descending.
    template <bool backward>
    static void realStep (int n, T* a) noexcept
    {
        const int points = n >> 1;
        const T step = baseAngle (points) * T (2);   // 2π/n per point
        const Cx unit = polar (step);
        const T g = T (-2) * unit.im;
        auto point = [a, points] (int r, Cx half) __attribute__ ((always_inline))
        {
            const T wr = T (0.5) - half.im;
            const T wi = backward ? -half.re : half.re;
            T* zr = a + 2 * r;
            T* zs = a + 2 * (points - r);
            const T dr = zr[0] - zs[0], di = zr[1] + zs[1];
            const T yr = wr * dr - wi * di, yi = wr * di + wi * dr;
            zr[0] -= yr;
            zr[1] -= yi;
            zs[0] += yr;
            zs[1] -= yi;
        };
        // Pass p covers the points r − 1 and r with r = first − 2p; a recurrence (w0 at r, w1 at
        // r − 1) restarts every realRestart passes.
        const int first = (points >> 1) - 1;
        const int count = first >= 2 ? first / 2 : 0;
        auto seed = [step, unit] (int r) __attribute__ ((always_inline))
        {
            const T angle = step * T (r);
            const Cx w0 { T (0.5) * std::cos (angle), T (0.5) * std::sin (angle) };
            return Splat::of (w0, mul (w0, { unit.re, -unit.im }));
        };
        const Lanes half { T (0.5), T (0.5), T (0.5), T (0.5) };
        auto pass = [a, points, g, half] (int r, Splat& w) __attribute__ ((always_inline))
        {
            // Points r − 1 and r in one vector, their partners N − r + 1 and N − r in another (turned
            // round to match); the same operations as point() lane by lane, the point r − 1 with the
            // recurrence's second value.
            const PairTwiddle mirrored { __builtin_shufflevector (w.r1, w.r0, 0, 1, 6, 7), __builtin_shufflevector (w.i1, w.i0, 0, 1, 6, 7) };
            const PairTwiddle t { half - mirrored.im, backward ? flipSigns (mirrored.re, Lanes { flip, flip, flip, flip }) : mirrored.re };
            T* low = a + 2 * (r - 1);
            T* high = a + 2 * (points - r);
            const Lanes z = load (low), partner = swapPoints (load (high));
            const Lanes d = z - conjugated (partner);
            const Lanes y = t.re * d + t.im * timesI (d);
            store (low, z - y);
            store (high, swapPoints (partner + conjugated (y)));
            w.advance (g);
        };
        // Each recurrence is a chain of dependent steps that would leave the arithmetic units
        // waiting: restart intervals go in pairs, two recurrences advancing in step. Every point
        // gets the twiddle of one long run, so the results are the same bit for bit. w ends as the
        // recurrence that ran the last pass.
        Splat w {};
        int p = 0;
        for (; p + realRestart < count; p += 2 * realRestart)
        {
            Splat v = seed (first - 2 * p);
            w = seed (first - 2 * (p + realRestart));
            const int secondLength = std::min (realRestart, count - p - realRestart);
            int i = 0;
            for (; i < secondLength; ++i)
            {
                pass (first - 2 * (p + i), v);
                pass (first - 2 * (p + realRestart + i), w);
            }
            for (; i < realRestart; ++i)
                pass (first - 2 * (p + i), v);
        }
        if (p < count)
        {
            w = seed (first - 2 * p);
            for (; p < count; ++p)
                pass (first - 2 * p, w);
        }
        const int r = first - 2 * count;
        if (r >= 1)
        {
            Cx w0 = w.first();
            if (count % realRestart == 0)
            {
                const T angle = step * T (r);
                w0 = { T (0.5) * std::cos (angle), T (0.5) * std::sin (angle) };
            }
            point (r, w0);
        }
    }

    static void rftfsub (int n, T* a) noexcept { realStep<false> (n, a); }
    static void rftbsub (int n, T* a) noexcept { realStep<true> (n, a); }

    static void cdft (int n, int isgn, T* a) noexcept
    {
        assert (n == 0 || isPowerOfTwo (n));
        if (isgn >= 0)
            cftfsub (n, a);
        else
            cftbsub (n, a);
    }

    static void rdft (int n, int isgn, T* a) noexcept
    {
        assert (n >= 2 && isPowerOfTwo (n));
        if (isgn >= 0)
        {
            if (n > 4)
            {
                cftfsub (n, a);
                rftfsub (n, a);
            }
            else if (n == 4)
            {
                cftfsub (n, a);
            }
            const T sum = a[0] + a[1];
            a[1] = a[0] - a[1];
            a[0] = sum;
        }
        else
        {
            a[1] = T (0.5) * (a[0] - a[1]);
            a[0] -= a[1];
            if (n > 4)
            {
                rftbsub (n, a);
                cftbsub (n, a);
            }
            else if (n == 4)
            {
                cftbsub (n, a);
            }
        }
    }

    //==============================================================================================
    // Cosine and sine transforms

    // With θ_j = πj/(2n): the pair (w_j, v_j) = ½(cos θ − sin θ, cos θ + sin θ) is ½(1 + i)·e^{iθ},
    // so it follows the same recurrence as a plain twiddle.
    template <bool sine>
    static void rotation (int n, T* a) noexcept
    {
        const T step = baseAngle (n);
        const Cx unit = polar (step);
        const T g = T (2) * unit.im;
        auto pair = [a, n] (int j, Cx w) __attribute__ ((always_inline))
        {
            const int k = n - j;
            const T aj = a[j], ak = a[k];
            if (sine)
            {
                a[k] = w.re * ak + w.im * aj;
                a[j] = w.im * ak - w.re * aj;
            }
            else
            {
                a[j] = w.re * aj + w.im * ak;
                a[k] = w.im * aj - w.re * ak;
            }
        };
        auto seed = [step] (int j)
        {
            const T angle = step * T (j);
            const T c = std::cos (angle), s = std::sin (angle);
            return Cx { T (0.5) * (c - s), T (0.5) * (c + s) };
        };
        const int half = n >> 1;
        Cx w0 {}, w1 {};
        int j = 1;
        int pass = 0;
        for (; j + 1 < half; j += 2, ++pass)
        {
            if (pass % rotationRestart == 0)
            {
                w0 = seed (j);
                w1 = mul (w0, unit);
            }
            pair (j, w0);
            pair (j + 1, w1);
            advance (w0, w1, g);
        }
        if (j < half)
        {
            if (pass % rotationRestart == 0)
                w0 = seed (j);
            pair (j, w0);
        }
        a[half] *= sqrtHalf;
    }

    static void dctsub (int n, T* a) noexcept { rotation<false> (n, a); }
    static void dstsub (int n, T* a) noexcept { rotation<true> (n, a); }

    // θ = π/8: w_1 = ½(cos θ − sin θ), v_1 = ½(cos θ + sin θ).
    static constexpr T rotationW1 = T (0.2705980500730985);
    static constexpr T rotationV1 = T (0.6532814824381883);

    // The rotations for n = 4 (the single pair j = 1, k = 3) and n = 2.
    template <bool sine>
    static void smallRotation (int n, T* a) noexcept
    {
        if (n == 4)
        {
            const T a1 = a[1], a3 = a[3];
            if (sine)
            {
                a[3] = rotationW1 * a3 + rotationV1 * a1;
                a[1] = rotationV1 * a3 - rotationW1 * a1;
            }
            else
            {
                a[1] = rotationW1 * a1 + rotationV1 * a3;
                a[3] = rotationV1 * a1 - rotationW1 * a3;
            }
            a[2] *= sqrtHalf;
        }
        else
        {
            a[1] *= sqrtHalf;
        }
    }

    static void dctsub4 (int n, T* a) noexcept { smallRotation<false> (n, a); }
    static void dstsub4 (int n, T* a) noexcept { smallRotation<true> (n, a); }

    // Type II (isgn < 0): fold into a half-length complex sequence, backward real steps, rotation.
    // Type III: rotation, forward real steps, unfold. The sine form differs in the fold's signs.
    template <bool sine>
    static void cosineOrSine (int n, int isgn, T* a) noexcept
    {
        assert (n >= 2 && isPowerOfTwo (n));
        if (isgn < 0)
        {
            const T x = a[n - 1];
            for (int j = n - 2; j >= 2; j -= 2)
            {
                if (sine)
                {
                    a[j + 1] = -a[j] - a[j - 1];
                    a[j] -= a[j - 1];
                }
                else
                {
                    a[j + 1] = a[j] - a[j - 1];
                    a[j] += a[j - 1];
                }
            }
            if (sine)
            {
                a[1] = a[0] + x;
                a[0] -= x;
            }
            else
            {
                a[1] = a[0] - x;
                a[0] += x;
            }
            if (n > 4)
            {
                rftbsub (n, a);
                cftbsub (n, a);
            }
            else if (n == 4)
            {
                cftbsub (n, a);
            }
            if (n > 4)
                rotation<sine> (n, a);
            else
                smallRotation<sine> (n, a);
            return;
        }

        if (n > 4)
        {
            rotation<sine> (n, a);
            cftfsub (n, a);
            rftfsub (n, a);
        }
        else
        {
            smallRotation<sine> (n, a);
            if (n == 4)
                cftfsub (n, a);
        }
        const T x = a[0] - a[1];
        a[0] += a[1];
        for (int j = 2; j < n; j += 2)
        {
            if (sine)
            {
                a[j - 1] = -a[j] - a[j + 1];
                a[j] -= a[j + 1];
            }
            else
            {
                a[j - 1] = a[j] - a[j + 1];
                a[j] += a[j + 1];
            }
        }
        a[n - 1] = sine ? -x : x;
    }

    //==============================================================================================
    // The block transforms' passes over a whole block (BlkDsp), here so that they run as wide as
    // the kernels they follow or precede. x·(−f) is exactly −(x·f).

    // d[0 … n − 1] times factor.
    static void blockScale (T* d, int n, T factor) noexcept
    {
        for (int i = 0; i < n; ++i)
            d[i] *= factor;
    }

    // d[0], d[1] times factor, then d[2], d[4], … times factor and d[3], d[5], … times −factor.
    static void blockScaleConjugated (T* d, int n, T factor) noexcept
    {
        d[0] *= factor;
        d[1] *= factor;
        const T negated = -factor;
        for (int i = 2; i + 1 < n; i += 2)
        {
            d[i] *= factor;
            d[i + 1] *= negated;
        }
    }

    // d[3], d[5], … negated (as pairs from d[2] on, which vectorises).
    static void blockConjugate (T* d, int n) noexcept
    {
        for (int i = 2; i + 1 < n; i += 2)
        {
            const T re = d[i], im = d[i + 1];
            d[i] = re;
            d[i + 1] = -im;
        }
    }

    static void ddct (int n, int isgn, T* a) noexcept { cosineOrSine<false> (n, isgn, a); }
    static void ddst (int n, int isgn, T* a) noexcept { cosineOrSine<true> (n, isgn, a); }

    static void dfct (int n, T* a) noexcept
    {
        assert (n >= 2 && isPowerOfTwo (n));
        int m = n >> 1;
        for (int j = 0; j < m; ++j)
        {
            const int k = n - j;
            const T difference = a[j] - a[k];
            a[k] = a[j] + a[k];
            a[j] = difference;
        }
        T e = a[n];
        while (m >= 2)
        {
            cosineOrSine<false> (m, 1, a);
            if (m > 2)
                bitrv1 (m, a);
            const int h = m >> 1;
            const T x = a[m];
            a[m] = a[0];
            a[0] = e - x;
            e += x;
            for (int j = 1; j < h; ++j)
            {
                const int k = m - j;
                const T p = a[m + k], q = a[m + j], r = a[j], s = a[k];
                a[m + j] = r;
                a[m + k] = s;
                a[j] = p - q;
                a[k] = p + q;
            }
            std::swap (a[h], a[m + h]);
            m = h;
        }
        const T x = a[1];
        a[1] = a[0];
        a[0] = e + x;
        a[n] = e - x;
        if (n > 2)
            bitrv1 (n, a);
    }

    static void dfst (int n, T* a) noexcept
    {
        assert (n >= 2 && isPowerOfTwo (n));
        int m = n >> 1;
        for (int j = 1; j < m; ++j)
        {
            const int k = n - j;
            const T sum = a[j] + a[k];
            a[k] = a[j] - a[k];
            a[j] = sum;
        }
        a[0] = a[m];
        while (m >= 2)
        {
            cosineOrSine<true> (m, 1, a);
            if (m > 2)
                bitrv1 (m, a);
            const int h = m >> 1;
            for (int j = 1; j < h; ++j)
            {
                const int k = m - j;
                const T p = a[m + k], q = a[m + j], r = a[j], s = a[k];
                a[m + j] = r;
                a[m + k] = s;
                a[j] = p + q;
                a[k] = p - q;
            }
            a[m] = a[0];
            a[0] = a[m + h];
            a[m + h] = a[h];
            m = h;
        }
        a[1] = a[0];
        a[0] = T (0);
        if (n > 2)
            bitrv1 (n, a);
    }
};

} // namespace

} // namespace icstdsp

// The entry points of one copy, over the body above.
#define ICSTDSP_KERNEL_ENTRY(kind, name)                                                            \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (double)                            \
    {                                                                                               \
        return Kernels<double>::name ICSTDSP_KERNEL_ARGS_##kind;                                    \
    }                                                                                               \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (float)                             \
    {                                                                                               \
        return Kernels<float>::name ICSTDSP_KERNEL_ARGS_##kind;                                     \
    }

