#include "framework/dsp/QVXFrequencyAnalyzer.h"

#include "framework/constants/QVXLogAxisDefines.h"
#include "framework/platform/QVXVectorOps.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// A peak this small lies hundreds of decibels below any axis the analyser draws on: it places its
// column where a zero would, so silence lets it go.
constexpr float restingPeak = 1.0e-20f;
} // namespace

//==================================================================================================
QVXFrequencyAnalyzer::QVXFrequencyAnalyzerFIFO::QVXFrequencyAnalyzerFIFO (int samplesPerWindow, int size, int windowsPerHop)
    : overlap (windowsPerHop),
      windowSize (samplesPerWindow),
      fftSize (size),
      hopSize (std::max (1, samplesPerWindow / windowsPerHop)),
      frameLength (2 * size),
      ringSize (2 * size + windowsPerHop * std::max (1, samplesPerWindow / windowsPerHop)),
      ring (2 * (size_t) ringSize * sizeof (float)),
      frame (2, 2 * size)
{
    ringChannels[0] = ring.as<float>();
    ringChannels[1] = ring.as<float>() + ringSize;
}

int QVXFrequencyAnalyzer::QVXFrequencyAnalyzerFIFO::processBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0;

    const int read = readPosition.load (std::memory_order_acquire);
    const int write = writePosition.load (std::memory_order_relaxed);
    int free = read - write;
    if (free <= 0)
        free += ringSize;
    free -= 1;   // one slot stays empty, so a full ring never looks empty

    const int n = std::min (numSamples, free);
    if (n <= 0)
        return 0;

    const int first = std::min (n, ringSize - write);
    const int second = n - first;
    const float* sources[2] { left, right != nullptr ? right : left };

    for (int channel = 0; channel < 2; ++channel)
    {
        QVXVectorOps::copy (ringChannels[channel] + write, sources[channel], first);
        QVXVectorOps::copy (ringChannels[channel], sources[channel] + first, second);
    }

    ringClear.store (false, std::memory_order_relaxed);

    int newWrite = write + n;
    if (newWrite >= ringSize)
        newWrite -= ringSize;
    writePosition.store (newWrite, std::memory_order_release);   // publishes the samples and the flag
    return n;
}

int QVXFrequencyAnalyzer::QVXFrequencyAnalyzerFIFO::getNumQueued() const noexcept
{
    const int queued = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_relaxed);
    return queued < 0 ? queued + ringSize : queued;
}

void QVXFrequencyAnalyzer::QVXFrequencyAnalyzerFIFO::reset() noexcept
{
    for (auto* channel : ringChannels)
        QVXVectorOps::clear (channel, ringSize);

    frame.clear();
    ringClear.store (true);
    readPosition.store (0);
    writePosition.store (0);
}

//==================================================================================================
QVXFrequencyAnalyzer::QVXFrequencyAnalyzer (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      juce::Thread ("Analyzer")
{
    _initializeFIFOAndFFT();
}

QVXFrequencyAnalyzer::~QVXFrequencyAnalyzer()
{
    std::lock_guard<std::mutex> lock (registrationLock);
    _stopAnalysis();
}

void QVXFrequencyAnalyzer::_initializeFIFOAndFFT()
{
    // Same window length in seconds at every rate; the FFT is the next power of two above it.
    windowSize = (int) std::round (windowLength * sampleRate);
    fftSize = (int) juce::nextPowerOfTwo (windowSize);
    fftOrder = (int) std::round (std::log2 ((double) fftSize));

    fifo = std::make_unique<QVXFrequencyAnalyzerFIFO> (windowSize, fftSize, overlap);

    // Hann window scaled to a mean of 1, so a full-scale sine on a bin reads N / 2 before the 1 / N.
    window = std::make_unique<float[]> ((size_t) windowSize);
    double sum = 0.0;
    for (int i = 0; i < windowSize; ++i)
    {
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (windowSize - 1));
        sum += window[(size_t) i];
    }
    QVXVectorOps::multiply (window.get(), (float) ((double) windowSize / sum), windowSize);

    fft = std::make_unique<QVXFFT> (fftOrder);

    slope.setBinCount (fftSize / 2 + 1);
    slope.update();

    const juce::ScopedLock lock (dataLock);
    binsShown = _computeBinsShown();
    _updateXPositions();
    peaks.assign ((size_t) binsShown, 0.0f);
}

int QVXFrequencyAnalyzer::_computeBinsShown() const noexcept
{
    const float binWidth = (float) sampleRate / (float) fftSize;
    return std::min (fftSize / 2, (int) std::ceil (maxHz / binWidth));
}

void QVXFrequencyAnalyzer::_updateXPositions()
{
    const float width = bounds.getWidth();
    columnCapacity = (int) std::round (width);
    columnX.clear();
    binsPerColumn.clear();
    columnX.reserve ((size_t) std::max (0, columnCapacity));
    binsPerColumn.reserve ((size_t) std::max (0, columnCapacity));

    const float span = QVXLogAxis::decadeSpan (decades);
    int previous = 0;

    for (int i = 0; i < binsShown; ++i)
    {
        const float hz = (float) i * (float) sampleRate / (float) fftSize;
        const float normalised = (juce::jlimit (minHz, maxHz, hz) - minHz) / (maxHz - minHz);
        const float x = width * std::log10 (normalised * span + 1.0f) / decades;
        const int pixel = (int) std::round (x);

        if (i > 0 && pixel == previous)
        {
            ++binsPerColumn.back();
        }
        else
        {
            columnX.push_back (x);
            binsPerColumn.push_back (1);
        }

        previous = pixel;
    }

    columnY.assign (columnX.size(), 0.0f);
    outlineBuilt = false;
    columnsAtRest = false;
}

void QVXFrequencyAnalyzer::prepareToPlay (double newSampleRate)
{
    std::lock_guard<std::mutex> lock (registrationLock);
    const bool wasRunning = threadRunning.load();
    if (wasRunning)
        _stopAnalysis();

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        _initializeFIFOAndFFT();
    }

    slope.setSlopeDBOct (slope.getSlope(), 0.0f, newSampleRate);
    fifo->reset();

    if (wasRunning)
        _startAnalysis();
}

void QVXFrequencyAnalyzer::setHzRange (float newMinHz, float newMaxHz, float newDecades)
{
    const juce::ScopedLock lock (dataLock);
    minHz = newMinHz;
    maxHz = newMaxHz;
    decades = newDecades;

    const auto shown = _computeBinsShown();
    if (shown != binsShown)
    {
        binsShown = shown;
        _updateXPositions();
        peaks.assign ((size_t) binsShown, 0.0f);
    }
}

void QVXFrequencyAnalyzer::setDecibelRange (float newMinDb, float newMaxDb)
{
    const juce::ScopedLock lock (dataLock);
    minDb = newMinDb;
    maxDb = newMaxDb;
    columnsAtRest = false;
}

int QVXFrequencyAnalyzer::getBinsShown() const
{
    const juce::ScopedLock lock (dataLock);
    return binsShown;
}

int QVXFrequencyAnalyzer::getNumColumns() const
{
    const juce::ScopedLock lock (dataLock);
    return (int) columnX.size();
}

std::vector<float> QVXFrequencyAnalyzer::getPeaks() const
{
    const juce::ScopedLock lock (dataLock);
    return { peaks.begin(), peaks.end() };
}

std::vector<float> QVXFrequencyAnalyzer::getColumnX() const
{
    const juce::ScopedLock lock (dataLock);
    return columnX;
}

std::vector<float> QVXFrequencyAnalyzer::getColumnY() const
{
    const juce::ScopedLock lock (dataLock);
    return { columnY.begin(), columnY.end() };
}

std::vector<int> QVXFrequencyAnalyzer::getBinsPerColumn() const
{
    const juce::ScopedLock lock (dataLock);
    return binsPerColumn;
}

void QVXFrequencyAnalyzer::setProcessActive (juce::Component* display, juce::Rectangle<int> area, bool active)
{
    std::lock_guard<std::mutex> lock (registrationLock);
    activeComponents[display] = active;

    if (active)
    {
        const auto newBounds = juce::Rectangle<int> (0, 0, area.getWidth(), area.getHeight()).toFloat();
        const juce::ScopedLock dataGuard (dataLock);   // the analysis thread reads the layout

        if (newBounds != bounds)
        {
            bounds = newBounds;
            _updateXPositions();
        }
    }

    bool anyActive = false;
    for (const auto& entry : activeComponents)
        anyActive = anyActive || entry.second;

    if (anyActive && ! threadRunning.load())
        _startAnalysis();
    else if (! anyActive && threadRunning.load())
        _stopAnalysis();
}

void QVXFrequencyAnalyzer::_startAnalysis()
{
    // Empty the ring before the audio thread may write again, then let it in and start reading.
    fifo->reset();
    threadRunning.store (true);
    startThread (juce::Thread::Priority::normal);
}

void QVXFrequencyAnalyzer::_stopAnalysis()
{
    threadRunning.store (false);

    // A block the audio thread began before it saw the flag fall is finished first (one short copy):
    // after this the ring belongs to us again. Sequentially consistent with pushBlock's two steps.
    while (writersInside.load() != 0)
        std::this_thread::yield();

    // The thread sees the flag within one window's analysis. No timeout: on a loaded machine that
    // can take longer than any fixed bound, and a thread killed by force takes the process with it.
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    const juce::ScopedLock lock (pathLock);
    outline.clear();
    outlineBuilt = false;
    newPathAvailable.store (true, std::memory_order_release);
}

void QVXFrequencyAnalyzer::pushBlock (const float* left, const float* right, int numSamples) noexcept
{
    writersInside.fetch_add (1);

    if (threadRunning.load())
        fifo->processBlock (left, right, numSamples);

    writersInside.fetch_sub (1);
}

//==================================================================================================
void QVXFrequencyAnalyzer::run()
{
    // The audio thread never signals (that would take the event's mutex): the thread looks again
    // about twice per hop, which is well inside one display frame.
    const auto pollMs = juce::jlimit (1, 20, (int) (500.0 * fifo->hopSize / sampleRate));

    while (! threadShouldExit())
    {
        if (fifo->getNumQueued() < windowSize)
        {
            wait (pollMs);
            continue;
        }

        _analyseWindow();
    }
}

void QVXFrequencyAnalyzer::_analyseWindow()
{
    auto& f = *fifo;
    const int read = f.readPosition.load (std::memory_order_relaxed);
    const int first = std::min (windowSize, f.ringSize - read);

    for (int channel = 0; channel < 2; ++channel)
    {
        float* data = f.frame.getWritePointer (channel);

        if (f.ringClear.load (std::memory_order_relaxed))
        {
            QVXVectorOps::clear (data, windowSize);
        }
        else
        {
            QVXVectorOps::copy (data, f.ringChannels[channel] + read, first);
            QVXVectorOps::copy (data + first, f.ringChannels[channel], windowSize - first);
        }
    }

    int newRead = read + f.hopSize;
    if (newRead >= f.ringSize)
        newRead -= f.ringSize;
    f.readPosition.store (newRead, std::memory_order_release);   // hands the hop back to the writer

    // A window of exact zeros transforms to zeros: its bins only let the peaks decay, so the
    // transforms are skipped (a host playing silence, or a stopped transport feeding zeros).
    const auto isZero = [] (float x) { return x == 0.0f; };
    const bool silent = std::all_of (f.frame.getReadPointer (0), f.frame.getReadPointer (0) + windowSize, isZero)
                        && std::all_of (f.frame.getReadPointer (1), f.frame.getReadPointer (1) + windowSize, isZero);

    if (! silent)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            float* data = f.frame.getWritePointer (channel);
            QVXVectorOps::clear (data + windowSize, fftSize - windowSize);
            QVXVectorOps::multiply (data, window.get(), windowSize);
            _transformChannel (data);
        }
    }

    const float* left = f.frame.getReadPointer (0);
    const float* right = f.frame.getReadPointer (1);

    const juce::ScopedLock dataGuard (dataLock);
    const int shown = std::min (binsShown, fftSize / 2);

    bool peaksLeft = ! silent;

    if (silent)
    {
        // A decaying peak is let go far below the axis: decayed on, it would end as the smallest
        // subnormal (0.7 of it rounds back up), slow to multiply and never at rest.
        for (int i = 0; i < shown; ++i)
        {
            const auto decayed = 0.7f * peaks[(size_t) i];
            peaks[(size_t) i] = decayed < restingPeak ? 0.0f : decayed;
            peaksLeft = peaksLeft || decayed >= restingPeak;
        }
    }
    else
    {
        for (int i = 0; i < shown; ++i)
            peaks[(size_t) i] = std::max (0.7f * peaks[(size_t) i], std::max (left[i], right[i]));
    }

    // An outline whose every column stayed where it was (silence once the peaks have fallen below
    // the axis) is neither built again nor announced: the display has nothing new to take. Columns
    // already placed from peaks at rest are not even placed again.
    const juce::ScopedLock pathGuard (pathLock);
    if (! peaksLeft && columnsAtRest && outlineBuilt)
    {
        framesAnalysed.fetch_add (1, std::memory_order_acq_rel);
        return;
    }

    const bool moved = _updateColumns();
    columnsAtRest = ! peaksLeft;

    if (moved || ! outlineBuilt)
    {
        _buildOutline();
        outlineBuilt = true;
        newPathAvailable.store (true, std::memory_order_release);
    }
    framesAnalysed.fetch_add (1, std::memory_order_acq_rel);
}

void QVXFrequencyAnalyzer::_transformChannel (float* data) noexcept
{
    fft->performRealForward (data);

    // Canonical order shares pair 0 between DC and Nyquist: give Nyquist its own pair at N / 2.
    data[fftSize] = data[1];
    data[1] = 0.0f;
    data[fftSize + 1] = 0.0f;

    // Magnitudes overwrite the pairs from the front: pair i sits at 2i >= i, so it is read first.
    const int shown = std::min (binsShown, fftSize / 2);
    for (int i = 0; i < shown; ++i)
    {
        const float re = data[2 * i], im = data[2 * i + 1];
        data[i] = std::sqrt (re * re + im * im);
    }

    if (! slope.getGains().empty() && slope.getSlope() != 0.0f)
        QVXVectorOps::multiply (data, slope.getGains().data(), std::min (shown, (int) slope.getGains().size()));
}

bool QVXFrequencyAnalyzer::_updateColumns()
{
    const auto numColumns = columnX.size();
    const float top = bounds.getY();
    const float bottom = bounds.getBottom();
    int bin = 0;
    bool moved = false;

    for (size_t column = 0; column < numColumns; ++column)
    {
        const int count = binsPerColumn[column];
        float sum = 0.0f;
        for (int i = 0; i < count && bin + i < (int) peaks.size(); ++i)
            sum += peaks[(size_t) (bin + i)];
        bin += count;

        const float average = sum / ((float) fftSize * (float) count) * levelScale;
        const float level = average > 0.0f ? juce::jlimit (minDb - 6.0f, maxDb + 6.0f, 20.0f * std::log10 (average))
                                           : minDb - 6.0f;
        const float y = bottom + (top - bottom) * (level - minDb) / (maxDb - minDb);
        moved = moved || y != columnY[column];
        columnY[column] = y;
    }

    return moved;
}

void QVXFrequencyAnalyzer::_buildOutline()
{
    outline.clear();
    const auto numColumns = columnX.size();

    // The outline starts at column 1 (column 0 holds everything below the axis): with fewer than
    // two columns, as on a display too narrow to matter, there is nothing to draw.
    if (numColumns < 2 || bounds.isEmpty())
        return;

    const float radius = std::ceil (bounds.getWidth() / 50.0f);
    const float left = bounds.getX() - 2.0f * radius;
    const float right = left + std::max (0.0f, bounds.getWidth() + 4.0f * radius);
    const float frameBottom = bounds.getY() - 2.0f * radius + std::max (0.0f, bounds.getHeight() + 4.0f * radius);

    juce::Path path;
    path.startNewSubPath (left, frameBottom);
    path.lineTo (left, columnY[1]);
    for (size_t column = 1; column < numColumns; ++column)
        path.lineTo (columnX[column], columnY[column]);
    path.lineTo (right, columnY[numColumns - 1]);
    path.lineTo (right, frameBottom);
    path.lineTo (left, frameBottom);
    path.closeSubPath();

    outline = path.createPathWithRoundedCorners (radius);
}
