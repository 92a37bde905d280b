/*
 * Checks a CPU load meter with made-up readings: most tests write a value into the shared services
 * object, call the meter's frame callback by hand, and then look at the stored load or at the
 * pixels of an off-screen paint. A reading reaches the meter through that callback, so the order
 * is reading, callback, paint. The last test drives the meter through a developer setting and a
 * message bus instead, and watches the shared flag that says whether the load is being measured.
 * Meter objects are created, used and destroyed inside onMessageThread.
 */
#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/ui/toolkit/QVXCPUMeter.h"
#include "tests/support/QVXToolkitFixture.h"

#include <cmath>

namespace Colors = QVXInterfaceDefines::Colors;

class QVXCPUMeterTest : public QVXToolkitFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first; both profiling switches must be on before a test builds its
        // meter, because a meter takes its starting state from them.
        QVXToolkitFixture::SetUp();
        globalInfo.devFeaturesMode = true;
        globalInfo.setDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, true);
    }

    // Counts as a real paint for the meter: painting moves the held peak on, so two calls after
    // one reading can give different bars.
    static juce::Image paintMeter (QVXCPUMeter& meter)
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paint (g);
        return image;
    }

    /** The bar's right end: the first column whose top row is the empty track colour. */
    static int barEnd (const juce::Image& image)
    {
        // The two outermost columns on each side are skipped. A bar that covers every column
        // looked at finds no track colour and reads as the full width.
        for (int x = 2; x < image.getWidth() - 2; ++x)
            if (image.getPixelAt (x, 1) == Colors::MONO_800)
                return x;
        return image.getWidth();
    }
};

TEST_F (QVXCPUMeterTest, RepaintsOnlyWhenTheLoadMovedByMoreThanOnePercent)
{
    onMessageThread ([this]
    {
        QVXCPUMeter meter (&services);
        ASSERT_TRUE (meter.isProfilingOn());

        struct Step { float reading, stored; };
        // The distance is measured from the stored load, not from the reading before. 0.309 is
        // 0.009 away from 0.300 and is dropped; 0.311 is only 0.002 above 0.309 but 0.011 above
        // 0.300, so it is stored. Slow drift therefore cannot go unnoticed for long.
        for (const auto step : { Step { 0.300f, 0.300f }, Step { 0.305f, 0.300f }, Step { 0.309f, 0.300f },
                                 Step { 0.311f, 0.311f }, Step { 0.0f, 0.0f } })
        {
            SCOPED_TRACE (step.reading);
            services.cpuUsage = step.reading;
            meter.onVBlankCallback();
            EXPECT_FLOAT_EQ (meter.getLatestLoad(), step.stored);
        }
    });
}

TEST_F (QVXCPUMeterTest, PaintShowsTheHigherOfThisAndThePreviousReading)
{
    onMessageThread ([this]
    {
        QVXCPUMeter meter (&services);
        // At a width of 100 one pixel is one percent, so the bar ends below can be read as loads.
        meter.setBounds (0, 0, 100, 16);

        services.cpuUsage = 0.40f;
        meter.onVBlankCallback();
        EXPECT_NEAR (barEnd (paintMeter (meter)), 40, 1);

        services.cpuUsage = 0.20f;
        meter.onVBlankCallback();
        EXPECT_NEAR (barEnd (paintMeter (meter)), 40, 1);   // the peak stays one more paint
        EXPECT_NEAR (barEnd (paintMeter (meter)), 20, 1);

        services.cpuUsage = 1.2f;   // over budget: a full red bar
        meter.onVBlankCallback();
        const auto full = paintMeter (meter);
        EXPECT_EQ (barEnd (full), 100);
        EXPECT_EQ (full.getPixelAt (50, 1), Colors::RED_100);
    });
}

TEST_F (QVXCPUMeterTest, BarColourTurnsFromPurpleToRedAboveThreeQuarters)
{
    const auto mix = [] (float amount) { return Colors::PURPS_200.interpolatedWith (Colors::RED_100, amount); };
    struct Case { float load; juce::Colour expected; };
    // The blend starts at 0.75 and follows a quarter sine. 0.875 is halfway to 1.0, so the amount
    // is sin (0.5 * pi / 2) = sin (pi / 4), about 0.71 rather than 0.5. Loads above 1.0 stay at
    // full red.
    for (const auto c : { Case { 0.0f, Colors::PURPS_200 }, Case { 0.74f, Colors::PURPS_200 }, Case { 0.75f, Colors::PURPS_200 },
                          Case { 0.875f, mix (std::sin (juce::MathConstants<float>::pi / 4.0f)) },
                          Case { 1.0f, Colors::RED_100 }, Case { 1.2f, Colors::RED_100 } })
    {
        SCOPED_TRACE (c.load);
        const auto colour = QVXCPUMeter::getBarColour (c.load);
        EXPECT_NEAR (colour.getRed(), c.expected.getRed(), 2);
        EXPECT_NEAR (colour.getGreen(), c.expected.getGreen(), 2);
        EXPECT_NEAR (colour.getBlue(), c.expected.getBlue(), 2);
    }
}

TEST_F (QVXCPUMeterTest, InformationListReadsRateBlockAndLatencyWithMillisecondsOnlyOnceARateIsKnown)
{
    // 128 samples / 48000 Hz = 2.67 ms, shown with one decimal as 2.7.
    EXPECT_EQ (QVXCPUMeter::getInformationTexts (48000.0, 512, 128),
               (juce::StringArray { "Sample rate: 48000 Hz", "Block size: 512 samples", "Latency: 128 samples (2.7 ms)" }));
    EXPECT_EQ (QVXCPUMeter::getInformationTexts (44100.4, 64, 0)[0], "Sample rate: 44100 Hz");
    // With a rate of 0 there is nothing to divide by, so the milliseconds are left out.
    EXPECT_EQ (QVXCPUMeter::getInformationTexts (0.0, 0, 64)[2], "Latency: 64 samples");
}

TEST_F (QVXCPUMeterTest, FollowsTheDeveloperSettingAndStopsTheMeasurementWhenDestroyed)
{
    onMessageThread ([this]
    {
        QVXMessageManager bus (&services);
        // The bus is local to this lambda, so the pointer is cleared again at the end, after the
        // meter that uses it is gone.
        services.messageManager = &bus;
        globalInfo.setDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, false);

        auto meter = std::make_unique<QVXCPUMeter> (&services);
        meter->setBounds (0, 0, 64, 16);
        EXPECT_FALSE (services.cpuProfilingActive.load());
        EXPECT_FALSE (meter->isCallingVBlankCallback());
        EXPECT_TRUE (opaqueBounds (paintMeter (*meter)).isEmpty());   // off: transparent

        // The setting is written before the message goes out, so both agree by the time the meter
        // hears of the change.
        globalInfo.setDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, true);
        bus.postMessage (QVXMessageIDs::PROCESSOR_PROFILING_CHANGED, true);
        EXPECT_TRUE (services.cpuProfilingActive.load());
        EXPECT_TRUE (meter->isCallingVBlankCallback());

        // Leaves a load behind, so that the zeros expected below prove a reset and not just an
        // untouched start.
        services.cpuUsage = 0.55f;
        meter->onVBlankCallback();
        globalInfo.setDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, false);
        bus.postMessage (QVXMessageIDs::PROCESSOR_PROFILING_CHANGED, false);
        EXPECT_FALSE (services.cpuProfilingActive.load());
        EXPECT_FLOAT_EQ (meter->getLatestLoad(), 0.0f);
        EXPECT_FALSE (meter->isCallingVBlankCallback());

        globalInfo.setDevFeatureValue (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, true);
        bus.postMessage (QVXMessageIDs::PROCESSOR_PROFILING_CHANGED, true);
        EXPECT_FLOAT_EQ (meter->getShownLoad(), 0.0f);   // starts again from nothing

        // Profiling is still on here, so it is the destructor that has to drop the shared flag.
        meter.reset();
        EXPECT_FALSE (services.cpuProfilingActive.load());
        services.messageManager = nullptr;
    });
}
