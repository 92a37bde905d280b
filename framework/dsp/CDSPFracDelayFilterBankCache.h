#pragma once

#include "framework/dsp/CDSPFracDelayFilterBank.h"

namespace r8b
{

/** Process-wide cache of fractional-delay filter banks, guarded by one recursive mutex. Static banks (the
    dense continuous ones) are kept until exit; dynamic banks (one row per output phase) are bounded to 12,
    dropping the least recently used one that is not in use. Any thread may get and release banks. */
class CDSPFracDelayFilterBankCache
{
public:
    static constexpr int maxDynamicBanks = 12;

    /** A matching bank, or a new design, with one more user counted. fractions 0 asks for the automatic
        count of the attenuation. The attenuation must already be a table value (see findDesign). */
    static CDSPFracDelayFilterBank& getFilterBank (int fractions, int elementSize, int interpolationPoints,
                                                   double attenuation, bool thirdBand, bool isStatic);

    static void releaseFilterBank (CDSPFracDelayFilterBank& bank) noexcept;

    static int getDynamicBankCount();
};

} // namespace r8b
