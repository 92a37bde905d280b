#pragma once

#include "framework/ui/controls/QVXButton.h"

/** The gear of the preset bar; the bar's click handler shows the settings menu. Message thread. */
class QVXTopBarSettingsButton : public QVXButton
{
public:
    explicit QVXTopBarSettingsButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarSettingsButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarSettingsButton)
};
