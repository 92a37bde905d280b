#pragma once

#include "framework/parameters/QVXParameter.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** A two-dimensional control that moves up to three parameters with one handle: the handle's
    horizontal position sets X, its vertical position Y, and a vertical drag with Ctrl held an optional
    Z. Positions and mapped values convert through virtual operations, so a subclass can give an axis
    its own scale. In circular mode the square of two 0..1 values maps onto a disc. Every write is
    snapped to the parameter's current mapping (QVXXYPadHelpers); a press and the drag after it are one
    host change gesture for each parameter they change, from its first change to the release, and every
    other write (the wheel, a double-click) is one complete gesture.

    Message thread only. A pad without parameters draws its handle in the centre and writes nothing. */
class QVXXYPad : public QVXComponent,
                 public QVXParameter::Listener
{
public:
    explicit QVXXYPad (QVXProcessorInterface* processorInterface);
    ~QVXXYPad() override;

    /** Pixels from the left edge for a mapped X value (clamped to the x range). */
    virtual float getXFromMappedValue (float value) const;
    /** Pixels from the top edge for a mapped Y value (clamped to the y range; its start at the bottom). */
    virtual float getYFromMappedValue (float value) const;
    /** The X parameter's legal mapped value at a pixel column. */
    virtual float getMappedValueFromX (float x) const;
    /** The Y parameter's legal mapped value at a pixel row. */
    virtual float getMappedValueFromY (float y) const;
    /** The disc point of two 0..1 values. */
    virtual juce::Point<float> getXYFromMappedValuesCircular (float a, float b) const;
    /** The two 0..1 values of a point (outside the disc: of its projection onto the rim); the present
        mapped values when the pad is empty or its radius is below 1 pixel. */
    virtual std::pair<float, float> getMappedValuesFromXYCircular (float px, float py) const;

    /** Sets the parameters (null: none), leaving the old ones' listeners and joining the new ones'. */
    void setParameters (QVXParameter* x, QVXParameter* y, QVXParameter* z = nullptr);
    void setXRange (float start, float end);
    void setYRange (float start, float end);

    void parameterChanged (const juce::String& parameterId) override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The handle's rectangle grown by one pixel on every side. */
    juce::Rectangle<float> getHandleHitArea() const;
    juce::Rectangle<float> getHandleBounds() const { return { handleX, handleY, handleWidth, handleHeight }; }
    bool isDragging() const noexcept { return dragging; }
    bool isInZMode() const noexcept { return zMode; }
    bool isWheelActive() const noexcept { return wheelActive; }

    bool circular = false;
    bool showHandleOnlyWhileTouched = false;
    bool wheelEnabled = true;
    bool jumpOnClick = true;
    /** Look of the handle, 1 to 4; any other value draws none. */
    int handleStyle = 1;
    /** Width of the value tab; 0 hides it. */
    float labelWidth = 58.0f;
    /** When not empty, painting is clipped to it. */
    juce::Path clipPath;
    /** Shown over the handle and while dragging, when it is not the standard arrow. */
    juce::MouseCursor cursor;

protected:
    /** The value tab at the right edge with the X parameter's value text; nothing without X. */
    virtual void _paintLabel (juce::Graphics& g);
    virtual void _paintHandle (juce::Graphics& g, bool hovered, bool active);

    float xStart = -0.05f, xEnd = 1.05f;
    float yStart = -0.05f, yEnd = 1.05f;
    QVXParameter* xParameter = nullptr;
    QVXParameter* yParameter = nullptr;
    QVXParameter* zParameter = nullptr;

private:
    bool _isOverHandle (juce::Point<float> position) const;
    void _anchorDrag (const juce::MouseEvent& event);
    /** Writes inside the drag's gesture of the parameter, which its first change opens. */
    void _writeDuringDrag (QVXParameter* parameter, float mapped);
    void _endDragGestures();
    void _updateHandlePosition();
    float _snapped (const QVXParameter* parameter, float value) const;

    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f;
    float xStartValue = 0.0f, yStartValue = 0.0f, zStartValue = 0.0f;
    bool dragging = false;
    bool zMode = false;
    bool wheelActive = false;
    float handleX = 0.0f, handleY = 0.0f;
    float handleWidth = 22.0f, handleHeight = 22.0f;
    float mouseDownX = 0.0f, mouseDownY = 0.0f;
    // The parameters whose gesture the press or drag in progress opened.
    juce::Array<QVXParameter*> dragGestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXXYPad)
};
