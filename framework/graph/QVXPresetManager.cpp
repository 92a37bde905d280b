/*
 * Creates the preset services of one instance in a fixed order and removes them in the exact
 * reverse, so each one is gone before those made ahead of it.
 */
#include "framework/graph/QVXPresetManager.h"

#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXDiskPresetFavorites.h"
#include "framework/graph/QVXDiskPresetTags.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetPacks.h"
#include "framework/graph/QVXSubPresetActions.h"

QVXPresetManager::QVXPresetManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    favorites = std::make_unique<QVXDiskPresetFavorites> (processorInterface);
    tags = std::make_unique<QVXDiskPresetTags> (processorInterface);
    presetActions = std::make_unique<QVXPresetActions> (processorInterface);
    subPresetActions = std::make_unique<QVXSubPresetActions> (processorInterface);
    presetPacks = std::make_unique<QVXPresetPacks> (processorInterface);
    currentPresetInfo = std::make_unique<QVXCurrentPresetInfo> (processorInterface);
}

QVXPresetManager::~QVXPresetManager()
{
    // reset() empties the pointer before it deletes the object, so during teardown a getter gives
    // null for what is already gone and valid pointers for the rest.
    currentPresetInfo.reset();
    presetPacks.reset();
    subPresetActions.reset();
    presetActions.reset();
    tags.reset();
    favorites.reset();
}
