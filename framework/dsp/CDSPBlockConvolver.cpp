/*
 * Filters by FFT overlap-save and changes the sample rate in the same pass. process() counts in
 * upsampled samples: _place() fills the work block, and once blockStep samples are in,
 * _transform() filters them together with the stored history. _handOut() reads the result of the
 * previous block, so output trails by one block; that lead and the filter's half length are
 * dropped through latencyToDiscard. The fill position, history and phases carry over between calls
 * until clear() resets them.
 */
#include "framework/dsp/CDSPBlockConvolver.h"

#include "framework/dsp/CDSPFIRFilterCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r8b
{

namespace
{
int powerOfTwoShift (int value) noexcept
{
    // A factor of 1 gives shift 0; -1 marks a factor that needs the sample-by-sample path.
    if (value <= 0 || (value & (value - 1)) != 0)
        return -1;

    int shift = 0;

    while ((1 << shift) < value)
        ++shift;

    return shift;
}
} // namespace

CDSPBlockConvolver::CDSPBlockConvolver (CDSPFIRFilter& filterToUse, int upFactor, int downFactor,
                                        double incomingLatencyFrac)
    : filter (filterToUse),
      up (upFactor),
      down (downFactor),
      blockLength (1 << (filterToUse.getBlockLengthBits() + 1)),
      upShift (powerOfTwoShift (upFactor)),
      downShift (powerOfTwoShift (downFactor))
{
    const auto kernelLength = filter.getKernelLength();
    const auto totalBits = filter.getBlockLengthBits() + 1;

    if (upShift >= 0)
    {
        // Rounds (kernelLength - 1) / up upwards, as history is kept in input samples here. With a
        // kernel of 101, a block of 256 and up = 2, history is 50 and the step 256 - 100 = 156.
        historyLength = (up + kernelLength - 2) / up;
        blockStep = blockLength - up * historyLength;
    }
    else
    {
        historyLength = kernelLength - 1;
        blockStep = blockLength - historyLength;
    }

    filterHalfLength = filter.isZeroPhase() ? filter.getLatency() : 0;

    // Delays add up in upsampled samples. The whole part is discarded as latency and the rest,
    // converted to output samples, is passed on to the next step.
    const auto t = incomingLatencyFrac * up + filter.getLatencyFrac();
    const auto wholeShift = static_cast<int> (std::floor (t));
    latencyFrac = (t - wholeShift) / down;
    latency = blockStep + filterHalfLength + wholeShift;

    if (downShift > 0 && (up == 1 || upShift < 0))
    {
        // Keep every block step a whole number of output periods, so that the kept positions are the same
        // multiples of down in every block.
        const auto remainder = blockStep % down;
        // What the step loses goes to the history, so both still fill the block: 156 new and 100
        // old samples with down = 8 become 152 and 104.
        historyLength += remainder;
        blockStep -= remainder;
        latency -= remainder;

        // Starting the first block late puts the first kept sample on a multiple of down: with
        // down = 4 and a shift of 1 the pad is 3, and 3 + 1 = 4.
        if (wholeShift % down != 0)
            initialPad = down - wholeShift % down;
    }

    forwardKeeper = CDSPRealFFTKeeper (totalBits - std::max (upShift, 0));
    forwardFFT = forwardKeeper.get();

    const auto inverseBits = downShift > 0 ? totalBits - downShift : totalBits;

    if (inverseBits == forwardFFT->getBits())
    {
        inverseFFT = forwardFFT;
    }
    else
    {
        inverseKeeper = CDSPRealFFTKeeper (inverseBits);
        inverseFFT = inverseKeeper.get();
    }

    // One allocation holds the work block, the output block and the history, so clearing the
    // storage zeroes all three whichever way the two blocks are swapped.
    storage.alloc (2 * blockLength + historyLength);
    workBlock = storage.get();
    outputBlock = workBlock + blockLength;
    history = outputBlock + blockLength;

    clear();
}

CDSPBlockConvolver::~CDSPBlockConvolver()
{
    CDSPFIRFilterCache::releaseFilter (filter);
}

int CDSPBlockConvolver::getInLenBeforeOutPos (int outputPosition) const
{
    // Converts back to input samples: with a step of 156, half length 50, up = 2 and down = 1,
    // latency is 206, so 103 inputs precede output 0.
    return static_cast<int> (down * latencyFrac / up
                             + (static_cast<double> (outputPosition) * down + latency) / up);
}

void CDSPBlockConvolver::clear()
{
    storage.clear();
    latencyToDiscard = latency;
    samplesToFill = blockStep - initialPad;
    zerosToInsert = 0;
    decimationPhase = 0;
}

int CDSPBlockConvolver::process (double* input, int inputLength, double*& output)
{
    const double* in = input;
    double* out = output;
    int produced = 0;
    auto remaining = inputLength * up;

    while (remaining > 0)
    {
        // The new samples taken and the old results handed out cover the same positions, so input
        // and output advance together.
        const auto missing = samplesToFill;
        const auto start = blockStep - missing;

        if (remaining < missing)
        {
            _place (in, start, remaining);
            samplesToFill -= remaining;
            produced += _handOut (start - filterHalfLength, remaining, out + produced);
            break;
        }

        _place (in, start, missing);
        samplesToFill = blockStep;
        _transform();
        produced += _handOut (start - filterHalfLength, missing, out + produced);
        // Swapped only after the hand-out, which still needs the previous result in outputBlock.
        std::swap (workBlock, outputBlock);
        remaining -= missing;
    }

    return produced;
}

void CDSPBlockConvolver::_place (const double*& input, int position, int count) noexcept
{
    if (upShift >= 0)
    {
        // The zeros are not stored, as _transform() adds their effect to the spectrum. Position
        // and count are multiples of up here, so the shifts lose nothing.
        const auto stored = count >> upShift;
        std::memcpy (workBlock + (position >> upShift), input, sizeof (double) * static_cast<std::size_t> (stored));
        input += stored;
        return;
    }

    auto* dest = workBlock + position;
    auto* const end = dest + count;

    while (dest < end)
    {
        // The count outlives the call: with up = 3, a block ending after the first zero leaves one
        // for the start of the next block.
        if (zerosToInsert > 0)
        {
            const auto zeros = std::min (zerosToInsert, static_cast<int> (end - dest));
            std::fill (dest, dest + zeros, 0.0);
            dest += zeros;
            zerosToInsert -= zeros;
            continue;
        }

        *dest++ = *input++;
        zerosToInsert = up - 1;
    }
}

void CDSPBlockConvolver::_transform() noexcept
{
    const auto stored = upShift >= 0 ? (blockStep >> upShift) : blockStep;
    const auto forwardLength = forwardFFT->getLength();

    // Circular layout: [new data | previous history]; the history precedes the new data in time.
    std::memcpy (workBlock + stored, history, sizeof (double) * static_cast<std::size_t> (historyLength));
    // Must follow the copy above, which still needs the old history. The samples saved are the
    // newest ones of this block.
    std::memcpy (history, workBlock + stored - historyLength, sizeof (double) * static_cast<std::size_t> (historyLength));

    forwardFFT->forward (workBlock);

    if (upShift > 0)
    {
        // The spectrum of a zero-stuffed signal is the baseband spectrum repeated: first double it to 2t
        // points by conjugate symmetry, then copy it up to N points.
        const auto t = forwardLength;
        double* s = workBlock;

        for (int k = t / 2 + 1; k < t; ++k)
        {
            s[2 * k] = s[2 * (t - k)];
            s[2 * k + 1] = -s[2 * (t - k) + 1];
        }

        // Slot 1 arrives holding the real Nyquist bin, which moves to its place in the middle. The
        // Nyquist bin of the doubled spectrum repeats bin 0, hence s[1] = s[0].
        s[t] = s[1];
        s[t + 1] = 0.0;
        s[1] = s[0];

        // With a block of 256 and up = 8, t is 32: the mirroring fills 64 entries, then two copies
        // fill 128 and 256. Each copy also carries s[1] along, so that imaginary part is zeroed
        // again.
        for (int n = 2 * t; n <= blockLength / 2; n *= 2)
        {
            std::memcpy (s + n, s, sizeof (double) * static_cast<std::size_t> (n));
            s[n + 1] = 0.0;
        }
    }

    const auto inverseLength = inverseFFT->getLength();
    const double* spectrum = filter.getKernelBlock();
    double* s = workBlock;

    double nyquist = s[1] * spectrum[1];

    // In a shortened inverse the bin at inverseLength / 2 becomes the Nyquist bin. Its real part
    // lies just past the range multiplied below and belongs in slot 1.
    if (inverseLength < blockLength)
        nyquist = s[inverseLength] * spectrum[inverseLength];

    for (int i = 0; i < inverseLength; ++i)
        s[i] *= spectrum[i];

    s[1] = nyquist;
    inverseFFT->inverse (workBlock);
}

int CDSPBlockConvolver::_handOut (int position, int count, double* output) noexcept
{
    if (latencyToDiscard > 0)
    {
        if (latencyToDiscard >= count)
        {
            latencyToDiscard -= count;
            return 0;
        }

        // The discard ends inside this run, so only the samples after it are handed out.
        position += latencyToDiscard;
        count -= latencyToDiscard;
        latencyToDiscard = 0;
    }

    const double* result = outputBlock;
    int written = 0;

    if (down == 1)
    {
        // Positions before the block's start wrap to its end: with half length 50 and a block of
        // 256, -50 reads from 206 to 255 and then on from 0.
        auto p = position < 0 ? position + blockLength : position;

        while (written < count)
        {
            const auto chunk = std::min (count - written, blockLength - p);
            std::memcpy (output + written, result + p, sizeof (double) * static_cast<std::size_t> (chunk));
            written += chunk;
            p = 0;
        }

        return written;
    }

    if (downShift > 0)
    {
        // The shortened inverse already holds only the positions that are multiples of down.
        const auto mask = down - 1;
        auto first = position;

        // Rounds up to a multiple of down, for negative positions too: with down = 4, -50 becomes
        // -48.
        if ((first & mask) != 0)
            first += down - (first & mask);

        for (auto p = first; p < position + count; p += down)
        {
            const auto wrapped = p < 0 ? p + blockLength : p;
            output[written++] = result[wrapped >> downShift];
        }

        return written;
    }

    for (int i = 0; i < count; ++i)
    {
        // The phase carries over between calls, as a block step need not be a multiple of down
        // here. Discarded samples do not advance it.
        if (decimationPhase == 0)
        {
            const auto p = position + i;
            output[written++] = result[p < 0 ? p + blockLength : p];
            decimationPhase = down - 1;
        }
        else
        {
            --decimationPhase;
        }
    }

    return written;
}

} // namespace r8b
