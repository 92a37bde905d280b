#pragma once

#include <initializer_list>

namespace r8b
{

/** Half-band kernels of the resampler's 2x stages, per steepness index (0 = steepest, next to the signal
    band) and kind (third-band when the signal band ends at a third of the band).

    A kernel is n weights h1 .. hn of the samples 1, 3, 5, ... positions from the centre, whose weight is 1;
    the weights sum to 0.5 (within the ripple). They are equiripple designs, made once per process on first
    use: the Remez exchange fits sum h_j cos ((2j - 1) w) to 0.5 over the stage's pass band
    [0, pi B / 2^(index + 1)] with B = 1/2 (normal) or 1/3 (third-band), which by half-band symmetry puts
    the same ripple into the stop band [pi - pi B / 2^(index + 1), pi].

    Some weights are not designed here but fixed: both 2-tap kernels whole, and the leading weights
    (and for the normal kind the last) of both steepest kernels, which the exchange then fits the
    remaining weights around. */
class CDSPHBKernels
{
public:
    static constexpr int maxTaps = 14;
    static constexpr int indexCount = 7;

    struct Kernel
    {
        int tapCount = 0;
        double taps[maxTaps] {};
        double passBandEdge = 0.0;   // radians per sample at the stage's higher rate
        double ripple = 0.0;         // largest deviation of the weighted sum from 0.5
    };

    /** Thread-safe; indices above 6 get the kernel of index 6. */
    static const Kernel& get (int steepnessIndex, bool thirdBand);

    /** Tap count per index at the 180.15 dB the resampler asks for. */
    static int getTapCount (int steepnessIndex, bool thirdBand) noexcept;

    /** A weight fixed in advance: tap `index` (0 for h1) has `value`. */
    struct GivenTap
    {
        int index;
        double value;
    };

    /** Designs one kernel over the pass band [0, passBandEdge], the given taps kept as they are and the
        others fitted around them; exposed for the table's own tests. */
    static Kernel design (int tapCount, double passBandEdge, std::initializer_list<GivenTap> given = {});
};

} // namespace r8b
