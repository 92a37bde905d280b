#pragma once

#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/toolkit/QVXSvg.h"
#include "framework/ui/views/QVXFloatingPanelBase.h"

#include <memory>

namespace QVXIssues
{
class IssueBase;
}
class QVXChangelogViewport;

/** The floating card of actionable notices: shows the queue's active notice (icon, texts, one button per
    action, a changelog for update offers, a close cross and a "2/3" navigator), or, with an empty queue,
    a card with the product's name, version and update status. Follows the queue through the bus and
    changes it only through the notice buttons and the navigator. Created hidden. Message thread. */
class QVXActionableIssueView : public QVXFloatingPanelBase
{
public:
    /** The card of one notice, or the default card when the notice is empty. */
    class Panel : public QVXComponent
    {
    public:
        /** The "1/3" text with the previous and next arrows; empty and arrowless below two notices. */
        class IssueNavigator : public QVXComponent
        {
        public:
            explicit IssueNavigator (QVXProcessorInterface* processorInterface);
            ~IssueNavigator() override;

            /** "position/count" from the queue; empty below two queued notices. */
            juce::String getText() const;

            void paint (juce::Graphics& g) override;
            void resized() override;

            QVXButton& getPreviousButton() noexcept { return *previousButton; }
            QVXButton& getNextButton() noexcept { return *nextButton; }

        private:
            std::unique_ptr<QVXButton> previousButton, nextButton;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IssueNavigator)
        };

        Panel (QVXProcessorInterface* processorInterface, std::shared_ptr<QVXIssues::IssueBase> notice);
        ~Panel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        const std::shared_ptr<QVXIssues::IssueBase>& getIssue() const noexcept { return issue; }
        bool isBusy() const noexcept { return busy; }
        bool hasChangelog() const;

        const juce::OwnedArray<QVXButton>& getButtons() const noexcept { return buttons; }
        QVXButton& getCloseButton() noexcept { return *closeButton; }
        IssueNavigator& getNavigator() noexcept { return *navigator; }
        QVXChangelogViewport* getChangelog() noexcept { return changelog.get(); }

        /** The status line of the default card: "Downloading update..." while an installer download
            runs, else what the instance's update check came to: "Checking for updates...", "Could
            not check for updates.", "You're up to date!" or "A new version is available."; empty
            before any check began (or without a request manager). */
        juce::String getDefaultSubMessage() const;
        /** INTERTEXT_BASE, else INTERTEXT_SM, else INTERTEXT_XSM: the first whose one-line width
            (rounded up) fits the width. */
        static juce::Font chooseFont (const juce::String& text, int maxWidth);

    private:
        void _runAction (const std::function<bool()>& action);
        void _paintTexts (juce::Graphics& g, const juce::String& message, const juce::String& subMessage,
                          const juce::String& prompt);

        juce::Path cardOutline;
        QVXSvg icon;
        juce::OwnedArray<QVXButton> buttons;
        std::unique_ptr<QVXButton> closeButton;
        std::unique_ptr<IssueNavigator> navigator;
        std::unique_ptr<QVXChangelogViewport> changelog;
        std::shared_ptr<QVXIssues::IssueBase> issue;
        bool busy = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
    };

    /** Builds the default card, fills the view from the queue, shows itself when a queued notice asks to
        be shown when an editor opens, and follows the queue's bus messages. */
    explicit QVXActionableIssueView (QVXProcessorInterface* processorInterface);
    ~QVXActionableIssueView() override;

    /** Adds a card per new notice, drops the cards of notices that left the queue (unless busy), shows
        the active notice's card (the default card when none) and hides the view without an active notice. */
    void update();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void messageReceived (const QVXMessage* message) override;

    const juce::OwnedArray<Panel>& getPanels() const noexcept { return panels; }
    Panel& getDefaultPanel() noexcept { return *defaultPanel; }
    /** The card showing now; null when none is. */
    Panel* getVisiblePanel() const;

private:
    void _grabFocusIfVisible();

    juce::OwnedArray<Panel> panels;
    std::unique_ptr<Panel> defaultPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXActionableIssueView)
};
