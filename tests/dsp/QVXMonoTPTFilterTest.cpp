/*
 * Compares the analytic response of a one-channel filter with known magnitudes and phases and with
 * sines run through it, and fixes when new settings take effect. The setters store targets;
 * processSample brings the coefficients up to date, at once or along a ramp, and a new type comes
 * in with such an update. Most tests therefore start from makeSteadyFilter, which turns smoothing
 * off and runs one sample before anything is read.
 */
#include "framework/dsp/QVXMonoTPTFilter.h"
#include "tests/dsp/QVXDSPTestSignals.h"

#include <gtest/gtest.h>

namespace
{
    // The order matters: the type has to be set before the sample is run, because a type change
    // alone does not cause an update later. The sample is silence, so the state is still zero when
    // the filter is handed back.
    QVXMonoTPTFilter makeSteadyFilter (float sampleRate, float cutoff, float q, int type)
    {
        QVXMonoTPTFilter filter;
        filter.prepareToPlay (sampleRate, 512.0f);
        filter.setSmoothingEnabled (false);
        filter.setCutoff (cutoff);
        filter.setResonance (q);
        filter.setType (type);
        filter.processSample (0.0f);   // first coefficient update
        return filter;
    }

    // The result lies between -180 and 180 degrees, so a larger phase lag comes back wrapped.
    float phaseDegrees (std::complex<float> h) { return std::arg (h) * 180.0f / juce::MathConstants<float>::pi; }
}

TEST (QVXMonoTPTFilter, AllPassHasUnitMagnitudeAndTheExpectedPhase)
{
    auto filter = makeSteadyFilter (48000.0f, 1000.0f, 0.70710677f, QVXMonoTPTFilter::allPass);

    for (const float hz : { 20.0f, 100.0f, 1000.0f, 5000.0f, 15000.0f, 21600.0f })
        EXPECT_NEAR (std::abs (filter.getComplexResponseForFrequency (hz)), 1.0f, 1.0e-5f) << hz;

    // At the cutoff the phase sits on the wrap, where rounding decides between -180 and 180, hence
    // the absolute value.
    EXPECT_NEAR (std::abs (phaseDegrees (filter.getComplexResponseForFrequency (1000.0f))), 180.0f, 0.01f);
    EXPECT_NEAR (phaseDegrees (filter.getComplexResponseForFrequency (100.0f)), -16.2f, 0.1f);
    // The lag has passed half a turn here: about -328.3 degrees, which wraps to 31.7.
    EXPECT_NEAR (phaseDegrees (filter.getComplexResponseForFrequency (5000.0f)), 31.7f, 0.1f);
}

// Each output at the cutoff (Q there for low, band and high pass, a null for the notch) and far from
// it, both from the analytic response and from sines run through the filter.
TEST (QVXMonoTPTFilter, OutputsFollowTheStateVariableResponses)
{
    struct Case { int type; float hz; double magnitude; };
    constexpr float q = 2.0f;

    // With Q at 2, low, band and high pass all reach 2 at the cutoff, since the band pass is not
    // scaled to unity. The last case gives the type as a bare 4 and expects nothing to come
    // through at 1000 Hz.
    for (const auto& c : { Case { QVXMonoTPTFilter::lowPass, 1000.0f, q }, Case { QVXMonoTPTFilter::lowPass, 20.0f, 1.0 },
                           Case { QVXMonoTPTFilter::lowPass, 20000.0f, 0.0 }, Case { QVXMonoTPTFilter::bandPass, 1000.0f, q },
                           Case { QVXMonoTPTFilter::bandPass, 20.0f, 0.0 }, Case { QVXMonoTPTFilter::highPass, 1000.0f, q },
                           Case { QVXMonoTPTFilter::highPass, 20.0f, 0.0 }, Case { QVXMonoTPTFilter::highPass, 20000.0f, 1.0 },
                           Case { QVXMonoTPTFilter::notch, 1000.0f, 0.0 }, Case { QVXMonoTPTFilter::notch, 20.0f, 1.0 },
                           Case { QVXMonoTPTFilter::allPass, 3000.0f, 1.0 }, Case { 4, 1000.0f, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.hz << " Hz");
        auto filter = makeSteadyFilter (48000.0f, 1000.0f, q, c.type);
        const auto analytic = std::abs (filter.getComplexResponseForFrequency (c.hz));
        const auto measured = QVXDSPTestSignals::steadyStateGain ([&] (float x) { return filter.processSample (x); }, c.hz, 48000.0);

        // The band pass at 20 Hz explains the added 1e-3: its true magnitude is about 20 / 1000 =
        // 0.02, right at the 2 percent allowance. The bound for a magnitude of 0 is thus 0.021,
        // and for 2 it is 0.041.
        EXPECT_NEAR (analytic, c.magnitude, 0.02 * std::max (1.0, c.magnitude) + 1.0e-3);
        EXPECT_NEAR (measured, analytic, 2.0e-3 * std::max (1.0, c.magnitude));
    }
}

TEST (QVXMonoTPTFilter, CutoffIsClampedWhenSetAndAgainWhenComputed)
{
    struct Case { float target; float stored; float computed; };

    // The stored target is kept within 1 Hz and half the sample rate, the computed cutoff within
    // the narrower 5 Hz and 0.9998 of that half. So 0.5 is stored as 1 but computed as 5, and
    // 30000 is stored as 24000 but computed as 23995.2.
    for (const auto& c : { Case { 0.5f, 1.0f, 5.0f }, Case { 30000.0f, 24000.0f, 23995.2f }, Case { 1000.0f, 1000.0f, 1000.0f } })
    {
        SCOPED_TRACE (c.target);
        auto filter = makeSteadyFilter (48000.0f, c.target, 0.70710677f, QVXMonoTPTFilter::allPass);
        EXPECT_EQ (filter.getCutoffTarget(), c.stored);

        const auto expected = makeSteadyFilter (48000.0f, 1000.0f, 0.70710677f, QVXMonoTPTFilter::allPass);
        // r is the cutoff as a fraction of half the sample rate. At r = 1, t would be 0 and the
        // division below would blow up; the second clamp holds r at 0.9998 and t near 0.0004. For
        // 1000 Hz, r is 0.041667, t is 0.998264 and g comes to 0.0655429.
        const float r = 2.0f * c.computed / 48000.0f;
        const float t = 1.0f - r * r;
        EXPECT_NEAR (filter.getCoefficients().g, r * (1.2736578f / t + (-0.0187108f * t + 0.31583527f)), 1.0e-3f * filter.getCoefficients().g);
        EXPECT_NEAR (expected.getCoefficients().g, 0.0655429f, 1.0e-6f);   // tan (pi 1000 / 48000) to 1e-5
    }
}

TEST (QVXMonoTPTFilter, TypeChangeWaitsForTheNextCoefficientUpdate)
{
    auto filter = makeSteadyFilter (48000.0f, 1000.0f, 0.70710677f, QVXMonoTPTFilter::allPass);
    filter.setType (QVXMonoTPTFilter::lowPass);
    // The cutoff has not moved, so this sample still runs through the all-pass although the type
    // is already set.
    filter.processSample (1.0f);
    EXPECT_EQ (filter.getCoefficients().type, QVXMonoTPTFilter::allPass);

    filter.setCutoff (1200.0f);   // a jump: coefficients follow at the next sample, with the new type
    filter.processSample (0.0f);
    EXPECT_EQ (filter.getCoefficients().type, QVXMonoTPTFilter::lowPass);
}

TEST (QVXMonoTPTFilter, RampsTheCutoffOverTheRampLengthThenStopsUpdating)
{
    QVXMonoTPTFilter filter;
    filter.prepareToPlay (48000.0f, 512.0f);
    filter.setType (QVXMonoTPTFilter::allPass);
    filter.setCutoff (1000.0f);
    filter.setResonance (0.70710677f);
    // Smoothing is left on here, yet the cutoff set before the first sample is reached within that
    // sample instead of being ramped to.
    filter.processSample (0.0f);
    EXPECT_FALSE (filter.isRamping());

    filter.setCutoff (4000.0f);
    float previousG = filter.getCoefficients().g;
    // g must rise at every one of the 278 samples, and the ramp must be over right after them,
    // which together pin its length to exactly 278.
    for (int i = 0; i < 278; ++i)
    {
        filter.processSample (0.0f);
        ASSERT_GT (filter.getCoefficients().g, previousG) << "sample " << i;
        previousG = filter.getCoefficients().g;
    }

    EXPECT_FALSE (filter.isRamping());
    const auto reached = filter.getCoefficients().g;
    filter.processSample (0.0f);
    EXPECT_EQ (filter.getCoefficients().g, reached);
}

TEST (QVXMonoTPTFilter, GivesAFiniteResponseBeforeAnyAudioAndClearsItsState)
{
    QVXMonoTPTFilter fresh;
    const auto h = fresh.getComplexResponseForFrequency (440.0f);
    EXPECT_TRUE (std::isfinite (h.real()) && std::isfinite (h.imag()));

    auto filter = makeSteadyFilter (44100.0f, 500.0f, 4.0f, QVXMonoTPTFilter::bandPass);
    const auto first = filter.processSample (1.0f);
    for (int i = 0; i < 100; ++i)
        filter.processSample (0.3f);
    // Clearing has to zero the state but keep the coefficients. If anything of the 100 samples
    // stayed behind, or the coefficients were reset, the same input would not give the same first
    // output bit for bit.
    filter.clear();
    EXPECT_EQ (filter.processSample (1.0f), first);
}
