#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <utility>

/** A device type that lists what another type lists, under the same name, and makes its devices as
    QVXStallSafeAudioDevice around the other type's: a device of it is never closed under a thread
    that has stopped delivering blocks, and no device it lists holds its caller longer than the probe
    limit. JUCE 7.0.5's ALSA type opens a device for each of its sides to read its channels and rates
    as it makes it: a device whose sound server is stalled or slow to let clients in (a JACK server
    behind a stale registry makes each client wait about 18 s) would hold the message thread for as
    long, once for each device and side JUCE's manager tries. So each scan asks every listed device
    at once, each on a thread of its own, and each device is made on a thread of its own; a device
    that has not answered within the limit of being asked is left out (the caller gets no device),
    said once through the report, and not waited for again until it answers. A thread that hangs is
    left to end by itself, never joined, and frees what it made. Message thread, as for any
    AudioIODeviceType. */
class QVXStallSafeAudioDeviceType : public juce::AudioIODeviceType,
                                    private juce::AudioIODeviceType::Listener
{
public:
    /** How long a closing device waits for its thread to end, beyond a block of the largest size, or
        for a block from a thread not known yet, before it takes the device for stalled. A healthy
        device's thread ends within a block, and delivers one every few milliseconds. */
    static constexpr int defaultCloseGraceMs = 500;
    /** How long a device may take to answer, from when it was first asked. Opening a healthy one for
        its properties takes milliseconds, a JACK or PipeWire client's connection a few tens of them. */
    static constexpr int defaultProbeLimitMs = 2000;

    /** Message thread. Receives a line for the log: which device was left out, and why; what a
        device of the type did about its dropouts (QVXStallSafeAudioDevice). */
    using Report = std::function<void (const juce::String& line)>;

    explicit QVXStallSafeAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner,
                                          int closeGraceMs = defaultCloseGraceMs,
                                          int probeLimitMs = defaultProbeLimitMs,
                                          Report report = {});
    ~QVXStallSafeAudioDeviceType() override;

    /** The inner type's scan, then every device it lists asked on a thread of its own (what the
        threads make is freed). The inner type must not change its lists once it has scanned (JUCE's
        ALSA type scans once), as the threads read them. */
    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    /** The index of the name a QVXStallSafeAudioDevice of this type was made for; -1 for others. */
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    /** Null when the inner type makes no device for these names, or one of them has not answered
        within the probe limit of being asked. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** Message thread. Gives the manager its device types anew, made as the manager makes them, in the
        same order, with the one called typeName made stall-safe (its report given), and opens the
        device that was open (with its setup) again through them. The manager's device is closed
        first, with JUCE's own close: call this before the manager opens any device (the Standalone
        does), or at least before one could have stalled. The setup the user chose, which the manager
        saves, is left as it was. False, changing nothing, when the manager makes no type of that
        name. reopenError, when given, receives why the device that was open could not be opened again
        (empty when it was, or none was open). */
    static bool makeStallSafe (juce::AudioDeviceManager& manager, const juce::String& typeName,
                               juce::String* reopenError = nullptr, Report report = {});
    /** Message thread. As above, with a stall-safe type made (and scanned) beforehand taking the place
        of the manager's type of its name: its devices can be asked while other work is done. False,
        changing nothing (the type is dropped), when the manager makes no type of that name. */
    static bool makeStallSafe (juce::AudioDeviceManager& manager, std::unique_ptr<QVXStallSafeAudioDeviceType> stallSafe,
                               juce::String* reopenError = nullptr);

    /** Message thread. Where the lines of the devices left out, and of the devices' dropouts, go
        from now on. */
    void setReport (Report reportTo) { report = std::move (reportTo); }

    /** Message thread. Why the type makes no device of this name now, when it is left out for not
        answering ("it did not answer within ..."); empty when it is not. */
    juce::String getWhyLeftOut (const juce::String& deviceName) const;

private:
    struct Answers;
    struct Probe;

    /** Makes the inner type's device for these names on a thread of its own, counted as asking them. */
    std::shared_ptr<Probe> _ask (const juce::String& outputDeviceName, const juce::String& inputDeviceName);

    /** The inner type's device for these names, made within the probe limit; null, with whyNot
        set, when it is not. */
    std::unique_ptr<juce::AudioIODevice> _makeInnerDevice (const juce::String& outputDeviceName,
                                                           const juce::String& inputDeviceName,
                                                           juce::String& whyNot);
    /** The manager's types anew, with replace's type in the place of the one called typeName, which
        replace is given; replace's type is added as it is, the others scanned. */
    static bool _replaceTypes (juce::AudioDeviceManager& manager, const juce::String& typeName,
                               const std::function<std::unique_ptr<juce::AudioIODeviceType> (std::unique_ptr<juce::AudioIODeviceType>)>& replace,
                               juce::String* reopenError);
    void audioDeviceListChanged() override;
    /** What a device that was not made within the probe limit did, after its name. */
    juce::String _didNotAnswer() const;

    // Shared with the threads making devices, which may outlive this type.
    std::shared_ptr<juce::AudioIODeviceType> inner;
    std::shared_ptr<Answers> answers;
    const int closeGraceMs, probeLimitMs;
    Report report;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStallSafeAudioDeviceType)
};
