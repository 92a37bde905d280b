#include "product/QVXTovren.h"

#include "framework/constants/QVXLogAxisDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/dsp/QVXComplexDivision.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    using Slot = QVXTovrenNodeInfo::ParameterSlot;

    struct ModeRow
    {
        float polarity;
        bool dryMix;
        int lowPlacement;
        int highPlacement;
    };

    // "Classic", "Inverted", "Clean", "Low Pass", "High Pass", "Band Pass", "Disperse".
    constexpr std::array<ModeRow, 7> modeTable { {
        { 1.0f, true, QVXTovren::none, QVXTovren::none },
        { -1.0f, true, QVXTovren::none, QVXTovren::none },
        { 1.0f, true, QVXTovren::beforeStages, QVXTovren::beforeStages },
        { 1.0f, true, QVXTovren::afterStages, QVXTovren::beforeStages },
        { 1.0f, true, QVXTovren::beforeStages, QVXTovren::afterStages },
        { 1.0f, true, QVXTovren::afterStages, QVXTovren::afterStages },
        { 1.0f, false, QVXTovren::none, QVXTovren::none },
    } };

    constexpr float bandFilterQ = 0.70710677f;

    // The centre frequency's axis: three decades from 20 Hz to 22 kHz.
    constexpr float centreAxisLowHz = 20.0f;
    constexpr float centreAxisHighHz = 22000.0f;

    // The feedback taken from a sample: this share of the stages' output, the rest from the output
    // after the dry mix. The two shares add up to exactly one.
    constexpr float feedbackStagesShare = 0.875f;
    constexpr float feedbackOutputShare = 1.0f - feedbackStagesShare;

    // Response of a biquad record at z1 = e^-jw, evaluated in double precision. The caller computes
    // z1 once for all four records of a frequency.
    std::complex<float> biquadResponse (const QVXIIRCoefficients& c, std::complex<double> z1) noexcept
    {
        std::complex<double> numerator (c.b0, 0.0), denominator (1.0, 0.0);

        if (c.order >= 1)
        {
            numerator += c.b1 * z1;
            denominator += c.a1 * z1;
        }

        if (c.order >= 2)
        {
            const auto z2 = z1 * z1;
            numerator += c.b2 * z2;
            denominator += c.a2 * z2;
        }

        const auto h = QVXComplexDivision::divide (numerator, denominator);
        return { (float) h.real(), (float) h.imag() };
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

QVXTovren::QVXTovren()
{
    smoothedValues[0].setMultiplicative (false);
}

void QVXTovren::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase<1>::prepareToPlay (newSampleRate, newBlockSize);

    highestStageFrequency = 0.4999f * newSampleRate;
    stageBank.prepare (newSampleRate);
    leftLfo.prepareToPlay (newSampleRate, newBlockSize);
    rightLfo.prepareToPlay (newSampleRate, newBlockSize);

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        filter->prepareToPlay (newSampleRate, newBlockSize);

    smoothedValues[0].setCurrentAndTargetValue (0.0f);
    feedbackState = {};
    _publishResponseState();
}

void QVXTovren::prepareBlock (const BlockSettings& settings, int numSamples) noexcept
{
    const auto& mapped = settings.mapped;

    // Settings of this block, out-of-range values folded into range: 0 notches runs one stage, a
    // negative count reads as a huge unsigned one and so runs all 24.
    const int64_t numStages = settings.numberOfNotches == 0
                                ? 1
                                : (int64_t) std::min ((uint32_t) settings.numberOfNotches, (uint32_t) maxStages);
    const int mode = settings.phaserMode < 0 ? 0 : std::min (settings.phaserMode, 6);
    const bool cross = settings.crossFeedback;
    const bool bypass = settings.modBypass;

    // Structural changes: the loop must not carry state of a different structure into this block.
    if (numStages != numStagesInUse)
    {
        feedbackState = {};
        for (int i = 0; i < (int) numStagesInUse; ++i)
            for (int c = 0; c < 2; ++c)
                stageBank.clearStage (c, i);
    }
    else if (mode != phaserMode)
    {
        feedbackState = {};
        for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        {
            filter->clearChannel (0);
            filter->clearChannel (1);
        }
    }
    else if (cross != lastCrossFeedback)
    {
        feedbackState = {};
    }

    numStagesInUse = numStages;

    // Derived values.
    const float centreParameter = mapped[Slot::CenterFreq];
    centreHz = centreParameter < 20.0f ? 20.0f : std::min (finiteOr (centreParameter, 20.0f), 22000.0f);
    centreSpread = mapped[Slot::CenterSpread];
    spread = mapped[Slot::Spread] * 0.25f;
    bend = mapped[Slot::Bend] * 0.25f;
    feedbackTarget = mapped[Slot::Feedback];
    lastCrossFeedback = cross;
    feedbackSource = { cross ? 1 : 0, cross ? 0 : 1 };
    const auto& row = modeTable[(size_t) mode];
    polarity = row.polarity;
    dryMix = row.dryMix;
    // The centre as a position 0..1 on a logarithmic axis from 20 Hz to 22 kHz.
    centrePosition = QVXLogAxis::toPosition (centreHz, centreAxisLowHz, centreAxisHighHz);
    phaserMode = mode;
    lowPlacement = row.lowPlacement;
    highPlacement = row.highPlacement;

    if (bypass && ! lastModBypass)
    {
        for (int i = 0; i < maxStages; ++i)
            stageBank.clearStage (1, i);

        for (auto* filter : { &lowPassRight, &highPassRight })
        {
            filter->clearChannel (0);
            filter->clearChannel (1);
        }
    }

    if (settings.stereoRandomize && ! lastStereoRandomize)
    {
        rightLfo.shuffleRandom();
        rightLfo.shuffleRandom();
    }

    lastModBypass = bypass;
    lastStereoRandomize = settings.stereoRandomize;

    // A resync takes this block's rate, so a changed tempo scaling lines up at once.
    if (settings.lfoSyncPosition.has_value())
        syncLfoPhases (*settings.lfoSyncPosition, settings.modRateHz);

    // Modulation.
    if (bypass)
    {
        modulatedCentreHz = { centreHz, centreHz };
        modulatedSpread = { spread, spread };
        modulatedBend = { bend, bend };
        lfoValue = {};
    }
    else
    {
        const double phaseOffset = mapped[Slot::ModPhaseOffset] * 0.5;
        _configureLfo (leftLfo, settings, phaseOffset);
        _configureLfo (rightLfo, settings, -phaseOffset);

        const float depth = mapped[Slot::ModDepth];
        lfoValue[0] = (leftLfo.getNextSample ((double) numSamples) - 0.5f) * depth;
        lfoValue[1] = (rightLfo.getNextSample ((double) numSamples) - 0.5f) * depth;

        // Without stereo randomising both channels share the left LFO's random levels from the
        // next block on.
        if (! settings.stereoRandomize)
        {
            rightLfo.copyRandomLevelsFrom (leftLfo);
            rightLfo.clearShuffled();
        }

        const float balance = mapped[Slot::ModBalance];
        const float centreAmount = (1.0f - std::abs (balance)) * 0.5f;
        // Widest sweep (1) in the middle of the range, narrowing towards either end.
        const float sweepWidth = (std::min (centrePosition, 1.0f - centrePosition) * 2.0f - 1.0f) * 0.5f + 1.0f;

        for (size_t c = 0; c < 2; ++c)
        {
            float position = centrePosition + sweepWidth * centreAmount * lfoValue[c];
            position = std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position);
            modulatedCentreHz[c] = QVXLogAxis::toLinearFraction (position) * (centreAxisHighHz - centreAxisLowHz) + centreAxisLowHz;
            modulatedSpread[c] = spread + std::max (balance, 0.0f) * 0.5f * lfoValue[c];
            modulatedBend[c] = bend + std::max (-balance, 0.0f) * 0.5f * lfoValue[c];
        }
    }

    smoothedValues[0].setValue (feedbackTarget, smoothingOn);

    // Stage settings: the centre spread moves the channels apart, the spread sets Q, the bend
    // fans the stages out over up to 20 octaves.
    float leftCentre = modulatedCentreHz[0];
    float rightCentre = modulatedCentreHz[1];

    if (centreSpread > 0.0f)
    {
        leftCentre *= (1.0f - 0.5f * centreSpread);
        rightCentre *= (1.0f + 2.0f * centreSpread);
    }
    else if (centreSpread < 0.0f)
    {
        leftCentre *= (1.0f - 2.0f * centreSpread);
        rightCentre *= (1.0f + 0.5f * centreSpread);
    }

    _setStages (0, leftCentre, qRange.convertFrom0to1 (1.0f - (modulatedSpread[0] + 0.5f)), modulatedBend[0]);
    _setStages (1, rightCentre, qRange.convertFrom0to1 (1.0f - (modulatedSpread[1] + 0.5f)), modulatedBend[1]);

    // Band filters; the centre spread and bend do not reach them.
    if (lowPlacement != none || highPlacement != none)
    {
        if (bypass)
        {
            _setBandFilters (lowPassLeft, highPassLeft, centreHz, spread);
        }
        else
        {
            _setBandFilters (lowPassLeft, highPassLeft, modulatedCentreHz[0], modulatedSpread[0]);
            _setBandFilters (lowPassRight, highPassRight, modulatedCentreHz[1], modulatedSpread[1]);
        }
    }
}

void QVXTovren::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const bool bypass = lastModBypass;
    const int placements = lowPlacement * 3 + highPlacement;

    // One instantiation per placement pair of the mode table and bypass state, so that the sample
    // loop tests no block constant.
    switch (placements)
    {
        case none * 3 + none:
            bypass ? _processSamples<none, none, true> (left, right, numSamples)
                   : _processSamples<none, none, false> (left, right, numSamples);
            break;
        case beforeStages * 3 + beforeStages:
            bypass ? _processSamples<beforeStages, beforeStages, true> (left, right, numSamples)
                   : _processSamples<beforeStages, beforeStages, false> (left, right, numSamples);
            break;
        case afterStages * 3 + beforeStages:
            bypass ? _processSamples<afterStages, beforeStages, true> (left, right, numSamples)
                   : _processSamples<afterStages, beforeStages, false> (left, right, numSamples);
            break;
        case beforeStages * 3 + afterStages:
            bypass ? _processSamples<beforeStages, afterStages, true> (left, right, numSamples)
                   : _processSamples<beforeStages, afterStages, false> (left, right, numSamples);
            break;
        case afterStages * 3 + afterStages:
            bypass ? _processSamples<afterStages, afterStages, true> (left, right, numSamples)
                   : _processSamples<afterStages, afterStages, false> (left, right, numSamples);
            break;
        default:
            jassertfalse;
            break;
    }

    _publishResponseState();
}

template <int LowPlacement, int HighPlacement, bool ModBypass>
void QVXTovren::_processSamples (float* left, float* right, int numSamples) noexcept
{
    constexpr bool anyBefore = LowPlacement == beforeStages || HighPlacement == beforeStages;
    constexpr bool anyBandFilter = LowPlacement != none || HighPlacement != none;
    const int numStages = (int) numStagesInUse;
    // Both are exact as selects: the feedback sources are the own or the other channel, and a
    // polarity of -1 is a sign flip. Neither may cost a memory round trip or a multiply on the
    // feedback path, which bounds the loop.
    const bool crossed = feedbackSource[0] == 1;
    const bool inverted = polarity < 0.0f;
    const bool mixDry = dryMix;
    auto& feedbackAmount = smoothedValues[0];
    // Once its ramp is over the feedback amount is its target; only a running ramp needs a step
    // per sample.
    const bool feedbackRamping = feedbackAmount.isSmoothing();
    const float steadyFeedback = feedbackAmount.getTargetValue();

    // With modulation bypassed the left filters serve both channels; otherwise each channel runs
    // through the first channel of its own filter.
    QVXMultiFilter* bandFilters[4] {};
    int numBandFilters = 0;

    if constexpr (LowPlacement != none)
    {
        bandFilters[numBandFilters++] = &lowPassLeft;
        if constexpr (! ModBypass)
            bandFilters[numBandFilters++] = &lowPassRight;
    }

    if constexpr (HighPlacement != none)
    {
        bandFilters[numBandFilters++] = &highPassLeft;
        if constexpr (! ModBypass)
            bandFilters[numBandFilters++] = &highPassRight;
    }

    // While any of them ramps, their coefficients are planned for a run of samples at a time, at
    // the top of each run, in vectors across the run's samples; otherwise none changes in this block.
    const bool bandPlanned = numBandFilters > 0 && QVXMultiFilter::anyNeedsUpdate (bandFilters, numBandFilters, ModBypass);
    constexpr int planLength = QVXMultiFilter::planLength;
    static_assert ((planLength & (planLength - 1)) == 0, "runs are found by masking the sample index");

    const auto filterPair = [bandPlanned] (QVXMultiFilter& leftFilter, QVXMultiFilter& rightFilter, int n, float& l, float& r) noexcept
    {
        const int index = n & (planLength - 1);

        if constexpr (ModBypass)
        {
            juce::ignoreUnused (rightFilter);
            if (bandPlanned)
                leftFilter.processPlanned (index, l, r);
            else
                leftFilter.processSample (l, r);
        }
        else if (bandPlanned)
        {
            l = leftFilter.processPlannedSingle (index, l);
            r = rightFilter.processPlannedSingle (index, r);
        }
        else
        {
            l = leftFilter.processSampleSingle (l);
            r = rightFilter.processSampleSingle (r);
        }
    };

    const auto runSamples = [&] (auto updating, int start, int end) noexcept
    {
        float feedbackLeft = feedbackState[0], feedbackRight = feedbackState[1];

        for (int n = start; n < end; ++n)
        {
            if constexpr (anyBandFilter)
                if (bandPlanned && (n & (planLength - 1)) == 0)
                    for (int i = 0; i < numBandFilters; ++i)
                        bandFilters[i]->planRun (ModBypass, std::min (planLength, numSamples - n));

            const float h = feedbackRamping ? feedbackAmount.getNextValue() : steadyFeedback;
            const float rawLeft = left[n], rawRight = right[n];
            float inLeft = rawLeft, inRight = rawRight;

            if constexpr (LowPlacement == beforeStages)
                filterPair (lowPassLeft, lowPassRight, n, inLeft, inRight);
            if constexpr (HighPlacement == beforeStages)
                filterPair (highPassLeft, highPassRight, n, inLeft, inRight);

            const float fedLeft = crossed ? feedbackRight : feedbackLeft;
            const float fedRight = crossed ? feedbackLeft : feedbackRight;
            float yLeft = inLeft + fedLeft * h;
            float yRight = inRight + fedRight * h;

            if constexpr (decltype (updating)::value)
                stageBank.processSampleUpdating (n, yLeft, yRight, numStages);
            else
                stageBank.processSample (yLeft, yRight, numStages);

            if (inverted)
            {
                yLeft = -yLeft;
                yRight = -yRight;
            }
            feedbackLeft = feedbackStagesShare * yLeft;
            feedbackRight = feedbackStagesShare * yRight;

            if (mixDry)
            {
                yLeft = (yLeft + inLeft) * 0.5f;
                yRight = (yRight + inRight) * 0.5f;
            }

            feedbackLeft = feedbackLeft + feedbackOutputShare * yLeft;
            feedbackRight = feedbackRight + feedbackOutputShare * yRight;

            if constexpr (anyBefore)
            {
                // Give back the part of the input that the filters in front took away.
                yLeft = yLeft + (rawLeft - inLeft);
                yRight = yRight + (rawRight - inRight);
            }

            if constexpr (LowPlacement == afterStages)
                filterPair (lowPassLeft, lowPassRight, n, yLeft, yRight);
            if constexpr (HighPlacement == afterStages)
                filterPair (highPassLeft, highPassRight, n, yLeft, yRight);

            left[n] = yLeft;
            right[n] = yRight;
        }

        feedbackState = { feedbackLeft, feedbackRight };
    };

    // Coefficient work only while a stage ramp runs, at most the first ramp length of the block.
    const int withUpdates = std::min (numSamples, stageBank.getSamplesNeedingUpdates (numStages));
    stageBank.beginUpdates (withUpdates, numStages);

    runSamples (std::true_type {}, 0, withUpdates);
    stageBank.endUpdates (numStages);
    runSamples (std::false_type {}, withUpdates, numSamples);
}

void QVXTovren::clearSignalState() noexcept
{
    for (int i = 0; i < maxStages; ++i)
        for (int c = 0; c < 2; ++c)
            stageBank.clearStage (c, i);

    feedbackState = {};

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
    {
        filter->clearChannel (0);
        filter->clearChannel (1);
    }
}

void QVXTovren::syncLfoPhases (double positionInSamples, double rateHz) noexcept
{
    // A rate of 0 (or not a number) has no period to align to: the phases stay.
    if (! (rateHz > 0.0) || ! std::isfinite (rateHz) || ! std::isfinite (positionInSamples))
        return;

    const double period = (double) sampleRate / rateHz;
    const double u = std::fmod (positionInSamples, period) / period;
    const double phase = juce::jlimit (0.0, 0.9999999999999998, u - std::floor (u));
    leftLfo.setPhase (phase);
    rightLfo.setPhase (phase);
}

void QVXTovren::_setStages (int channel, float centre, float q, float stageBend) noexcept
{
    const int numStages = (int) numStagesInUse;

    if (numStages == 1)
    {
        stageBank.setStage (channel, 0, std::min (centre, highestStageFrequency), q);
        return;
    }

    for (int i = 0; i < numStages; ++i)
    {
        const float p = (float) i / (float) (numStages - 1);
        const float e = stageBend < 0.0f ? (1.0f - p) * stageBend : p * stageBend;
        float hz = e < 0.0f ? centre / std::pow (2.0f, -20.0f * e)
                            : centre * std::pow (2.0f, 20.0f * e);
        hz = hz < 5.0f ? 5.0f : std::min (hz, highestStageFrequency);
        stageBank.setStage (channel, i, hz, q);
    }
}

void QVXTovren::_setBandFilters (QVXMultiFilter& lowPass, QVXMultiFilter& highPass, float centre, float bandSpread) noexcept
{
    // The band around the centre widens with the spread: an octave factor of 2 at spread 0.
    const float octaveFactor = bandSpread > 0.0f ? std::pow (2.0f, 6.0f * bandSpread + 1.0f)
                                                 : std::pow (2.0f, 2.0f * bandSpread + 1.0f);
    // After the stages the filters resonate with the feedback; in front of them they stay flat.
    const float qAfter = (feedbackTarget * 2.0f + 1.0f) * bandFilterQ;

    if (lowPlacement != none)
        lowPass.setParameters (QVXFilterMode::lowPass, centre * octaveFactor,
                               lowPlacement == afterStages ? qAfter : bandFilterQ);

    if (highPlacement != none)
        highPass.setParameters (QVXFilterMode::highPass, centre / octaveFactor,
                                highPlacement == afterStages ? qAfter : bandFilterQ);
}

void QVXTovren::_configureLfo (QVXMorphingLFO& lfo, const BlockSettings& settings, double phaseOffset) noexcept
{
    const float shape = settings.mapped[Slot::ModShape];
    // Halves round away from zero, as std::round does.
    lfo.setDiscreteShape (settings.discreteShape, settings.discreteShape ? (int) std::round (shape) : 0);
    lfo.setShape (shape);
    lfo.setRandomize (settings.mapped[Slot::ModRandomize]);
    lfo.setRate (settings.modRateHz);
    lfo.setPhaseOffset (phaseOffset);
    lfo.setAmount (1.0f);   // the LFOs never start a fade here, so none is running
}

void QVXTovren::_publishResponseState() noexcept
{
    // The display may be copying right now; then it keeps the previous block's view.
    const juce::SpinLock::ScopedTryLockType lock (publishLock);
    if (! lock.isLocked())
        return;

    ResponseState r;
    r.sampleRate = sampleRate;
    r.feedback = feedbackTarget;
    r.polarity = polarity;
    r.dryMix = dryMix;
    r.crossFeedback = lastCrossFeedback;
    r.modBypass = lastModBypass;
    r.numStages = (int) numStagesInUse;
    r.lowPlacement = lowPlacement;
    r.highPlacement = highPlacement;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < r.numStages; ++i)
        {
            r.g[(size_t) c][(size_t) i] = stageBank.getG (c, i);
            r.k[(size_t) c][(size_t) i] = stageBank.getK (c, i);
        }

    r.bandFilters = { lowPassLeft.getCoefficients (0), lowPassLeft.getCoefficients (1), lowPassRight.getCoefficients (1),
                      highPassLeft.getCoefficients (0), highPassLeft.getCoefficients (1), highPassRight.getCoefficients (1) };

    // An unchanged response keeps its generation, so the display does not compute its curves again.
    if (publishedGeneration.load (std::memory_order_relaxed) != 0 && _isSameResponse (r, publishedResponse))
        return;

    publishedResponse = r;
    publishedGeneration.fetch_add (1, std::memory_order_release);
}

bool QVXTovren::_isSameResponse (const ResponseState& a, const ResponseState& b) noexcept
{
    if (a.sampleRate != b.sampleRate || a.feedback != b.feedback || a.polarity != b.polarity || a.dryMix != b.dryMix
        || a.crossFeedback != b.crossFeedback || a.modBypass != b.modBypass || a.numStages != b.numStages
        || a.lowPlacement != b.lowPlacement || a.highPlacement != b.highPlacement)
        return false;

    // Only the stages in use are read.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < (size_t) a.numStages; ++i)
            if (a.g[c][i] != b.g[c][i] || a.k[c][i] != b.k[c][i])
                return false;

    for (size_t i = 0; i < a.bandFilters.size(); ++i)
    {
        const auto& x = a.bandFilters[i];
        const auto& y = b.bandFilters[i];
        if (x.a1 != y.a1 || x.a2 != y.a2 || x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.order != y.order)
            return false;
    }
    return true;
}

void QVXTovren::getMagnitudeForFrequency (float frequencyHz, float dryWet, float& leftMagnitude, float& rightMagnitude) const noexcept
{
    if (const auto generation = publishedGeneration.load (std::memory_order_acquire); generation != readerGeneration)
    {
        const juce::SpinLock::ScopedLockType lock (publishLock);
        readerResponse = publishedResponse;
        readerGeneration = publishedGeneration.load (std::memory_order_relaxed);
    }

    const auto& r = readerResponse;
    using Complex = std::complex<float>;
    const Complex one (1.0f, 0.0f);

    // Band filters, computed in double precision.
    const double wDouble = juce::MathConstants<double>::twoPi * (double) frequencyHz / (double) r.sampleRate;
    const auto z1 = std::polar (1.0, -wDouble);
    Complex lowPass[2] { one, one }, highPass[2] { one, one };

    if (r.lowPlacement != none)
    {
        lowPass[0] = biquadResponse (r.bandFilters[0], z1);
        lowPass[1] = biquadResponse (r.bandFilters[r.modBypass ? 1 : 2], z1);
    }

    if (r.highPlacement != none)
    {
        highPass[0] = biquadResponse (r.bandFilters[3], z1);
        highPass[1] = biquadResponse (r.bandFilters[r.modBypass ? 4 : 5], z1);
    }

    // One sample of delay in the feedback path.
    const float w = 6.2831855f * frequencyHz / r.sampleRate;
    const Complex delayedFeedback = r.feedback * Complex (std::cos (w), -std::sin (w));

    Complex chain[2];
    for (size_t c = 0; c < 2; ++c)
        chain[c] = r.polarity * QVXTovrenStageBank::getChainResponse (r.g[c].data(), r.k[c].data(), r.numStages, w);

    const Complex forward = one + feedbackStagesShare * delayedFeedback;
    Complex response[2];

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& loopChain = r.crossFeedback ? chain[1 - c] : chain[c];
        response[c] = forward * chain[c] / (one - 0.9375f * delayedFeedback * loopChain);

        if (r.dryMix)
            response[c] = 0.5f * response[c] + 0.5f;
        else if (r.crossFeedback)
            response[c] = (1.0f - r.feedback) + r.feedback * response[c];

        // Filters in front: the processed band plus the untouched rest.
        const bool lowBefore = r.lowPlacement == beforeStages;
        const bool highBefore = r.highPlacement == beforeStages;
        if (lowBefore || highBefore)
        {
            const Complex pass = lowBefore && highBefore ? lowPass[c] * highPass[c]
                                                         : (lowBefore ? lowPass[c] : highPass[c]);
            response[c] = (one - pass) + response[c] * pass;
        }

        if (r.lowPlacement == afterStages)
            response[c] *= lowPass[c];
        if (r.highPlacement == afterStages)
            response[c] *= highPass[c];

        response[c] = (1.0f - dryWet) + dryWet * response[c];
    }

    leftMagnitude = std::hypot (response[0].real(), response[0].imag());
    rightMagnitude = std::hypot (response[1].real(), response[1].imag());
}
