#pragma once

#include "dsp_toolkit/ToolkitExport.h"

#include <mutex>

namespace icstdsp
{

/** Single-precision complex value, passed and returned by value. */
struct cpx
{
    float re;
    float im;
};

/** Plain non-recursive lock. */
class ICSTDSP_API CriticalSection
{
public:
    CriticalSection() = default;
    CriticalSection (const CriticalSection&) = delete;
    CriticalSection& operator= (const CriticalSection&) = delete;

    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

    // BasicLockable, so std::lock_guard works too.
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};

/** Block operations on caller-owned arrays: static members only. */
class ICSTDSP_API BlkDsp
{
public:
    BlkDsp() = delete;

    //==============================================================================================
    // Block transforms

    //==============================================================================================
    // Signal generators and windows

    //==============================================================================================
    // Element-wise vector operations and conversions

    //==============================================================================================
    // Convolution and correlation

    //==============================================================================================
    // Reductions, extrema and discrete calculus

    //==============================================================================================
    // Complex vectors

    //==============================================================================================
    // Polynomial and Chebyshev evaluation, phase unwrapping

    //==============================================================================================
    // Peaks, selection, sorting and table lookup

    //==============================================================================================
    // Matrix operations and LU decomposition

    //==============================================================================================
    // Block filters

    //==============================================================================================
    // Frequency and group-delay responses

    //==============================================================================================
    // Descriptive statistics

    //==============================================================================================
    // Least-squares regression

    //==============================================================================================
    // Hypothesis tests and normal-distribution helpers

    //==============================================================================================
    // Raw sample files and aligned storage

    //==============================================================================================
};

} // namespace icstdsp
