/*
 * Builds a parameter control's menu from the control's state, shows it asynchronously and carries
 * out the chosen entry. The constructor decides which entries exist; showAt hands a copy of the
 * menu to the callback, which passes the chosen id to handleChoice. The actions work through the
 * control, its processor interface and the parameter index captured at construction. The control
 * is held as a plain pointer, so it must outlive any call to handleChoice.
 */
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXParameterIDs.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <memory>

// A null control gives an empty menu with index -1, on which handleChoice does nothing.
QVXParameterOptionsPopupMenu::QVXParameterOptionsPopupMenu (QVXParameterControlBase* controlToUse, bool allowMatrixEntry)
    : parameterIndex (controlToUse != nullptr ? controlToUse->getParameterIndex() : -1),
      control (controlToUse)
{
    if (control == nullptr)
        return;

    auto* processorInterface = control->getParameterProcessorInterface();
    auto* parameter = control->getParameter();

    // A parameter that cannot be modulated has no place in the matrix, so the entry is withheld
    // whatever the caller allows.
    if (allowMatrixEntry && parameter != nullptr && parameter->description.isModulatable)
    {
        auto* modulation = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
        if (modulation != nullptr && modulation->modulationMatrixEnabled)
        {
            addItem (viewInModMatrixId, "View in Mod Matrix");
            addSeparator();
        }
        addSeparator();   // JUCE never adds a separator first or twice in a row
    }

    addItem (resetId, "Reset");

    if (control->isLockable())
    {
        auto* session = processorInterface != nullptr ? processorInterface->getSessionInfo() : nullptr;
        // The wording reflects the lock state at construction; _toggleLock reads the state afresh
        // when the entry is chosen.
        const auto locked = session != nullptr && session->isParameterLocked (control->getParameterIdString());
        addItem (lockToggleId, locked ? "Unlock" : "Lock");
    }
}

void QVXParameterOptionsPopupMenu::showAt (QVXComponent* component, const juce::MouseEvent& event)
{
    // The cast selects the general overload; without it this method would call itself forever.
    showAt (static_cast<juce::Component*> (component), event);
}

void QVXParameterOptionsPopupMenu::showAt (juce::Component* component, const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (component == nullptr)
        return;

    // The event may come from a child, so its position is converted to the component's coordinates
    // first. A click at (40, 12) there puts a 0 by 0 anchor at (40, 12), and the menu opens at
    // that point.
    const auto click = event.getEventRelativeTo (component).getPosition();
    // Shared so that the callback's copy keeps the anchor alive after this method has returned.
    auto anchor = std::make_shared<juce::Component>();
    anchor->setBounds (click.x, click.y, 0, 0);
    anchor->setInterceptsMouseClicks (false, false);
    component->addChildComponent (*anchor);

    // Turns null when the component is deleted while the menu is open.
    juce::Component::SafePointer<juce::Component> safeComponent (component);

    // The menu is captured by value because the object showAt was called on may be a local that is
    // gone by the time an entry is chosen.
    showMenuAsync (juce::PopupMenu::Options().withTargetComponent (anchor.get()),
                   [menu = *this, anchor, safeComponent] (int chosenId) mutable
                   {
                       // The control is (or lives inside) the component: gone with it, nothing to do.
                       if (safeComponent != nullptr)
                       {
                           menu.handleChoice (chosenId);
                           // Detaches the anchor before the last reference to it is dropped. If
                           // the component has gone, its destructor has already let go of its
                           // children.
                           safeComponent->removeChildComponent (anchor.get());
                       }
                       anchor.reset();
                   });
}

void QVXParameterOptionsPopupMenu::handleChoice (int itemId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (control == nullptr)
        return;

    // Dismissing the menu reports 0, which matches no branch. Ids from 4 upwards carry a
    // connection index, so id 6 removes connection 2 of the parameter.
    if (itemId == lockToggleId)
        _toggleLock();
    else if (itemId == resetId)
        _resetToDefault();
    else if (itemId == viewInModMatrixId)
        _viewInModMatrix();
    else if (itemId >= firstRemoveConnectionId)
        if (auto* modulation = control->getParameterProcessorInterface()->getModulationManager())
            (void) modulation->removeModulationConnection (parameterIndex, itemId - firstRemoveConnectionId);
}

void QVXParameterOptionsPopupMenu::_toggleLock()
{
    auto* processorInterface = control->getParameterProcessorInterface();
    auto* session = processorInterface != nullptr ? processorInterface->getSessionInfo() : nullptr;
    // The index is used to read the id table below, and an unbound control has -1.
    if (session == nullptr || ! juce::isPositiveAndBelow (parameterIndex, QVXParameters::StringID.size()))
        return;

    const auto id = QVXParameters::StringID[parameterIndex];
    const auto locked = session->isParameterLocked (id);
    // The lock lives as a property of the session tree; the null undo manager keeps the change out
    // of undo.
    session->tree.setProperty (QVXSessionInfo::getParameterLockKey (id), ! locked, nullptr);

    // Sent after the property is written, because listeners such as QVXParameterLabel read the
    // lock state back from the session.
    if (auto* manager = processorInterface->getParameterManagerInterface())
        if (auto* parameter = manager->getParameterForIdString (id))
            parameter->sendLockStateChangedMessage();

    // The control base is not a component itself, so the repaint applies only to controls that are
    // also one.
    if (auto* component = dynamic_cast<juce::Component*> (control))
    {
        for (auto* child : component->getChildren())
            child->repaint();
        component->repaint();
    }
}

// The default is normalised, as writeNormalisedInGesture expects.
void QVXParameterOptionsPopupMenu::_resetToDefault()
{
    // Inside a gesture of its own: a host recording automation in touch mode keeps only what arrives
    // inside one.
    if (auto* parameter = control->getParameter())
        control->writeNormalisedInGesture (parameter->getDefaultValue());
}

void QVXParameterOptionsPopupMenu::_viewInModMatrix()
{
    auto* processorInterface = control->getParameterProcessorInterface();
    auto* modulation = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    if (modulation == nullptr)
        return;

    // A control with its own way of selecting itself (the knob container) does so; others hand over
    // their area in the editor.
    if (! control->selectInModulationMatrix())
    {
        // Stays empty for a control that is not a QVXComponent; the parameter is still selected.
        juce::Rectangle<float> bounds;
        if (auto* component = dynamic_cast<QVXComponent*> (control))
            bounds = component->getBoundsRelativeToEditor();

        modulation->getMatrixState().setSelectedParameter (parameterIndex, bounds, bounds);
    }

    // Posted after the selection is made, so that a matrix opened by the message can find the
    // parameter already selected.
    if (auto* bus = processorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::OPEN_MOD_MATRIX);
}
