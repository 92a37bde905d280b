#pragma once

#include <cstddef>

// A single-precision FFT for real and complex data of sizes N whose quarter factors into 2, 3 and 5.
// Four decimated sub-sequences are transformed at once, one per lane of a 4-float SIMD vector (SSE2
// on x86-64, a plain fallback elsewhere), then joined by a radix-4 step.
//
// Layouts (all buffers hold N floats for a real transform, 2N for a complex one, 16-byte aligned):
// - real, canonical spectrum: [X(0).re, X(N/2).re, X(1).re, X(1).im, ..., X(N/2-1).re, X(N/2-1).im];
// - complex, canonical: X(k).re, X(k).im interleaved for k = 0 .. N-1 (complex input likewise);
// - internal order: what pffft_transform leaves, meant only for pffft_zconvolve_accumulate and the
//   backward pffft_transform. Real DC and Nyquist sit in the first float of the first and second vector.
// No normalisation: forward then backward returns N times the input.
//
// A setup is immutable once made and may be used by several threads at once, each with its own
// buffers. Transforms never lock and never allocate when given a work buffer (or up to 8192 floats of
// work, which they take from the stack).

enum pffft_direction_t
{
    PFFFT_FORWARD = 0,
    PFFFT_BACKWARD = 1
};

enum pffft_transform_t
{
    PFFFT_REAL = 0,
    PFFFT_COMPLEX = 1
};

/** Opaque setup of one size and kind. */
struct PFFFT_Setup;

/** A new setup, or null when the size is refused: N must be a multiple of 32 (real) or 16 (complex)
    and N / 4 a product of 2, 3 and 5; null as well when memory runs out. */
PFFFT_Setup* pffft_new_setup (int N, pffft_transform_t transform);

/** Frees a setup (null is ignored). */
void pffft_destroy_setup (PFFFT_Setup* setup);

/** Transform with the spectrum in internal order. input may equal output; work holds as many floats
    as the data (N real, 2N complex) or is null (then the stack, or the heap above 8192 floats). */
void pffft_transform (const PFFFT_Setup* setup, const float* input, float* output, float* work, pffft_direction_t direction);

/** The same with the spectrum in canonical order. */
void pffft_transform_ordered (const PFFFT_Setup* setup, const float* input, float* output, float* work, pffft_direction_t direction);

/** Converts a spectrum between internal and canonical order (forward: internal to canonical).
    input and output differ. */
void pffft_zreorder (const PFFFT_Setup* setup, const float* input, float* output, pffft_direction_t direction);

/** ab += a x b x scaling, bin by bin as complex products, on spectra in internal order (real DC and
    Nyquist multiply as real numbers). */
void pffft_zconvolve_accumulate (const PFFFT_Setup* setup, const float* a, const float* b, float* ab, float scaling);

/** 64-byte aligned memory; pffft_aligned_free ignores null. */
void* pffft_aligned_malloc (size_t numBytes);
void pffft_aligned_free (void* pointer);

/** Floats per SIMD vector: 4. */
int pffft_simd_size();

/** Prints the results of the vector primitives on the inputs 0 to 15 (a self-check by eye). */
void validate_pffft_simd();

/** True when transforms run the kernels built for AVX2 with FMA (the CPU has both and they are
    allowed); otherwise the portable SSE2 (or plain) kernels run. Same results either way, up to
    float rounding. */
bool pffft_wide_kernels_active();

/** Any thread: allows (the default) or forbids the AVX2 kernels, for comparisons and tests. */
void pffft_allow_wide_kernels (bool allowed);

/** Inspection of a setup: its size N, its number of complex vectors, and the radices of its passes
    (count and pointer to them, in pass order). */
int pffft_setup_size (const PFFFT_Setup* setup);
int pffft_setup_ncvec (const PFFFT_Setup* setup);
int pffft_setup_num_factors (const PFFFT_Setup* setup);
const int* pffft_setup_factors (const PFFFT_Setup* setup);
