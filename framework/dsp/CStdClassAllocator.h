#pragma once

#include <cstdlib>
#include <new>

namespace r8b
{

/** Root of the resampler classes: objects are allocated on the C heap, so that the resampler does not
    depend on a replaced global operator new. */
class CStdClassAllocator
{
public:
    void* operator new (std::size_t size)
    {
        if (auto* block = std::malloc (size))
            return block;

        throw std::bad_alloc();
    }

    void operator delete (void* block) noexcept { std::free (block); }
};

} // namespace r8b
