#pragma once

#include "framework/ui/views/QVXEffectPanelBase.h"
#include "product/QVXTovrenBlendLines.h"

#include <memory>

class QVXButton;
class QVXCoreEffectLfoPanel;
class QVXDropdown;
class QVXKnobContainer;
class QVXTovrenNotchDisplay;
class QVXValueReadoutSlider;

/** The phaser's whole panel: the effect frame with the notch display and its pad, the Center, Bend,
    Spread, Stereo, Mod Balance and Feedback knobs, the notches readout, the mode dropdown, the
    cross-feedback switch, the LFO column and the blend lines, all bound to the phaser node. Bend is
    disabled while one notch is set, Mod Balance while the LFO is bypassed (re-checked after preset
    loads and notch changes only). Message thread. */
class QVXTovrenView : public QVXEffectPanelBase
{
public:
    using BlendLines = QVXTovrenBlendLines;

    QVXTovrenView (QVXProcessorInterface* processorInterface, QVXEffectPanelType panelType);
    ~QVXTovrenView() override;

    void resetNode() override {}
    /** Binds every control to the node named by the node id, which must exist. */
    void connectToNode() override;
    juce::String getSubPresetGroupName() override { return "Tovren"; }
    void verifyEnablementStates() override;

    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void messageReceived (const QVXMessage* message) override;

    QVXTovrenNotchDisplay& getNotchDisplay() noexcept { return *notchDisplay; }
    BlendLines& getBlendLines() noexcept { return *blendLines; }
    QVXKnobContainer& getCenter() noexcept { return *center; }
    QVXKnobContainer& getBend() noexcept { return *bend; }
    QVXKnobContainer& getSpread() noexcept { return *spread; }
    QVXKnobContainer& getStereo() noexcept { return *stereo; }
    QVXKnobContainer& getModBalance() noexcept { return *modBalance; }
    QVXValueReadoutSlider& getNotches() noexcept { return *notches; }
    QVXDropdown& getMode() noexcept { return *mode; }
    QVXKnobContainer& getFeedback() noexcept { return *feedback; }
    QVXButton& getCrossFeedbackButton() noexcept { return *crossFeedbackButton; }
    QVXCoreEffectLfoPanel& getLfoPanel() noexcept { return *lfoPanel; }

    /** The mode dropdown's item texts, in order (item ids 1 to 7). */
    static const juce::StringArray& getModeNames();

private:
    // Destroyed in reverse order: the LFO panel first.
    std::unique_ptr<QVXTovrenNotchDisplay> notchDisplay;
    std::unique_ptr<BlendLines> blendLines;
    std::unique_ptr<QVXKnobContainer> center, bend, spread, stereo, modBalance;
    std::unique_ptr<QVXValueReadoutSlider> notches;
    std::unique_ptr<QVXDropdown> mode;
    std::unique_ptr<QVXKnobContainer> feedback;
    std::unique_ptr<QVXButton> crossFeedbackButton;
    std::unique_ptr<QVXCoreEffectLfoPanel> lfoPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTovrenView)
};
