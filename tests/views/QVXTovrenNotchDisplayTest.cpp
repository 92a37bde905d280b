#include "product/QVXTovrenNotchDisplay.h"

#include "framework/dsp/QVXFrequencyAnalyzer.h"
#include "framework/ui/views/QVXEffectMorphingLFODisplay.h"
#include "tests/support/QVXOverlap.h"
#include "tests/views/QVXPhaserViewsFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

class QVXTovrenNotchDisplayTest : public QVXPhaserViewsFixture
{
protected:
    /** The display's own drawing, without the pad over it. */
    static juce::Image paintOwn (QVXTovrenNotchDisplay& display)
    {
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        display.paint (g);
        return image;
    }

    /** A 458 x 158 display of the main node in a desktop window, so it counts as showing. */
    std::unique_ptr<QVXTovrenNotchDisplay> makeShownDisplay()
    {
        std::unique_ptr<QVXTovrenNotchDisplay> display;
        onMessageThread ([&]
        {
            display = std::make_unique<QVXTovrenNotchDisplay> (&services);
            display->setNode (&node());
            display->setBounds (0, 0, 458, 158);
            display->addToDesktop (0);
            display->setVisible (true);
        });
        return display;
    }

    /** Pixels that differ between two images of one size (the analysers stay idle here: the display
        is never registered, so only the response curves can change). */
    static int countDifferent (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    }

    static bool analysersRunning (QVXTovrenNode& target)
    {
        const auto present = target.getAnalyzerRecord().getAnalyzers();
        return present.input != nullptr && present.input->isProcessActive()
            && present.output != nullptr && present.output->isProcessActive();
    }

    static bool analysersStopped (QVXTovrenNode& target)
    {
        const auto present = target.getAnalyzerRecord().getAnalyzers();
        return (present.input == nullptr || ! present.input->isProcessActive())
            && (present.output == nullptr || ! present.output->isProcessActive());
    }
};

TEST (QVXTovrenNotchDisplayPure, MagnitudeMapsToHeightFromPlus36ToMinus28Decibels)
{
    constexpr float h = 158.0f;
    const auto fromDecibels = [] (float db) { return std::pow (10.0f, db / 20.0f); };
    struct Case { float magnitude; float expectedY; };
    const Case cases[] = {
        { 1.0f, 0.5625f * (h + 1.0f) },                  // 0 dB
        { fromDecibels (36.0f), 0.0f },                   // top edge
        { fromDecibels (60.0f), 0.0f },                   // louder stays at the top
        { fromDecibels (-28.0f), h + 1.0f },              // one pixel under the bottom
        { fromDecibels (-36.0f), 1.01f * (h + 1.0f) },    // clamped
        { fromDecibels (-60.0f), 1.01f * (h + 1.0f) },    // a deep notch lies below the bottom
        { 0.0f, 1.01f * (h + 1.0f) },
        { -1.0f, 1.01f * (h + 1.0f) },
        { fromDecibels (18.0f), 0.25f * 1.125f * (h + 1.0f) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (QVXTovrenNotchDisplay::getYForMagnitude (c.magnitude, h), c.expectedY, 1.0e-3f) << c.magnitude;
}

TEST (QVXTovrenNotchDisplayPure, FrequencyPointsSpanTheLogAxisTwoToFourPerPixel)
{
    constexpr float w = 458.0f;
    const auto points = QVXTovrenNotchDisplay::makeFrequencyPoints (w, 20.0f, 20000.0f);

    ASSERT_GE (points.size(), (size_t) (2 * w));
    EXPECT_LE (points.size(), (size_t) (4 * w + 1));
    EXPECT_FLOAT_EQ (points.front().x, 0.0f);
    EXPECT_FLOAT_EQ (points.front().frequency, 20.0f);
    EXPECT_NEAR (points[1].x, 0.5f, 1.0e-6f);
    EXPECT_LE (points.back().x, w);
    EXPECT_GT (points.back().x, w - 0.3f);
    EXPECT_NEAR (points.back().frequency, 20000.0f, 20000.0f * 0.003f);

    for (size_t i = 1; i < points.size(); ++i)
    {
        ASSERT_GT (points[i].x, points[i - 1].x);
        ASSERT_GT (points[i].frequency, points[i - 1].frequency);
    }

    // Each point's frequency is the axis' value at its x: the middle of the width is ~1 kHz.
    for (const auto& p : points)
    {
        const auto l = (std::pow (1000.0f, p.x / w) - 1.0f) / 999.0f;
        ASSERT_NEAR (p.frequency, 20.0f + l * 19980.0f, 0.01f);
    }
}

TEST (QVXTovrenNotchDisplayPure, ZeroOrNegativeWidthBuildsNoPoints)
{
    for (const auto width : { 0.0f, -3.0f })
        EXPECT_TRUE (QVXTovrenNotchDisplay::makeFrequencyPoints (width, 20.0f, 20000.0f).empty()) << width;
}

TEST_F (QVXTovrenNotchDisplayTest, UnpreparedNodeShowsOnlyTheFrameAndStartsNoAnalyser)
{
    auto& unprepared = makeRig();
    unprepared.node->releaseResources();   // on the test thread, no message loop involved: deleted at once
    ASSERT_FALSE (unprepared.node->isPrepared());

    onMessageThread ([&]
    {
        QVXTovrenNotchDisplay display (&services);
        display.setNode (unprepared.node.get());
        display.setBounds (0, 0, 458, 158);
        display.onVBlankCallback();
        EXPECT_EQ (countOpaque (paintOwn (display)), 0);   // the pad, a child, still draws its handle
    });
    EXPECT_EQ (unprepared.node->getAnalyzerRecord().getAnalyzers().input, nullptr);
}

TEST_F (QVXTovrenNotchDisplayTest, DrawsSpectraAndBothResponseCurvesWhilePrepared)
{
    onMessageThread ([&]
    {
        QVXTovrenNotchDisplay display (&services);
        display.setNode (&node());
        display.setBounds (0, 0, 458, 158);
        EXPECT_EQ (display.getFrequencyPoints().size(), QVXTovrenNotchDisplay::makeFrequencyPoints (458.0f, 20.0f, 20000.0f).size());

        auto audio = noise (48000 / 4, 7);
        render (node(), audio);

        const auto image = paintImage (display);
        int pink = 0, blue = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                pink += (c.getAlpha() > 200 && c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 190) ? 1 : 0;
                blue += (c.getAlpha() > 200 && c.getBlue() > 200 && c.getRed() < 120) ? 1 : 0;
            }
        EXPECT_GT (pink + blue, 100);

        // Nothing outside the rounded corners.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (457, 157).getAlpha(), 0);
    });
}

TEST_F (QVXTovrenNotchDisplayTest, ComputesTheCurvesOnlyForANewResponseSizeOrNode)
{
    mainRig->makeStatic();
    auto audio = noise (48000, 3);
    render (node(), audio);   // the parameter ramps settle

    onMessageThread ([&]
    {
        QVXTovrenNotchDisplay display (&services);
        display.setNode (&node());
        display.setBounds (0, 0, 458, 158);

        // Frames without a new response draw the same curves without computing them again.
        const auto first = paintOwn (display);
        ASSERT_EQ (display.getNumCurveBuilds(), 1);
        auto quiet = noise (4 * blockSize, 4);
        render (node(), quiet);   // audio, but the same response
        const auto again = paintOwn (display);
        EXPECT_EQ (display.getNumCurveBuilds(), 1);
        EXPECT_EQ (countDifferent (first, again), 0);

        // A new centre: the next frame computes and shows the moved notches.
        mainRig->set (Slot::CenterFreq, 3000.0f);
        auto moving = noise (48000 / 4, 5);
        render (node(), moving);
        const auto moved = paintOwn (display);
        EXPECT_EQ (display.getNumCurveBuilds(), 2);
        EXPECT_GT (countDifferent (first, moved), 100);

        // A new width or node always computes.
        display.setBounds (0, 0, 300, 158);
        paintOwn (display);
        EXPECT_EQ (display.getNumCurveBuilds(), 3);
        display.setNode (&node());
        paintOwn (display);
        EXPECT_EQ (display.getNumCurveBuilds(), 4);
    });
}

TEST_F (QVXTovrenNotchDisplayTest, RegistersWhileShowingAndDeregistersWhenHiddenOrDestroyed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    auto display = makeShownDisplay();
    onMessageThread ([&] { display->onVBlankCallback(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    onMessageThread ([&] { display->setVisible (false); display->onVBlankCallback(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return analysersStopped (node()); }));

    onMessageThread ([&] { display->setVisible (true); display->onVBlankCallback(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    onMessageThread ([&] { display.reset(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return analysersStopped (node()); }));
}

TEST_F (QVXTovrenNotchDisplayTest, ReleaseOffTheMessageThreadAndRepreparingWhileShown)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    auto display = makeShownDisplay();
    onMessageThread ([&] { display->onVBlankCallback(); });
    ASSERT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    // A host thread releases while frames keep coming on the message thread: the frames go on until
    // the release is done (releases after the first find nothing left to release).
    QVXOverlap overlap ({ 1, 5 });   // releases, frames
    std::thread host ([&]
    {
        while (overlap.next (0))
            node().releaseResources();
    });
    while (overlap.next (1))
        onMessageThread ([&] { display->onVBlankCallback(); paintImage (*display); });
    host.join();
    EXPECT_TRUE (overlap.overlapped());
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    EXPECT_FALSE (node().isPrepared());
    EXPECT_EQ (node().getAnalyzerRecord().getAnalyzers().input, nullptr);
    onMessageThread ([&] { display->onVBlankCallback(); EXPECT_EQ (countOpaque (paintOwn (*display)), 0); });

    // Prepared again, the display takes the new analysers at its next frame.
    onMessageThread ([&] { node().prepareToPlay (sampleRate, blockSize); display->onVBlankCallback(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));
    onMessageThread ([&] { display.reset(); });
}

TEST_F (QVXTovrenNotchDisplayTest, AHostRepreparingAtOtherRatesWhileFramesArePaintedThenShowsTheNewData)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    // The panel's two displays that read what a prepare replaces: the analysers and the LFO queues.
    auto display = makeShownDisplay();
    std::unique_ptr<QVXEffectMorphingLFODisplay> lfo;
    onMessageThread ([&]
    {
        lfo = std::make_unique<QVXEffectMorphingLFODisplay> (&services);
        lfo->setBounds (0, 0, 159, 57);
        lfo->setNodeId (3);
        display->onVBlankCallback();
    });
    ASSERT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    // A host changing the sample rate over and over on its own thread, playing a little at each rate,
    // while the message thread keeps drawing frames.
    constexpr double rates[] = { 44100.0, 96000.0, 48000.0 };
    QVXOverlap overlap ({ 200, 20 });   // preparations, frames
    std::thread host ([&]
    {
        const auto audio = noise (2 * blockSize, 11);
        while (overlap.next (0))
        {
            node().prepareToPlay (rates[overlap.steps (0) % 3], blockSize);
            auto block = audio;
            render (node(), block);
        }
    });
    while (overlap.next (1))
    {
        onMessageThread ([&]
        {
            display->onVBlankCallback();
            paintImage (*display);
            paintImage (*lfo);
        });
    }
    host.join();
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_TRUE (overlap.overlapped());   // not ASSERT_: the displays must go on the message thread
    const auto finalRate = rates[std::max (0, overlap.steps (0) - 1) % 3];

    // The next frame takes the last preparation's analysers and draws what they analyse.
    onMessageThread ([&] { display->onVBlankCallback(); });
    const auto present = node().getAnalyzerRecord().getAnalyzers();
    ASSERT_NE (present.input, nullptr);
    EXPECT_EQ (display->getAnalyzers().input, present.input);
    EXPECT_EQ (display->getAnalyzers().output, present.output);
    EXPECT_EQ (present.input->getSampleRate(), finalRate);
    ASSERT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    auto audio = noise ((int) finalRate / 2, 12);
    render (node(), audio);
    ASSERT_TRUE (qvxWaitUntil ([&] { return present.input->getNumFramesAnalysed() > 0 && present.output->getNumFramesAnalysed() > 0; }));
    onMessageThread ([&]
    {
        paintImage (*display);
        for (auto* analyser : { present.input.get(), present.output.get() })
        {
            const juce::ScopedLock lock (analyser->getPathLock());
            EXPECT_FALSE (analyser->getOutline().isEmpty());
        }

        // The LFO trace ends on the value of the last block played.
        paintImage (*lfo);
        EXPECT_FLOAT_EQ (lfo->getHistory (0).back(), QVXEffectMorphingLFODisplay::getYForLfoValue (node().getPhaser().getLfoValue (0) + 0.5f, { 0, 1, 159, 55 }));
        EXPECT_EQ (node().getRingBuffer (0)->getNumFilled(), 0);

        lfo.reset();
        display.reset();
    });
}

TEST_F (QVXTovrenNotchDisplayTest, DrawsOnlyTheFramesInWhichASpectrumOrTheResponseMoved)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    auto display = makeCountedWindow<QVXTovrenNotchDisplay> (458, 158, [this] (QVXTovrenNotchDisplay& d) { d.setNode (&node()); });
    paintsOverFrames (*display, 1);
    EXPECT_GT (display->counter->requests, 0);   // shown, it draws
    ASSERT_TRUE (qvxWaitUntil ([&] { return analysersRunning (node()); }));

    // No audio: once the analysers' first outlines are drawn nothing moves, and nothing is drawn.
    ASSERT_TRUE (qvxWaitUntil ([&] { return paintsOverFrames (*display, 5) == 0; }));
    EXPECT_EQ (paintsOverFrames (*display, 5), 0);

    // A block moves the LFO, so the response and the spectra: the next frames draw them.
    auto audio = noise (blockSize, 3);
    EXPECT_GT (paintsOverFrames (*display, 1, [&] { render (node(), audio); }), 0);

    onMessageThread ([&] { display.reset(); });
}
