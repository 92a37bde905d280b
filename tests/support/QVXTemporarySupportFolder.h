#pragma once

#include <juce_core/juce_core.h>

/** A fresh support-folder root for one test: sets QUORVEL_SUPPORT_DIR to a new temporary folder
    and deletes the folder (and restores the variable) when destroyed. No test touches the real
    support folder. Registers the product's identity, which names the application folder in it. */
class QVXTemporarySupportFolder
{
public:
    QVXTemporarySupportFolder();
    ~QVXTemporarySupportFolder();

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
    juce::String previousValue;
    bool hadPreviousValue = false;
};
