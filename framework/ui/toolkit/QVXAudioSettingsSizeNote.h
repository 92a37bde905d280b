#pragma once

#include "framework/platform/QVXStallSafeAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class AudioDeviceSelectorComponent;
}

/** Tells, in JUCE's audio settings (an AudioDeviceSelectorComponent in an open dialog window), the
    size the audio device runs at where it is not the one chosen: a QVXStallSafeAudioDevice may run
    with longer periods than the blocks the user chose (a sound server's period, or a size the device
    refuses), and JUCE's buffer-size box shows only the choice. The chosen size's entry then reads,
    for example, "512 samples (11.6 ms); the device runs at 7526 (170.7 ms) for its period" (or "at
    about 1870 (42.4 ms)": a sound server's period the device measured, which sets the latency
    where it is longer than the device's own), and its window grows about its centre as wide as the
    text needs (never past its display); once the device runs at the chosen size again the entry is
    JUCE's own text again, and the window its width before. The box's choice, and what the device
    manager stores, stay the user's: only the entry's text changes.

    JUCE's selector builds its boxes anew at every change of the device manager, and the device
    changes its size by itself without one: the note looks at the open windows at each such change
    and every checkMs.

    Message thread only: made, run (by its timer) and destroyed there. */
class QVXAudioSettingsSizeNote : private juce::Timer,
                                 private juce::ChangeListener,
                                 private juce::AsyncUpdater
{
public:
    /** Between two looks at the open windows. */
    static constexpr int checkMs = 250;

    explicit QVXAudioSettingsSizeNote (juce::AudioDeviceManager& manager);
    ~QVXAudioSettingsSizeNote() override;

    /** One look at the open windows, as the timer makes every checkMs. */
    void update();

    /** The text of the chosen size's entry: JUCE's own where the device runs at chosenSize, else
        with the size in use and why (QVXStallSafeAudioDevice::getSizeInUse, getSizeCause), at
        sampleRate (0: JUCE's 48 kHz). shortForm: without the reason, for a window that cannot grow
        wide enough. */
    static juce::String describe (int chosenSize, double sampleRate, int sizeInUse,
                                  QVXStallSafeAudioDevice::SizeCause cause, bool shortForm = false);

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    /** The chosen size's entry of one selector's buffer-size box set to what the device runs at. */
    void _note (juce::AudioDeviceSelectorComponent& selector, QVXStallSafeAudioDevice* device);

    juce::AudioDeviceManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXAudioSettingsSizeNote)
};
