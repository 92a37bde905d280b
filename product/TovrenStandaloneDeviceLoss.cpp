#include "product/TovrenStandaloneDeviceLoss.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "framework/processor/QVXAudioDeviceWatch.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

std::unique_ptr<QVXAudioDeviceWatch> TovrenStandaloneDeviceLoss::watch (juce::StandalonePluginHolder& holder)
{
    auto& manager = holder.deviceManager;
    const auto* opened = manager.getCurrentAudioDevice();
    const auto deviceName = opened != nullptr ? opened->getName() : juce::String();
    const auto deviceTypeName = opened != nullptr ? opened->getTypeName() : juce::String();

    // JUCE's ALSA thread is the one that can sit for good in a poll without a time-out inside
    // libasound (the sound server behind the device gone), and its close then frees the device
    // under it.
    juce::String reopenError;
    QVXStallSafeAudioDeviceType::makeStallSafe (manager, "ALSA", &reopenError);

    // The holder makes a new plug-in instance when the user resets it: the watch asks each time.
    auto processor = [&holder] { return dynamic_cast<QVXProcessorInterface*> (holder.processor.get()); };
    auto openAudioSettings = [&holder] { holder.showAudioSettingsDialog(); };

    if (reopenError.isNotEmpty())
    {
        // Closed to be opened again through the stall-safe type, and gone meanwhile: only the audio
        // settings start it now.
        const auto line = "Audio stopped: the " + deviceTypeName + " device \"" + deviceName
                          + "\" could not be opened again: " + reopenError;
        auto* instance = processor();

        if (auto* logger = instance != nullptr ? instance->getLogger() : nullptr)
            logger->writeToLog (line, QVXLogLevel::WARN);
        else
            QVXLogger::writeToLogStatic (line, QVXLogLevel::WARN);

        if (auto* issues = instance != nullptr ? instance->getActionableIssueManager() : nullptr)
            issues->addActionableIssue (std::make_shared<QVXIssues::AudioDeviceStopped> (instance, deviceName, deviceTypeName,
                                                                                          openAudioSettings, false),
                                        true, true);
    }

    return std::make_unique<QVXAudioDeviceWatch> (manager, processor, openAudioSettings, QVXAudioDeviceWatch::Timing {});
}
