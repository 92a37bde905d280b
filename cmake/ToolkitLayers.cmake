# The DSP toolkit's folders from the bottom up. A folder includes only its own and lower ones and
# the root's base headers (the "layering" test checks it, cmake/CheckLayering.cmake). The
# umbrella header dsp_toolkit/DspToolkit.h stands above every folder; the example programs above it.
set(TOVREN_TOOLKIT_LAYERS
    dsp_toolkit/specmath
    dsp_toolkit/blkdsp
    dsp_toolkit/hiir
    dsp_toolkit/polyblep
    dsp_toolkit/reverb
    dsp_toolkit/synth
    dsp_toolkit/analysis
    dsp_toolkit/examples)
