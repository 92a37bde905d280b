#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

/** The instance's access to preset packs. The packs themselves are listed and read by the editor
    from the preset folders; this object only gives it the instance's services. Message thread. */
class QVXPresetPacks : public QVXProcessorAccess
{
public:
    explicit QVXPresetPacks (QVXProcessorInterface* processorInterface) : QVXProcessorAccess (processorInterface) {}

    /** The instance's services. */
    QVXProcessorInterface* getProcessorInterface() const noexcept { return mProcessorInterface; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXPresetPacks)
};
