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

// The single-precision 1e-15 widened: synthesis outputs below it become exact zeros, so a decaying
// filter never runs into denormals.
constexpr double denormalGuard = static_cast<double> (1.0e-15f);

inline double guard (double y) noexcept
{
    return std::abs (y) < denormalGuard ? 0.0 : y;
}

/** One sample through the lattice; g holds each stage's backward value from the last sample. */
inline double latticeSample (double f, double* g, const double* k, int p) noexcept
{
    f -= k[p - 1] * g[p - 1];
    for (int m = p - 2; m >= 0; --m)
    {
        f -= k[m] * g[m];
        g[m + 1] = k[m] * f + g[m];
    }
    f = guard (f);
    g[0] = f;
    return f;
}

/** One sample through the two line-spectral branches; c[i] = -2 cos (2 pi lsf[i]). State layout:
    per section, first delays of P and Q, then second delays of P and Q. */
inline double lineSpectralSample (double x, const double* c, double* delays, double& w, int p) noexcept
{
    double hP = w, hQ = w, total = 0.0;
    for (int s = 0; s < p / 2; ++s)
    {
        double* d = delays + 4 * s;
        const double firstP = d[0], firstQ = d[1], secondP = d[2], secondQ = d[3];
        d[0] = hP;
        d[2] = c[2 * s] * hP + firstP;
        total += d[2];
        d[1] = hQ;
        d[3] = c[2 * s + 1] * hQ + firstQ;
        total += d[3];
        hP = secondP + hP;
        hQ = secondQ + hQ;
    }
    const double y = guard (((total + x) + hP) - hQ);
    w = -0.5 * y;
    return y;
}

/** First grid index j >= from, j <= last, where the sign of v changes between j - shift and
    j - shift + 1; -1 if none. */
int signChange (const std::vector<float>& v, int from, int last, int shift)
{
    for (int j = from; j <= last; ++j)
        if (v[static_cast<std::size_t> (j - shift)] * v[static_cast<std::size_t> (j - shift + 1)] <= 0.0f)
            return j;
    return -1;
}

float squareAt (const std::vector<float>& v, int i)
{
    if (i < 0 || i >= static_cast<int> (v.size()))
        return 0.0f;
    const float value = v[static_cast<std::size_t> (i)];
    return value * value;
}

/** Grid position of the zero between v[i] and v[i + 1] (grid position of v[i] is i + shift):
    the vertex of the parabola through the squares around the smaller of the two. */
float zeroPosition (const std::vector<float>& v, int i, int shift)
{
    if (squareAt (v, i + 1) >= squareAt (v, i))
        return static_cast<float> (i + shift)
               + SpecMath::paraext (squareAt (v, i - 1), squareAt (v, i), squareAt (v, i + 1)).re;
    return static_cast<float> (i + 1 + shift)
           + SpecMath::paraext (squareAt (v, i), squareAt (v, i + 1), squareAt (v, i + 2)).re;
}

} // namespace

cpx AudioAnalysis::lpdurbin (double* a, double* k, float* r, int p)
{
    a[0] = 1.0;
    const auto clear = [a, k, p]
    {
        for (int i = 0; i < p; ++i)
            k[i] = a[i + 1] = 0.0;
    };
    if (r[0] < smallestNormalFloat)
    {
        clear();
        return { 0.0f, 1.0f };
    }
    if (p < 1)
        return { 0.0f, 1.0f };

    double error = r[0], largest = 0.0;
    for (int i = 1; i <= p; ++i)
    {
        double s = r[i];
        for (int j = 1; j < i; ++j)
            s += a[j] * static_cast<double> (r[i - j]);
        const double kappa = -s / (error + smallestNormalDouble);
        k[i - 1] = kappa;
        a[i] = kappa;
        if (kappa * kappa >= 1.0)
        {
            clear();
            return { 1.0f, 1.0f };
        }
        for (int j = 1; j <= (i - 1) / 2; ++j)
        {
            const double low = a[j], high = a[i - j];
            a[j] = low + kappa * high;
            a[i - j] = high + kappa * low;
        }
        if (i % 2 == 0)
            a[i / 2] += kappa * a[i / 2];
        largest = std::max (largest, kappa * kappa);
        error -= kappa * kappa * error;
    }
    return { static_cast<float> (std::sqrt (largest)), static_cast<float> (error) / r[0] };
}

void AudioAnalysis::lpanalyze (float* x, float* state, double* a, int n, int p)
{
    if (p < 0)
        return;
    std::vector<float> c (static_cast<std::size_t> (p + 1));
    BlkDsp::dtof (c.data(), a, p + 1);
    BlkDsp::fir (x, n, c.data(), p, state);
}

void AudioAnalysis::lpdsynth (float* x, double* state, double* a, int n, int p)
{
    BlkDsp::iir (x, n, a, p, state);
}

void AudioAnalysis::lplsynth (float* x, double* g, double* k, int n, int p)
{
    if (p < 1)
        return;
    for (int j = 0; j < n; ++j)
        x[j] = static_cast<float> (latticeSample (x[j], g, k, p));
}

void AudioAnalysis::lplsynth (float* x, double* g, double* k0, double* k1, int n, int p)
{
    if (p < 1 || n <= 0)
        return;
    std::vector<double> kc (k0, k0 + p), step (static_cast<std::size_t> (p), 0.0);
    if (n == 1)
    {
        for (int m = 0; m < p; ++m)
            kc[static_cast<std::size_t> (m)] = (k0[m] + k1[m]) * 0.5;
    }
    else
    {
        for (int m = 0; m < p; ++m)
            step[static_cast<std::size_t> (m)] = (k1[m] - k0[m]) * (1.0 / (n - 1));
    }
    for (int j = 0; j < n; ++j)
    {
        x[j] = static_cast<float> (latticeSample (x[j], g, kc.data(), p));
        for (int m = 0; m < p; ++m)
            kc[static_cast<std::size_t> (m)] += step[static_cast<std::size_t> (m)];
    }
}

bool AudioAnalysis::lpctolsf (float* lsf, double* a, int p, int gridSize)
{
    if (p < 0 || p % 2 != 0)
        return false;
    const int m = p / 2;
    const int N = BlkDsp::nexthipow2 (std::max (gridSize, m + 1));

    // Halves of the symmetric and (negated) antisymmetric line-spectral polynomials, from the centre
    // outwards: their cosine and sine transforms sample them on the unit circle.
    std::vector<float> P (static_cast<std::size_t> (N), 0.0f), Q (static_cast<std::size_t> (N), 0.0f);
    for (int i = 0; i < m; ++i)
    {
        P[static_cast<std::size_t> (i)] = static_cast<float> (a[m + 1 + i] + a[m - i]);
        Q[static_cast<std::size_t> (i)] = static_cast<float> (a[m + 1 + i] - a[m - i]);
    }
    P[static_cast<std::size_t> (m)] = 1.0f;
    Q[static_cast<std::size_t> (m)] = -1.0f;
    BlkDsp::dct (P.data(), N);
    BlkDsp::dst (Q.data(), N);   // Q[k] lies at grid position k + 1

    int found = 0;
    if (N >= 3 && p >= 1)
    {
        const float toFrequency = 0.5f / static_cast<float> (N);
        int from = 1;
        while (from < N - 1 && found < p)
        {
            const int j = signChange (P, from, N - 2, 0);
            if (j < 0)
                break;
            const float positionP = zeroPosition (P, j, 0);
            const int c = squareAt (P, j + 1) >= squareAt (P, j) ? j : j + 1;
            lsf[found++] = positionP * toFrequency;
            if (found >= p || c >= N - 1)
            {
                from = c + 1;
                continue;
            }

            const int t = signChange (Q, c, N - 2, 1);
            if (t < 0)
                break;
            const float positionQ = zeroPosition (Q, t - 1, 1);
            lsf[found++] = positionQ * toFrequency;
            from = (squareAt (Q, t) >= squareAt (Q, t - 1) ? t : t + 1) + 1;
        }
    }

    if (found < p)
        return false;
    for (int i = 0; i + 1 < p; ++i)
        if (! (lsf[i] < lsf[i + 1]))
            return false;
    return true;
}

void AudioAnalysis::lpssynth (float* x, float* lsf, double* state, int n, int p)
{
    if (p < 0 || p % 2 != 0)
        return;
    std::vector<double> c (static_cast<std::size_t> (p));
    for (int i = 0; i < p; ++i)
        c[static_cast<std::size_t> (i)] = -2.0 * std::cos (twoPiDouble * lsf[i]);
    double w = state[0];
    for (int j = 0; j < n; ++j)
        x[j] = static_cast<float> (lineSpectralSample (x[j], c.data(), state + 1, w, p));
    state[0] = w;
}

void AudioAnalysis::lpssynth (float* x, float* lsf0, float* lsf1, double* state, int n, int p)
{
    if (p < 0 || p % 2 != 0)
        return;
    if (n <= 1)
    {
        std::vector<float> middle (static_cast<std::size_t> (p));
        for (int i = 0; i < p; ++i)
            middle[static_cast<std::size_t> (i)] = (lsf0[i] + lsf1[i]) * 0.5f;
        lpssynth (x, middle.data(), state, n, p);
        return;
    }

    // Each angle moves linearly from 2 pi lsf0 to 2 pi lsf1 by rotating its phasor: one library
    // call for the start and one for the step, none per sample.
    std::vector<double> c (static_cast<std::size_t> (p)), re (c), im (c), stepRe (c), stepIm (c);
    for (int i = 0; i < p; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        const double start = twoPiDouble * lsf0[i];
        const double step = static_cast<double> (lsf1[i] - lsf0[i]) * (1.0 / (n - 1)) * twoPiDouble;
        re[k] = std::cos (start);
        im[k] = std::sin (start);
        stepRe[k] = std::cos (step);
        stepIm[k] = std::sin (step);
    }
    double w = state[0];
    for (int j = 0; j < n; ++j)
    {
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = -2.0 * re[i];
        x[j] = static_cast<float> (lineSpectralSample (x[j], c.data(), state + 1, w, p));
        for (std::size_t i = 0; i < c.size(); ++i)
        {
            const double nextRe = re[i] * stepRe[i] - im[i] * stepIm[i];
            im[i] = re[i] * stepIm[i] + im[i] * stepRe[i];
            re[i] = nextRe;
        }
    }
    state[0] = w;
}

} // namespace icstdsp
