#pragma once

#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"

/** A preset manager with the real sub-preset actions and nothing else (every other getter is null).
    Build and destroy it on the message thread. */
class QVXSubPresetsOnlyPresetManager : public QVXPresetManagerInterface
{
public:
    explicit QVXSubPresetsOnlyPresetManager (QVXProcessorInterface* services) : actions (services) {}

    QVXPresetActions* getPresetActions() override { return nullptr; }
    QVXDiskPresetTags* getPresetTags() override { return nullptr; }
    QVXDiskPresetFavorites* getPresetFavorites() override { return nullptr; }
    QVXSubPresetActions* getSubPresetActions() override { return &actions; }
    QVXPresetPacks* getPresetPacks() override { return nullptr; }
    QVXCurrentPresetInfo* getCurrentPresetInfo() override { return nullptr; }

    QVXSubPresetActions actions;
};
