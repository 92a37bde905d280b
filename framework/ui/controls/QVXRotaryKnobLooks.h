#pragma once

#include "framework/graph/QVXModulationHighlightState.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/ui/controls/QVXKnobLayerGroupBase.h"
#include "framework/ui/toolkit/QVXLayerCache.h"
#include "framework/ui/toolkit/QVXNewShadows.h"

#include <memory>

/** Rotary angles are radians clockwise from twelve o'clock; a knob's range runs from its rotary start
    to its rotary end angle. */
namespace QVXRotaryAngles
{
/** start + q (end - start), clamped to [start, end]. */
float angleFor (float proportion, float start, float end) noexcept;
/** The unit vector of an angle in component coordinates (y down). */
juce::Point<float> directionFor (float angle) noexcept;
} // namespace QVXRotaryAngles

/** The body of a rotary knob look; subclasses paint its face. The face changes only with the knob's
    value, so it is drawn from an image kept at the context's pixel scale and rendered again when the
    value, the size or the scale changes (the rings above it follow the live value every frame).
    Message thread. */
class QVXRotaryKnobLook : public QVXKnobLayerBase
{
public:
    using QVXKnobLayerBase::QVXKnobLayerBase;

    void paint (juce::Graphics& g) final;
    /** Draws the face directly, for the knob's present value. */
    virtual void paintFace (juce::Graphics& g) = 0;

    const QVXLayerCache& getFaceCache() const noexcept { return faceCache; }

    juce::Point<float> centre;
    float proportion = 0.0f;
    float angle = 0.0f;
    float diameter = 0.0f;

protected:
    /** Stores the knob's proportion and its angle. */
    void _updateAngle();
    /** A one-layer drop shadow renderer. */
    static void _setShadow (QVXNewShadows& shadows, juce::uint32 argb, int x, int y, int radius);
    /** Clips to the ellipse and fills the area with the conic gradient turned by rotation. */
    static void _paintBrushedDisc (juce::Graphics& g, juce::Rectangle<float> clip, juce::Rectangle<int> area,
                                   const juce::ColourGradient& gradient, float rotation);
    void _paintPointer (juce::Graphics& g, float from, float to, float width, juce::Colour colour) const;

private:
    QVXLayerCache faceCache;
};

/** The gear look (style 3): a metal base, a brushed disc, the notched gear turned with the value, a
    brushed cap and a short pointer. */
class QVXRotaryGearKnob : public QVXRotaryKnobLook
{
public:
    explicit QVXRotaryGearKnob (QVXParameterKnob* owner);
    void paintFace (juce::Graphics& g) override;

    /** The gear's outline fitted to the 32-pixel square about the centre (empty without the icon). */
    const juce::Path& getGearOutline() const noexcept { return gearOutline; }

private:
    QVXNewShadows baseShadow, gearShadow;
    juce::Path gearOutline;
    float shadowAngle = -1.0f;
};

/** The look values of the macro and steel-mini bodies. */
struct QVXRotaryFamilyValues
{
    juce::Point<float> centre;
    float diameter = 0.0f;
    QVXStackShadow bodyShadow1, bodyShadow2, ringShadow;
    juce::Colour g1Top, g1Bottom;
    float d2 = 0.0f;
    juce::Colour g2Top, g2Bottom;
    float d3 = 0.0f;
    bool hasRingGradient = false;    // macros: G3 over the ring ellipse
    juce::Point<float> g3From, g3To; // offsets from the centre
    float d4 = 0.0f;
    std::vector<std::pair<float, juce::Colour>> textureStops;
    float pointerFrom = 0.0f, pointerTo = 0.0f, pointerWidth = 0.0f;
    enum class Rim { largeMacro, smallMacro, steelMini } rim = Rim::steelMini;
};

/** The common recipe of the macro and steel-mini bodies, drawn from a table of values. */
class QVXRotaryFamilyKnob : public QVXRotaryKnobLook
{
public:
    QVXRotaryFamilyKnob (QVXParameterKnob* owner, QVXRotaryFamilyValues values);
    void paintFace (juce::Graphics& g) override;

    const QVXRotaryFamilyValues& getValues() const noexcept { return values; }

private:
    QVXRotaryFamilyValues values;
    QVXNewShadows bodyShadow1, bodyShadow2, ringShadow;
};

class QVXRotaryMacroSmallKnob : public QVXRotaryFamilyKnob { public: explicit QVXRotaryMacroSmallKnob (QVXParameterKnob*); };
class QVXRotaryMacroLargeKnob : public QVXRotaryFamilyKnob { public: explicit QVXRotaryMacroLargeKnob (QVXParameterKnob*); };
class QVXRotaryDarkSteelMiniKnob : public QVXRotaryFamilyKnob { public: explicit QVXRotaryDarkSteelMiniKnob (QVXParameterKnob*); };
class QVXRotaryLightSteelMiniKnob : public QVXRotaryFamilyKnob { public: explicit QVXRotaryLightSteelMiniKnob (QVXParameterKnob*); };

/** The upper layer of every rotary look: the value track split at the live value, the pointer tick at
    the knob's own angle and the arcs of the modulation connection the container shows. */
class QVXRotaryModulationRings : public QVXKnobLayerBase,
                                 public QVXModulationManager::Listener,
                                 public QVXModulationHighlightState::Listener
{
public:
    explicit QVXRotaryModulationRings (QVXParameterKnob* owner);
    ~QVXRotaryModulationRings() override;

    void paint (juce::Graphics& g) override;
    void modulatorsHighlightStateChanged() override;
    void connectionBypassStateChanged (int parameterIndex, int modulatorIndex) override;

    void paintModulationAmount (juce::Graphics& g, bool bipolar, float radius, float amount, juce::Colour colour);
    void paintRangeIndicatorLine (juce::Graphics& g, bool bipolar, float radius, float amount, juce::Colour colour);

    // Configuration, set by the style factory.
    juce::Point<float> centre;
    float ringThickness = 3.0f;
    float ringGap = 1.0f;
    float rangeThickness = 2.0f;
    float knobDiameter = 42.0f;
    float rangeRadiusBase = 27.0f;

    // Computed by each paint.
    float amountRadius = 0.0f;
    float rangeRadius = 0.0f;
    float proportion = 0.0f;
    float angle = 0.0f;
    float liveAngle = 0.0f;

private:
    float _angle (float proportion) const;
    void _strokeArc (juce::Graphics& g, float radius, float from, float to, float width, juce::Colour colour,
                     juce::PathStrokeType::EndCapStyle ends);

    juce::Path trackPath;
};

/** Geometry of one rotary group. */
struct QVXRotaryGroupGeometry
{
    juce::Rectangle<int> containerSize, knobBounds, modSlider, modDropdown;
    float labelWidth = 0.8f;
};

/** A rotary look: the body, then the rings. */
class QVXRotaryKnobLayerGroup : public QVXKnobLayerGroupBase
{
public:
    QVXRotaryKnobLayerGroup (std::unique_ptr<QVXRotaryKnobLook> look, std::unique_ptr<QVXRotaryModulationRings> rings,
                             QVXRotaryGroupGeometry geometry);

    void repaintAnimatedLayers() override;
    void repaintAllLayers() override;
    juce::Rectangle<int> getKnobContainerSize() override { return geometry.containerSize; }
    juce::Rectangle<int> getParameterKnobBounds() override { return geometry.knobBounds; }
    juce::Rectangle<int> getModSliderBounds() override { return geometry.modSlider; }
    juce::Rectangle<int> getModDropdownBounds() override { return geometry.modDropdown; }
    float getLabelWidth() override { return geometry.labelWidth; }

    QVXRotaryKnobLook* getLook() const noexcept { return look; }
    QVXRotaryModulationRings* getRings() const noexcept { return rings; }

private:
    QVXRotaryKnobLook* look = nullptr;
    QVXRotaryModulationRings* rings = nullptr;
    QVXRotaryGroupGeometry geometry;
};

class QVXRotaryMacroSmallKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryMacroSmallKnobLayerGroup (QVXParameterKnob*); };
class QVXRotaryMacroLargeKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryMacroLargeKnobLayerGroup (QVXParameterKnob*); };
class QVXRotaryMacroMiniKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryMacroMiniKnobLayerGroup (QVXParameterKnob*); };
class QVXRotaryGearKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryGearKnobLayerGroup (QVXParameterKnob*); };
class QVXRotaryLightSteelMiniKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryLightSteelMiniKnobLayerGroup (QVXParameterKnob*); };
class QVXRotaryDarkSteelMiniKnobLayerGroup : public QVXRotaryKnobLayerGroup { public: explicit QVXRotaryDarkSteelMiniKnobLayerGroup (QVXParameterKnob*); };
