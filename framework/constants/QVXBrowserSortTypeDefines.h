#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** int session value: the preset browser's sort order, a key of BROWSER_SORT_TYPE_STRINGS. */
inline const juce::Identifier BROWSER_SORT_TYPE_PROP { "BROWSER_SORT_TYPE" };

/** The preset browser's sort orders by key. */
inline const std::map<int, juce::String> BROWSER_SORT_TYPE_STRINGS { { 0, "" }, { 1, "alpha" }, { 2, "recent" } };
