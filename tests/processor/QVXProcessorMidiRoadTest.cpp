#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "tests/support/QVXMidiTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/** A host as JUCE's plug-in wrappers are one: a single MIDI buffer, reserved once with the room the
    wrapper reserves, holding only the block's own events (usually none), handed to every block. */
struct MidiHost
{
    MidiHost (int seed, int reserveBytes) : random (seed) { midi.ensureSize ((size_t) reserveBytes); }

    /** One block of n samples (n may exceed the prepared size) with events at the given positions,
        noted in `sent`; what comes back is noted in `returned`, both in host samples since the first
        block. */
    void runBlock (QVXProcessorBase& processor, int n, const std::vector<int>& positions)
    {
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, n));
        buffer.clear();
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        midi.clear();

        for (const auto position : positions)
            send (position);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }

        for (const auto metadata : midi)
            if (metadata.numBytes == 3)
                returned.push_back ({ elapsed + metadata.samplePosition, metadata.data[1] * 128 + metadata.data[2] });

        elapsed += n;
    }

    /** Up to five events at random positions of a block of n samples, in order, with one of its
        last three samples (where the shift to the oversampled time line pushes an event beyond the
        block) among them most of the time; an empty block's only position is 0. */
    std::vector<int> randomPositions (int n)
    {
        std::vector<int> positions;
        if (n == 0)
        {
            positions.push_back (0);
            return positions;
        }

        for (int count = random.nextInt (5); --count >= 0;)
            positions.push_back (random.nextInt (n));
        if (random.nextInt (4) != 0)
            positions.push_back (n - 1 - random.nextInt (juce::jmin (n, 3)));

        std::sort (positions.begin(), positions.end());
        return positions;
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

std::vector<int> idsOf (const std::vector<SentEvent>& events)
{
    std::vector<int> ids;
    for (const auto& event : events)
        ids.push_back (event.id);
    return ids;
}

std::vector<int> idsOf (const std::vector<QVXMidiTestNode::Event>& events)
{
    std::vector<int> ids;
    for (const auto& event : events)
        ids.push_back (event.id);
    return ids;
}

/** A wrapper that hands the processor its MIDI buffer, and the room it reserves in that buffer. */
struct Wrapper
{
    juce::AudioProcessor::WrapperType type;
    int reserveBytes;
    const char* name;
};

constexpr Wrapper vst3Wrapper { juce::AudioProcessor::wrapperType_VST3, 2048, "VST3" };
constexpr Wrapper lv2Wrapper { juce::AudioProcessor::wrapperType_LV2, 8192, "LV2" };

constexpr int noteOnBytes = 3 + 6;   // a MidiBuffer keeps each event's position and size beside it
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

    /** The processor as the wrapper makes it: it knows which wrapper it runs in. */
    void make (int stages, juce::AudioProcessor::WrapperType wrapperType = vst3Wrapper.type)
    {
        destroy();
        QVXTestMessageThread::get().run ([this, stages, wrapperType]
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (wrapperType);
            processor = std::make_unique<QVXMidiTestProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            processor->getProcessorSettings()->getSettingsTree().setProperty (
                QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages, nullptr);
        });
        ASSERT_NE (processor, nullptr);
    }

    /** As a state or preset load changes it: the processor re-prepares on the writer's thread. */
    void setStages (int stages)
    {
        QVXTestMessageThread::get().run ([this, stages]
        {
            processor->getProcessorSettings()->getSettingsTree().setProperty (
                QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, stages, nullptr);
        });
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

TEST_F (QVXProcessorMidiRoadTest, EveryEventReachesTheGraphAndComesBackOnceAtItsShiftedTimeAcrossBlocksOfAnySize)
{
    // The host's buffer arrives holding only the block's events, reserved as each wrapper reserves
    // it. Blocks of random sizes (empty ones and ones longer than prepared among them), events at any
    // position and on the last samples: every event reaches the node once, in order, at (host time +
    // input offset) x factor, and comes back to the host once, in order, input and output offset later.
    for (const auto wrapper : { vst3Wrapper, lv2Wrapper })
    {
        for (const int stages : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << wrapper.name << ", " << stages << " stages");
            make (stages, wrapper.type);
            processor->setShouldOutputMidiFromGraph (true);
            processor->prepareToPlay (48000.0, 512);
            const auto factor = 1 << stages;
            const auto inputOffset = QVXProcessorOversampling::computeMidiOffset (stages, true);
            const auto outputOffset = QVXProcessorOversampling::computeMidiOffset (stages, false);
            ASSERT_EQ (processor->getOversamplingFactor(), factor);

            MidiHost host (7 + stages, wrapper.reserveBytes);
            for (int block = 0; block < 1500; ++block)
            {
                const auto kind = host.random.nextInt (10);
                const auto n = kind == 0   ? 0
                             : kind == 1 ? 1 + host.random.nextInt (4)
                             : kind == 2 ? 513 + host.random.nextInt (600)
                                         : 1 + host.random.nextInt (512);
                host.runBlock (*processor, n, host.randomPositions (n));
            }
            for (int block = 0; block < 4; ++block)   // the last events come back
                host.runBlock (*processor, 64, {});

            const auto& received = processor->getMidiNode().received;
            ASSERT_GT (host.sent.size(), 3000u);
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
}

TEST_F (QVXProcessorMidiRoadTest, EventsBeyondTheHostsRoomWaitInOrderForTheNextBlockAndOnlyAnOverflowIsDroppedAndReported)
{
    make (1, vst3Wrapper.type);
    processor->setShouldOutputMidiFromGraph (true);
    processor->prepareToPlay (48000.0, 512);
    QVXLogger::getLogFile().deleteFile();

    // 300 events near the end of a block come back 32 samples later, in the next block, whose host
    // buffer arrives empty: the VST3 wrapper's 2048 bytes take the first 227 at once; the other 73
    // come back at the start of the block after, in order.
    const auto shift = QVXProcessorOversampling::computeMidiOffset (1, true) + QVXProcessorOversampling::computeMidiOffset (1, false);
    ASSERT_EQ (shift, 32);
    const auto roomForNotes = vst3Wrapper.reserveBytes / noteOnBytes;
    MidiHost host (1, vst3Wrapper.reserveBytes);
    host.runBlock (*processor, 512, std::vector<int> (300, 500));
    ASSERT_TRUE (host.returned.empty());
    host.runBlock (*processor, 512, {});
    ASSERT_EQ ((int) host.returned.size(), roomForNotes);
    host.runBlock (*processor, 512, {});
    ASSERT_EQ (host.returned.size(), 300u);
    for (std::size_t i = 0; i < host.returned.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (host.returned[i].id, host.sent[i].id);
        EXPECT_EQ (host.returned[i].hostTime, (int) i < roomForNotes ? 500 + shift : 1024);
    }
    EXPECT_EQ (processor->getMidiNode().received.size(), 300u);

    // More than the graph's buffer and the events kept for later hold: the rest is dropped, counted
    // and reported on the message thread; what was kept still comes back once, in order.
    const auto keptForLater = QVXProcessorOversampling::pendingMidiReserveBytes / noteOnBytes;
    const auto inGraph = QVXProcessorOversampling::graphMidiReserveBytes / noteOnBytes;
    const auto burst = 1200;
    MidiHost flood (2, burst * noteOnBytes);
    flood.runBlock (*processor, 512, std::vector<int> (burst, 0));
    for (int block = 0; block < 8; ++block)
        flood.runBlock (*processor, 512, {});

    const auto delivered = inGraph + keptForLater;
    ASSERT_EQ ((int) flood.returned.size(), delivered);
    for (int i = 0; i < delivered; ++i)
        ASSERT_EQ (flood.returned[(size_t) i].id, flood.sent[(size_t) i].id) << i;

    const auto report = "[ERROR] " + juce::String (burst - delivered) + " MIDI event(s) dropped";
    EXPECT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }, 10000))
        << QVXLogger::getLogFile().loadFileAsString();
}

TEST_F (QVXProcessorMidiRoadTest, CarriedEventsSurviveAPrepareForANewHostBlockSizeOrOversamplingFactorInOrder)
{
    // At 48 kHz / 512, 2x or 4x: an event at 485 enters the graph and leaves it beyond the block (the
    // way out carries it), one at 510 enters it beyond the block (the way in carries it). Then the host
    // prepares for a new block size, or a load changes the oversampling, and sends an event at 0.
    // Both carried events reach the graph and the host once, ahead of the new one: at their own
    // times when the time line stays, right at the next block's start when the factor changes.
    struct Case { int stagesBefore, stagesAfter, blockSizeAfter; };
    for (const auto c : { Case { 1, 1, 256 }, Case { 2, 2, 1024 }, Case { 1, 2, 512 }, Case { 2, 1, 512 },
                          Case { 1, 0, 512 }, Case { 2, 0, 128 } })
    {
        for (const bool midiOut : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.stagesBefore << " -> " << c.stagesAfter << " stages, blocks of "
                                             << c.blockSizeAfter << (midiOut ? ", graph MIDI out" : ", host MIDI through"));
            make (c.stagesBefore, vst3Wrapper.type);
            processor->setShouldOutputMidiFromGraph (midiOut);
            processor->prepareToPlay (48000.0, 512);
            MidiHost host (5, vst3Wrapper.reserveBytes);
            const auto& received = processor->getMidiNode().received;

            host.runBlock (*processor, 512, { 485, 510 });
            ASSERT_EQ (received.size(), 1u);
            ASSERT_EQ (host.returned.size(), midiOut ? 0u : 2u);

            if (c.stagesAfter != c.stagesBefore)
                setStages (c.stagesAfter);
            if (c.blockSizeAfter != 512)
                processor->prepareToPlay (48000.0, c.blockSizeAfter);
            ASSERT_EQ (processor->getOversamplingFactor(), 1 << c.stagesAfter);

            host.runBlock (*processor, c.blockSizeAfter, { 0 });
            for (int block = 0; block < 3; ++block)
                host.runBlock (*processor, c.blockSizeAfter, {});

            EXPECT_EQ (idsOf (received), idsOf (host.sent));
            EXPECT_EQ (idsOf (host.returned), idsOf (host.sent));
            if (! midiOut || host.returned.size() != 3)
                continue;

            const auto factor = 1 << c.stagesAfter;
            const auto inputOffset = QVXProcessorOversampling::computeMidiOffset (c.stagesAfter, true);
            const auto outputOffset = QVXProcessorOversampling::computeMidiOffset (c.stagesAfter, false);
            if (c.stagesAfter == c.stagesBefore)
            {
                for (std::size_t i = 0; i < 3; ++i)
                {
                    EXPECT_EQ (host.returned[i].hostTime, host.sent[i].hostTime + inputOffset + outputOffset) << i;
                    EXPECT_EQ (received[i].time, (host.sent[i].hostTime + inputOffset) * factor) << i;
                }
            }
            else
            {
                EXPECT_EQ (host.returned[0].hostTime, 512);
                EXPECT_EQ (host.returned[1].hostTime, 512 + outputOffset);
                EXPECT_EQ (host.returned[2].hostTime, 512 + inputOffset + outputOffset);
            }
        }
    }
}
