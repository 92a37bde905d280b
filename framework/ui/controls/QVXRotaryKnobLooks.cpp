/*
 * Draws rotary knobs as two layers: a face with body, textured disc and pointer, and rings for
 * modulation and the live value. The face turns the knob's proportion into an angle and draws
 * through a cache keyed on that proportion. The rings read their values afresh on each paint,
 * because modulation can move while the knob's own setting stands still. Both layers use the same
 * angle mapping, which keeps the pointer and the ring's tick in line. A layer group pairs one look
 * with one set of rings; their centres are given separately and have to agree.
 */
#include "framework/ui/controls/QVXRotaryKnobLooks.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXParameterKnob.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/toolkit/QVXSvg.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
    constexpr float pi = juce::MathConstants<float>::pi;

    // The colour's top byte is its alpha: 0x73 is 115 of 255, about 45 percent, and 0xD9 is 217,
    // about 85 percent.
    QVXStackShadow dropShadow (juce::uint32 argb, int x, int y, int radius)
    {
        QVXStackShadow layer;
        layer.colour = juce::Colour (argb);
        layer.xOffset = x;
        layer.yOffset = y;
        layer.radius = radius;
        return layer;
    }

    // Gives the square that encloses the circle. Centre (55, 42) with diameter 42 gives left 34,
    // top 21 and sides of 42.
    juce::Rectangle<float> circle (juce::Point<float> c, float diameter)
    {
        return { c.x - diameter * 0.5f, c.y - diameter * 0.5f, diameter, diameter };
    }

    // Needs at least one stop, since front() and back() are undefined on an empty vector. The
    // first and last colours always sit at the two end points, whatever positions their pairs
    // carry.
    juce::ColourGradient stopsGradient (const std::vector<std::pair<float, juce::Colour>>& stops, juce::Point<float> from,
                                        juce::Point<float> to)
    {
        juce::ColourGradient gradient (stops.front().second, from, stops.back().second, to, false);
        // Adds the inner stops only, as the constructor has set both ends. With five stops, i runs
        // from 1 to 3. Writing i + 1 < size() instead of i < size() - 1 avoids unsigned
        // wrap-around.
        for (size_t i = 1; i + 1 < stops.size(); ++i)
            gradient.addColour (stops[i].first, stops[i].second);
        return gradient;
    }

    // One set of measures for two sizes. Centre and diameter are repeated in the ring settings of
    // the matching layer group, so change them in both places or the rings leave the body.
    QVXRotaryFamilyValues macroValues (bool large)
    {
        QVXRotaryFamilyValues v;
        v.centre = large ? juce::Point<float> (79.0f, 78.0f) : juce::Point<float> (52.0f, 53.0f);
        v.diameter = large ? 92.0f : 60.0f;
        v.bodyShadow1 = dropShadow (0x73000000, 1, 3, 5);
        v.bodyShadow2 = large ? dropShadow (0x73000000, 12, 4, 12) : dropShadow (0x73000000, 12, 2, 9);
        v.g1Top = juce::Colour (large ? 0xFF4E5766 : 0xFF4C5563);
        v.g1Bottom = juce::Colour (0xFF39404A);
        v.d2 = large ? 83.0f : 54.0f;
        v.g2Top = juce::Colour (0xFF2B3038);
        v.g2Bottom = juce::Colour (0xFF2B2F36);
        // Wider than d4, so a band of the ring stays visible round the textured disc: 2.5 pixels
        // on the large knob, 1 pixel on the small one.
        v.d3 = large ? 67.0f : 44.0f;
        v.ringShadow = dropShadow (0xD9000000, 2, 2, 6);
        v.hasRingGradient = true;
        // A quarter of d3 (67 / 4 = 16.75, 44 / 4 = 11). The gradient thus runs from halfway out
        // on the left, at centre height, down to the level of the ring's lower edge. A new d3
        // needs a new value here.
        const auto half = large ? 16.75f : 11.0f;
        v.g3From = { -half, 0.0f };
        v.g3To = { half, 2.0f * half };
        v.d4 = large ? 62.0f : 42.0f;
        // The first and last colours are equal, so the texture meets itself without a step where
        // the turn closes.
        v.textureStops = { { 0.0f, Colors::MONO_800 }, { 0.25f, Colors::MONO_600 }, { 0.5f, Colors::MONO_800 },
                           { 0.75f, Colors::MONO_600 }, { 1.0f, Colors::MONO_800 } };
        v.pointerFrom = large ? 27.0f : 17.0f;
        v.pointerTo = large ? 21.5f : 13.5f;
        v.pointerWidth = large ? 4.0f : 3.0f;
        v.rim = large ? QVXRotaryFamilyValues::Rim::largeMacro : QVXRotaryFamilyValues::Rim::smallMacro;
        return v;
    }

    // The light flag changes the texture colours and nothing else, so both variants share one
    // geometry and can use the same rings.
    QVXRotaryFamilyValues steelMiniValues (bool light)
    {
        QVXRotaryFamilyValues v;
        v.centre = { 23.0f, 23.0f };
        v.diameter = 30.0f;
        v.bodyShadow1 = dropShadow (0x73000000, 3, 5, 5);
        v.bodyShadow2 = dropShadow (0x73000000, 4, 6, 9);
        v.g1Top = juce::Colour (0xFF99A7BE);
        v.g1Bottom = juce::Colour (0xFF656F81);
        v.d2 = 28.0f;
        v.g2Top = juce::Colour (0xFF4B5461);
        v.g2Bottom = juce::Colour (0xFF1D2127);
        // Equal to d4, so the textured disc covers the whole ring area and only the ring's shadow
        // shows around it.
        v.d3 = 20.0f;
        v.ringShadow = dropShadow (0xA6000000, 2, 2, 6);
        v.d4 = 20.0f;
        if (light)
            v.textureStops = { { 0.0f, juce::Colour (0xFF4E5766) }, { 0.25f, juce::Colour (0xFFA3AEC2) }, { 0.5f, juce::Colour (0xFF4E5766) },
                               { 0.75f, juce::Colour (0xFFA3AEC2) }, { 1.0f, juce::Colour (0xFF4E5766) } };
        else
            v.textureStops = { { 0.0f, Colors::MONO_600 }, { 0.25f, Colors::MONO_800 }, { 0.5f, Colors::MONO_600 },
                               { 0.75f, Colors::MONO_800 }, { 1.0f, Colors::MONO_600 } };
        v.pointerFrom = 9.0f;
        v.pointerTo = 5.5f;
        v.pointerWidth = 2.0f;
        v.rim = QVXRotaryFamilyValues::Rim::steelMini;
        return v;
    }

    // Filled by position in brace lists. The five floats share a type, so swapping two of them
    // still compiles and only shows up on screen.
    struct RingConfig
    {
        juce::Point<float> centre;
        float ringThickness, ringGap, rangeThickness, knobDiameter, rangeRadiusBase;
    };

    // Copies the settings into the new layer's public fields. The caller owns the result and hands
    // it on to a layer group.
    std::unique_ptr<QVXRotaryModulationRings> makeRings (QVXParameterKnob* knob, RingConfig config)
    {
        auto rings = std::make_unique<QVXRotaryModulationRings> (knob);
        rings->centre = config.centre;
        rings->ringThickness = config.ringThickness;
        rings->ringGap = config.ringGap;
        rings->rangeThickness = config.rangeThickness;
        rings->knobDiameter = config.knobDiameter;
        rings->rangeRadiusBase = config.rangeRadiusBase;
        return rings;
    }

    // The knob diameter is 32 although the steel body measures 30, which leaves a 1 pixel gap. The
    // amount ring then covers radii 16 to 18.5, and the range track 19.25 to 20.75.
    const RingConfig miniRings { { 23.0f, 23.0f }, 2.5f, 0.0f, 1.5f, 32.0f, 20.0f };
    const QVXRotaryGroupGeometry steelMiniGeometry { { 0, 0, 88, 66 }, { 21, 7, 46, 46 }, { 6, 8, 15, 15 }, { 6, 23, 15, 15 }, 0.85f };
} // namespace

//==============================================================================
float QVXRotaryAngles::angleFor (float proportion, float start, float end) noexcept
{
    // Linear mapping, then a clamp. From -2 to 2 radians, proportion 0.75 gives 1, while 1.3 gives
    // 3.2 and is held at 2. Taking the smaller and larger bound first lets start be greater than
    // end.
    const auto angle = start + proportion * (end - start);
    return juce::jlimit (juce::jmin (start, end), juce::jmax (start, end), angle);
}

juce::Point<float> QVXRotaryAngles::directionFor (float angle) noexcept
{
    // Knob angles start at twelve o'clock and run clockwise, whereas cos and sin start at three
    // o'clock, hence the quarter turn. Angle 0 gives (0, -1), which is up because y grows
    // downwards; pi / 2 gives (1, 0).
    return { std::cos (angle - pi * 0.5f), std::sin (angle - pi * 0.5f) };
}

//==============================================================================
void QVXRotaryKnobLook::paint (juce::Graphics& g)
{
    // Must come before the draw call, which takes the fresh proportion as its cache key.
    _updateAngle();
    // The angle follows from the proportion, so the proportion alone tells a stale face.
    faceCache.draw (g, getLocalBounds(), (double) proportion, [this] (juce::Graphics& face) { paintFace (face); });
}

// Sets the two fields the face drawing depends on. Both paintFace versions call it again, so they
// don't rely on paint having run first.
void QVXRotaryKnobLook::_updateAngle()
{
    proportion = getKnobProportion();
    const auto rotary = knob->getRotaryParameters();
    angle = QVXRotaryAngles::angleFor (proportion, rotary.startAngleRadians, rotary.endAngleRadians);
}

void QVXRotaryKnobLook::_setShadow (QVXNewShadows& shadows, juce::uint32 argb, int x, int y, int radius)
{
    // Clearing first leaves exactly one layer, however often the shadow is set.
    shadows.clearShadowLayers();
    shadows.addShadowLayer (dropShadow (argb, x, y, radius));
}

// The gradient fills an integer rectangle, and the clip cuts it to a disc. The area therefore has
// to cover the clip, or part of the disc stays unpainted.
void QVXRotaryKnobLook::_paintBrushedDisc (juce::Graphics& g, juce::Rectangle<float> clip, juce::Rectangle<int> area,
                                           const juce::ColourGradient& gradient, float rotation)
{
    juce::Path ellipse;
    ellipse.addEllipse (clip);
    // Restores the old clip on return; without it, everything drawn afterwards would be cut to
    // this disc.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (ellipse);
    QVXGraphicHelpers::fillAngleGradient (g, gradient, area, rotation);
}

// from and to are distances from the centre along the current angle, so the pointer needs no
// rotation transform. The rounded ends add half the width beyond each distance.
void QVXRotaryKnobLook::_paintPointer (juce::Graphics& g, float from, float to, float width, juce::Colour colour) const
{
    const auto d = QVXRotaryAngles::directionFor (angle);
    juce::Path line;
    line.startNewSubPath (centre + d * from);
    line.lineTo (centre + d * to);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
QVXRotaryGearKnob::QVXRotaryGearKnob (QVXParameterKnob* owner)
    : QVXRotaryKnobLook (owner)
{
    // Set before the outline is fitted, because the fitting below moves the gear to this centre.
    centre = { 55.0f, 42.0f };
    diameter = 42.0f;
    _setShadow (baseShadow, 0x73000000, 1, 4, 8);
    _setShadow (gearShadow, 0xD9000000, 2, 2, 6);

    // The icon's own fill is not used: only its outline, fitted to the 32-pixel square about the centre.
    QVXSvg gear;
    gear.setData (BinaryData::Small_Knob_Gear_svg, (size_t) BinaryData::Small_Knob_Gear_svgSize);
    // Without a drawable the outline stays empty, and paintFace then leaves out the gear and its
    // shadow.
    if (auto* drawable = gear.getDrawable())
    {
        gearOutline = drawable->getOutlineAsPath();
        // The outline goes to the origin, is scaled to 32 by 32 and then moved to the centre.
        // Bounds of 64 by 64 are scaled by 0.5 and end up spanning 39 to 71 across and 26 to 58
        // down. Width and height scale separately, so an outline that isn't square is stretched.
        const auto bounds = gearOutline.getBounds();
        // Guards the two divisions: an outline with no width or no height is dropped instead.
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
            gearOutline.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                            .scaled (32.0f / bounds.getWidth(), 32.0f / bounds.getHeight())
                                            .translated (centre.x - 16.0f, centre.y - 16.0f));
        else
            gearOutline.clear();
    }
}

// Paints from back to front: base, brushed disc, gear with its shadow, cap, pointer. Each step
// covers part of the one before, so the order makes the picture.
void QVXRotaryGearKnob::paintFace (juce::Graphics& g)
{
    _updateAngle();
    diameter = 42.0f;
    const auto area = getLocalBounds();

    juce::Path base;
    base.addEllipse (circle (centre, 42.0f));
    // Rendered before the base is filled, so the base hides the part of the shadow that lies
    // beneath it.
    baseShadow.renderForPath (g, area, base);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5A6475), centre.x, centre.y - 21.0f,
                                             juce::Colour (0xFF444D59), centre.x, centre.y + 21.0f, false));
    g.fillPath (base);

    const std::vector<std::pair<float, juce::Colour>> discStops { { 0.0f, Colors::MONO_700 }, { 0.2f, Colors::MONO_800 },
        { 0.4f, Colors::MONO_700 }, { 0.6f, Colors::MONO_800 }, { 0.8f, Colors::MONO_700 }, { 0.9f, Colors::MONO_800 },
        { 1.0f, Colors::MONO_700 } };
    // The disc is 2 pixels narrower than the base and leaves a 1 pixel rim of it in view. The
    // rotation value falls from 1 to 0 as the proportion rises from 0 to 1, so the texture moves
    // with the knob.
    _paintBrushedDisc (g, circle (centre, 40.0f), circle (centre, 40.0f).withPosition (std::round (centre.x - 20.0f), std::round (centre.y - 20.0f)).toNearestInt(),
                       stopsGradient (discStops, { centre.x - 20.0f, centre.y }, { centre.x + 20.0f, centre.y }), 1.0f - proportion);

    if (! gearOutline.isEmpty())
    {
        // Works on a copy: the member stays unrotated, otherwise the angles would add up from one
        // paint to the next.
        auto gear = gearOutline;
        gear.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
        // The shadow's cache holds the gear at one angle: only a new angle renders it again.
        if (angle != shadowAngle)
            gearShadow.invalidateCache();
        shadowAngle = angle;
        gearShadow.renderForPath (g, area, gear);
        // Built from the centre and not turned with the gear, so the light keeps coming from the
        // upper left while the teeth move.
        const juce::ColourGradient face (juce::Colour (0xFF6C788C), centre.x - 16.0f, centre.y - 16.0f,
                                         juce::Colour (0xFF0B0C0E), centre.x + 16.0f, centre.y + 16.0f, false);
        // The gear is filled three times: half a pixel down and right, half a pixel up and left,
        // then in place. The last fill covers the others except for a thin edge on either side.
        // The shifts 0.5, -1 and 0.5 add up to 0.
        gear.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));
        g.setColour (Colors::PURPS_200.withAlpha ((juce::uint8) 0xFF));
        g.fillPath (gear);
        gear.applyTransform (juce::AffineTransform::translation (-1.0f, -1.0f));
        // The cast selects the overload that takes 0 to 255 instead of the float one; 0xBF is 191,
        // about 75 percent.
        g.setColour (Colors::MONO_100.withAlpha ((juce::uint8) 0xBF));
        g.fillPath (gear);
        gear.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));
        g.setGradientFill (face);
        g.fillPath (gear);
    }

    const std::vector<std::pair<float, juce::Colour>> capStops { { 0.0f, Colors::MONO_600 }, { 0.2f, Colors::MONO_800 },
        { 0.4f, Colors::MONO_600 }, { 0.6f, Colors::MONO_800 }, { 0.8f, Colors::MONO_600 }, { 0.9f, Colors::MONO_800 },
        { 1.0f, Colors::MONO_600 } };
    // Drawn after the gear so that it covers the gear's middle. Its radius of 13 leaves room for
    // the pointer, which reaches 11.25 with its rounded end.
    _paintBrushedDisc (g, circle (centre, 26.0f), juce::Rectangle<int> ((int) std::round (centre.x - 13.0f), (int) std::round (centre.y - 13.0f), 26, 26),
                       stopsGradient (capStops, { centre.x - 13.0f, centre.y }, { centre.x + 13.0f, centre.y }), 1.0f - proportion);

    // Last, so that neither the cap nor the gear can cover it.
    _paintPointer (g, 10.0f, 6.0f, 2.5f, Colors::MONO_200);
}

//==============================================================================
QVXRotaryFamilyKnob::QVXRotaryFamilyKnob (QVXParameterKnob* owner, QVXRotaryFamilyValues valuesToUse)
    : QVXRotaryKnobLook (owner), values (std::move (valuesToUse))
{
    // Reads the member from here on: the parameter has been moved from in the initialiser list.
    centre = values.centre;
    diameter = values.diameter;
    bodyShadow1.addShadowLayer (values.bodyShadow1);
    bodyShadow2.addShadowLayer (values.bodyShadow2);
    ringShadow.addShadowLayer (values.ringShadow);
}

// Shared by the macro and steel knobs. The measures come from values, and the rim kind decides how
// the ring's edge is lit and whether that happens before or after the texture.
void QVXRotaryFamilyKnob::paintFace (juce::Graphics& g)
{
    _updateAngle();
    const auto area = getLocalBounds();
    const auto r = diameter * 0.5f;
    // The shadow's shape is drawn in by half a percent of the knob's width on each side. At a
    // width of 200 that is 1 pixel, so a body of 60 casts from a circle of 58.
    const auto inset = 0.005f * (float) knob->getWidth();
    // Held at 0 so that a very wide knob can't give the ellipse a negative size.
    const auto s = juce::jmax (0.0f, diameter - 2.0f * inset);

    juce::Path shadowBody;
    shadowBody.addEllipse (centre.x - r + inset, centre.y - r + inset, s, s);
    bodyShadow1.renderForPath (g, area, shadowBody);
    bodyShadow2.renderForPath (g, area, shadowBody);

    g.setGradientFill (juce::ColourGradient (values.g1Top, centre.x, centre.y - r, values.g1Bottom, centre.x, centre.y + r, false));
    g.fillEllipse (circle (centre, diameter));
    g.setGradientFill (juce::ColourGradient (values.g2Top, centre.x, centre.y - values.d2 * 0.5f, values.g2Bottom, centre.x,
                                             centre.y + values.d2 * 0.5f, false));
    g.fillEllipse (circle (centre, values.d2));

    juce::Path ring;
    ring.addEllipse (circle (centre, values.d3));
    // Falls on the inner disc, which therefore has to be filled already. The ring or the texture
    // then covers the middle.
    ringShadow.renderForPath (g, area, ring);

    const juce::Colour glintLowerRight (0xB29280FE), glintUpperLeft (0xFFA3AEC2);
    const juce::ColourGradient g3 (juce::Colour (0xFF424750), centre + values.g3From, juce::Colour (0xFF17191B), centre + values.g3To, false);
    // The steel rim takes neither branch: its ring is hidden under the texture, and its glints
    // follow after that.
    if (values.rim == QVXRotaryFamilyValues::Rim::largeMacro)
    {
        g.setGradientFill (g3);
        g.fillPath (ring);
        g.setColour (glintLowerRight);
        // Radii 32.5 to 33.5 are the outermost pixel of the 67 pixel ring. The second crescent is
        // set half a turn away, on the opposite side.
        g.fillPath (QVXGraphicHelpers::createCrescent (centre.x, centre.y, 32.5f, 33.5f, pi * 0.25f));
        g.setColour (glintUpperLeft);
        g.fillPath (QVXGraphicHelpers::createCrescent (centre.x, centre.y, 32.5f, 33.5f, pi * 1.25f));
    }
    else if (values.rim == QVXRotaryFamilyValues::Rim::smallMacro)
    {
        // Here the glints come from shifted copies of the ring, and the final fill covers all but
        // their edges. The path is back in its own place at the end, as the shifts cancel out.
        ring.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));
        g.setColour (glintLowerRight);
        g.fillPath (ring);
        ring.applyTransform (juce::AffineTransform::translation (-1.0f, -1.0f));
        g.setColour (glintUpperLeft);
        g.fillPath (ring);
        ring.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));
        g.setGradientFill (g3);
        g.fillPath (ring);
    }

    const auto d4 = values.d4;
    // Leaves 2 pixels around the disc, so rounding to whole pixels can't uncover its edge. The
    // small macro gets (29, 30) with sides of 46, around a disc that spans 31 to 73 across.
    const juce::Rectangle<int> textureArea ((int) std::round (centre.x - d4 * 0.5f - 2.0f), (int) std::round (centre.y - d4 * 0.5f - 2.0f),
                                            (int) (d4 + 4.0f), (int) (d4 + 4.0f));
    // The rotation value runs from 0.9 down to 0 here, slightly less than the gear knob's full 1.
    _paintBrushedDisc (g, circle (centre, d4), textureArea,
                       stopsGradient (values.textureStops, { centre.x - d4 * 0.5f, centre.y }, { centre.x + d4 * 0.5f, centre.y }),
                       0.9f * (1.0f - proportion));

    // These glints lie at radius 9 to 10, inside the textured disc, so they have to be drawn after
    // it.
    if (values.rim == QVXRotaryFamilyValues::Rim::steelMini)
    {
        g.setColour (glintLowerRight);
        g.fillPath (QVXGraphicHelpers::createCrescent (centre.x, centre.y, 9.0f, 10.0f, pi * 0.25f));
        g.setColour (glintUpperLeft);
        g.fillPath (QVXGraphicHelpers::createCrescent (centre.x, centre.y, 9.5f, 10.0f, pi * 1.25f));
    }

    _paintPointer (g, values.pointerFrom, values.pointerTo, values.pointerWidth, Colors::MONO_200);
}

// These classes add no drawing of their own; each one only picks its set of values.
QVXRotaryMacroSmallKnob::QVXRotaryMacroSmallKnob (QVXParameterKnob* owner) : QVXRotaryFamilyKnob (owner, macroValues (false)) {}
QVXRotaryMacroLargeKnob::QVXRotaryMacroLargeKnob (QVXParameterKnob* owner) : QVXRotaryFamilyKnob (owner, macroValues (true)) {}
QVXRotaryDarkSteelMiniKnob::QVXRotaryDarkSteelMiniKnob (QVXParameterKnob* owner) : QVXRotaryFamilyKnob (owner, steelMiniValues (false)) {}
QVXRotaryLightSteelMiniKnob::QVXRotaryLightSteelMiniKnob (QVXParameterKnob* owner) : QVXRotaryFamilyKnob (owner, steelMiniValues (true)) {}

//==============================================================================
QVXRotaryModulationRings::QVXRotaryModulationRings (QVXParameterKnob* owner)
    : QVXKnobLayerBase (owner),
      QVXModulationManager::Listener (owner->getParameterProcessorInterface()),
      QVXModulationHighlightState::Listener (owner->getParameterProcessorInterface())
{
}

QVXRotaryModulationRings::~QVXRotaryModulationRings() = default;

float QVXRotaryModulationRings::_angle (float q) const
{
    const auto rotary = knob->getRotaryParameters();
    return QVXRotaryAngles::angleFor (q, rotary.startAngleRadians, rotary.endAngleRadians);
}

// from may be greater than to; the arc then runs anticlockwise. Negative amounts and the mirrored
// depth arcs depend on this.
void QVXRotaryModulationRings::_strokeArc (juce::Graphics& g, float radius, float from, float to, float width, juce::Colour colour,
                                           juce::PathStrokeType::EndCapStyle ends)
{
    // The path is a member reused for each arc. Without clearing, earlier arcs would be stroked
    // again in the new colour.
    trackPath.clear();
    trackPath.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (trackPath, juce::PathStrokeType (width, juce::PathStrokeType::mitered, ends));
}

void QVXRotaryModulationRings::paint (juce::Graphics& g)
{
    // Stored first, because the helper methods called below measure their arcs from this field.
    proportion = getKnobProportion();
    angle = _angle (proportion);
    auto* parameter = getBoundParameter();
    // The knob's own angle stands in for the live one when there is no bound parameter or no
    // manager.
    liveAngle = angle;
    if (parameter != nullptr)
        if (auto* manager = mProcessorInterface->getParameterManagerInterface())
            liveAngle = _angle (manager->getLiveParameterValue (parameter->index));

    // Middle line of the amount ring, just outside the body. The small macro gives 30 + 1.5 + 1 =
    // 32.5, so a 3 pixel stroke covers 31 to 34 and stays clear of the range track at 35 to 37.
    amountRadius = knobDiameter * 0.5f + ringThickness * 0.5f + ringGap;
    rangeRadius = rangeRadiusBase;

    const auto m = QVXKnobModulation::getShownConnection (*knob);
    auto* modulation = mProcessorInterface->getModulationManager();
    // The amount and depth are asked for only once a parameter, a manager and the shown connection
    // are all known to exist.
    if (parameter != nullptr && modulation != nullptr && QVXKnobModulation::connectionExists (mProcessorInterface, *parameter, m))
    {
        const auto index = parameter->index;
        auto amount = modulation->getModulationAmount (index, m);
        const auto bipolar = modulation->isModulationBiPolar (index, m);
        auto depth = modulation->getDepthModulationRange (index, m);
        // A bipolar amount reaches to both sides, so the total span is twice the amount and later
        // code halves it again. At proportion 0.5, amount 0.2 becomes 0.4 and the arc runs from
        // 0.3 to 0.7.
        if (bipolar)
            amount *= 2.0f;
        const auto shown = QVXKnobModulation::getShownModulator (mProcessorInterface);
        const auto bypassed = modulation->isModulationBypassed (index, m);

        if (! QVXKnobModulation::isDepthModulated (mProcessorInterface, *parameter, m))
        {
            paintModulationAmount (g, bipolar, amountRadius, amount,
                                   QVXKnobModulation::getColourPair (mProcessorInterface, bypassed, shown == m).first);
        }
        else
        {
            // Doubled like the amount, so the same halving fits both.
            if (bipolar)
                depth *= 2.0f;
            // In this branch a shown modulator of -1 counts as a match as well; the branch without
            // depth modulation accepts an exact match only.
            const auto pair = QVXKnobModulation::getColourPair (mProcessorInterface, bypassed, shown == m || shown == -1);
            paintModulationAmount (g, bipolar, amountRadius, amount, pair.first);
            if (bipolar)
            {
                // The depth continues where the amount ends. With proportion 0.5, amount 0.4 and
                // depth 0.2, both already doubled, it covers 0.7 to 0.8 here and 0.3 to 0.2 in the
                // mirrored arc.
                _strokeArc (g, amountRadius, _angle (proportion + amount * 0.5f), _angle (proportion + amount * 0.5f + depth * 0.5f),
                            ringThickness, pair.second, juce::PathStrokeType::butt);
                _strokeArc (g, amountRadius, _angle (proportion - amount * 0.5f), _angle (proportion - amount * 0.5f - depth * 0.5f),
                            ringThickness, pair.second, juce::PathStrokeType::butt);
            }
            else
            {
                _strokeArc (g, amountRadius, _angle (proportion + amount), _angle (proportion + amount + depth), ringThickness,
                            pair.second, juce::PathStrokeType::butt);
            }
            // The marks stand at both ends of the depth arc and are half transparent, so they have
            // to follow the arcs they darken.
            paintRangeIndicatorLine (g, bipolar, amountRadius, amount, juce::Colour (0x801E1E1E));
            paintRangeIndicatorLine (g, bipolar, amountRadius, amount + depth, juce::Colour (0x801E1E1E));
        }
    }

    const auto rotary = knob->getRotaryParameters();
    // The remaining track goes first, so that the brighter part and its rounded end lie on top at
    // the live position.
    _strokeArc (g, rangeRadius, liveAngle, rotary.endAngleRadians, rangeThickness, Colors::MONO_400, juce::PathStrokeType::rounded);
    _strokeArc (g, rangeRadius, rotary.startAngleRadians, liveAngle, rangeThickness, Colors::MONO_200, juce::PathStrokeType::rounded);

    // Uses the knob's setting, not the live angle: the tick stays put while modulation moves the
    // track. It reaches from the body's edge to the outer edge of the track, 30 to 37 on the small
    // macro.
    const auto d = QVXRotaryAngles::directionFor (angle);
    juce::Path tick;
    tick.startNewSubPath (centre + d * (knobDiameter * 0.5f));
    tick.lineTo (centre + d * (rangeRadius + rangeThickness * 0.5f));
    g.setColour (Colors::MONO_200);
    g.strokePath (tick, juce::PathStrokeType (rangeThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Expects a bipolar amount that is already doubled and centres it on the proportion; a unipolar
// one starts there.
void QVXRotaryModulationRings::paintModulationAmount (juce::Graphics& g, bool bipolar, float radius, float amount, juce::Colour colour)
{
    const auto s = bipolar ? proportion - amount * 0.5f : proportion;
    _strokeArc (g, radius, _angle (s), _angle (s + amount), ringThickness, colour, juce::PathStrokeType::butt);
}

// Each mark is a short arc, one hundredth of the range long. At the upper end of the range both
// angles clamp to the same value, so the mark has no length there.
void QVXRotaryModulationRings::paintRangeIndicatorLine (juce::Graphics& g, bool bipolar, float radius, float amount, juce::Colour colour)
{
    if (bipolar)
    {
        for (auto s : { proportion + amount * 0.5f, proportion - amount * 0.5f })
            _strokeArc (g, radius, _angle (s), _angle (s + 0.01f), ringThickness, colour, juce::PathStrokeType::butt);
        return;
    }
    _strokeArc (g, radius, _angle (proportion + amount), _angle (proportion + amount + 0.01f), ringThickness, colour,
                juce::PathStrokeType::butt);
}

// The highlight only affects colours that paint looks up itself, so there is nothing to store
// here.
void QVXRotaryModulationRings::modulatorsHighlightStateChanged()
{
    repaint();
}

void QVXRotaryModulationRings::connectionBypassStateChanged (int parameterIndex, int modulatorIndex)
{
    // Reacts only to the connection on display; a bypass change elsewhere wouldn't alter this
    // knob's picture. Whether the knob is connected is checked before its index is used.
    if (knob->isConnected() && parameterIndex == knob->getParameterIndex()
        && modulatorIndex == QVXKnobModulation::getShownConnection (*knob))
        repaint();
}

//==============================================================================
QVXRotaryKnobLayerGroup::QVXRotaryKnobLayerGroup (std::unique_ptr<QVXRotaryKnobLook> lookToUse,
                                                  std::unique_ptr<QVXRotaryModulationRings> ringsToUse,
                                                  QVXRotaryGroupGeometry geometryToUse)
    : geometry (geometryToUse)
{
    // Ownership moves on to addLayer, so the arguments must not be used afterwards. The returned
    // handles let the repaint methods reach each layer.
    look = addLayer (std::move (lookToUse));
    rings = addLayer (std::move (ringsToUse));
}

// The face depends on the knob's setting alone, so modulation and live values need only the rings
// repainted.
void QVXRotaryKnobLayerGroup::repaintAnimatedLayers()
{
    rings->repaint();
}

// For changes that move the pointer too, such as a new knob setting.
void QVXRotaryKnobLayerGroup::repaintAllLayers()
{
    look->repaint();
    rings->repaint();
}

QVXRotaryMacroSmallKnobLayerGroup::QVXRotaryMacroSmallKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryMacroSmallKnob> (knob), makeRings (knob, { { 52.0f, 53.0f }, 3.0f, 1.0f, 2.0f, 60.0f, 36.0f }),
                               { { 0, 0, 144, 108 }, { 20, 0, 104, 90 }, { 14, 22, 15, 15 }, { 14, 38, 15, 15 }, 0.8f })
{
}

// The amount ring covers radii 47 to 52 and the range track 53 to 56. A thicker ring or wider gap
// therefore needs a larger last number in the ring settings.
QVXRotaryMacroLargeKnobLayerGroup::QVXRotaryMacroLargeKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryMacroLargeKnob> (knob), makeRings (knob, { { 79.0f, 78.0f }, 5.0f, 1.0f, 3.0f, 92.0f, 54.5f }),
                               { { 0, 0, 218, 152 }, { 30, 0, 158, 134 }, { 24, 24, 24, 24 }, { 24, 52, 24, 24 }, 0.8f })
{
}

// Looks the same as the dark steel mini knob and has the same rings; only the layout rectangles
// differ.
QVXRotaryMacroMiniKnobLayerGroup::QVXRotaryMacroMiniKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryDarkSteelMiniKnob> (knob), makeRings (knob, miniRings),
                               { { 0, 0, 80, 85 }, { 17, 26, 46, 46 }, { 9, 15, 15, 15 }, { 56, 15, 15, 15 }, 0.85f })
{
}

// The amount ring covers radii 22 to 25 and the track 26 to 28, about the centre set in the gear
// knob's constructor.
QVXRotaryGearKnobLayerGroup::QVXRotaryGearKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryGearKnob> (knob), makeRings (knob, { { 55.0f, 42.0f }, 3.0f, 1.0f, 2.0f, 42.0f, 27.0f }),
                               { { 0, 0, 110, 89 }, { 0, 0, 110, 72 }, { 7, 13, 15, 15 }, { 7, 28, 15, 15 }, 0.8f })
{
}

// Shares rings and geometry with the dark variant below, so one can replace the other without
// moving anything.
QVXRotaryLightSteelMiniKnobLayerGroup::QVXRotaryLightSteelMiniKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryLightSteelMiniKnob> (knob), makeRings (knob, miniRings), steelMiniGeometry)
{
}

QVXRotaryDarkSteelMiniKnobLayerGroup::QVXRotaryDarkSteelMiniKnobLayerGroup (QVXParameterKnob* knob)
    : QVXRotaryKnobLayerGroup (std::make_unique<QVXRotaryDarkSteelMiniKnob> (knob), makeRings (knob, miniRings), steelMiniGeometry)
{
}
