#pragma once

// Circular sample buffer.

#include "dsp_toolkit/ToolkitExport.h"
