/*
 * Hosts one replaceable content panel beneath the floating panels and gives it the full area, both
 * on handover and on resize.
 */
#include "framework/ui/views/QVXMainView.h"

QVXMainView::QVXMainView (QVXProcessorInterface* processorInterface, const char* logoSvgDataToUse, int logoSvgSizeToUse,
                          QVXCredits::CreditsList creditsToUse)
    : QVXMainViewBase (processorInterface),
      logoSvgData (logoSvgDataToUse),
      logoSvgSize (logoSvgSizeToUse),
      credits (std::move (creditsToUse))
{
}

QVXMainView::~QVXMainView()
{
    // Left to member order, the panel would be destroyed after the credits.
    contentPanel.reset();
}

void QVXMainView::setContentPanel (std::unique_ptr<juce::Component> panel)
{
    // Detaches the old panel before the assignment below deletes it; a null argument just removes
    // it.
    if (contentPanel != nullptr)
        removeChildComponent (contentPanel.get());

    contentPanel = std::move (panel);

    if (contentPanel != nullptr)
    {
        contentPanel->setVisible (true);
        // Index 0 is the back of the child order.
        addChildComponent (contentPanel.get(), 0);
        contentPanel->setBounds (getLocalBounds());
    }

    bringFloatingPanelsToFront();
}

void QVXMainView::resized()
{
    QVXMainViewBase::resized();

    if (contentPanel != nullptr)
        contentPanel->setBounds (getLocalBounds());
}
