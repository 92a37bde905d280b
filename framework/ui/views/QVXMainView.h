#pragma once

#include "framework/ui/views/QVXMainViewBase.h"

/** The main view with its content panel below the floating panels; no content panel until the editor
    hands one over. Message thread. */
class QVXMainView : public QVXMainViewBase
{
public:
    explicit QVXMainView (QVXProcessorInterface* processorInterface);
    ~QVXMainView() override;

    /** Takes the panel, adds it below every other child and brings the floating panels to the front. */
    void setContentPanel (std::unique_ptr<juce::Component> panel);
    juce::Component* getContentPanel() const noexcept { return contentPanel.get(); }

    /** The floating panels, then the content panel, at the whole area. */
    void resized() override;

private:
    std::unique_ptr<juce::Component> contentPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMainView)
};
