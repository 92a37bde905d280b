#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>

class QVXProcessorInterface;
class QVXStallSafeAudioDevice;
namespace QVXIssues
{
class IssueBase;
}

/** Watches the audio device of a standalone application (one whose device types were made stall-safe,
    see QVXStallSafeAudioDeviceType): when the open device stops delivering blocks, or its blocks all
    fail (they come faster than real time, QVXStallSafeAudioDevice::getRunawayPace), it says so in the
    log and with a notice naming the device, closes the device (a stalled one is parked, never closed
    under its thread) and opens it again with the same setup every few seconds until it answers. The
    audio settings restart it too: choosing the device again opens a fresh one. Once audio flows again
    the notice is withdrawn; once the user chooses another audio setup in the settings the attempts
    end. An attempt whose device opens but delivers nothing (a sound server that accepts and then
    hangs) ends them too: each would hold the message thread for the open's wait and leave one more
    stalled device parked, so the notice then says that only the audio settings start it again. So
    does one whose blocks all fail within Timing::stallMs of the attempt that opened it (a device
    that runs without a clock would be closed and opened again for good). A device that could not be
    opened at the start (startAttempted) is told, and tried, the same way.

    Message thread only: made, checked (by its timer) and destroyed there. */
class QVXAudioDeviceWatch : private juce::Timer,
                            private juce::ChangeListener
{
public:
    struct Timing
    {
        /** An open device that delivers no block for this long has stalled. A healthy one delivers
            every few milliseconds; JUCE's ALSA thread waits up to two seconds for a device before it
            tries to recover it, so less would catch a device that is only recovering. */
        int stallMs = 3000;
        /** Between two attempts to open the lost device again. */
        int retryMs = 2000;
        /** Between two checks. Short: a device whose blocks all fail runs its thread flat out (and
            prints a line for each block) until the check that closes it. */
        int checkMs = 50;
    };

    /** Milliseconds on a steady clock. */
    using Clock = std::function<std::int64_t()>;

    /** processor: the instance that shows the notice and writes the log, asked each time (the
        application may replace its plug-in instance); may return null. openAudioSettings: what the
        notice's settings button does; may be empty. clock: a steady clock by default. */
    QVXAudioDeviceWatch (juce::AudioDeviceManager& manager,
                         std::function<QVXProcessorInterface*()> processor,
                         std::function<void()> openAudioSettings,
                         Timing timing,
                         Clock clock = {});
    ~QVXAudioDeviceWatch() override;

    /** Once, at once after the start asked the manager to open a device. setup: what it asked for (the
        stored choice as the manager reads it, or the default devices); error: what the manager answered.
        The device that opened is logged. When none did, that is told as a stopped device is (the log
        once, and a notice naming the device and why), and setup is opened every Timing::retryMs until
        it answers, as a lost device is. A setup that names no device (none is listed) is told, and
        never tried. */
    void startAttempted (const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& error);

    /** One check, as the timer makes every Timing::checkMs. */
    void check();

    /** True from a stall, or a start that opened no device, until audio flows or the user chooses
        another setup. */
    bool isDeviceLost() const noexcept { return lost; }

    /** Whether the manager's saved choice (createStateXml; null while nothing was chosen) chooses
        other audio devices than before does: another device type, output or input device. The MIDI
        choices the same state holds do not count. */
    static bool choosesOtherDevices (const juce::XmlElement* choice, const juce::XmlElement& before);

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void _watch (std::int64_t now);
    void _tryToRestart (std::int64_t now);
    /** why: what the device did, after its name in the log ("delivered nothing for 3.0 s").
        opensAgain: false ends the attempts (only the audio settings start it). */
    void _deviceStopped (QVXStallSafeAudioDevice& device, const juce::String& why, std::int64_t now, bool opensAgain);
    /** Keeps what was to be open (setup, and the manager's choice now) for the attempts. */
    void _lose (const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& deviceName,
                const juce::String& deviceTypeName, std::int64_t now);
    /** whyNotOpened: for a device that never opened, why; empty for one that stopped. */
    void _tell (bool restartsByItself, const juce::String& whyNotOpened = {});
    void _audioFlowsAgain();
    void _stopTrying();
    void _withdrawNotice();
    bool _userChoseAnotherSetup() const;
    void _log (const juce::String& text, bool isWarning) const;

    juce::AudioDeviceManager& manager;
    const std::function<QVXProcessorInterface*()> processor;
    const std::function<void()> openAudioSettings;
    const Timing timing;
    const Clock clock;

    // Watching: the device whose blocks were counted last, the count, and when it last grew. The
    // device is only compared, never dereferenced: a change of the manager's setup re-arms the watch.
    const QVXStallSafeAudioDevice* watched = nullptr;
    std::uint64_t blocksSeen = 0;
    std::int64_t lastProgressMs = 0;

    // Lost: what was open, as the manager had it, and the choice then (the devices open, when the
    // user had chosen none).
    bool lost = false;
    bool everOpened = false;   // a device was open since the start (its return is a restart)
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    juce::String lostDeviceName, lostDeviceTypeName;
    std::unique_ptr<juce::XmlElement> choiceAtLoss;
    std::int64_t nextAttemptMs = 0;
    bool attemptsEnded = false;   // an attempt's device opened but delivered nothing, or failed every block
    // Until then, a device an attempt opened that fails every block ends the attempts.
    std::int64_t probationEndsMs = 0;
    std::shared_ptr<QVXIssues::IssueBase> notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXAudioDeviceWatch)
};
