/*
 * Turns pointer input on a rectangular or disc-shaped pad into parameter values, and parameter
 * values back into the handle's position. Presses and drags become mapped values through the pixel
 * conversions, and _writeDuringDrag passes only real changes on, opening a gesture for a parameter
 * at its first change. Nothing moves the handle directly: _updateHandlePosition recomputes it from
 * the parameters' mapped values, after a listener call, a resize or a drag step. Each drag works
 * from the values and pointer position that _anchorDrag stored, so anchoring has to come after a
 * jump. The list of open gestures must be emptied before the parameters are exchanged or the pad
 * goes away.
 */
#include "framework/ui/controls/QVXXYPad.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXXYPadHelpers.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

#include <cmath>

namespace
{
// The handle's rectangle moved in by n on each side, never below zero size.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float n)
{
    return { r.getX() + n, r.getY() + n, juce::jmax (0.0f, r.getWidth() - 2.0f * n), juce::jmax (0.0f, r.getHeight() - 2.0f * n) };
}

// The circular inverse's last step: values below -1 become 0, others move from -1..1 to 0..1.
float toUnit (float c)
{
    return c < -1.0f ? 0.0f : (juce::jmin (1.0f, c) + 1.0f) / 2.0f;
}

// Clamps to 0..1 and converts without snapping, so a drag can add its offset to a start value and
// leave the rounding to the final write.
float toMapped (const QVXParameter* parameter, float normalised)
{
    return static_cast<float> (parameter->getCurrentMapping().range.convertFrom0to1 (juce::jlimit (0.0, 1.0, static_cast<double> (normalised))));
}
} // namespace

QVXXYPad::QVXXYPad (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    // Sets the centre, radius and handle position before the first real layout. With zero size the
    // radius is negative (0 - 11 = -11), which the circular inverse catches.
    resized();
}

QVXXYPad::~QVXXYPad()
{
    // Closes gestures still open and takes the pad off its parameters' listener lists, so the
    // parameters have to outlive the pad or be cleared earlier.
    setParameters (nullptr, nullptr, nullptr);
}

void QVXXYPad::setParameters (QVXParameter* x, QVXParameter* y, QVXParameter* z)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    _endDragGestures();

    // The old pointers are needed here, so this runs before they are overwritten.
    for (auto* old : { xParameter, yParameter, zParameter })
        if (old != nullptr)
            old->removeListener (this);

    xParameter = x;
    yParameter = y;
    zParameter = z;

    // QVXParameter adds a listener once, so one parameter on two axes is told once.
    for (auto* added : { xParameter, yParameter, zParameter })
        if (added != nullptr)
            added->addListener (this);

    // The new parameters may hold other values, and the handle should not wait for their next
    // change to show them.
    _updateHandlePosition();
}

// The range only scales the axis and writes no parameter. Start must lie below end: the
// conversions clamp between the two and getXFromMappedValue divides by their difference.
void QVXXYPad::setXRange (float start, float end)
{
    xStart = start;
    xEnd = end;
    _updateHandlePosition();
}

void QVXXYPad::setYRange (float start, float end)
{
    yStart = start;
    yEnd = end;
    _updateHandlePosition();
}

//==============================================================================
float QVXXYPad::_snapped (const QVXParameter* parameter, float value) const
{
    if (parameter == nullptr)
        return value;
    return static_cast<float> (QVXXYPadHelpers::snapToRange (parameter->getCurrentMapping().range, static_cast<double> (value)));
}

float QVXXYPad::getXFromMappedValue (float value) const
{
    // With the default range -0.05..1.05 and a width of 220, value 0 lands at 0.05 * 220 / 1.1 =
    // 10 and value 1 at 210, which leaves a margin at both ends.
    return (juce::jlimit (xStart, xEnd, value) - xStart) * static_cast<float> (getWidth()) / (xEnd - xStart);
}

float QVXXYPad::getYFromMappedValue (float value) const
{
    const auto h = static_cast<float> (getHeight());
    // Pixels count downwards and values upwards, hence the subtraction from the height: at height
    // 220 with the default range, value 0 gives 210 and value 1 gives 10.
    return h - (juce::jlimit (yStart, yEnd, value) - yStart) * h / (yEnd - yStart);
}

float QVXXYPad::getMappedValueFromX (float x) const
{
    const auto w = static_cast<float> (getWidth());
    // A pad without width yields the range's start instead of a division by zero. Columns in the
    // margin give values such as -0.05, which the snapping below brings back into the parameter's
    // own range.
    const auto value = w > 0.0f ? xStart + (xEnd - xStart) * x / w : xStart;
    return _snapped (xParameter, juce::jlimit (xStart, xEnd, value));
}

float QVXXYPad::getMappedValueFromY (float y) const
{
    const auto h = static_cast<float> (getHeight());
    const auto value = h > 0.0f ? yStart + (yEnd - yStart) * (h - y) / h : yStart;
    return _snapped (yParameter, juce::jlimit (yStart, yEnd, value));
}

juce::Point<float> QVXXYPad::getXYFromMappedValuesCircular (float a, float b) const
{
    // Both values move to -1..1, then each axis is shortened according to the other so that the
    // square's corners reach the rim: a = b = 1 gives u = v = 1 and an offset of radius * sqrt
    // (0.5), about 0.707 radius on both axes.
    const auto u = 2.0f * a - 1.0f;
    const auto v = 2.0f * b - 1.0f;
    return { centreX + radius * u * std::sqrt (juce::jmax (0.0f, 1.0f - v * v / 2.0f)),
             centreY - radius * v * std::sqrt (juce::jmax (0.0f, 1.0f - u * u / 2.0f)) };
}

std::pair<float, float> QVXXYPad::getMappedValuesFromXYCircular (float px, float py) const
{
    // With the 22 pixel handle this catches pads narrower than 24 pixels. Handing back the present
    // values avoids dividing by a zero or negative radius.
    if (getWidth() == 0 || getHeight() == 0 || radius < 1.0f)
        return { xParameter != nullptr ? xParameter->mappedValue.load() : 0.0f,
                 yParameter != nullptr ? yParameter->mappedValue.load() : 0.0f };

    auto p = (px - centreX) / radius;
    // The subtraction is turned round because screen rows grow downwards while Y values grow
    // upwards.
    auto q = (centreY - py) / radius;
    const auto length = std::sqrt (p * p + q * q);
    // Points beyond the rim keep their direction and get length 1: (3, 4) has length 5 and becomes
    // (0.6, 0.8). A drag can therefore leave the disc and still steer along its edge.
    if (length > 1.0f)
    {
        p /= length;
        q /= length;
    }

    // Inverse of getXYFromMappedValuesCircular. For p = q = 0.707, t is 0 and twoRootTwo * p is 2,
    // so u = (sqrt (4) - sqrt (0)) / 2 = 1, the square's corner again. Rounding can push the
    // second root's argument just below zero there, and jmax keeps that from becoming NaN.
    const auto t = p * p - q * q;
    const auto twoRootTwo = 2.0f * juce::MathConstants<float>::sqrt2;
    const auto u = (std::sqrt (juce::jmax (0.0f, 2.0f + t + twoRootTwo * p)) - std::sqrt (juce::jmax (0.0f, 2.0f + t - twoRootTwo * p))) / 2.0f;
    const auto v = (std::sqrt (juce::jmax (0.0f, 2.0f - t + twoRootTwo * q)) - std::sqrt (juce::jmax (0.0f, 2.0f - t - twoRootTwo * q))) / 2.0f;
    return { toUnit (u), toUnit (v) };
}

//==============================================================================
juce::Rectangle<float> QVXXYPad::getHandleHitArea() const
{
    return { handleX - 1.0f, handleY - 1.0f, juce::jmax (handleWidth + 2.0f, 0.0f), juce::jmax (handleHeight + 2.0f, 0.0f) };
}

bool QVXXYPad::_isOverHandle (juce::Point<float> position) const
{
    // Mouse events and hit tests only arrive for a pointer over the pad (or dragging from it).
    return getHandleHitArea().contains (position);
}

void QVXXYPad::_updateHandlePosition()
{
    juce::Point<float> centre;
    // The disc needs both values. If either is missing the linear conversion is used, and an axis
    // without a parameter rests in the middle.
    if (circular && xParameter != nullptr && yParameter != nullptr)
        centre = getXYFromMappedValuesCircular (xParameter->mappedValue.load(), yParameter->mappedValue.load());
    else
        centre = { xParameter != nullptr ? getXFromMappedValue (xParameter->mappedValue.load()) : static_cast<float> (getWidth()) / 2.0f,
                   yParameter != nullptr ? getYFromMappedValue (yParameter->mappedValue.load()) : static_cast<float> (getHeight()) / 2.0f };

    handleX = centre.x - handleWidth / 2.0f;
    handleY = centre.y - handleHeight / 2.0f;
    repaint();
}

void QVXXYPad::resized()
{
    centreX = static_cast<float> (getWidth()) / 2.0f;
    centreY = static_cast<float> (getHeight()) / 2.0f;
    // Half a handle is taken off so that the handle stays inside at the rim: width 122 gives 61 -
    // 11 = 50. Only the width counts, so the disc fits a pad that is at least as tall as it is
    // wide.
    radius = static_cast<float> (getWidth()) / 2.0f - handleWidth / 2.0f;
    _updateHandlePosition();
}

void QVXXYPad::parameterChanged (const juce::String&)
{
    _updateHandlePosition();
}

//==============================================================================
void QVXXYPad::_writeDuringDrag (QVXParameter* parameter, float mapped)
{
    // A press or drag step that snaps to the present value returns before any gesture opens, so
    // the host is not told of a touch that changed nothing.
    const auto normalised = QVXXYPadHelpers::changedNormalisedValue (parameter, mapped);
    if (! normalised.has_value())
        return;

    // The press, the drag and the release are one gesture to the host, as a knob's drag is: a host
    // recording automation records one touch, and the LV2 host hears of one change.
    if (! dragGestures.contains (parameter))
    {
        parameter->beginChangeGesture();
        dragGestures.add (parameter);
    }

    QVXXYPadHelpers::writeNormalisedValue (*parameter, *normalised);
}

void QVXXYPad::_endDragGestures()
{
    // Callers may run this at any time: with no gesture open the list is empty and nothing is
    // sent.
    for (auto* parameter : dragGestures)
        parameter->endChangeGesture();

    dragGestures.clearQuick();
}

// Called at a press and again when the modifier key changes during a drag. Later drag events are
// measured from what is stored here.
void QVXXYPad::_anchorDrag (const juce::MouseEvent& event)
{
    if (cursor != juce::MouseCursor (juce::MouseCursor::NormalCursor))
        setMouseCursor (cursor);
    dragging = true;
    zMode = event.mods.isCommandDown();
    mouseDownX = event.position.x;
    mouseDownY = event.position.y;
    if (xParameter != nullptr)
        xStartValue = xParameter->getValue();
    // X is stored in both modes because it keeps following the pointer in Z mode. Without a Z
    // parameter the key has no effect on the vertical axis, so Y is stored instead.
    if (zMode && zParameter != nullptr)
        zStartValue = zParameter->getValue();
    else if (yParameter != nullptr)
        yStartValue = yParameter->getValue();
}

void QVXXYPad::mouseDown (const juce::MouseEvent& event)
{
    wheelActive = false;
    // Closes whatever an earlier press left open, so that this press starts with an empty list.
    _endDragGestures();

    if (! _isOverHandle (event.position))
    {
        if (! jumpOnClick)
        {
            // Clearing both flags makes mouseDrag ignore the rest of this press.
            dragging = false;
            zMode = false;
            return;
        }

        if (circular && xParameter != nullptr && yParameter != nullptr)
        {
            const auto values = getMappedValuesFromXYCircular (event.position.x, event.position.y);
            _writeDuringDrag (xParameter, values.first);
            _writeDuringDrag (yParameter, values.second);
        }
        else
        {
            if (xParameter != nullptr)
                _writeDuringDrag (xParameter, getMappedValueFromX (event.position.x));
            if (yParameter != nullptr)
                _writeDuringDrag (yParameter, getMappedValueFromY (event.position.y));
        }
    }

    // Must follow the jump: the start values are read here, and anchoring first would make the
    // next drag step pull the handle back to where it was before the press.
    _anchorDrag (event);
}

void QVXXYPad::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging && ! zMode)
        return;

    // Pressing or releasing the key in mid-drag starts again from the present values and pointer
    // position, so the newly steered parameter does not leap by the distance already dragged.
    if (event.mods.isCommandDown() != zMode && zParameter != nullptr)
        _anchorDrag (event);

    if (circular && xParameter != nullptr && yParameter != nullptr)
    {
        // The disc follows the pointer's absolute position, not an offset from the press, and Z is
        // not written in this mode.
        const auto values = getMappedValuesFromXYCircular (event.position.x, event.position.y);
        _writeDuringDrag (xParameter, values.first);
        _writeDuringDrag (yParameter, values.second);
    }
    else
    {
        const auto dy = mouseDownY - event.position.y;

        if (zMode && zParameter != nullptr)
        {
            // A drag over the full height covers the whole normalised range: 50 pixels up on a
            // height of 200 adds 0.25. The minimum of 1 prevents a division by zero.
            const auto h = juce::jmax (1.0f, static_cast<float> (getHeight()));
            _writeDuringDrag (zParameter, toMapped (zParameter, zStartValue + dy / h));
        }
        else if (yParameter != nullptr)
        {
            // The target is computed from the press each time, not from the last step, so small
            // movements are not lost to snapping. At height 220 with the default pad range and a
            // 0..1 parameter, 0.5 starts at pixel 110; 22 pixels up gives 88, or 0.61 before
            // snapping.
            const auto startPixel = getYFromMappedValue (toMapped (yParameter, yStartValue));
            _writeDuringDrag (yParameter, getMappedValueFromY (startPixel - dy));
        }

        if (xParameter != nullptr)
        {
            const auto startPixel = getXFromMappedValue (toMapped (xParameter, xStartValue));
            _writeDuringDrag (xParameter, getMappedValueFromX (startPixel + event.position.x - mouseDownX));
        }
    }

    _updateHandlePosition();
}

void QVXXYPad::mouseUp (const juce::MouseEvent&)
{
    _endDragGestures();
    dragging = false;
    zMode = false;
    repaint();
}

void QVXXYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    // The reset is a gesture of its own, after whatever the second press jumped to.
    _endDragGestures();

    // Z keeps its value. An axis already at its default produces no gesture.
    for (auto* parameter : { xParameter, yParameter })
        if (parameter != nullptr)
            QVXXYPadHelpers::setParameterNormValue (parameter, parameter->getDefaultValue());
}

void QVXXYPad::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void QVXXYPad::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void QVXXYPad::mouseMove (const juce::MouseEvent& event)
{
    // With the standard arrow configured, the component's mouse cursor is left untouched.
    if (cursor != juce::MouseCursor (juce::MouseCursor::NormalCursor))
        setMouseCursor (_isOverHandle (event.position) || dragging ? cursor : juce::MouseCursor());
    // Hovering is worked out in paint, so a move onto or off the handle shows only after a
    // repaint.
    repaint();
}

void QVXXYPad::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Wheel moves ignored here are not handed to the base class, so they do not reach a parent
    // component either.
    if (! wheelEnabled || dragging || zMode || circular)
        return;

    QVXParameter* target = nullptr;
    // With a Z parameter the wheel belongs to Z and works only over the handle. Otherwise it moves
    // Y, or X when there is no Y.
    if (zParameter != nullptr)
    {
        if (! _isOverHandle (event.position))
            return;
        target = zParameter;
    }
    else
    {
        target = yParameter != nullptr ? yParameter : xParameter;
    }
    if (target == nullptr)
        return;

    // Stays set until the next press. Meanwhile hitTest accepts the whole pad, so the wheel keeps
    // working after the handle has moved from under the pointer.
    wheelActive = true;
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // A wheel delta of 0.2 moves the normalised value by 0.1. A step too small to reach the next
    // legal value snaps back and writes nothing.
    QVXXYPadHelpers::setParameterNormValue (target, target->getValue() + 0.5f * delta);
}

bool QVXXYPad::hitTest (int x, int y)
{
    const juce::Point<float> point (static_cast<float> (x), static_cast<float> (y));
    if (_isOverHandle (point))
    {
        if (circular)
            return point.getDistanceFrom ({ centreX, centreY }) <= static_cast<float> (juce::jmax (getWidth(), getHeight())) / 2.0f;
        return true;
    }

    // Presses beside the handle go to whatever lies beneath the disc, whatever jumpOnClick says.
    if (circular)
        return false;
    if (jumpOnClick || wheelActive || showHandleOnlyWhileTouched)
        return juce::Component::hitTest (x, y);
    return false;
}

//==============================================================================
void QVXXYPad::paint (juce::Graphics& g)
{
    // The pointer's position is a round trip to the window server, and the pad is drawn at every
    // frame its owner moves: it is asked only while the pointer is over the pad.
    const auto pointerOverHandle = [this]
    {
        const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        return getHandleHitArea().contains (getLocalPoint (nullptr, screen));
    };
    const auto hovered = isMouseOver (true) && pointerOverHandle();
    const auto active = dragging || zMode;

    auto drawHandle = true;
    if (showHandleOnlyWhileTouched)
    {
        drawHandle = false;
        // A mouse has to be dragging, while a touch or pen counts as soon as it is over the pad.
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.getComponentUnderMouse() == this && (source.isDragging() || ! source.isMouse()))
                drawHandle = true;
    }
    const auto drawLabel = (active || hovered) && labelWidth > 0.0f;

    juce::Graphics::ScopedSaveState state (g);
    if (! clipPath.isEmpty())
    {
        // The handle and the label's tab are all the pad draws: the clip is cut to them (with a
        // margin no stroke reaches) before the clip path, so the path becomes edges over that much
        // of the pad and not over all of it, which the pad's owner repaints at every frame.
        juce::RectangleList<int> drawn;
        if (drawHandle)
            drawn.add (getHandleBounds().getSmallestIntegerContainer().expanded (3));
        if (drawLabel)
            drawn.add (juce::Rectangle<float> ((float) getWidth() - labelWidth, 12.0f, labelWidth, 18.0f).getSmallestIntegerContainer().expanded (3));
        // False means that no visible area is left, as when neither handle nor label is to be
        // drawn. The saved state restores the clip on this return too.
        if (! g.reduceClipRegion (drawn))
            return;
        g.reduceClipRegion (clipPath);
    }

    if (drawHandle)
        _paintHandle (g, hovered, active);

    if (drawLabel)
        _paintLabel (g);
}

void QVXXYPad::_paintLabel (juce::Graphics& g)
{
    if (xParameter == nullptr)
        return;

    using namespace QVXInterfaceDefines;
    const auto w = static_cast<float> (getWidth());
    const auto tab = juce::Rectangle<float> (w - labelWidth, 12.0f, labelWidth, 18.0f);

    juce::Path shape;
    // Only the two left corners are rounded, since the tab sits flush against the pad's right
    // edge.
    shape.addRoundedRectangle (tab.getX(), tab.getY(), tab.getWidth(), tab.getHeight(), 8.0f, 8.0f, true, false, true, false);
    g.setColour (Colors::MONO_100);
    g.fillPath (shape);

    const auto& mapping = xParameter->getCurrentMapping();
    const auto text = mapping.valueToText != nullptr ? mapping.valueToText (xParameter->mappedValue.load(), true) : juce::String();
    // The text margin shrinks with narrow tabs, so the text width cannot go negative: a labelWidth
    // of 5 leaves 0.
    const auto inner = juce::jmin (labelWidth, 8.0f);
    g.setColour (Colors::MONO_800);
    g.setFont (Fonts::INTERTEXT_SM);
    g.drawText (QVXGraphicHelpers::getEscapedMusicNoteString (text),
                juce::Rectangle<float> (w - labelWidth + inner, 12.0f, labelWidth - inner, 18.0f),
                juce::Justification::centredLeft, true);
}

void QVXXYPad::_paintHandle (juce::Graphics& g, bool hovered, bool active)
{
    using namespace QVXInterfaceDefines;
    const auto r = getHandleBounds();
    const auto halo = [&g, r] (juce::Colour colour)
    {
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x40)));
        g.fillEllipse (r);
    };
    const auto fill = [&g, r] (float n, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (inset (r, n));
    };

    switch (handleStyle)
    {
        case 1:
            if (hovered || active)
                halo (Colors::PINK_100);
            // On the 22 pixel handle the insets of 5 and 7 give discs of 12 and 8 pixels, which
            // leaves a ring 2 pixels wide.
            fill (5.0f, Colors::PURPS_100);
            fill (7.0f, hovered || active ? Colors::MONO_000 : Colors::PURPS_200);
            break;

        case 2:
        {
            if (hovered || active)
            {
                halo (Colors::PURPS_200);
                g.setColour (active ? Colors::PURPS_200 : Colors::PURPS_100);
                // Half a pixel inwards keeps the 1 pixel stroke within the handle's bounds.
                g.drawEllipse (inset (r, 0.5f), 1.0f);
            }
            fill (5.0f, Colors::MONO_000);
            auto dot = Colors::PURPS_200;
            // Darkens the dot while pressed, for example 180 to 160. The products are computed as
            // int, so they do not overflow eight bits.
            if (active)
                dot = juce::Colour (static_cast<juce::uint8> (dot.getRed() * 8 / 9), static_cast<juce::uint8> (dot.getGreen() * 8 / 9),
                                    static_cast<juce::uint8> (dot.getBlue() * 8 / 9), dot.getAlpha());
            fill (7.0f, dot);
            break;
        }

        case 3:
            g.setColour (Colors::MONO_000);
            g.drawLine (r.getCentreX(), r.getY(), r.getCentreX(), r.getBottom(), 2.0f);
            break;

        case 4:
        {
            if (hovered || active)
            {
                const auto colour = active ? Colors::PURPS_200 : Colors::PURPS_100;
                halo (colour);
                g.setColour (colour);
                g.drawEllipse (r, 1.0f);
            }
            fill (5.0f, Colors::MONO_000);
            // Only hovering without a press changes the dot's colour. A pressed handle keeps the
            // resting colour, even when the pointer has left it.
            fill (7.0f, hovered ? (active ? Colors::PURPS_200 : Colors::PURPS_100) : Colors::PURPS_200);
            break;
        }

        default:
            break;
    }
}
