#pragma once

// The whole general DSP toolkit.

#include "dsp_toolkit/analysis/AudioAnalysis.h"
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/blkdsp/CircBuffer.h"
#include "dsp_toolkit/blkdsp/TransformKernels.h"
#include "dsp_toolkit/hiir/PolyphaseIir2Designer.h"
#include "dsp_toolkit/polyblep/PolyBLEP.h"
#include "dsp_toolkit/reverb/DattorroVerb.h"
#include "dsp_toolkit/specmath/SpecMath.h"
#include "dsp_toolkit/synth/AudioSynth.h"
