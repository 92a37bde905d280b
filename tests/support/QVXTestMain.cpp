// The entry point of every test executable but the DSP toolkit's.
//
// The executables are built from the same library, with the same definitions, as the plug-in, so the
// web API's built-in bases are whatever the build was given. Before any test runs the bases are moved
// to 127.0.0.1 here: no test reaches another address, whatever the build's own bases are.

#include "tests/support/QVXLoopbackWebApi.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdio>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (! qvxRestoreLoopbackWebApi())
    {
        std::fprintf (stderr, "The web API refused the loopback bases; no test runs.\n");
        return 1;
    }

    const auto result = RUN_ALL_TESTS();

    // The interface asks fontconfig for faces; fontconfig keeps what it loaded behind pointers it
    // encodes, which LeakSanitizer cannot follow (it reports 288 bytes of an FcInit alone as lost).
    // The process is the tests' own, so fontconfig is shut down here, after JUCE, and what it held
    // is freed; a pattern the tests' code failed to free is still reported.
    FcFini();
    return result;
}
