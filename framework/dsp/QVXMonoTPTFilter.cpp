/*
 * Turns the smoothed cutoff and Q into the coefficients of a state-variable filter and computes
 * the response they give. While needsUpdate is set, processSample calls _updateCoefficients, which
 * takes one step of both ramps and refills the shared record. The audio path and
 * getComplexResponseForFrequency read that same record, so the response follows a ramp as it runs.
 */
#include "framework/dsp/QVXMonoTPTFilter.h"

QVXMonoTPTFilter::QVXMonoTPTFilter() noexcept
{
    smoothedValues[0].setMultiplicative (true);

    // The display may ask for the response before any audio ran: start from finite coefficients.
    _computeCoefficients (1000.0f, 0.70710677f);
}

void QVXMonoTPTFilter::prepareToPlay (float newSampleRate, float newBlockSize)
{
    QVXDSPBase::prepareToPlay (newSampleRate, newBlockSize);
    smoothedValues[0].setCurrentAndTargetValue (1000.0f);
    smoothedValues[1].setCurrentAndTargetValue (0.70710677f);
    s1 = s2 = 0.0f;
    needsUpdate = true;
}

void QVXMonoTPTFilter::_updateCoefficients() noexcept
{
    const float cutoff = smoothedValues[0].getNextValue();
    const float q = smoothedValues[1].getNextValue();
    coefficientRecord.type = type;
    _computeCoefficients (cutoff, q);
    // Keeps the flag set while either ramp runs, so the next sample comes back here; that call is
    // also what advances the ramps.
    needsUpdate = smoothedValues[0].isSmoothing() || smoothedValues[1].isSmoothing();
}

void QVXMonoTPTFilter::_computeCoefficients (float cutoff, float q) noexcept
{
    // 0.4999 x fs keeps r <= 0.9998, where the rational tangent below is still accurate.
    const float limited = cutoff < 5.0f ? 5.0f : std::min (cutoff, 0.4999f * sampleRate);
    const float r = 2.0f * limited / sampleRate;

    // Rational approximation of tan (pi r / 2): 0.0655429 against 0.0655435 at 1 kHz / 48 kHz.
    const float t = 1.0f - r * r;
    const float g = r * (1.2736578f / t + (-0.0187108f * t + 0.31583527f));
    const float k = 1.0f / q;
    const float gg = g * g;
    const float kg = k * g;

    coefficientRecord.g = g;
    coefficientRecord.k = k;
    // Solves the feedback loop in closed form, so processSample gets hp from one multiplication.
    // With g = 0.0655 and k = 1.4142 this is 1 / 1.097 = 0.9116.
    coefficientRecord.h = (float) (1.0 / (1.0 + (double) kg + (double) gg));
}

std::complex<float> QVXMonoTPTFilter::getComplexResponseForFrequency (float frequency) const noexcept
{
    const auto& c = *coefficients;
    const float w = frequency * 6.2831855f / sampleRate;
    const std::complex<float> z { std::cos (w), std::sin (w) };
    const std::complex<float> one { 1.0f, 0.0f };

    // Trapezoidal integrator at z. At the cutoff it is about -j, so bp becomes 1 / k = Q and the
    // notch output cancels to 0.
    const auto integrator = c.g * (z + one) / (z - one);
    const auto bp = integrator / (integrator * integrator + c.k * integrator + one);

    switch (c.type)
    {
        case lowPass:  return integrator * bp;
        case bandPass: return bp;
        case highPass: return one - c.k * bp - integrator * bp;
        case notch:    return one - c.k * bp;
        case allPass:  return one - 2.0f * c.k * bp;
        default:       return {};
    }
}
