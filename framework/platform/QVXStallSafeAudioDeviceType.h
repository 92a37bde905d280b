#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** A device type that lists what another type lists, under the same name, and makes its devices as
    QVXStallSafeAudioDevice around the other type's: a device of it is never closed under a thread
    that has stopped delivering blocks. Message thread, as for any AudioIODeviceType. */
class QVXStallSafeAudioDeviceType : public juce::AudioIODeviceType,
                                    private juce::AudioIODeviceType::Listener
{
public:
    /** How long a closing device waits for a block before it takes a device whose thread still exists
        for stalled. A healthy device delivers one every few milliseconds. */
    static constexpr int defaultCloseGraceMs = 500;

    explicit QVXStallSafeAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner,
                                          int closeGraceMs = defaultCloseGraceMs);
    ~QVXStallSafeAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    /** The index of the name a QVXStallSafeAudioDevice of this type was made for; -1 for others. */
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    /** Null when the inner type makes no device for these names. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** Message thread. Gives the manager its device types anew, made as the manager makes them, in the
        same order, with the one called typeName made stall-safe, and opens the device that was open
        (with its setup) again through them. The manager's device is closed first, so call this before
        any device of the manager could have stalled (right after the manager is initialised). The
        setup the user chose, which the manager saves, is left as it was. False, changing nothing, when
        the manager makes no type of that name. reopenError, when given, receives why the device that
        was open could not be opened again (empty when it was, or none was open). */
    static bool makeStallSafe (juce::AudioDeviceManager& manager, const juce::String& typeName,
                               juce::String* reopenError = nullptr);

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> inner;
    const int closeGraceMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStallSafeAudioDeviceType)
};
