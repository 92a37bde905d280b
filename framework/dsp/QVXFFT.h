#pragma once

#include "framework/dsp/QVXFFTCore.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** An allocator of 64-byte aligned storage for std::vector (pffft_aligned_malloc). */
template <typename T>
struct QVXAlignedAllocator
{
    using value_type = T;

    QVXAlignedAllocator() noexcept = default;
    template <typename U> QVXAlignedAllocator (const QVXAlignedAllocator<U>&) noexcept {}

    T* allocate (std::size_t count)
    {
        if (auto* memory = pffft_aligned_malloc (count * sizeof (T)))
            return static_cast<T*> (memory);
        throw std::bad_alloc();
    }

    void deallocate (T* pointer, std::size_t) noexcept { pffft_aligned_free (pointer); }

    template <typename U> bool operator== (const QVXAlignedAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!= (const QVXAlignedAllocator<U>&) const noexcept { return false; }
};

using QVXAlignedFloatVector = std::vector<float, QVXAlignedAllocator<float>>;

/** A real FFT of 2^order points whose setup is shared with every other QVXFFT of the same size through
    a process-wide pool (setups are made once and live until the process exits).

    Construction and destruction: any thread, may allocate. performRealForward and friends: any
    thread, no lock, no allocation; one object is used by one thread at a time. */
class QVXFFT
{
public:
    /** A pooled setup of one size. */
    struct QVXFFTSetup
    {
        struct Deleter
        {
            void operator() (PFFFT_Setup* toDestroy) const noexcept { pffft_destroy_setup (toDestroy); }
        };

        int size = 0;
        std::unique_ptr<PFFFT_Setup, Deleter> setup;
    };

    /** The process-wide map from size to setup. Entries are never removed. */
    class QVXGlobalFFTSetupPool
    {
    public:
        static QVXGlobalFFTSetupPool& getInstance();

        /** The shared setup of a real FFT of this size; null when the size is refused. */
        std::shared_ptr<QVXFFTSetup> getSetup (int fftSize);

    private:
        std::mutex mutex;
        std::map<int, std::shared_ptr<QVXFFTSetup>> setups;
    };

    /** 2^order points; orders from 5 on are accepted (isValid() tells). */
    explicit QVXFFT (int order);

    bool isValid() const noexcept { return setup != nullptr && setup->setup != nullptr; }
    int getOrder() const noexcept { return order; }
    int getSize() const noexcept { return size; }
    const PFFFT_Setup* getCoreSetup() const noexcept { return isValid() ? setup->setup.get() : nullptr; }
    const std::shared_ptr<QVXFFTSetup>& getSharedSetup() const noexcept { return setup; }

    /** In place, size floats, 16-byte aligned: the real spectrum in canonical order
        [X(0), X(N/2), re 1, im 1, ...]. Does nothing when the object is not valid. */
    void performRealForward (float* data) noexcept;

    /** In place: canonical spectrum back to size x the signal (unnormalised). */
    void performRealInverse (float* data) noexcept;

private:
    int order = 0;
    int size = 0;
    QVXAlignedFloatVector work;
    std::shared_ptr<QVXFFTSetup> setup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFFT)
};
