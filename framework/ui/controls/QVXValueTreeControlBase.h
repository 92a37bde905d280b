#pragma once

#include "framework/core/QVXLifetimeToken.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** Binds a control to one property of a tree: the project's session tree, the per-machine settings
    tree, or a graph node's property tree, chosen by the node id. Changes of the property reach
    updateFromValueTree on the message thread: at once when the tree was written there, otherwise
    posted, and dropped when the control is destroyed before the post runs.

    Binding, reading and writing are message-thread operations; valueTreePropertyChanged may be called
    on any thread that writes a listened tree. */
class QVXValueTreeControlBase : public juce::ValueTree::Listener,
                                public QVXProcessorAccess
{
public:
    /** Node id that selects the session tree. */
    static constexpr int SESSION_INFO_NODE_ID = 101010101;
    /** Node id that selects the per-machine settings tree. */
    static constexpr int GLOBAL_INFO_NODE_ID = 2130440;

    explicit QVXValueTreeControlBase (QVXProcessorInterface* processorInterface);
    /** Leaves every listened tree; posts still on their way find nothing afterwards. */
    ~QVXValueTreeControlBase() override;

    /** Appends nodeID to the node ids, binds propertyID (an empty id stands for every property),
        listens to the first node's tree and shows the property's value at once. */
    void setNodePropertyID (int nodeID, const juce::Identifier& propertyID);
    /** Leaves the trees of every node id, then forgets the ids and the property. */
    void disconnectFromNodes();

    /** The bound property of the first node's tree; int 0 when unbound, the tree does not exist or
        lacks the property. */
    juce::var getCurrentPropertyValue() const;
    /** Writes the bound property of the first node's tree (listeners are told only when the value
        changed), between a fade-out and a fade-in of the output when the fade flag is set. A write to
        the settings tree goes through the settings service, which saves the settings file. Nothing
        happens while unbound or when the node has no tree. */
    void setCurrentPropertyValue (const juce::var& value);
    /** The same write without any fade, for controls that fade around more than the write. */
    void writePropertyValueWithoutFade (const juce::var& value);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Message thread. The bound property (or, with an empty bound id, the property named) changed. */
    virtual void updateFromValueTree (const juce::Identifier& property) = 0;

    /** The first node id; 0 while unbound. */
    int getNodeID() const noexcept { return nodeIDs.empty() ? 0 : nodeIDs.front(); }
    const std::vector<int>& getNodeIDs() const noexcept { return nodeIDs; }
    const juce::Identifier& getPropertyID() const noexcept { return propertyID; }
    bool isPropertyLockable() const noexcept { return propertyLockable; }

    /** The tree a node id selects, resolved anew on every call (invalid when there is none). */
    juce::ValueTree resolveTree (int nodeID) const;

    /** When set, writes of the bound property are wrapped in the output's fade-out and fade-in. */
    bool fadeOnWrite = false;

protected:
    /** Set by controls that offer a lock of their bound property. */
    bool propertyLockable = false;

private:
    std::vector<int> nodeIDs;
    // JUCE keeps listeners per ValueTree object (a copy does not carry them), so the one object
    // listened to, the first node's tree, is held here; reads and writes resolve their tree anew.
    juce::ValueTree listenedTree;
    juce::Identifier propertyID;
    // A writer on another thread only takes a watcher of it and creates nothing; revoked first by
    // the destructor.
    QVXLifetimeToken<QVXValueTreeControlBase> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE (QVXValueTreeControlBase)
};
