// What the audio thread writes is written whole where it is made or prepared: a page the process never
// wrote faults where it is first written, on the audio thread then. JUCE takes a buffer's storage
// zeroed (calloc, whose fresh pages stay unwritten) when the buffer is marked clear, and then skips
// clearing it, as a prepare that grows a buffer it cleared before does; a delay line taken from calloc
// is unwritten likewise, and a fill of zeros after calloc is one the compiler drops. Here every
// allocation of a page or more is a mapping of its own, fresh from the system (mallopt, in this
// process, which is no plug-in), so a buffer nothing wrote at its prepare is truly unwritten: the first
// audio calls after the prepares must take no page fault. Each case runs twice, and only the second
// counts: the first maps the code in. JUCE's desktop, which forks gsettings, is made first; a fork
// would make pages written before it fault again, so a case run across one is run again.

#include "tests/support/QVXProcessorFixture.h"

#include "framework/core/QVXProcessorSettings.h"
#include "tests/support/QVXGraphTestNodes.h"
#include "tests/support/QVXPageFaults.h"
#include "tests/support/QVXSanitizers.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>

namespace
{
constexpr double rate = 48000.0;

/** A thread of the test's own that plays the host's audio thread: runs one job at a time, for as long
    as it lives. */
class AudioThread
{
public:
    AudioThread() : thread ([this] { _run(); }) {}

    ~AudioThread()
    {
        run ({});
        thread.join();
    }

    /** Test thread. Runs job on the audio thread and waits for it; an empty job ends the thread. */
    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = std::move (job);
        hasJob = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! hasJob; });
    }

private:
    void _run()
    {
        ::pthread_setname_np (::pthread_self(), "test-audio");
        for (;;)
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return hasJob; });
            const auto job = std::move (pending);
            if (job)
                job();
            hasJob = false;
            changed.notify_all();
            if (! job)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool hasJob = false;
    std::thread thread;
};

/** Plays blocks of noise through process on the calling thread; the page faults inside the calls. */
long faultsPlaying (int blocks, int blockSize, int numChannels, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> noise (numChannels, blockSize);
    juce::Random random (1234);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (channel, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    juce::AudioBuffer<float> block (numChannels, blockSize);
    long faults = 0;

    for (int i = 0; i < blocks; ++i)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, noise, channel, 0, blockSize);

        const auto before = qvxPageFaultsOfThisThread();
        process (block);
        faults += qvxPageFaultsOfThisThread() - before;
    }

    return faults;
}

/** The processor as a host prepares it before it plays: twice, the second time for more (a longer
    block, or 4x oversampling after 1x), with no audio between. */
struct ProcessorCase
{
    const char* grows;
    int firstStages, firstBlockSize;
    int stages, blockSize;
};
} // namespace

class QVXPrewrittenAudioMemoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // ThreadSanitizer's shadow of a location is first written with it, on the audio thread then
        // (measured: 38 faults for the delay line's 19 pages written at its making).
        if (QVX_THREAD_SANITIZER)
            GTEST_SKIP() << "ThreadSanitizer's shadow memory is first written where the program's memory is";

        // A block of a page or more is mapped for itself (and unmapped when freed), and the heap's top
        // keeps no room beyond what is in use, from which such a block might be cut instead. glibc's
        // answer is 1; a sanitizer's allocator, which stands in for glibc's, ignores it (0).
        if (::mallopt (M_MMAP_THRESHOLD, 4096) != 1)
            GTEST_SKIP() << "the allocator ignores mallopt (a sanitizer's stands in for glibc's): no allocation is sure to be fresh pages";
        ::mallopt (M_TRIM_THRESHOLD, 0);
        ::mallopt (M_TOP_PAD, 0);
        ASSERT_TRUE (qvxOnMessageThread ([] { juce::Desktop::getInstance(); }));
    }

    /** Runs a case twice (made, prepared, played): the page faults of the second run's audio calls, or
        -1 when every attempt met a fork. */
    long countFaults (const std::function<void (long& faults)>& runCase)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            long faults[2] {};
            const auto forks = qvxForksSoFar();
            for (auto& counted : faults)
                runCase (counted);
            if (qvxForksSoFar() == forks)
                return faults[1];
        }
        return -1;
    }

    void TearDown() override
    {
        // glibc's defaults.
        ::mallopt (M_MMAP_THRESHOLD, 128 * 1024);
        ::mallopt (M_TRIM_THRESHOLD, 128 * 1024);
        ::mallopt (M_TOP_PAD, 128 * 1024);
    }

    QVXTemporarySupportFolder supportFolder;
    AudioThread audio;
};

TEST_F (QVXPrewrittenAudioMemoryTest, TheProcessorsFirstCallsAfterItsPreparesTakeNoPageFault)
{
    const ProcessorCase cases[] {
        { "the host's block: the work buffer", 0, 512, 0, 4096 },
        { "the oversampling: the node's dry buffer", 0, 512, 2, 512 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.grows);
        const auto faults = countFaults ([&] (long& counted)
        {
            // The host's thread makes and prepares the processor, as JUCE's LV2 wrapper does.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
            auto processor = std::make_unique<TovrenAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

            for (const auto& [stages, blockSize] : { std::pair { c.firstStages, c.firstBlockSize }, std::pair { c.stages, c.blockSize } })
            {
                qvxOnMessageThread ([&processor, oversampling = stages]
                {
                    processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY,
                                                                                      oversampling, nullptr);
                });
                processor->prepareToPlay (rate, blockSize);
            }
            EXPECT_EQ (processor->getOversamplingFactor(), 1 << c.stages);

            audio.run ([&]
            {
                juce::MidiBuffer midi;
                midi.ensureSize (8192);
                counted = faultsPlaying (8, c.blockSize, 2, [&] (juce::AudioBuffer<float>& block)
                {
                    midi.clear();
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    processor->processBlock (block, midi);
                });
            });
            processor.reset();   // on the host's thread, as the wrappers destroy it
        });

        std::cout << "[ figures ] " << c.grows << ": " << faults << " page faults in the first calls\n";
        EXPECT_EQ (faults, 0) << (faults < 0 ? "every attempt met a fork" : "");
    }
}

TEST_F (QVXPrewrittenAudioMemoryTest, TheGraphsDelayLinesAreWrittenWhereTheyAreMade)
{
    // A node 20000 samples late beside a direct path, which the graph delays by as much to match.
    constexpr int latency = 20000, blockSize = 512;
    const auto faults = countFaults ([&] (long& counted)
    {
        std::unique_ptr<QVXTestGraph> graph;
        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            graph = std::make_unique<QVXTestGraph>();
            graph->setPlayConfigDetails (1, 1, rate, blockSize);
            graph->addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioInputNode), 1);
            QVXGraphTestNode::Options slow;
            slow.ins = slow.outs = 1;
            slow.latency = latency;
            graph->addNode (std::make_unique<QVXGraphTestNode> (slow), 2);
            graph->addNode (std::make_unique<QVXTestGraph::IO> (QVXTestGraph::IO::audioOutputNode), 3);
            graph->connect (1, 0, 2, 0);
            graph->connect (2, 0, 3, 0);
            graph->connect (1, 0, 3, 0);
            graph->prepareToPlay (rate, blockSize);
        }));
        ASSERT_TRUE (graph->describeRenderSequence().contains ("delay 1 by " + juce::String (latency)));

        audio.run ([&]
        {
            juce::MidiBuffer midi;
            counted = faultsPlaying (latency / blockSize + 2, blockSize, 1, [&] (juce::AudioBuffer<float>& block)
            {
                midi.clear();
                graph->processBlock (block, midi);
            });
        });
        qvxOnMessageThread ([&] { graph.reset(); });
    });

    std::cout << "[ figures ] the graph's delay line: " << faults << " page faults in the first calls\n";
    EXPECT_EQ (faults, 0) << (faults < 0 ? "every attempt met a fork" : "");
}

