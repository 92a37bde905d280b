// A fork write-protects every page of the process for the copy, the parent's own included: the first
// write to a page after it faults, and the fault waits for the process's memory map. A page the audio
// thread writes every block faults once, in the first block after the fork; a page it writes a few
// values at a time (a ring of one value per block, a ring its reader empties at its own pace, a delay
// line of the host's bypass) faults whenever its turn comes, for as long as it plays, after every fork
// anything in the host's process makes (JUCE's desktop asks gsettings, hosts start helpers).
//
// The processor, made and prepared on a host's thread as a wrapper makes it, with what its window
// shows fed (the spectrum analysers, the CPU meter), plays a second on an audio thread of the test's
// own, a child is forked (it sleeps and exits), and then 150 s of audio are played as fast as the
// machine renders them: no audio call may fault from a second after the fork on, at 1x and at 4x
// oversampling. What comes only now and then comes first long after the fork: the phaser stands still
// (its modulation off) through the fork until a knob moves at 30 s and the modulation comes on at 45 s;
// the host's bypass at 60 s and 120 s. The audio thread stops between two blocks for each of these (and
// for the fork), so each lands at its place in the audio whatever the machine's pace. Faults are counted
// per audio call on the audio thread (getrusage), so a busy machine changes none of them; the system
// may still move a page now and then (compaction, reclaim), so an attempt that faulted is made again,
// and only faults in every attempt fail.
//
// Played unpaced, that schedule writes every page of the analysers' rings within the first second,
// which it does not count, and whether a knob's first move faults on the parameter slots' page depends
// on what else the heap put there. So the second test judges those pages themselves: the processor
// played a little, a child forked, then one value in each of their pages is written back as read,
// before anything else writes there, counting the faults. None may fault; plain heap memory, written
// before the fork the same way, must (a fault each page), or the count could not tell.

#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "product/QVXTovrenNode.h"
#include "tests/support/QVXPageFaults.h"
#include "tests/support/QVXSanitizers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int maximumBlockSize = 4096;   // as LV2 hosts announce it; a block that long now and then
// AddressSanitizer's build renders about 80 times slower than the Release build (150 s at 4x: 4 min
// against 3 s): it plays the same schedule in 45 s of audio, which still takes each ring over dozens
// of pages.
constexpr double schedule = QVX_ADDRESS_SANITIZER ? 0.3 : 1.0;
constexpr double secondsAfterTheFork = 150.0 * schedule;
constexpr double secondsNotCounted = 1.0;   // after the fork: every page written each block faults once there
constexpr double knobMovesAt = 30.0 * schedule, modulationComesOnAt = 45.0 * schedule;   // seconds after the fork
constexpr double bypassesAfterTheFork[] { 60.0 * schedule, 120.0 * schedule };
constexpr int bypassBlocks = 10;
constexpr int attempts = 3;

struct Fault
{
    double secondsAfterTheFork;
    long faults;
    int length;
    bool bypassed;
};

struct Figures
{
    long faults = 0;       // counted: from secondsNotCounted after the fork
    long faultsAtTheFork = 0;
    juce::int64 calls = 0;
    std::vector<Fault> first;
    bool forked = false;
    int otherForks = 0;    // forks of anything else in the process after the child's
    float peak = 0.0f;

    juce::String describe() const
    {
        juce::String text;
        text << faultsAtTheFork << " page faults in the audio calls of the first second after the fork, " << faults
             << " in the " << calls << " calls after it";
        if (otherForks > 0)
            text << "; " << otherForks << " other fork(s) meanwhile";
        if (! first.empty())
        {
            text << "; the first:";
            for (const auto& fault : first)
                text << " " << fault.faults << " at " << juce::String (fault.secondsAfterTheFork, 3) << " s ("
                     << fault.length << (fault.bypassed ? " samples, bypassed)" : " samples)");
        }
        return text;
    }
};

/** Forks a child that sleeps a little, as a child waiting to exec would, and exits; runs meanwhile
    in this process while the child sleeps, then waits for it. False when no child could be forked. */
template <typename Meanwhile>
bool forkAChild (Meanwhile&& meanwhile)
{
    const auto child = ::fork();
    if (child == 0)
    {
        ::usleep (20000);
        ::_exit (0);
    }
    if (child < 0)
        return false;

    meanwhile();
    ::waitpid (child, nullptr, 0);
    return true;
}

/** The processor as JUCE's LV2 wrapper makes it, on the calling thread (a host's). */
std::unique_ptr<TovrenAudioProcessor> makeAsTheLV2WrapperDoes()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<TovrenAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

QVXTovrenNode* findNode (TovrenAudioProcessor& processor)
{
    return dynamic_cast<QVXTovrenNode*> (processor.getAudioGraphManagerInterface()->getNodeProcessor (3));
}

/** Message thread. Moves the phaser's centre frequency, as a user turning its knob. */
void moveTheKnob (TovrenAudioProcessor& processor)
{
    if (auto* centre = processor.getParameterManagerInterface()->getParameterForID (QVXTovrenNodeInfo::CenterFreq))
        centre->setValueNotifyingHost (0.7f);
}

/** The spectrum displays of the plug-in's window, shown while this lives (made and freed on the
    calling thread, shown and hidden on the message thread): the audio thread feeds their analysers,
    and an analysis thread each reads the rings. */
class ShownSpectra
{
public:
    explicit ShownSpectra (const QVXNodeFrequencyAnalyzer::Analyzers& analyzersToShow) : analyzers (analyzersToShow)
    {
        qvxOnMessageThread ([this]
        {
            display = std::make_unique<juce::Component>();
            for (const auto& analyzer : { analyzers.input, analyzers.output })
                if (analyzer != nullptr)
                    analyzer->setProcessActive (display.get(), { 0, 0, 600, 300 }, true);
        });
    }

    /** Their analysis threads have ended once this returns. */
    ~ShownSpectra()
    {
        qvxOnMessageThread ([this]
        {
            for (const auto& analyzer : { analyzers.input, analyzers.output })
                if (analyzer != nullptr)
                    analyzer->setProcessActive (display.get(), {}, false);
            display.reset();
        });
    }

    const QVXNodeFrequencyAnalyzer::Analyzers analyzers;

private:
    std::unique_ptr<juce::Component> display;
};

/** One attempt: a processor made, prepared at the given oversampling (0 = 1x, 2 = 4x), played across
    a fork. */
Figures playAcrossAFork (int stages)
{
    Figures figures;

    // A host's thread makes and prepares the processor, as JUCE's LV2 wrapper does.
    auto processor = makeAsTheLV2WrapperDoes();
    auto* node = findNode (*processor);
    EXPECT_NE (node, nullptr);
    const auto setModulationOff = [&] (bool off)
    {
        if (node != nullptr)
            node->getPropertyTree().setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, off, nullptr);
    };
    qvxOnMessageThread ([&]
    {
        processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY,
                                                                          stages, nullptr);
        setModulationOff (true);
    });
    processor->setRateAndBufferSizeDetails (rate, maximumBlockSize);
    processor->prepareToPlay (rate, maximumBlockSize);
    EXPECT_EQ (processor->getOversamplingFactor(), 1 << stages);

    // The window's CPU meter and spectrum displays are shown: the audio thread feeds them.
    processor->setCPUProfilingActive (true);
    auto spectra = std::make_unique<ShownSpectra> (node != nullptr ? node->getAnalyzerRecord().getAnalyzers()
                                                                   : QVXNodeFrequencyAnalyzer::Analyzers {});

    const auto forkAt = (juce::int64) rate;
    const auto countFrom = forkAt + (juce::int64) (secondsNotCounted * rate);
    const auto end = forkAt + (juce::int64) (secondsAfterTheFork * rate);
    figures.first.reserve (24);

    // Where the audio thread stops between two blocks (seconds after the fork), and what the test
    // thread does meanwhile.
    int forksAfterTheChild = 0;
    const std::vector<std::pair<double, std::function<void()>>> stops {
        { 0.0, [&] { figures.forked = forkAChild ([] {}); forksAfterTheChild = qvxForksSoFar(); } },
        { knobMovesAt, [&] { qvxOnMessageThread ([&] { moveTheKnob (*processor); }); } },
        { modulationComesOnAt, [&] { qvxOnMessageThread ([&] { setModulationOff (false); }); } }
    };
    std::atomic<int> stopsReached { 0 }, stopsDone { 0 };

    std::thread audio ([&]
    {
        ::pthread_setname_np (::pthread_self(), "fork-audio");
        juce::AudioBuffer<float> noise (2, 4096);
        juce::Random random (1234);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        juce::AudioBuffer<float> buffer (2, maximumBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);   // as JUCE's LV2 wrapper reserves it
        QVXTestPlayHead playHead;
        processor->setPlayHead (&playHead);

        juce::int64 position = 0;
        int bypassLeft = 0;
        size_t nextBypass = 0;

        // What a host sends besides 64-sample blocks of noise on a playing transport: now and then a
        // block of the announced maximum, a note, a burst of controller changes that fills the
        // plug-in's MIDI room, and a run of blocks its own bypass switch hands to the plug-in's bypass
        // (before the fork, and long after it).
        for (int i = 0; position < end; ++i)
        {
            const auto secondsAfter = (double) (position - forkAt) / rate;
            const auto stop = stopsReached.load (std::memory_order_relaxed);
            if (stop < (int) stops.size() && secondsAfter >= stops[(size_t) stop].first)
            {
                stopsReached.store (stop + 1, std::memory_order_release);
                while (stopsDone.load (std::memory_order_acquire) <= stop)
                    std::this_thread::yield();

                // The stack is the host's thread's, which the plug-in cannot keep out of a fork: a
                // thread that goes deeper than before after a fork faults there, in the host's calls
                // as in the plug-in's. Written now, a page of it that an audio call reaches first (in
                // an unoptimised build the first knob move's coefficient pass went one page deeper
                // than the blocks of the first second) is not counted as the plug-in's; nor is a page
                // of the fuzzing build's coverage counters (the first bypass after the fork wrote one).
                qvxWriteTheStack();
                qvxWriteTheCoverageCounters();
            }
            if (i == 50)
            {
                bypassLeft = bypassBlocks;
            }
            else if (nextBypass < std::size (bypassesAfterTheFork) && secondsAfter >= bypassesAfterTheFork[nextBypass])
            {
                bypassLeft = bypassBlocks;
                ++nextBypass;
            }

            const auto length = i % 100 == 99 ? maximumBlockSize : blockSize;
            const auto bypassed = bypassLeft > 0;
            bypassLeft -= bypassed ? 1 : 0;
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);
            for (int channel = 0; channel < 2; ++channel)
                for (int start = 0; start < length; start += blockSize)
                    block.copyFrom (channel, start, noise, channel, (start + i * blockSize) % (4096 - blockSize), blockSize);
            midi.clear();
            if (i % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), 0);
            if (i % 300 == 150)
                for (int event = 0; event < 500; ++event)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + event % 100, event % 128), event % length);
            playHead.set (true, position);

            const auto faulted = qvxPlayCountingPageFaults (*processor, block, midi, bypassed);

            if (position >= countFrom)
            {
                ++figures.calls;
                figures.faults += faulted;
                if (faulted > 0 && figures.first.size() < 24)
                    figures.first.push_back ({ secondsAfter, faulted, length, bypassed });
            }
            else if (position >= forkAt)
            {
                figures.faultsAtTheFork += faulted;
            }

            figures.peak = juce::jmax (figures.peak, block.getMagnitude (0, length));
            position += length;
        }

        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (nullptr);
    });

    for (int stop = 0; stop < (int) stops.size(); ++stop)
    {
        const auto reached = qvxWaitUntil ([&] { return stopsReached.load (std::memory_order_acquire) > stop; }, 600000);
        EXPECT_TRUE (reached) << "the audio thread did not reach " << stops[(size_t) stop].first << " s after the fork";
        if (! reached)
            break;
        stops[(size_t) stop].second();
        stopsDone.store (stop + 1, std::memory_order_release);
    }
    stopsDone.store ((int) stops.size(), std::memory_order_release);
    audio.join();
    figures.otherForks = qvxForksSoFar() - forksAfterTheChild;

    spectra.reset();
    processor.reset();   // on the host's thread, as the wrappers destroy it
    return figures;
}

const auto pageSize = (std::uintptr_t) ::sysconf (_SC_PAGESIZE);

/** Adds the pages that bytes from start reach. */
void addPages (std::set<std::uintptr_t>& pages, const void* start, size_t bytes)
{
    const auto first = reinterpret_cast<std::uintptr_t> (start);
    for (auto page = first / pageSize; page <= (first + bytes - 1) / pageSize; ++page)
        pages.insert (page);
}

long pagesReached (const float* start, size_t count)
{
    std::set<std::uintptr_t> pages;
    addPages (pages, start, count * sizeof (float));
    return (long) pages.size();
}

/** Writes back, as read, one float in each page that count floats from start reach: nothing
    changes, but each page a fork copied faults. */
void writeBackEachPage (const float* start, size_t count)
{
    const auto first = reinterpret_cast<std::uintptr_t> (start);
    const auto end = first + count * sizeof (float);
    for (auto address = first; address < end; address = (address / pageSize + 1) * pageSize)
    {
        auto* value = reinterpret_cast<volatile float*> (address);
        *value = *value;
    }
}

/** Memory the audio thread writes now and then, and how to write back one value in each of its
    pages. */
struct SparselyWritten
{
    juce::String what;
    std::function<void()> writeBack;
    bool keptOutOfForks;   // false: plain heap memory, a fault each page
    long pages;            // that it reaches
};

/** The analysers' rings and every node's parameter slots, the memory the audio thread writes only
    now and then; then plain heap memory as large as a ring's channel, written. */
std::vector<SparselyWritten> findSparselyWritten (TovrenAudioProcessor& processor,
                                                  const QVXNodeFrequencyAnalyzer::Analyzers& analyzers,
                                                  const std::vector<float>& plain)
{
    std::vector<SparselyWritten> found;

    // Each node's slots first: under plain heap memory, a page of them might be shared with another
    // region written here.
    for (auto* node : processor.getAudioGraphManagerInterface()->getNodeProcessors())
    {
        auto& slots = node->getParameterHandler();
        const auto count = slots.getNumSlots();
        if (count == 0)
            continue;

        const auto writeBack = [&slots, count]
        {
            for (int slot = 0; slot < count; ++slot)
            {
                slots.normalisedValues[slot].store (slots.normalisedValues[slot].load());
                slots.modulationOffsets[slot].store (slots.modulationOffsets[slot].load());
            }
        };
        std::set<std::uintptr_t> pages;
        addPages (pages, slots.normalisedValues, (size_t) count * sizeof (float));
        addPages (pages, slots.modulationOffsets, (size_t) count * sizeof (float));
        found.push_back ({ "node " + juce::String (node->getNodeID()) + "'s " + juce::String (count) + " parameter slots",
                           writeBack, true, (long) pages.size() });
    }

    for (const auto& [side, analyzer] : { std::pair { "input", analyzers.input.get() }, { "output", analyzers.output.get() } })
    {
        const auto& fifo = analyzer->getFIFO();
        for (const int channel : { 0, 1 })
        {
            const auto* ring = fifo.getRingChannel (channel);
            const auto size = (size_t) fifo.getRingSize();
            found.push_back ({ juce::String (side) + " analyser's ring, channel " + juce::String (channel),
                               [ring, size] { writeBackEachPage (ring, size); }, true, pagesReached (ring, size) });
        }
    }

    found.push_back ({ "plain heap memory", [&plain] { writeBackEachPage (plain.data(), plain.size()); },
                       false, pagesReached (plain.data(), plain.size()) });
    return found;
}

using FaultCounts = std::array<long, 16>;

/** Right after a fork: writes back each region in turn, counting the page faults of each. Called
    where a stretch of the stack below the caller was written since the fork (qvxWriteTheStack), so
    that its own frames fault nowhere; it keeps no array of its own there, which AddressSanitizer
    would mark on the stack's shadow. */
__attribute__ ((noinline)) void countFaultsWritingBack (const std::vector<SparselyWritten>& regions, FaultCounts& faults)
{
    qvxPageFaultsOfThisThread();
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto before = qvxPageFaultsOfThisThread();
        regions[i].writeBack();
        // Stored once counted: this first write to the caller's frame since the fork faults outside
        // every count.
        faults[i] = qvxPageFaultsOfThisThread() - before;
    }
}
} // namespace

class QVXAudioPagesAfterForkTest : public testing::TestWithParam<int>
{
protected:
    QVXTemporarySupportFolder supportFolder;
};

TEST_P (QVXAudioPagesAfterForkTest, NoAudioCallFaultsFromASecondAfterAFork)
{
    // ThreadSanitizer keeps a shadow of every location a thread writes, written along with it, which
    // forks write-protect too: its pages fault as the program's would (measured: 266 to 1329 faults
    // in the counted calls at 1x, with none of the program's own), and no count here could tell them apart.
    if (QVX_THREAD_SANITIZER)
        GTEST_SKIP() << "ThreadSanitizer's shadow memory faults after a fork with the program's writes";

    const auto stages = GetParam();
    // JUCE's message thread, apart from the host's threads, with JUCE's desktop made, which forks
    // gsettings: here, before anything plays.
    ASSERT_TRUE (qvxOnMessageThread ([] { juce::Desktop::getInstance(); }));
    qvxForksSoFar();

    Figures figures;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        figures = playAcrossAFork (stages);
        std::cout << "[ figures ] " << (1 << stages) << "x, attempt " << attempt << ": " << figures.describe() << "\n";
        if ((figures.faults == 0 && figures.otherForks == 0) || ! figures.forked)
            break;
    }

    ASSERT_TRUE (figures.forked) << "no child could be forked";
    EXPECT_EQ (figures.otherForks, 0) << "something in the process forked while the audio played";
    EXPECT_EQ (figures.faults, 0) << figures.describe();
    EXPECT_GT (figures.peak, 0.01f) << "the effect did not sound";
}

INSTANTIATE_TEST_SUITE_P (Oversampling, QVXAudioPagesAfterForkTest, testing::Values (0, 2),
                          [] (const testing::TestParamInfo<int>& stages) { return std::to_string (1 << stages.param) + "x"; });

class QVXAudioPagesKeptOutOfForksTest : public testing::Test
{
protected:
    QVXTemporarySupportFolder supportFolder;
};

TEST_F (QVXAudioPagesKeptOutOfForksTest, TheAnalysersRingsAndEveryNodesParameterSlotsTakeNoFaultWhenFirstWrittenAfterAFork)
{
    if (QVX_THREAD_SANITIZER)
        GTEST_SKIP() << "ThreadSanitizer's shadow memory faults after a fork with the program's writes";

    auto processor = makeAsTheLV2WrapperDoes();
    auto* node = findNode (*processor);
    ASSERT_NE (node, nullptr);
    processor->setRateAndBufferSizeDetails (rate, maximumBlockSize);
    processor->prepareToPlay (rate, maximumBlockSize);
    const auto analyzers = node->getAnalyzerRecord().getAnalyzers();
    ASSERT_TRUE (analyzers.input != nullptr && analyzers.output != nullptr);

    // A quarter of a second of noise with the spectra shown and a knob moved halfway: the rings and
    // the slots hold what the audio thread wrote there. The displays then close, and their analysis
    // threads end: the rings are the test's to write.
    {
        const ShownSpectra spectra (analyzers);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1234);
        constexpr int blocks = (int) rate / 4 / blockSize;
        for (int i = 0; i < blocks; ++i)
        {
            if (i == blocks / 2)
                qvxOnMessageThread ([&] { moveTheKnob (*processor); });

            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < blockSize; ++sample)
                    block.setSample (channel, sample, 0.5f * (2.0f * random.nextFloat() - 1.0f));
            qvxPlayCountingPageFaults (*processor, block, midi, false);
        }
    }

    std::vector<float> plain ((size_t) analyzers.input->getFIFO().getRingSize(), 0.5f);
    const auto regions = findSparselyWritten (*processor, analyzers, plain);
    FaultCounts faults {};
    ASSERT_LE (regions.size(), faults.size());

    const auto keptOutFaulted = [&]
    {
        for (size_t i = 0; i < regions.size(); ++i)
            if (regions[i].keptOutOfForks && faults[i] != 0)
                return true;
        return false;
    };

    // The system may still move a page now and then (compaction, reclaim): an attempt in which one
    // faulted is made again, and only faults in every attempt fail.
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        faults.fill (0);
        // Right after the fork, before anything else writes there. Nothing on the heap is written
        // until they are all counted: under plain heap memory, such a page might hold some slots.
        const auto forked = forkAChild ([&]
        {
            qvxWriteTheStack();
            qvxWriteTheCoverageCounters();
            countFaultsWritingBack (regions, faults);
        });
        ASSERT_TRUE (forked) << "no child could be forked";

        std::cout << "[ figures ] attempt " << attempt << ", page faults writing back a value in each page after the fork:";
        for (size_t i = 0; i < regions.size(); ++i)
            std::cout << (i == 0 ? " " : ", ") << regions[i].what << " " << faults[i] << " (" << regions[i].pages << " pages)";
        std::cout << "\n";

        if (! keptOutFaulted())
            break;
    }

    for (size_t i = 0; i < regions.size(); ++i)
    {
        if (regions[i].keptOutOfForks)
            EXPECT_EQ (faults[i], 0) << regions[i].what << ": copied by the fork, as plain heap memory is";
        else   // its first and last pages may hold other data, written since the fork
            EXPECT_GE (faults[i], regions[i].pages - 2) << "the count missed pages a fork copied: it could not tell";
    }
}
