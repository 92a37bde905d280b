#pragma once

#include "framework/dsp/CDSPFIRFilter.h"

namespace r8b
{

/** Process-wide cache of designed low-pass filters, most recently used first, guarded by one recursive
    mutex. Up to 96 filters are kept; beyond that, a filter no longer in use is dropped before a new design.
    Any thread may request and release filters. */
class CDSPFIRFilterCache
{
public:
    static constexpr int maxFilterCount = 96;

    /** A cached or newly designed linear-phase low-pass filter, with one more user counted.
        normFreq: cut-off as a fraction of Nyquist (0, 1]; transitionBand in percent (2 to 45);
        attenuation in dB (the designs are fitted for 180.15); phaseResponse 0 (linear) only. */
    static CDSPFIRFilter& getLPFilter (double normFreq, double transitionBand, double attenuation,
                                       int phaseResponse, double gain);

    /** One user fewer; the filter stays cached. */
    static void releaseFilter (CDSPFIRFilter& filter) noexcept;

    static int getFilterCount();
};

} // namespace r8b
