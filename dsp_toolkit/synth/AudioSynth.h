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

    /** 0 low-pass, 1 band-pass, 2 high-pass, 3 peak, 4 notch; any other value makes both updates
        leave the block and the state untouched. Stored unchecked. */
    void SetType (int newType) noexcept { type = newType; }
    /** Filters n samples of d in place (linear). fc in [0, 1]: normalised log cut-off from fmin to
        about fs / 4.4 (two half-steps per sample); res in [0, 1]; a the glide factor. */
    void Update (float* d, int n, float a, float fc, float res);
    /** As Update, with the input halved and a damping that rises with the band energy, which keeps
        the highest resonances bounded. */
    void UpdateCmp (float* d, int n, float a, float fc, float res);

    /** 4,096 pink noise values of about 1e-15, read cyclically. */
    static float* tab;
    static int instances;

private:
    void _setRange (float fs, float fmin) noexcept;
    template <bool compressed>
    void _update (float* d, int n, float a, float fc, float res);
    template <bool compressed, int filterType>
    void _run (float* d, int n, float df, float dq);

    int noiseOffset = 0;
    float b = 0.0f, l = 0.0f;   // band and low states
    float e = 0.0f;             // band energy (compressed update only)
    float q = 1.0f, f = 1.0f;   // gliding damping and frequency coefficient (g = f^2)
    float sqrtC = 1.0f, negLogSqrtC = 0.0f;
    int type = 0;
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

    /** Filters n samples of d in place: a four-stage low-pass ladder with an input saturator and a
        soft clipper, two half-steps per sample. fc in [0, 1]: normalised log cut-off from fmin;
        res in [0, 1]; a the glide factor. Unity gain at 0 Hz without resonance, before the
        saturator's level dependence. */
    void Update (float* d, int n, float a, float fc, float res);

    /** 4,096 pink noise values of about 1e-15, read cyclically. */
    static float* tab;
    static int instances;

private:
    void _setRange (float fs, float fmin) noexcept;

    int noiseOffset = 0;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;   // stage states
    float o = 0.0f;                                      // the ladder's last half-step output
    float v = 0.0f;                                      // the input saturator's state
    float y = 0.0f;                                      // the output filter's state
    float previousB = 0.0f, previousA = 0.0f;           // the previous sample's half-step outputs
    float sqrtC = 1.0f, negLogSqrtC = 0.0f;
    float frequency = 1.0f, frequencyStep = 0.0f;
    float resonance = 0.0f, resonanceStep = 0.0f;
    float previousInput = 0.0f;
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
    void SetPhase (float newPhase) noexcept { handshake.Set (newPhase); }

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
    void SetPhase (float newPhase) noexcept { handshake.Set (newPhase); }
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
    void SetPhase (float newPhase) noexcept { handshake.Set (newPhase); }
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
    void SetPhase (float newPhase) noexcept { handshake.Set (newPhase); }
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

//==================================================================================================
// Simple processors, delay lines and the segment envelope
//
// RingMod, Amp, Lowpass1, Highpass1, Hilbert and VarDelay add the tiny anti-denormal offsets inside
// their recursions, one pair per Update call (also when n <= 0).

/** Ring modulator: the product of two signals, smoothed (a zero at half the sample rate and a pole
    at -2/3, unity gain at 0 Hz), minus its DC offset tracked by a one-pole of about 5 Hz. */
class ICSTDSP_API RingMod
{
public:
    explicit RingMod (float fs);
    /** out = smoothed a x b minus its DC estimate, n samples; out may be a or b. */
    void Update (float* a, float* b, float* out, int n);

private:
    float previousA = 0.0f, previousB = 0.0f;
    float s = 0.0f;    // smoothed product
    float m = 0.0f;    // DC estimate
    float k;           // DC tracker coefficient, 31.4 / max (62.8, fs)
    synth::AntiDenormalPairs offsets;
};

/** White or pink noise from the toolkit's uniform generator (values of about [-1, 1)). */
class ICSTDSP_API Noise
{
public:
    /** Values > 0 select pink, others white. Pink continues from the filter's stored state. */
    void SetType (int newType) noexcept { type = newType > 0 ? 1 : 0; }
    /** Writes n samples. Draws from the shared generator, which locks inside each call. */
    void Update (float* d, int n);

private:
    int type = 0;
    float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;   // pink filter states, newest first
};

/** Gliding gain with a linear, quadratic or quartic control curve. */
class ICSTDSP_API Amp
{
public:
    /** 0 linear, 1 quadratic, 2 quartic (clamped); takes effect at the next Update, which converts
        the running gain so the effective gain carries on unchanged. */
    void SetType (int curve) noexcept { requestedCurve = curve < 0 ? 0 : (curve > 2 ? 2 : curve); }
    /** d *= effective gain, in place; gain in [0, 1] is the control value before the curve (the
        effective gain never falls below 1e-8); a the glide factor. */
    void Update (float* d, int n, float a, float gain);

private:
    int appliedCurve = 0;
    int requestedCurve = 0;
    float g = 0.0f;
    synth::AntiDenormalPairs offsets;
};

/** First-order low-pass in trapezoidal form with a gliding normalised log cut-off: fc 0 is about
    fmin, fc 1 about 0.495 fs. */
class ICSTDSP_API Lowpass1
{
public:
    Lowpass1 (float fs, float fmin);
    /** Filters n samples of d in place; fc in [0, 1]; a the glide factor. */
    void Update (float* d, int n, float a, float fc);

private:
    float s = 0.0f;    // state
    float g = 0.0f;    // gliding coefficient (G = g^2)
    float sqrtC, h;
    synth::AntiDenormalPairs offsets;
};

/** First-order high-pass, the complement of Lowpass1 (input minus the low-pass output). */
class ICSTDSP_API Highpass1
{
public:
    Highpass1 (float fs, float fmin);
    /** Filters n samples of d in place; fc in [0, 1]; a the glide factor. */
    void Update (float* d, int n, float a, float fc);

private:
    float s = 0.0f;
    float g = 0.0f;
    float sqrtC, h;
    synth::AntiDenormalPairs offsets;
};

/** Wideband quadrature pair: two chains of eight all-pass sections whose outputs stay 90 degrees
    apart (out1 lagging) within 0.02 degrees from 0.0002 fs to 0.499 fs, both at unit gain. */
class ICSTDSP_API Hilbert
{
public:
    /** n samples from in to out1 and out2 (neither may overlap in). */
    void Update (float* in, float* out1, float* out2, int n);

private:
    float chainA[16] {};   // two states per section, newer first
    float chainB[16] {};
    float previousA = 0.0f;
    synth::AntiDenormalPairs offsets;
};

/** Integer delay that changes its length without clicks: it fades the delayed signal out to the
    input times y, switches while the line refills, and fades back in (20 ms fades). */
class ICSTDSP_API Delay
{
public:
    /** size: the longest delay in samples (at least 1); fs in Hz sets the fade length; y the
        input's weight during a change. If the line cannot be allocated every delay is 0. */
    Delay (int size, float fs, float y);
    ~Delay();
    Delay (const Delay&) = delete;
    Delay& operator= (const Delay&) = delete;

    /** Target delay in samples, clamped to [0, size]; taken up at the next Update once any change
        under way has completed. */
    void SetType (int delay) noexcept;
    /** out = in delayed, n samples; out must not overlap in. */
    void Update (float* in, float* out, int n);

private:
    float* line = nullptr;
    float g = 1.0f;            // the delayed signal's weight during a change
    float fadeStep;
    float directGain;
    int position = 0;
    int active = 0;
    int capacity = 0;
    int target = 0;
    int pending = 0;
    int state = 0;             // 0 idle, 1 fading out, 2 direct, 3 fading in
    int counter = 0;
    int fadeLength;
};

/** Fractional delay through a first-order all-pass interpolator, gliding within each block; for
    chorus, vibrato and flanging. Delays from 0.3 samples to the maximum. */
class ICSTDSP_API VarDelay
{
public:
    /** maxdelay in samples (at least 1). If the line cannot be allocated the delay is 0.3 samples
        through a cleared line of two floats. */
    explicit VarDelay (float maxdelay);
    ~VarDelay();
    VarDelay (const VarDelay&) = delete;
    VarDelay& operator= (const VarDelay&) = delete;

    /** out = in delayed by delay samples (fractional, clamped to [0.3, maximum]), n samples; a the
        glide factor. out may be in. */
    void Update (float* in, float* out, int n, float a, float delay);

    /** Samples in the line (a power of two, strictly more than the maximum delay rounded up). */
    int GetLineSize() const noexcept { return indexMask + 1; }

private:
    float* line;
    float y = 0.0f;
    float scale, inverseScale;
    float maxDelay;
    int indexMask;
    int writeIndex = 0;
    std::int32_t delayValue = 0;   // samples with 31 - K fractional bits
    int shift;
    std::int32_t fractionMask;
    float fallbackLine[2] {};
    synth::AntiDenormalPairs offsets;
};

/** Envelope generator: numbered segments, each moving the output from where it is to a level
    along one of six curves in a time on a log scale, then handing over to its successor. Events
    (start, release, end) jump to a segment at the next Update; Event may be called from any thread. */
class ICSTDSP_API Envelope
{
public:
    /** T1, T2: durations in samples at time values 1 and 0 (each clamped to [1, 500,000]); count:
        settable segments 0 ... E - 1 with E = max (3, count); segment E is the final one (decays to
        0 and holds). */
    Envelope (float T1, float T2, int count);
    ~Envelope();
    Envelope (const Envelope&) = delete;
    Envelope& operator= (const Envelope&) = delete;

    /** Update's thread. param 0 time [0, 1], 1 time-modulation depth [-1, 1], 2 level [-1, 1],
        3 velocity sensitivity [0, 1], 4 type [0, 5], 5 successor [0, E] (posts event 2), 6 release
        segment [0, E] (posts event 2). Values are clamped; a segment outside 0 ... E - 1 (where one
        is needed) or another param changes nothing. Takes effect at the next segment entry. */
    void SetParam (int param, float value, int segment);
    /** Any thread. 0 start (segment 0), 1 release (the release segment), 2 end (segment E); other
        values are counted and do nothing. Applied at the next Update. */
    void Event (int e) noexcept;
    /** Update's thread. 0: attack, decay/sustain, release; 1: attack, linear decay, sustain,
        release (needs E >= 4 for its release). Others do nothing. */
    void Preset (int p);
    /** Update's thread. Enters segment with start value start. */
    void SetSegment (int segment, float start, float tmod, float vel);
    /** Writes n >= 1 values (n < 1 does nothing); tmod in [-1, 1] and vel in [0, 1] are read when a
        segment is entered. */
    void Update (float* out, int n, float tmod, float vel);

    /** The segment running now, and the samples it has left. */
    int GetSegment() const noexcept { return active; }
    int GetRemaining() const noexcept { return remaining; }

private:
    float sqrtT2;
    float H;
    int releaseIndex;
    int E;
    int* types;
    int* successors;
    float* levels;
    float* times;
    float* depths;
    float sensitivity = 0.0f;
    std::atomic<int> event { 0 };
    std::atomic<std::uint32_t> eventCount { 0 };
    std::uint32_t acknowledged = 0;
    int active;
    int activeType = 5;   // the running segment's curve, fixed at its entry like its coefficients
    int remaining = 0x7fffffff;
    float last = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, x = 0.0f, dx = 0.0f;
};

} // namespace icstdsp
