#pragma once

#include "framework/core/QVXProcessorInterface.h"
#include "framework/processor/QVXProcessorOverrides.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QVXDesktopBeforeAudio;
class QVXGlobalInfo;
class QVXMessageManager;
class QVXLogger;
class QVXAudioGraphManager;
class QVXActionableIssueManager;
class QVXParameterManager;
class QVXRequestManager;
class QVXThreadPoolManager;
class QVXGlobalFormatManager;
class QVXPresetManager;
class QVXAnalyticsManager;
struct QVXProductIdentity;

/** The service container of one plug-in instance: declares the host buses (stereo "Input" and
    "Output"), creates every manager in a fixed order, owns each exclusively, hands them out through
    QVXProcessorInterface and deletes them in the reverse of their declaration order.

    Managers are created and deleted on the message thread, before any other thread sees the instance
    and after the host stopped calling it; in between the pointers never change, so the getters read
    them without a lock from any thread. Hosts destroy instances on threads of their own (JUCE's LV2
    and VST3 wrappers run a message thread apart from the host's threads): the destructor then hands
    the deletion to the message thread and waits for it. The processor controls of the interface are left to the
    processor base. */
class QVXProcessorManagers : public QVXProcessorOverrides,
                             public QVXProcessorInterface
{
public:
    /** Message thread. Registers the product's identity (the services ask it for names and folders),
        then builds the services. */
    explicit QVXProcessorManagers (const QVXProductIdentity& identity);
    ~QVXProcessorManagers() override;

    juce::AudioProcessor* getProcessor() override { return this; }
    QVXProcessorSettings* getProcessorSettings() override { return processorSettings.get(); }
    QVXActionableIssueManagerInterface* getActionableIssueManager() override;
    QVXAudioGraphManagerInterface* getAudioGraphManagerInterface() override;
    QVXGlobalInfoInterface* getGlobalInfo() override;
    QVXMessageManagerInterface* getMessageManagerInterface() override;
    QVXModulationManager* getModulationManager() override { return modulationManager.get(); }
    QVXParameterManagerInterface* getParameterManagerInterface() override;
    QVXPresetManagerInterface* getPresetManagerInterface() override;
    QVXRequestManagerInterface* getRequestManagerInterface() override;
    /** Null inside JUCE's LV2 helper, which builds the plug-in only to describe it. */
    QVXAnalyticsManagerInterface* getAnalyticsManagerInterface() override;
    QVXSessionInfo* getSessionInfo() override { return sessionInfo.get(); }
    QVXThreadPoolManagerInterface* getThreadPoolManagerInterface() override;
    juce::AudioFormatManager* getGlobalFormatManager() override;
    QVXLogger* getLogger() override { return loggerPointer.load (std::memory_order_acquire); }
    /** A new stream bound to the logger; creates the logger first when there is none, except while
        the container is being destroyed (the stream then discards its text). */
    QVXLoggerStream getLogStream() override;

    /** The graph manager itself (the processor base builds the product graph in it). */
    QVXAudioGraphManager* getAudioGraphManager() const noexcept { return audioGraphManager.get(); }

    /** Message thread. Deletes the logger; the next getLogStream makes a new one. */
    void releaseLogger();

    /** True inside JUCE's LV2 helper, which loads the plug-in at build time to write its manifest:
        nothing there may start a thread or talk to the network. */
    static bool isRunningInsideLV2Helper();

protected:
    /** Any thread. Runs job on the message thread and returns once it has run. It runs at once on the
        calling thread when that is the message thread, holds JUCE's message-manager lock (the message
        thread is then parked, so waiting for it would never end), or there is no message manager.
        Otherwise it is posted and awaited; the caller must hold none of the instance's locks. Should
        the message thread not take the job up within graceMs (nothing dispatches messages), the
        caller runs it itself and logs that as an error: the job then races the message thread. Either
        way it runs exactly once. */
    void runOnMessageThreadAndWait (const std::function<void()>& job, double graceMs = defaultHandOffGraceMs);

    /** Generous: a busy message thread (another restore, a sanitizer build) must not lose the job to
        the caller; only a thread that dispatches nothing at all should. */
    static constexpr double defaultHandOffGraceMs = 10000.0;

    /** Message thread. Hands the connectivity ping, the instance's first network activity, to the
        request manager. */
    void sendConnectivityPing();

    /** The host's preparing thread, before the audio may run, outside every lock of the instance.
        The first call waits for JUCE's desktop as the constructor did, when the constructor's wait
        gave up (see QVXDesktopBeforeAudio), and logs a warning when it gives up too; later calls
        return at once. */
    void makeDesktopBeforeAudio();

    /** Message thread, before any destructor of the instance has run: stops the managers' timers,
        whose callbacks call the instance's virtual functions while a host's thread destroying it
        rewrites its virtual table. */
    void stopManagerTimers();

private:
    void _destroyManagers();

    // Declaration order is the reverse of the deletion order.
    std::unique_ptr<QVXGlobalInfo> globalInfo;
    std::unique_ptr<QVXMessageManager> messageManager;
    std::unique_ptr<QVXProcessorSettings> processorSettings;
    std::unique_ptr<QVXLogger> logger;
    std::unique_ptr<QVXPresetManager> presetManager;
    std::unique_ptr<QVXAudioGraphManager> audioGraphManager;
    std::unique_ptr<QVXActionableIssueManager> actionableIssueManager;
    std::unique_ptr<QVXParameterManager> parameterManager;
    std::unique_ptr<QVXModulationManager> modulationManager;
    std::unique_ptr<QVXSessionInfo> sessionInfo;
    std::unique_ptr<QVXRequestManager> requestManager;
    std::unique_ptr<QVXAnalyticsManager> analyticsManager;
    std::unique_ptr<QVXThreadPoolManager> threadPoolManager;
    std::unique_ptr<QVXGlobalFormatManager> globalFormatManager;
    // JUCE's desktop, whose making forks, made before anything the audio thread writes; null in JUCE's
    // LV2 helper.
    std::unique_ptr<QVXDesktopBeforeAudio> desktopBeforeAudio;
    std::atomic<bool> desktopAwaitedAtPrepare { false };

    std::atomic<QVXLogger*> loggerPointer { nullptr };
    std::mutex loggerCreationLock;
    std::atomic<bool> beingDestroyed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorManagers)
};
