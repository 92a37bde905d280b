/* Preloaded into the Standalone application by standalone_start_stall.py. Says on stderr when
   - a PCM is closed while another thread is inside a read or a write on it. That is what JUCE 7.0.5's
     ALSA device does to its thread when the thread sits in libasound (the sound server stalled) as the
     device is closed: it closes the PCM under the thread, which then wakes on freed memory;
   - a descriptor is closed twice once a thread that opens PCMs was started: a close that finds its
     descriptor closed already (EBADF), or a close of the descriptor of a pipe that the same thread has
     just closed through fclose (JUCE 7.0.5's ChildProcess does that once it has read its child's
     output, as JUCE's desktop does from gsettings). Another thread may open a file under that number
     between the two closes, and the second close shuts it: a JACK client's registry (Berkeley DB),
     shared memory or socket as a PCM opens through ALSA's jack plugin. Judged by order, not timing: a
     thread that opens a PCM counts if it was started (pthread_create) before such a close. JUCE reads
     gsettings only when it has ended within 200 ms, which a busy machine often misses: a look at a
     child process that has not ended (waitpid with WNOHANG) waits here for its end, up to 2 s, as if
     gsettings answered at once, as it does on a desktop. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "alsa_preload.h"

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
        REAL (name);                                                                    \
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
    REAL (snd_pcm_close);

    if (mark (pcm, 0) > 0)
    {
        fputs ("alsa close watch: a PCM was closed while another thread was reading or writing it\n", stderr);
        fflush (stderr);
    }

    return real (pcm);
}

/* -------------------------------------------------------------------------------------------------
   Descriptors closed twice */

enum { described = 8 };
static pthread_mutex_t twiceLock = PTHREAD_MUTEX_INITIALIZER;
static atomic_int closedTwice;                      /* descriptors closed twice so far */
static atomic_int earliestOpener = INT_MAX;         /* closedTwice as the earliest thread that opened a PCM was started */
static atomic_int told;
static char closesTwice[described][400];            /* the first of them, each written under twiceLock before it counts */
static _Thread_local int startedAt = INT_MAX;       /* closedTwice as this thread was started; the main thread never counts */
static _Thread_local int pipeClosedByFclose = -1;   /* the descriptor of the pipe this thread last closed through fclose */

/* Says which descriptor was closed twice: the index-th of them (from 0). */
static void tellClosedTwice (int index)
{
    if (atomic_exchange (&told, 1) != 0)
        return;

    pthread_mutex_lock (&twiceLock);
    fprintf (stderr, "alsa close watch: %s, after a thread that opens PCMs was started\n",
             closesTwice[index < described ? index : described - 1]);
    pthread_mutex_unlock (&twiceLock);
    fflush (stderr);
}

static void countClosedTwice (int fd, const char* closedInstead)
{
    pthread_mutex_lock (&twiceLock);
    const int index = atomic_load (&closedTwice);

    if (index < described)
        snprintf (closesTwice[index], sizeof closesTwice[index], "descriptor %d was closed twice (%s%s)", fd,
                  closedInstead != NULL ? "the second close shut another's " : "already closed at the second close",
                  closedInstead != NULL ? closedInstead : "");

    atomic_store (&closedTwice, index + 1);
    pthread_mutex_unlock (&twiceLock);

    if (startedAt != INT_MAX)
        startedAt = index + 1;   // its own opens from now on come after this close

    if (atomic_load (&earliestOpener) <= index)
        tellClosedTwice (index);
}

struct Start
{
    void* (*routine) (void*);
    void* argument;
    int startedAt;
};

static void* started (void* opaque)
{
    const struct Start start = *(struct Start*) opaque;
    free (opaque);
    startedAt = start.startedAt;
    return start.routine (start.argument);
}

int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*), void* argument)
{
    REAL (pthread_create);
    struct Start* start = malloc (sizeof (struct Start));

    if (start == NULL)
        return real (thread, attributes, routine, argument);

    start->routine = routine;
    start->argument = argument;
    start->startedAt = atomic_load (&closedTwice);
    const int result = real (thread, attributes, started, start);

    if (result != 0)
        free (start);

    return result;
}

int snd_pcm_open (snd_pcm_t** pcm, const char* name, int stream, int mode)
{
    REAL (snd_pcm_open);

    if (startedAt != INT_MAX)
    {
        int earliest = atomic_load (&earliestOpener);

        while (startedAt < earliest && ! atomic_compare_exchange_weak (&earliestOpener, &earliest, startedAt)) {}

        if (startedAt < atomic_load (&closedTwice))
            tellClosedTwice (startedAt);
    }

    return real (pcm, name, stream, mode);
}

int fclose (FILE* file)
{
    REAL (fclose);
    const int fd = file != NULL ? fileno (file) : -1;
    struct stat status;
    const int isPipe = fd >= 0 && fstat (fd, &status) == 0 && S_ISFIFO (status.st_mode);
    const int result = real (file);
    pipeClosedByFclose = isPipe ? fd : -1;
    return result;
}

int pipe (int ends[2])
{
    REAL (pipe);
    pipeClosedByFclose = -1;
    return real (ends);
}

int pipe2 (int ends[2], int flags)
{
    REAL (pipe2);
    pipeClosedByFclose = -1;
    return real (ends, flags);
}

pid_t waitpid (pid_t pid, int* status, int options)
{
    REAL (waitpid);
    pid_t result = real (pid, status, options);
    const struct timespec step = { 0, 10 * 1000 * 1000 };

    for (int waited = 0; result == 0 && pid > 0 && (options & WNOHANG) != 0 && waited < 200; ++waited)
    {
        nanosleep (&step, NULL);
        result = real (pid, status, options);
    }

    return result;
}

int close (int fd)
{
    REAL (close);
    const int again = fd >= 0 && fd == pipeClosedByFclose;
    pipeClosedByFclose = -1;
    char instead[256] = "";

    if (again)
    {
        char path[64];
        snprintf (path, sizeof path, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink (path, instead, sizeof instead - 1);
        instead[length > 0 ? length : 0] = 0;
    }

    const int result = real (fd);
    const int error = errno;

    if (fd >= 0 && (again || (result != 0 && error == EBADF)))
        countClosedTwice (fd, result == 0 ? instead : NULL);

    errno = error;
    return result;
}
