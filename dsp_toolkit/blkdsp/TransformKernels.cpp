#include "dsp_toolkit/blkdsp/TransformKernels.h"

#include "dsp_toolkit/blkdsp/TransformKernelsBody.h"

namespace icstdsp
{

namespace kernels_portable
{
ICSTDSP_KERNEL_ROUTINES (ICSTDSP_KERNEL_ENTRY)
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_ENTRY)
}

bool transformKernelsUseAvx() noexcept
{
    static const bool avx = []
    {
        __builtin_cpu_init();    // may run before the constructors that would do this
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return avx;
}

// The exported names: the AVX copy where the processor has it, else the portable one. Both give the
// same results bit for bit.
#define ICSTDSP_KERNEL_DISPATCH(kind, name)                                                         \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (double)                            \
    {                                                                                               \
        return transformKernelsUseAvx() ? kernels_avx::name ICSTDSP_KERNEL_ARGS_##kind                \
                                        : kernels_portable::name ICSTDSP_KERNEL_ARGS_##kind;          \
    }                                                                                               \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (float)                             \
    {                                                                                               \
        return transformKernelsUseAvx() ? kernels_avx::name ICSTDSP_KERNEL_ARGS_##kind                \
                                        : kernels_portable::name ICSTDSP_KERNEL_ARGS_##kind;          \
    }

ICSTDSP_KERNEL_ROUTINES (ICSTDSP_KERNEL_DISPATCH)
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_DISPATCH)

} // namespace icstdsp
