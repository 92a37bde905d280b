#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A bank of processor groups. No bank exists in this product. */
class QVXProcessorGroupBank
{
public:
    explicit QVXProcessorGroupBank (juce::ValueTree bankTree) : tree (std::move (bankTree)) {}

    juce::ValueTree tree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorGroupBank)
};
