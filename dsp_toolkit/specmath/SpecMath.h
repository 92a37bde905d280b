#pragma once

// Special functions, polynomial algebra, roots, approximation, filter design.

#include "dsp_toolkit/ToolkitExport.h"
