#pragma once

#include <juce_core/juce_core.h>

/** Tooltip texts shared by the effect panels. Any thread. */
namespace QVXSharedEffectTooltips
{
    /** The tooltip of an LFO depth control for the modulation target it drives (trimmed). */
    juce::String getModDepthTooltip (const juce::String& target);
} // namespace QVXSharedEffectTooltips
