/*
 * Holds only construction and destruction; presses are handled as in the base button.
 */
#include "framework/ui/views/QVXTopBarSettingsButton.h"

QVXTopBarSettingsButton::QVXTopBarSettingsButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXButton (processorInterfaceToUse)
{
}

QVXTopBarSettingsButton::~QVXTopBarSettingsButton() = default;
