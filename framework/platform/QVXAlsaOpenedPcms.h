#pragma once

#include <juce_core/juce_core.h>

/** The ALSA PCMs one audio device opened, and a way to end its thread's wait in them for good.

    JUCE 7.0.5's ALSA device opens its PCMs blocking: its thread's reads and writes wait in libasound's
    poll, with no time-out, until the PCM has data or room. Through ALSA's pipewire plugin, whose
    poll descriptor is an eventfd the plugin signals from its stream's process callback, a stream the
    server no longer runs (a device that dropped out at every period, as the server's quantum changed)
    leaves that thread waiting for good, its streams in the server's graph, and its device cannot be
    closed: JUCE's close would close the PCMs under the thread, then cancel it.

    endWaits ends such a wait with neither: it rewinds each PCM's application pointer over what the
    thread wrote and the server never played (or, reading, over what it read and the server never
    replaced), as far as libasound lets it (snd_pcm_rewind, which another thread may call: the
    waiting one lets go of the PCM's lock around its poll), and then signals the PCM's eventfd, as
    the plugin does when a period is done. The woken plugin finds the room or data the wait waits
    for, the read or write goes through at once, and JUCE's thread, asked to end, leaves its loop
    before the next; the PCM stays as it was, running, for the device's close. What it rewinds is
    sound that device no longer plays. Only PCMs whose poll descriptors are all eventfds are woken
    so: another plugin's descriptor (ALSA's jack plugin's, a socket; a sound card's own, which its
    driver wakes) is not this one's to signal.

    The PCMs are noted as they are opened on a thread that records into a set (Recording), and
    forgotten as they are closed: the Standalone wraps libasound's snd_pcm_open and snd_pcm_close at
    link time to tell opened and closed of JUCE's own calls; a test's PCM tells them itself. */
class QVXAlsaOpenedPcms
{
public:
    QVXAlsaOpenedPcms() = default;
    /** Forgets its PCMs, leaving them as they are. */
    ~QVXAlsaOpenedPcms();

    /** While it lives, the PCMs opened on the thread that made it are noted in the set. */
    class Recording
    {
    public:
        explicit Recording (QVXAlsaOpenedPcms& into);
        ~Recording();

    private:
        QVXAlsaOpenedPcms* const previous;

        JUCE_DECLARE_NON_COPYABLE (Recording)
    };

    /** Message thread, once the thread that uses the PCMs (its system id) has been asked to end and
        has not: when that thread sits in a poll, and so holds no PCM's lock, makes room (or data) in
        each PCM still open that waits on eventfds, and wakes its waits. True when it woke one. A
        close of these PCMs on another thread waits until it returns. */
    bool endWaits (int threadSystemId);

    /** Any thread: libasound opened this PCM (a snd_pcm_t); noted in the set recording on this
        thread, if any. */
    static void opened (void* pcm);
    /** Any thread, before libasound closes this PCM: it is forgotten. */
    static void closed (void* pcm);

private:
    JUCE_DECLARE_NON_COPYABLE (QVXAlsaOpenedPcms)
};
