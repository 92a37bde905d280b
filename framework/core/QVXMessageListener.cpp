#include "framework/core/QVXMessageListener.h"

#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"

QVXMessageListener::QVXMessageListener (QVXProcessorInterface* processorInterface)
    : mProcessorInterface (processorInterface)
{
}

QVXMessageListener::~QVXMessageListener()
{
    // The bus may already be gone at shut-down; then there is nothing to unregister from.
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            for (const auto& id : mListenedIds)
                bus->removeMessageListener (id, this);

    // Also nulls the weak references inside copies that a delivery is walking right now.
    masterReference.clear();
}

void QVXMessageListener::messageReceived (const QVXMessage* message)
{
    if (mCallback)
        mCallback (message);
}

void QVXMessageListener::listenToMessage (const juce::String& id)
{
    mProcessorInterface->getMessageManagerInterface()->addMessageListener (id, this);
    mListenedIds.addIfNotAlreadyThere (id);
}
