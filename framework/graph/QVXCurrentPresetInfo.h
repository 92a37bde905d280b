#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

/** The record of the preset last applied to the instance: its file, display name, identifier, pack,
    the version it was saved with while it is being applied, and whether any load has completed.

    Written by the state loader, read by the host-state writer and the editor. Message thread. */
class QVXCurrentPresetInfo : public QVXProcessorAccess
{
public:
    /** Message thread. No file, name "Default", uid "NA", no pack, the product's version, not loaded. */
    explicit QVXCurrentPresetInfo (QVXProcessorInterface* processorInterface);

    /** The version text of the running product ("1.3.0"), which the record holds between loads. */
    static juce::String getProductVersion();

    juce::File file;
    juce::String name { "Default" };
    juce::String uid { "NA" };
    juce::String pack;
    juce::String version;
    bool loaded = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCurrentPresetInfo)
};
