#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <memory>

class QVXButton;
class QVXEffectPanelBackplate;
class QVXEffectPanelMiniMeter;
class QVXKnobContainer;
class QVXThreeStateButton;

/** The kind of effect panel; 0 is the product's panel. */
using QVXEffectPanelType = int;
/** Flags for the options the preset bar's settings menu offers (0x100: the internal BPM submenu). */
using QVXFXGlobalOptionsConfig = juce::uint16;

/** The frame every effect panel shares: the backplate, the preset bar along the top, and the bottom
    strip with input gain, input-send button, input meter, dry/wet, output meter, limiter button and
    output gain; and the editor's contract with a product's panel. The gains and dry/wet are made here
    but added by the product's connectToNode(), after binding, so they lie in front. Message thread. */
class QVXEffectPanelBase : public QVXComponent
{
public:
    QVXEffectPanelBase (QVXProcessorInterface* processorInterface, QVXEffectPanelType panelType,
                        const void* backplateData, int backplateSize);
    ~QVXEffectPanelBase() override;

    /** Not called in this product. */
    virtual void resetNode() = 0;
    /** Binds the panel's controls to the node; once, after the node id and the preset bar are set. */
    virtual void connectToNode() = 0;
    /** The group under which the panel's sub-presets are stored. */
    virtual juce::String getSubPresetGroupName() = 0;
    /** Enables every child, the backplate once more; products add their rules. */
    virtual void verifyEnablementStates();

    void resized() override;

    void setNodeId (int newNodeId) noexcept { nodeId = newNodeId; }
    int getNodeId() const noexcept { return nodeId; }
    QVXEffectPanelType getPanelType() const noexcept { return panelType; }
    QVXFXGlobalOptionsConfig getOptionsConfig() const noexcept { return optionsConfig; }

    /** Takes the preset bar made for this panel, places and shows it behind the bottom strip. */
    void setPresetBar (std::unique_ptr<juce::Component> bar);
    juce::Component* getPresetBar() const noexcept { return presetBar.get(); }

    QVXButton& getInputSendButton() noexcept { return *inputSendButton; }
    QVXThreeStateButton& getLimiterButton() noexcept { return *limiterButton; }
    QVXEffectPanelBackplate& getBackplate() noexcept { return *backplate; }
    QVXEffectPanelMiniMeter& getInputMeter() noexcept { return *inputMeter; }
    QVXEffectPanelMiniMeter& getOutputMeter() noexcept { return *outputMeter; }
    QVXKnobContainer& getInputGain() noexcept { return *inputGain; }
    QVXKnobContainer& getOutputGain() noexcept { return *outputGain; }
    QVXKnobContainer& getDryWet() noexcept { return *dryWet; }

protected:
    /** A knob container of the style with the tooltip on its knob. */
    static std::unique_ptr<QVXKnobContainer> makeKnobContainer (QVXProcessorInterface* processorInterface, int knobStyle,
                                                                const juce::String& tooltip);

private:
    // Destroyed in reverse order: dry/wet first, the input-send button last.
    std::unique_ptr<QVXButton> inputSendButton;
    std::unique_ptr<QVXThreeStateButton> limiterButton;
    std::unique_ptr<juce::Component> presetBar;
    std::unique_ptr<QVXEffectPanelBackplate> backplate;
    std::unique_ptr<QVXEffectPanelMiniMeter> inputMeter;
    std::unique_ptr<QVXEffectPanelMiniMeter> outputMeter;
    std::unique_ptr<QVXKnobContainer> inputGain;
    std::unique_ptr<QVXKnobContainer> outputGain;
    std::unique_ptr<QVXKnobContainer> dryWet;
    QVXEffectPanelType panelType = 0;
    int nodeId = -1;
    QVXFXGlobalOptionsConfig optionsConfig = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEffectPanelBase)
};
