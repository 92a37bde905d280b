/*
 * Shows and flips a stored on/off setting without keeping a copy beyond the button's toggle state.
 * Construction, presses and change messages all read the setting through one helper. A press
 * stores the new value before it posts, because the message carries no value and its receivers
 * read the setting again.
 */
#include "framework/ui/views/QVXTopBarTooltipButton.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"

QVXTopBarTooltipButton::QVXTopBarTooltipButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXButton (processorInterfaceToUse),
      QVXMessageListener (processorInterfaceToUse)
{
    // mouseDown sets the state itself; toggling on click as well would flip it a second time.
    setClickingTogglesState (false);
    setToggleState (_readSetting(), juce::dontSendNotification);

    if (processorInterfaceToUse != nullptr && processorInterfaceToUse->getMessageManagerInterface() != nullptr)
        listenToMessage (QVXMessageIDs::TOOLTIP_STATE_CHANGED);
}

QVXTopBarTooltipButton::~QVXTopBarTooltipButton() = default;

bool QVXTopBarTooltipButton::_readSetting() const
{
    auto* settings = mProcessorInterface != nullptr ? mProcessorInterface->getGlobalInfo() : nullptr;
    // Without a processor or settings the switch reads as off.
    return settings != nullptr && static_cast<bool> (settings->getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, false));
}

void QVXTopBarTooltipButton::mouseDown (const juce::MouseEvent& e)
{
    QVXButton::mouseDown (e);

    // Flips the stored value, not the drawn one, so a button showing an outdated state still
    // switches correctly.
    const auto wasOn = _readSetting();
    if (auto* settings = mProcessorInterface != nullptr ? mProcessorInterface->getGlobalInfo() : nullptr)
        settings->setSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, ! wasOn);

    setToggleState (! wasOn, juce::dontSendNotification);

    if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
        bus->postMessage (QVXMessageIDs::TOOLTIP_STATE_CHANGED, {}, {}, {}, {});
}

void QVXTopBarTooltipButton::messageReceived (const QVXMessage* message)
{
    if (message != nullptr && message->mId == QVXMessageIDs::TOOLTIP_STATE_CHANGED)
        setToggleState (_readSetting(), juce::dontSendNotification);
}
