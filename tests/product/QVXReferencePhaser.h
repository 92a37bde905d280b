/*
 * Filters stereo audio in place through two chains of up to 24 all-pass stages, with feedback,
 * optional band filters and a choice of how wet and dry are mixed. Call prepare once per sample
 * rate, then block for each run of samples. A block first clears whatever state its new settings
 * make stale, then derives cutoffs and resonances from the mapped values and the two LFO values,
 * then runs the sample loop. Filter memories, the feedback pair and the feedback ramp carry over
 * from block to block, so the order of the calls matters.
 */
#pragma once

#include "framework/dsp/QVXMonoTPTFilter.h"
#include "framework/dsp/QVXMultiFilter.h"
#include "framework/dsp/QVXSmoothedValue.h"
#include "product/QVXTovren.h"

#include <array>
#include <cmath>

/** The phaser's per-block derivation and per-sample loop written the plain way, one filter object
    per stage, a branch for every choice, so that the optimised phaser can be checked against it.
    The LFO values come from outside (the phaser under test), so both see the same modulation. */
class QVXReferencePhaser
{
public:
    void prepare (float rate)
    {
        sampleRate = rate;
        for (auto& chain : stages)
            for (auto& stage : chain)
            {
                stage.prepareToPlay (rate, 512.0f);
                stage.setType (QVXMonoTPTFilter::allPass);
            }
        for (auto* f : { &lowLeft, &lowRight, &highLeft, &highRight })
            f->prepareToPlay (rate, 512.0f);
        /* Starting the ramp at zero makes the first block fade its feedback in rather than begin
           at the full amount. */
        feedbackAmount.reset (QVXDSPBase<1>::getRampLengthInSamples (rate));
        feedbackAmount.setCurrentAndTargetValue (0.0f);
    }

    void block (const QVXTovren::BlockSettings& s, float lfoLeft, float lfoRight, float* left, float* right, int n)
    {
        const auto& m = s.mapped;
        /* Zero notches means one stage, while a negative count or one above 24 means all 24, so -3
           gives 24 and not 1. */
        int stagesNow = s.numberOfNotches == 0 ? 1 : (s.numberOfNotches < 0 || s.numberOfNotches > 24 ? 24 : s.numberOfNotches);
        int modeNow = s.phaserMode < 0 ? 0 : (s.phaserMode > 6 ? 6 : s.phaserMode);

        if (stagesNow != numStages)
        {
            /* The loop runs over the old numStages, so it has to come before the assignment below.
               Going from 24 to 6 clears all 24; a later step from 6 to 12 clears six, and stages 6
               to 11 are still empty from the time before. */
            fb[0] = fb[1] = 0.0f;
            for (int i = 0; i < numStages; ++i)
            {
                stages[0][(size_t) i].clear();
                stages[1][(size_t) i].clear();
            }
        }
        else if (modeNow != mode)
        {
            fb[0] = fb[1] = 0.0f;
            for (auto* f : { &lowLeft, &lowRight, &highLeft, &highRight })
            {
                f->clearChannel (0);
                f->clearChannel (1);
            }
        }
        else if (s.crossFeedback != cross)
        {
            fb[0] = fb[1] = 0.0f;
        }
        numStages = stagesNow;
        mode = modeNow;
        cross = s.crossFeedback;

        float f = m[11] < 20.0f ? 20.0f : (m[11] > 22000.0f ? 22000.0f : m[11]);
        const float c = m[13], spread = m[12] * 0.25f, bendAmount = m[10] * 0.25f, feedback = m[9];
        /* Puts 20 to 22000 Hz on a 0 to 1 logarithmic scale: 20 Hz gives log10 (1) / 3 = 0 and
           22000 Hz gives log10 (1000) / 3 = 1. The pow in the modulation branch is its inverse. */
        const float x = std::log10 ((f - 20.0f) / 21980.0f * 999.0f + 1.0f) / 3.0f;
        /* For both bands 0 means unused, 1 filters ahead of the stages and 2 filters after them.
           Mode 4, for example, has its low-pass in front and its high-pass behind. */
        const int low = (mode == 2 || mode == 4) ? 1 : ((mode == 3 || mode == 5) ? 2 : 0);
        const int high = (mode == 2 || mode == 3) ? 1 : ((mode == 4 || mode == 5) ? 2 : 0);

        if (s.modBypass && ! bypass)
        {
            /* While bypass is on, the left band filters process both channels and the right ones
               stand idle, so the right ones are emptied here instead of resuming later with old
               state. */
            for (auto& stage : stages[1])
                stage.clear();
            for (auto* filter : { &lowRight, &highRight })
            {
                filter->clearChannel (0);
                filter->clearChannel (1);
            }
        }
        bypass = s.modBypass;

        float centre[2] { f, f }, spreads[2] { spread, spread }, bends[2] { bendAmount, bendAmount };
        if (! bypass)
        {
            const float lfo[2] { lfoLeft, lfoRight };
            const float bal = m[8];
            /* m[8] shares the LFO out: at 0 it moves only the centre, at 1 only the spread, at -1
               only the bend. */
            const float a = (1.0f - std::abs (bal)) * 0.5f;
            /* Narrows the sweep towards the ends of the scale: the factor is 1 at x = 0.5 and 0.5
               at x = 0 or 1. */
            const float cc = (std::min (x, 1.0f - x) * 2.0f - 1.0f) * 0.5f + 1.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                float xc = x + cc * a * lfo[ch];
                xc = std::isnan (xc) ? 0.0f : std::min (1.0f, std::max (0.0f, xc));
                centre[ch] = (std::pow (1000.0f, xc) - 1.0f) / 999.0f * 21980.0f + 20.0f;
                spreads[ch] = spread + std::max (bal, 0.0f) * 0.5f * lfo[ch];
                bends[ch] = bendAmount + std::max (-bal, 0.0f) * 0.5f * lfo[ch];
            }
        }

        feedbackAmount.setTargetValue (feedback);

        float adjusted[2] { centre[0], centre[1] };
        /* Offsets the two channels in opposite directions: c = 1 halves the left cutoff and
           triples the right, c = -1 does the reverse. The band filters below use the centre
           without this offset. */
        if (c > 0.0f) { adjusted[0] *= 1.0f - 0.5f * c; adjusted[1] *= 1.0f + 2.0f * c; }
        if (c < 0.0f) { adjusted[0] *= 1.0f - 2.0f * c; adjusted[1] *= 1.0f + 0.5f * c; }

        const juce::NormalisableRange<float> qRange { 0.053033013f, 5.3033013f, 0.0f, 0.28906482f };
        const float highest = 0.4999f * sampleRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            /* A wider spread lowers Q. At spread 0 the proportion is 0.5, which the skew turns
               into a Q of about 0.53. */
            const float q = qRange.convertFrom0to1 (1.0f - (spreads[ch] + 0.5f));
            for (int i = 0; i < numStages; ++i)
            {
                float hz;
                /* A single stage has no position along the chain; the division by numStages - 1
                   would be by zero. */
                if (numStages == 1)
                    hz = std::min (adjusted[ch], highest);
                else
                {
                    const float p = (float) i / (float) (numStages - 1);
                    /* A negative bend pulls the first stage down most and a positive one pushes
                       the last stage up most; the opposite end stays put. A bend of 0.25 raises
                       the last stage by five octaves, a factor of 32. */
                    const float e = bends[ch] < 0.0f ? (1.0f - p) * bends[ch] : p * bends[ch];
                    hz = e < 0.0f ? adjusted[ch] / std::pow (2.0f, -20.0f * e) : adjusted[ch] * std::pow (2.0f, 20.0f * e);
                    hz = hz < 5.0f ? 5.0f : std::min (hz, highest);
                }
                stages[(size_t) ch][(size_t) i].setCutoff (hz);
                stages[(size_t) ch][(size_t) i].setResonance (q);
            }
        }

        const auto setBand = [&] (QVXMultiFilter& lp, QVXMultiFilter& hp, float fc, float sc)
        {
            /* Spread 0 sets the band edges one octave either side of the centre, and 0.25 moves
               them out to 2.5 octaves. */
            const float g = sc > 0.0f ? std::pow (2.0f, 6.0f * sc + 1.0f) : std::pow (2.0f, 2.0f * sc + 1.0f);
            if (low != 0)
                lp.setParameters (QVXFilterMode::lowPass, fc * g, low == 2 ? (feedback * 2.0f + 1.0f) * 0.70710677f : 0.70710677f);
            if (high != 0)
                hp.setParameters (QVXFilterMode::highPass, fc / g, high == 2 ? (feedback * 2.0f + 1.0f) * 0.70710677f : 0.70710677f);
        };
        if (bypass)
            setBand (lowLeft, highLeft, f, spread);
        else
        {
            setBand (lowLeft, highLeft, centre[0], spreads[0]);
            setBand (lowRight, highRight, centre[1], spreads[1]);
        }

        const float polarity = mode == 1 ? -1.0f : 1.0f;
        const bool dry = mode != 6;
        const auto filter = [&] (QVXMultiFilter& lf, QVXMultiFilter& rf, float& l, float& r)
        {
            if (bypass)
                lf.processSample (l, r);
            else
            {
                l = lf.processSampleSingle (l);
                r = rf.processSampleSingle (r);
            }
        };

        for (int k = 0; k < n; ++k)
        {
            const float h = feedbackAmount.getNextValue();
            float raw[2] { left[k], right[k] };
            float p[2] { raw[0], raw[1] };
            if (low == 1) filter (lowLeft, lowRight, p[0], p[1]);
            if (high == 1) filter (highLeft, highRight, p[0], p[1]);

            /* Both inputs are formed before the channel loop overwrites fb, so with cross feedback
               each channel gets the other's previous sample, not a value from this one. */
            float y[2] { p[0] + fb[cross ? 1 : 0] * h, p[1] + fb[cross ? 0 : 1] * h };
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < numStages; ++i)
                    y[ch] = stages[(size_t) ch][(size_t) i].processSample (y[ch]);
                y[ch] = polarity * y[ch];
                fb[ch] = 0.875f * y[ch];
                if (dry)
                    y[ch] = (y[ch] + p[ch]) * 0.5f;
                /* Without the dry mix this adds up to the whole chain output; with it, to 0.9375
                   of the chain plus 0.0625 of p. */
                fb[ch] = fb[ch] + 0.125f * y[ch];
                /* Gives back the part of the input that the front filters took out, unphased. It
                   comes after the feedback is stored, so that part never circulates. */
                if (low == 1 || high == 1)
                    y[ch] = y[ch] + (raw[ch] - p[ch]);
            }
            if (low == 2) filter (lowLeft, lowRight, y[0], y[1]);
            if (high == 2) filter (highLeft, highRight, y[0], y[1]);
            left[k] = y[0];
            right[k] = y[1];
        }
    }

private:
    float sampleRate = 44100.0f;
    std::array<std::array<QVXMonoTPTFilter, 24>, 2> stages;
    QVXMultiFilter lowLeft, lowRight, highLeft, highRight;
    QVXSmoothedValue feedbackAmount;
    float fb[2] {};
    int numStages = 24, mode = 0;
    bool cross = false, bypass = false;
};
