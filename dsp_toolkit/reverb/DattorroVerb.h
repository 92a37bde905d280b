#pragma once

// Stereo plate reverb: plain functions with the prefix DattorroVerb_ over an opaque state record.
//
// Mono in, stereo out: four input diffusers feed a figure-of-eight tank of two delay and damping
// paths; fourteen taps of the tank make the two outputs. Double precision throughout; no pre-delay,
// no input filter, no output gain, no modulation. One instance belongs to one thread at a time;
// instances share nothing. This header is accepted by C and C++ compilers alike.

#include "dsp_toolkit/ToolkitExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The reverb's state; only the functions below see inside it. */
typedef struct DattorroVerb DattorroVerb;

/** A new instance for a sample rate in Hz (clamped to at most 768,000). Null when the rate is 0 or
    below (or not a number), or when the record or any of its delay lines cannot be allocated (what
    was allocated is freed). Allocates; not for the audio thread. */
ICSTDSP_API DattorroVerb* DattorroVerb_create (double sampleRate);

/** Releases the instance and its delay lines; null does nothing. */
ICSTDSP_API void DattorroVerb_delete (DattorroVerb* verb);

/** Feeds one input sample and advances one sample. */
ICSTDSP_API void DattorroVerb_process (DattorroVerb* verb, double input);

/** The left / right output of the last processed sample (may be read any number of times). */
ICSTDSP_API double DattorroVerb_getLeft (DattorroVerb* verb);
ICSTDSP_API double DattorroVerb_getRight (DattorroVerb* verb);

/** Coefficient setters; stored unchanged (no range check), used from the next processed sample.
    Defaults: input diffusion 1 0.75, input diffusion 2 0.625, decay diffusion 0.7, damping 0.95
    (1 leaves the tank undamped, smaller values damp more), decay 0.75. */
ICSTDSP_API void DattorroVerb_setInputDiffusion1 (DattorroVerb* verb, double value);
ICSTDSP_API void DattorroVerb_setInputDiffusion2 (DattorroVerb* verb, double value);
ICSTDSP_API void DattorroVerb_setDecayDiffusion (DattorroVerb* verb, double value);
ICSTDSP_API void DattorroVerb_setDamping (DattorroVerb* verb, double value);
/** Stores decay and sets the second decay diffusers' coefficient to decay + 0.15 within [0.25, 0.5]. */
ICSTDSP_API void DattorroVerb_setDecay (DattorroVerb* verb, double value);

#ifdef __cplusplus
}
#endif
