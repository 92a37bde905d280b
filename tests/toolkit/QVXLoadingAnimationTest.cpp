#include "framework/ui/toolkit/QVXBlendLines.h"
#include "framework/ui/toolkit/QVXLoadingAnimation.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXParameters.h"
#include "tests/support/QVXToolkitFixture.h"

#include <cmath>
#include <limits>

namespace Colors = QVXInterfaceDefines::Colors;

namespace
{
/** Live values by index; everything else unused. */
class LiveValues : public QVXParameterManagerInterface
{
public:
    QVXParameter* getParameterForID (int) override { return nullptr; }
    // Counts and records each read, so a test can tell a value that was not read from one that was
    // read and ignored. The mapped variant is not counted.
    float getLiveParameterValue (int index) override { ++numReads; lastIndex = index; return value; }
    float getLiveParameterMappedValue (int) override { return value; }
    QVXParameter* getParameterForIdString (juce::String) override { return nullptr; }
    juce::ValueTree getParameterValueTree() override { return {}; }
    juce::ValueTree getParameterSubPresetValueTree (int) override { return {}; }
    void setParameterValueTree (juce::ValueTree, bool) override {}
    void setParameterSubPresetValueTree (juce::ValueTree, int) override {}
    juce::ValueTree& getNodeValueTree (int) override { return tree; }

    float value = 0.0f;
    int numReads = 0;
    int lastIndex = -1;
    juce::ValueTree tree;
};

// An amount of 0 gives the resting colour MONO_400, and 1 gives the full MONO_100.
juce::Colour expectedDot (float amount)
{
    return Colors::MONO_400.interpolatedWith (Colors::MONO_100, amount);
}
} // namespace

class QVXLoadingAnimationTest : public QVXToolkitFixture {};

TEST_F (QVXLoadingAnimationTest, PlacesEightDotsClockwiseFromTheTop)
{
    onMessageThread ([this]
    {
        QVXLoadingAnimation animation (&services);
        EXPECT_FALSE (takesClicks (animation));
        animation.setBounds (0, 0, 100, 100);

        // The ring has its centre at (50, 50) and a radius of 44, half the width less half a dot.
        // Dot 1 lies 45 degrees on, at 50 + 44 * 0.7071 = 81.11 across and 50 - 31.11 = 18.89
        // down.
        EXPECT_EQ (animation.getDotBounds (0), juce::Rectangle<float> (44.0f, 0.0f, 12.0f, 12.0f));
        EXPECT_NEAR (animation.getDotBounds (1).getCentreX(), 81.11f, 0.01f);
        EXPECT_NEAR (animation.getDotBounds (1).getCentreY(), 18.89f, 0.01f);
        const juce::Point<float> quarters[] = { { 94.0f, 50.0f }, { 50.0f, 94.0f }, { 6.0f, 50.0f } };
        for (int i = 0; i < 3; ++i)
            EXPECT_LT (animation.getDotBounds (2 + 2 * i).getCentre().getDistanceFrom (quarters[i]), 1.0e-4f) << 2 + 2 * i;

        // The bar style keeps the dots where they were.
        animation.setStyle (QVXLoadingAnimation::Bar);
        animation.setBounds (0, 0, 60, 20);
        EXPECT_EQ (animation.getDotBounds (0), juce::Rectangle<float> (44.0f, 0.0f, 12.0f, 12.0f));
    });
}

// A dot k places clockwise from the head has the brightness ((k + t) / 8) cubed, where t runs down
// from 1 as the head nears its next step. The head itself always has the full colour.
TEST_F (QVXLoadingAnimationTest, HeadIsBrightestWithACubicTrail)
{
    onMessageThread ([this]
    {
        QVXLoadingAnimation animation (&services);

        animation.setPhase (0.0f);
        EXPECT_EQ (animation.getDotColour (0), Colors::MONO_100);
        EXPECT_EQ (animation.getDotColour (7), Colors::MONO_100);   // (7 + 1) / 8 cubed = 1
        // One place on with t = 1: 2 / 8 = 0.25, and cubed 0.015625.
        EXPECT_EQ (animation.getDotColour (1), expectedDot (0.015625f));

        // One dot lasts 125 units, as 130 / 125 = 1.04. Dot 0 is now seven places on from the
        // head, hence 7.96, and dot 2 one place, hence 1.96.
        animation.setPhase (130.0f);   // b = 1.04: the head is dot 1, t = 0.96
        EXPECT_EQ (animation.getDotColour (1), Colors::MONO_100);
        EXPECT_EQ (animation.getDotColour (0), expectedDot (std::pow (7.96f * 0.125f, 3.0f)));
        EXPECT_EQ (animation.getDotColour (2), expectedDot (std::pow (1.96f * 0.125f, 3.0f)));
    });
}

// The component is never shown, so a frame callback must not move the phase. At 990, ten short of
// a full turn of 8 * 125, an advance would show as a change or a wrap.
TEST_F (QVXLoadingAnimationTest, PhaseStandsStillWhileNotShowing)
{
    onMessageThread ([this]
    {
        QVXLoadingAnimation animation (&services);
        animation.setPhase (990.0f);
        animation.onVBlankCallback();
        EXPECT_FLOAT_EQ (animation.getPhase(), 990.0f);
    });
}

TEST_F (QVXLoadingAnimationTest, GradientLineBlendsFromTheStart)
{
    onMessageThread ([this]
    {
        QVXBlendLines lines (&services);
        const auto colourA = juce::Colour (0xFF0000FF), colourB = juce::Colour (0xFFFF0000);

        const auto stroke = [&] (float amount)
        {
            juce::Image image (juce::Image::ARGB, 101, 3, true);
            juce::Graphics g (image);
            juce::Path line;
            // A height of 1.5 is the middle of pixel row 1, the row sampled below. The line runs
            // on to 101 so that pixel 100 is covered too.
            line.startNewSubPath (0.0f, 1.5f);
            line.lineTo (101.0f, 1.5f);
            lines._paintGradientLine (g, line, { 0.0f, 1.5f }, { 100.0f, 1.5f }, colourA, colourB, amount);
            return image;
        };

        // Red share at the start, middle and end of the line.
        struct Case { float amount; int start, middle, end; };
        // Colour B enters from the start as the amount grows. At 0.25 the middle is still all A,
        // at 0.5 it is an even mix, and at 0.75 it is all B while the end is still A.
        for (const auto c : { Case { 0.0f, 0, 0, 0 }, Case { 0.25f, 255, 0, 0 }, Case { 0.5f, 255, 128, 0 },
                              Case { 0.75f, 255, 255, 0 }, Case { 1.0f, 255, 255, 255 } })
        {
            SCOPED_TRACE (c.amount);
            const auto image = stroke (c.amount);
            EXPECT_NEAR (image.getPixelAt (0, 1).getRed(), c.start, 3);
            EXPECT_NEAR (image.getPixelAt (50, 1).getRed(), c.middle, 3);
            EXPECT_NEAR (image.getPixelAt (100, 1).getRed(), c.end, 3);
        }

        juce::Image untouched (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (untouched);
        // An empty path must draw nothing, even with two different gradient points.
        lines._paintGradientLine (g, juce::Path(), {}, { 10.0f, 0.0f }, colourA, colourB, 0.5f);
        EXPECT_TRUE (opaqueBounds (untouched).isEmpty());
    });
}

TEST_F (QVXLoadingAnimationTest, BlendLinesFollowTheLiveValueOnlyWhileVisible)
{
    LiveValues live;
    services.parameterManager = &live;

    onMessageThread ([this, &live]
    {
        // Declared before the lines that watch it, so it is destroyed after them.
        QVXParameter parameter (&services, 4, QVXParameters::getParameterInfo (4));
        QVXBlendLines lines (&services);
        EXPECT_TRUE (lines.isCallingVBlankCallback());
        EXPECT_FALSE (takesClicks (lines));

        lines.onVBlankCallback();   // no parameter yet: nothing read
        EXPECT_EQ (live.numReads, 0);

        live.value = 0.25f;
        lines.setWatchedParameter (&parameter, 0.25f);
        lines.setVisible (true);
        lines.onVBlankCallback();
        EXPECT_EQ (live.lastIndex, 4);
        EXPECT_FLOAT_EQ (lines.getLastValue(), 0.25f);

        lines.setVisible (false);
        live.value = 0.5f;
        lines.onVBlankCallback();   // read, but a hidden widget keeps its last value
        // One read while visible and one while hidden; the callback before the parameter was set
        // made none.
        EXPECT_EQ (live.numReads, 2);
        EXPECT_FLOAT_EQ (lines.getLastValue(), 0.25f);

        lines.setVisible (true);
        lines.onVBlankCallback();
        EXPECT_FLOAT_EQ (lines.getLastValue(), 0.5f);

        live.value = std::numeric_limits<float>::quiet_NaN();
        lines.onVBlankCallback();
        // NaN is passed on as the last value and not replaced. It equals nothing, itself included,
        // so isnan is needed here.
        EXPECT_TRUE (std::isnan (lines.getLastValue()));
    });

    services.parameterManager = nullptr;
}
