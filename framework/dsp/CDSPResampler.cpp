/*
 * Converts between sample rates by passing blocks through a chain of convolver, half-band and
 * interpolator steps. _buildChain() picks the steps from the ratio of the rates, and
 * _addProcessor() records the latency fraction for the next step and the largest block each of two
 * buffers must hold. process() alternates between these buffers so that a step does not write over
 * its input. oneshot() drives process() over a whole signal and then resets the chain.
 */
#include "framework/dsp/CDSPResampler.h"

#include "framework/dsp/CDSPBlockConvolver.h"
#include "framework/dsp/CDSPFIRFilterCache.h"
#include "framework/dsp/CDSPFracInterpolator.h"
#include "framework/dsp/CDSPHBDownsampler.h"
#include "framework/dsp/CDSPHBUpsampler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace r8b
{

CDSPResampler::CDSPResampler (double sourceRate, double destinationRate, int maxInLength,
                              double transitionBand, double attenuation)
    : maxInputLength (maxInLength),
      maxOutputLength (maxInLength)
{
    _buildChain (sourceRate, destinationRate, transitionBand, attenuation);

    // Must follow _buildChain(), which determines both capacities. The two buffers share one
    // allocation.
    temporaryStorage.alloc (bufferCapacities[0] + bufferCapacities[1] + 8);
    temporaryBuffers[0] = temporaryStorage.get();
    temporaryBuffers[1] = temporaryStorage.get() + bufferCapacities[0];
}

CDSPResampler::~CDSPResampler()
{
    for (int i = 0; i < stepCount; ++i)
        delete steps[i];

    // The array comes from aligned_alloc, so it is released with free after the steps themselves
    // are deleted.
    std::free (steps);
}

// Takes ownership of the step, even when growing the array fails.
void CDSPResampler::_addProcessor (CDSPProcessor* step)
{
    if (stepCount == stepCapacity)
    {
        const auto newCapacity = stepCapacity + 8;
        // The size is rounded up to a multiple of the 64-byte alignment, as aligned_alloc
        // requires; 8 pointers of 8 bytes take exactly 64.
        auto* grown = static_cast<CDSPProcessor**> (std::aligned_alloc (64, 64 * ((sizeof (CDSPProcessor*) * static_cast<std::size_t> (newCapacity) + 63) / 64)));

        if (grown == nullptr)
        {
            delete step;
            throw std::bad_alloc();
        }

        if (steps != nullptr)
            std::memcpy (grown, steps, sizeof (CDSPProcessor*) * static_cast<std::size_t> (stepCount));

        std::free (steps);
        steps = grown;
        stepCapacity = newCapacity;
    }

    // The next step is constructed with this value, so steps must be added in processing order.
    latencyFrac = step->getLatencyFrac();
    // Worst cases multiply along the chain: if a block can reach 1000 samples, a half-band
    // upsampler raises the bound to 2000 for its buffer and for the step after it.
    maxOutputLength = step->getMaxOutLen (maxOutputLength);
    bufferCapacities[nextBuffer] = std::max (bufferCapacities[nextBuffer], maxOutputLength);
    nextBuffer ^= 1;
    steps[stepCount++] = step;
}

void CDSPResampler::_buildChain (double s, double d, double transitionBand, double attenuation)
{
    // With equal rates the chain stays empty and process() hands back the input pointer.
    if (s == d)
        return;

    auto filter = [&] (double normFreq, double band, double gain) -> CDSPFIRFilter&
    {
        return CDSPFIRFilterCache::getLPFilter (normFreq, band, attenuation, 0, gain);
    };

    auto addConvolver = [&] (int up, int down, double normFreq, double band, double gain)
    {
        _addProcessor (new CDSPBlockConvolver (filter (normFreq, band, gain), up, down, latencyFrac));
    };

    // Single-step common ratios: up / down with one filter.
    struct Ratio { double sFactor, dFactor; int up, down; };
    const Ratio commonRatios[] = { { 1, 2, 1, 2 }, { 1, 3, 1, 3 }, { 2, 3, 2, 3 }, { 3, 2, 3, 2 }, { 3, 4, 3, 4 } };

    for (const auto& ratio : commonRatios)
        if (s * ratio.sFactor == d * ratio.dFactor)
        {
            // From 48000 to 32000, s * 2 equals d * 3, which gives up 2, down 3, normalised
            // frequency 1/3 and gain 2.
            addConvolver (ratio.up, ratio.down, 1.0 / std::max (ratio.up, ratio.down), transitionBand, ratio.up);
            return;
        }

    // Whole upsampling by 2 x 2^c or 3 x 2^c.
    for (const int factor : { 2, 3 })
    {
        int doublings = 0;

        // From 48000 to 192000 the products are 96000 and 192000, so the match comes with one
        // doubling: a 2x convolver and one half-band upsampler.
        for (double product = s * factor; product <= d; product *= 2.0, ++doublings)
        {
            if (product != d)
                continue;

            addConvolver (factor, 1, 1.0 / factor, transitionBand, factor);

            // Index 0, the steepest kernel, comes first because the signal fills the largest share
            // of the band there; each doubling leaves more room.
            for (int i = 0; i < doublings; ++i)
                _addProcessor (new CDSPHBUpsampler (i, factor == 3, latencyFrac));

            return;
        }
    }

    if (2.0 * d > s)
    {
        // Upsampling, or downsampling by less than 2: a 2x convolver, then the interpolator, then further
        // doublings when the rate rises by more than 2.
        addConvolver (2, 1, d > s ? 0.5 : 0.5 * d / s, transitionBand, 2.0);

        // Raising s by the transition margin makes sure that the second convolver gets a band at
        // least as wide as transitionBand, unless the cap of 45 applies.
        const auto threshold = s / (1.0 - 0.0175 * transitionBand);
        int doublings = 0;
        double div = 1.0;

        // From 44100 to 192000 with a transition band of 2, the threshold is about 45699; 91399
        // and 182798 fit below d, so doublings is 2 and div is 4.
        while (threshold * 2.0 * div <= d)
        {
            div *= 2.0;
            ++doublings;
        }

        if (doublings == 1 && CDSPFracInterpolator::hasWholeStepping (2.0 * s, d))
            doublings = 0;

        if (doublings == 0)
        {
            _addProcessor (new CDSPFracInterpolator (2.0 * s, d, false, latencyFrac));
            return;
        }

        // Only the ratio changes here: scaling the source by div makes the interpolator deliver d
        // / div, 48000 in the example above, and the later doublings reach d.
        _addProcessor (new CDSPFracInterpolator (2.0 * s * div, d, false, latencyFrac));
        // The band is the part of the spectrum left free above the signal; in the example 1 -
        // 176400 / 192000 = 0.08125 gives about 4.64.
        addConvolver (2, 1, 0.5, std::min (45.0, (1.0 - s * div / d) / 0.0175), 2.0);

        // The convolver above has already done one of the doublings.
        for (int i = 0; i < doublings - 1; ++i)
            _addProcessor (new CDSPHBUpsampler (i, false, latencyFrac));

        return;
    }

    // Downsampling by 2 or more: half-band halvings, a final filter, then the interpolator if needed.
    int halvings = 0;
    double gain = 1.0;

    // Halving stops while a factor of at least 2 is left for the final filter. From 192000 to
    // 44100 one halving fits, since 176400 <= 192000 but 352800 is not. Each halving step has gain
    // 2, which the 0.5 cancels.
    for (double check = 4.0 * d; check <= s; check *= 2.0)
    {
        ++halvings;
        gain *= 0.5;
    }

    const auto div = static_cast<double> (1 << halvings);
    int finalFactor = 1;
    double normFreq = 0.0;
    bool needsInterpolator = false;
    bool thirdBand = false;

    if (s == 2.0 * div * d)
    {
        finalFactor = 2;
        normFreq = 0.5;
    }
    else if (s == 3.0 * div * d)
    {
        finalFactor = 3;
        normFreq = 1.0 / 3.0;
        thirdBand = true;
    }
    else
    {
        // In that example normFreq is 88200 / 192000, about 0.46, so the normal kernels are used
        // and the interpolator covers the remaining ratio.
        normFreq = d * div / s;
        needsInterpolator = true;
        thirdBand = 3.0 * normFreq <= 1.0;
    }

    // Indices run downwards so that the shortest kernels work at the highest rate and the steepest
    // one comes last, next to the signal band.
    for (int i = halvings - 1; i >= 0; --i)
        _addProcessor (new CDSPHBDownsampler (i, thirdBand, latencyFrac));

    addConvolver (1, finalFactor, normFreq, transitionBand, gain);

    if (needsInterpolator)
        _addProcessor (new CDSPFracInterpolator (s, d * div, thirdBand, latencyFrac));
}

int CDSPResampler::getInLenBeforeOutPos (int outputPosition) const
{
    auto position = outputPosition;

    // Walks from the last step to the first, because the input position one step needs is the
    // output position the step before it must reach.
    for (int i = stepCount - 1; i >= 0; --i)
        position = steps[i]->getInLenBeforeOutPos (position);

    return position;
}

void CDSPResampler::clear()
{
    for (int i = 0; i < stepCount; ++i)
        steps[i]->clear();
}

int CDSPResampler::process (double* input, int inputLength, double*& output)
{
    double* data = input;
    int length = inputLength;

    for (int i = 0; i < stepCount; ++i)
    {
        // Must match the alternation in _addProcessor(), which sized the buffers. A step may point
        // out at its own storage, so data follows the returned pointer.
        double* out = temporaryBuffers[i & 1];
        length = steps[i]->process (data, length, out);
        data = out;
    }

    output = data;
    return length;
}

void CDSPResampler::oneshot (const float* input, int inputLength, float* output, int outputLength)
{
    std::vector<double> scratch (static_cast<std::size_t> (maxInputLength));
    bool zerosFilled = false;
    int written = 0;

    while (written < outputLength)
    {
        // Once the input is used up, full blocks of zeros push the remaining output through the
        // filters.
        int length = maxInputLength;

        if (inputLength > 0)
        {
            length = std::min (inputLength, maxInputLength);

            for (int i = 0; i < length; ++i)
                scratch[static_cast<std::size_t> (i)] = input[i];

            input += length;
            inputLength -= length;
        }
        else if (! zerosFilled)
        {
            // Filled once and reused for the following blocks, which relies on the steps leaving
            // their input unchanged.
            std::fill (scratch.begin(), scratch.end(), 0.0);
            zerosFilled = true;
        }

        double* out = nullptr;
        const auto produced = process (scratch.data(), length, out);
        // Samples beyond outputLength in the last block are dropped.
        const auto count = std::min (produced, outputLength - written);

        for (int i = 0; i < count; ++i)
            output[written + i] = static_cast<float> (out[i]);

        written += count;
    }

    // Removes the tail of this signal so that the next one starts from a fresh state.
    clear();
}

} // namespace r8b
