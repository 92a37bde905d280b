#include "framework/ui/views/QVXMainView.h"

QVXMainView::QVXMainView (QVXProcessorInterface* processorInterface)
    : QVXMainViewBase (processorInterface)
{
}

QVXMainView::~QVXMainView()
{
    contentPanel.reset();
}

void QVXMainView::setContentPanel (std::unique_ptr<juce::Component> panel)
{
    if (contentPanel != nullptr)
        removeChildComponent (contentPanel.get());

    contentPanel = std::move (panel);

    if (contentPanel != nullptr)
    {
        contentPanel->setVisible (true);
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
