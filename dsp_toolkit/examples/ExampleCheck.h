#pragma once

// The example programs' result check: each failed condition is printed and counted; main returns
// 1 when any failed.

#include <cstdio>

namespace example
{

inline int failures = 0;

inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::printf ("FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace example
