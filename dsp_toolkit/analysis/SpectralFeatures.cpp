/*
 * Reduces a spectrum to single numbers (flatness, the frequency that splits its content, change
 * since the last call) and turns a signal into a transient curve. The spectral functions skip s[0]
 * and scale frequency so that 0.5 means bin n. History lives in caller arrays: spectralflux and
 * transspec both keep the last spectrum from memory[1] on but different values in memory[0], so
 * each needs its own n floats.
 */
#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"

#include <algorithm>
#include <cmath>

namespace icstdsp
{

using namespace analysis_detail;

namespace
{

/** Bin of a band edge: trunc (f·2n + 0.5), limited to 1 ... n - 1 (below 2 counts as bin 1). */
int bandEdge (float frequency, int n)
{
    const float position = frequency * static_cast<float> (2 * n) + 0.5f;
    // The negated test also sends a not-a-number position to bin 1.
    if (! (position >= 2.0f))
        return 1;
    return position >= static_cast<float> (n) ? n - 1 : static_cast<int> (position);
}

} // namespace

float AudioAnalysis::spectralflatness (float* s, int n, float fa, float fb)
{
    if (n < 2)
        return 1.0f;
    const int lo = bandEdge (std::min (fa, fb), n);
    const int hi = bandEdge (std::max (fa, fb), n);
    const int count = hi - lo + 1;
    const float mean = BlkDsp::mean (s + lo, count);
    if (! (mean >= smallestNormalFloat))
        return 1.0f;
    // Bins 1 and 4 give 2 / 2.5 = 0.8; a single zero bin gives 0.
    return BlkDsp::gmean (s + lo, count) / mean;
}

float AudioAnalysis::ufc (float* s, int n, float q)
{
    const float threshold = BlkDsp::sum (s + 1, n - 1) * q;
    if (! (threshold >= smallestNormalFloat))
        return 0.0f;
    // With s[1 ... 3] = 1, 1, 2 and q = 0.5 the threshold 2 is passed at i = 3: (-2 / 2 + 3.5) / 8
    // = 0.3125.
    float running = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        running += s[i];
        // The bin's content is taken as spread evenly over [i - 1/2, i + 1/2].
        if (running > threshold)
            return ((threshold - running) / s[i] + static_cast<float> (i) + 0.5f) * 0.5f / static_cast<float> (n);
    }
    return 0.5f;
}

float AudioAnalysis::lfc (float* s, int n, float q)
{
    const float threshold = BlkDsp::sum (s + 1, n - 1) * q;
    if (! (threshold >= smallestNormalFloat))
        return 0.5f;
    // Counts down from the top, so q is the share above the result: 1, 1, 2 with q = 0.25 gives (1
    // / 2 + 2.5) / 8 = 0.375.
    float running = 0.0f;
    for (int i = n - 1; i >= 1; --i)
    {
        running += s[i];
        if (running > threshold)
            return ((running - threshold) / s[i] + static_cast<float> (i) - 0.5f) * 0.5f / static_cast<float> (n);
    }
    return 0.0f;
}

float AudioAnalysis::spectralflux (float* s, float* memory, int n)
{
    if (n < 1)
        return 0.0f;
    const float norm = BlkDsp::norm (s + 1, n - 1);
    const float previous = memory[0];
    memory[0] = norm;
    float flux = 0.0f;
    if (previous * norm >= smallestNormalFloat)
    {
        // The cosine of the angle between the two spectra.
        const float cosine = BlkDsp::dotp (memory + 1, s + 1, n - 1) / (previous * norm);
        // Level alone does not count: proportional spectra give 0. Rounding can push the cosine
        // past 1, hence the abs.
        flux = std::sqrt (std::abs (1.0f - cosine));
    }
    BlkDsp::copy (memory + 1, s + 1, n - 1);
    return flux;
}

void AudioAnalysis::transamp (float* x, float* y, float* state, int n, float attack, float release,
                              float hold, float offset)
{
    const float ka = 1.0f / std::max (1.0f, attack);
    const float kr = 1.0f / std::max (1.0f, release);
    float env = state[0], reference = state[1], holding = state[2];
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]) + 1.0e-15f;
        env += (a > env ? ka : kr) * (a - env);
        if (holding > 0.0f)
        {
            reference = env;
            holding -= 1.0f;
        }
        else
        {
            reference += kr * (env - reference);
        }
        // Exceeds 1 once env is about 1.71 times reference + offset.
        const float out = std::max (0.0f, (env / (reference + offset) - 1.0f) * 1.4f);
        // After a burst the reference snaps to the envelope for hold samples: one transient, one
        // burst of output.
        if (out > 1.0f)
            holding = hold;
        y[i] = out;
    }
    state[0] = env;
    state[1] = reference;
    state[2] = holding;
}

float AudioAnalysis::transspec (float* s, float* memory, int n)
{
    if (n < 1)
        return 0.0f;
    float change = 1.0e-15f;
    for (int i = 1; i < n; ++i)
        change += std::abs (s[i] - memory[i]);
    // Smoothing before the division limits the ratio to 4, so the result stays near 2 even from
    // zeroed memory.
    memory[0] += 0.25f * (change - memory[0]);
    BlkDsp::copy (memory + 1, s + 1, n - 1);
    // 1.44 ~ 1 / ln 2: roughly the octaves by which this change exceeds the smoothed one.
    return std::max (0.0f, 1.44f * std::log (change / memory[0]));
}

} // namespace icstdsp
