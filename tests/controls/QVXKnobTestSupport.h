#pragma once

#include "framework/parameters/QVXParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/** Small helpers of the knob tests: synthetic pointer events, a host-side gesture counter, renders. */
namespace QVXKnobTestSupport
{
/** A pointer event on component at position, with the modifier flags; for drags, downAt is where the
    button went down. */
inline juce::MouseEvent pointerEvent (juce::Component& component, juce::Point<float> position, int flags,
                                      juce::Point<float> downAt = {}, int clicks = 1, juce::Component* original = nullptr)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (flags), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, original != nullptr ? original : &component, now, downAt, now, clicks, false);
}

/** Counts the host's gesture begins and ends and the values the host heard. */
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (QVXParameter& p) : parameter (p) { parameter.juce::AudioProcessorParameter::addListener (this); }
    ~GestureCounter() override { parameter.juce::AudioProcessorParameter::removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        heard.push_back (value);
        order += "v";
    }
    void parameterGestureChanged (int, bool starting) override
    {
        ++(starting ? begins : ends);
        order += starting ? "(" : ")";
    }

    QVXParameter& parameter;
    int begins = 0, ends = 0;
    std::vector<float> heard;
    std::string order;   // as qvxEveryValueInOneGesture reads it
};

/** The component (and its children) painted into an image at the scale. */
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Sum of the brightness of the pixels in the area. */
inline double brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
        for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            sum += (double) c.getBrightness() * c.getFloatAlpha();
        }
    return sum;
}
/** The brightest opaque-weighted pixel of the area. */
inline double peakBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double peak = 0.0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
        for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            peak = juce::jmax (peak, (double) c.getBrightness() * c.getFloatAlpha());
        }
    return peak;
}
} // namespace QVXKnobTestSupport
