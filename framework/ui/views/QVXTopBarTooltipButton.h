#pragma once

#include "framework/core/QVXMessageListener.h"
#include "framework/ui/controls/QVXButton.h"

/** The tooltip switch: a press flips the per-machine setting "TOOLTIP_STATE" and posts
    "TOOLTIP_STATE_CHANGED"; every switch of the instance follows that message. Its toggle state
    mirrors the setting and changes without raising a click. Message thread. */
class QVXTopBarTooltipButton : public QVXButton,
                               public QVXMessageListener
{
public:
    explicit QVXTopBarTooltipButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarTooltipButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void messageReceived (const QVXMessage* message) override;

private:
    using QVXButton::mProcessorInterface;

    bool _readSetting() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarTooltipButton)
};
