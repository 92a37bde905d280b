#pragma once

#include <juce_core/juce_core.h>

/** One bus message: an upper-case text id and up to four values (void when the poster gives none).
    Copied by value; a listener copies what it keeps, the pointer it receives is valid only during
    the call. */
struct QVXMessage
{
    QVXMessage() = default;

    QVXMessage (juce::String id, juce::var value1 = {}, juce::var value2 = {}, juce::var value3 = {},
                juce::var value4 = {})
        : mId (std::move (id)),
          mValue1 (std::move (value1)),
          mValue2 (std::move (value2)),
          mValue3 (std::move (value3)),
          mValue4 (std::move (value4))
    {
    }

    juce::String mId;
    juce::var mValue1;
    juce::var mValue2;
    juce::var mValue3;
    juce::var mValue4;
};
