#include "framework/ui/views/QVXEditorBase.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"

QVXEditorBase::QVXEditorBase (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface)
    : juce::AudioProcessorEditor (processorToEdit),
      QVXProcessorAccess (processorInterface)
{
    if (mProcessorInterface != nullptr)
        if (auto* globalInfo = mProcessorInterface->getGlobalInfo())
            setEditorScaleFactor (static_cast<double> (globalInfo->getSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 1.0)));
}

QVXEditorBase::~QVXEditorBase() = default;

void QVXEditorBase::setEditorScaleFactor (double newScaleFactor) noexcept
{
    if (newScaleFactor > 0.0)
        scaleFactor = newScaleFactor;
}
