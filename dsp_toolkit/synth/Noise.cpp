/*
 * Fills a block with noise from BlkDsp::unoise and, when type is 1, runs it in place through a
 * PinkFilter whose three states persist between calls.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/synth/SynthShared.h"

namespace icstdsp
{

void Noise::Update (float* d, int n)
{
    if (n < 1)
        return;
    BlkDsp::unoise (d, n);
    if (type != 1)
        return;
    synth::PinkFilter pink { w1, w2, w3 };
    for (int i = 0; i < n; ++i)
        d[i] = pink.Process (d[i]);
    w1 = pink.w1;
    w2 = pink.w2;
    w3 = pink.w3;
}

} // namespace icstdsp
