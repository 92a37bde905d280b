#include "dsp_toolkit/blkdsp/TransformKernels.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace icstdsp
{
namespace
{

bool isPowerOfTwo (int n) noexcept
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

    static Cx polar (T angle) noexcept { return { std::cos (angle), std::sin (angle) }; }

    static Cx mul (Cx a, Cx b) noexcept
    {
        return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
    }

    // e^{3iφ} from e^{iφ}: cos 3φ = cos φ − 4·sin²φ·cos φ, sin 3φ = 4·sin φ·cos²φ − sin φ.
    static Cx triple (Cx w) noexcept
    {
        return { w.re - T (4) * w.im * w.im * w.re, T (4) * w.im * w.re * w.re - w.im };
    }

    // Two interleaved sequences of step Δ, w0 one step behind w1, each advanced by two steps with
    // e^{i(φ+Δ)} = e^{i(φ−Δ)} + 2i·sin Δ·e^{iφ}; g = 2·sin Δ.
    static void advance (Cx& w0, Cx& w1, T g) noexcept
    {
        w0 = { w0.re - g * w1.im, w0.im + g * w1.re };
        w1 = { w1.re - g * w0.im, w1.im + g * w0.re };
    }

    //==============================================================================================
    // Butterflies shared by the stages and the fixed kernels. m is the quarter length in reals.

    // Ordinary block, point k: (q0 ± q2, q1 ± q3) into x0 + x2, x0 − x2, (x1 + i·x3)·w1, (x1 − i·x3)·w3.
    template <bool conjugateInput>
    static void stage1Point (T* a, int m, Cx w1, Cx w3) noexcept
    {
        T* p1 = a + m;
        T* p2 = p1 + m;
        T* p3 = p2 + m;
        const T sign = conjugateInput ? T (-1) : T (1);
        const T q0r = a[0], q0i = sign * a[1], q1r = p1[0], q1i = sign * p1[1];
        const T q2r = p2[0], q2i = sign * p2[1], q3r = p3[0], q3i = sign * p3[1];
        const T x0r = q0r + q2r, x0i = q0i + q2i, x1r = q0r - q2r, x1i = q0i - q2i;
        const T x2r = q1r + q3r, x2i = q1i + q3i, x3r = q1r - q3r, x3i = q1i - q3i;
        a[0] = x0r + x2r;
        a[1] = x0i + x2i;
        p1[0] = x0r - x2r;
        p1[1] = x0i - x2i;
        const T yr = x1r - x3i, yi = x1i + x3r;
        p2[0] = w1.re * yr - w1.im * yi;
        p2[1] = w1.re * yi + w1.im * yr;
        const T zr = x1r + x3i, zi = x1i - x3r;
        p3[0] = w3.re * zr - w3.im * zi;
        p3[1] = w3.re * zi + w3.im * zr;
    }

    // The same for k = 0, where no twiddle is needed.
    template <bool conjugateInput>
    static void stage1First (T* a, int m) noexcept
    {
        T* p1 = a + m;
        T* p2 = p1 + m;
        T* p3 = p2 + m;
        const T sign = conjugateInput ? T (-1) : T (1);
        const T q0r = a[0], q0i = sign * a[1], q1r = p1[0], q1i = sign * p1[1];
        const T q2r = p2[0], q2i = sign * p2[1], q3r = p3[0], q3i = sign * p3[1];
        const T x0r = q0r + q2r, x0i = q0i + q2i, x1r = q0r - q2r, x1i = q0i - q2i;
        const T x2r = q1r + q3r, x2i = q1i + q3i, x3r = q1r - q3r, x3i = q1i - q3i;
        a[0] = x0r + x2r;
        a[1] = x0i + x2i;
        p1[0] = x0r - x2r;
        p1[1] = x0i - x2i;
        p2[0] = x1r - x3i;
        p2[1] = x1i + x3r;
        p3[0] = x1r + x3i;
        p3[1] = x1i - x3r;
    }

    // Odd block, point k: x0 = q0 + i·q2, x1 = q0 − i·q2, x2 = q1 + i·q3, x3 = q1 − i·q3 into
    // x0·A ± x2·B and x1·A3 ± x3·B3 (A = ψ^k, B = ψ^{k+N/4}, A3 = ψ^{3k}, B3 = ψ^{3(k+N/4)}).
    static void stage2Point (T* a, int m, Cx wa, Cx wb, Cx wa3, Cx wb3) noexcept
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
    static void stage2First (T* a, int m) noexcept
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

    // Two-point transforms of an ordinary (sum, difference) and an odd block (c0 ± i·c1).
    static void twoPoint (T* a) noexcept
    {
        const T x0r = a[0] + a[2], x0i = a[1] + a[3];
        const T x1r = a[0] - a[2], x1i = a[1] - a[3];
        a[0] = x0r;
        a[1] = x0i;
        a[2] = x1r;
        a[3] = x1i;
    }

    static void twoPointOdd (T* a) noexcept
    {
        const T x0r = a[0] - a[3], x0i = a[1] + a[2];
        const T x1r = a[0] + a[3], x1i = a[1] - a[2];
        a[0] = x0r;
        a[1] = x0i;
        a[2] = x1r;
        a[3] = x1i;
    }

    //==============================================================================================
    // Stages

    template <bool conjugateInput>
    static void stage1 (int n, T* a) noexcept
    {
        const int m = n >> 2;         // quarter, reals
        const int q = n >> 3;         // quarter, points
        const int middle = q >> 1;    // the point at angle π/4
        stage1First<conjugateInput> (a, m);

        const T step = baseAngle (m) * T (2);    // 2π/N per point
        const Cx unit = polar (step);
        const T g = T (2) * unit.im;
        const T g3 = T (2) * triple (unit).im;
        Cx w0 {}, w1 {}, t0 {}, t1 {};
        int k = 1;
        int pass = 0;
        for (; k + 1 < middle; k += 2, ++pass)
        {
            if (pass % stageRestart == 0)
            {
                w0 = polar (step * T (k));
                w1 = mul (w0, unit);
                t0 = triple (w0);
                t1 = triple (w1);
            }
            // Mirror point N/4 − k: ω^{N/4−k} = i·conj(ω^k), ω^{3(N/4−k)} = −i·conj(ω^{3k}).
            stage1Point<conjugateInput> (a + 2 * k, m, w0, t0);
            stage1Point<conjugateInput> (a + 2 * (q - k), m, { w0.im, w0.re }, { -t0.im, -t0.re });
            stage1Point<conjugateInput> (a + 2 * (k + 1), m, w1, t1);
            stage1Point<conjugateInput> (a + 2 * (q - k - 1), m, { w1.im, w1.re }, { -t1.im, -t1.re });
            advance (w0, w1, g);
            advance (t0, t1, g3);
        }
        if (k < middle)
        {
            if (pass % stageRestart == 0)
            {
                w0 = polar (step * T (k));
                t0 = triple (w0);
            }
            stage1Point<conjugateInput> (a + 2 * k, m, w0, t0);
            stage1Point<conjugateInput> (a + 2 * (q - k), m, { w0.im, w0.re }, { -t0.im, -t0.re });
        }
        if (middle > 0)
            stage1Point<conjugateInput> (a + 2 * middle, m, { sqrtHalf, sqrtHalf }, { -sqrtHalf, sqrtHalf });
    }

    static void cftmdl1 (int n, T* a) noexcept { stage1<false> (n, a); }
    static void cftb1st (int n, T* a) noexcept { stage1<true> (n, a); }

    static void cftmdl2 (int n, T* a) noexcept
    {
        const int m = n >> 2;
        const int q = n >> 3;
        const int middle = q >> 1;
        stage2First (a, m);

        const T step = baseAngle (m);           // π/N per point, for ψ = e^{iπ/N}
        const Cx unit = polar (step);
        const T g = T (2) * unit.im;
        const T g3 = T (2) * triple (unit).im;
        const Cx eighth { sqrtHalf, sqrtHalf }; // ψ^{N/4} = e^{iπ/4}
        Cx a0 {}, a1 {}, b0 {}, b1 {}, a30 {}, a31 {}, b30 {}, b31 {};
        // Mirror point N/4 − k takes (i·conj(B), i·conj(A), −i·conj(B3), −i·conj(A3)).
        auto pointAndMirror = [a, m, q] (int k, Cx wa, Cx wb, Cx wa3, Cx wb3)
        {
            stage2Point (a + 2 * k, m, wa, wb, wa3, wb3);
            stage2Point (a + 2 * (q - k), m, { wb.im, wb.re }, { wa.im, wa.re },
                         { -wb3.im, -wb3.re }, { -wa3.im, -wa3.re });
        };
        int k = 1;
        int pass = 0;
        for (; k + 1 < middle; k += 2, ++pass)
        {
            if (pass % stageRestart == 0)
            {
                a0 = polar (step * T (k));
                a1 = mul (a0, unit);
                b0 = mul (a0, eighth);
                b1 = mul (a1, eighth);
                a30 = triple (a0);
                a31 = triple (a1);
                b30 = triple (b0);
                b31 = triple (b1);
            }
            pointAndMirror (k, a0, b0, a30, b30);
            pointAndMirror (k + 1, a1, b1, a31, b31);
            advance (a0, a1, g);
            advance (b0, b1, g);
            advance (a30, a31, g3);
            advance (b30, b31, g3);
        }
        if (k < middle)
        {
            if (pass % stageRestart == 0)
            {
                a0 = polar (step * T (k));
                b0 = mul (a0, eighth);
                a30 = triple (a0);
                b30 = triple (b0);
            }
            pointAndMirror (k, a0, b0, a30, b30);
        }
        if (middle > 0)
            stage2Point (a + 2 * middle, m, { cosPi8, sinPi8 }, { sinPi8, cosPi8 }, { sinPi8, cosPi8 },
                         { -cosPi8, -sinPi8 });
    }

    //==============================================================================================
    // Fixed kernels (output in bit-reversed order)

    static void cftf161 (T* a) noexcept
    {
        stage1First<false> (a, 8);
        stage1Point<false> (a + 2, 8, { cosPi8, sinPi8 }, { sinPi8, cosPi8 });
        stage1Point<false> (a + 4, 8, { sqrtHalf, sqrtHalf }, { -sqrtHalf, sqrtHalf });
        stage1Point<false> (a + 6, 8, { sinPi8, cosPi8 }, { -cosPi8, -sinPi8 });
        stage1First<false> (a, 2);
        stage2First (a + 8, 2);
        stage1First<false> (a + 16, 2);
        stage1First<false> (a + 24, 2);
    }

    static void cftf162 (T* a) noexcept
    {
        stage2First (a, 8);
        // ψ = e^{iπ/16}: k = 1 takes ψ, ψ^5, ψ^3, ψ^15; k = 2 (angle π/8) ψ^2, ψ^6, ψ^6, ψ^18;
        // k = 3 is the mirror of k = 1.
        stage2Point (a + 2, 8, { cosPi16, sinPi16 }, { sin3Pi16, cos3Pi16 }, { cos3Pi16, sin3Pi16 },
                     { -cosPi16, sinPi16 });
        stage2Point (a + 4, 8, { cosPi8, sinPi8 }, { sinPi8, cosPi8 }, { sinPi8, cosPi8 },
                     { -cosPi8, -sinPi8 });
        stage2Point (a + 6, 8, { cos3Pi16, sin3Pi16 }, { sinPi16, cosPi16 }, { -sinPi16, cosPi16 },
                     { -sin3Pi16, -cos3Pi16 });
        stage1First<false> (a, 2);
        stage2First (a + 8, 2);
        stage1First<false> (a + 16, 2);
        stage2First (a + 24, 2);
    }

    static void cftf081 (T* a) noexcept
    {
        stage1First<false> (a, 4);
        stage1Point<false> (a + 2, 4, { sqrtHalf, sqrtHalf }, { -sqrtHalf, sqrtHalf });
        twoPoint (a);
        twoPointOdd (a + 4);
        twoPoint (a + 8);
        twoPoint (a + 12);
    }

    static void cftf082 (T* a) noexcept
    {
        stage2First (a, 4);
        stage2Point (a + 2, 4, { cosPi8, sinPi8 }, { sinPi8, cosPi8 }, { sinPi8, cosPi8 },
                     { -cosPi8, -sinPi8 });
        twoPoint (a);
        twoPointOdd (a + 4);
        twoPoint (a + 8);
        twoPointOdd (a + 12);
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

    static void cftfx41 (int n, T* a) noexcept
    {
        if (n == 128)
        {
            cftf161 (a);
            cftf162 (a + 32);
            cftf161 (a + 64);
            cftf161 (a + 96);
        }
        else
        {
            cftf081 (a);
            cftf082 (a + 16);
            cftf081 (a + 32);
            cftf081 (a + 48);
        }
    }

    static void cftleaf (int n, int isplt, T* a) noexcept
    {
        if (n == 512)
        {
            cftmdl1 (128, a);
            cftf161 (a);
            cftf162 (a + 32);
            cftf161 (a + 64);
            cftf161 (a + 96);
            cftmdl2 (128, a + 128);
            cftf161 (a + 128);
            cftf162 (a + 160);
            cftf161 (a + 192);
            cftf162 (a + 224);
            cftmdl1 (128, a + 256);
            cftf161 (a + 256);
            cftf162 (a + 288);
            cftf161 (a + 320);
            cftf161 (a + 352);
            if (isplt != 0)
            {
                cftmdl1 (128, a + 384);
                cftf161 (a + 480);
            }
            else
            {
                cftmdl2 (128, a + 384);
                cftf162 (a + 480);
            }
            cftf161 (a + 384);
            cftf162 (a + 416);
            cftf161 (a + 448);
        }
        else
        {
            cftmdl1 (64, a);
            cftf081 (a);
            cftf082 (a + 16);
            cftf081 (a + 32);
            cftf081 (a + 48);
            cftmdl2 (64, a + 64);
            cftf081 (a + 64);
            cftf082 (a + 80);
            cftf081 (a + 96);
            cftf082 (a + 112);
            cftmdl1 (64, a + 128);
            cftf081 (a + 128);
            cftf082 (a + 144);
            cftf081 (a + 160);
            cftf081 (a + 176);
            if (isplt != 0)
            {
                cftmdl1 (64, a + 192);
                cftf081 (a + 240);
            }
            else
            {
                cftmdl2 (64, a + 192);
                cftf082 (a + 240);
            }
            cftf081 (a + 192);
            cftf082 (a + 208);
            cftf081 (a + 224);
        }
    }

    static int cfttree (int n, int j, int k, T* a) noexcept
    {
        int isplt;
        if ((k & 3) != 0)
        {
            isplt = k & 1;
            if (isplt != 0)
                cftmdl1 (n, a + j - n);
            else
                cftmdl2 (n, a + j - n);
        }
        else
        {
            int m = n;
            int i = k;
            for (; (i & 3) == 0; i >>= 2)
                m <<= 2;
            isplt = i & 1;
            for (; m > 128; m >>= 2)
            {
                if (isplt != 0)
                    cftmdl1 (m, a + j - m);
                else
                    cftmdl2 (m, a + j - m);
            }
        }
        return isplt;
    }

    static void cftrec4 (int n, T* a) noexcept
    {
        int m = n;
        while (m > 512)
        {
            m >>= 2;
            cftmdl1 (m, a + n - m);
        }
        cftleaf (m, 1, a + n - m);
        int k = 0;
        for (int j = n - m; j > 0; j -= m)
        {
            ++k;
            const int isplt = cfttree (m, j, k, a);
            cftleaf (m, isplt, a + j - m);
        }
    }

    //==============================================================================================
    // Permutations

    // Reversed increment: toggle the top bit; while it became 0, move one bit down and toggle that.
    static int reversedIncrement (int j, int top) noexcept
    {
        int bit = top;
        while ((j & bit) != 0)
        {
            j ^= bit;
            bit >>= 1;
        }
        return j | bit;
    }

    static void bitrv2 (int n, T* a) noexcept
    {
        const int points = n >> 1;
        const int top = points >> 1;
        for (int i = 0, j = 0; i < points; ++i, j = reversedIncrement (j, top))
            if (i < j)
            {
                std::swap (a[2 * i], a[2 * j]);
                std::swap (a[2 * i + 1], a[2 * j + 1]);
            }
    }

    static void bitrv2conj (int n, T* a) noexcept
    {
        const int points = n >> 1;
        const int top = points >> 1;
        for (int i = 0, j = 0; i < points; ++i, j = reversedIncrement (j, top))
        {
            if (i < j)
            {
                const T re = a[2 * i], im = a[2 * i + 1];
                a[2 * i] = a[2 * j];
                a[2 * i + 1] = -a[2 * j + 1];
                a[2 * j] = re;
                a[2 * j + 1] = -im;
            }
            else if (i == j)
            {
                a[2 * i + 1] = -a[2 * i + 1];
            }
        }
    }

    static void bitrv216 (T* a) noexcept { bitrv2 (32, a); }
    static void bitrv208 (T* a) noexcept { bitrv2 (16, a); }

    // Position k receives what the plain permutation would put into position (N − k) mod N.
    template <int points>
    static void reversedNegated (T* a) noexcept
    {
        T copy[2 * points];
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

    static void bitrv1 (int n, T* a) noexcept
    {
        const int top = n >> 1;
        for (int i = 0, j = 0; i < n; ++i, j = reversedIncrement (j, top))
            if (i < j)
                std::swap (a[i], a[j]);
    }

    //==============================================================================================
    // Complex transforms

    static void cftfsub (int n, T* a) noexcept
    {
        if (n > 32)
        {
            cftmdl1 (n, a);
            if (n > 512)
                cftrec4 (n, a);
            else if (n > 128)
                cftleaf (n, 1, a);
            else
                cftfx41 (n, a);
            bitrv2 (n, a);
        }
        else if (n == 32)
        {
            cftf161 (a);
            bitrv216 (a);
        }
        else if (n == 16)
        {
            cftf081 (a);
            bitrv208 (a);
        }
        else if (n == 8)
        {
            cftf040 (a);
        }
        else if (n == 4)
        {
            cftx020 (a);
        }
    }

    // Above 32 reals: the conjugate of the forward transform of the conjugated input.
    static void cftbsub (int n, T* a) noexcept
    {
        if (n > 32)
        {
            cftb1st (n, a);
            if (n > 512)
                cftrec4 (n, a);
            else if (n > 128)
                cftleaf (n, 1, a);
            else
                cftfx41 (n, a);
            bitrv2conj (n, a);
        }
        else if (n == 32)
        {
            cftf161 (a);
            bitrv216neg (a);
        }
        else if (n == 16)
        {
            cftf081 (a);
            bitrv208neg (a);
        }
        else if (n == 8)
        {
            cftb040 (a);
        }
        else if (n == 4)
        {
            cftx020 (a);
        }
    }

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
        auto point = [a, points] (int r, Cx half)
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
        Cx w0 {}, w1 {};
        int r = (points >> 1) - 1;
        int pass = 0;
        for (; r - 1 >= 1; r -= 2, ++pass)
        {
            if (pass % realRestart == 0)
            {
                const T angle = step * T (r);
                w0 = { T (0.5) * std::cos (angle), T (0.5) * std::sin (angle) };
                w1 = mul (w0, { unit.re, -unit.im });
            }
            point (r, w0);
            point (r - 1, w1);
            advance (w0, w1, g);
        }
        if (r >= 1)
        {
            if (pass % realRestart == 0)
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
        auto pair = [a, n] (int j, Cx w)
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

    static void dctsub4 (int n, T* a) noexcept
    {
        if (n == 4)
        {
            const T a1 = a[1], a3 = a[3];
            a[1] = rotationW1 * a1 + rotationV1 * a3;
            a[3] = rotationV1 * a1 - rotationW1 * a3;
            a[2] *= sqrtHalf;
        }
        else
        {
            a[1] *= sqrtHalf;
        }
    }

    static void dstsub4 (int n, T* a) noexcept
    {
        if (n == 4)
        {
            const T a1 = a[1], a3 = a[3];
            a[3] = rotationW1 * a3 + rotationV1 * a1;
            a[1] = rotationV1 * a3 - rotationW1 * a1;
            a[2] *= sqrtHalf;
        }
        else
        {
            a[1] *= sqrtHalf;
        }
    }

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
            else if (sine)
                dstsub4 (n, a);
            else
                dctsub4 (n, a);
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
            if (sine)
                dstsub4 (n, a);
            else
                dctsub4 (n, a);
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

// The exported names, each in both precisions, over the one body above.
void cdft (int n, int isgn, double* a) { Kernels<double>::cdft (n, isgn, a); }
void cdft (int n, int isgn, float* a) { Kernels<float>::cdft (n, isgn, a); }
void rdft (int n, int isgn, double* a) { Kernels<double>::rdft (n, isgn, a); }
void rdft (int n, int isgn, float* a) { Kernels<float>::rdft (n, isgn, a); }
void ddct (int n, int isgn, double* a) { Kernels<double>::template cosineOrSine<false> (n, isgn, a); }
void ddct (int n, int isgn, float* a) { Kernels<float>::template cosineOrSine<false> (n, isgn, a); }
void ddst (int n, int isgn, double* a) { Kernels<double>::template cosineOrSine<true> (n, isgn, a); }
void ddst (int n, int isgn, float* a) { Kernels<float>::template cosineOrSine<true> (n, isgn, a); }
void cftleaf (int n, int isplt, double* a) { Kernels<double>::cftleaf (n, isplt, a); }
void cftleaf (int n, int isplt, float* a) { Kernels<float>::cftleaf (n, isplt, a); }
int cfttree (int n, int j, int k, double* a) { return Kernels<double>::cfttree (n, j, k, a); }
int cfttree (int n, int j, int k, float* a) { return Kernels<float>::cfttree (n, j, k, a); }

#define ICSTDSP_LENGTH_PAIR(name)                                                                  \
    void name (int n, double* a) { Kernels<double>::name (n, a); }                                 \
    void name (int n, float* a) { Kernels<float>::name (n, a); }
#define ICSTDSP_FIXED_PAIR(name)                                                                   \
    void name (double* a) { Kernels<double>::name (a); }                                           \
    void name (float* a) { Kernels<float>::name (a); }

ICSTDSP_LENGTH_PAIR (cftfsub)
ICSTDSP_LENGTH_PAIR (cftbsub)
ICSTDSP_LENGTH_PAIR (cftmdl1)
ICSTDSP_LENGTH_PAIR (cftmdl2)
ICSTDSP_LENGTH_PAIR (cftb1st)
ICSTDSP_LENGTH_PAIR (cftrec4)
ICSTDSP_LENGTH_PAIR (cftfx41)
ICSTDSP_LENGTH_PAIR (bitrv2)
ICSTDSP_LENGTH_PAIR (bitrv2conj)
ICSTDSP_LENGTH_PAIR (rftfsub)
ICSTDSP_LENGTH_PAIR (rftbsub)
ICSTDSP_LENGTH_PAIR (dfct)
ICSTDSP_LENGTH_PAIR (dfst)
ICSTDSP_LENGTH_PAIR (dctsub)
ICSTDSP_LENGTH_PAIR (dstsub)
ICSTDSP_LENGTH_PAIR (dctsub4)
ICSTDSP_LENGTH_PAIR (dstsub4)
ICSTDSP_LENGTH_PAIR (bitrv1)
ICSTDSP_FIXED_PAIR (cftf161)
ICSTDSP_FIXED_PAIR (cftf162)
ICSTDSP_FIXED_PAIR (cftf081)
ICSTDSP_FIXED_PAIR (cftf082)
ICSTDSP_FIXED_PAIR (cftf040)
ICSTDSP_FIXED_PAIR (cftb040)
ICSTDSP_FIXED_PAIR (cftx020)
ICSTDSP_FIXED_PAIR (bitrv216)
ICSTDSP_FIXED_PAIR (bitrv216neg)
ICSTDSP_FIXED_PAIR (bitrv208)
ICSTDSP_FIXED_PAIR (bitrv208neg)

#undef ICSTDSP_LENGTH_PAIR
#undef ICSTDSP_FIXED_PAIR

} // namespace icstdsp
