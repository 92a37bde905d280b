#pragma once

#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/views/QVXEffectMorphingLFODisplay.h"

/** The column of an effect's two morphing LFOs: bypass switch, live display, depth, rate and shape
    knobs with their Sync and Snap switches, randomize and stereo-offset knobs and the stereo-random
    switch. While the LFO is bypassed every control but the bypass switch is disabled and the column
    is darkened. The owning panel binds the controls. Message thread. */
class QVXCoreEffectLfoPanel : public QVXComponent
{
public:
    explicit QVXCoreEffectLfoPanel (QVXProcessorInterface* processorInterface);
    ~QVXCoreEffectLfoPanel() override;

    /** Enables every child when the bypass is off, disables all but the bypass switch when it is on;
        repaints (the veil). */
    void verifyEnablementState();

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** A preset or sub-preset load re-checks the enablement. */
    void messageReceived (const QVXMessage* message) override;

    QVXEffectMorphingLFODisplay& getDisplay() noexcept { return display; }
    QVXKnobContainer& getDepth() noexcept { return depth; }
    QVXKnobContainer& getRate() noexcept { return rate; }
    QVXKnobContainer& getShape() noexcept { return shape; }
    QVXKnobContainer& getRandomize() noexcept { return randomize; }
    QVXKnobContainer& getStereoOffset() noexcept { return stereoOffset; }
    QVXButton& getBypassButton() noexcept { return bypassButton; }
    QVXButton& getSyncButton() noexcept { return syncButton; }
    QVXButton& getSnapButton() noexcept { return snapButton; }
    QVXButton& getStereoRandomButton() noexcept { return stereoRandomButton; }

    /** The darkened area while bypassed, in the panel's coordinates. */
    static juce::Path makeVeil();

private:
    QVXEffectMorphingLFODisplay display;
    QVXKnobContainer depth, rate, shape, randomize, stereoOffset;
    QVXButton bypassButton, syncButton, snapButton, stereoRandomButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCoreEffectLfoPanel)
};
