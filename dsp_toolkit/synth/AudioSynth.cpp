#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/synth/SynthShared.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

// The shared tables of the synthesis units, their locks and the helpers every unit uses.

namespace icstdsp
{

namespace
{

// One lock per class with a shared table. std::mutex is constant-initialised, so the locks exist
// before any constructor of any translation unit can run, and they are never destroyed early
// enough to matter to an instance destroyed at exit.
CriticalSection csSampleOsc;
CriticalSection csChambFilter;
CriticalSection csMoogFilter;
CriticalSection csFMOsc;
CriticalSection csVAOsc;

using Guard = std::lock_guard<CriticalSection>;

// Builds the table if none exists. The caller holds the class lock. If the allocation (or the
// build's scratch allocation) fails, std::bad_alloc leaves the pointer null for the guard to unlock.
template <typename Element, typename Build>
void retainTable (Element*& table, std::size_t count, Build build)
{
    if (table != nullptr)
        return;
    std::unique_ptr<Element[]> fresh (new Element[count]);
    build (fresh.get());
    table = fresh.release();
}

// The destructor's half: the last instance frees the table. The caller holds the class lock.
template <typename Element>
void releaseTable (Element*& table, int& instances) noexcept
{
    if (instances < 2 && table != nullptr)
    {
        delete[] table;
        table = nullptr;
    }
    --instances;
}

constexpr int kernelLength = 20480;   // 10 taps x 2,048 phases
constexpr int kernelPhases = 2048;
constexpr int noiseLength = 4096;
constexpr int cosineLength = 16385;   // half a period and one guard element
constexpr int correctionLength = 4096;

// Kaiser-windowed sinc with 3.8125 zero crossings a side, its window narrowed by a second, soft
// Kaiser term; then split into 2,048 phases of 10 taps each (c[10 p + k] = h[2048 k + 2047 - p]).
void buildInterpolationKernel (float* c)
{
    std::unique_ptr<float[]> scratch (new float[kernelLength]);
    float* s = scratch.get();
    BlkDsp::set (c, 1.0f, kernelLength);
    BlkDsp::kaiser (s, kernelLength, 0.7);
    BlkDsp::mac (c, s, -0.9f, kernelLength);
    BlkDsp::kaiser (s, kernelLength, 9.0);
    BlkDsp::mul (s, c, kernelLength);
    BlkDsp::sinc (c, kernelLength, 3.8125);
    BlkDsp::mul (s, c, kernelLength);
    BlkDsp::mul (s, 7.60213089f, kernelLength);
    for (int k = 0; k < 10; ++k)
    {
        BlkDsp::reverse (s + k * kernelPhases, kernelPhases);
        BlkDsp::interleave (c, s + k * kernelPhases, kernelPhases, 10, k);
    }
}

// Pink noise of about 1e-15 from the toolkit's uniform generator (which locks inside, innermost).
void buildNoiseTable (float* tab)
{
    BlkDsp::unoise (tab, noiseLength);
    synth::PinkFilter pink;
    for (int i = 0; i < noiseLength; ++i)
        tab[i] = pink.Process (tab[i]);
    BlkDsp::mul (tab, 3.00000012e-15f, noiseLength);
}

// Half a cosine period scaled to +-16,383, rounded by adding 0.5 and truncating.
void buildHalfCosine (std::int16_t* tab)
{
    for (int i = 0; i < cosineLength - 1; ++i)
    {
        const float angle = static_cast<float> (i) * 1.91747604e-4f;   // pi / 16,384 in float
        const float value = 16383.0f * std::cos (angle) + 0.5f;
        tab[i] = static_cast<std::int16_t> (synth::truncToInt32 (value));
    }
    tab[cosineLength - 1] = -16382;   // what the same rule gives at pi
}

// The sawtooth's correction: a polynomial falling from 1 at the jump to 0 two samples away,
// sampled at the cell centres (2i + 1) / 8,192 and scaled to the sawtooth's 2^31.
void buildCorrection (float* tab)
{
    static float coefficients[8] = { 0.999859989f, -2.97566009f, -0.239299998f, 7.83528996f,
                                     -3.25094008f, -11.5128298f, 13.5037603f, -4.36022997f };
    BlkDsp::linear (tab, correctionLength, 1.0f / 8192.0f, 1.0f - 1.0f / 8192.0f);
    BlkDsp::polyval (tab, correctionLength, coefficients, 7);
    BlkDsp::mul (tab, 2147483648.0f, correctionLength);
}

// Successive filters start reading the shared noise at different places.
int noiseOffsetFor (int instances) noexcept
{
    return static_cast<int> ((static_cast<std::uint32_t> (instances) * 2531u) & 4095u);
}

} // namespace

//==================================================================================================
namespace synth
{

std::uint32_t PhaseHandshake::ToPhase (float phase) noexcept
{
    const double quarters = std::round (static_cast<double> (clampTo (phase, 0.0f, 1.0f)) * 1073741824.0);
    return static_cast<std::uint32_t> (static_cast<std::uint64_t> (quarters) << 2);   // 1 wraps to 0
}

void PhaseHandshake::Set (float phase) noexcept
{
    pending.store (ToPhase (phase), std::memory_order_relaxed);
    changes.fetch_add (1, std::memory_order_release);
}

AntiDenormalPairs::AntiDenormalPairs()
{
    BlkDsp::unoise (values, 16);
    BlkDsp::abs (values, 16);
    BlkDsp::add (values, 0.9f, 16);
    BlkDsp::cpxconj (values, 8);
    BlkDsp::add (values, 1.1f, 16);
    BlkDsp::mul (values, 5.00000002e-16f, 16);
}

} // namespace synth

//==================================================================================================
float* SampleOsc::c = nullptr;
int SampleOsc::instances = 0;
float* ChambFilter::tab = nullptr;
int ChambFilter::instances = 0;
float* MoogFilter::tab = nullptr;
int MoogFilter::instances = 0;
std::int16_t* FMOsc::tab = nullptr;
int FMOsc::instances = 0;
float* VAOsc::tab = nullptr;
int VAOsc::instances = 0;

SampleOsc::SampleOsc()
{
    const Guard guard (csSampleOsc);
    retainTable (c, kernelLength, buildInterpolationKernel);
    ++instances;
}

SampleOsc::~SampleOsc()
{
    const Guard guard (csSampleOsc);
    releaseTable (c, instances);
}

ChambFilter::ChambFilter (float fs, float fmin)
{
    const Guard guard (csChambFilter);
    retainTable (tab, noiseLength, buildNoiseTable);
    noiseOffset = noiseOffsetFor (instances);
    _setRange (fs, fmin);
    ++instances;
}

ChambFilter::~ChambFilter()
{
    const Guard guard (csChambFilter);
    releaseTable (tab, instances);
}

MoogFilter::MoogFilter (float fs, float fmin)
{
    const Guard guard (csMoogFilter);
    retainTable (tab, noiseLength, buildNoiseTable);
    noiseOffset = noiseOffsetFor (instances);
    _setRange (fs, fmin);
    ++instances;
}

MoogFilter::~MoogFilter()
{
    const Guard guard (csMoogFilter);
    releaseTable (tab, instances);
}

FMOsc::FMOsc (float fa, float fb, float fs)
{
    const Guard guard (csFMOsc);
    retainTable (tab, cosineLength, buildHalfCosine);
    const synth::PitchRange range (fa, fb, fs, 2.3e-5f, 0.4999f);
    logRange = range.logRange;
    minIncrement = range.minIncrement;
    ++instances;
}

FMOsc::~FMOsc()
{
    const Guard guard (csFMOsc);
    releaseTable (tab, instances);
}

VAOsc::VAOsc (float fa, float fb, float fs)
{
    const Guard guard (csVAOsc);
    retainTable (tab, correctionLength, buildCorrection);
    const synth::PitchRange range (fa, fb, fs, 6.10999996e-5f, 0.333000004f);
    logRange = range.logRange;
    minIncrement = range.minIncrement;
    ++instances;
}

VAOsc::~VAOsc()
{
    const Guard guard (csVAOsc);
    releaseTable (tab, instances);
}

} // namespace icstdsp
