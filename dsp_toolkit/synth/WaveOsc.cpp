#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/synth/SynthShared.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace icstdsp
{

namespace
{

int log2Of (int powerOfTwo) noexcept
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

} // namespace

WaveOsc::WaveOsc (int tsize, int nwaves, float fa, float fb, float fs)
{
    const synth::PitchRange range (fa, fb, fs, 2.3e-5f, 0.4999f);
    logRange = range.logRange;
    minIncrement = range.minIncrement;

    int n = tsize >= 5 ? BlkDsp::nexthipow2 (tsize) : 4;
    // fbw: the highest frequency a table harmonic may reach; fk: the highest fundamental level 0
    // serves. Each further level keeps fewer harmonics by the ratio r, so that no harmonic kept in a
    // level exceeds fs - fbw while the pitch stays in the level's range: no alias falls below fbw.
    const float fbw = std::fmin (18000.0f, 0.45f * fs);
    const float fk = std::fmax (fs / static_cast<float> (n), range.fmin);
    const float levels = std::ceil (std::log (fk / range.fmax) / std::log (1.0f / (fs / fbw - 1.0f)));
    int l = levels >= 1.0f && levels < 32768.0f ? static_cast<int> (levels) : 1;   // NaN: one level
    float r = std::exp (std::log (fk / range.fmax) / static_cast<float> (l));
    float c0 = synth::clampTo (std::log (fk / range.fmin) / std::log (range.fmax / range.fmin), 0.0f, 0.99f);
    float g1 = 1.0f / (1.0f - c0);
    float h0 = fbw / fk;
    int w = nwaves < 2 ? 2 : (nwaves > 65536 ? 65536 : nwaves);

    const auto total = static_cast<std::size_t> (n + 1) * static_cast<std::size_t> (w) * static_cast<std::size_t> (l);
    if (total <= static_cast<std::size_t> (INT_MAX))
        table = new (std::nothrow) float[total]();
    if (table == nullptr)
    {
        // Silent: two waveforms of one level of four zeros (and the guard).
        table = silentTable;
        n = 4;
        w = 2;
        l = 1;
        r = g1 = h0 = c0 = 0.0f;
    }

    totalSize = (n + 1) * w * l;
    tableStride = n + 1;
    levelStride = (n + 1) * w;
    numWaves = w;
    numLevels = l;
    levelRatio = r;
    pitchScale = g1;
    firstLimit = h0;
    pitchOffset = c0;
    levelScale = static_cast<float> (l * 65536 - l);

    shift = 32 - log2Of (n);
    mask = static_cast<std::uint32_t> ((std::uint64_t { 1 } << shift) - 1);
    fractionScale = std::ldexp (1.0f, -shift);
    waveShift = 31 - log2Of (w);
    waveMask = static_cast<std::int32_t> ((std::int64_t { 1 } << waveShift) - 1);
    waveFractionScale = std::ldexp (1.0f, -waveShift);
    waveMax = static_cast<double> (w - 1) * static_cast<double> (waveMask);
}

WaveOsc::~WaveOsc()
{
    if (table != silentTable)
        delete[] table;
}

int WaveOsc::GetLevel (float pitch) const noexcept
{
    const float v = synth::clampTo ((pitch - pitchOffset) * pitchScale, 0.0f, 1.0f) * levelScale;
    return static_cast<int> (std::floor (v + 0.5f)) >> 16;
}

const float* WaveOsc::GetTable (int level, int wave) const noexcept
{
    if (level < 0 || level >= numLevels || wave < 0 || wave >= numWaves)
        return nullptr;
    return table + level * levelStride + wave * tableStride;
}

void WaveOsc::LoadTable (float* spectrum, int index)
{
    if (index < 0 || index >= numWaves || table == silentTable)
        return;
    const int n = tableStride - 1;

    // The packed spectrum without its constant and Nyquist terms.
    std::vector<float> x (static_cast<std::size_t> (n), 0.0f), t (static_cast<std::size_t> (n + 1));
    BlkDsp::copy (x.data() + 2, spectrum, n - 2);

    // Emphasis rising toward the top harmonic (about 2.36 there).
    const float step = 2.0f / static_cast<float> (n);
    float position = 0.0f;
    for (std::size_t k = 0; k < static_cast<std::size_t> (n / 2); ++k)
    {
        const float gain = (0.875f * position + 0.485f) * position * position + 1.0f;
        x[2 * k] *= gain;
        x[2 * k + 1] *= gain;
        position += step;
    }

    // Level l keeps harmonics below h0 r^l; all levels share level 0's scale.
    float limit = firstLimit;
    float scale = 0.0f;
    for (int level = 0; level < numLevels; ++level)
    {
        if (level > 0)
            limit *= levelRatio;
        const float harmonics = std::fmin (limit, static_cast<float> (n / 2));
        const int kept = harmonics > 0.0f ? 2 * static_cast<int> (harmonics) : 0;
        BlkDsp::set (t.data(), 0.0f, n);
        BlkDsp::copy (t.data(), x.data(), kept);
        BlkDsp::realifft (t.data(), n);
        t[static_cast<std::size_t> (n)] = t[0];
        if (level == 0)
        {
            const float q = BlkDsp::rms (t.data(), n + 1);
            scale = q >= 1.17549435e-38f ? 0.5f / q : 0.0f;
        }
        BlkDsp::mul (t.data(), scale, n + 1);
        BlkDsp::copy (table + level * levelStride + index * tableStride, t.data(), n + 1);
    }
}

void WaveOsc::Update (float* out, int n, float a, float pitch, float fm, float wave, int* pm)
{
    using namespace synth;

    // The level follows pitch alone and does not glide.
    const float* const base = table + GetLevel (pitch) * levelStride;

    std::uint32_t newPhase;
    if (handshake.Take (newPhase))
        phase = newPhase;
    if (n <= 0)
        return;

    const std::int32_t incrementStep = glideStep (pitchIncrement (pitch + fm, logRange, minIncrement), increment, a);
    const double waveTarget = static_cast<double> (clampTo (wave, 0.0f, 1.0f)) * waveMax;
    const std::int32_t waveStep = glideStep (waveTarget, waveValue, a);
    const auto waveLimit = static_cast<std::int64_t> (waveMax);

    for (int i = 0; i < n; ++i)
    {
        const std::uint32_t p = phase + static_cast<std::uint32_t> (pm[i]);
        const std::uint32_t j = p >> shift;
        const float f = static_cast<float> (p & mask) * fractionScale;
        const std::int32_t k = waveValue >> waveShift;
        const float g = static_cast<float> (waveValue & waveMask) * waveFractionScale;

        const float* const tA = base + k * tableStride + j;
        const float* const tB = tA + tableStride;   // the same position in waveform k + 1
        const float valueA = (1.0f - f) * tA[0] + f * tA[1];
        const float valueB = (1.0f - f) * tB[0] + f * tB[1];
        out[i] = (valueB - valueA) * g + valueA;

        phase += static_cast<std::uint32_t> (increment);
        increment = wrapAdd (increment, incrementStep);
        // Held within [0, (W - 1)(2^s2 - 1)]: a glide factor above 1 overshoots the target, and
        // waveform k + 1 must still lie inside the table.
        const std::int64_t next = static_cast<std::int64_t> (waveValue) + waveStep;
        waveValue = static_cast<std::int32_t> (next < 0 ? 0 : (next > waveLimit ? waveLimit : next));
    }
}

} // namespace icstdsp
