/*
 * Draws the linear slider looks as stacks of layers over a parameter knob. A concrete group's
 * constructor hands its layout numbers to the base group and then adds its layers from bottom to
 * top, so the order of the add calls is the drawing order. Within a group, the track, the value
 * lines and the thumb share the same track bounds or matching ones, which keeps them aligned. The
 * thumbs read the knob's proportion inside paint and turn it into a position along those bounds,
 * so they move only when repainted. Layers also marked as animated are repainted by the per-frame
 * call; the others wait for a full repaint.
 */
#include "framework/ui/controls/QVXSliderLooks.h"

#include "framework/ui/controls/QVXParameterKnob.h"

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
    namespace Fonts = QVXInterfaceDefines::Fonts;

    juce::Path roundedPath (juce::Rectangle<float> area, float corner)
    {
        juce::Path path;
        path.addRoundedRectangle (area, corner);
        return path;
    }

    // Walks both paths in step and compares the elements exactly, without tolerance, so the
    // smallest shift of a thumb counts as a different path.
    bool samePath (const juce::Path& a, const juce::Path& b)
    {
        // The winding rule is not part of the elements, yet it can change which areas are filled,
        // so it is compared separately.
        if (a.isUsingNonZeroWinding() != b.isUsingNonZeroWinding())
            return false;
        juce::Path::Iterator ia (a), ib (b);
        for (;;)
        {
            const auto moreA = ia.next(), moreB = ib.next();
            // One path has ended before the other, so one is at best a prefix of the other. This
            // is also how an empty path differs from any path with elements.
            if (moreA != moreB)
                return false;
            // Past the check above both flags are equal, so here both paths have ended together
            // with no difference found.
            if (! moreA)
                return true;
            if (ia.elementType != ib.elementType || ia.x1 != ib.x1 || ia.y1 != ib.y1 || ia.x2 != ib.x2 || ia.y2 != ib.y2
                || ia.x3 != ib.x3 || ia.y3 != ib.y3)
                return false;
        }
    }

    // Filled by position at the call sites, so the order of the fields matters: three neighbouring
    // floats and four neighbouring bools could be swapped without a compile error. In the
    // configurations here corner is half of thickness, for example 1.875 for 3.75.
    struct LinesConfig
    {
        juce::Rectangle<float> bounds;
        float thickness, corner, clipCorner;
        bool clipToRectangle, sideBar, centred, roundedValueFill;
        juce::Colour fill;
    };

    // Copies the configuration into a new lines layer, adds it on top of the layers already in the
    // group and marks it as animated.
    QVXSliderModulationLines* addLines (QVXSliderLayerGroup& group, QVXParameterKnob* knob, const LinesConfig& config)
    {
        auto lines = std::make_unique<QVXSliderModulationLines> (knob);
        lines->trackBounds = config.bounds;
        lines->lineThickness = config.thickness;
        lines->cornerSize = config.corner;
        lines->clipCornerSize = config.clipCorner;
        lines->clipToRectangle = config.clipToRectangle;
        lines->sideBar = config.sideBar;
        lines->centred = config.centred;
        lines->roundedValueFill = config.roundedValueFill;
        lines->valueFillColour = config.fill;
        // The unique_ptr is empty after the move, so the layer can be reached only through the
        // returned raw pointer from here on.
        auto* raw = group.addLayer (std::move (lines));
        group.addAnimated (raw);
        return raw;
    }

    /** Track, lines and thumb on one set of track bounds. */
    template <typename Track, typename Thumb>
    void addTrackLinesThumb (QVXSliderLayerGroup& group, QVXParameterKnob* knob, juce::Rectangle<float> bounds, LinesConfig lines)
    {
        // The track goes in first so that the value lines and then the thumb are painted over it.
        // Neither track nor thumb is marked as animated; only the lines are.
        auto track = std::make_unique<Track> (knob);
        track->trackBounds = bounds;
        group.addLayer (std::move (track));
        // Overwrites whatever bounds the caller gave, which is why the groups pass {} for that
        // field.
        lines.bounds = bounds;
        addLines (group, knob, lines);
        auto thumb = std::make_unique<Thumb> (knob);
        thumb->trackBounds = bounds;
        group.addLayer (std::move (thumb));
    }

    // Builds the meter looks: two value lines, the track with its meter above them, and the thumb
    // on top. One flag selects the horizontal or the vertical set of rectangles, which are in knob
    // coordinates.
    template <typename Track, typename Thumb>
    void addMeterLayers (QVXSliderLayerGroup& group, QVXParameterKnob* knob, bool horizontal)
    {
        // The value fill colour has zero alpha, so anything filled with it stays invisible.
        const LinesConfig first = horizontal ? LinesConfig { { 2, 4, 152, 3 }, 3.0f, 1.5f, 1.5f, false, false, true, true, Colors::MONO_800.withAlpha (0.0f) }
                                             : LinesConfig { { 0, 2, 3, 152 }, 2.0f, 1.0f, 1.0f, true, true, true, true, Colors::MONO_800.withAlpha (0.0f) };
        auto second = first;
        // Only the bounds differ between the two lines. In the horizontal look they cover y 4 to 7
        // and 23 to 26, two pixels outside the bars at 9 to 14 and 16 to 21.
        second.bounds = horizontal ? juce::Rectangle<float> (2, 23, 152, 3) : juce::Rectangle<float> (18, 2, 3, 152);
        addLines (group, knob, first);
        addLines (group, knob, second);

        auto track = std::make_unique<Track> (knob);
        track->trackBounds = horizontal ? juce::Rectangle<float> (2, 9, 152, 12) : juce::Rectangle<float> (9, 2, 12, 152);
        track->leftBar = horizontal ? juce::Rectangle<float> (2, 9, 152, 5) : juce::Rectangle<float> (9, 2, 5, 152);
        track->rightBar = horizontal ? juce::Rectangle<float> (2, 16, 152, 5) : juce::Rectangle<float> (16, 2, 5, 152);
        // The meter needs the same bar rectangles as the track beneath it. They can be copied
        // unchanged because the meter fills the track layer and so shares its coordinates.
        track->getMeter().leftBar = track->leftBar;
        track->getMeter().rightBar = track->rightBar;
        // Marked as animated because the meter is a child of this layer and the per-frame call
        // repaints only marked layers.
        group.addAnimated (group.addLayer (std::move (track)));

        auto thumb = std::make_unique<Thumb> (knob);
        // The thumb's bounds have the same start and length along the value axis as the track's,
        // so both agree on value positions; across it they are wider, 26 instead of 12, to leave
        // room for tabs on both sides of the bars.
        thumb->trackBounds = horizontal ? juce::Rectangle<float> (2, 2, 152, 26) : juce::Rectangle<float> (2, 2, 26, 152);
        group.addLayer (std::move (thumb));
    }
} // namespace

//==============================================================================
QVXSliderRoundedTrack::QVXSliderRoundedTrack (QVXParameterKnob* owner, float cornerSizeToUse, juce::Colour fillToUse, int shadowModeToUse,
                                              bool shadowFirstToUse)
    : QVXSliderLayerBase (owner), cornerSize (cornerSizeToUse), fill (fillToUse), shadowMode (shadowModeToUse), shadowFirst (shadowFirstToUse)
{
    // The mode is set once here, so paint relies on it and never sets it again.
    shadows.setShadowMode ((QVXNewShadows::QVXNewShadowsMode) shadowMode);
}

void QVXSliderRoundedTrack::paint (juce::Graphics& g)
{
    const auto path = roundedPath (trackBounds, cornerSize);
    // A shadow drawn first is covered by the fill wherever the two overlap; one drawn afterwards
    // lies on top of the fill. The order therefore changes the look and is not interchangeable.
    if (shadowFirst)
        shadows.renderForPath (g, getLocalBounds(), path);
    g.setColour (fill);
    g.fillPath (path);
    if (! shadowFirst)
        shadows.renderForPath (g, getLocalBounds(), path);
}

QVXSliderGripThumb::QVXSliderGripThumb (QVXParameterKnob* owner, Shape shapeToUse)
    : QVXSliderLayerBase (owner), shape (shapeToUse)
{
}

void QVXSliderGripThumb::paint (juce::Graphics& g)
{
    // Only x follows trackBounds; the body always starts at the top of the layer. In the small
    // look, with bounds from 9 and a width of 97, a proportion of 0.5 gives cx = 57.5 and a body
    // from 53.5 to 61.5.
    const auto cx = xFor (getKnobProportion());
    const auto body = roundedPath ({ cx - shape.halfWidth, 0.0f, 2.0f * shape.halfWidth, shape.height }, 4.0f);
    // The shadow belongs to one exact body path, so a moved thumb must drop the cached one or the
    // shadow would stay at the old place. A repaint at an unchanged value keeps the cache.
    // lastBody starts empty, so the first paint invalidates too.
    if (! samePath (body, lastBody))
        shadows.invalidateCache();
    lastBody = body;
    shadows.setShadowMode ((QVXNewShadows::QVXNewShadowsMode) 18);
    shadows.renderForPath (g, getLocalBounds(), body);
    g.setColour (Colors::MONO_400);
    g.fillPath (body);

    // The middle strip is a plain rectangle over the full height of the body, drawn after it; the
    // dots follow in the body's colour.
    juce::Path inner;
    inner.startNewSubPath (cx - shape.innerHalfWidth, shape.height);
    inner.lineTo (cx - shape.innerHalfWidth, 0.0f);
    inner.lineTo (cx + shape.innerHalfWidth, 0.0f);
    inner.lineTo (cx + shape.innerHalfWidth, shape.height);
    inner.closeSubPath();
    g.setColour (Colors::MONO_700);
    g.fillPath (inner);

    g.setColour (Colors::MONO_400);
    for (auto y : shape.dotY)
        g.fillEllipse (cx + shape.dotX, y, shape.dotSize, shape.dotSize);
}

QVXSliderBandThumb::QVXSliderBandThumb (QVXParameterKnob* owner, bool verticalToUse, float cornerSizeToUse, juce::Colour wideToUse,
                                        juce::Colour narrowToUse)
    : QVXSliderLayerBase (owner), vertical (verticalToUse), cornerSize (cornerSizeToUse), wide (wideToUse), narrow (narrowToUse)
{
}

void QVXSliderBandThumb::paint (juce::Graphics& g)
{
    const auto p = getKnobProportion();
    juce::Graphics::ScopedSaveState saved (g);
    // The clip gives the bands the track's rounded corners and cuts off what passes its ends. With
    // vertical bounds from 0 to 70, proportion 0 puts the wide band at 67 to 73, of which 67 to 70
    // shows. The saved state restores the clip on return.
    g.reduceClipRegion (roundedPath (trackBounds, cornerSize));
    const auto t = trackBounds;
    if (vertical)
    {
        const auto cy = yFor (p);
        // The wide band must come first, since the narrow line lies inside it and would otherwise
        // be covered.
        g.setColour (wide);
        g.fillRect (juce::Rectangle<float> (t.getX(), cy - 3.0f, t.getWidth(), 6.0f));
        g.setColour (narrow);
        g.fillRect (juce::Rectangle<float> (t.getX(), cy - 1.0f, t.getWidth(), 2.0f));
    }
    else
    {
        const auto cx = xFor (p);
        g.setColour (wide);
        g.fillRect (juce::Rectangle<float> (cx - 3.0f, t.getY(), 6.0f, t.getHeight()));
        g.setColour (narrow);
        g.fillRect (juce::Rectangle<float> (cx - 1.0f, t.getY(), 2.0f, t.getHeight()));
    }
}

QVXSliderHorizontalSmallTrack::QVXSliderHorizontalSmallTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 4.0f, Colors::MONO_300, 19, true) {}
// The shape is given by position: half width, height, inner half width, dot size, dot x offset
// from the centre, and the top y of the four dots.
QVXSliderHorizontalSmallThumb::QVXSliderHorizontalSmallThumb (QVXParameterKnob* k)
    : QVXSliderGripThumb (k, { 4.0f, 16.0f, 2.0f, 1.5f, -0.85f, { 3.0f, 6.0f, 9.0f, 12.0f } }) {}
QVXSliderVerticalSmallTrack::QVXSliderVerticalSmallTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 2.0f, Colors::MONO_400, 17, false) {}
QVXSliderVerticalSmallThumb::QVXSliderVerticalSmallThumb (QVXParameterKnob* k) : QVXSliderBandThumb (k, true, 2.0f, Colors::MONO_300, Colors::MONO_400) {}
QVXSliderVerticalMiniTrack::QVXSliderVerticalMiniTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 2.0f, Colors::MONO_400, 17, false) {}
QVXSliderVerticalMiniThumb::QVXSliderVerticalMiniThumb (QVXParameterKnob* k) : QVXSliderBandThumb (k, true, 2.0f, Colors::MONO_300, Colors::MONO_400) {}
QVXSliderHorizontalTinyTrack::QVXSliderHorizontalTinyTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 2.5f, Colors::MONO_400, 17, false) {}
// Wide and narrow colours are the reverse of the vertical band thumbs. The wide band here has the
// track's own colour, so over the MONO_300 value fill it reads as a gap with a light line in it.
QVXSliderHorizontalTinyThumb::QVXSliderHorizontalTinyThumb (QVXParameterKnob* k) : QVXSliderBandThumb (k, false, 2.5f, Colors::MONO_400, Colors::MONO_300) {}
QVXSliderHorizontalLargeThumb::QVXSliderHorizontalLargeThumb (QVXParameterKnob* k)
    : QVXSliderGripThumb (k, { 6.0f, 24.0f, 4.0f, 2.0f, -1.3f, { 5.0f, 9.0f, 13.0f, 17.0f } }) {}
QVXSliderHorizontalDryWetTrack::QVXSliderHorizontalDryWetTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 3.0f, Colors::MONO_400, 17, false) {}

QVXSliderHorizontalLargeTrack::QVXSliderHorizontalLargeTrack (QVXParameterKnob* k) : QVXSliderRoundedTrack (k, 5.0f, Colors::MONO_300, 19, true) {}

void QVXSliderHorizontalDryWetTrack::paint (juce::Graphics& g)
{
    g.setFont (Fonts::INTERTEXT_SM);
    g.setColour (Colors::MONO_100);
    // The 26 pixels of text width end where this look's track begins (x = 26), so a change to one
    // needs the other changed too.
    g.drawText ("Dry", juce::Rectangle<int> (0, 0, 26, getHeight()), juce::Justification::centredLeft, true);
    QVXSliderRoundedTrack::paint (g);
}

void QVXSliderHorizontalDryWetThumb::paint (juce::Graphics& g)
{
    const auto cx = xFor (getKnobProportion());
    g.setColour (Colors::MONO_000);
    // Centred on the track's middle and not clipped, so it stands out above and below. For the
    // track at y 7 with height 5 the middle is 9.5 and the pill runs from 0.5 to 18.5.
    g.fillRoundedRectangle (cx - 2.0f, trackBounds.getY() + trackBounds.getHeight() * 0.5f - 9.0f, 4.0f, 18.0f, 2.0f);
}

//==============================================================================
QVXSliderMeterTrack::QVXSliderMeterTrack (QVXParameterKnob* owner, bool horizontalToUse)
    : QVXSliderLayerBase (owner), horizontal (horizontalToUse)
{
    // The meter is made in the constructor because resized and getMeter dereference it without a
    // check. As a child component it is painted after this layer's own paint, hence over the bars.
    meter = std::make_unique<QVXSliderMeter> (*this);
    addAndMakeVisible (*meter);
}

void QVXSliderMeterTrack::paint (juce::Graphics& g)
{
    g.setColour (fillColour);
    // The horizontal bars are worked out from trackBounds and not from leftBar and rightBar. For
    // bounds at y 9 with height 12 they come out at 9 to 14 and 16 to 21, equal to the stored
    // rectangles, so both must be kept in step.
    if (horizontal)
    {
        const auto t = trackBounds;
        g.fillRect (juce::Rectangle<float> (t.getX(), t.getY(), t.getWidth(), 5.0f).toType<int>());
        g.fillRect (juce::Rectangle<float> (t.getX(), t.getBottom() - 5.0f, t.getWidth(), 5.0f).toType<int>());
        return;
    }
    g.fillRect (leftBar);
    g.fillRect (rightBar);
}

void QVXSliderMeterTrack::resized()
{
    // Covering the whole layer keeps the meter's origin equal to the layer's, on which the copied
    // bar rectangles depend.
    meter->setBounds (getLocalBounds());
}

QVXSliderHorizontalMeterLargeTrack::QVXSliderHorizontalMeterLargeTrack (QVXParameterKnob* k) : QVXSliderMeterTrack (k, true) {}
QVXSliderVerticalMeterLargeTrack::QVXSliderVerticalMeterLargeTrack (QVXParameterKnob* k) : QVXSliderMeterTrack (k, false) {}

QVXSliderTabThumb::QVXSliderTabThumb (QVXParameterKnob* owner, bool horizontalToUse)
    : QVXSliderLayerBase (owner), horizontal (horizontalToUse)
{
}

// The gradient runs from the top left to the bottom right corner, so the shape of the area sets
// its direction: a full rectangle gives a diagonal, one of zero height a purely horizontal run.
juce::ColourGradient QVXSliderTabThumb::_getThumbGradient (juce::Rectangle<float> area, bool flipped)
{
    static const juce::Colour color_0 (0xff616c80);
    static const juce::Colour color_1 (0xff909cb3);
    return juce::ColourGradient (flipped ? color_1 : color_0, area.getTopLeft(), flipped ? color_0 : color_1, area.getBottomRight(), false);
}

void QVXSliderTabThumb::paint (juce::Graphics& g)
{
    const auto p = getKnobProportion();
    const auto t = trackBounds;
    // The four flags choose the rounded corners in the order top left, top right, bottom left,
    // bottom right. The calls round the two corners facing away from the bars and leave the inner
    // ones square.
    const auto drawTab = [&g] (juce::Rectangle<float> tab, juce::Rectangle<float> gradientArea, bool flipped, bool first, bool second,
                               bool third, bool fourth)
    {
        juce::Path path;
        path.addRoundedRectangle (tab.getX(), tab.getY(), tab.getWidth(), tab.getHeight(), 2.0f, 2.0f, first, second, third, fourth);
        g.setGradientFill (_getThumbGradient (gradientArea, flipped));
        g.fillPath (path);
        g.setColour (juce::Colour (0xff2f353f));
        g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    if (horizontal)
    {
        // The path is 4 wide and its 1-pixel stroke adds half a pixel on each side, so the drawn
        // tab is 5 wide and centred on the value. The 0.5 is the inset that makes room for the
        // stroke.
        const auto x0 = xFor (p) - 2.5f + 0.5f;
        const juce::Rectangle<float> top (x0, t.getY() + 0.5f, 4.0f, 6.0f);
        const juce::Rectangle<float> bottom (x0, t.getBottom() - 7.0f + 0.5f, 4.0f, 6.0f);
        drawTab (top, top, false, true, true, false, false);
        drawTab (bottom, bottom, true, false, false, true, true);
        return;
    }
    const auto y0 = yFor (p) - 2.5f + 0.5f;
    const juce::Rectangle<float> left (t.getX() + 0.5f, y0, 6.0f, 4.0f);
    // The offset 19 is tied to the 26-pixel width of the bounds: 19 plus the 7 pixels of the
    // stroked tab ends exactly at the right edge.
    const juce::Rectangle<float> right (t.getX() + 19.0f + 0.5f, y0, 6.0f, 4.0f);
    // Zero height turns the gradient horizontal, and flipping the right one mirrors it, so both
    // tabs have their lighter end towards the bars.
    drawTab (left, left.withHeight (0.0f), false, true, false, true, false);
    drawTab (right, right.withHeight (0.0f), true, false, true, false, true);
}

//==============================================================================
QVXSliderLayerGroup::QVXSliderLayerGroup (QVXSliderGroupGeometry geometryToUse)
    : geometry (geometryToUse)
{
}

// Runs over raw pointers, so a layer that was added as animated must stay alive as long as the
// group may call this.
void QVXSliderLayerGroup::repaintAnimatedLayers()
{
    for (auto* layer : animated)
        layer->repaint();
}

namespace
{
    // The values are passed on in the field order of QVXSliderGroupGeometry. Four rectangles of
    // one type follow each other (container, knob, modulation slider, dropdown), so a swap would
    // compile unnoticed.
    QVXSliderGroupGeometry sliderGeometry (juce::Slider::SliderStyle drag, juce::Rectangle<int> size, juce::Rectangle<int> knob,
                                           juce::Rectangle<int> modSlider, juce::Rectangle<int> modDropdown, bool buffer, float labelWidth,
                                           int labelY, juce::Font font, int justification, int layout)
    {
        return { drag, size, knob, modSlider, modDropdown, buffer, labelWidth, labelY, font, justification, layout };
    }

    constexpr auto horizontalDrag = juce::Slider::LinearHorizontal;
    constexpr auto verticalDrag = juce::Slider::LinearVertical;
} // namespace

QVXSliderHorizontalSmallLayerGroup::QVXSliderHorizontalSmallLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (horizontalDrag, { 115, 46 }, { 0, 4, 115, 20 }, { 4, 24, 15, 15 }, { 115 - 19, 24, 15, 15 }, true,
                                          0.7f, 20, Fonts::INTERTEXT_SM, 20, 0))
{
    // The track bounds are relative to the knob. They leave 9 pixels free on both sides of its 115
    // (9 + 97 = 106), enough for the thumb's half width of 4 at either end.
    addTrackLinesThumb<QVXSliderHorizontalSmallTrack, QVXSliderHorizontalSmallThumb> (
        *this, knob, { 9, 4, 97, 9 }, { {}, 3.75f, 1.875f, 4.0f, false, false, true, true, Colors::MONO_900 });
}

QVXSliderVerticalSmallLayerGroup::QVXSliderVerticalSmallLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (verticalDrag, { 34, 92 }, { 0, 6, 34, 72 }, { 1, 8, 12, 12 }, { 1, 20, 12, 12 }, true, 0.9f, 0,
                                          Fonts::INTERTEXT_SM, 20, 0))
{
    // clipToRectangle is set here, and the clip corner of 2 repeats the corner size given to the
    // track and the band thumb. Change them together or the layers will no longer share an
    // outline.
    addTrackLinesThumb<QVXSliderVerticalSmallTrack, QVXSliderVerticalSmallThumb> (
        *this, knob, { 15, 0, 4, 70 }, { {}, 2.0f, 1.0f, 2.0f, true, true, true, true, Colors::MONO_300 });
}

QVXSliderVerticalMiniLayerGroup::QVXSliderVerticalMiniLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (verticalDrag, { 40, 64 }, { 0, 0, 40, 44 }, { 1, 1, 12, 12 }, { 1, 13, 12, 12 }, true, 1.0f, 0,
                                          Fonts::INTERTEXT_SM, 20, 0))
{
    // The track ends at 8 + 36 = 44, the full knob height, so at the minimum the clipped band
    // still stays inside the knob.
    addTrackLinesThumb<QVXSliderVerticalMiniTrack, QVXSliderVerticalMiniThumb> (
        *this, knob, { 16, 8, 8, 36 }, { {}, 2.0f, 1.0f, 2.0f, true, true, true, true, Colors::MONO_300 });
}

QVXSliderHorizontalLargeLayerGroup::QVXSliderHorizontalLargeLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (horizontalDrag, { 189, 48 }, { 0, 4, 189, 26 }, { 6, 31, 15, 15 }, { 24, 31, 15, 15 }, true,
                                          0.5f, 31, Fonts::INTERTEXT_SM, 20, 0))
{
    // The 6-pixel margins equal the thumb's half width: at proportion 0 the body covers 0 to 12,
    // and at 1 it covers 177 to 189, flush with the knob's edges.
    addTrackLinesThumb<QVXSliderHorizontalLargeTrack, QVXSliderHorizontalLargeThumb> (
        *this, knob, { 6, 5, 177, 15 }, { {}, 4.0f, 2.0f, 4.0f, false, false, true, true, Colors::MONO_900 });
}

QVXSliderHorizontalMeterLargeLayerGroup::QVXSliderHorizontalMeterLargeLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (horizontalDrag, { 180, 30 }, { 19, 0, 156, 30 }, { 1, 1, 15, 15 }, { 1, 30 - 14, 15, 15 }, false,
                                          1.0f, 224, Fonts::INTERTEXT_SM, 20, 0))
{
    // The two meter groups are the only ones here that answer false for buffering to an image.
    addMeterLayers<QVXSliderHorizontalMeterLargeTrack, QVXSliderHorizontalMeterLargeThumb> (*this, knob, true);
}

QVXSliderVerticalMeterLargeLayerGroup::QVXSliderVerticalMeterLargeLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (verticalDrag, { 40, 176 }, { 5, 0, 30, 156 }, { 0, 176 - 15, 15, 15 }, { 40 - 19, 176 - 16, 17, 17 },
                                          false, 1.0f, 224, Fonts::INTERTEXT_SM, 20, 0))
{
    addMeterLayers<QVXSliderVerticalMeterLargeTrack, QVXSliderVerticalMeterLargeThumb> (*this, knob, false);
}

QVXSliderHorizontalTinyLayerGroup::QVXSliderHorizontalTinyLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (horizontalDrag, { 130, 22 }, { 37, 0, 93, 10 }, { 16, 4, 15, 15 }, { 0, 4, 15, 15 }, true, 0.7f,
                                          10, Fonts::INTERTEXT_XSM, 36, 1))
{
    // The track takes the full 93-pixel width of the knob without margins, which works because the
    // band thumb is clipped to the track.
    addTrackLinesThumb<QVXSliderHorizontalTinyTrack, QVXSliderHorizontalTinyThumb> (
        *this, knob, { 0, 5, 93, 5 }, { {}, 3.0f, 1.5f, 2.5f, true, false, false, true, Colors::MONO_300 });
}

QVXSliderHorizontalDryWetLayerGroup::QVXSliderHorizontalDryWetLayerGroup (QVXParameterKnob* knob)
    : QVXSliderLayerGroup (sliderGeometry (horizontalDrag, { 317, 20 }, { 38, 0, 239, 20 }, { 17, 10 - 7, 15, 15 }, { 0, 10 - 7, 15, 15 },
                                          true, 0.8f, 0, Fonts::INTERTEXT_SM, 33, 0))
{
    // The track spans 26 to 213 of the 239-pixel knob, leaving 26 pixels on each side; the left
    // ones hold the text the track paints.
    addTrackLinesThumb<QVXSliderHorizontalDryWetTrack, QVXSliderHorizontalDryWetThumb> (
        *this, knob, { 26, 7, 187, 5 }, { {}, 3.0f, 1.5f, 3.0f, true, false, false, true, Colors::MONO_300 });
}
