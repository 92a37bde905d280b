#pragma once

#include "framework/core/QVXMessageListener.h"
#include "framework/graph/QVXModulationHighlightState.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QVXKnobContainer;

/** The depth ring of the modulation connection a knob container shows ("ModSlider"): shows the
    connection's amount (and depth range), edits them by relative vertical drags clamped to -1..1,
    offers the connection's options on a right click and takes a modulator dropped on it as the
    connection's depth modulator. Message thread. */
class QVXModulationSlider : public juce::Slider,
                            public QVXValueTreeControlBase,
                            public juce::DragAndDropTarget,
                            public QVXMessageListener,
                            public QVXModulationHighlightState::Listener
{
public:
    enum MenuIds
    {
        setBipolarId = 1,
        setUnipolarId,
        setBypassedId,
        setActiveId,
        viewInModMatrixId,
        removeId,
        removeDepthModId,
        showModulatorPanelId,
        showDepthModPanelId,
        firstAddDepthModId
    };

    QVXModulationSlider (QVXProcessorInterface* processorInterface, QVXKnobContainer* owner);
    ~QVXModulationSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    void modulatorsHighlightStateChanged() override { repaint(); }
    void updateFromValueTree (const juce::Identifier&) override {}
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** The connection's context menu as it stands now. */
    juce::PopupMenu createContextMenu() const;
    /** Performs a result of the context menu (0 or an unknown id: nothing). */
    void handleMenuResult (int result);

    bool isDepthModulated() const;
    /** The Shift state last seen while hovered or dragging. */
    bool isShiftDown() const noexcept { return shiftDown; }

    int modulatorIndex = -1;
    int parameterIndex = -1;

private:
    juce::Identifier _propertyID (int type) const;
    juce::var _readProperty (int type) const;
    float _readNumber (int type) const;
    bool _readFlag (int type) const;
    void _writeProperty (int type, const juce::var& value);
    void _paintRing (juce::Graphics& g, juce::Rectangle<float> bounds, float value, float strokeWidth, bool bipolar,
                     juce::Colour track, juce::Colour arc, juce::Colour tick) const;
    void _unhighlight();

    float dragStartValue = 0.0f;
    float startDepthRange = 0.0f;
    float startAmount = 0.0f;
    bool dragging = false;
    bool menuOpen = false;
    bool shiftDown = false;
    QVXProcessorInterface* processorInterface = nullptr;
    QVXKnobContainer* owner = nullptr;
    std::unique_ptr<juce::Component> menuAnchor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVXModulationSlider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationSlider)
};

/** The small triangle that opens the menu of a parameter's modulation. Message thread. */
class QVXModulationAssignmentDropdown : public QVXComponent,
                                        public juce::SettableTooltipClient
{
public:
    explicit QVXModulationAssignmentDropdown (QVXProcessorInterface* processorInterface);
    ~QVXModulationAssignmentDropdown() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The menu as it stands: with the matrix offered, a separator and "View in Mod Matrix" (-1). */
    juce::PopupMenu createMenu() const;
    /** -1: the matrix; above 0: modulator result - 1; else nothing. */
    void handleMenuResult (int result);

    std::function<void()> openMatrixCallback;
    int parameterIndex = -1;
    const juce::Path& getTriangle() const noexcept { return triangle; }

private:
    juce::Path triangle;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVXModulationAssignmentDropdown)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationAssignmentDropdown)
};
