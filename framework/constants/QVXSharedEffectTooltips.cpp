/*
 * Composes tooltip text around a target name the caller supplies.
 */
#include "framework/constants/QVXSharedEffectTooltips.h"

namespace QVXSharedEffectTooltips
{
juce::String getModDepthTooltip (const juce::String& target)
{
    // Trimming keeps the full stop tight against the name: " Pitch " gives "applied to Pitch."
    return "Modulation Depth\n\nAdjust the depth of the internal modulation applied to " + target.trim()
         + ". Setting this to 0% will enable manual control with no modulation.";
}
} // namespace QVXSharedEffectTooltips
