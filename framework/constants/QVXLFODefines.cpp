#include "framework/constants/QVXLFODefines.h"

#include <cmath>

namespace
{
    QVXLFODefines::SineTable makeSineTable() noexcept
    {
        QVXLFODefines::SineTable table {};
        constexpr float twoPi = 6.2831855f;
        constexpr float step = 1.0f / (float) QVXLFODefines::SINE_TABLE_SIZE;  // 2^-11, so i x step is exact

        for (int i = 0; i < QVXLFODefines::SINE_TABLE_SIZE; ++i)
        {
            const float phase = ((float) i * step) * twoPi;
            const float sine = std::sin (phase);
            const float half = sine * 0.5f;   // rounded on its own before the sum, as the table is defined
            table[(size_t) i] = half + 0.5f;
        }

        return table;
    }
}

namespace QVXLFODefines
{
    const SineTable SINE_TABLE = makeSineTable();
}
