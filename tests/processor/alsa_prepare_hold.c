/* Preloaded into the Standalone application by standalone_device_at_start.py: holds the opening of its
   first audio device, so that the test can act while the device is being opened. The first
   snd_pcm_prepare of the process, which only the opening of a device calls (JUCE's probes of a
   device's channels and rates never prepare one), says on stderr when it came on the monotonic clock,
   then waits, up to 30 s, until the file named by ALSA_PREPARE_HOLD_RELEASE exists. Later prepares run
   at once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "alsa_preload.h"

static atomic_int held;

int snd_pcm_prepare (snd_pcm_t* pcm)
{
    REAL (snd_pcm_prepare);

    const char* release = getenv ("ALSA_PREPARE_HOLD_RELEASE");

    if (release != NULL && atomic_exchange (&held, 1) == 0)
    {
        fprintf (stderr, "alsa prepare hold: the first PCM prepared at %.3f s, held\n", monotonicSeconds());
        fflush (stderr);

        const struct timespec step = { 0, 10 * 1000 * 1000 };
        for (int waited = 0; waited < 3000 && access (release, F_OK) != 0; ++waited)
            nanosleep (&step, NULL);

        fputs ("alsa prepare hold: released\n", stderr);
        fflush (stderr);
    }

    return real (pcm);
}
