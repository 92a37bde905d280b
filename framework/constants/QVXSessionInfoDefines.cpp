/*
 * Builds the session keys during static initialisation, so static initialisers in other source
 * files must not rely on them.
 */
#include "framework/constants/QVXSessionInfoDefines.h"

namespace QVXSessionInfoDefines
{
const juce::Identifier GlobalBPMScalar { "GLOBAL_BPM_SCALAR" };
const juce::Identifier IsNewSession { "IS_NEW_SESSION" };
const juce::Identifier SessionID { "SESSION_ID" };
} // namespace QVXSessionInfoDefines
