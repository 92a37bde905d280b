#include "framework/core/QVXProcessorSettings.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "tests/support/QVXMidiTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** An event the test host sent, and where it must come out. */
struct SentEvent
{
    juce::int64 hostTime;   // host samples since the first block
    int id;
};

juce::MidiMessage noteOnWithId (int id)
{
    return juce::MidiMessage::noteOn (1, id / 128, (juce::uint8) (id % 128));
}

/** Stereo silence, and the blocks' MIDI: events on the last samples of most blocks (where the shift
    to the oversampled time line pushes them beyond the block), sometimes on the first, and padding
    events before the block (position -1) that the processor drops but which give the host's buffer
    the room its MIDI output may fill, as a wrapper's reserved buffer has. */
struct MidiHost
{
    explicit MidiHost (int seed) : random (seed) { midi.ensureSize (4096); }

    /** One block of n samples (n may exceed the prepared size), its events noted in `sent` and what
        comes back in `returned`, both in host samples since the first block. */
    void runBlock (QVXProcessorBase& processor, int n, bool withEvents)
    {
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, n));
        buffer.clear();
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        midi.clear();

        for (int i = 0; i < 64; ++i)
            midi.addEvent (juce::MidiMessage::noteOff (2, 1), -1);

        if (withEvents)
        {
            // Position n (an empty block's only one) up to three from its end, and now and then 0.
            if (n > 3 && random.nextInt (4) == 0)
                send (0);
            const auto count = n == 0 ? 1 : juce::jmin (n, 1 + random.nextInt (3));
            for (int back = count; back >= 1; --back)
                send (n == 0 ? 0 : n - back);
        }

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }

        for (const auto metadata : midi)
            if (metadata.numBytes == 3)
                returned.push_back ({ elapsed + metadata.samplePosition, metadata.data[1] * 128 + metadata.data[2] });

        elapsed += n;
    }

    void send (int position)
    {
        midi.addEvent (noteOnWithId (nextId), position);
        sent.push_back ({ elapsed + position, nextId });
        nextId = (nextId + 1) % 16384;
    }

    juce::Random random;
    juce::MidiBuffer midi;
    juce::int64 elapsed = 0;
    int nextId = 1;
    std::vector<SentEvent> sent, returned;
};
} // namespace

class QVXProcessorMidiRoadTest : public testing::Test
{
protected:
    void SetUp() override { supportFolder = std::make_unique<QVXTemporarySupportFolder>(); }

    void TearDown() override
    {
        destroy();
        QVXTestMessageThread::get().flush();
        supportFolder.reset();
    }

    void make (int stages)
    {
        destroy();
        QVXTestMessageThread::get().run ([this, stages]
        {
            processor = std::make_unique<QVXMidiTestProcessor>();
            processor->getProcessorSettings()->getSettingsTree().setProperty (
                QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages, nullptr);
        });
        ASSERT_NE (processor, nullptr);
    }

    void destroy()
    {
        if (processor != nullptr)
            QVXTestMessageThread::get().run ([this] { processor.reset(); }, 30000);
    }

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    std::unique_ptr<QVXMidiTestProcessor> processor;
};

TEST (QVXProcessorOversamplingMidiTest, OffsetsComeFromEachStagesFilterAndAddUpToTheOversamplersLatency)
{
    // Each stage's two filters delay by half their order; JUCE reports only their sum per stage, in
    // host samples, summed over the stages. The offsets are each direction's share, rounded: stage 0
    // delays by 37 samples up and 25 down at its 2x rate, stage 1 by 17 and 11 at its 4x rate.
    struct Case { int stages, inputOffset, outputOffset; };
    for (const auto c : { Case { 0, 0, 0 }, Case { 1, 19, 13 }, Case { 2, 23, 15 } })
    {
        SCOPED_TRACE (testing::Message() << c.stages << " stages");
        QVXProcessorOversampling oversampling (nullptr);
        oversampling.prepare (c.stages, 48000.0, 64);

        double inHost = 0.0, outHost = 0.0;
        for (int stage = 0; stage < c.stages; ++stage)
        {
            inHost += QVXProcessorOversampling::getStageLatency (stage, true) / (double) (2 << stage);
            outHost += QVXProcessorOversampling::getStageLatency (stage, false) / (double) (2 << stage);
        }

        EXPECT_NEAR (inHost + outHost, oversampling.getLatencyInHostSamples(), 1.0e-4);
        EXPECT_EQ (oversampling.inputMidiOffset, c.inputOffset);
        EXPECT_EQ (oversampling.outputMidiOffset, c.outputOffset);
        EXPECT_EQ (oversampling.inputMidiOffset, (int) std::round (inHost));
        EXPECT_EQ (oversampling.outputMidiOffset, (int) std::round (outHost));
    }
}

TEST_F (QVXProcessorMidiRoadTest, EventsReachTheGraphAndComeBackAtTheirShiftedTimesAcrossBlocksOfAnySize)
{
    // Blocks of random sizes (empty ones and ones longer than prepared among them), events on their
    // last samples: every event reaches the node once, in order, at (host time + input offset) x
    // factor, and comes back to the host once, in order, input and output offset later.
    for (const int stages : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << stages << " stages");
        make (stages);
        processor->setShouldOutputMidiFromGraph (true);
        processor->prepareToPlay (48000.0, 512);
        const auto factor = 1 << stages;
        const auto inputOffset = QVXProcessorOversampling::computeMidiOffset (stages, true);
        const auto outputOffset = QVXProcessorOversampling::computeMidiOffset (stages, false);
        ASSERT_EQ (processor->getOversamplingFactor(), factor);

        MidiHost host (7 + stages);
        for (int block = 0; block < 1500; ++block)
        {
            const auto kind = host.random.nextInt (10);
            const auto n = kind == 0 ? 0 : kind == 1 ? 1 + host.random.nextInt (4) : kind == 2 ? 513 + host.random.nextInt (600)
                                                                                   : 1 + host.random.nextInt (512);
            host.runBlock (*processor, n, true);
        }
        for (int block = 0; block < 4; ++block)   // the last events leave their pending buffers
            host.runBlock (*processor, 64, false);

        const auto& received = processor->getMidiNode().received;
        ASSERT_EQ (received.size(), host.sent.size());
        ASSERT_EQ (host.returned.size(), host.sent.size());

        for (std::size_t i = 0; i < host.sent.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "event " << i << " sent at " << host.sent[i].hostTime);
            ASSERT_EQ (received[i].id, host.sent[i].id);
            ASSERT_EQ (received[i].time, (host.sent[i].hostTime + inputOffset) * factor);
            ASSERT_EQ (host.returned[i].id, host.sent[i].id);
            ASSERT_EQ (host.returned[i].hostTime, host.sent[i].hostTime + inputOffset + outputOffset);
        }
    }
}
