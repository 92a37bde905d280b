/*
 * Resamples by sliding a short filter window over buffered input and choosing the filter from the
 * fractional position of each output. The constructor takes a shared bank, whose element size
 * settles between whole and continuous stepping, and picks a routine built for its kernel length.
 * process() drops the incoming whole latency, fills the buffer in chunks, lets the routine make
 * outputs while a full window is present, and moves the unread samples to the front. Read
 * position, phase or fraction, and unread samples carry over between calls, so a stream may be cut
 * into blocks of any size; clear() starts a new stream.
 */
#include "framework/dsp/CDSPFracInterpolator.h"

#include "framework/dsp/CDSPFracDelayFilterBankCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r8b
{

namespace
{
// From 44100 to 48000 the divisor is 300, so the bank gets 160 fractions with plain taps. The
// continuous case asks for 8 points and element size 3, as the second-order fit requires. The
// attenuation goes through findDesign first because the cache compares it exactly and expects a
// table value.
CDSPFracDelayFilterBank& acquireBank (double sourceRate, double destinationRate, bool thirdBand)
{
    const auto attenuation = CDSPFracDelayFilterBank::findDesign (CDSPFracInterpolator::requestedAttenuation,
                                                                  thirdBand).attenuation;

    if (CDSPFracInterpolator::hasWholeStepping (sourceRate, destinationRate))
    {
        const auto divisor = CDSPFracInterpolator::findCommonDivisor (sourceRate, destinationRate);
        const auto outputStep = static_cast<int> (destinationRate / divisor);
        return CDSPFracDelayFilterBankCache::getFilterBank (outputStep, 1, 2, attenuation, thirdBand, false);
    }

    return CDSPFracDelayFilterBankCache::getFilterBank (0, 3, 8, attenuation, thirdBand, true);
}
} // namespace

double CDSPFracInterpolator::findCommonDivisor (double a, double b) noexcept
{
    // Subtractions come in groups of four; the search gives up when the first one of the 38th group does
    // not reach zero.
    constexpr int lastSubtraction = 37 * 4 + 1;

    // Each step replaces one value by the difference of the two, which keeps their common divisor,
    // until one reaches zero and the other is the answer. For 3 and 2 the pair goes 1, 2, then 1,
    // 1, then 0, 1, giving 1. For 44100 and 48000 it returns 300 at the 30th subtraction.
    for (int n = 1; n <= lastSubtraction; ++n)
    {
        if ((n & 1) != 0)
        {
            a -= b;

            if (a == 0.0)
                return b;

            a = std::fabs (a);
        }
        else
        {
            b -= a;

            if (b == 0.0)
                return a;

            b = std::fabs (b);
        }
    }

    return 0.0;
}

bool CDSPFracInterpolator::hasWholeStepping (double a, double b) noexcept
{
    const auto divisor = findCommonDivisor (a, b);

    // This also catches the 0 of a search that gave up, before it is used as a divisor.
    if (divisor < 1.0)
        return false;

    const auto aSteps = a / divisor;
    const auto bSteps = b / divisor;
    // Just the output steps are limited, since the bank holds a row for each output phase. 44100
    // to 48000 gives 147 and 160 steps and passes.
    return aSteps == std::floor (aSteps) && bSteps == std::floor (bSteps) && bSteps <= 1500.0;
}

CDSPFracInterpolator::CDSPFracInterpolator (double source, double destination, bool thirdBand,
                                            double incomingLatencyFrac)
    : sourceRate (source),
      destinationRate (destination),
      bank (acquireBank (source, destination, thirdBand))
{
    // The whole part of the incoming latency is removed later by dropping input samples; the
    // fraction moves the position of the first output.
    wholeLatency = static_cast<int> (incomingLatencyFrac);
    initialFraction = incomingLatencyFrac - wholeLatency;
    kernelLength = bank.getKernelLength();
    halfLength = kernelLength / 2;
    // acquireBank made the choice already; reading it back from the element size keeps the routine
    // in step with the table layout.
    wholeStepping = bank.getElementSize() == 1;

    if (wholeStepping)
    {
        const auto divisor = findCommonDivisor (source, destination);
        inputStep = static_cast<int> (source / divisor);
        outputStep = static_cast<int> (destination / divisor);
        // A phase is 1 / outputStep of an input sample, so the fraction is rounded down to one and
        // the rest is reported in output samples. With steps 147 and 160, a fraction of 0.26 gives
        // 41.6: phase 41, and 0.6 / 147 left in latencyFrac. Continuous stepping applies the full
        // fraction, so its latencyFrac stays 0.
        initialPhase = static_cast<int> (initialFraction * outputStep);
        latencyFrac = (initialFraction * outputStep - initialPhase) / inputStep;
    }

    // One routine per kernel length, so the tap loops unroll.
    switch (kernelLength)
    {
        case 6:  routine = wholeStepping ? &_processWhole<6>  : &_processContinuous<6>;  break;
        case 8:  routine = wholeStepping ? &_processWhole<8>  : &_processContinuous<8>;  break;
        case 10: routine = wholeStepping ? &_processWhole<10> : &_processContinuous<10>; break;
        case 12: routine = wholeStepping ? &_processWhole<12> : &_processContinuous<12>; break;
        case 14: routine = wholeStepping ? &_processWhole<14> : &_processContinuous<14>; break;
        case 16: routine = wholeStepping ? &_processWhole<16> : &_processContinuous<16>; break;
        case 18: routine = wholeStepping ? &_processWhole<18> : &_processContinuous<18>; break;
        case 20: routine = wholeStepping ? &_processWhole<20> : &_processContinuous<20>; break;
        case 22: routine = wholeStepping ? &_processWhole<22> : &_processContinuous<22>; break;
        case 24: routine = wholeStepping ? &_processWhole<24> : &_processContinuous<24>; break;
        case 26: routine = wholeStepping ? &_processWhole<26> : &_processContinuous<26>; break;
        case 28: routine = wholeStepping ? &_processWhole<28> : &_processContinuous<28>; break;
        // Length 30 is the one table length without a case of its own. A new length in the design
        // tables needs a case here, or the wrong number of taps would be read.
        default: routine = wholeStepping ? &_processWhole<30> : &_processContinuous<30>; break;
    }

    // Fewer than kernelLength samples stay behind after each pass, so there is always room for
    // more than capacity new ones and the loop in process() moves on.
    buffer.alloc (capacity + kernelLength);
    clear();
}

CDSPFracInterpolator::~CDSPFracInterpolator()
{
    // Gives back the user counted by acquireBank in the constructor.
    CDSPFracDelayFilterBankCache::releaseFilterBank (bank);
}

int CDSPFracInterpolator::getInLenBeforeOutPos (int outputPosition) const
{
    // Counts the inputs that come before the one completing this output. With L = 24 and no
    // latency, output 0 gives 12: the buffer starts with 11 zeros, so the 13th input fills the
    // window. Output 160 at steps 147 and 160 gives 159. The latencyFrac term adds back what
    // rounding to a phase took away.
    if (wholeStepping)
        return wholeLatency + halfLength
             + static_cast<int> (static_cast<double> (inputStep) * latencyFrac / outputStep
                                 + (static_cast<double> (outputPosition) * inputStep + initialPhase) / outputStep);

    return wholeLatency + halfLength
         + static_cast<int> (outputPosition * sourceRate / destinationRate + initialFraction);
}

int CDSPFracInterpolator::getMaxOutLen (int inputLength) const
{
    // The extra one covers an output that falls due from the position left by earlier calls. For
    // 100 inputs from 44100 to 48000 this is 109 + 1.
    return static_cast<int> (std::ceil (inputLength * destinationRate / sourceRate)) + 1;
}

void CDSPFracInterpolator::clear()
{
    buffer.clear();
    inputsToDrop = wholeLatency;
    // halfLength - 1 zeros stand for the samples before the first input: the window's centre pair then
    // starts at input sample 0.
    buffered = halfLength - 1;
    readPosition = 0;
    phase = initialPhase;
    fraction = initialFraction;
    outputCounter = 0;
    wholePosition = 0;
    // Converted to output samples, so that multiplying by the rate ratio gives initialFraction
    // again at output count 0.
    positionOffset = initialFraction * destinationRate / sourceRate;
}

template <int L>
int CDSPFracInterpolator::_processWhole (CDSPFracInterpolator& self, double* output)
{
    const double* data = self.buffer.get();
    const auto inStep = self.inputStep;
    const auto outStep = self.outputStep;
    auto read = self.readPosition;
    auto phase = self.phase;
    int made = 0;

    while (read + L <= self.buffered)
    {
        const double* row = self.bank.getRow (phase);
        const double* x = data + read;
        double sum = 0.0;

        for (int j = 0; j < L; ++j)
            sum += x[j] * row[j];

        output[made++] = sum;

        // Whole input samples go to the read position and the remainder is the next phase, all in
        // integers, so no rounding arises. With steps 147 and 160, phase 0 leads to 147 with the
        // same window, then 294 splits into one sample and phase 134. The phase stays below
        // outStep and so is a valid row.
        const auto step = inStep + phase;
        read += step / outStep;
        phase = step % outStep;
    }

    self.readPosition = read;
    self.phase = phase;
    return made;
}

template <int L>
int CDSPFracInterpolator::_processContinuous (CDSPFracInterpolator& self, double* output)
{
    const double* data = self.buffer.get();
    const auto fractions = self.bank.getFractionCount();
    const auto ratio = self.sourceRate / self.destinationRate;
    int made = 0;

    while (self.readPosition + L <= self.buffered)
    {
        // With 864 fractions, a fraction of 0.3 gives x = 259.2: row 259, with d = 0.2 for the
        // polynomial between the rows.
        const auto x = self.fraction * fractions;
        const auto row = static_cast<int> (x);
        const auto d = x - row;
        const double* coefficients = self.bank.getRow (row);
        const double* in = data + self.readPosition;
        double sum = 0.0;

        for (int j = 0; j < L; ++j)
            sum += in[j] * (coefficients[3 * j] + d * (coefficients[3 * j + 1] + d * coefficients[3 * j + 2]));

        output[made++] = sum;

        // The exact position is recomputed from the output count, never accumulated.
        ++self.outputCounter;
        // The read position advances by the change in the whole part. With ratio 1.5 and offset 0,
        // output 1 is at 1.5, one sample on with fraction 0.5; output 2 is at 3.0, two more with
        // fraction 0.
        const auto position = (self.outputCounter + self.positionOffset) * ratio;
        const auto whole = static_cast<long long> (std::floor (position));
        self.readPosition += static_cast<int> (whole - self.wholePosition);
        self.wholePosition = whole;
        self.fraction = position - static_cast<double> (whole);
    }

    // Restarts the count from the current fraction to keep the numbers small. All three values
    // must change together: the next position is then (1 + fraction / ratio) * ratio, the same
    // point counted from the current window. The test runs after the loop, so the count may go
    // well past 1000 within one call.
    if (self.outputCounter > 1000)
    {
        self.outputCounter = 0;
        self.wholePosition = 0;
        self.positionOffset = self.fraction / ratio;
    }

    return made;
}

// Returns the number of samples written to output, which must have room for them. Outputs of one
// chunk are written before the next chunk is read, so output must not overlap input that is still
// waiting.
int CDSPFracInterpolator::process (double* input, int inputLength, double*& output)
{
    // The drop may span several calls: with 3 to drop and blocks of 2, the first block vanishes
    // and the second loses one sample.
    if (inputsToDrop > 0)
    {
        const auto dropped = std::min (inputsToDrop, inputLength);
        inputsToDrop -= dropped;
        input += dropped;
        inputLength -= dropped;
    }

    int produced = 0;

    while (inputLength > 0)
    {
        const auto chunk = std::min (inputLength, buffer.getSize() - buffered);
        std::memcpy (buffer.get() + buffered, input, sizeof (double) * static_cast<std::size_t> (chunk));
        buffered += chunk;
        input += chunk;
        inputLength -= chunk;

        produced += routine (*this, output + produced);

        // Move the unread part to the front; the read position may lie past the data when a step skips
        // samples not yet received.
        const auto shift = std::min (readPosition, buffered);
        std::memmove (buffer.get(), buffer.get() + shift, sizeof (double) * static_cast<std::size_t> (buffered - shift));
        buffered -= shift;
        // What is left is the distance still to skip. With 1020 samples buffered and a read
        // position of 1030, the buffer empties and 10 remains, so the next 10 samples are passed
        // over.
        readPosition -= shift;
    }

    return produced;
}

} // namespace r8b
