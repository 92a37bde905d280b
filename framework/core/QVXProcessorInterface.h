#pragma once

class QVXProcessorSettings;
class QVXActionableIssueManagerInterface;
class QVXAudioGraphManagerInterface;
class QVXGlobalInfoInterface;
class QVXMessageManagerInterface;
class QVXModulationManager;
class QVXParameterManagerInterface;
class QVXPresetManagerInterface;
class QVXRequestManagerInterface;
class QVXAnalyticsManagerInterface;
class QVXSessionInfo;
class QVXThreadPoolManagerInterface;
class QVXLogger;
class QVXLoggerStream;

namespace juce
{
class AudioProcessor;
class AudioFormatManager;
}

/** The host's sample rate and largest block size as of the plug-in's last prepare (both 0 before
    the first), kept as one pair so a reader never mixes two prepares. */
struct QVXHostBlockFormat
{
    float sampleRate = 0.0f;
    int blockSize = 0;
};

/** The services of one plug-in instance, as every framework object sees them.

    Implemented once per instance by the plug-in processor, which owns every manager. Getters hand out
    borrowed pointers that stay valid until the processor deletes the manager; while the processor is
    being built or torn down a getter may return null for a manager that does not exist (yet or any
    more), so code that can run then checks the result. Getters are cheap and may be called from any
    thread. The order of the operations is part of the contract: do not reorder them. */
class QVXProcessorInterface
{
public:
    virtual ~QVXProcessorInterface() = default;

    /** The plug-in's audio processor itself. */
    virtual juce::AudioProcessor* getProcessor() = 0;
    /** Per-instance processor settings (oversampling factor, internal block size). */
    virtual QVXProcessorSettings* getProcessorSettings() = 0;
    /** The queue of user-facing notices. */
    virtual QVXActionableIssueManagerInterface* getActionableIssueManager() = 0;
    /** The graph manager; null when it does not exist. */
    virtual QVXAudioGraphManagerInterface* getAudioGraphManagerInterface() = 0;
    /** The per-machine settings ("global.settings"). */
    virtual QVXGlobalInfoInterface* getGlobalInfo() = 0;
    /** The message bus of this instance. */
    virtual QVXMessageManagerInterface* getMessageManagerInterface() = 0;
    /** Modulation connections. */
    virtual QVXModulationManager* getModulationManager() = 0;
    /** The parameters by index and id. */
    virtual QVXParameterManagerInterface* getParameterManagerInterface() = 0;
    /** Presets, sub-presets, packs, favourites and tags. */
    virtual QVXPresetManagerInterface* getPresetManagerInterface() = 0;
    /** The HTTP request manager. */
    virtual QVXRequestManagerInterface* getRequestManagerInterface() = 0;
    /** Usage analytics. */
    virtual QVXAnalyticsManagerInterface* getAnalyticsManagerInterface() = 0;
    /** Per-project session values and locks. */
    virtual QVXSessionInfo* getSessionInfo() = 0;
    /** The thread pools and their jobs. */
    virtual QVXThreadPoolManagerInterface* getThreadPoolManagerInterface() = 0;
    /** The instance's audio-file format manager. */
    virtual juce::AudioFormatManager* getGlobalFormatManager() = 0;
    /** The instance's file logger; null until it exists. */
    virtual QVXLogger* getLogger() = 0;
    /** A fresh, empty log-line builder bound to the logger; creates the logger first when needed. */
    virtual QVXLoggerStream getLogStream() = 0;

    /** Resumes processing and starts a fade-in; harmless without a preceding fade-out. */
    virtual void fadeIn() = 0;
    /** Any thread but the audio thread. Starts a fade-out and, while the host delivers blocks, waits
        for it to end (at most 200 ms); returns at once while none come. */
    virtual void waitForFadeout() = 0;
    /** Processing load of the last blocks, 0..1; 0 while profiling is off. Any thread. */
    virtual float getCurrentCPUUsage() = 0;
    /** Switches the load measurement in the audio callback on or off. */
    virtual void setCPUProfilingActive (bool shouldBeActive) = 0;
    /** The last tempo the host reported, in BPM; 120 before any block. Any thread. */
    virtual float getLastBPM() = 0;
    /** True when the play position jumped in the most recent audio block. Any thread. */
    virtual bool didTimelineJustSkip() = 0;
    /** Hands the update-check job to the thread pools unless the product opts out. */
    virtual void performGlobalSessionStartActions() = 0;
    /** Switches the output clamp to +/- 0.999 on or off. */
    virtual void setIsLimiterOn (bool shouldBeOn) = 0;
    /** Lets the graph's MIDI output reach the host. */
    virtual void setShouldOutputMidiFromGraph (bool shouldOutput) = 0;
    /** Any thread. The host's rate and block size as of the last prepare: what a node sizes its
        once-per-host-block ramps by. JUCE's own copies are plain fields a host's thread writes
        while the message thread may be preparing a node. */
    virtual QVXHostBlockFormat getHostBlockFormat() = 0;
    /** Any thread. The latency in host samples the host was last told (0 before the first prepare);
        JUCE's own copy is a plain field written on whichever thread prepares. */
    virtual int getReportedLatency() const noexcept = 0;
};
