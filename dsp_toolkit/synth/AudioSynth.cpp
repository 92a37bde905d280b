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

// The constructors' half of the table protocol: under the class lock, builds the table if none
// exists and counts the instance; returns the count before it. If the allocation (or the build's
// scratch allocation) fails, std::bad_alloc leaves the pointer null and the count unchanged, and the
// guard unlocks.
template <typename Element, typename Build>
int retainTable (CriticalSection& lock, Element*& table, int& instances, std::size_t count, Build build)
{
    const Guard guard (lock);
    if (table == nullptr)
    {
        std::unique_ptr<Element[]> fresh (new Element[count]);
        build (fresh.get());
        table = fresh.release();
    }
    return instances++;
}

// The destructors' half: the last instance frees the table.
template <typename Element>
void releaseTable (CriticalSection& lock, Element*& table, int& instances) noexcept
{
    const Guard guard (lock);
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

// The per-instance setup below touches no shared data, so it runs after the lock is released.
SampleOsc::SampleOsc() { retainTable (csSampleOsc, c, instances, kernelLength, buildInterpolationKernel); }
SampleOsc::~SampleOsc() { releaseTable (csSampleOsc, c, instances); }

ChambFilter::ChambFilter (float fs, float fmin)
    : noiseOffset (noiseOffsetFor (retainTable (csChambFilter, tab, instances, noiseLength, buildNoiseTable)))
{
    _setRange (fs, fmin);
}
ChambFilter::~ChambFilter() { releaseTable (csChambFilter, tab, instances); }

MoogFilter::MoogFilter (float fs, float fmin)
    : noiseOffset (noiseOffsetFor (retainTable (csMoogFilter, tab, instances, noiseLength, buildNoiseTable)))
{
    _setRange (fs, fmin);
}
MoogFilter::~MoogFilter() { releaseTable (csMoogFilter, tab, instances); }

FMOsc::FMOsc (float fa, float fb, float fs)
{
    retainTable (csFMOsc, tab, instances, cosineLength, buildHalfCosine);
    const synth::PitchRange range (fa, fb, fs, 2.3e-5f, 0.4999f);
    logRange = range.logRange;
    minIncrement = range.minIncrement;
}
FMOsc::~FMOsc() { releaseTable (csFMOsc, tab, instances); }

VAOsc::VAOsc (float fa, float fb, float fs)
{
    retainTable (csVAOsc, tab, instances, correctionLength, buildCorrection);
    const synth::PitchRange range (fa, fb, fs, 6.10999996e-5f, 0.333000004f);
    logRange = range.logRange;
    minIncrement = range.minIncrement;
}
VAOsc::~VAOsc() { releaseTable (csVAOsc, tab, instances); }

} // namespace icstdsp
