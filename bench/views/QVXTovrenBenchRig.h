#pragma once

// The prepared processor the view benchmarks share, and a fixed noise block to feed it.

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"
#include "framework/ui/views/QVXEffectMorphingLFODisplay.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "product/QVXTovrenNode.h"
#include "product/QVXTovrenNotchDisplay.h"
#include "product/QVXTovrenView.h"
#include "product/TovrenAudioProcessor.h"
#include "product/TovrenAudioProcessorEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor prepared at 48 kHz, 256-sample blocks; with its defaults, or with 24 notches in
    "Band Pass" (the heaviest drawing of the notch display). */
struct QVXTovrenBenchRig
{
    static constexpr int blockSize = 256;

    explicit QVXTovrenBenchRig (bool twentyFourBandPassNotches = false)
    {
        processor.prepareToPlay (48000.0, blockSize);
        if (twentyFourBandPassNotches)
            if (auto* phaser = node())
            {
                phaser->getPropertyTree().setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 24, nullptr);
                phaser->getPropertyTree().setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, 5, nullptr);
            }
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    /** One block as a wrapper delivers it: under the callback lock. */
    void block()
    {
        buffer.makeCopyOf (noise, true);
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    QVXTovrenNode* node()
    {
        return dynamic_cast<QVXTovrenNode*> (processor.getAudioGraphManagerInterface()->getNodeProcessor (3));
    }

    /** Every per-frame callback of the panel, as the display's refresh runs them before a repaint. */
    static void runFrameCallbacks (QVXTovrenView& view)
    {
        view.onVBlankCallback();
        view.getNotchDisplay().onVBlankCallback();
        view.getInputMeter().onVBlankCallback();
        view.getOutputMeter().onVBlankCallback();
        view.getLfoPanel().getDisplay().onVBlankCallback();
    }

    /** A software image the size of the editor at the scale, to paint frames into. */
    static juce::Image makeFrameImage (float scale = 1.0f)
    {
        return juce::Image (juce::Image::ARGB, juce::roundToInt (TovrenAudioProcessorEditor::BASE_WIDTH * scale),
                            juce::roundToInt (TovrenAudioProcessorEditor::BASE_HEIGHT * scale), true, juce::SoftwareImageType());
    }

    TovrenAudioProcessor processor;
    juce::AudioBuffer<float> noise { 2, blockSize }, buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
