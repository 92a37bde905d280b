#pragma once

#include "framework/dsp/QVXDSPBase.h"
#include "framework/dsp/QVXIIRCoefficients.h"
#include "framework/dsp/QVXMorphingLFO.h"
#include "framework/dsp/QVXMultiFilter.h"
#include "product/QVXTovrenStageBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

/** The phaser itself: two chains of 1 to 24 all-pass stages with feedback (own or crossed), two
    morphing LFOs that sweep them, and a low-pass and a high-pass band filter per channel placed
    before or after the chains by the phaser mode. Its one smoothed value is the feedback amount.

    Once per block the owner hands it the block's settings (prepareBlock), which derives every stage
    frequency and Q, the band filters and the LFO values; then processBlock runs the per-sample loop
    in place. Both run on the audio thread. The notch display reads the response through
    getMagnitudeForFrequency on the message thread from a copy published once per block. */
class QVXTovren : public QVXDSPBase<1>
{
public:
    static constexpr int maxStages = QVXTovrenStageBank::maxStages;

    /** Where a band filter sits in the signal path. */
    enum Placement
    {
        none = 0,
        beforeStages = 1,
        afterStages = 2
    };

    /** Everything one block needs, read once per block by the owner. */
    struct BlockSettings
    {
        /** The 14 mapped parameter values, indexed by QVXTovrenNodeInfo::ParameterSlot. */
        std::array<float, 14> mapped {};
        /** The LFO rate in Hz (a tempo division already converted). */
        double modRateHz = 1.0;
        /** The shape parameter's mapping selects one of four shapes instead of a continuous morph. */
        bool discreteShape = false;
        bool stereoRandomize = false;
        int numberOfNotches = 6;
        int phaserMode = 0;
        bool crossFeedback = false;
        bool modBypass = false;
        /** Set when the host asked for a resync: the LFO phases are aligned to this host position,
            in samples at the rate the phaser was prepared with, at this block's LFO rate before the
            LFOs advance. */
        std::optional<double> lfoSyncPosition;
    };

    QVXTovren();

    /** Base steps, then the stages, LFOs and band filters for the rate, feedback state and amount 0. */
    void prepareToPlay (float newSampleRate, float newBlockSize) override;

    /** Audio thread, once per block before processBlock: the structural changes, modulation, stage
        and band-filter settings for this block. numSamples advances the LFOs. */
    void prepareBlock (const BlockSettings& settings, int numSamples) noexcept;

    /** Audio thread. The per-sample loop over both channels, in place. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    /** Audio thread. Zeroes every signal state (stages, feedback, band filters); used after a
        sample no audio holds went through, so the next good input gives good output again. */
    void clearSignalState() noexcept;

    /** Audio thread. The LFO values of the last block, -0.5 .. 0.5 scaled by the depth (0 while
        modulation is bypassed). */
    float getLfoValue (int channel) const noexcept { return lfoValue[(size_t) channel]; }
    int getNumStagesInUse() const noexcept { return (int) numStagesInUse; }
    bool isModulationBypassed() const noexcept { return lastModBypass; }

    /** Host synchronisation of both LFOs' phases from a position in samples at the rate the phaser
        was prepared with (loop mode): the phase is the position's place within one period of rateHz. */
    void syncLfoPhases (double positionInSamples, double rateHz) noexcept;

    /** Message thread (or any single reader). The linear magnitude of the phaser's modelled response
        at `frequencyHz` for each channel, from the state published by the last block. Never blocks
        the audio thread: it copies the published state under a lock that the audio thread only
        tries. dryWet is the mix (0..1) to model, usually the last block's mapped value. */
    void getMagnitudeForFrequency (float frequencyHz, float dryWet, float& leftMagnitude, float& rightMagnitude) const noexcept;

    /** Any thread. Counts the published responses: it changes only when a block ends with another
        response than the one published before, so a reader that saw the same count may keep what
        it computed from that response. */
    uint32_t getResponseGeneration() const noexcept { return publishedGeneration.load (std::memory_order_acquire); }

    QVXMorphingLFO& getLfo (int channel) noexcept { return channel == 0 ? leftLfo : rightLfo; }
    const QVXTovrenStageBank& getStageBank() const noexcept { return stageBank; }

private:
    struct ResponseState
    {
        float sampleRate = 44100.0f;
        float feedback = 0.0f;
        float polarity = 1.0f;
        bool dryMix = true;
        bool crossFeedback = false;
        bool modBypass = false;
        int numStages = 1;
        int lowPlacement = none;
        int highPlacement = none;
        std::array<std::array<float, maxStages>, 2> g {}, k {};
        // [0] left low-pass channel 0, [1] left low-pass channel 1, [2] right low-pass channel 1,
        // [3] left high-pass channel 0, [4] left high-pass channel 1, [5] right high-pass channel 1.
        std::array<QVXIIRCoefficients, 6> bandFilters {};
    };

    template <int LowPlacement, int HighPlacement, bool ModBypass>
    void _processSamples (float* left, float* right, int numSamples) noexcept;

    void _setStages (int channel, float centreHz, float q, float bend) noexcept;
    void _setBandFilters (QVXMultiFilter& lowPass, QVXMultiFilter& highPass, float centreHz, float spread) noexcept;
    void _configureLfo (QVXMorphingLFO& lfo, const BlockSettings& settings, double phaseOffset) noexcept;
    void _publishResponseState() noexcept;
    static bool _isSameResponse (const ResponseState& a, const ResponseState& b) noexcept;

    bool smoothingOn = true;

    // Values derived once per block.
    int phaserMode = 0;
    int64_t numStagesInUse = maxStages;
    float centrePosition = 0.0f;
    float centreHz = 1000.0f;
    std::array<float, 2> modulatedCentreHz { 1000.0f, 1000.0f };
    float centreSpread = 0.0f;
    float spread = 0.0f;
    std::array<float, 2> modulatedSpread {};
    float bend = 0.0f;
    std::array<float, 2> modulatedBend {};
    float feedbackTarget = 0.0f;
    float polarity = 1.0f;
    bool dryMix = true;
    bool lastStereoRandomize = false;
    std::array<float, 2> lfoValue {};
    bool lastCrossFeedback = false;
    std::array<int, 2> feedbackSource { 0, 1 };
    bool lastModBypass = false;
    int lowPlacement = none;
    int highPlacement = none;

    QVXTovrenStageBank stageBank;
    QVXMorphingLFO leftLfo, rightLfo;
    QVXMultiFilter lowPassLeft, lowPassRight, highPassLeft, highPassRight;
    std::array<float, 2> feedbackState {};
    float highestStageFrequency = 22000.0f;
    juce::NormalisableRange<float> qRange { 0.053033013f, 5.3033013f, 0.0f, 0.28906482f };

    // The notch display's view of the phaser, written by the audio thread at the end of a block.
    ResponseState publishedResponse;
    juce::SpinLock publishLock;
    std::atomic<uint32_t> publishedGeneration { 0 };
    mutable ResponseState readerResponse;
    mutable uint32_t readerGeneration = ~0u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTovren)
};
