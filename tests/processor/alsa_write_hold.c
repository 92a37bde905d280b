/* Preloaded into the Standalone application by standalone_held_write.py: holds up one write of the
   device a reopening replaces for ALSA_WRITE_HOLD_SECONDS (once in the process), as a sound server may
   hold a write up. The PCMs the application opens are numbered as they open; the replaced PCM is the
   newest one that has written, older than a PCM that is being started: the hold is its next write.
   ALSA_WRITE_HOLD_FROM says when that is chosen:
     first-write  once the replacement has written for the first time (its thread runs);
     prepare      as the replacement is prepared, before its thread starts: the prepare then waits
                  (up to 5 s) until the replaced PCM's write is held, so the write is held before the
                  application lets the replaced device go.
   Says on stderr, with the monotonic clock's time, when the replaced PCM is chosen, and when the hold
   begins and ends. Without ALSA_WRITE_HOLD_SECONDS, nothing is held. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "alsa_preload.h"

enum { slots = 64 };
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct
{
    snd_pcm_t* pcm;
    unsigned long number;
    int written;
} opened[slots];
static unsigned long opens;
static snd_pcm_t* toHold;      /* the replaced PCM, whose next write is held */
static int holdChosen;
static atomic_int holdBegan;

int snd_pcm_open (snd_pcm_t** pcm, const char* name, int stream, int mode)
{
    REAL (snd_pcm_open);
    const int result = real (pcm, name, stream, mode);

    if (result == 0)
    {
        pthread_mutex_lock (&lock);

        for (int i = 0; i < slots; ++i)
        {
            if (opened[i].pcm == NULL)
            {
                opened[i].pcm = *pcm;
                opened[i].number = ++opens;
                opened[i].written = 0;
                break;
            }
        }

        pthread_mutex_unlock (&lock);
    }

    return result;
}

int snd_pcm_close (snd_pcm_t* pcm)
{
    REAL (snd_pcm_close);
    pthread_mutex_lock (&lock);

    for (int i = 0; i < slots; ++i)
        if (opened[i].pcm == pcm)
            opened[i].pcm = NULL;

    if (toHold == pcm && ! atomic_load (&holdBegan))
        toHold = NULL, holdChosen = 0;   /* closed before its next write: the next replacement's */

    pthread_mutex_unlock (&lock);
    return real (pcm);
}

static int holdsFrom (const char* when)
{
    const char* from = getenv ("ALSA_WRITE_HOLD_FROM");
    return getenv ("ALSA_WRITE_HOLD_SECONDS") != NULL && from != NULL && strcmp (from, when) == 0;
}

/* Under lock: the slot of pcm, or -1. */
static int slotOf (snd_pcm_t* pcm)
{
    for (int i = 0; i < slots; ++i)
        if (opened[i].pcm == pcm)
            return i;
    return -1;
}

/* Under lock, as the PCM in slot starts (its first write, or its prepare): chooses the newest older
   PCM that has written, once in the process. */
static void chooseReplaced (int slot)
{
    unsigned long newest = 0;

    for (int older = 0; older < slots && ! holdChosen; ++older)
    {
        if (opened[older].pcm != NULL && opened[older].written && opened[older].number < opened[slot].number
            && opened[older].number > newest)
        {
            toHold = opened[older].pcm;
            newest = opened[older].number;
        }
    }

    if (newest > 0)
    {
        holdChosen = 1;
        fprintf (stderr, "alsa write hold: the replacement of a PCM that plays started at %.3f s\n", monotonicSeconds());
        fflush (stderr);
    }
}

static void sleepUntil (double until, const atomic_int* done)
{
    const struct timespec step = { 0, 10 * 1000 * 1000 };

    while (monotonicSeconds() < until && (done == NULL || ! atomic_load (done)))
        nanosleep (&step, NULL);
}

/* Before a write of pcm: notes its first write (a replacement's, when first-write), and holds this
   write when it is the replaced PCM's next. */
static void beforeWrite (snd_pcm_t* pcm)
{
    int hold = 0;
    pthread_mutex_lock (&lock);
    const int slot = slotOf (pcm);

    if (slot >= 0 && ! opened[slot].written)
    {
        opened[slot].written = 1;

        if (holdsFrom ("first-write"))
            chooseReplaced (slot);
    }

    if (holdChosen && ! atomic_load (&holdBegan) && pcm == toHold)
    {
        hold = 1;
        atomic_store (&holdBegan, 1);
    }

    pthread_mutex_unlock (&lock);

    if (! hold)
        return;

    fprintf (stderr, "alsa write hold: a write of the replaced PCM held at %.3f s\n", monotonicSeconds());
    fflush (stderr);
    sleepUntil (monotonicSeconds() + atof (getenv ("ALSA_WRITE_HOLD_SECONDS")), NULL);
    fprintf (stderr, "alsa write hold: released at %.3f s\n", monotonicSeconds());
    fflush (stderr);
}

int snd_pcm_prepare (snd_pcm_t* pcm)
{
    REAL (snd_pcm_prepare);
    int wait = 0;
    pthread_mutex_lock (&lock);
    const int slot = slotOf (pcm);

    if (slot >= 0 && ! opened[slot].written && ! holdChosen && holdsFrom ("prepare"))
    {
        chooseReplaced (slot);
        wait = holdChosen;
    }

    pthread_mutex_unlock (&lock);

    if (wait)
        sleepUntil (monotonicSeconds() + 5.0, &holdBegan);

    return real (pcm);
}

snd_pcm_sframes_t snd_pcm_writei (snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size)
{
    REAL (snd_pcm_writei);
    beforeWrite (pcm);
    return real (pcm, buffer, size);
}

snd_pcm_sframes_t snd_pcm_writen (snd_pcm_t* pcm, void** buffers, snd_pcm_uframes_t size)
{
    REAL (snd_pcm_writen);
    beforeWrite (pcm);
    return real (pcm, buffers, size);
}
