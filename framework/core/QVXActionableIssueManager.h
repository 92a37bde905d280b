#pragma once

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The instance's queue of actionable notices (see QVXActionableIssueManagerInterface).

    A new notice goes right after the active one; a skippable notice never becomes active while an
    unskippable one is queued, and a queued QVXIssues::NoDiskAccess takes the active place before any
    other unskippable notice. Every operation takes the queue's recursive lock, so notices may be added
    and removed from pool threads while the editor reads the queue. Changes are posted after the lock
    is released (a delivery holds the bus's lock and listeners read the queue, so posting under the
    queue's lock would take the two locks in both orders); posts made on the message thread are still
    delivered before the call returns. */
class QVXActionableIssueManager : public QVXActionableIssueManagerInterface,
                                  public QVXProcessorAccess
{
public:
    explicit QVXActionableIssueManager (QVXProcessorInterface* processorInterface);
    ~QVXActionableIssueManager() override;

    void addActionableIssue (IssuePtr issue, bool shouldShow, bool shouldNotify) override;
    void popActionableIssue (std::shared_ptr<const QVXIssues::IssueBase> issue) override;
    void setActiveIssue (IssuePtr issue) override;
    void incrementActiveIssue (bool backwards) override;
    IssuePtr getActiveIssue() override;
    bool containsIssue (IssuePtr issue) override;
    bool hasIssuesInQueue() override;
    IssueQueue getAllIssues() override;
    int getNumIssues() override;
    int getActiveIssuePosition() override;
    bool shouldShowOnEditorConstruction() override;
    void editorDestroyed() override;
    bool hasAnyUnskippableIssues() const override;

private:
    void _postChangeMessage (bool showPopup);
    /** Makes the next (or, backwards, the previous) notice active, wrapping; lock held, queue not empty. */
    void _stepActiveIssue (bool backwards);
    /** Index of the queued notice with this hash; -1 when none. */
    int _indexOfHash (std::uint64_t hash) const;
    int _indexOfActive() const;

    // The active notice, found again by its hash after every insertion or removal; 0 while empty.
    std::uint64_t mActiveHash = 0;
    juce::CriticalSection mQueueLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXActionableIssueManager)
};
