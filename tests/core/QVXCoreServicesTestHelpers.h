#pragma once

#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <mutex>
#include <regex>
#include <string>

/** The lines of the log file as they are now (empty when there is none). */
inline juce::StringArray readLogLines()
{
    juce::StringArray lines;
    lines.addLines (QVXLogger::getLogFile().loadFileAsString());
    lines.removeEmptyStrings (false);
    return lines;
}

/** The log lines whose text (after the prefix) contains the fragment. */
inline juce::StringArray logLinesContaining (const juce::String& fragment)
{
    juce::StringArray found;

    for (const auto& line : readLogLines())
        if (line.contains (fragment))
            found.add (line);

    return found;
}

/** "[2026-12-11T05:50:40.123Z][1a2b3c4d][INFO ] text": the optional id group is captured. */
inline const std::regex& logLinePattern()
{
    static const std::regex pattern (R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z\](\[[0-9a-f]{8}\])?\[(TRACE|DEBUG|INFO |WARN |ERROR|FOCUS|INVLD)\]( .*)?$)");
    return pattern;
}

/** A bus that records the ids posted to it, in order, from any thread. */
class QVXRecordingBus : public QVXMessageManagerInterface
{
public:
    void postMessage (juce::String id, juce::var, juce::var, juce::var, juce::var) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        posted.add (id);
    }

    void postMessageIgnoringListener (QVXMessageListener*, juce::String id, juce::var, juce::var, juce::var, juce::var) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        posted.add (id);
    }

    void addMessageListener (juce::String, QVXMessageListener*) override {}
    void removeMessageListener (juce::String, QVXMessageListener*) override {}

    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto result = posted;
        posted.clear();
        return result;
    }

private:
    std::mutex mutex;
    juce::StringArray posted;
};
