#pragma once

#include "framework/ui/controls/QVXKnobLayerGroupBase.h"
#include "framework/ui/controls/QVXSliderMeter.h"
#include "framework/ui/controls/QVXSliderModulationLines.h"
#include "framework/ui/toolkit/QVXNewShadows.h"

#include <memory>

/** A track or thumb of a linear look; value positions are taken along trackBounds (knob coordinates). */
class QVXSliderLayerBase : public QVXKnobLayerBase
{
public:
    using QVXKnobLayerBase::QVXKnobLayerBase;

    /** Horizontal: trackBounds.x + p width. */
    float xFor (float proportion) const noexcept { return trackBounds.getX() + proportion * trackBounds.getWidth(); }
    /** Vertical, minimum at the bottom: trackBounds.bottom - p height. */
    float yFor (float proportion) const noexcept { return trackBounds.getBottom() - proportion * trackBounds.getHeight(); }

    juce::Rectangle<float> trackBounds;
};

/** A rounded track filled in one colour with a member shadow drawn before (or after) the fill. */
class QVXSliderRoundedTrack : public QVXSliderLayerBase
{
public:
    QVXSliderRoundedTrack (QVXParameterKnob* owner, float cornerSize, juce::Colour fill, int shadowMode, bool shadowFirst);
    void paint (juce::Graphics& g) override;

    const QVXNewShadows& getShadows() const noexcept { return shadows; }

private:
    float cornerSize;
    juce::Colour fill;
    int shadowMode;
    bool shadowFirst;
    QVXNewShadows shadows;
};

/** The grip thumb of styles 6 and 9: a shadowed body with a dark middle and four dots. */
class QVXSliderGripThumb : public QVXSliderLayerBase
{
public:
    struct Shape
    {
        float halfWidth, height, innerHalfWidth, dotSize, dotX;
        std::array<float, 4> dotY;
    };

    QVXSliderGripThumb (QVXParameterKnob* owner, Shape shape);
    void paint (juce::Graphics& g) override;

    QVXNewShadows& getShadows() noexcept { return shadows; }

private:
    Shape shape;
    QVXNewShadows shadows;
    juce::Path lastBody;
};

/** A band thumb clipped to its rounded track: a wide band and a narrow line on it. */
class QVXSliderBandThumb : public QVXSliderLayerBase
{
public:
    QVXSliderBandThumb (QVXParameterKnob* owner, bool vertical, float cornerSize, juce::Colour wide, juce::Colour narrow);
    void paint (juce::Graphics& g) override;

private:
    bool vertical;
    float cornerSize;
    juce::Colour wide, narrow;
};

class QVXSliderHorizontalSmallTrack : public QVXSliderRoundedTrack { public: explicit QVXSliderHorizontalSmallTrack (QVXParameterKnob*); };
class QVXSliderHorizontalSmallThumb : public QVXSliderGripThumb { public: explicit QVXSliderHorizontalSmallThumb (QVXParameterKnob*); };
class QVXSliderVerticalSmallTrack : public QVXSliderRoundedTrack { public: explicit QVXSliderVerticalSmallTrack (QVXParameterKnob*); };
class QVXSliderVerticalSmallThumb : public QVXSliderBandThumb { public: explicit QVXSliderVerticalSmallThumb (QVXParameterKnob*); };
class QVXSliderVerticalMiniTrack : public QVXSliderRoundedTrack { public: explicit QVXSliderVerticalMiniTrack (QVXParameterKnob*); };
class QVXSliderVerticalMiniThumb : public QVXSliderBandThumb { public: explicit QVXSliderVerticalMiniThumb (QVXParameterKnob*); };
class QVXSliderHorizontalTinyTrack : public QVXSliderRoundedTrack { public: explicit QVXSliderHorizontalTinyTrack (QVXParameterKnob*); };
class QVXSliderHorizontalTinyThumb : public QVXSliderBandThumb { public: explicit QVXSliderHorizontalTinyThumb (QVXParameterKnob*); };
class QVXSliderHorizontalLargeThumb : public QVXSliderGripThumb { public: explicit QVXSliderHorizontalLargeThumb (QVXParameterKnob*); };

class QVXSliderHorizontalLargeTrack : public QVXSliderRoundedTrack { public: explicit QVXSliderHorizontalLargeTrack (QVXParameterKnob*); };

/** The dry/wet track: "Dry" at its left, then a rounded track. */
class QVXSliderHorizontalDryWetTrack : public QVXSliderRoundedTrack
{
public:
    explicit QVXSliderHorizontalDryWetTrack (QVXParameterKnob*);
    void paint (juce::Graphics& g) override;
};

/** The dry/wet thumb: a 4 x 18 pill on the value. */
class QVXSliderHorizontalDryWetThumb : public QVXSliderLayerBase
{
public:
    using QVXSliderLayerBase::QVXSliderLayerBase;
    void paint (juce::Graphics& g) override;
};

/** A meter track: two channel bars with the level meter on top. */
class QVXSliderMeterTrack : public QVXSliderLayerBase
{
public:
    QVXSliderMeterTrack (QVXParameterKnob* owner, bool horizontal);
    void paint (juce::Graphics& g) override;
    void resized() override;

    QVXSliderMeter& getMeter() noexcept { return *meter; }

    juce::Rectangle<float> leftBar, rightBar;
    juce::Colour fillColour = QVXInterfaceDefines::Colors::MONO_700;

private:
    bool horizontal;
    std::unique_ptr<QVXSliderMeter> meter;
};

class QVXSliderHorizontalMeterLargeTrack : public QVXSliderMeterTrack { public: explicit QVXSliderHorizontalMeterLargeTrack (QVXParameterKnob*); };
class QVXSliderVerticalMeterLargeTrack : public QVXSliderMeterTrack { public: explicit QVXSliderVerticalMeterLargeTrack (QVXParameterKnob*); };

/** Two gradient tabs marking the value on both sides of the meter bars. */
class QVXSliderTabThumb : public QVXSliderLayerBase
{
public:
    QVXSliderTabThumb (QVXParameterKnob* owner, bool horizontal);
    void paint (juce::Graphics& g) override;

    /** From 0xff616c80 to 0xff909cb3 across the area (swapped when flipped). */
    static juce::ColourGradient _getThumbGradient (juce::Rectangle<float> area, bool flipped);

private:
    bool horizontal;
};

class QVXSliderHorizontalMeterLargeThumb : public QVXSliderTabThumb { public: explicit QVXSliderHorizontalMeterLargeThumb (QVXParameterKnob* k) : QVXSliderTabThumb (k, true) {} };
class QVXSliderVerticalMeterLargeThumb : public QVXSliderTabThumb { public: explicit QVXSliderVerticalMeterLargeThumb (QVXParameterKnob* k) : QVXSliderTabThumb (k, false) {} };

/** The answers of one linear group. */
struct QVXSliderGroupGeometry
{
    juce::Slider::SliderStyle dragType = juce::Slider::LinearHorizontal;
    juce::Rectangle<int> containerSize, knobBounds, modSlider, modDropdown;
    bool buffer = true;
    float labelWidth = 0.8f;
    int labelY = 0;
    juce::Font font = QVXInterfaceDefines::Fonts::INTERTEXT_SM;
    int justification = 20;
    int layout = 0;
};

/** A linear look: layers in drawing order, the animated ones repainted per frame. */
class QVXSliderLayerGroup : public QVXKnobLayerGroupBase
{
public:
    explicit QVXSliderLayerGroup (QVXSliderGroupGeometry geometry);

    void repaintAnimatedLayers() override;
    void repaintAllLayers() override { repaintEveryLayer(); }
    juce::Slider::SliderStyle getDragType() override { return geometry.dragType; }
    juce::Rectangle<int> getKnobContainerSize() override { return geometry.containerSize; }
    juce::Rectangle<int> getParameterKnobBounds() override { return geometry.knobBounds; }
    juce::Rectangle<int> getModSliderBounds() override { return geometry.modSlider; }
    juce::Rectangle<int> getModDropdownBounds() override { return geometry.modDropdown; }
    bool shouldBufferToImage() override { return geometry.buffer; }
    float getLabelWidth() override { return geometry.labelWidth; }
    int getLabelY() override { return geometry.labelY; }
    juce::Font getLabelFont() override { return geometry.font; }
    juce::Justification getLabelJustification() override { return juce::Justification (geometry.justification); }
    int getLabelLayout() override { return geometry.layout; }

    /** Marks a layer as repainted every frame. */
    void addAnimated (juce::Component* layer) { animated.push_back (layer); }

private:
    QVXSliderGroupGeometry geometry;
    std::vector<juce::Component*> animated;
};

class QVXSliderHorizontalSmallLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderHorizontalSmallLayerGroup (QVXParameterKnob*); };
class QVXSliderVerticalSmallLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderVerticalSmallLayerGroup (QVXParameterKnob*); };
class QVXSliderVerticalMiniLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderVerticalMiniLayerGroup (QVXParameterKnob*); };
class QVXSliderHorizontalLargeLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderHorizontalLargeLayerGroup (QVXParameterKnob*); };
class QVXSliderHorizontalMeterLargeLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderHorizontalMeterLargeLayerGroup (QVXParameterKnob*); };
class QVXSliderVerticalMeterLargeLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderVerticalMeterLargeLayerGroup (QVXParameterKnob*); };
class QVXSliderHorizontalTinyLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderHorizontalTinyLayerGroup (QVXParameterKnob*); };
class QVXSliderHorizontalDryWetLayerGroup : public QVXSliderLayerGroup { public: explicit QVXSliderHorizontalDryWetLayerGroup (QVXParameterKnob*); };
