#include "framework/ui/views/QVXEffectMorphingLFODisplay.h"

#include "framework/graph/QVXCircularBuffer.h"
#include "tests/support/QVXOverlap.h"
#include "tests/views/QVXPhaserViewsFixture.h"

#include <cmath>
#include <memory>
#include <thread>

class QVXEffectMorphingLFODisplayTest : public QVXPhaserViewsFixture {};

TEST (QVXEffectMorphingLFODisplayPure, QueueValuesMapIntoTheAreaWithAFivePixelMargin)
{
    const juce::Rectangle<int> area (0, 1, 159, 55);
    struct Case { float value; float expectedY; };
    const Case cases[] = { { 1.0f, 6.0f }, { 0.0f, 51.0f }, { 0.5f, 28.5f }, { 0.25f, 39.75f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (QVXEffectMorphingLFODisplay::getYForLfoValue (c.value, area), c.expectedY) << c.value;
}

TEST (QVXEffectMorphingLFODisplayPure, ShiftDropsTheOldestAndKeepsTheLength)
{
    std::deque<float> history { 1.0f, 2.0f, 3.0f };
    QVXEffectMorphingLFODisplay::shiftHistory (history, 4.0f);
    EXPECT_EQ (history, (std::deque<float> { 2.0f, 3.0f, 4.0f }));

    std::deque<float> empty;
    QVXEffectMorphingLFODisplay::shiftHistory (empty, 4.0f);
    EXPECT_EQ (empty.size(), 1u);
}

TEST_F (QVXEffectMorphingLFODisplayTest, ResizeRestartsBothTracesOnTheMiddleLine)
{
    onMessageThread ([&]
    {
        QVXEffectMorphingLFODisplay display (&services);
        display.setBounds (0, 0, 159, 57);
        EXPECT_FLOAT_EQ (display.getMiddleLine(), 1.0f + 5.0f + (55.0f - 10.0f) / 2.0f);
        for (int channel : { 0, 1 })
        {
            ASSERT_EQ (display.getHistory (channel).size(), 159u);
            for (auto y : display.getHistory (channel))
                ASSERT_FLOAT_EQ (y, display.getMiddleLine());
        }

        display.setSize (0, 0);
        EXPECT_TRUE (display.getHistory (0).empty());
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        display.paint (g);
        EXPECT_EQ (countOpaque (image), 0);
    });
}

TEST_F (QVXEffectMorphingLFODisplayTest, EachQueuedBlockScrollsOnePixel)
{
    const float leftValues[] = { 1.0f, 0.0f, 0.75f };
    const float rightValues[] = { 0.0f, 1.0f, 0.25f };
    for (int i = 0; i < 3; ++i)
    {
        node().getRingBuffer (0)->push (leftValues[i]);
        node().getRingBuffer (1)->push (rightValues[i]);
    }

    onMessageThread ([&]
    {
        QVXEffectMorphingLFODisplay display (&services);
        EXPECT_EQ (display.getNodeId(), -1);
        display.setBounds (0, 0, 159, 57);
        display.setNodeId (3);
        const auto image = paintImage (display);
        EXPECT_GT (countOpaque (image), 0);

        const juce::Rectangle<int> area (0, 1, 159, 55);
        const auto& left = display.getHistory (0);
        const auto& right = display.getHistory (1);
        ASSERT_EQ (left.size(), 159u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ (left[156u + (size_t) i], QVXEffectMorphingLFODisplay::getYForLfoValue (leftValues[i], area));
            EXPECT_FLOAT_EQ (right[156u + (size_t) i], QVXEffectMorphingLFODisplay::getYForLfoValue (rightValues[i], area));
        }
        EXPECT_FLOAT_EQ (left[155], display.getMiddleLine());

        // The queues are drained: another frame without audio keeps the picture.
        paintImage (display);
        EXPECT_FLOAT_EQ (display.getHistory (0).back(), QVXEffectMorphingLFODisplay::getYForLfoValue (0.75f, area));
    });
}

TEST_F (QVXEffectMorphingLFODisplayTest, ATraceScrolledFrameByFrameLooksAsOneDrawnWhole)
{
    // Display a is drawn after every few blocks (its picture scrolls and only the changed columns
    // are drawn again); b gets the same blocks and is drawn once, whole. Runs of varied lengths
    // reach both the edge cases (one column, a run longer than the reach) and a full redraw.
    const int runs[] = { 1, 3, 1, 7, 2, 30, 1, 5, 170, 4 };
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        std::vector<std::pair<float, float>> pushed;
        const auto push = [this] (const std::vector<std::pair<float, float>>& values, size_t from)
        {
            for (auto i = from; i < values.size(); ++i)
            {
                node().getRingBuffer (0)->push (values[i].first);
                node().getRingBuffer (1)->push (values[i].second);
            }
        };

        onMessageThread ([&]
        {
            QVXEffectMorphingLFODisplay a (&services), b (&services);
            for (auto* display : { &a, &b })
            {
                display->setBounds (0, 0, 159, 57);
                display->setNodeId (3);
            }
            paintImage (a, scale);

            juce::Random random (17);
            juce::Image last;
            for (const auto run : runs)
            {
                const auto from = pushed.size();
                for (int i = 0; i < run; ++i)
                    pushed.emplace_back (random.nextFloat(), 0.5f + 0.5f * std::sin (0.3f * (float) pushed.size()));
                // At most the queue's worth at a time: a longer run is drawn in pieces.
                for (auto start = from; start < pushed.size(); start += 60)
                {
                    const std::vector<std::pair<float, float>> piece (pushed.begin() + (long) start,
                                                                     pushed.begin() + (long) std::min (start + 60, pushed.size()));
                    push (piece, 0);
                    last = paintImage (a, scale);
                }
            }

            int largest = 0;
            for (size_t start = 0; start < pushed.size(); start += 60)
            {
                push (std::vector<std::pair<float, float>> (pushed.begin() + (long) start, pushed.begin() + (long) std::min (start + 60, pushed.size())), 0);
                ASSERT_TRUE (b.getHistory (0).size() == 159u);
                b.onVBlankCallback();   // takes the values without drawing: b is drawn once, below
            }
            const auto whole = paintImage (b, scale);
            ASSERT_EQ (a.getHistory (0), b.getHistory (0));
            ASSERT_EQ (a.getHistory (1), b.getHistory (1));
            for (int y = 0; y < whole.getHeight(); ++y)
                for (int x = 0; x < whole.getWidth(); ++x)
                {
                    // Premultiplied, as drawn: a faint pixel's own colour magnifies its rounding.
                    const auto p = last.getPixelAt (x, y).getPixelARGB(), q = whole.getPixelAt (x, y).getPixelARGB();
                    largest = std::max ({ largest, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
                }
            // Moved by whole columns, the geometry's float sums round a little differently: each of the
            // four layers (two strokes, two fills) may land a level apart in a pixel.
            EXPECT_LE (largest, 4);
            EXPECT_GT (countOpaque (whole), 0);
        });
        pushed.clear();
    }
}

TEST_F (QVXEffectMorphingLFODisplayTest, MissingOrForeignNodeDrawsNoTrace)
{
    node().getRingBuffer (0)->push (1.0f);
    node().getRingBuffer (1)->push (1.0f);

    for (const int id : { -1, 4 })
        onMessageThread ([&]
        {
            QVXEffectMorphingLFODisplay display (&services);
            display.setNodeId (id);
            display.setBounds (0, 0, 159, 57);
            EXPECT_EQ (countOpaque (paintImage (display)), 0) << id;
        });

    // A graph without a services object at all.
    onMessageThread ([&]
    {
        QVXEffectMorphingLFODisplay display (nullptr);
        display.setNodeId (3);
        display.setBounds (0, 0, 159, 57);
        EXPECT_EQ (countOpaque (paintImage (display)), 0);
    });
    EXPECT_EQ (node().getRingBuffer (0)->getNumFilled(), 1);
}

TEST_F (QVXEffectMorphingLFODisplayTest, OpenedAfterAnOverrunItDrawsTheNewestValuesWhileTheAudioThreadWrites)
{
    auto& left = *node().getRingBuffer (0);
    auto& right = *node().getRingBuffer (1);
    const auto capacity = left.getCapacity();
    ASSERT_EQ (capacity, (int) sampleRate);

    // Block k's values: distinct neighbours, and the right one differs from the left one.
    const auto leftValue = [] (int k) { return (float) (k % 101) / 100.0f; };
    const auto rightValue = [] (int k) { return 1.0f - (float) (k % 37) / 36.0f; };
    int written = 0;
    const auto writeBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i, ++written)
        {
            left.push (leftValue (written));
            right.push (rightValue (written));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    };

    // The window stays closed for more blocks than the queues hold; the first frame comes while the
    // audio thread is between a block's left and right value.
    std::thread closed ([&]
    {
        writeBlocks (capacity + 500);
        left.push (leftValue (written));
    });
    closed.join();
    EXPECT_EQ (left.getNumFilled(), capacity);
    EXPECT_EQ (right.getNumFilled(), capacity);

    // Opened: frames read the queues while the audio thread keeps writing.
    std::unique_ptr<QVXEffectMorphingLFODisplay> display;
    onMessageThread ([&]
    {
        display = std::make_unique<QVXEffectMorphingLFODisplay> (&services);
        display->setBounds (0, 0, 159, 57);
        display->setNodeId (3);
        paintImage (*display);
    });
    QVXOverlap overlap ({ 20000 / 64, 20 });   // runs of 64 blocks, frames
    std::thread audio ([&]
    {
        right.push (rightValue (written++));
        while (overlap.next (0))
            writeBlocks (64);
    });
    while (overlap.next (1))
        onMessageThread ([&] { paintImage (*display); });
    audio.join();
    EXPECT_TRUE (overlap.overlapped());   // not ASSERT_: the display must go on the message thread

    onMessageThread ([&]
    {
        paintImage (*display);
        const juce::Rectangle<int> area (0, 1, 159, 55);
        const auto& leftHistory = display->getHistory (0);
        const auto& rightHistory = display->getHistory (1);
        ASSERT_EQ (leftHistory.size(), 159u);
        for (int column = 0; column < 159; ++column)
        {
            const auto k = written - 159 + column;
            ASSERT_FLOAT_EQ (leftHistory[(size_t) column], QVXEffectMorphingLFODisplay::getYForLfoValue (leftValue (k), area)) << column;
            ASSERT_FLOAT_EQ (rightHistory[(size_t) column], QVXEffectMorphingLFODisplay::getYForLfoValue (rightValue (k), area)) << column;
        }
        display.reset();
    });
    EXPECT_EQ (left.getNumFilled(), 0);
    EXPECT_EQ (right.getNumFilled(), 0);
}

TEST_F (QVXEffectMorphingLFODisplayTest, DrawsOnlyWhileATraceMoves)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    constexpr int width = 40;
    auto display = makeCountedWindow<QVXEffectMorphingLFODisplay> (width, 57, [] (QVXEffectMorphingLFODisplay& d) { d.setNodeId (3); });
    const auto push = [this] (float value, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            node().getRingBuffer (0)->push (value);
            node().getRingBuffer (1)->push (value);
        }
    };

    paintsOverFrames (*display, 3);
    EXPECT_GT (display->counter->requests, 0);   // the traces appear

    // Pushes blocks of one value, then runs frames: the repaints asked for since the push.
    const auto step = [&] (float value, int blocks, int frames)
    {
        return paintsOverFrames (*display, frames, [&] { push (value, blocks); });
    };

    // The LFO bypassed: the middle value scrolls into a trace that already is the middle line.
    EXPECT_EQ (step (0.5f, 4, 2), 0);
    EXPECT_GT (step (0.75f, 1, 3), 0);

    // A held value keeps moving the picture until it fills the whole trace, then stops drawing.
    EXPECT_GT (step (0.75f, width - 2, 3), 0);
    EXPECT_GT (step (0.75f, 1, 3), 0);   // the last column of the middle line scrolls out
    EXPECT_EQ (step (0.75f, 3, 2), 0);

    onMessageThread ([&] { display.reset(); });
}
