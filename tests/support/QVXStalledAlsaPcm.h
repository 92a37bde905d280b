#pragma once

#include <memory>

/** An ALSA playback PCM of the test's own (an external plugin on libasound's ioplug, stereo float)
    that plays nothing: its position never moves, so once its buffer of four periods is full a
    blocking write waits in libasound's poll, on an eventfd, for room that never comes, as in a
    stream ALSA's pipewire plugin's server no longer runs. The plugin answers a woken poll as
    pipewire's 0.3 plugin does, by the room alone. drain() plays what was written, and wakes the
    wait, so that a test can end a thread a faulty close left waiting.

    It is noted as opened on the thread that makes it, and as closed as it goes
    (QVXAlsaOpenedPcms), as the Standalone notes JUCE's PCMs. */
class QVXStalledAlsaPcm
{
public:
    /** Opens it at this rate with periods of periodFrames; isOpen() tells whether it did. */
    QVXStalledAlsaPcm (double sampleRate, int periodFrames);
    /** Closes it: no thread may be using it any more. */
    ~QVXStalledAlsaPcm();

    bool isOpen() const noexcept;
    /** The writing thread: writes frames of interleaved stereo, waiting for room as libasound does;
        libasound's result (frames written, or a negative error). */
    long write (const float* frames, int numFrames);
    /** Any thread: everything written is played, and a waiting write woken. */
    void drain();

    /** What libasound's callbacks reach it by (the source file's). */
    struct Plugin;

private:
    std::unique_ptr<Plugin> plugin;
};
