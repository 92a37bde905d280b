#pragma once

#include "framework/ui/views/QVXCredits.h"
#include "framework/ui/views/QVXMainViewBase.h"

/** The main view with its content panel below the floating panels; no content panel until the editor
    hands one over. It keeps the product's logo (SVG bytes, not copied: embedded data that outlives it)
    and credits for the views that show them; it draws neither itself. Message thread. */
class QVXMainView : public QVXMainViewBase
{
public:
    QVXMainView (QVXProcessorInterface* processorInterface, const char* logoSvgData = nullptr, int logoSvgSize = 0,
                 QVXCredits::CreditsList credits = {});
    ~QVXMainView() override;

    /** Takes the panel, adds it below every other child and brings the floating panels to the front. */
    void setContentPanel (std::unique_ptr<juce::Component> panel);
    juce::Component* getContentPanel() const noexcept { return contentPanel.get(); }

    const char* getLogoSvgData() const noexcept { return logoSvgData; }
    int getLogoSvgSize() const noexcept { return logoSvgSize; }
    const QVXCredits::CreditsList& getCredits() const noexcept { return credits; }

    /** The floating panels, then the content panel, at the whole area. */
    void resized() override;

private:
    std::unique_ptr<juce::Component> contentPanel;
    const char* logoSvgData = nullptr;
    int logoSvgSize = 0;
    QVXCredits::CreditsList credits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMainView)
};
