// The transform kernels: four-float vectors, the radix passes, the lane join and the real split.
// Included by the portable translation unit and by one compiled for AVX2 with FMA, each placing it
// in its own namespace (QVX_FFT_KERNEL_NAMESPACE), so the two builds never share a symbol. Nothing
// here may instantiate a template from outside this namespace: the linker could otherwise keep the
// AVX2 copy for everyone.

#include "framework/dsp/QVXFFTCoreSetup.h"

#include <cstring>
#include <initializer_list>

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
    inline void vStoreU (float* p, v4 a) noexcept      { _mm_storeu_ps (p, a); }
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
    inline void vStoreU (float* p, v4 a) noexcept      { vStore (p, a); }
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
    // Real transforms. Lane j of input vector n holds sample 4n + j, so each lane carries one of four
    // decimated sequences y_j of length L = N / 4, all transformed at once by real radix passes; a
    // radix-4 step then joins them: X[k + qL] = sum_j W^(jk) (-i)^(jq) Y_j[k], W = exp(-2 pi i / N).
    //
    // Between passes the lane data is a row of sub-transforms, each of length n stored half-complex
    // in n vectors: Re A[0]; Re A[m], Im A[m] at 2m - 1, 2m for 0 < m < n / 2; Re A[n / 2] at n - 1
    // when n is even. A forward pass of radix P turns the P sub-transforms t + rM (r = 0 .. P - 1)
    // of length Ns into sub-transform t of length P Ns (decimation in time, twiddles W_(P Ns)^(rk));
    // the backward pass undoes it, unnormalised. Twiddles: cos, sin of -2 pi r k / (P Ns) for
    // k = 0 .. Ns / 2 and r = 1 .. P - 1, one pair of floats each.

    // A[m] of a half-complex sub-transform of length n, for 0 <= m <= n / 2.
    inline cv loadHalfComplex (const float* sub, int n, int m) noexcept
    {
        if (m == 0)
            return { vLoad (sub), vZero() };
        if (2 * m == n)
            return { vLoad (sub + 4 * (n - 1)), vZero() };
        return { vLoad (sub + 4 * (2 * m - 1)), vLoad (sub + 4 * 2 * m) };
    }

    // A[m] for any 0 <= m < n: above n / 2 it is the conjugate of A[n - m].
    inline cv loadHermitian (const float* sub, int n, int m) noexcept
    {
        if (2 * m <= n)
            return loadHalfComplex (sub, n, m);
        const cv c = loadHalfComplex (sub, n, n - m);
        return { c.re, vNeg (c.im) };
    }

    // Stores A[m] for any 0 <= m < n (the conjugate at n - m above n / 2; imaginary parts of the
    // real values A[0] and A[n / 2] are dropped).
    inline void storeHermitian (float* sub, int n, int m, cv c) noexcept
    {
        if (m == 0)
            vStore (sub, c.re);
        else if (2 * m == n)
            vStore (sub + 4 * (n - 1), c.re);
        else if (2 * m < n)
        {
            vStore (sub + 4 * (2 * m - 1), c.re);
            vStore (sub + 4 * 2 * m, c.im);
        }
        else
        {
            vStore (sub + 4 * (2 * (n - m) - 1), c.re);
            vStore (sub + 4 * 2 * (n - m), vNeg (c.im));
        }
    }

    inline cv twiddle (const float* tw, int index) noexcept
    {
        return { vSet1 (tw[2 * index]), vSet1 (tw[2 * index + 1]) };
    }

    // The DFT of P real vectors a[0 .. P - 1] stored as the outputs 0 <= m <= P / 2 of the k = 0
    // column: m at q Ns (Ns = stride), real at 0 and, for even P, at n / 2 (position n - 1).
    template <int P>
    inline void realColumnZero (const v4* a, float* dst, int Ns) noexcept
    {
        const int n = P * Ns;

        if constexpr (P == 2)
        {
            vStore (dst, vAdd (a[0], a[1]));
            vStore (dst + 4 * (n - 1), vSub (a[0], a[1]));
        }
        else if constexpr (P == 4)
        {
            const v4 s02 = vAdd (a[0], a[2]), s13 = vAdd (a[1], a[3]);
            vStore (dst, vAdd (s02, s13));
            vStore (dst + 4 * (2 * Ns - 1), vSub (a[0], a[2]));
            vStore (dst + 4 * 2 * Ns, vSub (a[3], a[1]));
            vStore (dst + 4 * (n - 1), vSub (s02, s13));
        }
        else
        {
            cv c[(size_t) P];
            for (int r = 0; r < P; ++r)
                c[r] = { a[r], vZero() };
            butterfly<P> (c);
            vStore (dst, c[0].re);
            for (int q = 1; 2 * q < P; ++q)
            {
                vStore (dst + 4 * (2 * q * Ns - 1), c[q].re);
                vStore (dst + 4 * 2 * q * Ns, c[q].im);
            }
        }
    }

    template <int P>
    void realForwardPass (const float* in, float* out, int L, int Ns, const float* tw) noexcept
    {
        const int n = P * Ns, M = L / n;
        cv a[(size_t) P];

        for (int t = 0; t < M; ++t)
        {
            const float* src[(size_t) P];
            for (int r = 0; r < P; ++r)
                src[r] = in + 4 * (t + r * M) * Ns;
            float* dst = out + 4 * t * n;

            // k = 0: real inputs, no twiddles.
            {
                v4 x[(size_t) P];
                for (int r = 0; r < P; ++r)
                    x[r] = vLoad (src[r]);
                realColumnZero<P> (x, dst, Ns);
            }

            // 0 < k < Ns / 2: outputs k + q Ns lie below n / 2 for 2q + 1 <= P, above it otherwise.
            for (int k = 1; 2 * k < Ns; ++k)
            {
                for (int r = 0; r < P; ++r)
                    a[r] = { vLoad (src[r] + 4 * (2 * k - 1)), vLoad (src[r] + 4 * 2 * k) };
                for (int r = 1; r < P; ++r)
                    a[r] = cMul (a[r], twiddle (tw, k * (P - 1) + r - 1));
                butterfly<P> (a);

                for (int q = 0; q < P; ++q)
                {
                    if (2 * q + 1 <= P)
                    {
                        const int m = k + q * Ns;
                        vStore (dst + 4 * (2 * m - 1), a[q].re);
                        vStore (dst + 4 * 2 * m, a[q].im);
                    }
                    else
                    {
                        const int m = (P - q) * Ns - k;
                        vStore (dst + 4 * (2 * m - 1), a[q].re);
                        vStore (dst + 4 * 2 * m, vNeg (a[q].im));
                    }
                }
            }

            // k = Ns / 2 (even Ns): real inputs; outputs Ns (2q + 1) / 2, the upper half mirrors the lower.
            if (Ns % 2 == 0)
            {
                const int k = Ns / 2;
                for (int r = 0; r < P; ++r)
                    a[r] = { vLoad (src[r] + 4 * (Ns - 1)), vZero() };
                for (int r = 1; r < P; ++r)
                    a[r] = cMul (a[r], twiddle (tw, k * (P - 1) + r - 1));
                butterfly<P> (a);

                for (int q = 0; 2 * q + 1 <= P; ++q)
                {
                    const int m = k + q * Ns;
                    if (2 * m == n)
                        vStore (dst + 4 * (n - 1), a[q].re);
                    else
                    {
                        vStore (dst + 4 * (2 * m - 1), a[q].re);
                        vStore (dst + 4 * 2 * m, a[q].im);
                    }
                }
            }
        }
    }

    template <int P>
    void realBackwardPass (const float* in, float* out, int L, int Ns, const float* tw) noexcept
    {
        const int n = P * Ns, M = L / n;
        cv a[(size_t) P];

        for (int t = 0; t < M; ++t)
        {
            const float* src = in + 4 * t * n;
            float* dst[(size_t) P];
            for (int r = 0; r < P; ++r)
                dst[r] = out + 4 * (t + r * M) * Ns;

            for (int k = 0; 2 * k <= Ns; ++k)
            {
                const bool edge = k == 0 || 2 * k == Ns;

                // The inverse DFT of radix P as the conjugate of the forward one of the conjugates.
                for (int q = 0; q < P; ++q)
                {
                    cv z;
                    if (edge)
                        z = loadHermitian (src, n, k + q * Ns);
                    else if (2 * q + 1 <= P)
                        z = { vLoad (src + 4 * (2 * (k + q * Ns) - 1)), vLoad (src + 4 * 2 * (k + q * Ns)) };
                    else
                    {
                        const int m = (P - q) * Ns - k;
                        z = { vLoad (src + 4 * (2 * m - 1)), vNeg (vLoad (src + 4 * 2 * m)) };
                    }
                    a[q] = { z.re, vNeg (z.im) };
                }

                butterfly<P> (a);

                for (int r = 0; r < P; ++r)
                {
                    cv c { a[r].re, vNeg (a[r].im) };
                    if (k > 0 && r > 0)
                    {
                        const cv w = twiddle (tw, k * (P - 1) + r - 1);
                        c = cMul (c, { w.re, vNeg (w.im) });
                    }

                    if (edge)
                        storeHermitian (dst[r], Ns, k, c);
                    else
                    {
                        vStore (dst[r] + 4 * (2 * k - 1), c.re);
                        vStore (dst[r] + 4 * 2 * k, c.im);
                    }
                }
            }
        }
    }

    template <bool Forward>
    void runRealPass (int radix, const float* in, float* out, int L, int Ns, const float* tw) noexcept
    {
        switch (radix)
        {
            case 2: Forward ? realForwardPass<2> (in, out, L, Ns, tw) : realBackwardPass<2> (in, out, L, Ns, tw); break;
            case 3: Forward ? realForwardPass<3> (in, out, L, Ns, tw) : realBackwardPass<3> (in, out, L, Ns, tw); break;
            case 4: Forward ? realForwardPass<4> (in, out, L, Ns, tw) : realBackwardPass<4> (in, out, L, Ns, tw); break;
            case 5: Forward ? realForwardPass<5> (in, out, L, Ns, tw) : realBackwardPass<5> (in, out, L, Ns, tw); break;
            default: break;
        }
    }

    //==============================================================================================
    // The real spectrum in internal order: group g (k = 4g .. 4g + 3 in the lanes, g < L / 8) holds
    // eight vectors, the real and imaginary parts of X[k], X[k + L], X[k + 2L] and X[k + 3L]. The
    // last two are the conjugates of X[2L - k] and X[L - k]. In lane 0 of group 0 (k = 0): DC in the
    // first float, Nyquist in the second vector's first float, X[L / 2] and X[3L / 2] in place of
    // X[2L] and X[3L].

    // Y_j[k] for the four k of group g, lanes = k (after the transpose), from the lane spectra.
    inline void loadLaneGroup (const float* lanes, int g, cv* y) noexcept
    {
        v4 r[4], i[4];
        for (int kk = 0; kk < 4; ++kk)
        {
            const int k = 4 * g + kk;
            r[kk] = k == 0 ? vLoad (lanes) : vLoad (lanes + 4 * (2 * k - 1));
            i[kk] = k == 0 ? vZero() : vLoad (lanes + 4 * 2 * k);
        }
        vTranspose (r[0], r[1], r[2], r[3]);
        vTranspose (i[0], i[1], i[2], i[3]);
        for (int j = 0; j < 4; ++j)
            y[j] = { r[j], i[j] };
    }

    inline void storeLaneGroup (float* lanes, int g, const cv* y) noexcept
    {
        v4 r[4] = { y[0].re, y[1].re, y[2].re, y[3].re }, i[4] = { y[0].im, y[1].im, y[2].im, y[3].im };
        vTranspose (r[0], r[1], r[2], r[3]);
        vTranspose (i[0], i[1], i[2], i[3]);
        for (int kk = 0; kk < 4; ++kk)
        {
            const int k = 4 * g + kk;
            if (k == 0)
                vStore (lanes, r[kk]);
            else
            {
                vStore (lanes + 4 * (2 * k - 1), r[kk]);
                vStore (lanes + 4 * 2 * k, i[kk]);
            }
        }
    }

    inline cv laneTwiddle (const PFFFT_Setup& s, int g, int j) noexcept
    {
        const float* e = s.e + 24 * g + 8 * (j - 1);
        return { vLoad (e), vLoad (e + 4) };
    }

    // The four X[k / 2 + qL] at k = L (the lanes' real middle values h_j): q = 0 and 1 are kept.
    struct MiddleBins
    {
        float re0, im0, re1, im1;
    };

    inline MiddleBins middleBinsForward (const float* h) noexcept
    {
        // W^(L / 2) = exp(-i pi / 4): X[L/2] = sum_j w^j h_j, X[3L/2] = sum_j (-i w)^j h_j.
        constexpr float c = 0.70710678118654752440f;
        return { h[0] + c * (h[1] - h[3]), -c * (h[1] + h[3]) - h[2],
                 h[0] - c * (h[1] - h[3]), -c * (h[1] + h[3]) + h[2] };
    }

    inline void middleBinsBackward (const MiddleBins& x, float* h) noexcept
    {
        // 4 h_j = Re (conj (w^j) sum_q Z_q i^(jq)) with Z = (X[L/2], X[3L/2], conj X[3L/2], conj X[L/2]).
        constexpr float c = 0.70710678118654752440f;
        const float sr = x.re0 + x.re1, dr = x.re0 - x.re1, si = x.im0 + x.im1, di = x.im0 - x.im1;
        h[0] = 2.0f * sr;
        h[1] = 2.0f * c * (dr - si);
        h[2] = -2.0f * di;
        h[3] = -2.0f * c * (dr + si);
    }

    // One group of the internal order, z[q] = X[k + qL] for k = 4g .. 4g + 3, to and from the
    // canonical order ([DC, Nyquist, X(1).re, X(1).im, ...]). In group 0 the lane of k = 0 is left
    // to the callers (DC and Nyquist share bin 0's pair, the middle bins have their own places).
    inline void storeGroupCanonical (float* out, int L, int g, const cv* z) noexcept
    {
        v4 lo, hi;

        // X[k] and X[k + L]: four consecutive bins each.
        vInterleave (z[0].re, z[0].im, lo, hi);
        vStore (out + 8 * g, lo);
        vStore (out + 8 * g + 4, hi);
        vInterleave (z[1].re, z[1].im, lo, hi);
        vStore (out + 2 * L + 8 * g, lo);
        vStore (out + 2 * L + 8 * g + 4, hi);

        // conj X[k + 2L] is X[2L - k], conj X[k + 3L] is X[L - k]: four bins downwards from top.
        for (int q = 2; q < 4; ++q)
        {
            const int top = (q == 2 ? 2 * L : L) - 4 * g;
            const v4 re = vReverse (z[q].re), im = vReverse (vNeg (z[q].im));

            if (g > 0)
            {
                vInterleave (re, im, lo, hi);
                vStoreU (out + 2 * (top - 3), lo);
                vStoreU (out + 2 * (top - 3) + 4, hi);
            }
            else
            {
                alignas (16) float r[4], i[4];
                vStore (r, re);
                vStore (i, im);
                for (int lane = 0; lane < 3; ++lane)   // bins top - 3 .. top - 1; lane 3 is k = 0
                {
                    out[2 * (top - 3 + lane)] = r[lane];
                    out[2 * (top - 3 + lane) + 1] = i[lane];
                }
            }
        }
    }

    inline void loadGroupCanonical (const float* in, int L, int g, cv* z) noexcept
    {
        vUninterleave (vLoad (in + 8 * g), vLoad (in + 8 * g + 4), z[0].re, z[0].im);
        vUninterleave (vLoad (in + 2 * L + 8 * g), vLoad (in + 2 * L + 8 * g + 4), z[1].re, z[1].im);

        for (int q = 2; q < 4; ++q)
        {
            const int top = (q == 2 ? 2 * L : L) - 4 * g;

            if (g > 0)
            {
                v4 re, im;
                vUninterleave (vLoadU (in + 2 * (top - 3)), vLoadU (in + 2 * (top - 3) + 4), re, im);
                z[q] = { vReverse (re), vNeg (vReverse (im)) };
            }
            else
            {
                alignas (16) float r[4] {}, i[4] {};
                for (int lane = 1; lane < 4; ++lane)   // k = lane is the bin top - lane
                {
                    r[lane] = in[2 * (top - lane)];
                    i[lane] = -in[2 * (top - lane) + 1];
                }
                z[q] = { vLoad (r), vLoad (i) };
            }
        }
    }

    // The special values of group 0's lane 0 in internal order: DC at 0, Nyquist at 4, X[L / 2] at
    // 16 and 20, X[3L / 2] at 24 and 28. In canonical order DC and Nyquist are floats 0 and 1 and
    // the middle bins floats L, L + 1 and 3L, 3L + 1.
    struct Specials
    {
        float dc, nyquist;
        MiddleBins middle;
    };

    inline void putSpecials (float* out, int L, bool canonical, const Specials& x) noexcept
    {
        out[0] = x.dc;
        out[canonical ? 1 : 4] = x.nyquist;
        out[canonical ? L : 16] = x.middle.re0;
        out[canonical ? L + 1 : 20] = x.middle.im0;
        out[canonical ? 3 * L : 24] = x.middle.re1;
        out[canonical ? 3 * L + 1 : 28] = x.middle.im1;
    }

    inline Specials getSpecials (const float* in, int L, bool canonical) noexcept
    {
        return { in[0], in[canonical ? 1 : 4],
                 { in[canonical ? L : 16], in[canonical ? L + 1 : 20], in[canonical ? 3 * L : 24], in[canonical ? 3 * L + 1 : 28] } };
    }

    inline void storeGroupInternal (float* out, int g, const cv* z) noexcept
    {
        for (int q = 0; q < 4; ++q)
        {
            vStore (out + 32 * g + 8 * q, z[q].re);
            vStore (out + 32 * g + 8 * q + 4, z[q].im);
        }
    }

    inline void loadGroupInternal (const float* in, int g, cv* z) noexcept
    {
        for (int q = 0; q < 4; ++q)
            z[q] = { vLoad (in + 32 * g + 8 * q), vLoad (in + 32 * g + 8 * q + 4) };
    }

    // Joins the four lane spectra into the real spectrum, in canonical or internal order.
    inline void realFinalize (const PFFFT_Setup& s, const float* lanes, float* out, bool canonical) noexcept
    {
        const int L = s.laneLength;
        alignas (16) float y0[4];
        vStore (y0, vLoad (lanes));   // Y_j[0], real

        for (int g = 0; g < L / 8; ++g)
        {
            cv y[4];
            loadLaneGroup (lanes, g, y);
            const cv t0 = y[0];
            const cv t1 = cMul (y[1], laneTwiddle (s, g, 1));
            const cv t2 = cMul (y[2], laneTwiddle (s, g, 2));
            const cv t3 = cMul (y[3], laneTwiddle (s, g, 3));

            const cv s02 = cAdd (t0, t2), d02 = cSub (t0, t2);
            const cv s13 = cAdd (t1, t3), d13 = cMulMinusI (cSub (t1, t3));
            const cv z[4] = { cAdd (s02, s13), cAdd (d02, d13), cSub (s02, s13), cSub (d02, d13) };

            if (canonical)
                storeGroupCanonical (out, L, g, z);
            else
                storeGroupInternal (out, g, z);
        }

        alignas (16) float h[4];
        vStore (h, vLoad (lanes + 4 * (L - 1)));
        putSpecials (out, L, canonical, { (y0[0] + y0[2]) + (y0[1] + y0[3]), (y0[0] + y0[2]) - (y0[1] + y0[3]),
                                          middleBinsForward (h) });
    }

    // Splits the real spectrum (canonical or internal order) into the four lane spectra, times 4.
    inline void realPreprocess (const PFFFT_Setup& s, const float* in, float* lanes, bool canonical) noexcept
    {
        const int L = s.laneLength;
        const auto specials = getSpecials (in, L, canonical);

        for (int g = 0; g < L / 8; ++g)
        {
            cv z[4];
            if (canonical)
                loadGroupCanonical (in, L, g, z);
            else
                loadGroupInternal (in, g, z);

            if (g == 0)
            {
                // Lane 0 is k = 0: X[0] = DC, X[L], X[2L] = Nyquist, X[3L] = conj X[L].
                alignas (16) float r[4][4], i[4][4];
                for (int q = 0; q < 4; ++q)
                {
                    vStore (r[q], z[q].re);
                    vStore (i[q], z[q].im);
                }
                r[0][0] = specials.dc;
                i[0][0] = 0.0f;
                r[2][0] = specials.nyquist;
                i[2][0] = 0.0f;
                r[3][0] = r[1][0];
                i[3][0] = -i[1][0];
                for (int q = 0; q < 4; ++q)
                    z[q] = { vLoad (r[q]), vLoad (i[q]) };
            }

            const cv s02 = cAdd (z[0], z[2]), d02 = cSub (z[0], z[2]);
            const cv s13 = cAdd (z[1], z[3]), d13 = cMulI (cSub (z[1], z[3]));
            cv y[4] = { cAdd (s02, s13), cAdd (d02, d13), cSub (s02, s13), cSub (d02, d13) };

            for (int j = 1; j < 4; ++j)
            {
                const cv w = laneTwiddle (s, g, j);
                y[j] = cMul (y[j], { w.re, vNeg (w.im) });
            }

            storeLaneGroup (lanes, g, y);
        }

        alignas (16) float h[4];
        middleBinsBackward (specials.middle, h);
        vStore (lanes + 4 * (L - 1), vLoad (h));
    }

    //==============================================================================================
    // Real spectrum between internal and canonical order.
    inline void realToCanonical (const PFFFT_Setup& s, const float* in, float* out) noexcept
    {
        const int L = s.laneLength;
        for (int g = 0; g < L / 8; ++g)
        {
            cv z[4];
            loadGroupInternal (in, g, z);
            storeGroupCanonical (out, L, g, z);
        }
        putSpecials (out, L, true, getSpecials (in, L, false));
    }

    inline void realFromCanonical (const PFFFT_Setup& s, const float* in, float* out) noexcept
    {
        const int L = s.laneLength;
        for (int g = 0; g < L / 8; ++g)
        {
            cv z[4];
            loadGroupCanonical (in, L, g, z);
            storeGroupInternal (out, g, z);
        }
        putSpecials (out, L, false, getSpecials (in, L, true));
    }

    //==============================================================================================
    // The real transforms, step by step through dest (see transform).
    inline const float* realForward (const PFFFT_Setup& s, const float* input, float* const* dest, bool ordered) noexcept
    {
        const int L = s.laneLength, numPasses = s.ifac[1];
        const float* from = input;
        int Ns = 1;

        for (int pass = 0; pass < numPasses; ++pass)
        {
            const int radix = s.ifac[2 + pass];
            runRealPass<true> (radix, from, dest[pass], L, Ns, s.twiddle + s.passTwiddleOffset[pass]);
            from = dest[pass];
            Ns *= radix;
        }

        realFinalize (s, from, dest[numPasses], ordered);
        return dest[numPasses];
    }

    inline const float* realBackward (const PFFFT_Setup& s, const float* input, float* const* dest, bool ordered) noexcept
    {
        const int L = s.laneLength, numPasses = s.ifac[1];
        realPreprocess (s, input, dest[0], ordered);
        const float* from = dest[0];
        int Ns = L;

        for (int pass = numPasses - 1; pass >= 0; --pass)
        {
            const int radix = s.ifac[2 + pass];
            Ns /= radix;
            runRealPass<false> (radix, from, dest[numPasses - pass], L, Ns, s.twiddle + s.passTwiddleOffset[pass]);
            from = dest[numPasses - pass];
        }

        return from;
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
            const float* tw = s.twiddle + s.passTwiddleOffset[pass];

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
        const int numSteps = numPasses + 1;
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
            result = realForward (s, input, dest, ordered);
        else if (isReal)
            result = realBackward (s, input, dest, ordered);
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
