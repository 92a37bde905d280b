#pragma once

#include "framework/core/QVXProcessorInterface.h"

#include <atomic>
#include <functional>

/** A stand-in for the plug-in processor in tests: every manager is a public pointer the test sets
    (null by default, never owned), and the processor controls only count their calls.

    Like the processor, it registers the product's identity, which the services ask for names and
    folders. Set the pointers before handing the double to the objects under test; the counters and the
    tempo/skip values are atomics and may be read or written from any thread. */
class QVXTestProcessor : public QVXProcessorInterface
{
public:
    QVXTestProcessor();
    ~QVXTestProcessor() override = default;

    juce::AudioProcessor* getProcessor() override { return processor; }
    QVXProcessorSettings* getProcessorSettings() override { return processorSettings; }
    QVXActionableIssueManagerInterface* getActionableIssueManager() override { return actionableIssueManager; }
    QVXAudioGraphManagerInterface* getAudioGraphManagerInterface() override { return audioGraphManager; }
    QVXGlobalInfoInterface* getGlobalInfo() override { return globalInfo; }
    QVXMessageManagerInterface* getMessageManagerInterface() override { return messageManager; }
    QVXModulationManager* getModulationManager() override { return modulationManager; }
    QVXParameterManagerInterface* getParameterManagerInterface() override { return parameterManager; }
    QVXPresetManagerInterface* getPresetManagerInterface() override { return presetManager; }
    QVXRequestManagerInterface* getRequestManagerInterface() override { return requestManager; }
    QVXAnalyticsManagerInterface* getAnalyticsManagerInterface() override { return analyticsManager; }
    QVXSessionInfo* getSessionInfo() override { return sessionInfo; }
    QVXThreadPoolManagerInterface* getThreadPoolManagerInterface() override { return threadPoolManager; }
    juce::AudioFormatManager* getGlobalFormatManager() override { return formatManager; }
    QVXLogger* getLogger() override { return logger; }
    /** A stream bound to `logger`; with a null logger the stream discards what it is given. */
    QVXLoggerStream getLogStream() override;

    /** Counts the call, then calls onFadeIn when set. */
    void fadeIn() override;
    /** Counts the call, then calls onWaitForFadeout when set. */
    void waitForFadeout() override;
    float getCurrentCPUUsage() override { return cpuUsage.load(); }
    void setCPUProfilingActive (bool shouldBeActive) override { cpuProfilingActive.store (shouldBeActive); }
    float getLastBPM() override { return lastBPM.load(); }
    bool didTimelineJustSkip() override { return timelineJustSkipped.load(); }
    void performGlobalSessionStartActions() override { ++numSessionStartActions; }
    void setIsLimiterOn (bool shouldBeOn) override { limiterOn.store (shouldBeOn); }
    void setShouldOutputMidiFromGraph (bool shouldOutput) override { midiOutputFromGraph.store (shouldOutput); }
    /** The rate and block size of `processor`, as the test set them (0 and 0 without one). */
    QVXHostBlockFormat getHostBlockFormat() override;
    /** The latency of `processor` (0 without one). */
    int getReportedLatency() const noexcept override;

    juce::AudioProcessor* processor = nullptr;
    QVXProcessorSettings* processorSettings = nullptr;
    QVXActionableIssueManagerInterface* actionableIssueManager = nullptr;
    QVXAudioGraphManagerInterface* audioGraphManager = nullptr;
    QVXGlobalInfoInterface* globalInfo = nullptr;
    QVXMessageManagerInterface* messageManager = nullptr;
    QVXModulationManager* modulationManager = nullptr;
    QVXParameterManagerInterface* parameterManager = nullptr;
    QVXPresetManagerInterface* presetManager = nullptr;
    QVXRequestManagerInterface* requestManager = nullptr;
    QVXAnalyticsManagerInterface* analyticsManager = nullptr;
    QVXSessionInfo* sessionInfo = nullptr;
    QVXThreadPoolManagerInterface* threadPoolManager = nullptr;
    juce::AudioFormatManager* formatManager = nullptr;
    QVXLogger* logger = nullptr;

    std::atomic<int> numFadeIns { 0 };
    std::atomic<int> numWaitForFadeouts { 0 };
    std::atomic<int> numSessionStartActions { 0 };
    std::function<void()> onFadeIn;          // set before use; called on the caller's thread
    std::function<void()> onWaitForFadeout;  // set before use; called on the caller's thread

    std::atomic<float> lastBPM { 120.0f };
    std::atomic<bool> timelineJustSkipped { false };
    std::atomic<float> cpuUsage { 0.0f };
    std::atomic<bool> cpuProfilingActive { false };
    std::atomic<bool> limiterOn { false };
    std::atomic<bool> midiOutputFromGraph { false };
};
