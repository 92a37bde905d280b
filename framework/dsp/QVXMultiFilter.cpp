#include "framework/dsp/QVXMultiFilter.h"

#include <algorithm>
#include <cmath>

QVXMultiFilter::QVXMultiFilter() noexcept
{
    smoothedValues[0].setMultiplicative (true);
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

    if (newMode != mode)
    {
        mode = newMode;
        needsUpdate = true;
    }

    if (_anyRamping())
        needsUpdate = true;
}

void QVXMultiFilter::_nextFrequencies (bool applySpread, float& leftFrequency, float& rightFrequency, float& q, float& gain) noexcept
{
    const float f = smoothedValues[0].getNextValue();
    q = smoothedValues[1].getNextValue();
    gain = smoothedValues[2].getNextValue();
    const float spread = smoothedValues[3].getNextValue();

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

    const auto limit = [this] (float hz) { return hz < 2.5f ? 2.5f : std::min (hz, highestFrequency); };
    leftFrequency = limit (leftFrequency);
    rightFrequency = limit (rightFrequency);
}

void QVXMultiFilter::_finishUpdate() noexcept
{
    // A change between first and second order leaves state that means nothing to the new form.
    for (auto& filter : filters)
        if (filter.lastOrder != filter.coefficients->order)
            filter.clear();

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

void QVXMultiFilter::computeAheadTogether (QVXMultiFilter* const* filtersToUpdate, int count, bool bothChannels, int index) noexcept
{
    jassert (count <= 4);
    QVXIIRCoefficients::PassRequest requests[4];
    QVXMultiFilter* together[4];
    int numTogether = 0;
    const auto slot = (size_t) (index & (aheadSlots - 1));

    // The order checks of _finishUpdate, moved to the sample that uses the coefficients.
    const auto finish = [slot] (QVXMultiFilter& filter)
    {
        auto& entry = filter.ahead[slot];
        for (size_t c = 0; c < 2; ++c)
        {
            entry.clearState[c] = filter.aheadOrder[c] != entry.coefficients[c].order;
            filter.aheadOrder[c] = entry.coefficients[c].order;
        }
        filter.needsUpdate = filter._anyRamping();
    };

    for (int i = 0; i < std::min (count, 4); ++i)
    {
        auto& filter = *filtersToUpdate[i];
        auto& entry = filter.ahead[slot];

        if (index == 0)
            filter.aheadOrder = { filter.filters[0].lastOrder, filter.filters[1].lastOrder };

        // The coefficients this sample starts from: the present ones for the first sample, the
        // previous sample's otherwise.
        const auto& previous = index == 0 ? filter.coefficients
                                          : filter.ahead[(size_t) ((index - 1) & (aheadSlots - 1))].coefficients;
        entry.clearState = { false, false };

        if (! filter._needsUpdateFor (bothChannels))
        {
            entry.coefficients = previous;
            continue;
        }

        filter.initialised = 1;
        filter.servesBothChannels = bothChannels;
        float leftFrequency, rightFrequency, q, gain;
        filter._nextFrequencies (bothChannels, leftFrequency, rightFrequency, q, gain);
        const bool pass = filter.mode == QVXFilterMode::lowPass || filter.mode == QVXFilterMode::highPass;

        // Both records are written whole here, so the previous ones need no copy.
        if (pass && rightFrequency == leftFrequency)
        {
            requests[numTogether] = { &entry.coefficients[0], filter.mode == QVXFilterMode::highPass, (double) filter.sampleRate,
                                      (double) leftFrequency, (double) q, &entry.coefficients[1] };
            together[numTogether++] = &filter;
            continue;
        }

        entry.coefficients = previous;
        entry.coefficients[0].setCoefficients (filter.mode, filter.sampleRate, leftFrequency, q, gain);
        if (rightFrequency != leftFrequency)
            entry.coefficients[1].setCoefficients (filter.mode, filter.sampleRate, rightFrequency, q, gain);
        else
            entry.coefficients[1] = entry.coefficients[0];
        finish (filter);
    }

    QVXIIRCoefficients::setPassCoefficients (requests, numTogether);

    for (int i = 0; i < numTogether; ++i)
        finish (*together[i]);
}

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
