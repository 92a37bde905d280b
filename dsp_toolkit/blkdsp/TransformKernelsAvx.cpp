// The AVX copy of the transform kernels: the same body as the portable copy, compiled with 256-bit
// registers. The standard headers come first, so only the kernels themselves take the wider target.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// gcc's pragma; clang (the sanitizer build) compiles this copy for the portable target instead.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC target ("avx")
#endif

#include "dsp_toolkit/blkdsp/TransformKernelsBody.h"

namespace icstdsp::kernels_avx
{
ICSTDSP_KERNEL_ROUTINES (ICSTDSP_KERNEL_ENTRY)
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_ENTRY)
}
