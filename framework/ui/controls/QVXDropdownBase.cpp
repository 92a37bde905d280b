/*
 * Keeps a combo box and its bound value in step in both directions. Incoming parameter or property
 * changes meet in _selectFromValue, which selects without notifying, so they are not written back.
 * A notified selection change arrives in comboBoxChanged, which writes the parameter, the property
 * or both, inside an optional fade. For locking, a property binding takes precedence over a
 * parameter binding, both in the lock query and in the choice of menu.
 */
#include "framework/ui/controls/QVXDropdownBase.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"

QVXDropdownBase::QVXDropdownBase (QVXProcessorInterface* processorInterfaceToUse)
    : QVXParameterControlBase (processorInterfaceToUse),
      QVXValueTreeControlBase (processorInterfaceToUse)
{
    // The box listens to itself, so a notified selection change reaches comboBoxChanged().
    addListener (this);
    setWantsKeyboardFocus (false);
    setOpaque (false);
    QVXParameterControlBase::lockable = true;
    QVXValueTreeControlBase::propertyLockable = true;
}

QVXDropdownBase::~QVXDropdownBase()
{
    setLookAndFeel (nullptr);
    removeListener (this);
}

bool QVXDropdownBase::isBoundValueLocked() const
{
    auto* session = mProcessorInterface != nullptr ? mProcessorInterface->getSessionInfo() : nullptr;
    if (session == nullptr)
        return false;

    if (! getPropertyID().isNull())
        return session->isPropertyLocked (getNodeID(), getPropertyID());

    return isConnected() && session->isParameterLocked (getParameterIdString());
}

void QVXDropdownBase::updateFromParameter (float, float mappedValue)
{
    // Rounds instead of truncating, so a mapped value that comes out as 2.9999 still selects 3.
    _selectFromValue (juce::roundToInt (mappedValue));
}

void QVXDropdownBase::updateFromValueTree (const juce::Identifier&)
{
    _selectFromValue (static_cast<int> (getCurrentPropertyValue()));
}

// Turns the bound value into an item id. With ids 10, 20 and 30, value 1 selects id 20 by index,
// while with useIds the value must itself be 20.
void QVXDropdownBase::_selectFromValue (int value)
{
    // An index outside the items has id 0, which shows no item.
    setSelectedId (useIds ? value : getItemId (value), juce::dontSendNotification);
    _repaintAll();
}

void QVXDropdownBase::updateLockedParameterDisplay()
{
    _repaintAll();
}

void QVXDropdownBase::_repaintAll()
{
    // The text label is a child whose brackets depend on the lock state, so a lock change has to
    // redraw it even when the selected text stays the same.
    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

void QVXDropdownBase::comboBoxChanged (juce::ComboBox*)
{
    if (getSelectedId() == 0)
        return;   // cleared: nothing to write

    // Mirrors _selectFromValue(): both must read useIds the same way, or a written value would
    // come back as another item.
    const int value = useIds ? getSelectedId() : getSelectedItemIndex();
    const bool propertyBound = ! getPropertyID().isNull();
    const bool fade = (isConnected() || propertyBound) && fadeAroundChange && mProcessorInterface != nullptr;

    if (fade)
        mProcessorInterface->waitForFadeout();

    // In a linear range from 0 to 4, index 3 is written as 0.75.
    if (auto* bound = isConnected() ? getParameter() : nullptr)
    {
        // The range's own conversion: a custom curve, else the clamped position with the skew.
        writeNormalisedInGesture (static_cast<float> (bound->getCurrentMapping().range.convertTo0to1 (value)));
    }

    if (propertyBound)
        _writeProperty (value);

    // Tests the same flag as the fade-out above, so each fade-out is matched by a fade-in.
    if (fade)
        mProcessorInterface->fadeIn();
}

void QVXDropdownBase::_writeProperty (int value)
{
    if (valueCallback == nullptr)
    {
        setCurrentPropertyValue (value);
        return;
    }

    // No lock against the audio thread: it reads node settings through atomics the property's
    // listeners keep, and a mapping switch reaches a block whole (see QVXParameterRamp), so the write
    // and the callback may take as long as their listeners do.
    const bool fade = fadeOnWrite && mProcessorInterface != nullptr;
    if (fade)
        mProcessorInterface->waitForFadeout();

    // The value goes in before the callback runs, so the callback already finds the new setting.
    // The fade is held here, around both calls, to cover the callback's work too.
    writePropertyValueWithoutFade (value);
    valueCallback();

    if (fade)
        mProcessorInterface->fadeIn();
}

void QVXDropdownBase::mouseDown (const juce::MouseEvent& event)
{
    // A dropdown gives Command no action of its own, so Ctrl+click opens the menu as well.
    if (QVXMouseClicks::classify (event.mods, false) != QVXMouseClicks::Kind::popupMenu || ! showsLockOption)
    {
        juce::ComboBox::mouseDown (event);
        return;
    }

    // A bound property settles the case: if it is not lockable, the click does nothing and does
    // not fall through to the parameter menu. With no binding at all, a popup-menu click also
    // opens nothing.
    if (! getPropertyID().isNull())
    {
        if (isPropertyLockable())
            _showLockMenu (event);
    }
    else if (isConnected())
    {
        QVXParameterOptionsPopupMenu menu (this, false);
        menu.showAt (this, event);
    }
}

void QVXDropdownBase::_showLockMenu (const juce::MouseEvent& event)
{
    auto* session = mProcessorInterface != nullptr ? mProcessorInterface->getSessionInfo() : nullptr;
    if (session == nullptr)
        return;

    // The ids and the lock state are copied into the callback, so the choice acts on the property
    // and does what the item said when the menu opened, even if the binding changes meanwhile.
    const auto nodeID = getNodeID();
    const auto property = getPropertyID();
    const bool locked = session->isPropertyLocked (nodeID, property);

    juce::PopupMenu menu;
    menu.addItem (1, locked ? "Unlock" : "Lock");

    // The menu hangs off an empty child at the click, so it opens where the user clicked.
    lockMenuAnchor = std::make_unique<juce::Component>();
    addAndMakeVisible (*lockMenuAnchor);
    lockMenuAnchor->setBounds (event.getEventRelativeTo (this).getPosition().x, event.getEventRelativeTo (this).getPosition().y, 1, 1);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (lockMenuAnchor.get()),
                        [safeThis = juce::Component::SafePointer<QVXDropdownBase> (this), nodeID, property, locked] (int result)
    {
        // The menu is asynchronous, so the dropdown may be deleted before it closes. This test has
        // to come before any member is touched.
        if (safeThis == nullptr)
            return;
        // Removes the anchor on dismissal as well, when the result is 0.
        safeThis->lockMenuAnchor.reset();
        if (result != 1)
            return;
        if (auto* info = safeThis->mProcessorInterface != nullptr ? safeThis->mProcessorInterface->getSessionInfo() : nullptr)
            info->setPropertyLocked (nodeID, property, ! locked);
        safeThis->_repaintAll();
    });
}

void QVXDropdownBase::showPopup()
{
    const int selected = getSelectedId();
    if (tickParentMenu && selected != 0)
    {
        for (juce::PopupMenu::MenuItemIterator top (*getRootMenu()); top.next();)
        {
            auto& item = top.getItem();
            if (item.subMenu == nullptr)
                continue;

            // The inner iterator recurses, so a selection several levels down still ticks its
            // top-level item.
            bool holdsSelection = false;
            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu, true); inner.next();)
                holdsSelection = holdsSelection || inner.getItem().itemID == selected;
            // Assigned in both cases, which also clears a tick left by an earlier selection.
            item.isTicked = holdsSelection;
        }
    }

    juce::ComboBox::showPopup();
}

// Returns just the ids changed here, so a caller that re-enables them leaves alone items disabled
// for another reason. With 2 and 5 excluded and 5 already disabled, the result holds 2 alone. An
// id without an item counts as not enabled and is skipped.
std::vector<int> QVXDropdownBase::_disableExcludedIds()
{
    std::vector<int> disabled;
    for (const int id : excludedIds)
    {
        if (isItemEnabled (id))
        {
            setItemEnabled (id, false);
            disabled.push_back (id);
        }
    }
    return disabled;
}
