/*
 * Gives the looks their shared services: picking a state colour, asking the button for size and
 * state, and handling the shadow, icons and text widths. Size and state are read from the button
 * on each call, so they are current but need a non-null owner.
 */
#include "framework/ui/controls/QVXButtonStyleBase.h"

#include "framework/ui/controls/QVXButton.h"

juce::Colour QVXButtonStyleBase::QVXButtonColors::getColour (const QVXButton* owner, bool highlighted, bool down) const
{
    const bool isOn = owner != nullptr && owner->getToggleState();

    // Tested before highlighted, since a pressed button is normally hovered too and would
    // otherwise not show its press colour.
    if (down)
        return isOn ? offHover : onHover;

    if (highlighted)
    {
        if (owner != nullptr && ! owner->getClickingTogglesState())
            return on;
        return isOn ? onHover : offHover;
    }

    return isOn ? on : off;
}

QVXButtonStyleBase::QVXButtonStyleBase (QVXButton* owner)
    : button (owner),
      shadow (std::make_unique<QVXComponentShadow> (owner != nullptr ? owner->getParameterProcessorInterface() : nullptr))
{
}

QVXButtonStyleBase::~QVXButtonStyleBase() = default;

int QVXButtonStyleBase::getWidth() const { return button->getWidth(); }
int QVXButtonStyleBase::getHeight() const { return button->getHeight(); }
bool QVXButtonStyleBase::isOn() const { return button->getToggleState(); }
bool QVXButtonStyleBase::isDisabled() const { return ! button->isEnabled(); }

void QVXButtonStyleBase::attachShadow (bool drawn, int mode)
{
    shadow->attachToComponent (button);
    shadow->setDrawShadow (drawn, true);
    const auto wanted = static_cast<QVXNewShadows::QVXNewShadowsMode> (mode);
    if (shadow->getShadowMode() != wanted)
        shadow->setShadowMode (wanted);
}

void QVXButtonStyleBase::setShadowOutline (const juce::Path& outline)
{
    // The stored outline starts empty, so a first empty outline is not passed on either.
    if (outline == shadowOutline)
        return;

    shadowOutline = outline;
    shadow->setCustomPath (outline);
}

void QVXButtonStyleBase::drawIconCentred (juce::Graphics& g, const QVXSvg& icon, float x, float y)
{
    if (icon.getDrawable() == nullptr)
        return;

    const auto box = icon.getViewBox();
    // The view box gives the size: a 16 x 16 icon centred on (8, 13) covers x 0 to 16 and y 5 to
    // 21.
    icon.paintSVG (g, juce::Rectangle<float> (box.getWidth(), box.getHeight()).withCentre ({ x, y }),
                   juce::Justification::centred, 1.0f);
}

float QVXButtonStyleBase::getIconWidth (const QVXSvg& icon)
{
    return icon.getDrawable() != nullptr ? icon.getViewBox().getWidth() : 0.0f;
}

float QVXButtonStyleBase::getTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // -1 takes in all glyphs and true counts white space, so trailing spaces widen the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
