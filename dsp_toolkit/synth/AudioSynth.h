#pragma once

// Synthesis units: small classes that turn one block of samples per Update call.
//
// Shared conventions (see also dsp_toolkit/README.md, "Synthesis units"):
// - Control inputs are block values; each unit glides its running values toward them within the
//   block by the glide factor a (1/n reaches the target at the end of an n-sample block, 1 jumps,
//   0 freezes). a is expected in [0, 1].
// - Phases are 32-bit integers with 2^32 per cycle that wrap; phase-modulation arrays hold one
//   such signed offset per sample and must not be null.
// - Pitch inputs are normalised logarithmic positions: 0 is the unit's lowest, 1 its highest
//   frequency.
// - Five classes share one constant table among all their instances (SampleOsc::c,
//   ChambFilter::tab, MoogFilter::tab, FMOsc::tab, VAOsc::tab). The first constructor builds it and
//   the last destructor frees it, under one lock per class, so instances may be made and destroyed
//   on any thread. The tables are read without locks and never change while they exist. A table
//   that cannot be allocated throws std::bad_alloc out of the constructor; the lock is released
//   and the instance count is left as it was.
// - One instance belongs to one thread at a time, except SetPhase, which may be called from any
//   thread while Update runs.

#include "dsp_toolkit/ToolkitExport.h"

#include <atomic>
#include <cstdint>

namespace icstdsp
{

//==================================================================================================
// Shared helpers of the units

namespace synth
{

/** SetPhase's hand-over from any thread to the thread that runs Update. Set stores the phase and
    then counts the change (release); Take, at the start of Update, sees the new count (acquire) and
    with it the phase stored before. Several Sets between two Takes leave only the last phase. */
class ICSTDSP_API PhaseHandshake
{
public:
    /** Any thread. phase in cycles, clamped to [0, 1]; 1 wraps to 0. */
    void Set (float phase) noexcept;

    /** Update's thread. True, with the phase, when a Set came since the last Take. */
    bool Take (std::uint32_t& phase) noexcept
    {
        const auto seen = changes.load (std::memory_order_acquire);
        if (seen == acknowledged)
            return false;
        acknowledged = seen;
        phase = pending.load (std::memory_order_relaxed);
        return true;
    }

    /** The 32-bit phase (2^32 per cycle) Set stores for a phase in cycles. */
    static std::uint32_t ToPhase (float phase) noexcept;

private:
    std::atomic<std::uint32_t> pending { 0 };
    std::atomic<std::uint32_t> changes { 0 };
    std::uint32_t acknowledged = 0;
};

/** Sixteen tiny offsets that keep recursions out of subnormal numbers, used in pairs: each Update
    takes the next pair (NextPair), whether or not it processes samples; even samples get the first
    value, odd samples the second. Even values lie in [1e-15, 1.5e-15], odd ones in [-4e-16, 1e-16]. */
struct ICSTDSP_API AntiDenormalPairs
{
    /** Draws the values from the toolkit's uniform noise (one locked call). */
    AntiDenormalPairs();

    /** Copies the pair at pairIndex and moves pairIndex on to the next of the eight pairs. */
    void NextPair (float& even, float& odd) noexcept
    {
        even = values[pairIndex];
        odd = values[pairIndex + 1];
        pairIndex = (pairIndex + 2) & 14;
    }

    float values[16];
    int pairIndex = 0;
};

} // namespace synth

//==================================================================================================
// Units with a shared table: the table part (constructors, destructors and table members).
//
// Each table pointer is null while no instance of its class exists; each counter is the number of
// instances. Both are written only by the constructors and destructors, under the class's lock, and
// are for reading.

/** Interpolated sample playback with loops (a ten-tap polyphase kernel of 2,048 phases). */
class ICSTDSP_API SampleOsc
{
public:
    /** Any thread. Builds the shared kernel on first construction (std::bad_alloc on failure). */
    SampleOsc();
    ~SampleOsc();
    SampleOsc (const SampleOsc&) = delete;
    SampleOsc& operator= (const SampleOsc&) = delete;

    /** Prepares size samples of data in place for playback: data must hold size + 16 floats. loop
        is the loop length in samples (<= 0: none), fs the data's sample rate in Hz. The 16 samples
        after the data continue the loop (or are zero), and the whole is filtered by a 17-tap FIR that
        compensates the kernel's high-frequency loss (8 samples of delay, which the playback
        position accounts for). */
    static void PreComp (float* data, int size, int loop, float fs);

    /** Writes n samples read from prepared data at speed (1 = as recorded, negative = backwards).
        start >= 0 restarts at that sample, start < 0 continues. loop (samples, <= 0: none) is the
        last loop samples of the data, at most size. Returns 0 while playing, 1 once past the end
        without a loop, -1 once past the beginning backwards; after 1 or -1 the output stays zero
        until a restart or until the speed changes sign. */
    int Update (float* out, float* data, int n, float a, float speed, int size, int start, float loop);

    /** 2,048 phases x 10 taps, phase-major: c[10 p + k] is tap k at fraction p / 2048. */
    static float* c;
    static int instances;

private:
    std::int64_t position = 0;                       // samples of the data + 4, 32 fractional bits
    std::int64_t increment = std::int64_t { 1 } << 32;
};

/** State-variable filter: the shared noise table it adds to its input. */
class ICSTDSP_API ChambFilter
{
public:
    /** Any thread. fs, fmin: sample rate and lowest cut-off in Hz. Builds the shared noise table on
        first construction (std::bad_alloc on failure). */
    ChambFilter (float fs, float fmin);
    ~ChambFilter();
    ChambFilter (const ChambFilter&) = delete;
    ChambFilter& operator= (const ChambFilter&) = delete;

    /** Where this instance reads the noise table next (0 ... 4,095). */
    int GetNoiseOffset() const noexcept { return noiseOffset; }

    /** 4,096 pink noise values of about 1e-15, read cyclically. */
    static float* tab;
    static int instances;

private:
    int noiseOffset = 0;
};

/** Ladder filter: the shared noise table it adds to its input. */
class ICSTDSP_API MoogFilter
{
public:
    /** Any thread. fs, fmin: sample rate and lowest cut-off in Hz. Builds the shared noise table on
        first construction (std::bad_alloc on failure). */
    MoogFilter (float fs, float fmin);
    ~MoogFilter();
    MoogFilter (const MoogFilter&) = delete;
    MoogFilter& operator= (const MoogFilter&) = delete;

    /** Where this instance reads the noise table next (0 ... 4,095). */
    int GetNoiseOffset() const noexcept { return noiseOffset; }

    /** 4,096 pink noise values of about 1e-15, read cyclically. */
    static float* tab;
    static int instances;

private:
    int noiseOffset = 0;
};

//==================================================================================================
// Oscillators

/** Sine operator for FM: a carrier writing audio or a modulator writing phase offsets, with
    one-sample self-feedback. Frequency limits fa, fb (either order) in Hz, clamped into
    [2.3e-5 fs, 0.4999 fs]. */
class ICSTDSP_API FMOsc
{
public:
    /** Any thread. Builds the shared half-cosine table on first construction (std::bad_alloc on
        failure). */
    FMOsc (float fa, float fb, float fs);
    ~FMOsc();
    FMOsc (const FMOsc&) = delete;
    FMOsc& operator= (const FMOsc&) = delete;

    /** Any thread: the next update starts at this phase (cycles, clamped to [0, 1]) with no
        feedback from the previous sample. */
    void SetPhase (float phase) noexcept { handshake.Set (phase); }

    /** Carrier: writes (add: adds) n samples of amplitude amp (clamped to [1e-8, 1]). fb in [0, 1]
        is the self-feedback; pm the phase offsets. */
    void UpdateCar (float* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add);
    /** Modulator: writes (add: adds, wrapping) n phase offsets; amp 1 swings about +-8 cycles,
        amp <= 0 gives exactly 0. */
    void UpdateMod (int* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add);

    /** 16,385 samples: 16,383 cos (pi i / 16,384) rounded, the last a guard for the half period. */
    static std::int16_t* tab;
    static int instances;

private:
    template <bool carrier>
    void _update (void* out, int n, float a, float pitch, float amp, float fb, int* pm, bool add);

    std::uint32_t phase = 0;
    std::int32_t increment = 0;
    std::int32_t modulatorAmplitude = 0;
    std::int32_t feedback = 0;
    std::int32_t last = 0;
    synth::PhaseHandshake handshake;
    float logRange;
    float minIncrement;
    float carrierAmplitude = 0.0f;
};

/** Band-limited sawtooth and pulse from a corrected raw sawtooth. Frequency limits fa, fb (either
    order) in Hz, clamped into [6.11e-5 fs, 0.333 fs]. Output swings about +-1. */
class ICSTDSP_API VAOsc
{
public:
    /** Any thread. Builds the shared correction table on first construction (std::bad_alloc on
        failure). */
    VAOsc (float fa, float fb, float fs);
    ~VAOsc();
    VAOsc (const VAOsc&) = delete;
    VAOsc& operator= (const VAOsc&) = delete;

    /** Values > 0 select the pulse, others the sawtooth. */
    void SetShape (int shape) noexcept { pulse = shape > 0 ? 1 : 0; }
    /** Any thread: the next update starts at this phase (cycles, clamped to [0, 1]). */
    void SetPhase (float phase) noexcept { handshake.Set (phase); }
    /** Writes n samples; pw in [0, 1] is the pulse's high fraction (pulse only). */
    void Update (float* out, int n, float a, float pitch, float pw, int* pm);

    /** 4,096 samples of the correction curve over [0, 1] at the cell centres, scaled by 2^31. */
    static float* tab;
    static int instances;

private:
    std::uint32_t phase = 0;
    std::int32_t increment = 0;
    std::int32_t scale = 0x7fffffff;          // 2^49 / increment, gliding
    std::int32_t pulseOffset = -(1 << 30);
    synth::PhaseHandshake handshake;
    float y = 0.0f;
    float logRange;
    float minIncrement;
    int pulse = 0;
};

/** Plain aliasing sawtooth in [-1, 1), down to 1e-7 fs. Frequency limits fa, fb (either order) in
    Hz, clamped into [2.3e-5 fs, 0.4999 fs]; when both are at most 0.0038 fs the phase increment
    carries 8 more fractional bits and the lower limit becomes 1e-7 fs. */
class ICSTDSP_API RawSawOsc
{
public:
    RawSawOsc (float fa, float fb, float fs);

    /** Any thread: the next update starts at this phase (cycles, clamped to [0, 1]). */
    void SetPhase (float phase) noexcept { handshake.Set (phase); }
    void Update (float* out, int n, float a, float pitch, int* pm);

private:
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;   // unsigned: with the 8 slow bits it reaches 0.97 * 2^32
    synth::PhaseHandshake handshake;
    int slow = 0;
    float logRange;
    float minIncrement;
};

/** Turns audio into phase offsets for the oscillators' pm inputs: a one-pole low-pass at fc (at
    least 5 Hz) with a zero at half the sample rate; at 0 Hz an input x at amount 1 gives 4 x cycles.
    |in * amount| must stay below about 2. */
class ICSTDSP_API AudioToPM
{
public:
    AudioToPM (float fs, float fc);
    /** n offsets from n samples; amount is clamped to [1e-8, 1]. */
    void Update (float* in, int* out, int n, float a, float amount);

private:
    float gain = 0.0f;
    float y = 0.0f;
    float gainScale;
    float feedbackCoefficient;
};

/** Band-limited wavetables: several copies of each waveform with fewer harmonics for higher pitches,
    linear interpolation within a table, crossfade between neighbouring waveforms and per-sample
    phase modulation. Each instance owns (N + 1) x W x L floats (N the table length, W waveforms, L
    levels). */
class ICSTDSP_API WaveOsc
{
public:
    /** tsize: table length (rounded up to a power of two, at least 4); nwaves: waveforms (2 ...
        65,536); fa, fb: frequency limits in Hz, either order; fs: sample rate in Hz. If the tables
        cannot be allocated the oscillator is silent (no exception). */
    WaveOsc (int tsize, int nwaves, float fa, float fb, float fs);
    ~WaveOsc();
    WaveOsc (const WaveOsc&) = delete;
    WaveOsc& operator= (const WaveOsc&) = delete;

    /** Fills every level of waveform index from a packed spectrum of N - 2 floats (real and
        imaginary parts of harmonics 1 ... N/2 - 1), band-limited per level and scaled so level 0 has
        an RMS of 0.5. Allocates; an index outside [0, W) does nothing. Same thread as Update. */
    void LoadTable (float* spectrum, int index);
    /** Any thread: the next update starts at this phase (cycles, clamped to [0, 1]). */
    void SetPhase (float phase) noexcept { handshake.Set (phase); }
    /** Writes n samples. pitch + fm sets the frequency, pitch alone the level; wave in [0, 1] moves
        across the waveforms (0 the first, 1 just before the last). */
    void Update (float* out, int n, float a, float pitch, float fm, float wave, int* pm);

    int GetTableSize() const noexcept { return tableStride - 1; }
    int GetNumWaves() const noexcept { return numWaves; }
    int GetNumLevels() const noexcept { return numLevels; }
    /** The level a pitch selects (0 ... L - 1). */
    int GetLevel (float pitch) const noexcept;
    /** Level l of waveform w, N + 1 values (the last repeats the first). */
    const float* GetTable (int level, int wave) const noexcept;

private:
    float* table = nullptr;
    int totalSize = 10;
    int levelStride = 10;
    int tableStride = 5;
    int numWaves = 2;
    int numLevels = 1;
    float levelRatio = 0.0f;
    float pitchScale = 0.0f;
    float firstLimit = 0.0f;
    float pitchOffset = 0.0f;
    std::uint32_t phase = 0;
    int shift = 30;
    std::uint32_t mask = (1u << 30) - 1;
    float fractionScale = 1.0f / 1073741824.0f;
    float logRange = 0.0f;
    float minIncrement = 0.0f;
    std::int32_t increment = 0;
    float levelScale = 65535.0f;
    std::int32_t waveValue = 0;
    int waveShift = 30;
    std::int32_t waveMask = (1 << 30) - 1;
    float waveFractionScale = 1.0f / 1073741824.0f;
    double waveMax = 1073741823.0;
    synth::PhaseHandshake handshake;
    float silentTable[10] {};   // the tables when the real ones cannot be allocated
};

} // namespace icstdsp
