#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Keys and tables of the per-project session values (the "SessionInfo" tree saved in the host
    state). Each key's text is its own name in the saved state: never change it. */
namespace QVXSessionInfoDefines
{
/** double: multiplier of the host tempo for tempo-synced values. Default 1.0. */
extern const juce::Identifier GlobalBPMScalar;
/** bool: this is a new session for the analytics. Default true. */
extern const juce::Identifier IsNewSession;
/** String: a random id of the session, 32 lower-case hexadecimal digits. */
extern const juce::Identifier SessionID;

/** The tempo multipliers the settings menu offers. */
inline constexpr std::array<float, 5> GlobalBPMScalars { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
} // namespace QVXSessionInfoDefines
