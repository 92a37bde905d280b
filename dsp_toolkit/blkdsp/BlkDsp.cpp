// BlkDsp's members are defined in one source file per area beside this one (Vector*.cpp,
// Transforms*.cpp, Generators.cpp, ...); this unit proves the header compiles on its own.
#include "dsp_toolkit/blkdsp/BlkDsp.h"
