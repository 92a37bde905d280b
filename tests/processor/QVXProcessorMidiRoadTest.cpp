#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/processor/QVXProcessorOversampling.h"
#include "tests/support/QVXMidiTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <thread>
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
    enum class Call { process, bypassed };

    MidiHost (int seed, int reserveBytes) : random (seed) { midi.ensureSize ((size_t) reserveBytes); }

    /** One block of n samples (n may exceed the prepared size) of the input level with events at the
        given positions, noted in `sent`; what comes back is noted in `returned`, both in host samples
        since the first block. */
    void runBlock (QVXProcessorBase& processor, int n, const std::vector<int>& positions, Call call = Call::process)
    {
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, n));
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), inputLevel, buffer.getNumSamples());
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        midi.clear();

        for (const auto position : positions)
            send (position);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (call == Call::bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }

        lastBlockStart = elapsed;
        lastBlockFirstReturned = returned.size();
        for (const auto metadata : midi)
            if (metadata.numBytes == 3)
                returned.push_back ({ elapsed + metadata.samplePosition, metadata.data[1] * 128 + metadata.data[2] });

        silentFrom = n;
        while (silentFrom > 0 && block.getSample (0, silentFrom - 1) == 0.0f)
            --silentFrom;

        elapsed += n;
    }

    /** What the last block returned, in host samples since the first block. */
    std::vector<SentEvent> returnedInLastBlock() const
    {
        return { returned.begin() + (std::ptrdiff_t) lastBlockFirstReturned, returned.end() };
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
    float inputLevel = 0.0f;
    juce::int64 lastBlockStart = 0;
    std::size_t lastBlockFirstReturned = 0;
    int silentFrom = 0;   // the last block's output (channel 0) is 0 from here to its end
};

bool operator== (const SentEvent& a, const SentEvent& b) { return a.hostTime == b.hostTime && a.id == b.id; }

std::ostream& operator<< (std::ostream& out, const SentEvent& event)
{
    return out << "id " << event.id << " at " << event.hostTime;
}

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

    /** As JUCE writes the flag: under the callback lock. */
    void suspend (bool shouldSuspend)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->suspendProcessing (shouldSuspend);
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

    const auto report = "[WARN ] " + juce::String (burst - delivered) + " MIDI event(s) dropped";
    ASSERT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }, 10000))
        << QVXLogger::getLogFile().loadFileAsString();

    // A source that goes on flooding takes one line a minute: what is dropped within the minute is
    // held back (the road's marks are looked at every 40 ms: a second is many looks), and said, summed,
    // as the processor goes.
    const auto countDropLines = []
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (QVXLogger::getLogFile().loadFileAsString()))
            if (line.contains ("MIDI event(s) dropped"))
                lines.add (line);
        return lines;
    };
    for (int flood2 = 0; flood2 < 2; ++flood2)
    {
        MidiHost again (3 + flood2, burst * noteOnBytes);
        again.runBlock (*processor, 512, std::vector<int> (burst, 0));
        for (int block = 0; block < 8; ++block)
            again.runBlock (*processor, 512, {});
    }
    EXPECT_FALSE (qvxWaitUntil ([&] { return countDropLines().size() > 1; }, 1000)) << countDropLines().joinIntoString ("\n");

    destroy();
    const auto heldBack = "[WARN ] " + juce::String (2 * (burst - delivered)) + " MIDI event(s) dropped";
    EXPECT_TRUE (qvxWaitUntil ([&] { return countDropLines().size() == 2 && countDropLines()[1].contains (heldBack); }, 10000))
        << countDropLines().joinIntoString ("\n");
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

TEST_F (QVXProcessorMidiRoadTest, CarriedEventsLeaveFirstAtTheStartOfABlockTheGraphSitsOut)
{
    // 2x at 48 kHz / 512: the last block before the graph sits out sends events at 485 (the way out
    // carries it) and 510 (the way in carries it). The block without the graph (bypassed; faded out
    // for a load; run while a host thread re-prepares for blocks of 256; or longer than prepared while
    // suspended, by a host that calls anyway) brings its own events at 0 and 300. With graph MIDI out, the carried events come out first, at its start, then its own at
    // theirs; host MIDI through leaves that block's events as they are, and the graph gets the carried
    // one in its next block, before anything later. Either way every event comes out once, in order.
    enum class Kind { bypassed, fadedOut, rePreparing, suspended };
    struct Case { Kind kind; const char* name; };
    for (const auto wrapper : { vst3Wrapper, lv2Wrapper })
    {
        for (const auto c : { Case { Kind::bypassed, "bypassed" }, Case { Kind::fadedOut, "faded out" },
                              Case { Kind::rePreparing, "re-preparing" }, Case { Kind::suspended, "suspended" } })
        {
            for (const bool midiOut : { true, false })
            {
                SCOPED_TRACE (testing::Message() << wrapper.name << ", " << c.name
                                                 << (midiOut ? ", graph MIDI out" : ", host MIDI through"));
                make (1, wrapper.type);
                processor->setShouldOutputMidiFromGraph (midiOut);
                processor->prepareToPlay (48000.0, 512);
                auto& node = processor->getMidiNode();
                MidiHost host (9, wrapper.reserveBytes);
                host.inputLevel = 0.5f;

                // No block runs while the wait for the fade-out runs out: it only starts the fade, which
                // ends within one of the next blocks (their output silent from there on).
                if (c.kind == Kind::fadedOut)
                    processor->waitForFadeout();

                for (int block = 0; block == 0 || (c.kind == Kind::fadedOut && host.silentFrom == 512); ++block)
                {
                    ASSERT_LT (block, 20);
                    host.runBlock (*processor, 512, { 485, 510 });
                }
                ASSERT_GT (host.silentFrom, 0);   // the graph's output sounds up to the fade's end
                ASSERT_EQ (node.received.size(), host.sent.size() - 1);
                ASSERT_EQ (host.returned.size(), host.sent.size() - (midiOut ? 2 : 0));

                const auto firstCarried = host.sent.size() - 2;
                const auto firstOwn = host.sent.size();
                if (c.kind == Kind::bypassed)
                {
                    host.runBlock (*processor, 512, { 0, 300 }, MidiHost::Call::bypassed);
                }
                else if (c.kind == Kind::fadedOut)
                {
                    host.runBlock (*processor, 512, { 0, 300 });
                }
                else if (c.kind == Kind::suspended)
                {
                    suspend (true);
                    host.runBlock (*processor, 1024, { 0, 300 });
                    suspend (false);
                }
                else
                {
                    node.holdNextPrepare();
                    std::thread hostThread ([this] { processor->prepareToPlay (48000.0, 256); });
                    const auto entered = node.prepareEntered.wait (30000);
                    if (entered)
                        host.runBlock (*processor, 512, { 0, 300 });
                    node.prepareReleased.signal();
                    hostThread.join();
                    ASSERT_TRUE (entered);
                }

                std::vector<SentEvent> expected;
                const auto start = host.lastBlockStart;
                if (midiOut)
                    for (auto i = firstCarried; i < firstOwn; ++i)
                        expected.push_back ({ start, host.sent[i].id });
                expected.push_back ({ start, host.sent[firstOwn].id });
                expected.push_back ({ start + 300, host.sent[firstOwn + 1].id });
                EXPECT_EQ (host.returnedInLastBlock(), expected);

                if (c.kind == Kind::fadedOut)
                    processor->fadeIn();
                const auto blockSize = c.kind == Kind::rePreparing ? 256 : 512;
                host.runBlock (*processor, blockSize, { 0 });
                for (int block = 0; block < 3; ++block)
                    host.runBlock (*processor, blockSize, {});

                EXPECT_EQ (idsOf (host.returned), idsOf (host.sent));

                // The graph got every event that reached it once, in order: all but the block's own and
                // (with graph MIDI out) the one that went to the host straight from the way in.
                auto toGraph = idsOf (host.sent);
                toGraph.erase (toGraph.begin() + (std::ptrdiff_t) firstOwn, toGraph.begin() + (std::ptrdiff_t) firstOwn + 2);
                if (midiOut)
                    toGraph.erase (toGraph.begin() + (std::ptrdiff_t) firstCarried + 1);
                EXPECT_EQ (idsOf (node.received), toGraph);
            }
        }
    }
}

TEST_F (QVXProcessorMidiRoadTest, CarriedEventsLeaveAtTheStartOfThePieceAfterAFadeOutEndedWithinASplitHostBlock)
{
    // Prepared for 64 samples, the host sends blocks of 512: eight pieces, the first taking all the
    // block's events, two near the end of each piece. Once the fade-out ends in one piece, the next
    // pieces sit out: whatever is still on the road leaves at the start of the first of them, in order.
    make (1, vst3Wrapper.type);
    processor->setShouldOutputMidiFromGraph (true);
    processor->prepareToPlay (48000.0, 64);
    MidiHost host (11, vst3Wrapper.reserveBytes);
    host.inputLevel = 0.5f;
    std::vector<int> positions;
    for (int piece = 0; piece < 8; ++piece)
        positions.insert (positions.end(), { piece * 64 + 40, piece * 64 + 60 });

    processor->waitForFadeout();   // no block runs: the wait runs out, the fade only started
    for (int block = 0; host.silentFrom == 512 || block == 0; ++block)
    {
        ASSERT_LT (block, 20);
        host.runBlock (*processor, 512, positions);
    }

    const auto firstSkipped = (host.silentFrom + 63) / 64 * 64;
    ASSERT_GT (firstSkipped, 0);
    ASSERT_LT (firstSkipped, 512);
    ASSERT_EQ (host.returned.size(), host.sent.size());
    int atFirstSkipped = 0;
    for (const auto& event : host.returnedInLastBlock())
    {
        if (event.hostTime >= host.lastBlockStart + firstSkipped)
        {
            EXPECT_EQ (event.hostTime, host.lastBlockStart + firstSkipped) << event;
            ++atFirstSkipped;
        }
    }
    EXPECT_GE (atFirstSkipped, 2);

    // Faded out whole, then back: the block's own events come after all of those.
    host.runBlock (*processor, 512, { 0 });
    processor->fadeIn();
    host.runBlock (*processor, 512, { 0 });
    host.runBlock (*processor, 512, {});
    EXPECT_EQ (idsOf (host.returned), idsOf (host.sent));
}

TEST_F (QVXProcessorMidiRoadTest, CarriedEventsBeyondTheHostsRoomInABypassedBlockWaitInOrderAndOnlyAnOverflowIsDroppedAndReported)
{
    // 2x at 48 kHz / 512: a block fills both ways with events still to deliver, 455 each (the 4096
    // bytes each keeps). The VST3 wrapper's 2048 bytes take 227 of the 910 in the bypassed block after;
    // the next 455 wait for the following blocks; the last 228 find no room anywhere: dropped, counted
    // and reported on the message thread. What is delivered is the first 682 sent, in order.
    make (1, vst3Wrapper.type);
    processor->setShouldOutputMidiFromGraph (true);
    processor->prepareToPlay (48000.0, 512);
    QVXLogger::getLogFile().deleteFile();

    const auto eachWay = QVXProcessorOversampling::pendingMidiReserveBytes / noteOnBytes;
    ASSERT_EQ (eachWay, QVXProcessorOversampling::graphMidiReserveBytes / noteOnBytes);
    std::vector<int> positions ((size_t) eachWay, 485);
    positions.insert (positions.end(), (size_t) eachWay, 510);
    MidiHost host (13, vst3Wrapper.reserveBytes);
    host.runBlock (*processor, 512, positions);   // the wrapper's buffer grows to take them all
    ASSERT_EQ ((int) processor->getMidiNode().received.size(), eachWay);
    ASSERT_TRUE (host.returned.empty());

    const auto room = vst3Wrapper.reserveBytes / noteOnBytes;
    host.runBlock (*processor, 512, {}, MidiHost::Call::bypassed);
    ASSERT_EQ ((int) host.returned.size(), room);
    for (const auto& event : host.returned)
        EXPECT_EQ (event.hostTime, host.lastBlockStart);

    for (int block = 0; block < 4; ++block)
        host.runBlock (*processor, 512, {}, MidiHost::Call::bypassed);
    const auto delivered = room + eachWay;
    ASSERT_EQ ((int) host.returned.size(), delivered);
    for (int i = 0; i < delivered; ++i)
        ASSERT_EQ (host.returned[(size_t) i].id, host.sent[(size_t) i].id) << i;

    const auto report = "[WARN ] " + juce::String (2 * eachWay - delivered) + " MIDI event(s) dropped";
    EXPECT_TRUE (qvxWaitUntil ([&] { return QVXLogger::getLogFile().loadFileAsString().contains (report); }, 10000))
        << QVXLogger::getLogFile().loadFileAsString();
}
