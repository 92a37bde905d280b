#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

// Steady-state measurements of a per-sample process with test sines made here.
namespace QVXDSPTestSignals
{
    /** Runs a sine of hz through process for settleSeconds, then returns the ratio of output to input
        amplitude measured by correlation over whole periods (so DC and the other phase do not count). */
    inline double steadyStateGain (const std::function<float (float)>& process, double hz, double sampleRate,
                                   double settleSeconds = 0.5)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        const auto settle = (int) (settleSeconds * sampleRate);
        for (int i = 0; i < settle; ++i)
            process ((float) std::sin (w * i));

        const int periods = std::max (1, (int) std::ceil (0.1 * hz));
        const auto length = std::max ((int) std::round (periods * sampleRate / hz), 4096);
        double sinSum = 0.0, cosSum = 0.0, inSum = 0.0;

        for (int i = settle; i < settle + length; ++i)
        {
            const double y = process ((float) std::sin (w * i));
            sinSum += y * std::sin (w * i);
            cosSum += y * std::cos (w * i);
            inSum += std::sin (w * i) * std::sin (w * i);
        }

        return std::sqrt (sinSum * sinSum + cosSum * cosSum) / inSum;
    }
}
