#pragma once

#include <juce_core/juce_core.h>

/** What the second source unit read from the shared constants while its own statics were built,
    before main. */
struct QVXStaticInitProbe
{
    const juce::Identifier* profilingKeyAddress = nullptr;
    juce::String profilingKeyText, startResetKeyText;
    juce::String mixedNoteName, loopBothWaysMode, previewFileSlug;
};

/** Built by the static initialisation of QVXStaticInitSecondUnit.cpp. */
extern const QVXStaticInitProbe secondUnitProbe;
