/*
 * Two saved processor states are restored in turn from a worker thread while another thread plays
 * audio blocks, and two bound controls record what reaches them. The message thread makes, updates
 * and destroys the controls; the worker only polls their atomics. Saving the states comes first,
 * then binding, then the two threads, which are joined before the controls go.
 */
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "tests/support/QVXOverlap.h"

#include <atomic>
#include <thread>

namespace
{
constexpr int phaserNodeID = 3;
constexpr int dryWetIndex = 2;

/** A control bound to the phaser's notch count that records what reaches it, and on which thread. */
struct NotchCountControl : public QVXValueTreeControlBase
{
    using QVXValueTreeControlBase::QVXValueTreeControlBase;

    void updateFromValueTree (const juce::Identifier&) override
    {
        // Sticky: one call off the message thread keeps the flag set, however many correct calls
        // follow.
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
        shown = (int) getCurrentPropertyValue();
        ++updates;
    }

    bool offMessageThread = false;   // written and read on the message thread only
    // Atomic because the restoring thread polls it while the message thread writes; -1 matches
    // neither saved count, so it cannot pass for an update.
    std::atomic<int> shown { -1 };
    std::atomic<int> updates { 0 };
};

/** A control bound to Dry/Wet that records the mapped values it is shown. */
struct DryWetControl : public QVXParameterControlBase
{
    using QVXParameterControlBase::QVXParameterControlBase;

    void updateFromParameter (float, float mappedValue) override
    {
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
        shown = mappedValue;
    }

    bool offMessageThread = false;
    std::atomic<float> shown { -1.0f };
};
} // namespace

class QVXBoundControlRestoreTest : public QVXProcessorFixture
{
};

// Controls bound while a host restores its state from a thread of its own, with audio running: every
// restored value reaches them on the message thread, and nothing races (this suite also runs under
// ThreadSanitizer).
TEST_F (QVXBoundControlRestoreTest, HostRestoreFromAWorkerThreadReachesBoundControlsOnTheMessageThread)
{
    processor->prepareToPlay (44100.0, 256);
    auto* dryWet = processor->getParameters()[dryWetIndex];

    juce::MemoryBlock states[2];
    const int notches[2] = { 3, 17 };
    float mixes[2] = {};
    QVXTestMessageThread::get().run ([&]
    {
        for (int i = 0; i < 2; ++i)
        {
            dryWet->setValueNotifyingHost (i == 0 ? 0.25f : 0.75f);
            processor->getParameterManagerInterface()->getNodeValueTree (phaserNodeID)
                .setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, notches[i], nullptr);
            // The expected mix is read back as a mapped value, since the control is shown mapped
            // values, not the 0.25 or 0.75 set above.
            mixes[i] = processor->getParameterManagerInterface()->getLiveParameterMappedValue (dryWetIndex);
            processor->getStateInformation (states[i]);
        }
    });

    std::unique_ptr<NotchCountControl> notchControl;
    std::unique_ptr<DryWetControl> dryWetControl;
    QVXTestMessageThread::get().run ([&]
    {
        // Bound after the second state was saved, so the tree still holds 17 notches and the
        // control must show that at once.
        notchControl = std::make_unique<NotchCountControl> (processor.get());
        notchControl->setNodePropertyID (phaserNodeID, QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier);
        dryWetControl = std::make_unique<DryWetControl> (processor.get());
        dryWetControl->setParameterID (dryWetIndex);
    });
    ASSERT_EQ (notchControl->shown.load(), notches[1]);

    QVXOverlap overlap ({ 4, 40 });   // restores, blocks
    std::thread audio ([&]
    {
        auto block = makeNoise (256);
        while (overlap.next (1))
            hostBlock (*processor, block);
    });

    std::thread host ([&]
    {
        while (overlap.next (0))
        {
            const int round = overlap.steps (0);
            // Parity alternates the states, 3 notches then 17 or the reverse, so a value left by
            // the previous round cannot satisfy the next round's waits.
            const int which = round % 2;
            processor->setStateInformation (states[which].getData(), (int) states[which].getSize());
            // Polled, as the update lands on another thread; waiting here also keeps the next
            // restore from starting before this one is shown.
            EXPECT_TRUE (qvxWaitUntil ([&] { return notchControl->shown.load() == notches[which]; })) << "round " << round;
            const float expectedMix = mixes[which];
            EXPECT_TRUE (qvxWaitUntil ([&] { return std::abs (dryWetControl->shown.load() - expectedMix) < 1.0e-3f; }))
                << "round " << round << ": shown " << dryWetControl->shown.load() << ", expected " << expectedMix;
        }
    });

    // Both threads use the processor, and this one reads the controls, so they must end before
    // anything is destroyed.
    host.join();
    audio.join();
    EXPECT_TRUE (overlap.overlapped());

    QVXTestMessageThread::get().run ([&]
    {
        // The flags are plain bools, so they are read on the thread that writes them.
        EXPECT_FALSE (notchControl->offMessageThread);
        EXPECT_FALSE (dryWetControl->offMessageThread);
        EXPECT_GT (notchControl->updates.load(), 0);
        notchControl.reset();
        dryWetControl.reset();
    });
}
