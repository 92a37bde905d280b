// The entry point of every test executable but the DSP toolkit's.
//
// The executables are built from the same library, with the same definitions, as the plug-in, so the
// web API's built-in bases are whatever the build was given. Before any test runs the bases are moved
// to 127.0.0.1 here: no test reaches another address, whatever the build's own bases are.

#include "tests/support/QVXLoopbackWebApi.h"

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

    return RUN_ALL_TESTS();
}
