// The transform kernels: four-float vectors, the radix passes, the lane join and the real split.
// Included by the portable translation unit and by one compiled for AVX2 with FMA, each placing it
// in its own namespace (QVX_FFT_KERNEL_NAMESPACE), so the two builds never share a symbol. Nothing
// here may instantiate a template from outside this namespace: the linker could otherwise keep the
// AVX2 copy for everyone.

#include "framework/dsp/QVXFFTCoreSetup.h"

#include <cstring>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define QVX_FFT_SSE 1
 #include <immintrin.h>
#else
 #define QVX_FFT_SSE 0
#endif

#ifndef QVX_FFT_KERNEL_NAMESPACE
 #error "define QVX_FFT_KERNEL_NAMESPACE before including the kernels"
#endif

namespace QVX_FFT_KERNEL_NAMESPACE
{
    //==============================================================================================
    // Four-float vectors: SSE2 where available, plain arrays otherwise.
#if QVX_FFT_SSE
    using v4 = __m128;

    inline v4 vZero() noexcept                         { return _mm_setzero_ps(); }
    inline v4 vSet1 (float x) noexcept                 { return _mm_set1_ps (x); }
    inline v4 vSet (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    inline v4 vAdd (v4 a, v4 b) noexcept               { return _mm_add_ps (a, b); }
    inline v4 vSub (v4 a, v4 b) noexcept               { return _mm_sub_ps (a, b); }
    inline v4 vMul (v4 a, v4 b) noexcept               { return _mm_mul_ps (a, b); }
   #if defined (__FMA__)
    inline v4 vMadd (v4 a, v4 b, v4 c) noexcept        { return _mm_fmadd_ps (a, b, c); }
    inline v4 vMsub (v4 a, v4 b, v4 c) noexcept        { return _mm_fmsub_ps (a, b, c); }
   #else
    inline v4 vMadd (v4 a, v4 b, v4 c) noexcept        { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    inline v4 vMsub (v4 a, v4 b, v4 c) noexcept        { return _mm_sub_ps (_mm_mul_ps (a, b), c); }
   #endif
    inline v4 vNeg (v4 a) noexcept                     { return _mm_xor_ps (a, _mm_set1_ps (-0.0f)); }
    inline v4 vLoad (const float* p) noexcept          { return _mm_load_ps (p); }
    inline v4 vLoadU (const float* p) noexcept         { return _mm_loadu_ps (p); }
    inline void vStore (float* p, v4 a) noexcept       { _mm_store_ps (p, a); }
    inline float vLane0 (v4 a) noexcept                { return _mm_cvtss_f32 (a); }

    // (a0 b0 a1 b1), (a2 b2 a3 b3)
    inline void vInterleave (v4 a, v4 b, v4& lo, v4& hi) noexcept
    {
        lo = _mm_unpacklo_ps (a, b);
        hi = _mm_unpackhi_ps (a, b);
    }

    // (a0 a2 b0 b2), (a1 a3 b1 b3)
    inline void vUninterleave (v4 a, v4 b, v4& even, v4& odd) noexcept
    {
        even = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        odd = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }

    inline void vTranspose (v4& a, v4& b, v4& c, v4& d) noexcept { _MM_TRANSPOSE4_PS (a, b, c, d); }
    inline v4 vReverse (v4 a) noexcept                 { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (0, 1, 2, 3)); }
    inline v4 vSwapHalves (v4 a, v4 b) noexcept        { return _mm_shuffle_ps (b, a, _MM_SHUFFLE (3, 2, 1, 0)); }
#else
    struct v4 { float f[4]; };

    template <typename Op>
    inline v4 vMap (v4 a, v4 b, Op op) noexcept { return { { op (a.f[0], b.f[0]), op (a.f[1], b.f[1]), op (a.f[2], b.f[2]), op (a.f[3], b.f[3]) } }; }

    inline v4 vZero() noexcept                         { return { { 0, 0, 0, 0 } }; }
    inline v4 vSet1 (float x) noexcept                 { return { { x, x, x, x } }; }
    inline v4 vSet (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    inline v4 vAdd (v4 a, v4 b) noexcept               { return vMap (a, b, [] (float x, float y) { return x + y; }); }
    inline v4 vSub (v4 a, v4 b) noexcept               { return vMap (a, b, [] (float x, float y) { return x - y; }); }
    inline v4 vMul (v4 a, v4 b) noexcept               { return vMap (a, b, [] (float x, float y) { return x * y; }); }
    inline v4 vMadd (v4 a, v4 b, v4 c) noexcept        { return vAdd (vMul (a, b), c); }
    inline v4 vMsub (v4 a, v4 b, v4 c) noexcept        { return vSub (vMul (a, b), c); }
    inline v4 vNeg (v4 a) noexcept                     { return { { -a.f[0], -a.f[1], -a.f[2], -a.f[3] } }; }
    inline v4 vLoad (const float* p) noexcept          { return { { p[0], p[1], p[2], p[3] } }; }
    inline v4 vLoadU (const float* p) noexcept         { return vLoad (p); }
    inline void vStore (float* p, v4 a) noexcept       { std::memcpy (p, a.f, sizeof (a.f)); }
    inline float vLane0 (v4 a) noexcept                { return a.f[0]; }

    inline void vInterleave (v4 a, v4 b, v4& lo, v4& hi) noexcept
    {
        const v4 l { { a.f[0], b.f[0], a.f[1], b.f[1] } }, h { { a.f[2], b.f[2], a.f[3], b.f[3] } };
        lo = l;
        hi = h;
    }

    inline void vUninterleave (v4 a, v4 b, v4& even, v4& odd) noexcept
    {
        const v4 e { { a.f[0], a.f[2], b.f[0], b.f[2] } }, o { { a.f[1], a.f[3], b.f[1], b.f[3] } };
        even = e;
        odd = o;
    }

    inline void vTranspose (v4& a, v4& b, v4& c, v4& d) noexcept
    {
        const v4 ta { { a.f[0], b.f[0], c.f[0], d.f[0] } }, tb { { a.f[1], b.f[1], c.f[1], d.f[1] } };
        const v4 tc { { a.f[2], b.f[2], c.f[2], d.f[2] } }, td { { a.f[3], b.f[3], c.f[3], d.f[3] } };
        a = ta; b = tb; c = tc; d = td;
    }

    inline v4 vReverse (v4 a) noexcept                 { return { { a.f[3], a.f[2], a.f[1], a.f[0] } }; }
    inline v4 vSwapHalves (v4 a, v4 b) noexcept        { return { { b.f[0], b.f[1], a.f[2], a.f[3] } }; }
#endif

    constexpr int simdSize = 4;

    // A vector of four complex numbers, real and imaginary parts apart.
    struct cv
    {
        v4 re, im;
    };

    inline cv cAdd (cv a, cv b) noexcept { return { vAdd (a.re, b.re), vAdd (a.im, b.im) }; }
    inline cv cSub (cv a, cv b) noexcept { return { vSub (a.re, b.re), vSub (a.im, b.im) }; }
    inline cv cMul (cv a, cv b) noexcept
    {
        return { vMsub (a.re, b.re, vMul (a.im, b.im)), vMadd (a.re, b.im, vMul (a.im, b.re)) };
    }
    inline cv cScale (cv a, v4 s) noexcept { return { vMul (a.re, s), vMul (a.im, s) }; }
    inline cv cMulMinusI (cv a) noexcept { return { a.im, vNeg (a.re) }; }   // -i a
    inline cv cMulI (cv a) noexcept { return { vNeg (a.im), a.re }; }        // +i a

    //==============================================================================================
    // Loaders: fetch complex element n (a vector of four) for the first pass.

    // Split storage: element n's real vector at floats 8n, imaginary at 8n + 4 (also the internal order).
    template <bool Conjugate>
    struct LoadSplit
    {
        const float* base;
        cv operator() (int n) const noexcept
        {
            const cv c { vLoad (base + 8 * n), vLoad (base + 8 * n + 4) };
            return Conjugate ? cv { c.re, vNeg (c.im) } : c;
        }
    };

    // Interleaved complex numbers: element n is complex values 4n .. 4n + 3.
    template <bool Conjugate>
    struct LoadInterleaved
    {
        const float* base;
        cv operator() (int n) const noexcept
        {
            cv c;
            vUninterleave (vLoad (base + 8 * n), vLoad (base + 8 * n + 4), c.re, c.im);
            return Conjugate ? cv { c.re, vNeg (c.im) } : c;
        }
    };

    // Separate arrays of real and imaginary parts.
    struct LoadFullySplit
    {
        const float* re;
        const float* im;
        cv operator() (int n) const noexcept { return { vLoad (re + 4 * n), vLoad (im + 4 * n) }; }
    };

    //==============================================================================================
    // Storers: write four consecutive spectrum values starting at index k (a multiple of 4).

    template <bool Conjugate>
    struct StoreInterleaved
    {
        float* base;
        void operator() (int k, cv c) const noexcept
        {
            const v4 im = Conjugate ? vNeg (c.im) : c.im;
            v4 lo, hi;
            vInterleave (c.re, im, lo, hi);
            vStore (base + 2 * k, lo);
            vStore (base + 2 * k + 4, hi);
        }
    };

    struct StoreSplit
    {
        float* base;
        void operator() (int k, cv c) const noexcept
        {
            vStore (base + 2 * k, c.re);
            vStore (base + 2 * k + 4, c.im);
        }
    };

    struct StoreFullySplit
    {
        float* re;
        float* im;
        void operator() (int k, cv c) const noexcept
        {
            vStore (re + k, c.re);
            vStore (im + k, c.im);
        }
    };

    //==============================================================================================
    // Forward DFTs of radix 2 to 5 over complex vectors (sign -1), in place on a[0 .. P-1].
    template <int P> void butterfly (cv* a) noexcept;

    template <> inline void butterfly<2> (cv* a) noexcept
    {
        const cv t = a[1];
        a[1] = cSub (a[0], t);
        a[0] = cAdd (a[0], t);
    }

    template <> inline void butterfly<3> (cv* a) noexcept
    {
        const v4 c = vSet1 (-0.5f);
        const v4 s = vSet1 (0.86602540378443864676f);   // sin (2 pi / 3)
        const cv sum = cAdd (a[1], a[2]);
        const cv diff = cSub (a[1], a[2]);
        const cv mid = cAdd (a[0], cScale (sum, c));
        const cv rot = cMulMinusI (cScale (diff, s));       // -i sin(2pi/3) (a1 - a2)
        a[0] = cAdd (a[0], sum);
        a[1] = cAdd (mid, rot);
        a[2] = cSub (mid, rot);
    }

    template <> inline void butterfly<4> (cv* a) noexcept
    {
        const cv s02 = cAdd (a[0], a[2]), d02 = cSub (a[0], a[2]);
        const cv s13 = cAdd (a[1], a[3]), d13 = cMulMinusI (cSub (a[1], a[3]));
        a[0] = cAdd (s02, s13);
        a[2] = cSub (s02, s13);
        a[1] = cAdd (d02, d13);
        a[3] = cSub (d02, d13);
    }

    template <> inline void butterfly<5> (cv* a) noexcept
    {
        const v4 c1 = vSet1 (0.30901699437494742410f), c2 = vSet1 (-0.80901699437494742410f);
        const v4 s1 = vSet1 (0.95105651629515357212f), s2 = vSet1 (0.58778525229247312917f);
        const cv sum14 = cAdd (a[1], a[4]), diff14 = cSub (a[1], a[4]);
        const cv sum23 = cAdd (a[2], a[3]), diff23 = cSub (a[2], a[3]);
        const cv mid1 = cAdd (a[0], cAdd (cScale (sum14, c1), cScale (sum23, c2)));
        const cv mid2 = cAdd (a[0], cAdd (cScale (sum14, c2), cScale (sum23, c1)));
        const cv rot1 = cMulMinusI (cAdd (cScale (diff14, s1), cScale (diff23, s2)));
        const cv rot2 = cMulMinusI (cSub (cScale (diff14, s2), cScale (diff23, s1)));
        a[0] = cAdd (a[0], cAdd (sum14, sum23));
        a[1] = cAdd (mid1, rot1);
        a[4] = cSub (mid1, rot1);
        a[2] = cAdd (mid2, rot2);
        a[3] = cSub (mid2, rot2);
    }

    //==============================================================================================
    // One self-sorting (Stockham) pass of radix P over the lane length L: stride-Ns groups so far,
    // written out of place in split storage. Each lane is its own transform; twiddles are shared.
    template <int P, typename Loader>
    void stockhamPass (Loader load, float* out, int L, int Ns, const float* twiddles) noexcept
    {
        const int m = L / P;
        cv a[(size_t) P];

        for (int j0 = 0; j0 < m; j0 += Ns)
        {
            float* dest = out + 8 * (j0 * P);

            for (int k = 0; k < Ns; ++k)
            {
                const int j = j0 + k;

                for (int r = 0; r < P; ++r)
                    a[r] = load (j + r * m);

                if (k > 0)
                {
                    const float* tw = twiddles + 8 * (P - 1) * k;
                    for (int r = 1; r < P; ++r)
                        a[r] = cMul (a[r], { vLoad (tw + 8 * (r - 1)), vLoad (tw + 8 * (r - 1) + 4) });
                }

                butterfly<P> (a);

                for (int q = 0; q < P; ++q)
                {
                    vStore (dest + 8 * (k + q * Ns), a[q].re);
                    vStore (dest + 8 * (k + q * Ns) + 4, a[q].im);
                }
            }
        }
    }

    template <typename Loader>
    void runPass (int radix, Loader load, float* out, int L, int Ns, const float* twiddles) noexcept
    {
        switch (radix)
        {
            case 2: stockhamPass<2> (load, out, L, Ns, twiddles); break;
            case 3: stockhamPass<3> (load, out, L, Ns, twiddles); break;
            case 4: stockhamPass<4> (load, out, L, Ns, twiddles); break;
            case 5: stockhamPass<5> (load, out, L, Ns, twiddles); break;
            default: break;
        }
    }

    // Joins the four lane transforms: X[k + qL] = sum_j W^(jk) Y_j[k] (-i)^(jq), four k at a time.
    template <typename Storer>
    void joinLanes (const PFFFT_Setup& s, const float* in, Storer store) noexcept
    {
        const int L = s.laneLength;

        for (int g = 0; g < L / 4; ++g)
        {
            const float* src = in + 32 * g;
            v4 r0 = vLoad (src), i0 = vLoad (src + 4);
            v4 r1 = vLoad (src + 8), i1 = vLoad (src + 12);
            v4 r2 = vLoad (src + 16), i2 = vLoad (src + 20);
            v4 r3 = vLoad (src + 24), i3 = vLoad (src + 28);
            vTranspose (r0, r1, r2, r3);
            vTranspose (i0, i1, i2, i3);

            const float* e = s.e + 24 * g;
            const cv t0 { r0, i0 };
            const cv t1 = cMul ({ r1, i1 }, { vLoad (e), vLoad (e + 4) });
            const cv t2 = cMul ({ r2, i2 }, { vLoad (e + 8), vLoad (e + 12) });
            const cv t3 = cMul ({ r3, i3 }, { vLoad (e + 16), vLoad (e + 20) });

            const cv s02 = cAdd (t0, t2), d02 = cSub (t0, t2);
            const cv s13 = cAdd (t1, t3), d13 = cMulMinusI (cSub (t1, t3));

            store (4 * g, cAdd (s02, s13));
            store (4 * g + L, cAdd (d02, d13));
            store (4 * g + 2 * L, cSub (s02, s13));
            store (4 * g + 3 * L, cSub (d02, d13));
        }
    }

    //==============================================================================================
    // Spectrum access for the real split steps: block b holds bins 4b .. 4b + 3.
    struct CanonicalSpectrum
    {
        static cv load (const float* x, int b) noexcept
        {
            cv c;
            vUninterleave (vLoad (x + 8 * b), vLoad (x + 8 * b + 4), c.re, c.im);
            return c;
        }

        // Bins j + 3, j + 2, j + 1, j (reversed), for 1 <= j.
        static cv loadMirror (const float* x, int j) noexcept
        {
            cv c;
            vUninterleave (vLoadU (x + 2 * j), vLoadU (x + 2 * j + 4), c.re, c.im);
            return { vReverse (c.re), vReverse (c.im) };
        }

        static void store (float* x, int b, cv c) noexcept { StoreInterleaved<false> { x } (4 * b, c); }
    };

    struct InternalSpectrum
    {
        static cv load (const float* x, int b) noexcept { return { vLoad (x + 8 * b), vLoad (x + 8 * b + 4) }; }

        static cv loadMirror (const float* x, int j) noexcept
        {
            const auto re = [x] (int bin) { return x[8 * (bin / 4) + bin % 4]; };
            const auto im = [x] (int bin) { return x[8 * (bin / 4) + 4 + bin % 4]; };
            return { vSet (re (j + 3), re (j + 2), re (j + 1), re (j)), vSet (im (j + 3), im (j + 2), im (j + 1), im (j)) };
        }

        static void store (float* x, int b, cv c) noexcept { StoreSplit { x } (4 * b, c); }
    };

    template <typename Lanes>
    inline float lane (const Lanes& v, int i) noexcept
    {
        alignas (16) float f[4];
        vStore (f, v);
        return f[i];
    }

    // Real forward: the half-length complex spectrum Z (separate re/im arrays of M values) becomes
    // the real spectrum X[k] = ((Z[k] + conj Z[M-k]) - i W^k (Z[k] - conj Z[M-k])) / 2.
    template <typename Spectrum>
    void splitRealSpectrum (const PFFFT_Setup& s, const float* zr, const float* zi, float* out) noexcept
    {
        const int M = s.complexLength;
        const v4 half = vSet1 (0.5f);

        {
            alignas (16) float xr[4], xi[4];
            xr[0] = zr[0] + zi[0];   // DC
            xi[0] = zr[0] - zi[0];   // Nyquist, in the imaginary slot of bin 0

            for (int k = 1; k < 4; ++k)
            {
                const float ar = zr[k], ai = zi[k], br = zr[M - k], bi = -zi[M - k];
                const float sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
                const float wr = s.splitTwiddleRe[k], wi = s.splitTwiddleIm[k];
                const float p = wr * dr - wi * di, q = wr * di + wi * dr;
                xr[k] = 0.5f * (sr + q);
                xi[k] = 0.5f * (si - p);
            }

            Spectrum::store (out, 0, { vLoad (xr), vLoad (xi) });
        }

        for (int b = 1; b < M / 4; ++b)
        {
            const cv a { vLoad (zr + 4 * b), vLoad (zi + 4 * b) };
            const int j = M - 4 * b - 3;
            const cv mirror { vReverse (vLoadU (zr + j)), vNeg (vReverse (vLoadU (zi + j))) };
            const cv sum = cAdd (a, mirror), diff = cSub (a, mirror);
            const cv wd = cMul ({ vLoad (s.splitTwiddleRe + 4 * b), vLoad (s.splitTwiddleIm + 4 * b) }, diff);
            Spectrum::store (out, b, { vMul (half, vAdd (sum.re, wd.im)), vMul (half, vSub (sum.im, wd.re)) });
        }
    }

    // Real backward: builds conj Z'[k] with Z'[k] = (X[k] + conj X[M-k]) + i conj(W^k) (X[k] - conj X[M-k]),
    // whose unnormalised inverse is N / 2 x 2 x the even/odd sample pairs, into separate re/im arrays.
    template <typename Spectrum>
    void mergeRealSpectrum (const PFFFT_Setup& s, const float* in, float* zr, float* zi) noexcept
    {
        const int M = s.complexLength;

        {
            const cv first = Spectrum::load (in, 0);
            alignas (16) float xr[4], xi[4];
            vStore (xr, first.re);
            vStore (xi, first.im);
            const float dc = xr[0], nyquist = xi[0];

            const auto bin = [&] (int k, float& re, float& im)
            {
                if (k < 4) { re = xr[k]; im = xi[k]; return; }
                const cv block = Spectrum::load (in, k / 4);
                re = lane (block.re, k % 4);
                im = lane (block.im, k % 4);
            };

            alignas (16) float outR[4], outI[4];
            outR[0] = dc + nyquist;
            outI[0] = -(dc - nyquist);

            for (int k = 1; k < 4; ++k)
            {
                float ar, ai, br, bi;
                bin (k, ar, ai);
                bin (M - k, br, bi);
                bi = -bi;
                const float sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
                const float wr = s.splitTwiddleRe[k], wi = s.splitTwiddleIm[k];
                const float p = wr * dr + wi * di, q = wr * di - wi * dr;
                outR[k] = sr - q;
                outI[k] = -(si + p);
            }

            vStore (zr, vLoad (outR));
            vStore (zi, vLoad (outI));
        }

        for (int b = 1; b < M / 4; ++b)
        {
            const cv a = Spectrum::load (in, b);
            const cv m = Spectrum::loadMirror (in, M - 4 * b - 3);
            const cv mirror { m.re, vNeg (m.im) };
            const cv sum = cAdd (a, mirror), diff = cSub (a, mirror);
            const v4 wr = vLoad (s.splitTwiddleRe + 4 * b), wi = vLoad (s.splitTwiddleIm + 4 * b);
            const v4 p = vAdd (vMul (wr, diff.re), vMul (wi, diff.im));
            const v4 q = vSub (vMul (wr, diff.im), vMul (wi, diff.re));
            vStore (zr + 4 * b, vSub (sum.re, q));
            vStore (zi + 4 * b, vNeg (vAdd (sum.im, p)));
        }
    }

    //==============================================================================================
    // Runs the lane passes over the complex length, reading the first pass through `load`.
    template <typename Loader>
    void runPasses (const PFFFT_Setup& s, Loader load, float* const* dest) noexcept
    {
        const int L = s.laneLength;
        int Ns = 1;

        for (int pass = 0; pass < s.ifac[1]; ++pass)
        {
            const int radix = s.ifac[2 + pass];
            const float* tw = s.twiddle + 4 * s.passTwiddleOffset[pass];

            if (pass == 0)
                runPass (radix, load, dest[pass], L, Ns, tw);
            else
                runPass (radix, LoadSplit<false> { dest[pass - 1] }, dest[pass], L, Ns, tw);

            Ns *= radix;
        }
    }

    // work holds as many floats as the data and is never null here.
    inline void transform (const PFFFT_Setup& s, const float* input, float* output, float* work,
                           pffft_direction_t direction, bool ordered) noexcept
    {
        const bool isReal = s.transform == PFFFT_REAL;
        const int numFloats = isReal ? s.N : 2 * s.N;

        // Every step reads one buffer and writes the other. Count back from the output so that the
        // last step lands there; when the first step would then overwrite an in-place input, start
        // in the work buffer and copy at the end.
        const int numPasses = s.ifac[1];
        const int numSteps = numPasses + 1 + (isReal ? 1 : 0);
        float* dest[16];
        bool flip = false;

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            for (int step = 0; step < numSteps; ++step)
                dest[step] = (((numSteps - 1 - step) % 2 == 0) != flip) ? output : work;

            if (dest[0] != input)
                break;

            flip = true;
        }

        const float* result = nullptr;

        if (isReal && direction == PFFFT_FORWARD)
        {
            runPasses (s, LoadInterleaved<false> { input }, dest);
            float* zr = dest[numPasses];
            float* zi = zr + s.complexLength;
            joinLanes (s, numPasses > 0 ? dest[numPasses - 1] : input, StoreFullySplit { zr, zi });
            float* out = dest[numPasses + 1];

            if (ordered)
                splitRealSpectrum<CanonicalSpectrum> (s, zr, zi, out);
            else
                splitRealSpectrum<InternalSpectrum> (s, zr, zi, out);

            result = out;
        }
        else if (isReal)
        {
            float* zr = dest[0];
            float* zi = zr + s.complexLength;

            if (ordered)
                mergeRealSpectrum<CanonicalSpectrum> (s, input, zr, zi);
            else
                mergeRealSpectrum<InternalSpectrum> (s, input, zr, zi);

            runPasses (s, LoadFullySplit { zr, zi }, dest + 1);
            float* out = dest[numPasses + 1];
            joinLanes (s, dest[numPasses], StoreInterleaved<true> { out });
            result = out;
        }
        else
        {
            if (direction == PFFFT_FORWARD)
                runPasses (s, LoadInterleaved<false> { input }, dest);
            else if (ordered)
                runPasses (s, LoadInterleaved<true> { input }, dest);
            else
                runPasses (s, LoadSplit<true> { input }, dest);

            float* out = dest[numPasses];
            const float* lanes = dest[numPasses - 1];

            if (direction == PFFFT_BACKWARD)
                joinLanes (s, lanes, StoreInterleaved<true> { out });
            else if (ordered)
                joinLanes (s, lanes, StoreInterleaved<false> { out });
            else
                joinLanes (s, lanes, StoreSplit { out });

            result = out;
        }

        if (result != output)
            std::memcpy (output, result, sizeof (float) * (size_t) numFloats);
    }
}
