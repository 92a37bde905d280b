#pragma once

class QVXPresetActions;
class QVXDiskPresetTags;
class QVXDiskPresetFavorites;
class QVXSubPresetActions;
class QVXPresetPacks;
class QVXCurrentPresetInfo;

/** Everything of one instance about presets: state loading, sub-presets, favourites, tags, packs and
    the record of the loaded preset. Reached through QVXProcessorInterface::getPresetManagerInterface.
    Message thread. Every getter returns the owner's object, never null after construction. The order
    of the operations is part of the contract. */
class QVXPresetManagerInterface
{
public:
    virtual ~QVXPresetManagerInterface() = default;

    virtual QVXPresetActions* getPresetActions() = 0;
    virtual QVXDiskPresetTags* getPresetTags() = 0;
    virtual QVXDiskPresetFavorites* getPresetFavorites() = 0;
    virtual QVXSubPresetActions* getSubPresetActions() = 0;
    virtual QVXPresetPacks* getPresetPacks() = 0;
    virtual QVXCurrentPresetInfo* getCurrentPresetInfo() = 0;
};
