#include "framework/dsp/QVXMultiFilter.h"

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

void QVXMultiFilter::filterUpdateTick (bool applySpread) noexcept
{
    const float f = smoothedValues[0].getNextValue();
    const float q = smoothedValues[1].getNextValue();
    const float gain = smoothedValues[2].getNextValue();
    const float spread = smoothedValues[3].getNextValue();

    float leftFrequency = f, rightFrequency = f;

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

    coefficients[0].setCoefficients (mode, sampleRate, leftFrequency, q, gain);

    if (rightFrequency != leftFrequency)
        coefficients[1].setCoefficients (mode, sampleRate, rightFrequency, q, gain);
    else
        coefficients[1] = coefficients[0];

    // A change between first and second order leaves state that means nothing to the new form.
    for (auto& filter : filters)
        if (filter.lastOrder != filter.coefficients->order)
            filter.clear();

    needsUpdate = _anyRamping();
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
