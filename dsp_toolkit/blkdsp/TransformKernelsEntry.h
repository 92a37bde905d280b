#pragma once

// The transform kernels exist twice inside the toolkit, compiled from one body (see
// TransformKernelsBody.h): for the baseline instruction set and for AVX. These are the two copies'
// entry points; the exported functions of TransformKernels.h pick one. Not exported.

namespace icstdsp
{

// Every routine, by the shape of its parameters: L (int n, T* a), F (T* a), S (int n, int isgn,
// T* a), LEAF (int n, int isplt, T* a), TREE (int n, int j, int k, T* a) returning the split flag.
#define ICSTDSP_KERNEL_ROUTINES(X)                                                                  \
    X (S, cdft) X (S, rdft) X (S, ddct) X (S, ddst) X (LEAF, cftleaf) X (TREE, cfttree)              \
    X (L, cftfsub) X (L, cftbsub) X (L, cftmdl1) X (L, cftmdl2) X (L, cftb1st) X (L, cftrec4)        \
    X (L, cftfx41) X (L, bitrv2) X (L, bitrv2conj) X (L, rftfsub) X (L, rftbsub) X (L, dfct)          \
    X (L, dfst) X (L, dctsub) X (L, dstsub) X (L, dctsub4) X (L, dstsub4) X (L, bitrv1)               \
    X (F, cftf161) X (F, cftf162) X (F, cftf081) X (F, cftf082) X (F, cftf040) X (F, cftb040)         \
    X (F, cftx020) X (F, bitrv216) X (F, bitrv216neg) X (F, bitrv208) X (F, bitrv208neg)

// The block transforms' passes over a whole block (internal, for BlockTransforms.cpp; not exported):
// PASS (T* d, int n, T factor), SIGN (T* d, int n).
#define ICSTDSP_BLOCK_PASSES(X) X (PASS, blockScale) X (PASS, blockScaleConjugated) X (SIGN, blockConjugate)

#define ICSTDSP_KERNEL_RET_L void
#define ICSTDSP_KERNEL_RET_F void
#define ICSTDSP_KERNEL_RET_S void
#define ICSTDSP_KERNEL_RET_LEAF void
#define ICSTDSP_KERNEL_RET_TREE int
#define ICSTDSP_KERNEL_PARAMS_L(T) (int n, T* a)
#define ICSTDSP_KERNEL_PARAMS_F(T) (T* a)
#define ICSTDSP_KERNEL_PARAMS_S(T) (int n, int isgn, T* a)
#define ICSTDSP_KERNEL_PARAMS_LEAF(T) (int n, int isplt, T* a)
#define ICSTDSP_KERNEL_PARAMS_TREE(T) (int n, int j, int k, T* a)
#define ICSTDSP_KERNEL_RET_PASS void
#define ICSTDSP_KERNEL_RET_SIGN void
#define ICSTDSP_KERNEL_PARAMS_PASS(T) (T* d, int n, T factor)
#define ICSTDSP_KERNEL_PARAMS_SIGN(T) (T* d, int n)
#define ICSTDSP_KERNEL_ARGS_L (n, a)
#define ICSTDSP_KERNEL_ARGS_F (a)
#define ICSTDSP_KERNEL_ARGS_S (n, isgn, a)
#define ICSTDSP_KERNEL_ARGS_LEAF (n, isplt, a)
#define ICSTDSP_KERNEL_ARGS_TREE (n, j, k, a)
#define ICSTDSP_KERNEL_ARGS_PASS (d, n, factor)
#define ICSTDSP_KERNEL_ARGS_SIGN (d, n)

#define ICSTDSP_KERNEL_DECLARE(kind, name)                                                          \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (double);                           \
    ICSTDSP_KERNEL_RET_##kind name ICSTDSP_KERNEL_PARAMS_##kind (float);

namespace kernels_portable
{
ICSTDSP_KERNEL_ROUTINES (ICSTDSP_KERNEL_DECLARE)
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_DECLARE)
}

namespace kernels_avx
{
ICSTDSP_KERNEL_ROUTINES (ICSTDSP_KERNEL_DECLARE)
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_DECLARE)
}

/** The block passes of the copy the exported kernels use: d[0 … n − 1] times factor; d[0], d[1]
    times factor and then alternately factor and −factor; d[3], d[5], … negated. */
ICSTDSP_BLOCK_PASSES (ICSTDSP_KERNEL_DECLARE)

/** True when the processor runs AVX (asked once). */
bool transformKernelsUseAvx() noexcept;

} // namespace icstdsp
