/*
 * Shows whether notices wait or an update downloads, and asks for the notice card on a press. The
 * base class's timer polls hasActiveJobs() for the animation, while queue messages from the bus
 * trigger repaints that read the queue afresh. No count or copy of the queue is kept here.
 */
#include "framework/ui/views/QVXTopBarNotificationButton.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/online/QVXDownloadUpdateJob.h"

namespace
{
const juce::StringArray& queueMessages()
{
    // One list serves both the subscription and the filter in messageReceived(), so the two cannot
    // drift apart. It is built on the first call.
    static const juce::StringArray ids { QVXIssueMessageIDs::ACTIONABLE_ISSUE_QUEUE_CHANGED,
                                         QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP,
                                         QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP };
    return ids;
}
} // namespace

QVXTopBarNotificationButton::QVXTopBarNotificationButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXTopBarAnimatedButton (processorInterfaceToUse),
      QVXMessageListener (processorInterfaceToUse)
{
    // Without a message manager the button subscribes to nothing, and mouseDown() then posts
    // nothing either.
    if (processorInterfaceToUse != nullptr && processorInterfaceToUse->getMessageManagerInterface() != nullptr)
        for (const auto& id : queueMessages())
            listenToMessage (id);
}

QVXTopBarNotificationButton::~QVXTopBarNotificationButton() = default;

void QVXTopBarNotificationButton::mouseDown (const juce::MouseEvent& e)
{
    QVXButton::mouseDown (e);

    if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
    {
        bus->postMessage (QVXMessageIDs::CLOSE_MOD_MATRIX, {}, {}, {}, {});
        bus->postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP, {}, {}, {}, {});
    }
}

bool QVXTopBarNotificationButton::hasActiveJobs()
{
    auto* pools = mProcessorInterface != nullptr ? mProcessorInterface->getThreadPoolManagerInterface() : nullptr;
    // No thread pool manager counts as no download, so the bell stays an icon.
    return pools != nullptr && pools->anyActiveJobsMatchingType<QVXDownloadUpdateJob>();
}

bool QVXTopBarNotificationButton::isShowingDot()
{
    auto* issues = mProcessorInterface != nullptr ? mProcessorInterface->getActionableIssueManager() : nullptr;
    // Tests the flag that paint() uses, not hasActiveJobs(), so the dot and the animation are
    // never drawn together even between two ticks.
    return ! isAnimating() && issues != nullptr && issues->hasIssuesInQueue();
}

juce::Rectangle<float> QVXTopBarNotificationButton::getDotBounds (float width, float height) noexcept
{
    // Offsets run from the button's centre: at 30 by 30 the dot spans x 19 to 25 and y 5 to 11.
    // The size is fixed, so the dot does not grow with the button.
    return { width / 2.0f + 4.0f, height / 2.0f - 10.0f, 6.0f, 6.0f };
}

void QVXTopBarNotificationButton::paintOverChildren (juce::Graphics& g)
{
    if (! isShowingDot())
        return;

    g.setColour (QVXInterfaceDefines::Colors::RED_100);
    g.fillEllipse (getDotBounds (static_cast<float> (getWidth()), static_cast<float> (getHeight())));
}

void QVXTopBarNotificationButton::messageReceived (const QVXMessage* message)
{
    if (message != nullptr && queueMessages().contains (message->mId))
        repaint();
}
