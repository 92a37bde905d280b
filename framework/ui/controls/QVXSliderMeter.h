#pragma once

#include "framework/ui/controls/QVXKnobLayerGroupBase.h"

#include <juce_core/juce_core.h>

class QVXParameter;
class QVXProcessorNodeBase;

/** Smoothed, decaying meter levels in dB with a clip marker, advanced once per display frame from a
    node's per-block channel peaks. Message thread (the node's values are read without a lock). */
class QVXMeterBallistics
{
public:
    explicit QVXMeterBallistics (QVXProcessorInterface* processorInterfaceToUse) noexcept : processorInterface (processorInterfaceToUse) {}

    /** The node and the names of its level values metered for each side. */
    void setNodeCache (QVXProcessorNodeBase* node, const juce::String& left, const juce::String& right);
    /** One frame: needs the node; the frame interval comes from the settings' frame rate. */
    void updateLevels();
    /** Back to the floor with no clip shown; asks for one repaint. */
    void putAtRest() noexcept;

    /** Reads the level of one side (the largest of its names' values, at least 0). Public for tests. */
    std::function<float (int side)> readPeak;

    float minimumLevel = -60.0f;
    float maximumLevel = 0.0f;
    float clipThreshold = 1.0f;
    float fastLevel[2] { -60.0f, -60.0f };
    float slowLevel[2] { -60.0f, -60.0f };
    float average[2] { 0.0f, 0.0f };
    float clipAmount[2] { 0.0f, 0.0f };
    float clipTimer[2] { 1.0f, 1.0f };
    juce::StringArray names[2];
    QVXProcessorNodeBase* node = nullptr;
    bool needsRepaint = true;

private:
    float _peak (int side) const;

    QVXProcessorInterface* processorInterface = nullptr;
};

/** The stereo level bar inside the tracks of the meter looks: reads the output levels of the bound
    parameter's node, with its level range from the parameter's range. Message thread. */
class QVXSliderMeter : public QVXKnobLayerBase
{
public:
    explicit QVXSliderMeter (QVXKnobLayerBase& track);
    ~QVXSliderMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void onVBlankCallback() override;

    /** The level range from the parameter's range: from start - end dB (0 when that is positive) to
        0 dB; a change puts the ballistics at rest. A gain from -60 to +12 dB meters -72 to 0 dB. */
    void setLevelRangeFromParameter (const QVXParameter& parameter);
    /** One frame as the per-frame callback runs it, whether showing or not as told. */
    void advanceFrame (bool showing);

    bool horizontal = true;
    QVXMeterBallistics ballistics;
    juce::Rectangle<float> leftBar, rightBar;

private:
    /** The channel bars in this meter's coordinates. */
    juce::Rectangle<float> _bar (int side) const;
};
