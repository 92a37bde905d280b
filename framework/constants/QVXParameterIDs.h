#pragma once

#include <juce_core/juce_core.h>

namespace QVXParameters
{
    /** The host-visible ids of the 14 parameters, in host order; element i is the id of parameter i.
        The ids are stored in projects and presets and the hosts derive their parameter numbers from
        them: never change or reorder them. Built once when the module loads; any thread may read. */
    inline const juce::StringArray StringID {
        "QVXTovrenNode_Main_InputGain",
        "QVXTovrenNode_Main_OutputGain",
        "QVXTovrenNode_Main_DryWet",
        "QVXTovrenNode_Main_ModDepth",
        "QVXTovrenNode_Main_ModRate",
        "QVXTovrenNode_Main_ModRandomize",
        "QVXTovrenNode_Main_ModShape",
        "QVXTovrenNode_Main_ModPhaseOffset",
        "QVXTovrenNode_Main_ModBalance",
        "QVXTovrenNode_Main_Feedback",
        "QVXTovrenNode_Main_Bend",
        "QVXTovrenNode_Main_CenterFreq",
        "QVXTovrenNode_Main_Spread",
        "QVXTovrenNode_Main_CenterSpread"
    };
} // namespace QVXParameters
