/*
 * Transforms N real samples in place by treating them as N / 2 complex numbers, even samples as
 * real parts and odd ones as imaginary parts. The constructor fills the swap list and both twiddle
 * tables, which the transforms then only read. forward() runs the complex transform and afterwards
 * separates the even and odd spectra into real-signal bins; inverse() recombines the bins first
 * and then runs the same butterflies with conjugated factors.
 */
#include "framework/dsp/CDSPRealFFT.h"

#include <cmath>
#include <vector>

namespace r8b
{

CDSPRealFFT::CDSPRealFFT (int bitCount)
    : bits (bitCount),
      length (1 << bitCount),
      scale (2.0 / static_cast<double> (1 << bitCount)),
      complexLength (bitCount > 0 ? (1 << (bitCount - 1)) : 1)
{
    const auto m = complexLength;

    std::vector<int> pairs;
    int logM = 0;

    while ((1 << logM) < m)
        ++logM;

    // Mirrors the logM bits of i. For m = 8, index 1 (001) pairs with 4 (100) and 3 with 6, while
    // 2 (010) stays in place. Keeping only reversed > i lists a pair once; listing it twice would
    // undo the swap.
    for (int i = 0; i < m; ++i)
    {
        int reversed = 0;

        for (int b = 0; b < logM; ++b)
            if ((i >> b) & 1)
                reversed |= 1 << (logM - 1 - b);

        if (reversed > i)
        {
            pairs.push_back (i);
            pairs.push_back (reversed);
        }
    }

    bitReversePairCount = static_cast<int> (pairs.size() / 2);
    // The extra entry keeps the size above zero when nothing needs swapping, as for m = 1 or 2.
    bitReversePairs.alloc (static_cast<int> (pairs.size()) + 1);

    for (std::size_t i = 0; i < pairs.size(); ++i)
        bitReversePairs[static_cast<int> (i)] = pairs[i];

    stageTwiddles.alloc (2 * m + 2);
    stageTwiddles.clear();

    // Stage h fills complex slots h to 2h - 1, so the stages lie end to end and slot 0 stays
    // unused.
    for (int h = 1; h < m; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const auto angle = -M_PI * static_cast<double> (j) / static_cast<double> (h);
            stageTwiddles[2 * (h + j)] = std::cos (angle);
            stageTwiddles[2 * (h + j) + 1] = std::sin (angle);
        }

    // A quarter of the circle is enough because forward() and inverse() handle bins k and M - k
    // together with the factor of k.
    const auto quarter = length / 4;
    realTwiddles.alloc (2 * (quarter + 1));

    for (int k = 0; k <= quarter; ++k)
    {
        const auto angle = -2.0 * M_PI * static_cast<double> (k) / static_cast<double> (length);
        realTwiddles[2 * k] = std::cos (angle);
        realTwiddles[2 * k + 1] = std::sin (angle);
    }
}

template <bool isInverse>
void CDSPRealFFT::_complexTransform (double* data) const noexcept
{
    const auto m = complexLength;

    // With the input in bit-reversed order, the butterflies below leave the result in natural
    // order.
    for (int p = 0; p < bitReversePairCount; ++p)
    {
        const auto a = 2 * bitReversePairs[2 * p];
        const auto b = 2 * bitReversePairs[2 * p + 1];
        std::swap (data[a], data[b]);
        std::swap (data[a + 1], data[b + 1]);
    }

    // First two radix-2 stages fused: their factors are 1 and -i (+i inverse), so no multiplies.
    int h = 1;

    if (m >= 4)
    {
        for (int s = 0; s < 2 * m; s += 8)
        {
            double* x = data + s;
            const auto r0 = x[0] + x[2], i0 = x[1] + x[3];
            const auto r1 = x[0] - x[2], i1 = x[1] - x[3];
            const auto r2 = x[4] + x[6], i2 = x[5] + x[7];
            const auto r3 = x[4] - x[6], i3 = x[5] - x[7];

            // Second stage: pair (0, 2) with factor 1, pair (1, 3) with factor -i (forward).
            const auto t3r = isInverse ? -i3 : i3;
            const auto t3i = isInverse ? r3 : -r3;
            x[0] = r0 + r2; x[1] = i0 + i2;
            x[4] = r0 - r2; x[5] = i0 - i2;
            x[2] = r1 + t3r; x[3] = i1 + t3i;
            x[6] = r1 - t3r; x[7] = i1 - t3i;
        }

        // Stages 1 and 2 are done. For m = 2 the block above is skipped and the loop starts at h =
        // 1.
        h = 4;
    }

    for (; h < m; h *= 2)
    {
        const double* tw = stageTwiddles.get() + 2 * h;

        for (int start = 0; start < m; start += 2 * h)
        {
            double* a = data + 2 * start;
            double* b = a + 2 * h;

            for (int j = 0; j < h; ++j)
            {
                const auto wr = tw[2 * j];
                // Conjugating the stored factor lets one table serve both directions.
                const auto wi = isInverse ? -tw[2 * j + 1] : tw[2 * j + 1];
                const auto br = b[2 * j] * wr - b[2 * j + 1] * wi;
                const auto bi = b[2 * j] * wi + b[2 * j + 1] * wr;
                const auto ar = a[2 * j], ai = a[2 * j + 1];
                a[2 * j] = ar + br;
                a[2 * j + 1] = ai + bi;
                b[2 * j] = ar - br;
                b[2 * j + 1] = ai - bi;
            }
        }
    }
}

void CDSPRealFFT::forward (double* data) const noexcept
{
    // A single sample is its own spectrum, and the packed layout below would touch a second entry
    // that does not exist.
    if (length == 1)
        return;

    _complexTransform<false> (data);

    const auto m = complexLength;
    // Z0 holds the sum of the even samples and the sum of the odd ones, so their sum is bin 0 and
    // their difference bin N/2. Samples 1, 2 give 3 and -1.
    const auto z0r = data[0], z0i = data[1];
    data[0] = z0r + z0i;
    data[1] = z0r - z0i;

    for (int k = 1; 2 * k <= m; ++k)
    {
        // All four values are read before any is written, because the results go back into the
        // same entries.
        const auto j = m - k;
        const auto zkr = data[2 * k], zki = data[2 * k + 1];
        const auto zjr = data[2 * j], zji = data[2 * j + 1];

        // Even part Fe = (Zk + conj Zj) / 2, odd part Fo = (Zk - conj Zj) / 2i.
        const auto fer = 0.5 * (zkr + zjr), fei = 0.5 * (zki - zji);
        const auto for_ = 0.5 * (zki + zji), foi = -0.5 * (zkr - zjr);
        const auto wr = realTwiddles[2 * k], wi = realTwiddles[2 * k + 1];
        const auto pr = wr * for_ - wi * foi, pi = wr * foi + wi * for_;

        data[2 * k] = fer + pr;
        data[2 * k + 1] = fei + pi;

        // At k = M / 2 both results address the same bin, which is written just once.
        if (j != k)
        {
            // X(M - k) = conj (Fe - W^k Fo)
            data[2 * j] = fer - pr;
            data[2 * j + 1] = -(fei - pi);
        }
    }
}

void CDSPRealFFT::inverse (double* data) const noexcept
{
    if (length == 1)
        return;

    const auto m = complexLength;
    // Reverses the packing of bins 0 and N/2: 3 and -1 become 1 and 2 again.
    const auto x0 = data[0], xn = data[1];
    data[0] = 0.5 * (x0 + xn);
    data[1] = 0.5 * (x0 - xn);

    for (int k = 1; 2 * k <= m; ++k)
    {
        const auto j = m - k;
        const auto xkr = data[2 * k], xki = data[2 * k + 1];
        const auto xjr = data[2 * j], xji = data[2 * j + 1];

        // Fe = (Xk + conj Xj) / 2, Fo = (Xk - conj Xj) conj (W^k) / 2, Zk = Fe + i Fo, Zj = conj Fe + i conj Fo.
        const auto fer = 0.5 * (xkr + xjr), fei = 0.5 * (xki - xji);
        const auto dr = 0.5 * (xkr - xjr), di = 0.5 * (xki + xji);
        // The negated sine is the conjugate twiddle, which takes back the rotation applied in
        // forward().
        const auto wr = realTwiddles[2 * k], wi = -realTwiddles[2 * k + 1];
        const auto for_ = dr * wr - di * wi, foi = dr * wi + di * wr;

        data[2 * k] = fer - foi;
        data[2 * k + 1] = fei + for_;

        if (j != k)
        {
            data[2 * j] = fer + foi;
            data[2 * j + 1] = -fei + for_;
        }
    }

    // The halves above only undo the pairing, so a factor of M remains: for N = 8 samples return 4
    // times too large and getScale() is 0.25.
    _complexTransform<true> (data);
}

} // namespace r8b
