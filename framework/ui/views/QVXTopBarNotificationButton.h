#pragma once

#include "framework/core/QVXMessageListener.h"
#include "framework/ui/views/QVXTopBarAnimatedButton.h"

/** The bell: a red dot while notices are queued, the loading animation while an update download
    runs, and a press opens the notice card. Message thread. */
class QVXTopBarNotificationButton : public QVXTopBarAnimatedButton,
                                    public QVXMessageListener
{
public:
    explicit QVXTopBarNotificationButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarNotificationButton() override;

    /** Posts "CLOSE_MOD_MATRIX", then "SHOW_ACTIONABLE_ISSUE_POPUP". */
    void mouseDown (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    /** True while an installer download job is being run by a pool thread. */
    bool hasActiveJobs() override;
    /** Repaints on the notice queue's messages, so the dot follows the queue. */
    void messageReceived (const QVXMessage* message) override;

    /** Whether the dot is drawn now: not animating and the notice queue not empty. */
    bool isShowingDot();
    /** The dot's bounds for a button of this size: above the bell's right shoulder. */
    static juce::Rectangle<float> getDotBounds (float width, float height) noexcept;

private:
    using QVXTopBarAnimatedButton::mProcessorInterface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarNotificationButton)
};
