/*
 * Steps and draws a three-valued setting that lives in one of three places: a connected parameter,
 * a bound tree property, or the button's own state. A press reads the value through
 * getCurrentValue() and writes its successor back to that same place. Changes of a bound value
 * come back through the update callbacks, which only ask for a repaint. Painting reads the value
 * afresh, so no copy of a bound value has to be kept in step.
 */
#include "framework/ui/controls/QVXThreeStateButton.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXProcessorInterface.h"

namespace C = QVXInterfaceDefines::Colors;

namespace
{
/** Each of red, green and blue divided by 1.4, truncated; alpha kept. */
juce::Colour darkenForHover (juce::Colour colour)
{
    // A channel of 255 becomes 182 and one of 100 becomes 71. The result is never larger than the
    // input, so the cast back to eight bits cannot overflow.
    const auto scale = [] (juce::uint8 v) { return static_cast<juce::uint8> (static_cast<float> (v) / 1.4f); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}
} // namespace

QVXThreeStateButton::QVXThreeStateButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXComponent (processorInterfaceToUse),
      QVXParameterControlBase (processorInterfaceToUse),
      QVXValueTreeControlBase (processorInterfaceToUse)
{
    outline.setUsingNonZeroWinding (true);
    setBufferedToImage (true);
    getShadow().setDrawShadow (true, false);
    // The change of size runs resized(), which builds the circle and hands it to the shadow.
    setSize (24, 24);
    repaint();
    setOpaque (false);
    setRepaintsOnMouseActivity (true);
    getShadow().setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (20));
}

QVXThreeStateButton::~QVXThreeStateButton()
{
    // Ends the tree callbacks while this object is still whole; once the base destructor runs, the
    // overrides here can no longer be reached.
    disconnectFromNodes();
}

int QVXThreeStateButton::getCurrentValue() const
{
    if (isConnected() && getParameter() != nullptr)
        return static_cast<int> (getParameter()->mappedValue.load());
    if (! getPropertyID().isNull())
        return static_cast<int> (getCurrentPropertyValue());
    return state;
}

void QVXThreeStateButton::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())   // false as well while an ancestor is disabled
        return;

    auto* services = QVXComponent::mProcessorInterface;
    if (fade && services != nullptr)
        services->waitForFadeout();

    // Anything from 2 upwards wraps to 0, so a stored 7 also steps to 0; a negative value climbs
    // by one, as from -3 to -2.
    const int value = getCurrentValue();
    const int next = value < 2 ? value + 1 : 0;

    if (auto* bound = isConnected() ? getParameter() : nullptr)
    {
        // Parameters are written in normalised form: with a linear range of 0 to 2, a next value
        // of 1 is sent as 0.5. The gesture calls around the write mark it as one complete edit.
        const auto normalised = static_cast<float> (bound->getCurrentMapping().range.convertTo0to1 (next));
        bound->beginChangeGesture();
        bound->setValue (normalised);
        bound->sendValueChangedMessageToListeners (normalised);
        bound->endChangeGesture();
    }
    else if (! getPropertyID().isNull())
    {
        setCurrentPropertyValue (next);
    }
    else
    {
        // No listener reports a change of the button's own state, so this branch repaints by
        // itself.
        state = next;
        repaint();
    }

    if (fade && services != nullptr)
        services->fadeIn();

    if (onClickCallback != nullptr)
        onClickCallback();
}

void QVXThreeStateButton::paint (juce::Graphics& g)
{
    paintValue (g, isMouseOver (false));
}

void QVXThreeStateButton::paintValue (juce::Graphics& g, bool hovered)
{
    const int value = getCurrentValue();
    const auto drawIcon = [this, &g]
    {
        if (icon.getDrawable() == nullptr)
            return;
        const auto box = icon.getViewBox();
        // The icon keeps the size of its view box and is only centred: 10 by 10 in a 24 by 24
        // button starts at 7, 7.
        icon.paintSVG (g, juce::Rectangle<float> (box.getWidth(), box.getHeight()).withCentre (getLocalBounds().toFloat().getCentre()),
                       juce::Justification::centred, 1.0f);
    };

    // The colour tables below have three entries, so this check must stay ahead of the indexing.
    if (value < 0 || value > 2)
    {
        drawIcon();   // in the colour it had last
        return;
    }

    if (style != 0)
    {
        static const juce::Colour plain[] = { C::MONO_000, C::BLUE_100, C::ORANGE_100 };
        const auto colour = plain[value];
        icon.setColour (hovered ? (value == 0 ? C::MONO_200 : darkenForHover (colour)) : colour);
        drawIcon();
        return;
    }

    const float x2 = static_cast<float> (getWidth() - 2), y2 = static_cast<float> (getHeight() - 2);
    const auto gradient = [x2, y2] (juce::Colour from, juce::Colour to)
    {
        return juce::ColourGradient (from.withAlpha (1.0f), 1.0f, 1.0f, to.withAlpha (1.0f), x2, y2, false);
    };
    static const juce::Colour fills[][2] = { { C::MONO_700, C::MONO_800 }, { C::BLUE_300, C::PURPS_200 }, { C::RED_100, C::ORANGE_100 } };
    g.setGradientFill (gradient (fills[value][0], fills[value][1]));
    g.fillPath (outline);

    if (hovered)
        g.setColour (value == 0 ? C::PURPS_200 : (value == 1 ? C::PURPS_100 : C::RED_100));
    else if (value == 0)
        g.setColour (C::MONO_900);
    else if (value == 1)
        g.setGradientFill (gradient (C::PURPS_200, C::PURPS_400));
    else
        g.setGradientFill (gradient (C::ORANGE_100, C::RED_100));
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    icon.setColour (C::MONO_000);
    drawIcon();
}

void QVXThreeStateButton::resized()
{
    juce::Path circle;
    // The half-pixel inset leaves room for the outline's stroke: at 24 pixels the ellipse spans
    // 0.5 to 23.5 and the one-pixel line reaches exactly 0 and 24. The lower limit of 0 prevents a
    // negative diameter when the button has no size.
    circle.addEllipse (0.5f, 0.5f, static_cast<float> (juce::jmax (0, getWidth() - 1)), static_cast<float> (juce::jmax (0, getHeight() - 1)));
    if (circle != outline)
    {
        outline = circle;
        getShadow().setCustomPath (outline);
    }
}

void QVXThreeStateButton::updateFromParameter (float, float)
{
    repaint();
}

void QVXThreeStateButton::updateFromValueTree (const juce::Identifier&)
{
    repaint();
}
