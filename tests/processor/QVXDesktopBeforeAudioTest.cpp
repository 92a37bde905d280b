// JUCE's desktop, whose making forks, made before an instance's audio may run, when the instance is
// made and prepared on a host's threads while JUCE's message thread runs apart (JUCE's LV2 and VST3
// wrappers on Linux): the prepare waits for it, but never for ever, since the message thread may be
// held up, by the host among others, while the host waits for the very thread that prepares. Each
// case runs in a process of its own, where JUCE has no desktop yet.

#include "tests/support/QVXProcessorFixture.h"

#include "framework/core/QVXLogger.h"
#include "framework/processor/QVXDesktopBeforeAudio.h"
#include "tests/support/QVXChildTestProcess.h"

#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
const char* const caseVariable = "QVX_TEST_DESKTOP_CASE";

/** Keeps the test's message thread inside a job until it goes out of scope, as a message thread
    waiting for a host's lock is kept. */
class HeldMessageThread
{
public:
    HeldMessageThread()
    {
        juce::MessageManager::callAsync ([held = held]
        {
            held->entered.signal();
            held->release.wait (-1);
        });
        held->entered.wait (-1);
    }

    ~HeldMessageThread()
    {
        held->release.signal();
        QVXTestMessageThread::get().flush();
    }

private:
    struct Events
    {
        juce::WaitableEvent entered, release;
    };
    std::shared_ptr<Events> held = std::make_shared<Events>();
};

int countLogLines (const juce::String& containing)
{
    juce::StringArray lines;
    lines.addLines (QVXLogger::getLogFile().loadFileAsString());
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (containing) ? 1 : 0;
    return count;
}

/** A host's thread: neither the message thread nor the test's. */
void onHostThread (const std::function<void()>& fn)
{
    std::thread host (fn);
    host.join();
}
} // namespace

TEST (QVXDesktopBeforeAudioTest, MadeBeforeThePrepareReturnsAndNeverWaitedForOnceMade)
{
    for (const auto* role : { "free", "held", "message thread", "message-manager lock", "processor held" })
    {
        SCOPED_TRACE (role);
        QVXChildTestProcess child ("QVXDesktopBeforeAudioTest.DISABLED_Child", { { caseVariable, role } });
        ASSERT_TRUE (child.isRunning());
        // A wait with no end never ends the child: a generous bound tells it from a slow machine.
        int exitCode = -1;
        ASSERT_TRUE (child.waitForExit (300000, exitCode)) << "the child still waits after 5 minutes";
        EXPECT_EQ (exitCode, 0) << "the child's failures are above";
    }
}

TEST (QVXDesktopBeforeAudioTest, DISABLED_Child)
{
    const auto* variable = std::getenv (caseVariable);
    if (variable == nullptr)
        GTEST_SKIP() << "a child of MadeBeforeThePrepareReturnsAndNeverWaitedForOnceMade";
    const juce::String role (variable);
    QVXTestMessageThread::get();

    if (role == "free")
    {
        // Made by a free message thread while a host's thread waits for it; then never waited for
        // again, even with the message thread held.
        EXPECT_FALSE (QVXDesktopBeforeAudio::isMade());
        QVXDesktopBeforeAudio first;
        EXPECT_TRUE (first.waitUntilMade (60000, 60000));
        EXPECT_TRUE (QVXDesktopBeforeAudio::isMade());
        const HeldMessageThread held;
        QVXDesktopBeforeAudio second;
        EXPECT_TRUE (second.waitUntilMade (0, 0));
    }
    else if (role == "held")
    {
        // A held message thread: the wait gives up, and the desktop is made once the thread is free.
        std::unique_ptr<QVXDesktopBeforeAudio> desktop;
        {
            const HeldMessageThread held;
            desktop = std::make_unique<QVXDesktopBeforeAudio>();
            EXPECT_FALSE (desktop->waitUntilMade (50, 50));
            EXPECT_FALSE (QVXDesktopBeforeAudio::isMade());
        }
        EXPECT_TRUE (desktop->waitUntilMade (0, 0)) << "not made once the message thread was free";
        EXPECT_TRUE (QVXDesktopBeforeAudio::isMade());
        const HeldMessageThread held;
        QVXDesktopBeforeAudio later;
        EXPECT_TRUE (later.waitUntilMade (0, 0));
    }
    else if (role == "message thread")
    {
        bool made = false;
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { made = QVXDesktopBeforeAudio().waitUntilMade (0, 0); }));
        EXPECT_TRUE (made && QVXDesktopBeforeAudio::isMade());
        const HeldMessageThread held;
        EXPECT_TRUE (QVXDesktopBeforeAudio().waitUntilMade (0, 0));
    }
    else if (role == "message-manager lock")
    {
        // JUCE's VST3 wrapper holds it on a host's thread here and there: the message thread is
        // parked then, and a wait for it would never end.
        bool made = false;
        onHostThread ([&]
        {
            const juce::MessageManagerLock lock;
            made = QVXDesktopBeforeAudio().waitUntilMade (0, 0) && QVXDesktopBeforeAudio::isMade();
        });
        EXPECT_TRUE (made);
        const HeldMessageThread held;
        EXPECT_TRUE (QVXDesktopBeforeAudio().waitUntilMade (0, 0));
    }
    else if (role == "processor held")
    {
        // Made and prepared on this thread, a host's, as JUCE's wrappers do, with the message thread
        // held all along: neither may wait for ever, and the log says so once.
        QVXTemporarySupportFolder supportFolder;
        std::unique_ptr<TovrenAudioProcessor> processor;
        const juce::String told ("did not take up the making of the window system's desktop");
        {
            const HeldMessageThread held;
            processor = std::make_unique<TovrenAudioProcessor>();
            processor->prepareToPlay (48000.0, 512);
            processor->prepareToPlay (44100.0, 512);
        }
        EXPECT_TRUE (qvxWaitUntil ([&] { return countLogLines (told) > 0; }));
        EXPECT_EQ (countLogLines (told), 1) << QVXLogger::getLogFile().loadFileAsString();
        EXPECT_TRUE (qvxWaitUntil ([] { return QVXDesktopBeforeAudio::isMade(); })) << "not made once the message thread was free";
        QVXTestMessageThread::get().run ([&] { processor.reset(); }, 30000);
    }
    else
    {
        FAIL() << "no such case: " << role;
    }
}
