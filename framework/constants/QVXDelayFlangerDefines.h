#pragma once

#include <juce_core/juce_core.h>

// Vocabulary of the delay and flanger engines, and the keys of the node playback-reset switches.
// Built once while the library loads; read-only afterwards, any thread may read.

/** The 6 effect types of the delay engine. */
inline const juce::StringArray QVXEchoEffectStrings {
    "Wobble", "Diffusion", "Chorus", "Phaser", "Flanger", "Frequency Shift"
};

namespace QVXCombSweepHelpers
{
    /** The 3 flanger modes. */
    inline const juce::StringArray FlangerModeStrings { "Classic", "Hollow", "Vapor" };

    /** The flanger's lowest frequency in Hz, MIDI note 0 (440 x 2^(-69/12)) cut to six decimals. The
        literal is the stored value: the exact frequency rounds one unit in the last place higher. */
    inline constexpr float MIN_HZ = 8.175798f;
}

/** Per-machine settings keys (bool) of the switches that reset the graph nodes when the host's
    playback starts (default false) or stops (default true); the settings menu flips them. One object
    each for the whole program. */
struct QVXProcessorNodePlaybackResetHelper
{
    inline static const juce::Identifier NODE_START_RESET_IDENTIFIER { "NODE_START_RESET" };
    inline static const juce::Identifier NODE_STOP_RESET_IDENTIFIER { "NODE_STOP_RESET" };
};
