#pragma once

#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/toolkit/QVXNewShadows.h"

/** Base of the editor's overlay cards: covers its parent, darkens it with a scrim, draws a card with
    its shadow over getCardBounds(), and hides itself on "HIDE_ALL_FLOATING_PANELS". Created hidden by
    its owner. Message thread. */
class QVXFloatingPanelBase : public QVXComponent
{
public:
    /** Registers for "HIDE_ALL_FLOATING_PANELS" when the instance has a bus. */
    explicit QVXFloatingPanelBase (QVXProcessorInterface* processorInterface);
    ~QVXFloatingPanelBase() override;

    /** Rebuilds the card outline over getCardBounds() and resets the card shadow. */
    void resized() override;
    virtual float getCardCornerSize() const { return 8.0f; }
    /** Hides the panel on "HIDE_ALL_FLOATING_PANELS"; other ids are ignored. */
    void messageReceived (const QVXMessage* message) override;
    /** The card's area in the panel; empty (no card drawn by the base) unless a panel overrides it. */
    virtual juce::Rectangle<int> getCardBounds() const { return {}; }

    /** Paints the scrim (MONO_900 at alpha 0x80 over the whole panel), then, when the card bounds have
        an area, the card's shadow and backplate. Derived panels call it first from paint(). */
    void paintFloatingPanelBase (juce::Graphics& g, bool unusedA = false, bool unusedB = false);

private:
    juce::Path cardOutline;
    QVXNewShadows cardShadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFloatingPanelBase)
};
