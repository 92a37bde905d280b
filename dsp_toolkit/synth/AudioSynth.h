#pragma once

// Synthesis units.

#include "dsp_toolkit/ToolkitExport.h"
