#pragma once

#include "framework/platform/QVXStallSafeAudioDeviceType.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class QVXAudioDeviceWatch;
namespace juce
{
class StandalonePluginHolder;
}

/** The Standalone application's answer to an audio device that goes away or stalls (a sound server
    restarted, stopped or slow, an interface unplugged): its ALSA devices are made stall-safe before
    the first of them is opened, so none is ever closed under a thread stuck inside libasound (at the
    start, at a quit, or a choice in the audio settings) and none that does not answer holds the start;
    and a watch tells the user which device stopped, in the window and in the log, and opens it again.

    JUCE's plug-in holder opens the device its settings name as it is made, with JUCE's own device
    types: it is made with a copy of the settings that names none, and is handed the settings
    themselves before the device is opened through the stall-safe type. That type is made first, so
    its devices are asked while the window is made, and the device is opened once the window shows:
    a device still being asked then holds the window no longer than what is left of its limit.

    Its own file: the application keeps only the hooks. */
namespace TovrenStandaloneDeviceLoss
{
    /** What the start makes before the window. */
    struct Opening
    {
        /** A copy of the settings whose audio setup names no device: the window, and with it JUCE's
            holder, is made with it. */
        std::unique_ptr<juce::PropertySet> settingsNamingNoDevice;
        /** The stall-safe ALSA type, scanned: its devices are being asked. */
        std::unique_ptr<QVXStallSafeAudioDeviceType> alsa;
    };

    /** Message thread, before the window is made, and before any other thread of the application
        opens a file: makes JUCE's desktop first (its making closes a descriptor twice). */
    Opening beginOpening (const juce::PropertySet& settings);

    /** Message thread, once the window was made with the opening's copy of the settings: hands the
        holder the settings themselves and puts the stall-safe ALSA type in place of JUCE's. No device
        is open yet; until openAndWatch opens one, the holder's own setup names none, so a quit before
        then must put the setup the settings keep back after the holder has gone (keepStoredSetup). */
    void handOver (Opening opening, juce::StandalonePluginHolder& holder, juce::PropertySet& settings);

    /** Message thread, after handOver, once the window shows: opens the device the settings name, or
        the default one, as JUCE's holder opens it. A device that has not answered within a few
        seconds of being asked is left out, and the log says which and why. The device that opened is
        logged; when none opens, the log and the window's notice name the device and why, and the
        watch opens it every few seconds until it answers. The watch must be destroyed before the
        holder. */
    std::unique_ptr<QVXAudioDeviceWatch> openAndWatch (juce::StandalonePluginHolder& holder, juce::PropertySet& settings);

    /** Message thread. Returns what puts the settings' stored device setup back as it is now. */
    std::function<void()> keepStoredSetup (juce::PropertySet& settings);
}
