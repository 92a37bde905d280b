#pragma once

// Value types every area of the toolkit passes around; below all of its folders.

namespace icstdsp
{

/** Single-precision complex value, passed and returned by value. */
struct cpx
{
    float re;
    float im;
};

} // namespace icstdsp
