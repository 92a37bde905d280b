#pragma once

#include "framework/dsp/CStdClassAllocator.h"

namespace r8b
{

/** One step of the resampler chain, and the resampler itself. Every operation is called by the one thread
    that uses the object at the moment. */
class CDSPProcessor : public CStdClassAllocator
{
public:
    virtual ~CDSPProcessor() = default;

    /** Input samples needed before the output sample at this position is produced. */
    virtual int getInLenBeforeOutPos (int outputPosition) const = 0;

    /** Whole-sample latency still added to the output; 0 when the step removes its own delay. */
    virtual int getLatency() const = 0;

    /** Fractional latency, in output samples, passed on to the next step. */
    virtual double getLatencyFrac() const = 0;

    /** Most output samples that one process() call can return for this many input samples. */
    virtual int getMaxOutLen (int inputLength) const = 0;

    /** Returns to the state right after construction. */
    virtual void clear() = 0;

    /** Takes inputLength samples and returns the number of output samples. On entry output points to a
        buffer of at least getMaxOutLen (inputLength) samples that the step may write to; on return it points
        to the output, which stays valid until the next call. The input may alias the caller's buffer of an
        earlier step, never the offered output buffer. */
    virtual int process (double* input, int inputLength, double*& output) = 0;
};

} // namespace r8b
