#include "framework/dsp/QVXFrequencyAnalyzer.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
    // Displays live on the message thread, as the notch display does; the analyser only keys on them.
    struct QVXFrequencyAnalyzerTest : public testing::Test
    {
        QVXFrequencyAnalyzerTest()
        {
            QVXTestMessageThread::get().run ([this]
            {
                for (auto& display : displays)
                    display = std::make_unique<juce::Component>();
            });
        }

        ~QVXFrequencyAnalyzerTest() override
        {
            analyzer.reset();
            QVXTestMessageThread::get().run ([this] { for (auto& display : displays) display.reset(); });
        }

        std::unique_ptr<QVXFrequencyAnalyzer> makeAnalyzer (double sampleRate)
        {
            auto made = std::make_unique<QVXFrequencyAnalyzer> (nullptr);
            made->setDecibelRange (-96.0f, 6.0f);
            made->prepareToPlay (sampleRate);
            made->setHzRange (20.0f, 20000.0f, 3.0f);
            return made;
        }

        void setActive (int display, bool active, juce::Rectangle<int> area = { 0, 0, 1000, 300 })
        {
            ASSERT_TRUE (QVXTestMessageThread::get().run ([&] { analyzer->setProcessActive (displays[(size_t) display].get(), area, active); }));
        }

        // Pushes a sine on both channels from a thread of its own, the way the audio thread would.
        void feedSine (double hz, float amplitude, int numSamples, int blockSize = 256)
        {
            std::thread feeder ([&]
            {
                const double w = 2.0 * juce::MathConstants<double>::pi * hz / analyzer->getSampleRate();
                std::vector<float> block ((size_t) blockSize);
                for (int done = 0; done < numSamples; done += blockSize)
                {
                    for (int i = 0; i < blockSize; ++i)
                        block[(size_t) i] = amplitude * (float) std::sin (w * (double) (done + i + fedSamples));
                    analyzer->pushBlock (block.data(), block.data(), blockSize);
                }
            });
            feeder.join();
            fedSamples += numSamples;
        }

        // Frames are serial and each takes one hop: feeding a known amount gives a known count.
        bool waitForFrames (int count)
        {
            return qvxWaitUntil ([this, count] { return analyzer->getNumFramesAnalysed() >= count; }, 5000);
        }

        bool waitForNewOutline()
        {
            return qvxWaitUntil ([this] { return analyzer->isNewPathAvailable(); }, 5000);
        }

        std::array<std::unique_ptr<juce::Component>, 2> displays;
        std::unique_ptr<QVXFrequencyAnalyzer> analyzer;
        long fedSamples = 0;
    };
}

TEST_F (QVXFrequencyAnalyzerTest, SizesItsWindowRingAndBinsForTheSampleRate)
{
    struct Case { double rate; int window; int fft; int hop; int ring; int bins; };

    for (const auto& c : { Case { 44100.0, 3763, 4096, 1254, 11954, 1858 }, Case { 48000.0, 4096, 4096, 1365, 12287, 1707 },
                           Case { 88200.0, 7526, 8192, 2508, 23908, 1858 }, Case { 96000.0, 8192, 8192, 2730, 24574, 1707 },
                           Case { 192000.0, 16384, 16384, 5461, 49151, 1707 } })
    {
        SCOPED_TRACE (c.rate);
        analyzer = makeAnalyzer (c.rate);
        EXPECT_EQ (analyzer->getWindowSize(), c.window);
        EXPECT_EQ (analyzer->getFFTSize(), c.fft);
        EXPECT_EQ (analyzer->getFIFO().getHopSize(), c.hop);
        EXPECT_EQ (analyzer->getFIFO().getRingSize(), c.ring);
        EXPECT_EQ (analyzer->getBinsShown(), c.bins);
        EXPECT_EQ (analyzer->getFFT().getSize(), c.fft);
        EXPECT_FALSE (analyzer->isProcessActive());
    }
}

TEST_F (QVXFrequencyAnalyzerTest, PreparingAgainAtTheSameRateKeepsTheSetupButEmptiesTheRing)
{
    analyzer = makeAnalyzer (48000.0);
    const auto* fifo = &analyzer->getFIFO();
    const auto* fft = &analyzer->getFFT();
    setActive (0, true);
    feedSine (1000.0, 0.5f, 1000);

    analyzer->prepareToPlay (48000.0);
    EXPECT_EQ (&analyzer->getFIFO(), fifo);
    EXPECT_EQ (&analyzer->getFFT(), fft);
    EXPECT_EQ (analyzer->getFIFO().getNumQueued(), 0);
    EXPECT_TRUE (analyzer->isProcessActive());   // a running analysis goes on

    analyzer->prepareToPlay (96000.0);
    EXPECT_EQ (analyzer->getFFTSize(), 8192);
}

TEST_F (QVXFrequencyAnalyzerTest, RingDropsWhatDoesNotFitAndKeepsOneSlotFree)
{
    QVXFrequencyAnalyzer::QVXFrequencyAnalyzerFIFO fifo (4096, 4096, 3);
    ASSERT_EQ (fifo.getRingSize(), 12287);
    std::vector<float> block (20000, 0.25f);

    EXPECT_EQ (fifo.processBlock (block.data(), block.data(), 20000), 12286);
    EXPECT_EQ (fifo.getNumQueued(), 12286);
    EXPECT_EQ (fifo.processBlock (block.data(), block.data(), 10), 0);
    EXPECT_EQ (fifo.processBlock (block.data(), nullptr, 0), 0);
}

TEST_F (QVXFrequencyAnalyzerTest, ThreadRunsWhileAnyRegisteredDisplayIsActive)
{
    analyzer = makeAnalyzer (48000.0);

    setActive (0, false);
    EXPECT_FALSE (analyzer->isProcessActive());

    setActive (0, true);
    EXPECT_TRUE (analyzer->isProcessActive());
    setActive (0, true);                       // again: still one running thread
    setActive (1, true);
    setActive (0, false);
    EXPECT_TRUE (analyzer->isProcessActive()); // display 1 still watches

    feedSine (375.0, 1.0f, 20000);
    ASSERT_TRUE (waitForNewOutline());

    setActive (1, false);
    EXPECT_FALSE (analyzer->isProcessActive());
    const juce::ScopedLock lock (analyzer->getPathLock());
    EXPECT_TRUE (analyzer->getOutline().isEmpty());   // a display that paints now draws nothing
}

TEST_F (QVXFrequencyAnalyzerTest, FullScaleSineOnItsOwnColumnReadsMinusSixDecibels)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true, { 0, 0, 1000, 300 });

    // Bin 32 at 48 kHz / 4096 points: 375 Hz, low enough on a 1000-pixel axis to get a column alone.
    // 12000 samples fit the ring at once and make (12000 - 4096) / 1365 + 1 = 6 frames.
    feedSine (375.0, 1.0f, 12000, 250);
    ASSERT_TRUE (waitForFrames (6));

    const auto peaks = analyzer->getPeaks();
    EXPECT_NEAR (20.0f * std::log10 (peaks[32] / 4096.0f), -6.02f, 0.05f);

    const auto bins = analyzer->getBinsPerColumn();
    const auto ys = analyzer->getColumnY();
    int firstBin = 0;
    size_t column = 0;
    while (firstBin + bins[column] <= 32)
        firstBin += bins[column++];
    ASSERT_EQ (firstBin, 32);
    ASSERT_EQ (bins[column], 1);

    const float expectedY = 300.0f - 300.0f * (-6.02f + 96.0f) / 102.0f;
    EXPECT_NEAR (ys[column], expectedY, 0.3f);
    EXPECT_NEAR (ys[column + 40], 300.0f + 300.0f * 6.0f / 102.0f, 20.0f);   // far from the tone: the floor

    // The outline encloses the spectrum: from the frame's bottom corner up to the tone's column.
    const float toneX = analyzer->getColumnX()[column];   // before the path lock: data, then path
    const juce::ScopedLock lock (analyzer->getPathLock());
    const auto outlineBounds = analyzer->getOutline().getBounds();
    const float radius = 20.0f;   // ceil (1000 / 50)
    EXPECT_NEAR (outlineBounds.getX(), -2.0f * radius, 0.5f);
    EXPECT_NEAR (outlineBounds.getRight(), 1000.0f + 2.0f * radius, 0.5f);
    EXPECT_NEAR (outlineBounds.getBottom(), 300.0f + 2.0f * radius, 0.5f);
    EXPECT_LT (outlineBounds.getY(), expectedY + 20.0f);
    EXPECT_TRUE (analyzer->getOutline().contains (toneX, expectedY + 10.0f));
}

TEST_F (QVXFrequencyAnalyzerTest, PeaksFallBySevenTenthsPerFrameOfSilence)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true);
    feedSine (375.0, 1.0f, 12000, 250);
    ASSERT_TRUE (waitForFrames (6));

    // Three hops of silence push the tone out of the window; from then on every hop is one frame.
    std::vector<float> previous;
    const int hop = analyzer->getFIFO().getHopSize();
    for (int frame = 0; frame < 6; ++frame)
    {
        feedSine (375.0, 0.0f, hop, hop);
        ASSERT_TRUE (waitForFrames (7 + frame)) << frame;

        const auto peaks = analyzer->getPeaks();
        if (frame >= 3)
        {
            EXPECT_NEAR (peaks[32], 0.7f * previous[32], 1.0e-3f * previous[32]) << frame;
        }
        previous = peaks;
    }
}

TEST_F (QVXFrequencyAnalyzerTest, SilenceAnnouncesNoNewOutlineUntilSoundReturns)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true);

    // Six frames of silence: the first outline (the floor) is announced once.
    feedSine (375.0, 0.0f, 12000, 250);
    ASSERT_TRUE (waitForFrames (6));
    ASSERT_TRUE (analyzer->isNewPathAvailable());
    analyzer->clearNewPathFlag();

    // More silence is still analysed, but the picture stays as it is: nothing for a display to take.
    const int hop = analyzer->getFIFO().getHopSize();
    feedSine (375.0, 0.0f, 3 * hop, hop);
    ASSERT_TRUE (waitForFrames (9));
    EXPECT_FALSE (analyzer->isNewPathAvailable());

    // A hop of sound after the silence is analysed and announced at once.
    feedSine (375.0, 1.0f, hop, hop);
    ASSERT_TRUE (waitForFrames (10));
    EXPECT_TRUE (analyzer->isNewPathAvailable());
    EXPECT_GT (analyzer->getPeaks()[32], 0.0f);
}

TEST_F (QVXFrequencyAnalyzerTest, LongSilenceBringsThePeaksToRestAtZeroAndSoundStillShows)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true);
    feedSine (375.0, 1.0f, 12000, 250);
    ASSERT_TRUE (waitForFrames (6));
    const auto before = analyzer->getNumFramesAnalysed();

    // Decaying by 0.7 alone, a peak would stop at the smallest subnormal and never reach zero.
    const int hop = analyzer->getFIFO().getHopSize();
    for (int frame = 1; frame <= 250; ++frame)
    {
        feedSine (375.0, 0.0f, hop, hop);
        ASSERT_TRUE (waitForFrames (before + frame)) << frame;
    }
    const auto peaks = analyzer->getPeaks();
    EXPECT_TRUE (std::all_of (peaks.begin(), peaks.end(), [] (float p) { return p == 0.0f; }));
    const auto restingColumns = analyzer->getColumnY();
    analyzer->clearNewPathFlag();

    // Frames at rest still count, and leave the columns and the picture as they were.
    feedSine (375.0, 0.0f, 3 * hop, hop);
    ASSERT_TRUE (waitForFrames (before + 253));
    EXPECT_EQ (analyzer->getColumnY(), restingColumns);
    EXPECT_FALSE (analyzer->isNewPathAvailable());

    feedSine (375.0, 1.0f, hop, hop);
    ASSERT_TRUE (waitForFrames (before + 254));
    EXPECT_TRUE (analyzer->isNewPathAvailable());
    EXPECT_GT (analyzer->getPeaks()[32], 0.0f);
    EXPECT_NE (analyzer->getColumnY(), restingColumns);
}

TEST_F (QVXFrequencyAnalyzerTest, FeedingNeverWaitsForTheAnalysisThread)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true);

    // Holding the path lock stalls the analysis thread inside a frame; the feeder must not notice.
    juce::WaitableEvent fed;
    {
        const juce::ScopedLock stall (analyzer->getPathLock());
        std::thread feeder ([&]
        {
            std::vector<float> block (512, 0.5f);
            for (int i = 0; i < 2000; ++i)   // about 21 s of audio, far more than the ring holds
                analyzer->pushBlock (block.data(), block.data(), 512);
            fed.signal();
        });
        EXPECT_TRUE (fed.wait (10000));
        feeder.join();
        EXPECT_EQ (analyzer->getFIFO().getNumQueued() >= analyzer->getFIFO().getRingSize() - 1 - analyzer->getFIFO().getHopSize(), true);
    }

    setActive (0, false);
}

TEST_F (QVXFrequencyAnalyzerTest, RegistrationFromSeveralThreadsWhileFeedingIsSafe)
{
    analyzer = makeAnalyzer (44100.0);
    QVXOverlap overlap ({ 50, 50, 50 });   // blocks fed, a worker's registrations, the message thread's

    std::thread feeder ([&]
    {
        std::vector<float> block (128, 0.1f);
        while (overlap.next (0))
            analyzer->pushBlock (block.data(), block.data(), 128);
    });

    std::thread toggler ([&]
    {
        while (overlap.next (1))
        {
            const auto i = overlap.steps (1) % 50;
            analyzer->setProcessActive (displays[1].get(), { 0, 0, 400 + i, 200 }, i % 2 == 0);
        }
    });

    while (overlap.next (2))
    {
        const auto i = overlap.steps (2) % 50;
        setActive (0, i % 3 != 0, { 0, 0, 600 - i, 250 });
    }

    toggler.join();
    feeder.join();
    EXPECT_TRUE (overlap.overlapped());
    setActive (0, false);
    analyzer->setProcessActive (displays[1].get(), {}, false);

    EXPECT_FALSE (analyzer->isProcessActive());
}

TEST_F (QVXFrequencyAnalyzerTest, DisplayTooNarrowForTwoColumnsGetsNoOutline)
{
    analyzer = makeAnalyzer (48000.0);
    setActive (0, true, { 0, 0, 0, 100 });
    feedSine (1000.0, 1.0f, 20000);
    ASSERT_TRUE (waitForNewOutline());

    EXPECT_EQ (analyzer->getNumColumns(), 1);
    const juce::ScopedLock lock (analyzer->getPathLock());
    EXPECT_TRUE (analyzer->getOutline().isEmpty());
}
