#pragma once

// Stereo plate reverb: plain functions with the prefix DattorroVerb_ over an opaque state record.

#include "dsp_toolkit/ToolkitExport.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
