/*
 * Holds SVG text and the drawable parsed from it, recolours it by rewriting attributes in the
 * text, and paints it fitted and centred in an area. New data or a new colour rebuilds the
 * drawable, so painting only works out a transform. The last colour set is kept and applied to
 * data loaded later.
 */
#include "framework/ui/toolkit/QVXSvg.h"

QVXSvg::~QVXSvg() = default;

void QVXSvg::setData (const void* svgData, size_t numBytes)
{
    // Data is identified by its address alone; numBytes is not compared.
    if (svgData == data)
        return;

    data = svgData;
    size = numBytes;
    text = svgData != nullptr ? juce::String::fromUTF8 (static_cast<const char*> (svgData), static_cast<int> (numBytes)) : juce::String();
    _rebuildDrawable();

    // The fresh text has its own colours again, so force is needed to get past the equal-colour
    // return.
    if (coloured)
        setColour (colour, true);
}

void QVXSvg::setColour (juce::Colour newColour, bool force)
{
    if (! force && ! recolourPending && newColour == colour)
        return;

    colour = newColour;

    if (text.isNotEmpty())
    {
        if (auto root = juce::parseXML (text))
        {
            // Alpha is masked off here and goes into the opacity attributes instead. Padding keeps
            // six digits: 0xFF00080F gives 80f, then #00080F.
            const auto colourText = "#" + juce::String::toHexString (static_cast<int> (colour.getARGB() & 0xFFFFFFu)).paddedLeft ('0', 6).toUpperCase();
            const auto opacity = static_cast<double> (static_cast<float> (colour.getAlpha()) / 255.0f);
            const auto rewriteFill = recolourTarget != StrokeOnly, rewriteStroke = recolourTarget != FillOnly;

            const auto rewrite = [&] (juce::XmlElement& element)
            {
                // Only attributes the element already has; none is added.
                if (rewriteFill && element.hasAttribute ("fill"))
                    element.setAttribute ("fill", colourText);
                if (rewriteFill && element.hasAttribute ("fill-opacity"))
                    element.setAttribute ("fill-opacity", opacity);
                if (rewriteStroke && element.hasAttribute ("stroke"))
                    element.setAttribute ("stroke", colourText);
                if (rewriteStroke && element.hasAttribute ("stroke-opacity"))
                    element.setAttribute ("stroke-opacity", opacity);
            };

            // Reaches children and grandchildren of the root; the root itself and deeper elements
            // keep their attributes.
            for (auto* child : root->getChildIterator())
            {
                rewrite (*child);
                for (auto* grandchild : child->getChildIterator())
                    rewrite (*grandchild);
            }

            // The rewritten text replaces the old one, so the next recolouring starts from these
            // colours.
            text = root->toString();
            _rebuildDrawable();
        }
    }

    coloured = true;
    recolourPending = false;
}

juce::Rectangle<float> QVXSvg::getViewBox() const
{
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
        return composite->getContentArea();

    return drawable != nullptr ? drawable->getDrawableBounds() : juce::Rectangle<float>();
}

void QVXSvg::paintSVG (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (text.isEmpty() || drawable == nullptr)
        return;

    const auto box = getViewBox();
    juce::AffineTransform transform;

    if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
    {
        // The smaller ratio keeps the whole box visible. A 24 x 24 box in a 48 x 30 area gets s =
        // 1.25 and is drawn 30 wide, with (48 - 30) / 2 = 9 free on each side; subtracting the
        // box's scaled origin puts its corner there.
        const auto s = std::min (area.getWidth() / box.getWidth(), area.getHeight() / box.getHeight());
        transform = juce::AffineTransform::scale (s).translated ((area.getWidth() - box.getWidth() * s) / 2.0f + area.getX() - box.getX() * s,
                                                                 (area.getHeight() - box.getHeight() * s) / 2.0f + area.getY() - box.getY() * s);
    }

    // Applied after the fit, so the picture turns about the area's centre and is not refitted; the
    // angle is in radians.
    transform = transform.followedBy (juce::AffineTransform::rotation (rotation, area.getCentreX(), area.getCentreY()));
    drawable->draw (g, 1.0f, transform);
}

void QVXSvg::paintSVG (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification, float scale) const
{
    if (drawable == nullptr)
        return;

    const auto box = getViewBox();
    // The target has the box's proportions, so the other overload fits it at exactly this scale: a
    // 24 x 24 box at 0.5 becomes 12 x 12, placed by the justification.
    const juce::Rectangle<float> target (box.getWidth() * scale, box.getHeight() * scale);
    paintSVG (g, justification.appliedToRectangle (target, area));
}

void QVXSvg::_rebuildDrawable()
{
    // The new drawable is made while the old one still exists, then replaces it.
    std::unique_ptr<juce::Drawable> rebuilt;
    if (auto document = juce::parseXML (text))
        rebuilt = juce::Drawable::createFromSVG (*document);

    // Text that does not parse leaves a null drawable, for which both paint methods return without
    // drawing.
    drawable = std::move (rebuilt);
}
