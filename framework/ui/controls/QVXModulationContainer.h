#pragma once

#include "framework/parameters/QVXModulationHighlightState.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QVXModulationManager;

/** A transparent layer over a parameter control that is not a knob container. It makes the control a
    drop target for modulation sources (a drop creates a connection to the bound parameter), selects the
    parameter in the modulation matrix on a Ctrl-click, and follows the connection of the shown
    modulator (the selected one, else the default one). Plain clicks pass through to the control.

    Message thread only. Without a bound parameter it refuses every drop and does nothing on a click. */
class QVXModulationContainer : public QVXComponent,
                               public juce::DragAndDropTarget,
                               public QVXParameter::Listener,
                               public QVXModulationHighlightState::Listener
{
public:
    /** Registers with the highlight state of the instance's modulation manager (when there is one). */
    explicit QVXModulationContainer (QVXProcessorInterface* processorInterface);
    ~QVXModulationContainer() override;

    /** Binds the parameter (null unbinds), moving this container's listener registration to it. */
    void setParameter (QVXParameter* parameterToUse);
    QVXParameter* getParameter() const noexcept { return parameter; }

    /** True when a modulator is shown at all, the parameter is modulatable and the graph holds the
        shown modulator's connection into the parameter's node. False while unbound. */
    bool isShownConnectionPresent() const;
    /** What the last connection or highlight change decided for the renderer that would show the
        connection over the control. */
    bool isRendererVisible() const noexcept { return rendererVisible; }

    void mouseDown (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;

    void parameterChanged (const juce::String&) override {}
    void modulatorConnectionChanged (const juce::String& parameterId, int modulatorIndex) override;
    void modulatorsHighlightStateChanged() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;

    /** Called with true when a drag enters and false when it leaves; empty at construction. */
    std::function<void (bool)> onDragHover;
    /** When set, a drop also selects the parameter in the matrix and posts "OPEN_MOD_MATRIX". */
    bool openMatrixOnDrop = false;

    /** The modulator index a drag description names: ["modulation source", index]; -1 for anything
        else. */
    static int getDraggedModulator (const juce::var& description);
    /** A dropped modulation source: creates the connection, opens the modulator's panel when possible,
        and makes the connection bipolar when, of Shift, Ctrl, Alt and the right button, exactly Shift
        and Alt are held. */
    static void connectDroppedSource (QVXModulationManager& manager, int parameterIndex, int modulator);

private:
    void _selectInMatrixAndOpen();
    void _updateShownConnection();

    QVXModulationManager* modulationManager = nullptr;
    QVXParameter* parameter = nullptr;
    bool rendererVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationContainer)
};
