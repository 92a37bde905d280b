#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/dsp/QVXFFT.h"
#include "framework/dsp/QVXFFTBuffer.h"
#include "framework/dsp/QVXSpectralSlope.h"
#include "framework/platform/QVXUnforkedPages.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QVXProcessorInterface;

/** Turns a stereo stream into the outline of its spectrum for a display: the audio thread appends
    blocks to a lock-free ring; a thread named "Analyzer" takes windows overlapping by two thirds,
    keeps a decaying peak per FFT bin (louder channel), averages the bins of each pixel column of a
    logarithmic frequency axis and builds a closed outline with rounded corners.

    The thread runs only while at least one registered display is active; the owner feeds the ring
    only while isProcessActive() (pushBlock checks it). Threads:
    - audio thread: pushBlock (no lock, no allocation, never waits);
    - the thread that prepares the owner (the message thread, a host's thread, or an offline audio
      thread building the graph): construction, setDecibelRange, prepareToPlay and setHzRange, before
      the analyzer is shared; each takes the lock of what it changes, so later calls are safe too;
    - message thread: setProcessActive, painting (path lock);
    - the analysis thread: run. Lock order: data lock, then path lock. */
class QVXFrequencyAnalyzer : public QVXProcessorAccess,
                             private juce::Thread
{
public:
    /** Audio thread to analysis thread: a single-producer, single-consumer ring of stereo samples,
        plus the frame the transforms run in. */
    class QVXFrequencyAnalyzerFIFO
    {
    public:
        QVXFrequencyAnalyzerFIFO (int windowSize, int fftSize, int overlap);

        /** Producer. Appends up to the free space (one slot always stays empty); the rest is dropped.
            Returns the number of samples taken. Never blocks. */
        int processBlock (const float* left, const float* right, int numSamples) noexcept;

        /** Consumer. Samples queued and not yet read. */
        int getNumQueued() const noexcept;

        /** Neither thread may run: zeroes ring and frame and empties the ring. */
        void reset() noexcept;

        int getRingSize() const noexcept { return ringSize; }
        int getHopSize() const noexcept { return hopSize; }
        /** Where channel 0 or 1 of the ring lies (getRingSize() samples): for a look at its pages. */
        const float* getRingChannel (int channel) const noexcept { return ringChannels[channel == 0 ? 0 : 1]; }

    private:
        friend class QVXFrequencyAnalyzer;

        int overlap, windowSize, fftSize, hopSize, frameLength, ringSize;
        std::atomic<int> readPosition { 0 };
        std::atomic<int> writePosition { 0 };
        std::atomic<bool> ringClear { true };   // nothing written since the last reset
        // Both channels, one after the other. The writer goes round at the reader's pace, a few pages
        // a second, or slower while the reader lags: pages kept out of forks, which would make each
        // fault again on the audio thread when its turn came.
        QVXUnforkedPages ring;
        float* ringChannels[2] {};
        QVXFFTBuffer frame;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFrequencyAnalyzerFIFO)
    };

    /** Any thread (the owner's preparing thread). Names the thread "Analyzer" and sets up for 48 kHz;
        the thread is not started. */
    explicit QVXFrequencyAnalyzer (QVXProcessorInterface* processorInterface);

    /** Any thread but the analysis thread (the owner releases it on the message thread). Stops the
        thread and waits for it, without a time limit (it stops within one window's analysis), before
        anything is freed. */
    ~QVXFrequencyAnalyzer() override;

    /** Any thread, before audio for this rate reaches pushBlock. Rebuilds ring, window and FFT only
        when the rate changed; always empties the ring. A running thread is stopped around the change. */
    void prepareToPlay (double sampleRate);

    /** Any thread. Frequency range (Hz) and decades of the display's axis. */
    void setHzRange (float minHz, float maxHz, float decades);

    /** Any thread, before prepareToPlay. Level range (dB) mapped onto the display's height. */
    void setDecibelRange (float minDb, float maxDb);

    /** Message thread (any thread is safe). Registers a display's wish to see the analysis; only the
        area's width and height are used. The thread starts when the first display becomes active and
        stops (clearing the outline) when none is left. */
    void setProcessActive (juce::Component* display, juce::Rectangle<int> area, bool active);

    /** Any thread: true while the thread runs and the ring wants audio. */
    bool isProcessActive() const noexcept { return threadRunning.load(); }

    /** Audio thread: appends a stereo block while the analysis runs; otherwise does nothing. */
    void pushBlock (const float* left, const float* right, int numSamples) noexcept;

    /** The outline in the display's coordinates; read it only while holding getPathLock(). */
    const juce::Path& getOutline() const noexcept { return outline; }
    const juce::CriticalSection& getPathLock() const noexcept { return pathLock; }

    /** Set when the analysis thread stored a new outline (or the outline was cleared); the display
        clears it when it has taken the outline. */
    bool isNewPathAvailable() const noexcept { return newPathAvailable.load (std::memory_order_acquire); }
    void clearNewPathFlag() noexcept { newPathAvailable.store (false, std::memory_order_release); }

    /** Any thread: analysis frames completed since construction. */
    int getNumFramesAnalysed() const noexcept { return framesAnalysed.load (std::memory_order_acquire); }

    // Figures of the present setup (message thread, or any thread while the analysis is stopped).
    double getSampleRate() const noexcept { return sampleRate; }
    int getWindowSize() const noexcept { return windowSize; }
    int getFFTSize() const noexcept { return fftSize; }
    int getFFTOrder() const noexcept { return fftOrder; }
    int getBinsShown() const;
    int getNumColumns() const;
    std::vector<float> getPeaks() const;
    /** Per column: the x of its first bin and the y of its level in the last outline. */
    std::vector<float> getColumnX() const;
    std::vector<float> getColumnY() const;
    std::vector<int> getBinsPerColumn() const;
    const QVXFrequencyAnalyzerFIFO& getFIFO() const noexcept { return *fifo; }
    const QVXFFT& getFFT() const noexcept { return *fft; }

private:
    void run() override;

    void _initializeFIFOAndFFT();
    void _updateXPositions();                // under the data lock
    int _computeBinsShown() const noexcept;
    void _startAnalysis();                   // under the registration lock
    void _stopAnalysis();                    // under the registration lock
    void _analyseWindow();
    void _transformChannel (float* data) noexcept;
    /** Under both locks: the columns' levels from the peaks; true when any column moved. */
    bool _updateColumns();
    void _buildOutline();                    // under both locks

    double sampleRate = 48000.0;
    const double windowLength = 4096.0 / 48000.0;
    int windowSize = 4096;
    int fftOrder = 12;
    int fftSize = 4096;
    const int overlap = 3;
    int binsShown = 0;
    int columnCapacity = 0;
    std::vector<float> columnX;
    std::vector<int> binsPerColumn;
    QVXAlignedFloatVector columnY;
    std::unique_ptr<QVXFFT> fft;
    QVXAlignedFloatVector peaks;
    std::unique_ptr<float[]> window;
    std::unique_ptr<QVXFrequencyAnalyzerFIFO> fifo;
    juce::Path outline;
    bool outlineBuilt = false;               // the outline shows the present columns and layout
    bool columnsAtRest = false;              // the columns were placed from all-zero peaks, as laid out now
    std::atomic<bool> threadRunning { false };
    std::atomic<int> writersInside { 0 };
    std::atomic<bool> newPathAvailable { false };
    std::atomic<int> framesAnalysed { 0 };
    std::unordered_map<juce::Component*, bool> activeComponents;
    juce::Rectangle<float> bounds;
    float minHz = 20.0f, maxHz = 22000.0f;
    float minDb = -80.0f, maxDb = 12.0f;
    float levelScale = 1.0f;
    float decades = 3.0f;
    QVXSpectralSlope slope;
    juce::CriticalSection pathLock;
    juce::CriticalSection dataLock;
    std::mutex registrationLock;             // active displays, start and stop

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXFrequencyAnalyzer)
};
