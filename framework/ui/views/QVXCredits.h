#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The credits a product's main view may name: entries of a heading and the names under it. */
namespace QVXCredits
{
struct CreditsEntry
{
    juce::String text;
    juce::StringArray names;
};

using CreditsList = std::vector<CreditsEntry>;
} // namespace QVXCredits
