/* What the ALSA preloads share: the library's types they stand in front of (declared here, so they
   build where its headers are not installed), the real definition behind each of their functions,
   and the monotonic clock their lines on stderr give. Included after _GNU_SOURCE is defined. */
#pragma once

#include <dlfcn.h>
#include <time.h>

typedef struct _snd_pcm snd_pcm_t;
typedef unsigned long snd_pcm_uframes_t;
typedef long snd_pcm_sframes_t;

/* The definition this file's function of that name stands in front of, as real. */
#define REAL(name) \
    static __typeof__ (name)* real; \
    if (real == NULL) \
        real = (__typeof__ (name)*) dlsym (RTLD_NEXT, #name)

static inline double monotonicSeconds (void)
{
    struct timespec now;
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec + (double) now.tv_nsec / 1e9;
}
