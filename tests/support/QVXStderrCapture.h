/*
 * Points the standard error descriptor at a temporary file, then puts the old one back and reads
 * the file into a string. A second finish() returns the same text.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <unistd.h>

/** Everything written to the standard error stream (where JUCE prints its assertions) between
    construction and finish(). */
class QVXStderrCapture
{
public:
    QVXStderrCapture()
    {
        /* Text buffered earlier must reach the old stream, not the capture. */
        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        file = std::tmpfile();
        if (file != nullptr)
            dup2 (fileno (file), STDERR_FILENO);
    }

    ~QVXStderrCapture() { (void) finish(); }

    juce::String finish()
    {
        if (file == nullptr)
            return text;

        /* Pushes buffered text into the file before the descriptor is switched back. */
        std::fflush (stderr);
        dup2 (saved, STDERR_FILENO);
        close (saved);
        std::rewind (file);
        char chunk[4096];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            text += juce::String::fromUTF8 (chunk, (int) n);
        std::fclose (file);
        file = nullptr;
        return text;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
    juce::String text;
};
