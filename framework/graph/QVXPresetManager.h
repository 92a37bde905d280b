#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/graph/QVXPresetManagerInterface.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The instance's owner of everything about presets. At construction it reads the favourites file and
    scans every preset file once for its tags (one XML parse per file, inside the instance's start-up),
    then creates the preset actions, the sub-preset actions, the preset-pack access and the record of
    the loaded preset. Message thread. */
class QVXPresetManager : public QVXPresetManagerInterface,
                         public QVXProcessorAccess
{
public:
    explicit QVXPresetManager (QVXProcessorInterface* processorInterface);
    ~QVXPresetManager() override;

    QVXPresetActions* getPresetActions() override { return presetActions.get(); }
    QVXDiskPresetTags* getPresetTags() override { return tags.get(); }
    QVXDiskPresetFavorites* getPresetFavorites() override { return favorites.get(); }
    QVXSubPresetActions* getSubPresetActions() override { return subPresetActions.get(); }
    QVXPresetPacks* getPresetPacks() override { return presetPacks.get(); }
    QVXCurrentPresetInfo* getCurrentPresetInfo() override { return currentPresetInfo.get(); }

private:
    // Destroyed in reverse order: the record first, the favourites last.
    std::unique_ptr<QVXDiskPresetFavorites> favorites;
    std::unique_ptr<QVXDiskPresetTags> tags;
    std::unique_ptr<QVXPresetActions> presetActions;
    std::unique_ptr<QVXSubPresetActions> subPresetActions;
    std::unique_ptr<QVXPresetPacks> presetPacks;
    std::unique_ptr<QVXCurrentPresetInfo> currentPresetInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXPresetManager)
};
