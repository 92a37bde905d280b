/*
 * Wires one instance's services together for view tests, and supplies a canned notice, a delivery
 * counter and a display check.
 */
#include "tests/views/QVXViewsFixture.h"

QVXViewsInstance::QVXViewsInstance()
{
    // Set in the body because services is constructed before bus and issues, which take its
    // address.
    services.globalInfo = &globalInfo;
    services.messageManager = &bus;
    services.actionableIssueManager = &issues;
    services.processor = &processor;
}

QVXViewsInstance::~QVXViewsInstance() = default;

QVXTestNotice::QVXTestNotice (QVXProcessorInterface* processorInterface, juce::String messageToShow,
                              std::vector<ButtonDescription> buttonsToShow, bool isUnskippableNotice)
    : IssueBase (processorInterface),
      message (std::move (messageToShow)),
      buttons (std::move (buttonsToShow)),
      unskippable (isUnskippableNotice)
{
}

QVXMessageCounter::QVXMessageCounter (QVXProcessorInterface* processorInterface, const juce::String& id)
    : QVXMessageListener (processorInterface)
{
    listenToMessage (id);
}

void QVXMessageCounter::messageReceived (const QVXMessage* message)
{
    ++count;
    // A copy, so tests need not keep the pointer after delivery.
    last = *message;
}

bool QVXViewsFixture::hasDisplay()
{
    bool result = false;
    // The lambda writes a local by reference, so it must finish before this function returns.
    QVXTestMessageThread::get().run ([&result] { result = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); });
    return result;
}
