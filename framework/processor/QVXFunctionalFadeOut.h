#pragma once

#include "framework/dsp/QVXDSPBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The output fade around state loads: a linear fade-out to silence over the fade time, and a linear
    fade-in that first waits for the processor's latency (so the silence already in the pipeline is
    not faded) and then rises over the fade time.

    States: idle (unity), fading out, faded out (silent), fading in. Audio thread for process; the
    switches (startFadeOut, startFadeIn) run under the processor's callback lock, never inside a
    block. */
class QVXFunctionalFadeOut : public QVXDSPBase<0>
{
public:
    explicit QVXFunctionalFadeOut (float fadeTimeSeconds = 0.04f) noexcept : fadeTime (fadeTimeSeconds) {}

    /** As the base does; nothing played before counts any more. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Multiplies channels 0 and 1 (those that exist) by the fade gains of the next samples, and adds
        what is left of the ramp after a cut. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Starts a fade-out unless already faded out (false then): from full gain when idle, from the
        gain a fade-in has reached when one is under way; a fade-out under way goes on. The level
        never jumps. */
    bool startFadeOut() noexcept;
    /** Starts a fade-in when fading or faded out: from silence, after the latency, once faded out;
        from the gain a fade-out has reached when one is under way. Idle, or fading in, it goes on. */
    void startFadeIn() noexcept;

    /** Silent from the next sample on, as at the end of a fade-out, without reporting one: for a
        load that no block will play a fade-out for (the host keeps its audio thread away until the
        load is done). A fade-in then rises from silence. So that the cut is not heard as a step, the
        last value each channel played ramps out to silence over the fade time, added to what the
        blocks after the cut play. */
    void cutToSilence() noexcept;

    /** The output went on without this unit (the host bypassed the plug-in): a cut ramps out nothing
        it played before. */
    void forgetLastPlayed() noexcept { lastPlayed[0] = lastPlayed[1] = 0.0f; }

    /** True once per completed fade-out until cleared. */
    bool hasFinishedFadeOut() const noexcept { return finishedReport; }
    void clearFinishedFadeOut() noexcept { finishedReport = false; }

    bool isFadedOut() const noexcept { return active && fadeOutMode; }
    bool isIdle() const noexcept { return ! active && ! fadeOutMode; }

    /** The processor's reported latency in samples, refreshed every block. */
    void setLatency (int latencySamples) noexcept { latency = juce::jmax (0, latencySamples); }

    /** Fade length in samples at the present rate: fade time x rate, truncated. */
    int getFadeLengthInSamples() const noexcept { return (int) (fadeTime * sampleRate); }

private:
    /** The gain the next sample gets. */
    float _getNextGain() const noexcept;
    /** Multiplies by the fade's gains. */
    void _applyGains (float* const* channels, int numSamples) noexcept;
    /** Adds what is left of the ramp from the last values played before a cut. */
    void _addCutRamp (float* const* channels, int numSamples) noexcept;

    bool active = false;
    bool fadeOutMode = false;
    bool finishedReport = false;
    int counter = 0;
    float fadeTime = 0.04f;
    int latency = 0;

    float lastPlayed[2] {};   // each channel's last output sample
    float cutFrom[2] {};      // the values the ramp after a cut starts from
    int cutRampCounter = 0;   // samples of that ramp played; it ends at the fade length
    bool cutRampActive = false;
};
