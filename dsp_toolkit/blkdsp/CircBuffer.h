#pragma once

// Circular sample buffer.

#include "dsp_toolkit/ToolkitExport.h"

namespace icstdsp
{

/** First-in first-out buffer of floats with one write and one read position. Blocks of any size up to
    the capacity go in and out whole or not at all. No locks: an instance shared between threads
    needs the caller's synchronisation. Not copyable or movable (it owns its storage). */
class ICSTDSP_API CircBuffer
{
public:
    /** capacity <= 0, or a failed allocation, gives a buffer without storage: every write fails and
        GetWriteSize() is -1. */
    explicit CircBuffer (int capacity);
    ~CircBuffer();

    CircBuffer (const CircBuffer&) = delete;
    CircBuffer& operator= (const CircBuffer&) = delete;
    CircBuffer (CircBuffer&&) = delete;
    CircBuffer& operator= (CircBuffer&&) = delete;

    /** Empties the buffer and zeroes every slot. */
    void Reset();
    /** Appends n samples; false, changing nothing, when fewer than n slots are free. */
    bool Write (const float* source, int n);
    /** Takes the n oldest samples; false, copying nothing, when fewer than n are readable. */
    bool Read (float* destination, int n);
    /** Copies n samples starting offset slots from the read position without consuming them: a
        negative offset reaches back into samples already read (until overwritten). False, copying
        nothing, when the window covers the write position. */
    bool ReadPassive (float* destination, int n, int offset);
    /** Samples ready to read. */
    int GetReadSize() const;
    /** Free slots; -1 for a buffer without storage. */
    int GetWriteSize() const;

private:
    bool _copyOut (float* destination, int n, int start) const;

    float* storage = nullptr;
    int writePosition = 0;
    int readPosition = 0;
    int length = 0;   // capacity + 1: one slot stays free so that full and empty differ
};

} // namespace icstdsp
