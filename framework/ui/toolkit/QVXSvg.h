#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An SVG icon from the embedded resources, recoloured to one colour by rewriting the colour
    attributes of the root's children and grandchildren, painted fitted into a rectangle and optionally
    rotated about its centre. Message thread. */
class QVXSvg
{
public:
    /** Which attributes a recolour rewrites. */
    enum RecolourTarget : int
    {
        FillOnly = 0,
        StrokeOnly = 1,
        FillAndStroke = 2
    };

    QVXSvg() = default;
    ~QVXSvg();

    /** Loads the SVG text (not owned; must outlive the icon) and builds its drawable; the pointer
        already loaded does nothing, whatever the bytes. A colour applied before is applied again.
        Text that is no SVG document leaves no drawable: the icon then paints nothing. */
    void setData (const void* svgData, size_t numBytes);
    const void* getData() const noexcept { return data; }

    /** Rewrites the existing fill/stroke attributes (by the recolour target) of the root's children
        and grandchildren with the colour and its opacity, then rebuilds the drawable. Nothing happens
        for the present colour unless forced or a recolour is pending. */
    void setColour (juce::Colour newColour, bool force = false);
    juce::Colour getColour() const noexcept { return colour; }

    /** Makes the next setColour rewrite even for an unchanged colour. */
    void setRecolourPending() noexcept { recolourPending = true; }
    void setRecolourTarget (RecolourTarget target) noexcept { recolourTarget = target; }
    RecolourTarget getRecolourTarget() const noexcept { return recolourTarget; }

    /** Radians, about the centre of the painted area. */
    void setRotation (float radians) noexcept { rotation = radians; }
    float getRotation() const noexcept { return rotation; }

    /** Draws the icon's view box scaled to fit and centred in the area. */
    void paintSVG (juce::Graphics& g, juce::Rectangle<float> area) const;
    /** Draws the icon at its own size times scale, placed in the area by the justification. */
    void paintSVG (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification, float scale) const;

    /** The drawable (null before setData or when the text is no SVG document). */
    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }
    /** The present text, recoloured. */
    const juce::String& getText() const noexcept { return text; }
    /** The view box (the drawable's content area); empty without a drawable. */
    juce::Rectangle<float> getViewBox() const;

private:
    void _rebuildDrawable();

    const void* data = nullptr;
    size_t size = 0;
    juce::String text;
    std::unique_ptr<juce::Drawable> drawable;
    bool coloured = false;
    bool recolourPending = false;
    RecolourTarget recolourTarget = FillAndStroke;
    juce::Colour colour = juce::Colours::pink;
    float rotation = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXSvg)
};
