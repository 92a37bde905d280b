#pragma once

// Half-band polyphase IIR designer.

#include "dsp_toolkit/ToolkitExport.h"
