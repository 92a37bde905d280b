#include "framework/processor/QVXAudioDeviceWatch.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXStallSafeAudioDevice.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"

#include <chrono>
#include <utility>

namespace
{
std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

juce::String describe (const juce::String& deviceTypeName, const juce::String& deviceName)
{
    return "the " + deviceTypeName + " device \"" + deviceName + "\"";
}

/** The text trimmed, ending as a sentence: a device's own words may or may not. Empty stays empty. */
juce::String asSentence (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isEmpty() || juce::String (".!?").containsChar (trimmed.getLastCharacter()) ? trimmed : trimmed + ".";
}

juce::String describeOpen (juce::AudioIODevice& device)
{
    return describe (device.getTypeName(), device.getName()) + " is open (" + juce::String (device.getCurrentSampleRate(), 0)
           + " Hz, " + juce::String (device.getCurrentBufferSizeSamples()) + " samples a block).";
}
} // namespace

QVXAudioDeviceWatch::QVXAudioDeviceWatch (juce::AudioDeviceManager& managerToWatch,
                                          std::function<QVXProcessorInterface*()> processorLookup,
                                          std::function<void()> settingsOpener,
                                          Timing timingToUse,
                                          Clock clockToUse)
    : manager (managerToWatch),
      processor (std::move (processorLookup)),
      openAudioSettings (std::move (settingsOpener)),
      timing (timingToUse),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (steadyMilliseconds))
{
    JUCE_ASSERT_MESSAGE_THREAD
    manager.addChangeListener (this);
    startTimer (timing.checkMs);
}

QVXAudioDeviceWatch::~QVXAudioDeviceWatch()
{
    stopTimer();
    manager.removeChangeListener (this);
}

void QVXAudioDeviceWatch::startAttempted (const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& error)
{
    if (auto* device = manager.getCurrentAudioDevice())
    {
        everOpened = true;
        _log ("Audio started: " + describeOpen (*device), false);
        return;
    }

    const auto now = clock();
    const auto deviceName = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
    auto typeName = manager.getCurrentAudioDeviceType();

    if (typeName.isEmpty())
        typeName = "audio";

    _lose (setup, deviceName, typeName, now);

    // JUCE's manager follows a device its type made none of with advice about other programs holding
    // it, which a device made through a sound server never meets: its first line says what happened,
    // and a stall-safe type says why it made none.
    auto why = asSentence (error.upToFirstOccurrenceOf ("\n", false, false));

    if (auto* stallSafe = dynamic_cast<QVXStallSafeAudioDeviceType*> (manager.getCurrentDeviceTypeObject()))
        if (const auto leftOut = stallSafe->getWhyLeftOut (deviceName); leftOut.isNotEmpty())
            why = asSentence (leftOut);

    if (deviceName.isEmpty())
    {
        // Nothing to try again: the type lists no device (a machine without audio), and lists once.
        attemptsEnded = true;
        why = why.isNotEmpty() ? why : "none is listed.";
        _log ("Audio not started: no " + typeName + " device could be opened: " + why + " The audio settings can start one.", true);
        _tell (false, why);
        return;
    }

    if (why.isEmpty())
        why = "it opened without channels.";

    _log ("Audio not started: " + describe (lostDeviceTypeName, lostDeviceName) + " could not be opened: " + why
              + " It is opened every " + juce::String (timing.retryMs / 1000.0, 1)
              + " s until it answers; the audio settings can start it too.",
          true);
    _tell (true, why);
}

void QVXAudioDeviceWatch::check()
{
    const auto now = clock();

    if (lost)
        _tryToRestart (now);

    if (! lost)
        _watch (now);
}

void QVXAudioDeviceWatch::timerCallback()
{
    check();
}

void QVXAudioDeviceWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Another device, or the same one opened again: its blocks count from now.
    watched = nullptr;
}

void QVXAudioDeviceWatch::_watch (std::int64_t now)
{
    auto* device = dynamic_cast<QVXStallSafeAudioDevice*> (manager.getCurrentAudioDevice());

    if (device == nullptr || ! device->isOpen())
    {
        watched = nullptr;
        return;
    }

    everOpened = true;

    // Blocks that keep coming can all be failing: those of a device whose writes fail and return at
    // once (ALSA's pipewire plugin with its server gone) come faster than real time, and bring nothing.
    if (const auto pace = device->getRunawayPace(); pace > 0.0f)
    {
        // Opened again by an attempt moments ago and failing at once, it would fail after every
        // attempt (a device that runs without a clock): only the audio settings start it then.
        _deviceStopped (*device, "failed every block: they came " + juce::String (pace, 1)
                                     + " times faster than real time, as once the sound server behind it is gone",
                        now, now >= probationEndsMs);
        return;
    }

    const auto blocks = device->getNumBlocksDelivered();

    if (device != watched || blocks != blocksSeen)
    {
        watched = device;
        blocksSeen = blocks;
        lastProgressMs = now;
        return;
    }

    if (now - lastProgressMs >= timing.stallMs)
        _deviceStopped (*device, "delivered nothing for " + juce::String (timing.stallMs / 1000.0, 1) + " s", now, true);
}

void QVXAudioDeviceWatch::_deviceStopped (QVXStallSafeAudioDevice& device, const juce::String& why, std::int64_t now,
                                          bool opensAgain)
{
    _lose (manager.getAudioDeviceSetup(), device.getName(), device.getTypeName(), now);
    attemptsEnded = ! opensAgain;

    // First of all, as a device whose blocks fail runs its thread flat out until it is closed: it is
    // closed, and its thread ends at its next block. The device parks its inner device when that one
    // stalled: nothing is closed under its thread. The manager deletes the device.
    manager.closeAudioDevice();

    if (! opensAgain)
    {
        _log ("Audio not restarted: " + describe (lostDeviceTypeName, lostDeviceName) + " opened again but " + why
                  + ". It is not opened again by itself; the audio settings can start it.",
              true);
        _tell (false);
        return;
    }

    _log ("Audio stopped: " + describe (lostDeviceTypeName, lostDeviceName) + " " + why + ". It is closed, and opened again every "
              + juce::String (timing.retryMs / 1000.0, 1) + " s until it answers; the audio settings can start it too.",
          true);
    _tell (true);
}

void QVXAudioDeviceWatch::_lose (const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& deviceName,
                                 const juce::String& deviceTypeName, std::int64_t now)
{
    lost = true;
    lostDeviceName = deviceName;
    lostDeviceTypeName = deviceTypeName;
    lostSetup = setup;
    choiceAtLoss = manager.createStateXml();

    if (choiceAtLoss == nullptr)
    {
        // Nothing chosen yet: a first choice is compared with the devices that were to be open.
        choiceAtLoss = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        choiceAtLoss->setAttribute ("deviceType", manager.getCurrentAudioDeviceType());
        choiceAtLoss->setAttribute ("audioOutputDeviceName", lostSetup.outputDeviceName);
        choiceAtLoss->setAttribute ("audioInputDeviceName", lostSetup.inputDeviceName);
    }
    nextAttemptMs = now + timing.retryMs;
    attemptsEnded = false;
    watched = nullptr;
}

void QVXAudioDeviceWatch::_tryToRestart (std::int64_t now)
{
    if (manager.getCurrentAudioDevice() != nullptr)
    {
        _audioFlowsAgain();
        return;
    }

    if (_userChoseAnotherSetup())
    {
        _stopTrying();
        return;
    }

    if (attemptsEnded || now < nextAttemptMs)
        return;

    nextAttemptMs = now + timing.retryMs;

    // Not as the user's choice: the setup the settings file keeps stays the one the user made.
    const auto parkedBefore = QVXStallSafeAudioDevice::getNumParkedDevices();
    const auto error = manager.setAudioDeviceSetup (lostSetup, false);

    if (error.isEmpty() && manager.getCurrentAudioDevice() != nullptr)
    {
        probationEndsMs = now + timing.stallMs;
        _audioFlowsAgain();
        return;
    }

    if (QVXStallSafeAudioDevice::getNumParkedDevices() == parkedBefore)
        return;

    // Opened, and its thread then delivered nothing: it was parked like the lost one.
    attemptsEnded = true;
    _log ((everOpened ? "Audio not restarted: " : "Audio not started: ") + describe (lostDeviceTypeName, lostDeviceName)
              + (everOpened ? " opened again" : " opened") + " but delivered nothing. It is not opened again by itself; the audio"
              " settings can start it.",
          true);
    _withdrawNotice();
    _tell (false, everOpened ? juce::String() : juce::String ("it opened but delivered nothing."));
}

void QVXAudioDeviceWatch::_tell (bool restartsByItself, const juce::String& whyNotOpened)
{
    auto* instance = processor != nullptr ? processor() : nullptr;
    auto* issues = instance != nullptr ? instance->getActionableIssueManager() : nullptr;

    if (issues == nullptr)
        return;

    notice = std::make_shared<QVXIssues::AudioDeviceStopped> (instance, lostDeviceName, lostDeviceTypeName,
                                                              openAudioSettings, restartsByItself, whyNotOpened);
    issues->addActionableIssue (notice, true, true);
}

void QVXAudioDeviceWatch::_audioFlowsAgain()
{
    auto* device = manager.getCurrentAudioDevice();

    if (everOpened)
        _log ("Audio restarted: " + describe (device->getTypeName(), device->getName()) + " is open again.", false);
    else
        _log ("Audio started: " + describeOpen (*device), false);

    everOpened = true;
    _withdrawNotice();
    lost = false;
    watched = nullptr;
}

void QVXAudioDeviceWatch::_stopTrying()
{
    _log ("The audio settings changed while " + describe (lostDeviceTypeName, lostDeviceName)
              + (everOpened ? " was lost: it is no longer opened again." : " could not be opened: it is no longer tried."),
          false);
    _withdrawNotice();
    lost = false;
    watched = nullptr;
}

void QVXAudioDeviceWatch::_withdrawNotice()
{
    if (notice == nullptr)
        return;

    if (auto* instance = processor != nullptr ? processor() : nullptr)
        if (auto* issues = instance->getActionableIssueManager())
            issues->popActionableIssue (notice);

    notice.reset();
}

bool QVXAudioDeviceWatch::_userChoseAnotherSetup() const
{
    // The manager keeps the user's choices (made in the settings) apart from what it opened itself.
    return choosesOtherDevices (manager.createStateXml().get(), *choiceAtLoss);
}

bool QVXAudioDeviceWatch::choosesOtherDevices (const juce::XmlElement* choice, const juce::XmlElement& before)
{
    if (choice == nullptr)
        return false;

    // The device type and the devices: all the settings can choose while no device is open. A change
    // of the MIDI choices rewrites the whole state, without the closed device's rate and channels.
    for (const auto* attribute : { "deviceType", "audioOutputDeviceName", "audioInputDeviceName" })
        if (choice->getStringAttribute (attribute) != before.getStringAttribute (attribute))
            return true;

    return false;
}
void QVXAudioDeviceWatch::_log (const juce::String& text, bool isWarning) const
{
    const auto level = isWarning ? QVXLogLevel::WARN : QVXLogLevel::INFO;

    if (auto* instance = processor != nullptr ? processor() : nullptr)
    {
        if (auto* logger = instance->getLogger())
        {
            logger->writeToLog (text, level);
            return;
        }
    }

    QVXLogger::writeToLogStatic (text, level);
}
