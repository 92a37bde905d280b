#include "framework/ui/controls/QVXDropdownBase.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"
#include "framework/ui/toolkit/QVXParameterOptionsPopupMenu.h"

QVXDropdownBase::QVXDropdownBase (QVXProcessorInterface* processorInterfaceToUse)
    : QVXParameterControlBase (processorInterfaceToUse),
      QVXValueTreeControlBase (processorInterfaceToUse)
{
    QVXParameterControlBase::lockable = true;
    QVXValueTreeControlBase::propertyLockable = true;
    // Only the user's choices notify; the bound value is shown without notification.
    onChange = [this] { _writeSelection(); };
}

QVXDropdownBase::~QVXDropdownBase() = default;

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
    setSelectedItemIndex (juce::roundToInt (mappedValue), juce::dontSendNotification);
}

void QVXDropdownBase::updateFromValueTree (const juce::Identifier&)
{
    setSelectedItemIndex (static_cast<int> (getCurrentPropertyValue()), juce::dontSendNotification);
}

void QVXDropdownBase::updateLockedParameterDisplay()
{
    repaint();
    for (auto* child : getChildren())
        child->repaint();
}

void QVXDropdownBase::mouseDown (const juce::MouseEvent& event)
{
    // A dropdown gives Command no action of its own, so Ctrl+click opens the menu as well.
    if (QVXMouseClicks::classify (event.mods, false) == QVXMouseClicks::Kind::popupMenu)
    {
        if (showsLockOption && isConnected())
        {
            QVXParameterOptionsPopupMenu menu (this, false);
            menu.showAt (this, event);
        }
        return;
    }

    juce::ComboBox::mouseDown (event);
}

void QVXDropdownBase::_writeSelection()
{
    const auto index = getSelectedItemIndex();
    if (index < 0)
        return;

    if (! getNodeIDs().empty())
    {
        if (getCurrentPropertyValue() != juce::var (index))
            setCurrentPropertyValue (index);
    }
    else if (auto* bound = isConnected() ? getParameter() : nullptr)
    {
        if (juce::roundToInt (bound->mappedValue.load()) != index)
            bound->setMappedValueIgnoringListenerNotifyingHost (static_cast<float> (index), this);
    }
}
