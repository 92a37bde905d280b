/* Preloaded into the Standalone application by standalone_start_stall.py: says on stderr when a PCM is
   closed while another thread is inside a read or a write on it. That is what JUCE 7.0.5's ALSA device
   does to its thread when the thread sits in libasound (the sound server stalled) as the device is
   closed: it closes the PCM under the thread, which then wakes on freed memory. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>

typedef struct _snd_pcm snd_pcm_t;
typedef unsigned long snd_pcm_uframes_t;
typedef long snd_pcm_sframes_t;

enum { slots = 64 };
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static snd_pcm_t* handles[slots];
static int inside[slots];

/* The threads now inside a read or write of pcm change by change; returns how many are. */
static int mark (snd_pcm_t* pcm, int change)
{
    int found = -1, result = 0;
    pthread_mutex_lock (&lock);

    for (int i = 0; i < slots && found < 0; ++i)
        if (inside[i] > 0 && handles[i] == pcm)
            found = i;

    for (int i = 0; i < slots && found < 0 && change > 0; ++i)
        if (inside[i] == 0)
            found = i, handles[i] = pcm;

    if (found >= 0)
        result = inside[found] += change;

    pthread_mutex_unlock (&lock);
    return result;
}

#define WATCHED(name, params, args)                                                     \
    snd_pcm_sframes_t name params                                                       \
    {                                                                                   \
        static snd_pcm_sframes_t (*real) params;                                        \
        if (real == NULL)                                                               \
            real = (snd_pcm_sframes_t (*) params) dlsym (RTLD_NEXT, #name);             \
        mark (pcm, 1);                                                                  \
        const snd_pcm_sframes_t result = real args;                                     \
        mark (pcm, -1);                                                                 \
        return result;                                                                  \
    }

WATCHED (snd_pcm_writei, (snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size), (pcm, buffer, size))
WATCHED (snd_pcm_writen, (snd_pcm_t* pcm, void** buffers, snd_pcm_uframes_t size), (pcm, buffers, size))
WATCHED (snd_pcm_readi, (snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size), (pcm, buffer, size))
WATCHED (snd_pcm_readn, (snd_pcm_t* pcm, void** buffers, snd_pcm_uframes_t size), (pcm, buffers, size))

int snd_pcm_close (snd_pcm_t* pcm)
{
    static int (*real) (snd_pcm_t*);
    if (real == NULL)
        real = (int (*) (snd_pcm_t*)) dlsym (RTLD_NEXT, "snd_pcm_close");

    if (mark (pcm, 0) > 0)
    {
        fputs ("alsa close watch: a PCM was closed while another thread was reading or writing it\n", stderr);
        fflush (stderr);
    }

    return real (pcm);
}
