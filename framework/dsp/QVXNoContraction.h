#pragma once

/** Marks a function whose products and sums must each round on their own, never fused into one
    multiply-add, as in the other paths its results are compared with bit for bit. gcc takes the
    setting per function; clang has no such attribute and takes -ffp-contract=off for the whole
    build instead. */
#if defined (__clang__)
 #define QVX_NO_FP_CONTRACTION
#else
 #define QVX_NO_FP_CONTRACTION __attribute__ ((optimize ("fp-contract=off")))
#endif
