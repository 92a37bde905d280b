/*
 * Binds a control to one named property of a value tree chosen by node id: the session's, the
 * settings' or that of a parameter node. setNodePropertyID starts listening and calls
 * updateFromValueTree once, so the control shows the present value; later changes arrive through
 * valueTreePropertyChanged and are moved to the message thread if needed. Reads and writes look
 * the tree up again by id instead of using the one listened to.
 */
#include "framework/ui/controls/QVXValueTreeControlBase.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <juce_events/juce_events.h>

QVXValueTreeControlBase::QVXValueTreeControlBase (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXValueTreeControlBase::~QVXValueTreeControlBase()
{
    // Updates already queued for the message thread check this handle, so after the revocation
    // they do nothing.
    lifetime.revoke();
    listenedTree.removeListener (this);
}

juce::ValueTree QVXValueTreeControlBase::resolveTree (int nodeID) const
{
    if (mProcessorInterface == nullptr)
        return {};

    if (nodeID == SESSION_INFO_NODE_ID)
    {
        auto* session = mProcessorInterface->getSessionInfo();
        return session != nullptr ? session->tree : juce::ValueTree();
    }

    if (nodeID == GLOBAL_INFO_NODE_ID)
    {
        auto* settings = mProcessorInterface->getGlobalInfo();
        return settings != nullptr ? settings->getGlobalValueTree() : juce::ValueTree();
    }

    auto* parameters = mProcessorInterface->getParameterManagerInterface();
    // When a service is missing, the result is an invalid tree, which callers have to test before
    // use.
    return parameters != nullptr ? parameters->getNodeValueTree (nodeID) : juce::ValueTree();
}

void QVXValueTreeControlBase::setNodePropertyID (int nodeID, const juce::Identifier& newPropertyID)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    nodeIDs.push_back (nodeID);
    propertyID = newPropertyID;

    // Only the first node's tree is listened to; later ids are only remembered.
    if (nodeIDs.size() == 1)
    {
        // The tree is kept as a member because a listener belongs to the ValueTree object it was
        // added to; with a local copy the callbacks would end along with it.
        listenedTree = resolveTree (nodeID);
        listenedTree.addListener (this);
    }

    updateFromValueTree (newPropertyID);
}

void QVXValueTreeControlBase::disconnectFromNodes()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    listenedTree.removeListener (this);
    // Cleared only after the listener is removed, since reassigning a ValueTree that has listeners
    // notifies them of a redirection.
    listenedTree = {};
    nodeIDs.clear();
    propertyID = {};
}

juce::var QVXValueTreeControlBase::getCurrentPropertyValue() const
{
    // No binding, no tree and no such property all read as 0, so a caller cannot tell them from a
    // stored 0.
    if (nodeIDs.empty())
        return 0;

    const auto tree = resolveTree (nodeIDs.front());
    if (! tree.isValid() || ! tree.hasProperty (propertyID))
        return 0;

    return tree.getProperty (propertyID);
}

void QVXValueTreeControlBase::setCurrentPropertyValue (const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (fadeOnWrite && mProcessorInterface != nullptr)
        mProcessorInterface->waitForFadeout();

    // The write sits between fade-out and fade-in, so the jump in value falls while the output is
    // faded down.
    writePropertyValueWithoutFade (value);

    if (fadeOnWrite && mProcessorInterface != nullptr)
        mProcessorInterface->fadeIn();
}

void QVXValueTreeControlBase::writePropertyValueWithoutFade (const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto nodeID = getNodeID();

    if (nodeID == GLOBAL_INFO_NODE_ID && propertyID.isValid())
    {
        // Through the service, so the per-machine settings file is saved as well.
        if (auto* settings = mProcessorInterface != nullptr ? mProcessorInterface->getGlobalInfo() : nullptr)
            settings->setSetting (propertyID, value);
    }
    else if (propertyID.isValid())
    {
        auto tree = resolveTree (nodeID);
        // No undo manager is passed, so the change cannot be undone through one. An unchanged
        // value sends no notification.
        if (tree.isValid())
            tree.setProperty (propertyID, value, nullptr);
    }
}

void QVXValueTreeControlBase::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // While no property name is set, changes of every property pass this filter.
    if (property != propertyID && propertyID.isValid())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateFromValueTree (property);
        return;
    }

    // The name is copied because the reference may be gone by the time the message runs, and the
    // control is reached through the watcher because it may be gone too.
    juce::MessageManager::callAsync ([watcher = lifetime.watch(), propertyCopy = property]
    {
        if (auto* alive = watcher.get())
            alive->updateFromValueTree (propertyCopy);
    });
}
