#include "framework/dsp/QVXIIRCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    using FastMath = juce::dsp::FastMathApproximations;

    // The reciprocal of FastMath::tan, taken from the same Pade form (denominator over numerator)
    // rather than as 1 / tan.
    double padeCotangent (double x) noexcept
    {
        const auto x2 = x * x;
        const auto numerator = x * (-135135.0 + x2 * (17325.0 + x2 * (-378.0 + x2)));
        const auto denominator = -135135.0 + x2 * (62370.0 + x2 * (-3150.0 + 28.0 * x2));
        return denominator / numerator;
    }
}

void QVXIIRCoefficients::setCoefficients (QVXFilterMode mode, double fs, double f, double q, double gainFactor) noexcept
{
    const auto modeIndex = (int) mode;
    if (modeIndex < 0 || modeIndex > 11)
        return;

    const auto angle = juce::MathConstants<double>::pi * f / fs;
    const auto T = FastMath::tan (angle);

    const auto setSecondOrder = [this] (double nb0, double nb1, double nb2, double na1, double na2)
    {
        b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
        order = 2;
    };

    const auto setFirstOrder = [this] (double nb0, double nb1, double na1)
    {
        b0 = nb0; b1 = nb1; b2 = 0.0; a1 = na1; a2 = 0.0;
        order = 1;
    };

    switch (mode)
    {
        case QVXFilterMode::lowPass:
        case QVXFilterMode::bandPass:
        case QVXFilterMode::notch:
        case QVXFilterMode::bandPassUnity:
        case QVXFilterMode::allPass:
        case QVXFilterMode::highPass:
        {
            const auto K = mode == QVXFilterMode::highPass ? T : padeCotangent (angle);
            const auto K2 = K * K;
            const auto A = 1.0 / (1.0 + K / q + K2);
            const auto na2 = A * (1.0 - K / q + K2);

            const auto na1 = 2.0 * A * (1.0 - K2);

            if (mode == QVXFilterMode::lowPass)
                setSecondOrder (A, 2.0 * A, A, na1, na2);
            else if (mode == QVXFilterMode::bandPass)
                setSecondOrder (A * K, 0.0, -A * K, na1, na2);
            else if (mode == QVXFilterMode::highPass)
                setSecondOrder (A, -2.0 * A, A, 2.0 * A * (K2 - 1.0), na2);
            else if (mode == QVXFilterMode::notch)
                setSecondOrder (A * (K2 + 1.0), na1, A * (K2 + 1.0), na1, na2);
            else if (mode == QVXFilterMode::bandPassUnity)
                setSecondOrder (A * K / q, 0.0, -A * K / q, na1, na2);
            else
                setSecondOrder (na2, na1, 1.0, na1, na2);

            break;
        }

        case QVXFilterMode::peak:
        case QVXFilterMode::lowShelf:
        case QVXFilterMode::highShelf:
        {
            const auto w = 2.0 * juce::MathConstants<double>::pi * std::max (f, 2.0) / fs;
            const auto cosW = FastMath::cos (w);
            const auto alpha = FastMath::sin (w) / (2.0 * q);
            const auto root = std::sqrt (gainFactor);
            const auto Ag = root > 0.0 ? root : 0.0;
            const auto rootAg = std::sqrt (Ag);

            if (mode == QVXFilterMode::peak)
            {
                const auto a0 = 1.0 + alpha / Ag;
                setSecondOrder ((1.0 + Ag * alpha) / a0, -2.0 * cosW / a0, (1.0 - Ag * alpha) / a0,
                                -2.0 * cosW / a0, (1.0 - alpha / Ag) / a0);
            }
            else if (mode == QVXFilterMode::lowShelf)
            {
                const auto a0 = (Ag + 1.0) + (Ag - 1.0) * cosW + 2.0 * rootAg * alpha;
                setSecondOrder (Ag * ((Ag + 1.0) - (Ag - 1.0) * cosW + 2.0 * rootAg * alpha) / a0,
                                2.0 * Ag * ((Ag - 1.0) - (Ag + 1.0) * cosW) / a0,
                                Ag * ((Ag + 1.0) - (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0,
                                -2.0 * ((Ag - 1.0) + (Ag + 1.0) * cosW) / a0,
                                ((Ag + 1.0) + (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0);
            }
            else
            {
                const auto a0 = (Ag + 1.0) - (Ag - 1.0) * cosW + 2.0 * rootAg * alpha;
                setSecondOrder (Ag * ((Ag + 1.0) + (Ag - 1.0) * cosW + 2.0 * rootAg * alpha) / a0,
                                -2.0 * Ag * ((Ag - 1.0) + (Ag + 1.0) * cosW) / a0,
                                Ag * ((Ag + 1.0) + (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0,
                                2.0 * ((Ag - 1.0) - (Ag + 1.0) * cosW) / a0,
                                ((Ag + 1.0) - (Ag - 1.0) * cosW - 2.0 * rootAg * alpha) / a0);
            }
            break;
        }

        case QVXFilterMode::firstOrderLowPass:  setFirstOrder (T / (T + 1.0), T / (T + 1.0), (T - 1.0) / (T + 1.0)); break;
        case QVXFilterMode::firstOrderHighPass: setFirstOrder (1.0 / (T + 1.0), -1.0 / (T + 1.0), (T - 1.0) / (T + 1.0)); break;
        case QVXFilterMode::firstOrderAllPass:  setFirstOrder ((T - 1.0) / (T + 1.0), 1.0, (T - 1.0) / (T + 1.0)); break;
    }
}
