#pragma once

#include <juce_core/juce_core.h>

/** Input stream that unscrambles the maker's sample files while reading them: every byte of such a file is
    the plain byte combined by exclusive or with one fixed key byte, with no header and no change of length,
    so position, length and exhaustion are those of the source stream and seeking needs no state.

    Used by one reader on one thread at a time. */
class QVXCipherStreamInput : public juce::InputStream
{
public:
    /** The key byte of every scrambled file the product reads. */
    static constexpr juce::uint8 KEY_BYTE = 0xA7;

    /** With ownsSource, the source is deleted together with this stream. */
    QVXCipherStreamInput (juce::InputStream* source, bool ownsSource);
    ~QVXCipherStreamInput() override;

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    /** Reads through the source and unscrambles the bytes read; returns the source's count unchanged (0 or
        a short count at the end or on a read error). */
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    /** Combines every byte with the key byte, in place; the same call scrambles and unscrambles. */
    static void applyKey (void* data, std::size_t numBytes) noexcept;

private:
    bool ownsSource;
    juce::InputStream* source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCipherStreamInput)
};
