#pragma once

#include "framework/core/QVXLogLevel.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class QVXLogger;

/** Collects text at one or more levels and writes it through a logger, one logger write per level
    change, when flushed or destroyed.

    Typical use is one statement on a temporary:
        getLogStream() << QVXLogLevel::WARN << "Request failed: " << status;
    Text inserted before any level goes out at ERROR; after a flush, text without a level continues at
    the last written level. A stream belongs to the thread that made it; a null logger discards
    everything. */
class QVXLoggerStream
{
public:
    explicit QVXLoggerStream (QVXLogger* logger);
    QVXLoggerStream (QVXLoggerStream&& other) noexcept;
    QVXLoggerStream& operator= (QVXLoggerStream&& other) noexcept;
    /** Flushes pending text. */
    ~QVXLoggerStream();

    /** Starts a new entry at this level unless the last pending entry already has it. */
    void _changeLogLevel (QVXLogLevel level);
    /** Appends text to the last pending entry, starting one first when none is pending. */
    void _appendText (const juce::String& text);
    /** Writes every pending entry in order and empties the list; the last entry's level becomes the
        level of later text without a level. */
    void flush();

    /** The stream manipulator that flushes: stream << QVXLoggerStream::endl. */
    static QVXLoggerStream& endl (QVXLoggerStream& stream);

    QVXLoggerStream& operator<< (QVXLoggerStream& (*manipulator) (QVXLoggerStream&));

private:
    QVXLogger* logger = nullptr;
    std::vector<std::pair<QVXLogLevel, juce::String>> pendingEntries;
    QVXLogLevel lastWrittenLevel = QVXLogLevel::ERROR;
    bool hasLastWrittenLevel = false;

    JUCE_DECLARE_NON_COPYABLE (QVXLoggerStream)
};

QVXLoggerStream& operator<< (QVXLoggerStream& stream, QVXLogLevel level);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, const juce::String& text);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, const char* text);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, const std::string& text);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, int value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, long value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, long long value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned int value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned long value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned long long value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, double value);
QVXLoggerStream& operator<< (QVXLoggerStream& stream, bool value);

/** Temporaries (the usual getLogStream() << ... form) bind here and forward to the lvalue forms. */
template <typename Value>
QVXLoggerStream& operator<< (QVXLoggerStream&& stream, Value&& value)
{
    return static_cast<QVXLoggerStream&> (stream) << std::forward<Value> (value);
}
