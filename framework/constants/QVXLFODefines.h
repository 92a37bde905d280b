#pragma once

#include <array>

namespace QVXLFODefines
{
    /** Entries of the morphing LFO's sine table: one period, no guard entry. */
    inline constexpr int SINE_TABLE_SIZE = 2048;

    using SineTable = std::array<float, SINE_TABLE_SIZE>;

    /** One period of a raised sine, 0.5 x sin (2 pi i / 2048) + 0.5, every step in single precision
        with the single-precision 2 pi, so entry 1024 lies one unit below 0.5. Filled once while the
        library loads; read without a lock by the audio thread. */
    extern const SineTable SINE_TABLE;
}
