#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace icstdsp
{

using namespace analysis_detail;

namespace
{

/** The autocorrelation of a frame with its two segment energies, as fundamental() reads them. */
struct LagTables
{
    std::vector<float> r;    // r(k) for k = 0 ... n - 1 (room for the transform)
    std::vector<float> e1;   // E1(k) = Σ_{i < n - k} x[i]^2, k < h
    std::vector<float> e2;   // E2(k) = Σ_{i >= k} x[i]^2, k < h

    float difference (int k) const
    {
        const auto i = static_cast<std::size_t> (k);
        return e1[i] + e2[i] - 2.0f * r[i];
    }
};

LagTables makeLagTables (float* x, int n)
{
    const int h = n / 2;
    LagTables t { scratch<float> (BlkDsp::nexthipow2 (2 * n)), scratch<float> (h), scratch<float> (h) };
    BlkDsp::copy (t.r.data(), x, n);
    BlkDsp::facorr (t.r.data(), n);
    float tail = BlkDsp::energy (x, n), head = tail;
    t.e1[0] = tail;
    t.e2[0] = head;
    for (int k = 1; k < h; ++k)
    {
        tail -= x[n - k] * x[n - k];
        head -= x[k - 1] * x[k - 1];
        t.e1[static_cast<std::size_t> (k)] = tail;
        t.e2[static_cast<std::size_t> (k)] = head;
    }
    return t;
}

/** Height of the parabola's vertex through v[k - 1], v[k], v[k + 1]. */
inline float vertexValue (const float* v, int k) noexcept
{
    const float slope = (v[k + 1] - v[k - 1]) * 0.25f;
    return v[k] - slope * slope / ((v[k - 1] + v[k + 1]) * 0.5f - v[k]);
}

inline bool isLocalMaximum (const float* r, int k) noexcept
{
    return r[k] > 0.0f && r[k] > r[k - 1] && r[k] >= r[k + 1];
}

/** Best ratio N/D so far; the first of equal ratios stays. */
struct Candidate
{
    float numerator = 0.0f;
    float denominator = 1.0f;
    int lag;

    bool offer (float n, float d, int k) noexcept
    {
        if (! (denominator * n > numerator * d))
            return false;
        numerator = n;
        denominator = d;
        lag = k;
        return true;
    }
};

/** Rules 0 to 2: the normalised autocorrelation peak from the first negative lag on; (lag, clarity
    after refinement) returned through the arguments. */
void searchAutocorrelation (const LagTables& t, int h, int rule, int z, float& period, float& clarity)
{
    const float* r = t.r.data();
    Candidate best { 0.0f, 1.0f, z };
    int k = z;
    bool firstStageDone = false;
    while (k < h && ! firstStageDone)
    {
        if (! isLocalMaximum (r, k))
        {
            ++k;
            continue;
        }
        const float peak = vertexValue (r, k);
        const auto i = static_cast<std::size_t> (k);
        const bool won = rule == 0 ? best.offer (peak, t.e1[i] + t.e2[i], k)
                                   : best.offer (peak * peak, t.e1[i] * t.e2[i], k);
        // Rule 2 stops at the first clear winner (normalised correlation above 0.5).
        firstStageDone = rule == 2 && won && best.numerator > 0.25f * best.denominator;
        k += 2;
    }

    if (firstStageDone)
    {
        // Later peaks must beat a weight that falls by a tenth of the period's reciprocal at each
        // maximum, so multiples of the period win only when clearly stronger.
        const float rho = 0.1f / static_cast<float> (best.lag);
        float weight = 1.0f;
        const int start = best.lag + 2;
        const float reach = 0.5f / rho;
        const int limit = reach < static_cast<float> (h) ? std::min (h, start + static_cast<int> (reach)) : h;
        for (k = start; k < limit;)
        {
            if (! isLocalMaximum (r, k))
            {
                ++k;
                continue;
            }
            weight -= rho;
            const float peak = vertexValue (r, k) * weight;
            const auto i = static_cast<std::size_t> (k);
            best.offer (peak * peak, t.e1[i] * t.e2[i], k);
            k += 2;
        }
    }

    // The difference function needs E1 and E2 at f + 1; at f >= h - 1 there is nothing to refine.
    const int f = best.lag;
    period = static_cast<float> (f);
    clarity = 0.0f;
    if (f + 1 >= h)
        return;
    const cpx vertex = SpecMath::paraext (t.difference (f - 1), t.difference (f), t.difference (f + 1));
    period += vertex.re;
    const float energy = t.e1[static_cast<std::size_t> (f)] + t.e2[static_cast<std::size_t> (f)];
    if (energy >= smallestNormalFloat)
        clarity = 1.0f - vertex.im / energy;
}

/** Rule 3: the cumulative mean normalised difference from lag start on. */
void searchNormalisedDifference (LagTables& t, int h, int start, float& period, float& clarity)
{
    // d_w replaces r(l) and its normalised form q replaces E1(l), l = 1 ... h - 1.
    float* dw = t.r.data();
    float* q = t.e1.data();
    float s = 0.0f, total = 0.0f, lag = 1.0f;
    const float step = 1.0f / static_cast<float> (h);
    for (int l = 1; l < h; ++l)
    {
        s += step;
        // Compensates the overlap of the two segments, which shrinks at long lags.
        const float weight = ((0.4624f * s - 0.0152f) * s + 0.5528f) * s + 1.0f;
        const float value = t.difference (l) * weight;
        dw[l] = value;
        total += value;
        q[l] = total > 0.0f ? value * lag / total : 1.0f;   // a silent frame has no dip
        lag += 1.0f;
    }
    q[0] = 1.0f;

    int limit = h - 1, f = 1;
    float best = 1.0f;
    for (int k = std::max (start, 1); k < limit;)
    {
        if (! (q[k - 1] > q[k] && q[k + 1] >= q[k]))
        {
            ++k;
            continue;
        }
        const float dip = vertexValue (q, k);
        if (dip < best)
        {
            if (dip < 0.1f)
                limit = std::min (limit, k + 1 + k / 5);   // a clear dip: look only 20 % further
            f = k;
            best = dip;
        }
        k += 2;
    }

    period = static_cast<float> (f);
    if (f + 1 < h)
        period += SpecMath::paraext (dw[f - 1], dw[f], dw[f + 1]).re;
    clarity = 1.0f - best;
}

/** trunc (value) for a bin position, saturated so that no input can overflow the conversion;
    not-a-number counts as 0. */
inline int truncatedBin (float value) noexcept
{
    if (! (value > -1.0f))
        return 0;
    return value < 1073741824.0f ? static_cast<int> (value) : 1073741824;
}

/** The strongest bin within ±5 % of the bin position centre, below n/2. Returns false when the window
    starts at or beyond n/2; bin = 0 when it starts below bin 1. */
bool strongestNear (float* mag, int n, float centre, int& bin)
{
    const int lo = truncatedBin (0.95f * centre + 0.5f);
    if (lo < 1)
    {
        bin = 0;
        return true;
    }
    if (lo >= n / 2)
        return false;
    const int hi = std::min (truncatedBin (1.05f * centre + 0.5f), n / 2 - 1);
    bin = lo + BlkDsp::maxi (mag + lo, hi - lo + 1);
    return true;
}

} // namespace

cpx AudioAnalysis::fundamental (float* x, int n, int rule)
{
    if (n < 4)
        return { 0.0f, 0.0f };
    const int h = n / 2;
    LagTables t = makeLagTables (x, n);

    int z = 1;
    while (z < h && ! (t.r[static_cast<std::size_t> (z)] < 0.0f))
        ++z;

    float period = 1.0f, clarity = 0.0f;
    if (rule >= 0 && rule <= 2)
        searchAutocorrelation (t, h, rule, z, period, clarity);
    else
        searchNormalisedDifference (t, h, rule == 3 ? 1 : z, period, clarity);
    return { 1.0f / period, std::min (1.0f, std::max (0.0f, clarity)) };
}

int AudioAnalysis::fundverify (float* mag, int n, float f)
{
    if (n < 4)
        return 0;
    constexpr int multiples = 12;
    float m[multiples + 1] = {};
    int bin[multiples + 1] = {};
    const float halfBin = static_cast<float> (n) * (f * 0.5f);
    float centre = halfBin;
    for (int j = 1; j <= multiples; ++j, centre += halfBin)
    {
        if (! strongestNear (mag, n, centre, bin[j]))
        {
            for (; j <= multiples; ++j)
                bin[j] = n / 2 - 1;
            break;
        }
        m[j] = bin[j] > 0 ? mag[bin[j]] : 0.0f;
    }

    const float even = m[2] + m[4] + m[6] + m[8] + m[10] + m[12];
    const float all = m[1] + even + m[3] + m[5];
    if (all > 1.1f * even)
        return bin[1];
    if (m[4] + m[8] + m[12] > 0.9f * even)
        return bin[4];
    if (m[6] + m[12] > 0.9f * even)
        return bin[6];
    return bin[2];
}

float AudioAnalysis::harmonics (int* bins, int count, float* mag, float* freq, int n, float f)
{
    if (n < 4)
        return 0.0f;
    float b = 0.0f, sn = 0.0f, sd = 0.0f, k = 1.0f;
    const float nf = static_cast<float> (n) * f;
    for (int l = 0; l < count; ++l, k += 1.0f)
    {
        const float m = k * k - 1.0f;
        int bin = 0;
        if (! strongestNear (mag, n, (b * m + 1.0f) * (nf * k), bin))
        {
            for (; l < count; ++l)
                bins[l] = n / 2 - 1;
            break;
        }
        bins[l] = bin;
        if (bin == 0)
            continue;
        const float weight = mag[bin] * m;
        sn += (freq[bin] / k - f) * weight;
        sd += weight * f * m;
        // From the sixth partial on, later windows follow the stretched series.
        if (l >= 5 && sd >= smallestNormalFloat)
            b = sn / sd;
    }
    return (sd >= smallestNormalFloat && b == 0.0f) ? sn / sd : b;
}

float AudioAnalysis::zerocross (float* x, float& last, int n)
{
    if (n <= 0)
        return 0.0f;
    // Samples last, x[0], x[1], ... sit at positions -1, 0, 1, ...; a crossing between a and b
    // (b at position p) lies at p + b / (a - b).
    float a = last, first = 0.0f, latest = 0.0f;
    int crossings = -1;
    for (int p = 0; p < n; ++p)
    {
        const float b = x[p];
        if (a * b < 0.0f)
        {
            latest = static_cast<float> (p) + b / (a - b);
            if (crossings < 0)
                first = latest;
            ++crossings;
        }
        a = b;
    }
    last = x[n - 1];
    return crossings > 0 ? static_cast<float> (crossings) / (latest - first) : 0.0f;
}

} // namespace icstdsp
