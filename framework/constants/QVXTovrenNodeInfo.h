#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The phaser node's vocabulary: the identifiers of its settings in its property tree and the names
// of its channels in the saved connection state. Built once when the module loads; read-only
// afterwards, any thread may read without a lock. The texts are stored in presets: never change them.

namespace QVXTovrenNodeInfo
{
    /** bool: the right LFO draws its own random levels. */
    inline const juce::Identifier StereoRandomizeActivePropertyIdentifier { "StereoRandomizeActive" };
    /** int: all-pass stages per channel; 0 means 1, at most 24. */
    inline const juce::Identifier NumberOfNotchesPropertyIdentifier { "NumberOfNotches" };
    /** int 0..6: "Classic", "Inverted", "Clean", "Low Pass", "High Pass", "Band Pass", "Disperse". */
    inline const juce::Identifier PhaserModePropertyIdentifier { "PhaserMode" };
    /** bool: each channel's feedback is taken from the other channel. */
    inline const juce::Identifier CrossFeedbackActivePropertyIdentifier { "CrossFeedbackActive" };
    /** bool: the LFOs do not modulate; both channels share one setting. */
    inline const juce::Identifier ModBypassPropertyIdentifier { "ModBypass" };
    /** bool: the dry copy is taken before the input gain. */
    inline const juce::Identifier InputSendModePropertyIdentifier { "InputSendMode" };
    /** int 0..2: output limiter off, brick-wall, gentle. */
    inline const juce::Identifier OutputLimiterModePropertyIdentifier { "OutputLimiterMode" };
    /** int: index of the ModRate parameter's current mapping (0 frequency, 1 tempo division). */
    inline const juce::Identifier ModRateCurrentMappingPropertyIdentifier { "ModRateCurrentMapping" };
    /** int: index of the ModShape parameter's current mapping (0 continuous, 1 the four shapes). */
    inline const juce::Identifier ModShapeCurrentMappingPropertyIdentifier { "ModShapeCurrentMapping" };

    /** The node's parameter slots; slot i is bound to parameter i of QVXParameters::StringID. */
    enum ParameterSlot
    {
        InputGain = 0,
        OutputGain,
        DryWet,
        ModDepth,
        ModRate,
        ModRandomize,
        ModShape,
        ModPhaseOffset,
        ModBalance,
        Feedback,
        Bend,
        CenterFreq,
        Spread,
        CenterSpread,
        NumParameterSlots
    };

    /** Channel names of the node's inputs; 4096 is the graph's MIDI channel index. */
    inline const std::map<int, juce::String> InputIDToNameMap {
        { 0, "AudioIn0" }, { 1, "AudioIn1" }, { 4096, "MidiChannelIndex" }
    };
    inline const std::map<juce::String, int> InputNameToIDMap {
        { "AudioIn0", 0 }, { "AudioIn1", 1 }, { "MidiChannelIndex", 4096 }
    };
    /** Channel names of the node's outputs. */
    inline const std::map<int, juce::String> OutputIDToNameMap {
        { 0, "AudioOut0" }, { 1, "AudioOut1" }, { 4096, "MidiChannelIndex" }
    };
    inline const std::map<juce::String, int> OutputNameToIDMap {
        { "AudioOut0", 0 }, { "AudioOut1", 1 }, { "MidiChannelIndex", 4096 }
    };
} // namespace QVXTovrenNodeInfo
