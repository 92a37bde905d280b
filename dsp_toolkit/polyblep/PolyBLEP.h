#pragma once

// Band-limited per-sample oscillator.

#include "dsp_toolkit/ToolkitExport.h"
