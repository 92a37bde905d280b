#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

/** JUCE's desktop (the process's list of displays and windows), made before the instance's audio may
    run. Making it forks: on Linux JUCE asks gsettings, and dconf where it is installed, for the
    desktop's scale and theme, each in a child process. A fork write-protects every page of the
    process for its copy, so each page the audio thread writes afterwards faults once, and every fault
    meanwhile waits for the process's memory map, which the fork holds: at the window's first opening,
    where JUCE would make it otherwise, that is a dropout in the middle of playing, and the pages the
    audio thread writes rarely go on faulting long after. The desktop is the process's (of the
    plug-in's copy of JUCE): the first instance makes it, the others find it made, and it goes when
    JUCE shuts down with the last instance.

    It is made on the message thread, which on Linux JUCE's LV2 and VST3 wrappers run apart from the
    host's threads that construct and prepare the instance: the constructor hands it over, and the
    callers wait for it, bounded, since the message thread may be held up (by the host among others,
    which may wait for the very thread that waits). Once made, nothing waits for it again. */
class QVXDesktopBeforeAudio
{
public:
    /** The constructing thread. Nothing when the desktop is made already. Makes it at once on the
        message thread or a thread holding JUCE's message-manager lock; from any other thread, posts
        its making to the message thread. Nothing without a message manager, or one that takes no
        messages: no window can open there either. */
    QVXDesktopBeforeAudio();

    /** The constructing or preparing thread, before the audio may run; never the audio thread. True
        once the desktop is made: at once when it was, or when the caller is the message thread or
        holds its lock (it is made here then). Otherwise waits for the message thread: at most
        takeUpLimitMs for it to take the job up, and once taken up at most madeLimitMs more for it to
        finish (JUCE itself waits at most 200 ms for each program it asks). False when it gave up: the
        desktop is then made whenever the message thread gets to it, the audio maybe playing by then. */
    bool waitUntilMade (int takeUpLimitMs, int madeLimitMs);

    /** Any thread. Whether this copy of JUCE has its desktop, made here (JUCE says so only by making
        one); false again once JUCE has shut down. */
    static bool isMade() noexcept;

private:
    struct Job
    {
        std::atomic<bool> takenUp { false };
        juce::WaitableEvent made { true };
    };

    // The posted job shares its state, so it may run after the instance is gone.
    std::mutex jobLock;
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDesktopBeforeAudio)
};
