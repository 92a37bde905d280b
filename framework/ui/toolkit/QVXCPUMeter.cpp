/*
 * Shows the processor's load as a bar, driven by a developer setting that a bus message reports as
 * changed. applyProfilingSetting() is the one switch: it turns the measurement, the frame callback
 * and the mouse repaints on or off together. While on, each frame callback polls the load into
 * latestLoad and requests a paint when it has moved enough; paint() then combines it with
 * shownLoad, the reading kept from the paint before.
 */
#include "framework/ui/toolkit/QVXCPUMeter.h"

#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
}

QVXCPUMeter::QVXCPUMeter (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    // The bus tells only of later changes, so the present setting is applied once by hand.
    applyProfilingSetting();

    if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
        bus->addMessageListener (QVXMessageIDs::PROCESSOR_PROFILING_CHANGED, this);
}

QVXCPUMeter::~QVXCPUMeter()
{
    if (mProcessorInterface != nullptr)
    {
        mProcessorInterface->setCPUProfilingActive (false);
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->removeMessageListener (QVXMessageIDs::PROCESSOR_PROFILING_CHANGED, this);
    }
}

void QVXCPUMeter::applyProfilingSetting()
{
    if (mProcessorInterface == nullptr)
        return;

    auto* settings = mProcessorInterface->getGlobalInfo();
    const auto on = settings != nullptr && settings->getDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID);

    // Readings are cleared only on a real switch; a repeated message with the same setting keeps
    // the bar as it is.
    if (on != profilingOn)
    {
        profilingOn = on;
        latestLoad = 0.0f;
        shownLoad = 0.0f;
    }

    mProcessorInterface->setCPUProfilingActive (on);
    setCallVBlankCallback (on);
    setRepaintsOnMouseActivity (on);
    repaint();
}

void QVXCPUMeter::messageReceived (const QVXMessage*)
{
    applyProfilingSetting();
}

void QVXCPUMeter::onVBlankCallback()
{
    // No null check is needed while the callback is on: applyProfilingSetting() returns before
    // switching it on when there is no processor interface.
    const auto load = mProcessorInterface->getCurrentCPUUsage();
    if (std::abs (latestLoad - load) <= 0.01f)
        return;

    // Moves only when a repaint is due, so small steps add up: from 0.500, a load of 0.506 is
    // skipped, but 0.512 is 0.012 away and repaints.
    latestLoad = load;
    repaint();
}

juce::Colour QVXCPUMeter::getBarColour (float load)
{
    if (load >= 1.0f)
        return Colors::RED_100;

    // Maps 0.75 to 1 onto a quarter sine wave, so red comes in quickly and then levels off: at
    // 0.875 the angle is pi/4 and the colour is about 71% of the way to red.
    if (load >= 0.75f)
        return Colors::PURPS_200.interpolatedWith (Colors::RED_100,
                                                   juce::dsp::FastMathApproximations::sin ((load - 0.75f) * 4.0f * juce::MathConstants<float>::halfPi));

    return Colors::PURPS_200;
}

void QVXCPUMeter::paint (juce::Graphics& g)
{
    if (! profilingOn)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Graphics::ScopedSaveState saved (g);

    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.reduceClipRegion (clip);
    g.fillAll (Colors::MONO_800);

    // A rise shows at once, a fall one paint later: with 0.8 kept and 0.5 new, this paint draws
    // 80% and the next 50%.
    const auto v = juce::jmax (latestLoad, shownLoad);
    shownLoad = latestLoad;

    g.setColour (getBarColour (v));
    // A load above 1 makes the bar wider than the widget; the clip cuts it off, while the text
    // still tells the true figure, such as 120%.
    g.fillRect (0.0f, 0.0f, w * v, h);

    if (isMouseOver())
        g.fillAll (Colors::MONO_100.withAlpha ((juce::uint8) 0x1A));

    g.setFont (QVXInterfaceDefines::Fonts::INTERTEXT_SM);
    g.setColour (Colors::MONO_100);
    g.drawText (juce::String (juce::roundToIntAccurate (v * 100.0)) + "%", getLocalBounds(), juce::Justification::centred, true);
}

juce::StringArray QVXCPUMeter::getInformationTexts (double sampleRate, int blockSize, int latencySamples)
{
    juce::StringArray texts;
    texts.add ("Sample rate: " + juce::String (juce::roundToInt (sampleRate)) + " Hz");
    texts.add ("Block size: " + juce::String (blockSize) + " samples");

    // Before the host prepares the processor there is no rate to turn samples into time.
    if (sampleRate > 0.0)
        texts.add ("Latency: " + juce::String (latencySamples) + " samples ("
                   + juce::String (latencySamples / sampleRate * 1000.0, 1) + " ms)");
    else
        texts.add ("Latency: " + juce::String (latencySamples) + " samples");

    return texts;
}

juce::StringArray QVXCPUMeter::getInformationTexts (QVXProcessorInterface& instance)
{
    // The empty list makes mouseDown() open no menu.
    if (instance.getProcessor() == nullptr)
        return {};

    // The instance's own copies: JUCE's are plain fields that a host's thread writes when it
    // prepares, while this reads them on the message thread.
    const auto host = instance.getHostBlockFormat();
    return getInformationTexts ((double) host.sampleRate, host.blockSize, instance.getReportedLatency());
}

void QVXCPUMeter::mouseDown (const juce::MouseEvent&)
{
    if (! profilingOn || mProcessorInterface == nullptr)
        return;

    const auto texts = getInformationTexts (*mProcessorInterface);
    if (texts.isEmpty())
        return;

    // Item IDs start at 1 because JUCE keeps 0 for a menu dismissed without a choice; the items
    // are disabled, as they are only to be read.
    juce::PopupMenu list;
    int id = 1;
    for (const auto& text : texts)
        list.addItem (id++, text, false, false);

    list.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}
