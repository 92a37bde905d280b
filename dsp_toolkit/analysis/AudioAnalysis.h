#pragma once

// Frame and stream audio analysis.

#include "dsp_toolkit/ToolkitExport.h"
