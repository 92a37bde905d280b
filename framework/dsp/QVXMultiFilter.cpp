/*
 * Runs a stereo biquad whose coefficients follow four ramps, held in smoothedValues in the order
 * frequency, Q, gain factor, spread. setParameters moves the ramp targets and raises needsUpdate.
 * The next filterUpdateTick, or planRun for a whole run of samples, then steps the ramps, writes
 * the two coefficient records and lets _finishUpdate decide whether the flag stays up. Both routes
 * must give identical numbers, so a change to the arithmetic of one has to be made in the other
 * too.
 */
#include "framework/dsp/QVXMultiFilter.h"

#include <algorithm>
#include <cmath>

QVXMultiFilter::QVXMultiFilter() noexcept
{
    // Only the frequency moves by equal ratios, which needs values above zero; the 1 Hz floor in
    // setParameters keeps its targets there.
    smoothedValues[0].setMultiplicative (true);
    // The filters read their coefficients through pointers into this object's own array, so a
    // memberwise copy would go on reading the source object's records.
    filters[0].coefficients = &coefficients[0];
    filters[1].coefficients = &coefficients[1];
}

void QVXMultiFilter::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);
    smoothedValues[0].setCurrentAndTargetValue (22000.0f);
    smoothedValues[1].setCurrentAndTargetValue (0.70710677f);
    smoothedValues[2].setCurrentAndTargetValue (1.0f);
    smoothedValues[3].setCurrentAndTargetValue (0.0f);
    needsUpdate = true;
    // At 48000 Hz this is 23880 Hz, slightly below the 24000 Hz that setParameters still accepts
    // as a target.
    highestFrequency = newSampleRate * 0.5f * 0.995f;
    mode = QVXFilterMode::lowPass;
    filters[0].clear();
    filters[1].clear();
}

void QVXMultiFilter::_setSmoothed (QVXSmoothedValue& value, float newValue) noexcept
{
    const auto before = value.getTargetValue();
    value.setValue (newValue, smoothingOn);

    // A jump with smoothing off starts no ramp, yet the coefficients must follow it.
    if (value.getTargetValue() != before)
        needsUpdate = true;
}

bool QVXMultiFilter::_anyRamping() const noexcept
{
    for (const auto& value : smoothedValues)
        if (value.isSmoothing())
            return true;

    return false;
}

void QVXMultiFilter::setParameters (QVXFilterMode newMode, float frequency, float q, float gainFactor, float spread) noexcept
{
    const auto clamped = frequency < 1.0f ? 1.0f : std::min (frequency, halfSampleRate);
    _setSmoothed (smoothedValues[0], clamped);
    _setSmoothed (smoothedValues[1], q);
    _setSmoothed (smoothedValues[2], gainFactor);
    _setSmoothed (smoothedValues[3], spread);

    // The mode has no ramp: it switches at the next update, even with smoothing on.
    if (newMode != mode)
    {
        mode = newMode;
        needsUpdate = true;
    }

    if (_anyRamping())
        needsUpdate = true;
}

// For f = 1000 and spread 0.5 the left channel gets 1000 - 250 = 750 Hz and the right 1000 + 1000
// = 2000 Hz. With spread -0.5 the negative factor turns the signs round: left 2000 Hz, right 750
// Hz.
void QVXMultiFilter::_channelFrequencies (bool applySpread, float f, float spread, float& leftFrequency, float& rightFrequency) const noexcept
{
    leftFrequency = f;
    rightFrequency = f;

    if (applySpread)
    {
        if (spread > 0.0f)
        {
            leftFrequency = f - 0.5f * f * spread;
            rightFrequency = f + 2.0f * f * spread;
        }
        else if (spread < 0.0f)
        {
            leftFrequency = f - 2.0f * f * spread;
            rightFrequency = f + 0.5f * f * spread;
        }
    }

    // Applied after the spread, which can push a valid frequency out of range: at 48000 Hz, 20000
    // Hz with spread 0.5 asks for 40000 Hz on the right and gets 23880.
    const auto limit = [this] (float hz) { return hz < 2.5f ? 2.5f : std::min (hz, highestFrequency); };
    leftFrequency = limit (leftFrequency);
    rightFrequency = limit (rightFrequency);
}

void QVXMultiFilter::_nextFrequencies (bool applySpread, float& leftFrequency, float& rightFrequency, float& q, float& gain) noexcept
{
    // All four ramps step here even when the spread is not applied, so they keep the same pace
    // whichever way the filter is used.
    const float f = smoothedValues[0].getNextValue();
    q = smoothedValues[1].getNextValue();
    gain = smoothedValues[2].getNextValue();
    const float spread = smoothedValues[3].getNextValue();
    _channelFrequencies (applySpread, f, spread, leftFrequency, rightFrequency);
}

void QVXMultiFilter::_finishUpdate() noexcept
{
    // A change between first and second order leaves state that means nothing to the new form.
    for (auto& filter : filters)
        if (filter.lastOrder != filter.coefficients->order)
            filter.clear();

    // The update that takes a ramp's last step already computes with the target value, so the flag
    // can drop right there.
    needsUpdate = _anyRamping();
}

void QVXMultiFilter::filterUpdateTick (bool applySpread) noexcept
{
    float leftFrequency, rightFrequency, q, gain;
    _nextFrequencies (applySpread, leftFrequency, rightFrequency, q, gain);

    coefficients[0].setCoefficients (mode, sampleRate, leftFrequency, q, gain);

    if (rightFrequency != leftFrequency)
        coefficients[1].setCoefficients (mode, sampleRate, rightFrequency, q, gain);
    else
        coefficients[1] = coefficients[0];

    _finishUpdate();
}

bool QVXMultiFilter::anyNeedsUpdate (QVXMultiFilter* const* filtersToCheck, int count, bool bothChannels) noexcept
{
    for (int i = 0; i < count; ++i)
        if (filtersToCheck[i]->_needsUpdateFor (bothChannels))
            return true;

    return false;
}

void QVXMultiFilter::planRun (bool bothChannels, int numSamples) noexcept
{
    numSamples = std::min (numSamples, planLength);
    // processPlanned reads this flag for the whole run. When it is false the present coefficients
    // still hold and the plan arrays are left untouched, so planRun must be called anew for each
    // run.
    planned = numSamples > 0 && _needsUpdateFor (bothChannels);
    if (! planned)
        return;

    initialised = 1;
    servesBothChannels = bothChannels;

    // Every ramp stepped once per sample, as each sample's update steps it; an idle ramp gives its
    // target at every step, so it needs no stepping.
    std::array<std::array<float, planLength>, 4> values;
    for (size_t v = 0; v < values.size(); ++v)
    {
        auto& value = smoothedValues[v];
        auto* to = values[v].data();

        if (value.isSmoothing())
            value.fillNextValues (to, numSamples);
        else
            std::fill (to, to + numSamples, value.getTargetValue());
    }

    // Once every ramp has reached its target the coefficients repeat: they are computed up to the
    // first sample at the targets and copied from there on.
    int computed = numSamples;
    if (! _anyRamping())
    {
        // If the frequency lands on its target at sample 9 of 64, sample 8 is the last that
        // differs, so computed becomes 10 and samples 10 to 63 are copies. Each further ramp is
        // searched only down to computed - 1, as an earlier difference could not raise the count.
        computed = 1;
        for (const auto& run : values)
            for (int n = numSamples - 2; n >= computed - 1; --n)
                if (run[(size_t) n] != run[(size_t) numSamples - 1])
                {
                    computed = n + 2;
                    break;
                }
    }

    const float* q = values[1].data();
    const float* gain = values[2].data();
    std::array<std::array<float, planLength>, 2> frequencies;
    bool channelsDiffer = false;

    if (bothChannels)
    {
        for (int n = 0; n < computed; ++n)
        {
            _channelFrequencies (true, values[0][(size_t) n], values[3][(size_t) n], frequencies[0][(size_t) n], frequencies[1][(size_t) n]);
            channelsDiffer = channelsDiffer || frequencies[0][(size_t) n] != frequencies[1][(size_t) n];
        }
    }
    else
    {
        // Without the spread both channels take the limited frequency; only a NaN differs from
        // itself. A branch-free loop, so it runs in vectors.
        const float highest = highestFrequency;
        const float* f = values[0].data();
        float* hz = frequencies[0].data();

        for (int n = 0; n < computed; ++n)
        {
            // The comparison has the operand order of std::min in _channelFrequencies, so a NaN
            // passes through here as it does there.
            const float limited = highest < f[n] ? highest : f[n];
            hz[n] = f[n] < 2.5f ? 2.5f : limited;
        }

        int notANumber = 0;
        for (int n = 0; n < computed; ++n)
            notANumber |= hz[n] != hz[n] ? 1 : 0;

        std::copy (hz, hz + computed, frequencies[1].data());
        channelsDiffer = notANumber != 0;
    }

    // Where the channels' frequencies agree, channel 1's record is a copy of channel 0's.
    planSharedChannels = ! channelsDiffer;
    // A single differing sample gives channel 1 its own plan for the whole run.
    const size_t numChannels = planSharedChannels ? 1 : 2;
    const bool pass = mode == QVXFilterMode::lowPass || mode == QVXFilterMode::highPass;

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto& into = plan[c];
        auto& record = coefficients[c];

        if (pass)
        {
            QVXIIRCoefficients::setPassRun (mode == QVXFilterMode::highPass, sampleRate, frequencies[c].data(), q, computed,
                                            { into.b0, into.b1, into.a1, into.a2 });
            // setPassRun delivers no b2, because in the low-pass and high-pass forms it equals b0.
            std::copy (into.b0, into.b0 + computed, into.b2);
            // setPassRun fills only the plan, so the record is brought up to the last computed
            // sample by hand. The copy loop below and the next unplanned sample both read it.
            const int last = computed - 1;
            record.b0 = record.b2 = into.b0[last];
            record.b1 = into.b1[last];
            record.a1 = into.a1[last];
            record.a2 = into.a2[last];
            record.order = 2;
        }
        else
        {
            for (int n = 0; n < computed; ++n)
            {
                record.setCoefficients (mode, sampleRate, frequencies[c][(size_t) n], q[n], gain[n]);
                into.set (n, record);
            }
        }

        for (int n = computed; n < numSamples; ++n)
            into.set (n, record);
    }

    if (planSharedChannels)
        coefficients[1] = coefficients[0];

    // Must follow the writing of both records, whose orders it compares with those the filter
    // states were built under.
    _finishUpdate();
}

// Evaluates the transfer function on the unit circle: 12000 Hz at a rate of 48000 gives w = pi /
// 2, so z1 = -i and z2 = -1. Terms above a record's order are left out.
void QVXMultiFilter::getComplexResponseForFrequency (float frequency, std::complex<float>& left, std::complex<float>& right) const noexcept
{
    const double w = 2.0 * juce::MathConstants<double>::pi * (double) frequency / (double) sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = std::polar (1.0, -2.0 * w);

    const auto response = [&] (const QVXIIRCoefficients& c) -> std::complex<float>
    {
        std::complex<double> numerator { c.b0, 0.0 }, denominator { 1.0, 0.0 };

        if (c.order >= 1)
        {
            numerator += c.b1 * z1;
            denominator += c.a1 * z1;
        }

        if (c.order >= 2)
        {
            numerator += c.b2 * z2;
            denominator += c.a2 * z2;
        }

        const auto h = numerator / denominator;
        return { (float) h.real(), (float) h.imag() };
    };

    left = response (coefficients[0]);
    right = response (coefficients[1]);
}
