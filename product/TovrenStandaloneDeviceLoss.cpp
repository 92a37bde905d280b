#include "product/TovrenStandaloneDeviceLoss.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "framework/processor/QVXAudioDeviceWatch.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

std::unique_ptr<QVXAudioDeviceWatch> TovrenStandaloneDeviceLoss::watch (juce::StandalonePluginHolder& holder)
{
    // JUCE's ALSA thread is the one that can sit for good in a poll without a time-out inside
    // libasound (the sound server behind the device gone), and its close then frees the device
    // under it.
    QVXStallSafeAudioDeviceType::makeStallSafe (holder.deviceManager, "ALSA");

    // The holder makes a new plug-in instance when the user resets it: the watch asks each time.
    return std::make_unique<QVXAudioDeviceWatch> (
        holder.deviceManager,
        [&holder] { return dynamic_cast<QVXProcessorInterface*> (holder.processor.get()); },
        [&holder] { holder.showAudioSettingsDialog(); },
        QVXAudioDeviceWatch::Timing {});
}
