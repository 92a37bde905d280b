/*
 * Draws the scrim and card behind an overlay panel and hides the panel when the bus asks.
 * resized() stores the card outline that painting later hands to the shadow, while the backplate
 * reads getCardBounds() afresh. If the card bounds or corner size change without a resize, call
 * resized() again, or the shadow stays at the old place.
 */
#include "framework/ui/views/QVXFloatingPanelBase.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

namespace
{
constexpr auto CARD_SHADOW_MODE = static_cast<QVXNewShadows::QVXNewShadowsMode> (21);
}

QVXFloatingPanelBase::QVXFloatingPanelBase (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    cardShadow.setShadowMode (CARD_SHADOW_MODE);

    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        listenToMessage (QVXMessageIDs::HIDE_ALL_FLOATING_PANELS);
}

QVXFloatingPanelBase::~QVXFloatingPanelBase() = default;

void QVXFloatingPanelBase::resized()
{
    cardOutline.clear();
    cardOutline.addRoundedRectangle (getCardBounds().toFloat(), getCardCornerSize());
    // The outline changed: the cached shadow no longer matches it.
    cardShadow.invalidateCache();
}

void QVXFloatingPanelBase::messageReceived (const QVXMessage* message)
{
    if (message != nullptr && message->mId == QVXMessageIDs::HIDE_ALL_FLOATING_PANELS)
        setVisible (false);
}

void QVXFloatingPanelBase::paintFloatingPanelBase (juce::Graphics& g, bool, bool)
{
    g.fillAll (QVXInterfaceDefines::Colors::MONO_900.withAlpha (static_cast<juce::uint8> (0x80)));

    const auto card = getCardBounds();
    // With the default empty bounds painting ends here, leaving just the scrim.
    if (card.getWidth() <= 0 || card.getHeight() <= 0)
        return;

    // The shadow goes first so that the backplate is painted over it.
    cardShadow.renderForPath (g, getLocalBounds(), cardOutline);
    QVXGraphicHelpers::paintPopupPanelBackplate (g, card, getCardCornerSize(), true);
}
