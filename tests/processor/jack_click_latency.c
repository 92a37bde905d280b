/* A JACK client of standalone_device_period.py that measures how late a click played into a program
   comes back out of it. Its port "click" plays a click (CLICK_FRAMES frames at CLICK_LEVEL) every
   interval; its ports "in_1" and "in_2" listen for the first frame above THRESHOLD after each click.
   The phaser smears a click over many frames, and its first rise is the click's own: the frames from
   the click's first frame to that rise are the program's input-to-output latency, on the server's own
   clock (a busy machine that keeps the server late changes no figure). Each click prints a line on
   stdout: "<the click's frame> <latency in frames>", the latency -1 when nothing rose before the next
   click. SIGTERM or SIGINT ends it, as does a server that goes away.

   Usage: jack_click_latency <client name> <seconds between clicks>   (the server: JACK_DEFAULT_SERVER) */
#include <jack/jack.h>

#include <math.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define CLICK_FRAMES 8
#define CLICK_LEVEL 0.5f
#define THRESHOLD 0.05f
#define MAX_CLICKS 4096

static jack_client_t* client;
static jack_port_t* clickPort;
static jack_port_t* inputPorts[2];
static jack_nframes_t interval;

/* The process thread's own, but for the published results. */
static uint64_t nextClickAt;     /* the frame at which the next click starts */
static uint64_t lastClickAt;
static int clicks;                /* clicks started */
static int listening;             /* the last click's rise not found yet */

/* Written by the process thread, read by the main thread once published by count. */
static int64_t clickFrames[MAX_CLICKS], latencies[MAX_CLICKS];
static atomic_int published;
static atomic_int ending;

static void publish (int64_t latency)
{
    const int index = atomic_load (&published);
    if (index >= MAX_CLICKS)
        return;
    clickFrames[index] = (int64_t) lastClickAt;
    latencies[index] = latency;
    atomic_store (&published, index + 1);
}

static int process (jack_nframes_t frames, void* arg)
{
    (void) arg;
    const uint64_t start = jack_last_frame_time (client);
    float* out = jack_port_get_buffer (clickPort, frames);
    const float* in[2] = { jack_port_get_buffer (inputPorts[0], frames), jack_port_get_buffer (inputPorts[1], frames) };

    if (nextClickAt == 0)
        nextClickAt = start + interval;

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const uint64_t frame = start + i;

        if (frame >= nextClickAt)   /* a cycle the client missed puts the click off, never skips it */
        {
            if (listening)
                publish (-1);
            lastClickAt = frame;
            nextClickAt = frame + interval;
            listening = 1;
            ++clicks;
        }

        out[i] = clicks > 0 && frame >= lastClickAt && frame < lastClickAt + CLICK_FRAMES ? CLICK_LEVEL : 0.0f;

        if (listening && (fabsf (in[0][i]) > THRESHOLD || fabsf (in[1][i]) > THRESHOLD))
        {
            publish ((int64_t) (frame - lastClickAt));
            listening = 0;
        }
    }

    return 0;
}

static void serverGone (void* arg)
{
    (void) arg;
    atomic_store (&ending, 1);
}

static void onSignal (int number)
{
    (void) number;
    atomic_store (&ending, 1);
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s <client name> <seconds between clicks>\n", argv[0]);
        return 2;
    }

    jack_status_t status;
    client = jack_client_open (argv[1], JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "jack_click_latency: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    interval = (jack_nframes_t) (atof (argv[2]) * jack_get_sample_rate (client));
    clickPort = jack_port_register (client, "click", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    inputPorts[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputPorts[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (clickPort == NULL || inputPorts[0] == NULL || inputPorts[1] == NULL)
    {
        fprintf (stderr, "jack_click_latency: its ports could not be registered\n");
        return 1;
    }

    jack_set_process_callback (client, process, NULL);
    jack_on_shutdown (client, serverGone, NULL);
    signal (SIGTERM, onSignal);
    signal (SIGINT, onSignal);

    if (jack_activate (client) != 0)
    {
        fprintf (stderr, "jack_click_latency: not activated\n");
        return 1;
    }

    printf ("ready %u\n", (unsigned) jack_get_sample_rate (client));
    fflush (stdout);

    for (int printed = 0; ! atomic_load (&ending);)
    {
        const int count = atomic_load (&published);
        for (; printed < count; ++printed)
            printf ("%lld %lld\n", (long long) clickFrames[printed], (long long) latencies[printed]);
        fflush (stdout);
        usleep (50 * 1000);
    }

    jack_client_close (client);
    return 0;
}
