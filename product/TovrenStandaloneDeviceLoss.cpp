#include "product/TovrenStandaloneDeviceLoss.h"

#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "framework/processor/QVXAudioDeviceWatch.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// Where JUCE's holder keeps the device setup in its settings.
const juce::String audioSetupKey { "audioSetup" };

void writeToLog (juce::StandalonePluginHolder& holder, const juce::String& line, QVXLogLevel level)
{
    auto* instance = dynamic_cast<QVXProcessorInterface*> (holder.processor.get());

    if (auto* logger = instance != nullptr ? instance->getLogger() : nullptr)
        logger->writeToLog (line, level);
    else
        QVXLogger::writeToLogStatic (line, level);
}

/** What the start asks the manager to open: the stored setup as the manager reads it
    (AudioDeviceManager::initialiseFromXML, the settings file's keys), else the current type's
    default devices for the sides that have channels. A stored setup that names no device is the
    user's choice of none. */
juce::AudioDeviceManager::AudioDeviceSetup setupAskedFor (juce::AudioDeviceManager& manager, const juce::XmlElement* saved,
                                                          int inputs, int outputs)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    if (saved != nullptr)
    {
        const auto both = saved->getStringAttribute ("audioDeviceName");
        setup.inputDeviceName = both.isNotEmpty() ? both : saved->getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = both.isNotEmpty() ? both : saved->getStringAttribute ("audioOutputDeviceName");
        setup.bufferSize = saved->getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
        setup.sampleRate = saved->getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
        setup.inputChannels.parseString (saved->getStringAttribute ("audioDeviceInChans", "11"), 2);
        setup.outputChannels.parseString (saved->getStringAttribute ("audioDeviceOutChans", "11"), 2);
        setup.useDefaultInputChannels = ! saved->hasAttribute ("audioDeviceInChans");
        setup.useDefaultOutputChannels = ! saved->hasAttribute ("audioDeviceOutChans");
        return setup;
    }

    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        if (outputs > 0)
            setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];

        if (inputs > 0)
            setup.inputDeviceName = type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)];
    }

    return setup;
}
} // namespace

TovrenStandaloneDeviceLoss::Opening TovrenStandaloneDeviceLoss::beginOpening (const juce::PropertySet& settings)
{
    // JUCE's desktop is made before any device is asked, and so before any thread of the application's
    // own runs: as it is made it reads the desktop's scale and theme from gsettings, and JUCE 7.0.5's
    // ChildProcess closes the read end of its pipe twice (fclose, then close). The second close shuts
    // whatever another thread opened under that number in between: here a probe's JACK client library,
    // which opens JACK's registry files (/dev/shm/jack_db-<uid>, Berkeley DB), shared memory and
    // sockets as each of its clients opens.
    juce::Desktop::getInstance();

    Opening opening;
    opening.settingsNamingNoDevice = std::make_unique<juce::PropertySet> (settings);
    // A setup with no device's name: the manager opens none, and falls back on no default.
    const juce::XmlElement noDevice ("DEVICESETUP");
    opening.settingsNamingNoDevice->setValue (audioSetupKey, &noDevice);

    // JUCE's ALSA thread is the one that can sit for good in a poll without a time-out inside
    // libasound (the sound server behind the device gone), and its close then frees the device
    // under it.
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());

    if (alsa != nullptr)
    {
        opening.alsa = std::make_unique<QVXStallSafeAudioDeviceType> (std::move (alsa));
        opening.alsa->scanForDevices();
    }

    return opening;
}

void TovrenStandaloneDeviceLoss::handOver (Opening opening, juce::StandalonePluginHolder& holder, juce::PropertySet& settings)
{
    holder.settings.set (&settings, false);

    // Nothing is open yet: no device of the application is ever opened through JUCE's own type.
    if (opening.alsa != nullptr)
    {
        opening.alsa->setReport ([&holder] (const juce::String& line) { writeToLog (holder, "Audio: " + line, QVXLogLevel::WARN); });
        QVXStallSafeAudioDeviceType::makeStallSafe (holder.deviceManager, std::move (opening.alsa));
    }
}

std::function<void()> TovrenStandaloneDeviceLoss::keepStoredSetup (juce::PropertySet& settings)
{
    const auto stored = settings.containsKey (audioSetupKey);
    const auto setup = settings.getValue (audioSetupKey);

    return [&settings, stored, setup]
    {
        if (stored)
            settings.setValue (audioSetupKey, setup);
        else
            settings.removeValue (audioSetupKey);
    };
}

std::unique_ptr<QVXAudioDeviceWatch> TovrenStandaloneDeviceLoss::openAndWatch (juce::StandalonePluginHolder& holder,
                                                                               juce::PropertySet& settings)
{
    auto& manager = holder.deviceManager;

    // The channels and the setup JUCE's holder asks for (StandalonePluginHolder::reloadAudioDeviceState),
    // with no preferred device, as the application names none.
    const auto inputs = holder.getNumInputChannels();
    auto outputs = holder.getNumOutputChannels();

    if (inputs == 0 && outputs == 0 && holder.processor != nullptr && holder.processor->isMidiEffect())
        outputs = 1;

    const auto saved = settings.getXmlValue (audioSetupKey);
    // Without a stored setup the manager keeps none, so the settings go on storing none.
    const auto error = saved != nullptr ? manager.initialise (inputs, outputs, saved.get(), true)
                                        : manager.initialiseWithDefaultDevices (inputs, outputs);

    // The holder makes a new plug-in instance when the user resets it: the watch asks each time.
    auto processor = [&holder] { return dynamic_cast<QVXProcessorInterface*> (holder.processor.get()); };
    auto openAudioSettings = [&holder] { holder.showAudioSettingsDialog(); };
    auto watch = std::make_unique<QVXAudioDeviceWatch> (manager, processor, openAudioSettings, QVXAudioDeviceWatch::Timing {});
    const auto asked = setupAskedFor (manager, saved.get(), inputs, outputs);

    if (manager.getCurrentAudioDevice() == nullptr && asked.outputDeviceName.isEmpty() && asked.inputDeviceName.isEmpty()
        && saved != nullptr)
    {
        // The user chose no device in the audio settings: nothing failed.
        writeToLog (holder, "Audio: the audio settings choose no device.", QVXLogLevel::INFO);
        return watch;
    }

    // The device that opened is logged; one that did not is told and tried again until it answers.
    watch->startAttempted (asked, error);
    return watch;
}
