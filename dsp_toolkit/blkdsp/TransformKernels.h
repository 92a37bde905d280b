#pragma once

// Transform kernels of the namespace icstdsp (complex and real FFT, DCT, DST).

#include "dsp_toolkit/ToolkitExport.h"
