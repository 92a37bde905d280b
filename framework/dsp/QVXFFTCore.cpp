/*
 * Builds FFT setups and runs transforms on them. pffft_new_setup factors a quarter of N into pass
 * radices and fills one memory block with twiddles, which the kernels later only read. Both
 * transform entry points go through transformInternal, which finds a work buffer and picks the
 * AVX2 or portable kernels for that call. Reordering and convolution take finished spectra and
 * always use the portable vectors. A spectrum must go back through the entry point that matches
 * its order, or be converted by pffft_zreorder first.
 */
#include "framework/dsp/QVXFFTCore.h"

#include "framework/dsp/QVXFFTCoreSetup.h"

#define QVX_FFT_KERNEL_NAMESPACE QVXFFTPortableKernels
#include "framework/dsp/QVXFFTKernels.h"
#undef QVX_FFT_KERNEL_NAMESPACE

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The setup code, the reordering and the convolution use the portable vector set.
using namespace QVXFFTPortableKernels;

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Splits n into the radices 2, 3, 4 and 5, tried in the given order; a 2 that is not the first
    // factor moves to the front (a twiddle-free first pass). False when n has another prime factor.
    bool factorise (int n, const int* trials, int numTrials, int* ifac)
    {
        int remaining = n, count = 0;

        for (int t = 0; t < numTrials && remaining > 1; ++t)
        {
            const int factor = trials[t];
            while (remaining % factor == 0)
            {
                // ifac has 15 slots, two of them for the length and the count, which leaves room
                // for 13 radices.
                if (count >= 13)
                    return false;

                remaining /= factor;
                ifac[2 + count] = factor;
                ++count;

                // A length of 8 with the real trials gives 4, then 2, and ends as 2, 4. The shift
                // runs from the end so that no radix is overwritten before it has moved.
                if (factor == 2 && count > 1)
                {
                    for (int i = count - 1; i > 0; --i)
                        ifac[2 + i] = ifac[1 + i];
                    ifac[2] = 2;
                }
            }
        }

        ifac[0] = n;
        ifac[1] = count;
        return remaining == 1;
    }


    std::atomic<bool> wideKernelsAllowed { true };

    bool cpuHasAvx2AndFma() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        // The CPU is queried once; later calls read the stored answer.
        static const bool supported = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        return supported;
       #else
        return false;
       #endif
    }

    constexpr int stackWorkFloats = 8192;

    void transformInternal (const PFFFT_Setup* setup, const float* input, float* output, float* work,
                            pffft_direction_t direction, bool ordered)
    {
        if (setup == nullptr || input == nullptr || output == nullptr)
            return;

        // A complex number takes two floats, so 8192 real points still fit the stack buffer while
        // 8192 complex points need 16384 floats and go to the heap.
        const int numFloats = setup->transform == PFFFT_REAL ? setup->N : 2 * setup->N;

        alignas (64) float stackWork[stackWorkFloats];
        // Frees the heap buffer on return; it stays null when the stack or the caller's buffer is
        // used.
        std::unique_ptr<float, void (*) (void*)> heapWork { nullptr, pffft_aligned_free };

        if (work == nullptr)
        {
            if (numFloats <= stackWorkFloats)
            {
                work = stackWork;
            }
            else
            {
                heapWork.reset (static_cast<float*> (pffft_aligned_malloc (sizeof (float) * (size_t) numFloats)));
                work = heapWork.get();
                // Without memory the transform is skipped and output keeps its old contents.
                if (work == nullptr)
                    return;
            }
        }

        if (pffft_wide_kernels_active())
            QVXFFTAvx2::transform (*setup, input, output, work, direction, ordered);
        else
            QVXFFTPortableKernels::transform (*setup, input, output, work, direction, ordered);
    }
}

bool pffft_wide_kernels_active()
{
    // Relaxed order is enough because the flag publishes no other data: both kernel sets read the
    // same setup tables.
    return QVXFFTAvx2::isCompiled() && cpuHasAvx2AndFma() && wideKernelsAllowed.load (std::memory_order_relaxed);
}

void pffft_allow_wide_kernels (bool allowed)
{
    // A transform reads the flag once at its start, so one already running finishes with the
    // kernels it chose.
    wideKernelsAllowed.store (allowed, std::memory_order_relaxed);
}

//==================================================================================================
void* pffft_aligned_malloc (size_t numBytes)
{
    // The 64 spare bytes cover the alignment step and the saved pointer. With raw at 0x1010 the
    // block starts at 0x1040 and raw is kept at 0x1038.
    void* raw = std::malloc (numBytes + 64);
    if (raw == nullptr)
        return nullptr;

    // Round down to 64, then step a whole 64 up: at least 8 bytes free before the block for `raw`.
    auto address = (reinterpret_cast<uintptr_t> (raw) & ~(uintptr_t) 63) + 64;
    auto* aligned = reinterpret_cast<void*> (address);
    std::memcpy (static_cast<char*> (aligned) - sizeof (void*), &raw, sizeof (void*));
    return aligned;
}

void pffft_aligned_free (void* pointer)
{
    if (pointer == nullptr)
        return;

    // Reads back the address saved just before the block, so only pointers from
    // pffft_aligned_malloc may come here.
    void* raw = nullptr;
    std::memcpy (&raw, static_cast<char*> (pointer) - sizeof (void*), sizeof (void*));
    std::free (raw);
}

int pffft_simd_size()
{
    return simdSize;
}

PFFFT_Setup* pffft_new_setup (int N, pffft_transform_t transform)
{
    const bool isReal = transform == PFFFT_REAL;

    // The real join works on groups of 32 floats (N / 32 groups) and the complex join on 16
    // points, so N must fill whole groups.
    if (N <= 0 || (isReal && N % 32 != 0) || (! isReal && N % 16 != 0))
        return nullptr;

    auto setup = std::make_unique<PFFFT_Setup>();
    auto& s = *setup;
    s.N = N;
    s.transform = transform;
    s.laneLength = N / 4;
    s.Ncvec = (isReal ? N / 2 : N) / simdSize;

    static constexpr int realTrials[] { 4, 2, 3, 5 };
    static constexpr int complexTrials[] { 5, 3, 4, 2 };

    // The unique_ptr deletes the setup on this path; no table has been allocated yet.
    if (! factorise (s.laneLength, isReal ? realTrials : complexTrials, 4, s.ifac))
        return nullptr;

    // Table sizes in floats: lane twiddles 24 per group of four k; pass twiddles per pass of radix P
    // after Ns points: complex 2 (P - 1) vectors per k < Ns, real 2 (P - 1) floats per k <= Ns / 2.
    const int laneTwiddleFloats = 6 * s.Ncvec;
    int passFloats = 0, Ns = 1;

    for (int pass = 0; pass < s.ifac[1]; ++pass)
    {
        const int P = s.ifac[2 + pass];
        s.passTwiddleOffset[pass] = passFloats;
        // For a real N of 32 the lane length is 8 with radices 2, 4: the passes take 2 * 1 * 1 = 2
        // and 2 * 3 * 2 = 12 floats, at offsets 0 and 2.
        passFloats += isReal ? 2 * (P - 1) * (Ns / 2 + 1) : 8 * (P - 1) * Ns;
        Ns *= P;
    }

    s.data = static_cast<float*> (pffft_aligned_malloc (sizeof (float) * (size_t) (laneTwiddleFloats + passFloats)));
    if (s.data == nullptr)
        return nullptr;

    s.e = s.data;
    // The lane table is a multiple of 24 floats long, so the pass twiddles also start on a 16-byte
    // boundary, which the aligned loads of the complex passes need.
    s.twiddle = s.data + laneTwiddleFloats;

    for (int k = 0; k < s.Ncvec; ++k)
    {
        // Group i holds four k, one per lane j. For k = 5 that is group 1, lane 1, so cos of W^k
        // goes to float 25 and sin to float 29.
        const int i = k / 4, j = k % 4;

        for (int m = 0; m < 3; ++m)
        {
            const double angle = -twoPi * (m + 1) * k / N;
            s.e[(2 * (3 * i + m)) * 4 + j] = (float) std::cos (angle);
            s.e[(2 * (3 * i + m) + 1) * 4 + j] = (float) std::sin (angle);
        }
    }

    // The sizing loop left Ns at the lane length; this loop must repeat its steps so that each
    // table matches its offset.
    Ns = 1;
    for (int pass = 0; pass < s.ifac[1]; ++pass)
    {
        const int P = s.ifac[2 + pass];
        float* tw = s.twiddle + s.passTwiddleOffset[pass];

        if (isReal)
        {
            // Half of the k are enough, because a real sub-transform's upper half is the conjugate
            // of its lower half.
            for (int k = 0; k <= Ns / 2; ++k)
                for (int r = 1; r < P; ++r)
                {
                    const double angle = -twoPi * r * k / (Ns * P);
                    tw[2 * (k * (P - 1) + r - 1)] = (float) std::cos (angle);
                    tw[2 * (k * (P - 1) + r - 1) + 1] = (float) std::sin (angle);
                }
        }
        else
        {
            for (int k = 0; k < Ns; ++k)
                for (int r = 1; r < P; ++r)
                {
                    const double angle = -twoPi * r * k / (Ns * P);
                    float* slot = tw + 8 * ((P - 1) * k + (r - 1));
                    // The four lanes run the same transform on different data, so each twiddle is
                    // repeated four times to be loaded as a vector.
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        slot[lane] = (float) std::cos (angle);
                        slot[4 + lane] = (float) std::sin (angle);
                    }
                }
        }

        Ns *= P;
    }

    // Ownership passes to the caller, who gives it back through pffft_destroy_setup.
    return setup.release();
}

void pffft_destroy_setup (PFFFT_Setup* setup)
{
    if (setup == nullptr)
        return;

    pffft_aligned_free (setup->data);
    delete setup;
}

void pffft_transform (const PFFFT_Setup* setup, const float* input, float* output, float* work, pffft_direction_t direction)
{
    transformInternal (setup, input, output, work, direction, false);
}

void pffft_transform_ordered (const PFFFT_Setup* setup, const float* input, float* output, float* work, pffft_direction_t direction)
{
    transformInternal (setup, input, output, work, direction, true);
}

void pffft_zreorder (const PFFFT_Setup* setup, const float* input, float* output, pffft_direction_t direction)
{
    if (setup == nullptr)
        return;

    if (setup->transform == PFFFT_REAL)
    {
        if (direction == PFFFT_FORWARD)
            realToCanonical (*setup, input, output);
        else
            realFromCanonical (*setup, input, output);
        return;
    }

    // Internal order keeps four real parts, then four imaginary parts. Forward turns (1 2 3 4), (5
    // 6 7 8) into (1 5 2 6), (3 7 4 8); backward undoes it.
    for (int b = 0; b < setup->Ncvec; ++b)
    {
        const v4 x = vLoad (input + 8 * b), y = vLoad (input + 8 * b + 4);
        v4 first, second;

        if (direction == PFFFT_FORWARD)
            vInterleave (x, y, first, second);
        else
            vUninterleave (x, y, first, second);

        vStore (output + 8 * b, first);
        vStore (output + 8 * b + 4, second);
    }
}

void pffft_zconvolve_accumulate (const PFFFT_Setup* setup, const float* a, const float* b, float* ab, float scaling)
{
    if (setup == nullptr)
        return;

    const bool isReal = setup->transform == PFFFT_REAL;
    // Worked out before the loop, which overwrites ab[0] and ab[4]. In a real spectrum these hold
    // two separate real bins, not one complex number: DC 2 and 4 with Nyquist 3 and 5 must give 8
    // and 15, but the complex product gives -7 and 22.
    const float dc = ab[0] + a[0] * b[0] * scaling;
    const float nyquist = ab[4] + a[4] * b[4] * scaling;
    const v4 scale = vSet1 (scaling);

    for (int block = 0; block < setup->Ncvec; ++block)
    {
        const cv x { vLoad (a + 8 * block), vLoad (a + 8 * block + 4) };
        const cv y { vLoad (b + 8 * block), vLoad (b + 8 * block + 4) };
        const cv product = cScale (cMul (x, y), scale);
        vStore (ab + 8 * block, vAdd (vLoad (ab + 8 * block), product.re));
        vStore (ab + 8 * block + 4, vAdd (vLoad (ab + 8 * block + 4), product.im));
    }

    // Puts the two real products back; a complex spectrum keeps the loop's result, since there
    // both floats belong to bin 0.
    if (isReal)
    {
        ab[0] = dc;
        ab[4] = nyquist;
    }
}

int pffft_setup_size (const PFFFT_Setup* setup)        { return setup != nullptr ? setup->N : 0; }
int pffft_setup_ncvec (const PFFFT_Setup* setup)       { return setup != nullptr ? setup->Ncvec : 0; }
int pffft_setup_num_factors (const PFFFT_Setup* setup) { return setup != nullptr ? setup->ifac[1] : 0; }
const int* pffft_setup_factors (const PFFFT_Setup* setup) { return setup != nullptr ? setup->ifac + 2 : nullptr; }

void validate_pffft_simd()
{
    alignas (16) float inputs[16];
    for (int i = 0; i < 16; ++i)
        inputs[i] = (float) i;

    const v4 a0 = vLoad (inputs), a1 = vLoad (inputs + 4), a2 = vLoad (inputs + 8), a3 = vLoad (inputs + 12);

    const auto print = [] (const char* name, v4 v)
    {
        // Aligned because vStore needs a 16-byte boundary.
        alignas (16) float f[4];
        vStore (f, v);
        std::printf ("%s=[%2g %2g %2g %2g]\n", name, (double) f[0], (double) f[1], (double) f[2], (double) f[3]);
    };

    print ("VZERO", vZero());
    print ("VADD(4:7,8:11)", vAdd (a1, a2));
    print ("VMUL(4:7,8:11)", vMul (a1, a2));
    // The first lane should read 4 * 8 + 12 = 44.
    print ("VMADD(4:7,8:11,12:15)", vMadd (a1, a2, a3));

    v4 lo, hi;
    vInterleave (a1, a2, lo, hi);
    print ("INTERLEAVE2(4:7,8:11) lo", lo);
    print ("INTERLEAVE2(4:7,8:11) hi", hi);
    vUninterleave (a1, a2, lo, hi);
    print ("UNINTERLEAVE2(4:7,8:11) even", lo);
    print ("UNINTERLEAVE2(4:7,8:11) odd", hi);
    print ("LD_PS1(15)", vSet1 (15.0f));
    // Takes the low half of the second vector and the high half of the first: 8 9 6 7.
    print ("VSWAPHL(4:7,8:11)", vSwapHalves (a1, a2));

    // vTranspose works in place, so it gets copies. Row 0 becomes 0 4 8 12.
    v4 t0 = a0, t1 = a1, t2 = a2, t3 = a3;
    vTranspose (t0, t1, t2, t3);
    print ("VTRANSPOSE4(0:15) row0", t0);
    print ("VTRANSPOSE4(0:15) row1", t1);
    print ("VTRANSPOSE4(0:15) row2", t2);
    print ("VTRANSPOSE4(0:15) row3", t3);
    (void) vLane0 (a0);
}
