/*
 * Keeps notices in a deque and tracks the active one by a hash of its text, which stays valid when
 * positions shift. Adding stamps that hash into the notice; removal and activation look it up by
 * the stamp. Each change updates the queue and the active hash together under the lock and posts
 * its bus messages once the lock is released. The private index and step helpers take no lock
 * themselves and rely on the caller holding it.
 */
#include "framework/core/QVXActionableIssueManager.h"

#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"

#include <functional>
#include <string>

namespace
{
std::uint64_t hashOf (const QVXIssues::IssueBase& issue)
{
    const auto hash = static_cast<std::uint64_t> (std::hash<std::string>() (issue.getUniqueHashableString()));
    return hash != 0 ? hash : 1;   // 0 marks a notice the queue never accepted
}
} // namespace

QVXActionableIssueManager::QVXActionableIssueManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXActionableIssueManager::~QVXActionableIssueManager() = default;

void QVXActionableIssueManager::addActionableIssue (IssuePtr issue, bool shouldShow, bool shouldNotify)
{
    if (issue == nullptr)
        return;

    const bool newIsUnskippable = issue->isUnskippable();
    bool alreadyQueued = false;

    {
        const juce::ScopedLock lock (mQueueLock);
        const auto hash = hashOf (*issue);
        alreadyQueued = _indexOfHash (hash) >= 0;

        if (! alreadyQueued)
        {
            const bool wasEmpty = mIssueQueue.empty();
            const auto previousActiveHash = mActiveHash;
            // Queue A, B, C with B active gives index 2, so the new notice lands between B and C.
            // If the active hash is not found, -1 + 1 puts it at the front.
            const auto insertIndex = wasEmpty ? 0 : _indexOfActive() + 1;

            // Stamped before the notice enters the queue, because _indexOfHash compares this
            // field; a refused duplicate is not stamped by this call.
            issue->mUniqueHash.store (hash);
            mIssueQueue.insert (mIssueQueue.begin() + insertIndex, issue);

            // The new notice is already queued here and would count itself, so newIsUnskippable is
            // tested first. The search then matters only for a skippable notice, which gives way
            // to older unskippable ones.
            if (shouldShow && (newIsUnskippable || ! hasAnyUnskippableIssues()))
            {
                mActiveHash = hash;

                // A queued NoDiskAccess overrides the choice just made, even when the new notice
                // is unskippable; the one nearest the front wins.
                for (const auto& queued : mIssueQueue)
                    if (dynamic_cast<const QVXIssues::NoDiskAccess*> (queued.get()) != nullptr)
                    {
                        mActiveHash = queued->mUniqueHash.load();
                        break;
                    }
            }
            else
            {
                // The first notice becomes active even without shouldShow, so getActiveIssue has
                // something to return.
                mActiveHash = wasEmpty ? hash : previousActiveHash;
            }
        }
    }

    // Posted after the lock is released: listeners read the queue, and a delivery holds the bus's lock.
    if (alreadyQueued)
    {
        // The popup is requested whatever shouldNotify says; no queue change is posted because a
        // repeat alters nothing.
        if (shouldShow)
            if (auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr)
                bus->postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);

        return;
    }

    if (shouldNotify)
        _postChangeMessage (shouldShow);
}

void QVXActionableIssueManager::popActionableIssue (std::shared_ptr<const QVXIssues::IssueBase> issue)
{
    if (issue == nullptr)
        return;

    bool steppedActive = false;

    {
        const juce::ScopedLock lock (mQueueLock);

        if (mIssueQueue.empty())
            return;

        const auto hash = issue->mUniqueHash.load();
        const auto index = _indexOfHash (hash);

        if (hash == 0 || index < 0)
            return;

        steppedActive = hash == mActiveHash;
        // Must run before the erase, while the active notice can still be found. With A, B, C and
        // C active it wraps to A; a lone notice steps to itself and the hash is cleared below.
        if (steppedActive)
            _stepActiveIssue (false);

        const auto rememberedActiveHash = mActiveHash;
        mIssueQueue.erase (mIssueQueue.begin() + index);

        if (mIssueQueue.empty())
        {
            mActiveHash = 0;
        }
        else
        {
            mActiveHash = rememberedActiveHash;

            // Searching from the back makes the unskippable notice nearest the end active,
            // overriding the step above, and does so even when the removed notice was not the
            // active one.
            for (auto it = mIssueQueue.rbegin(); it != mIssueQueue.rend(); ++it)
                if ((*it)->isUnskippable())
                {
                    mActiveHash = (*it)->mUniqueHash.load();
                    break;
                }
        }
    }

    // Removing the active notice first steps to the next one: that change is announced too.
    if (steppedActive)
        _postChangeMessage (false);

    _postChangeMessage (false);
}

void QVXActionableIssueManager::setActiveIssue (IssuePtr issue)
{
    if (issue == nullptr)
        return;

    {
        const juce::ScopedLock lock (mQueueLock);
        const auto hash = issue->mUniqueHash.load();

        if (hash == 0 || _indexOfHash (hash) < 0)
            return;

        mActiveHash = hash;
    }

    _postChangeMessage (false);
}

void QVXActionableIssueManager::incrementActiveIssue (bool backwards)
{
    {
        const juce::ScopedLock lock (mQueueLock);

        if (mIssueQueue.empty())
            return;

        _stepActiveIssue (backwards);
    }

    _postChangeMessage (false);
}

void QVXActionableIssueManager::_stepActiveIssue (bool backwards)
{
    const auto size = static_cast<int> (mIssueQueue.size());
    const auto active = juce::jmax (0, _indexOfActive());
    // Adding size before the modulo keeps the backward step from going negative: with 3 notices,
    // position 0 goes to (0 + 3 - 1) % 3 = 2, and forward from 2 goes to 0.
    const auto next = backwards ? (active + size - 1) % size : (active + 1) % size;
    mActiveHash = mIssueQueue[static_cast<size_t> (next)]->mUniqueHash.load();
}

QVXActionableIssueManager::IssuePtr QVXActionableIssueManager::getActiveIssue()
{
    const juce::ScopedLock lock (mQueueLock);
    const auto index = _indexOfActive();
    return index >= 0 ? mIssueQueue[static_cast<size_t> (index)] : nullptr;
}

// Compares pointers, not hashes: an equal notice held in another object gives false.
bool QVXActionableIssueManager::containsIssue (IssuePtr issue)
{
    const juce::ScopedLock lock (mQueueLock);

    for (const auto& queued : mIssueQueue)
        if (queued == issue)
            return true;

    return false;
}

bool QVXActionableIssueManager::hasIssuesInQueue()
{
    const juce::ScopedLock lock (mQueueLock);
    return ! mIssueQueue.empty();
}

QVXActionableIssueManager::IssueQueue QVXActionableIssueManager::getAllIssues()
{
    const juce::ScopedLock lock (mQueueLock);
    return mIssueQueue;
}

int QVXActionableIssueManager::getNumIssues()
{
    const juce::ScopedLock lock (mQueueLock);
    return static_cast<int> (mIssueQueue.size());
}

int QVXActionableIssueManager::getActiveIssuePosition()
{
    const juce::ScopedLock lock (mQueueLock);
    return _indexOfActive() + 1;
}

bool QVXActionableIssueManager::shouldShowOnEditorConstruction()
{
    const juce::ScopedLock lock (mQueueLock);

    for (const auto& queued : mIssueQueue)
        if (queued->shouldShowOnEditorConstruction() || queued->isUnskippable())
            return true;

    return false;
}

void QVXActionableIssueManager::editorDestroyed()
{
    // Collected first and removed afterwards: popActionableIssue erases from the deque being
    // walked, and calling it inside the locked block would post its messages with the lock still
    // held.
    IssueQueue questions;

    {
        const juce::ScopedLock lock (mQueueLock);

        for (const auto& queued : mIssueQueue)
            if (dynamic_cast<const QVXIssues::YesNo*> (queued.get()) != nullptr)
                questions.push_back (queued);
    }

    for (const auto& question : questions)
        popActionableIssue (question);
}

bool QVXActionableIssueManager::hasAnyUnskippableIssues() const
{
    const juce::ScopedLock lock (mQueueLock);

    for (const auto& queued : mIssueQueue)
        if (queued->isUnskippable())
            return true;

    return false;
}

//==================================================================================================
void QVXActionableIssueManager::_postChangeMessage (bool showPopup)
{
    auto* bus = mProcessorInterface != nullptr ? mProcessorInterface->getMessageManagerInterface() : nullptr;

    // Without a processor or a bus the queue has still changed, only unannounced.
    if (bus == nullptr)
        return;

    bus->postMessage (QVXIssueMessageIDs::ACTIONABLE_ISSUE_QUEUE_CHANGED);

    if (showPopup)
        bus->postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
}

int QVXActionableIssueManager::_indexOfHash (std::uint64_t hash) const
{
    for (size_t i = 0; i < mIssueQueue.size(); ++i)
        if (mIssueQueue[i]->mUniqueHash.load() == hash)
            return static_cast<int> (i);

    return -1;
}

int QVXActionableIssueManager::_indexOfActive() const
{
    return mIssueQueue.empty() ? -1 : _indexOfHash (mActiveHash);
}
