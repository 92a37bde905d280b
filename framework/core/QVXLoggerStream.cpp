/*
 * Gathers inserted values into pendingEntries, a list of level and text pairs, and hands them to
 * the logger later in one go. Strings, numbers and bools are converted to juce::String and end in
 * _appendText, while a level goes to _changeLogLevel and decides which entry the following text
 * joins. The logger sees nothing until flush() runs, which endl, the destructor and move
 * assignment trigger. Moving passes the logger and the entries on together, so the same text is
 * not written by two streams.
 */
#include "framework/core/QVXLoggerStream.h"

#include "framework/core/QVXLogger.h"

QVXLoggerStream::QVXLoggerStream (QVXLogger* loggerToUse)
    : logger (loggerToUse)
{
}

QVXLoggerStream::QVXLoggerStream (QVXLoggerStream&& other) noexcept
    : logger (std::exchange (other.logger, nullptr)),
      pendingEntries (std::move (other.pendingEntries)),
      lastWrittenLevel (other.lastWrittenLevel),
      hasLastWrittenLevel (other.hasLastWrittenLevel)
{
    // The source now has neither logger nor entries, so the flush in its destructor writes
    // nothing.
    other.pendingEntries.clear();
}

QVXLoggerStream& QVXLoggerStream::operator= (QVXLoggerStream&& other) noexcept
{
    if (this != &other)
    {
        // This stream's own text must go to its old logger before both are replaced, or it would
        // be lost.
        flush();
        logger = std::exchange (other.logger, nullptr);
        pendingEntries = std::move (other.pendingEntries);
        other.pendingEntries.clear();
        lastWrittenLevel = other.lastWrittenLevel;
        hasLastWrittenLevel = other.hasLastWrittenLevel;
    }

    return *this;
}

QVXLoggerStream::~QVXLoggerStream()
{
    flush();
}

void QVXLoggerStream::_changeLogLevel (QVXLogLevel level)
{
    // Only the last entry is compared, which keeps the order: WARN "a" WARN "b" gives one entry
    // "ab", but WARN "a" ERROR "b" WARN "c" gives three.
    if (! pendingEntries.empty() && pendingEntries.back().first == level)
        return;

    pendingEntries.emplace_back (level, juce::String());
}

void QVXLoggerStream::_appendText (const juce::String& text)
{
    if (pendingEntries.empty())
        pendingEntries.emplace_back (hasLastWrittenLevel ? lastWrittenLevel : QVXLogLevel::ERROR, juce::String());

    pendingEntries.back().second += text;
}

void QVXLoggerStream::flush()
{
    if (pendingEntries.empty())
        return;

    // Must be read before the list is moved away below. It is recorded even when the logger is
    // null.
    lastWrittenLevel = pendingEntries.back().first;
    hasLastWrittenLevel = true;

    // Swapped out first: a logger write that logs again must not see these entries twice.
    auto entries = std::move (pendingEntries);
    pendingEntries.clear();

    if (logger != nullptr)
        for (const auto& [level, text] : entries)
            logger->writeToLog (text, level);
}

QVXLoggerStream& QVXLoggerStream::endl (QVXLoggerStream& stream)
{
    stream.flush();
    return stream;
}

QVXLoggerStream& QVXLoggerStream::operator<< (QVXLoggerStream& (*manipulator) (QVXLoggerStream&))
{
    // Returns the stream the manipulator gives back, so insertion can continue after endl.
    return manipulator (*this);
}

QVXLoggerStream& operator<< (QVXLoggerStream& stream, QVXLogLevel level)
{
    stream._changeLogLevel (level);
    return stream;
}

QVXLoggerStream& operator<< (QVXLoggerStream& stream, const juce::String& text)
{
    stream._appendText (text);
    return stream;
}

QVXLoggerStream& operator<< (QVXLoggerStream& stream, const char* text)
{
    // A null pointer is replaced first, since fromUTF8 would read through it.
    stream._appendText (juce::String::fromUTF8 (text != nullptr ? text : ""));
    return stream;
}

QVXLoggerStream& operator<< (QVXLoggerStream& stream, const std::string& text)
{
    // The size counts bytes, not characters, as fromUTF8 expects.
    stream._appendText (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    return stream;
}

QVXLoggerStream& operator<< (QVXLoggerStream& stream, int value)                { stream._appendText (juce::String (value)); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, long value)               { stream._appendText (juce::String (static_cast<juce::int64> (value))); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, long long value)          { stream._appendText (juce::String (static_cast<juce::int64> (value))); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned int value)       { stream._appendText (juce::String (value)); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned long value)      { stream._appendText (juce::String (static_cast<juce::uint64> (value))); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, unsigned long long value) { stream._appendText (juce::String (static_cast<juce::uint64> (value))); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, double value)             { stream._appendText (juce::String (value)); return stream; }
QVXLoggerStream& operator<< (QVXLoggerStream& stream, bool value)               { stream._appendText (value ? "true" : "false"); return stream; }
