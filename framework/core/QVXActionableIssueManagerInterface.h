#pragma once

#include <deque>
#include <memory>

namespace QVXIssues
{
class IssueBase;
}

/** The instance's queue of actionable notices, as the rest of the framework sees it.

    Notices are kept in display order, front first; a notice whose unique hashable string equals a
    queued one's is refused. Changes are announced on the bus with "ACTIONABLE_ISSUE_QUEUE_CHANGED"
    and, when a notice is to be shown at once, "SHOW_ACTIONABLE_ISSUE_POPUP" (delivered on the message
    thread). Adding, removing and the locked readers may be called from any thread; the unlocked
    readers (marked "message thread") are meant for the editor. The order of the operations is part of
    the contract: do not reorder them. */
class QVXActionableIssueManagerInterface
{
public:
    using IssuePtr = std::shared_ptr<QVXIssues::IssueBase>;
    using IssueQueue = std::deque<IssuePtr>;

    virtual ~QVXActionableIssueManagerInterface() = default;

    /** Any thread. Queues the notice right after the active one unless an equal one is queued (then,
        with shouldShow, only "SHOW_ACTIONABLE_ISSUE_POPUP" is posted). shouldShow may make it active;
        shouldNotify posts the change (and, with shouldShow, the popup) message. Null is ignored. */
    virtual void addActionableIssue (IssuePtr issue, bool shouldShow, bool shouldNotify) = 0;
    /** Any thread. Removes the queued notice accepted with the same unique hash; nothing when none. */
    virtual void popActionableIssue (std::shared_ptr<const QVXIssues::IssueBase> issue) = 0;
    /** Any thread. Makes the queued notice with the same unique hash active and posts the change. */
    virtual void setActiveIssue (IssuePtr issue) = 0;
    /** Any thread. Steps the active notice back (true) or forward (false), wrapping around, and posts
        the change; nothing on an empty queue. */
    virtual void incrementActiveIssue (bool backwards) = 0;
    /** The active notice; null when the queue is empty. */
    virtual IssuePtr getActiveIssue() = 0;
    /** Any thread. True when this very object is queued. */
    virtual bool containsIssue (IssuePtr issue) = 0;
    /** True when the queue is not empty. */
    virtual bool hasIssuesInQueue() = 0;
    /** Any thread. A copy of the queue, front first. Code on other threads that looks for notices of
        its own kinds walks this copy. */
    virtual IssueQueue getAllIssues() = 0;
    /** The number of queued notices. */
    virtual int getNumIssues() = 0;
    /** 1-based position of the active notice; 0 when the queue is empty. */
    virtual int getActiveIssuePosition() = 0;
    /** Any thread. True when a queued notice wants to be shown when the editor opens or is
        unskippable. */
    virtual bool shouldShowOnEditorConstruction() = 0;
    /** Message thread, from the editor's destructor. Removes every queued QVXIssues::YesNo. */
    virtual void editorDestroyed() = 0;
    /** True when a queued notice is unskippable. */
    virtual bool hasAnyUnskippableIssues() const = 0;

protected:
    /** The queued notices, front first. Guarded by the implementation's lock: outside code reads it
        through getAllIssues(). */
    IssueQueue mIssueQueue;
};
