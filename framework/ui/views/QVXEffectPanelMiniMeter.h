#pragma once

#include "framework/ui/controls/QVXSliderMeter.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <array>

/** Which levels of a node a mini meter shows. */
enum class QVXMiniMeterTarget : int
{
    input = 0,
    output = 1
};

/** The small stereo meter of an effect panel's bottom strip: the left and right channel as two slanted
    bars that fill from the bottom with the level, violet turning red after a clip. The input meter's
    bars lean right, the output meter's left. Driven by the frame clock. Message thread. */
class QVXEffectPanelMiniMeter : public QVXComponent
{
public:
    explicit QVXEffectPanelMiniMeter (QVXProcessorInterface* processorInterface);
    ~QVXEffectPanelMiniMeter() override;

    /** Binds the meter to a node's input or output levels; an unknown node leaves it empty. */
    void setNodeAndIO (int nodeId, QVXMiniMeterTarget target);

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Showing: one ballistics step, a repaint when something changed. Hidden: back to rest, so the
        meter starts empty when shown again. */
    void onVBlankCallback() override;

    QVXMeterBallistics& getBallistics() noexcept { return ballistics; }
    const juce::Path& getBar (int channel) const noexcept { return channel == 0 ? leftBar : rightBar; }

    //==============================================================================
    // Pure functions of the drawing, public for the tests.

    /** The four corners of the left (0) or right (1) bar of a w x h meter, in drawing order. */
    static std::array<juce::Point<float>, 4> getBarCorners (QVXMiniMeterTarget target, int channel, float w, float h) noexcept;

    /** The coloured height (0..h pixels) for a level in dB within minimum..maximum. */
    static int getFillHeight (float levelDb, float minimumDb, float maximumDb, int h) noexcept;

    /** The bar colour for a clip amount (0..1): violet at 0, red from about 0.71 on. */
    static juce::Colour getFillColour (float clipAmount) noexcept;

private:
    void _paintChannel (juce::Graphics& g, int channel, const juce::Path& bar);

    QVXMeterBallistics ballistics;
    juce::Path leftBar, rightBar;
    int nodeId = -1;
    QVXMiniMeterTarget target = QVXMiniMeterTarget::input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEffectPanelMiniMeter)
};
