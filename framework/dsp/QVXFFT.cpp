/*
 * Gives FFT objects of one size a common setup: the constructor turns the order into a size and
 * asks the pool for it, and both transforms run in place on that setup or do nothing without one.
 */
#include "framework/dsp/QVXFFT.h"

QVXFFT::QVXGlobalFFTSetupPool& QVXFFT::QVXGlobalFFTSetupPool::getInstance()
{
    static QVXGlobalFFTSetupPool pool;
    return pool;
}

std::shared_ptr<QVXFFT::QVXFFTSetup> QVXFFT::QVXGlobalFFTSetupPool::getSetup (int fftSize)
{
    // Held while the setup is built too, so two threads asking for a new size can't build it
    // twice.
    std::lock_guard<std::mutex> lock (mutex);

    if (auto found = setups.find (fftSize); found != setups.end())
        return found->second;

    auto made = std::make_shared<QVXFFTSetup>();
    made->size = fftSize;
    made->setup.reset (pffft_new_setup (fftSize, PFFFT_REAL));

    // A refused size isn't stored: order 4 gives 16 points, not a multiple of 32, so each request
    // tries again.
    if (made->setup == nullptr)
        return nullptr;

    setups.emplace (fftSize, made);
    return made;
}

QVXFFT::QVXFFT (int fftOrder)
    : order (fftOrder),
      size (fftOrder >= 0 && fftOrder < 31 ? 1 << fftOrder : 0)
{
    if (size > 0)
        setup = QVXGlobalFFTSetupPool::getInstance().getSetup (size);

    // Up to 8192 points the transform works on the stack; above that it gets its own buffer once.
    if (isValid() && size > 8192)
        work.resize ((size_t) size);
}

void QVXFFT::performRealForward (float* data) noexcept
{
    if (isValid())
        pffft_transform_ordered (setup->setup.get(), data, data, work.empty() ? nullptr : work.data(), PFFFT_FORWARD);
}

void QVXFFT::performRealInverse (float* data) noexcept
{
    if (isValid())
        pffft_transform_ordered (setup->setup.get(), data, data, work.empty() ? nullptr : work.data(), PFFFT_BACKWARD);
}
