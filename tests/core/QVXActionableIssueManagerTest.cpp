/*
 * Exercises the queue of notices a processor holds for its user: where a new notice lands, which
 * one is active, and which message ids go out. The manager posts through the processor to a
 * recording bus, so a test makes a call, then reads the order and the active notice with
 * describe() or the posted ids with bus.take(). Since take() empties the record, an expected id
 * list covers only what was posted since the previous take(). The last test leaves that pattern
 * and lets several threads change the queue while another reads it.
 */
#include "framework/core/QVXActionableIssueManager.h"

#include "framework/core/QVXIssues.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const juce::String changed ("ACTIONABLE_ISSUE_QUEUE_CHANGED");
const juce::String popup ("SHOW_ACTIONABLE_ISSUE_POPUP");

juce::StringArray idList (std::initializer_list<juce::String> ids)
{
    juce::StringArray list;

    for (const auto& id : ids)
        list.add (id);

    return list;
}

std::shared_ptr<QVXIssues::IssueBase> skippable (QVXProcessorInterface* processor, const juce::String& name)
{
    // A skippable notice whose text is its name.
    class Named : public QVXIssues::IssueBase
    {
    public:
        Named (QVXProcessorInterface* p, juce::String n) : IssueBase (p), name (std::move (n)) {}
        std::vector<ButtonDescription> getButtonDescriptions() const override { return {}; }
        juce::String getMessageToUser() const override { return name; }
        juce::String name;
    };

    return std::make_shared<Named> (processor, name);
}

std::shared_ptr<QVXIssues::IssueBase> unskippable (QVXProcessorInterface* processor, const juce::String& name)
{
    return std::make_shared<QVXIssues::Notification> (processor, name, "", "", QVXIssues::getUrgentIconData());
}

std::shared_ptr<QVXIssues::IssueBase> question (QVXProcessorInterface* processor, const juce::String& name)
{
    return std::make_shared<QVXIssues::YesNo> (processor, name, "", "", [] {}, nullptr, "Yes", "No",
                                               QVXIssues::getUrgentIconData());
}
} // namespace

class QVXActionableIssueManagerTest : public testing::Test
{
protected:
    // The body runs once all members exist, so the bus is attached after queue has been built but
    // before any test body posts through it.
    QVXActionableIssueManagerTest() { processor.messageManager = &bus; }

    /** The queue as message texts, the active one in brackets: "A [C] B". */
    juce::String describe()
    {
        juce::StringArray parts;
        const auto active = queue.getActiveIssue();

        for (const auto& issue : queue.getAllIssues())
            parts.add (issue == active ? "[" + issue->getMessageToUser() + "]" : issue->getMessageToUser());

        return parts.joinIntoString (" ");
    }

    // Declaration order matters: queue is built last from the address of processor and destroyed
    // first, so the processor and the bus outlive it.
    QVXRecordingBus bus;
    QVXTestProcessor processor;
    QVXActionableIssueManager queue { &processor };
};

TEST_F (QVXActionableIssueManagerTest, AddingPostsOnlyWhenAskedTo)
{
    // A null notice is ignored even with both flags set: the next add leaves A alone in the queue,
    // and nothing has been posted up to that point.
    queue.addActionableIssue (nullptr, true, true);
    queue.addActionableIssue (skippable (&processor, "A"), false, false);
    EXPECT_EQ (describe(), "[A]");
    EXPECT_TRUE (bus.take().isEmpty());

    // The first flag makes the new notice active, the second announces it. With only the first
    // set, B becomes active silently; with only the second, C is queued behind B and posts the
    // change without the popup id.
    queue.addActionableIssue (skippable (&processor, "B"), true, false);
    EXPECT_EQ (describe(), "A [B]");
    EXPECT_TRUE (bus.take().isEmpty());

    queue.addActionableIssue (skippable (&processor, "C"), false, true);
    EXPECT_EQ (describe(), "A [B] C");
    EXPECT_EQ (bus.take(), idList ({ changed }));
}

TEST_F (QVXActionableIssueManagerTest, RefusesAnEqualNoticeAndOnlyReopensThePopup)
{
    auto first = std::make_shared<QVXIssues::ConnectionFailed> (&processor);
    auto second = std::make_shared<QVXIssues::ConnectionFailed> (&processor);
    queue.addActionableIssue (first, true, true);
    bus.take();

    // The refused notice still asks for the popup because the first flag is set; no changed id
    // follows, as the queue stays at one entry. The hash of a refused notice remains 0, while the
    // queued one has a non-zero hash.
    queue.addActionableIssue (second, true, false);
    EXPECT_EQ (queue.getNumIssues(), 1);
    EXPECT_EQ (bus.take(), idList ({ popup }));
    EXPECT_EQ (second->mUniqueHash.load(), 0u);
    EXPECT_NE (first->mUniqueHash.load(), 0u);

    queue.addActionableIssue (second, false, true);
    EXPECT_TRUE (bus.take().isEmpty());

    // Same text, other object: not contained, and popping or activating it does nothing.
    EXPECT_TRUE (queue.containsIssue (first));
    EXPECT_FALSE (queue.containsIssue (second));
    queue.popActionableIssue (second);
    queue.setActiveIssue (second);
    EXPECT_EQ (queue.getNumIssues(), 1);
    EXPECT_TRUE (bus.take().isEmpty());
}

TEST_F (QVXActionableIssueManagerTest, NewNoticeGoesRightAfterTheActiveOne)
{
    queue.addActionableIssue (skippable (&processor, "A"), true, false);
    queue.addActionableIssue (skippable (&processor, "B"), false, false);
    bus.take();

    queue.addActionableIssue (skippable (&processor, "C"), true, true);
    EXPECT_EQ (describe(), "A [C] B");
    EXPECT_EQ (bus.take(), idList ({ changed, popup }));
}

TEST_F (QVXActionableIssueManagerTest, SkippableNoticeNeverTakesOverFromAnUnskippableOne)
{
    queue.addActionableIssue (unskippable (&processor, "U"), true, true);
    bus.take();

    queue.addActionableIssue (skippable (&processor, "C"), true, true);
    EXPECT_EQ (describe(), "[U] C");
    EXPECT_EQ (bus.take(), idList ({ changed, popup }));
    EXPECT_TRUE (queue.hasAnyUnskippableIssues());
}

TEST_F (QVXActionableIssueManagerTest, MissingSupportFolderNoticeTakesTheActivePlace)
{
    queue.addActionableIssue (skippable (&processor, "A"), true, true);
    queue.addActionableIssue (std::make_shared<QVXIssues::NoDiskAccess> (&processor), false, false);
    queue.addActionableIssue (std::make_shared<QVXIssues::NoDiskAccess> (&processor), false, false);
    EXPECT_EQ (queue.getNumIssues(), 2);   // only one is ever queued

    // U asks for the active place, which a new notice can take from a skippable one. It is queued
    // right after A, ahead of the folder notice, yet the folder notice ends up active.
    queue.addActionableIssue (unskippable (&processor, "U"), true, true);
    EXPECT_EQ (describe(), "A U [Missing support directory]");
}

TEST_F (QVXActionableIssueManagerTest, PoppingMovesTheActiveNoticeAsTheUserExpects)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, bool>> notices;   // name, unskippable
        const char* active;
        const char* popped;
        const char* expected;
        juce::StringArray messages;
    };

    // In the first row A B C has B active; removing it steps on to C and leaves A [C]. The step
    // and the removal post one id each, hence two. Removing the inactive C needs no step and posts
    // one. Removing the only notice still posts two and leaves an empty text.
    const Case cases[] = {
        { "StepsForward", { { "A", false }, { "B", false }, { "C", false } }, "B", "B", "A [C]", { changed, changed } },
        { "WrapsToTheFront", { { "A", false }, { "B", false } }, "B", "B", "[A]", { changed, changed } },
        { "LastUnskippableWins", { { "U1", true }, { "A", false }, { "U2", true } }, "A", "A", "U1 [U2]", { changed, changed } },
        { "InactiveKeepsTheActive", { { "A", false }, { "B", false }, { "C", false } }, "A", "C", "[A] B", { changed } },
        { "OnlyNotice", { { "A", false } }, "A", "A", "", { changed, changed } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        QVXActionableIssueManager fresh (&processor);
        std::map<juce::String, std::shared_ptr<QVXIssues::IssueBase>> byName;

        for (const auto& [name, isUnskippable] : testCase.notices)
        {
            byName[name] = isUnskippable ? unskippable (&processor, name) : skippable (&processor, name);
            fresh.addActionableIssue (byName[name], false, false);
            fresh.setActiveIssue (byName[name]);   // the next one goes after this one: A, B, C in order
        }

        fresh.setActiveIssue (byName[testCase.active]);
        bus.take();

        fresh.popActionableIssue (byName[testCase.popped]);

        juce::StringArray parts;
        const auto active = fresh.getActiveIssue();

        for (const auto& issue : fresh.getAllIssues())
            parts.add (issue == active ? "[" + issue->getMessageToUser() + "]" : issue->getMessageToUser());

        EXPECT_EQ (parts.joinIntoString (" "), testCase.expected);
        EXPECT_EQ (bus.take(), testCase.messages);

        if (fresh.getNumIssues() == 0)
        {
            EXPECT_EQ (fresh.getActiveIssue(), nullptr);
            // Positions count from 1, so 0 means there is no active notice.
            EXPECT_EQ (fresh.getActiveIssuePosition(), 0);
        }
    }
}

TEST_F (QVXActionableIssueManagerTest, SteppingWrapsAndReportsPositions)
{
    queue.incrementActiveIssue (false);
    EXPECT_TRUE (bus.take().isEmpty());

    queue.addActionableIssue (skippable (&processor, "A"), false, false);
    queue.incrementActiveIssue (false);
    EXPECT_EQ (describe(), "[A]");
    EXPECT_EQ (bus.take(), idList ({ changed }));

    queue.addActionableIssue (skippable (&processor, "B"), false, false);
    queue.addActionableIssue (skippable (&processor, "C"), false, false);
    // Both were added while A was active, and each went right behind it, so the later C stands
    // before B.
    EXPECT_EQ (describe(), "[A] C B");
    EXPECT_EQ (queue.getActiveIssuePosition(), 1);

    // True steps backwards: from position 1 it wraps to the last notice, position 3 of 3. False
    // steps forwards and wraps from there to A.
    queue.incrementActiveIssue (true);
    EXPECT_EQ (describe(), "A C [B]");
    EXPECT_EQ (queue.getActiveIssuePosition(), queue.getNumIssues());

    queue.incrementActiveIssue (false);
    EXPECT_EQ (describe(), "[A] C B");
}

TEST_F (QVXActionableIssueManagerTest, ClosingTheEditorDropsOnlyQuestions)
{
    // Q1 stays active while the others arrive, so Q2 lands between Q1 and A. Removing Q1 therefore
    // makes Q2 active before it is removed too, and the step after that reaches A.
    queue.addActionableIssue (question (&processor, "Q1"), true, false);
    queue.addActionableIssue (skippable (&processor, "A"), false, false);
    queue.addActionableIssue (question (&processor, "Q2"), false, false);
    EXPECT_EQ (describe(), "[Q1] Q2 A");
    bus.take();

    queue.editorDestroyed();
    EXPECT_EQ (describe(), "[A]");
    // Each removed notice was active when it went: a step message and a removal message each.
    EXPECT_EQ (bus.take(), idList ({ changed, changed, changed, changed }));
}

TEST_F (QVXActionableIssueManagerTest, EditorShowsTheQueueWhenANoticeAsksForIt)
{
    EXPECT_FALSE (queue.shouldShowOnEditorConstruction());
    EXPECT_FALSE (queue.hasIssuesInQueue());

    queue.addActionableIssue (std::make_shared<QVXIssues::MaintenanceMode> (&processor), false, false);
    EXPECT_TRUE (queue.shouldShowOnEditorConstruction());
    EXPECT_TRUE (queue.hasIssuesInQueue());
    EXPECT_FALSE (queue.hasAnyUnskippableIssues());
}

TEST_F (QVXActionableIssueManagerTest, PoolThreadsAddAndRemoveWhileTheEditorReads)
{
    constexpr int numThreads = 4;
    QVXOverlap overlap (std::vector<int> (numThreads + 1, 50));   // each pool thread's notices, then the reads
    std::vector<std::thread> threads;

    // The notices added so far, counting the one each pool thread may be adding now.
    const auto added = [&overlap]
    {
        int sum = 0;
        for (int t = 0; t < numThreads; ++t)
            sum += overlap.steps (t) + 1;
        return sum;
    };

    std::thread reader ([this, &overlap, &added]
    {
        while (overlap.next (numThreads))
        {
            // The list and the position are read in separate calls, and pool threads may change
            // the queue between them. The position can thus exceed the size of the list just
            // taken; the notices added so far give the slack.
            const auto all = queue.getAllIssues();
            const auto position = queue.getActiveIssuePosition();
            EXPECT_LE (position, static_cast<int> (all.size()) + added());
            (void) queue.getActiveIssue();
            (void) queue.hasAnyUnskippableIssues();
        }
    });

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([this, t, &overlap]
        {
            while (overlap.next (t))
            {
                // The step count serves as the round number and gives each notice its own text,
                // such as 2-7, so none is refused as a repeat of another and the final count can
                // be worked out.
                const auto i = overlap.steps (t);
                auto issue = skippable (&processor, juce::String (t) + "-" + juce::String (i));
                queue.addActionableIssue (issue, true, true);

                if (i % 2 == 1)
                    queue.popActionableIssue (issue);
            }
        });

    for (auto& thread : threads)
        thread.join();
    reader.join();
    EXPECT_TRUE (overlap.overlapped());

    int kept = 0;
    // Odd rounds take their notice back. After 5 rounds, numbered 0 to 4, rounds 1 and 3 did so
    // and 5 - 5 / 2 = 3 remain. The counts are read after the joins, when they no longer change.
    for (int t = 0; t < numThreads; ++t)
        kept += overlap.steps (t) - overlap.steps (t) / 2;   // every second notice was taken back
    EXPECT_EQ (queue.getNumIssues(), kept);
    EXPECT_NE (queue.getActiveIssue(), nullptr);
}
