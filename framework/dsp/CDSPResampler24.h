#pragma once

#include "framework/dsp/CDSPResampler.h"

namespace r8b
{

/** The resampler at the product's quality: transition band 2 %, stop-band attenuation 180.15 dB, linear
    phase. */
class CDSPResampler24 : public CDSPResampler
{
public:
    CDSPResampler24 (double sourceRate, double destinationRate, int maxInLength)
        : CDSPResampler (sourceRate, destinationRate, maxInLength, 2.0, 180.15)
    {
    }
};

} // namespace r8b
