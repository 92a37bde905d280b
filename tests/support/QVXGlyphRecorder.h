#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A software renderer that draws as JUCE's does and notes every glyph it is asked to draw: the
    font, the glyph code, the glyph's ink (its outline's bounds) and the clip's bounds at that moment,
    both in the image's pixels. Components that cache their drawing in an image of their own paint
    into that image with a renderer of JUCE's, so paintWithoutCaches() switches the caches off for
    the drawing. Message thread. */
class QVXGlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        int code = 0;
        juce::Rectangle<float> ink;   // empty for a glyph that draws nothing (a space)
        juce::Rectangle<int> clip;
    };

    explicit QVXGlyphRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        if (stack->clip != nullptr)
        {
            const auto& font = stack->font;
            const auto height = font.getHeight();
            const auto toImage = stack->transform.getTransformWith (
                juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (transform));

            juce::Path outline;
            font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
            glyphs.push_back ({ font, glyphNumber, outline.isEmpty() ? juce::Rectangle<float>() : outline.getBoundsTransformed (toImage),
                                stack->clip->getClipBounds() });
        }

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    /** Paints the component whole at the scale into an image of that size, with every cache of a
        drawing in it switched off meanwhile, and returns what this renderer noted. */
    static std::vector<Glyph> paintWithoutCaches (juce::Component& component, float scale, juce::Image* drawn = nullptr)
    {
        std::vector<juce::Component*> cached;
        std::function<void (juce::Component&)> uncache = [&] (juce::Component& c)
        {
            if (c.getCachedComponentImage() != nullptr)
            {
                cached.push_back (&c);
                c.setBufferedToImage (false);
            }
            for (auto* child : c.getChildren())
                uncache (*child);
        };
        uncache (component);

        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                           juce::roundToInt ((float) component.getHeight() * scale), true, juce::SoftwareImageType());
        std::vector<Glyph> result;
        {
            QVXGlyphRecorder recorder (image);
            juce::Graphics g (recorder);
            g.addTransform (juce::AffineTransform::scale (scale));
            component.paintEntireComponent (g, false);
            result = std::move (recorder.glyphs);
        }

        for (auto* c : cached)
            c->setBufferedToImage (true);
        if (drawn != nullptr)
            *drawn = image;
        return result;
    }

    /** The glyphs that draw ink whose centre lies in the area, in the order drawn. */
    static std::vector<Glyph> inkedWithin (const std::vector<Glyph>& drawn, juce::Rectangle<float> area)
    {
        std::vector<Glyph> within;
        for (const auto& glyph : drawn)
            if (! glyph.ink.isEmpty() && area.contains (glyph.ink.getCentre()))
                within.push_back (glyph);
        return within;
    }

    std::vector<Glyph> glyphs;
};
