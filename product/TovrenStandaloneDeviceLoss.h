#pragma once

#include <memory>

class QVXAudioDeviceWatch;
namespace juce
{
class StandalonePluginHolder;
}

/** The Standalone application's answer to an audio device that goes away while it plays (a sound
    server restarted, an interface unplugged): its ALSA devices are made stall-safe, so none is ever
    closed under a thread stuck inside libasound (at a quit, or a choice in the audio settings), and a
    watch tells the user which device stopped, in the window and in the log, and opens it again.

    Its own file: the application keeps only the hook. */
namespace TovrenStandaloneDeviceLoss
{
    /** Message thread, once the holder has opened its device and before the window shows: the device
        is opened again through the stall-safe type (when it cannot be, the log and a notice say so).
        The watch must be destroyed before the holder. */
    std::unique_ptr<QVXAudioDeviceWatch> watch (juce::StandalonePluginHolder& holder);
}
