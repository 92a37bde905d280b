#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** The values of one project rather than of the machine or a preset: the tempo scaling, the preset
    browser's sort order, the new-session flag, a random session id, and the user's locks on
    parameters and node properties (which preset loads leave alone). Saved inside the host state as
    the element "SessionInfo"; presets do not carry it.

    The tree is written on the message thread; other objects read and write it directly and listen
    to it for changes. The audio thread reads only the tempo scaling, through getGlobalBPMScalar(). */
class QVXSessionInfo : public QVXProcessorAccess
{
public:
    /** The type of the tree and the name of its element in the saved host state. */
    static inline const juce::String mSessionInfoChunkName { "SessionInfo" };

    /** Message thread. Creates the tree with its defaults. */
    explicit QVXSessionInfo (QVXProcessorInterface* processorInterface);
    ~QVXSessionInfo();

    /** Message thread. Gives every missing key its default ("GLOBAL_BPM_SCALAR" 1.0,
        "BROWSER_SORT_TYPE" 2, "IS_NEW_SESSION" true, "SESSION_ID" a new random id); existing values
        are never overwritten. The processor calls it again after restoring a saved session. */
    void _setDefaultValues();

    /** Message thread. Copies the properties and children of a saved "SessionInfo" tree into this one
        (replacing what was there), then fills in missing defaults. A tree of another type is ignored
        and false returned. */
    bool restoreFrom (const juce::ValueTree& savedSessionInfo);

    /** Message thread. Whether "PARAM_LOCK_" + parameterId is true; false when absent. */
    bool isParameterLocked (const juce::String& parameterId) const;

    /** Message thread. Locks (sets to true) or unlocks (removes) a node property in the child
        "LOCKED_PROPS_" + nodeId, which is created when missing. */
    void setPropertyLocked (int nodeId, const juce::Identifier& property, bool locked);

    /** Message thread. Whether a node property is locked; false when the node has no child
        "LOCKED_PROPS_" + nodeId. A query: it creates nothing, so the saved session stays as it was. */
    bool isPropertyLocked (int nodeId, const juce::Identifier& property) const;

    /** Message thread. Sets "IS_NEW_SESSION" to false. */
    void clearNewSessionFlag();

    /** Audio thread (any thread). The tempo multiplier "GLOBAL_BPM_SCALAR", copied from the tree
        whenever it changes; never locks. */
    double getGlobalBPMScalar() const noexcept { return globalBPMScalar.load (std::memory_order_relaxed); }

    /** "PARAM_LOCK_" + parameterId: the key of a parameter's lock. */
    static juce::Identifier getParameterLockKey (const juce::String& parameterId);
    /** "LOCKED_PROPS_" + nodeId: the child holding a node's locked properties. */
    static juce::Identifier getLockedPropertiesType (int nodeId);

    /** The session tree, of type "SessionInfo". Message thread. */
    juce::ValueTree tree;

private:
    // Keeps the atomic copy of the tempo scaling in step with the tree without making the session
    // info itself polymorphic.
    struct TempoScalingMirror : public juce::ValueTree::Listener
    {
        explicit TempoScalingMirror (QVXSessionInfo& ownerToUse) : owner (ownerToUse) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { owner._updateTempoScaling(); }
        void valueTreeRedirected (juce::ValueTree&) override { owner._updateTempoScaling(); }
        QVXSessionInfo& owner;
    };

    juce::ValueTree _getOrCreateLockedPropertiesChild (int nodeId);
    void _updateTempoScaling();

    std::atomic<double> globalBPMScalar { 1.0 };
    TempoScalingMirror tempoScalingMirror { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXSessionInfo)
};
