#include "framework/dsp/QVXFFTCoreSetup.h"

// The transform kernels compiled with AVX2 and FMA (this file alone gets those flags, on x86-64);
// QVXFFTCore.cpp calls them only when the CPU has both.

#if defined (__AVX2__) && defined (__FMA__)

#define QVX_FFT_KERNEL_NAMESPACE QVXFFTAvx2Kernels
#include "framework/dsp/QVXFFTKernels.h"
#undef QVX_FFT_KERNEL_NAMESPACE

namespace QVXFFTAvx2
{
    bool isCompiled() noexcept { return true; }

    void transform (const PFFFT_Setup& s, const float* input, float* output, float* work,
                    pffft_direction_t direction, bool ordered) noexcept
    {
        QVXFFTAvx2Kernels::transform (s, input, output, work, direction, ordered);
    }
}

#else

namespace QVXFFTAvx2
{
    bool isCompiled() noexcept { return false; }

    void transform (const PFFFT_Setup&, const float*, float*, float*, pffft_direction_t, bool) noexcept {}
}

#endif
