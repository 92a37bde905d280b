#include "framework/processor/QVXProcessorManagers.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/graph/QVXParameterManager.h"
#include "framework/graph/QVXPresetManager.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/online/QVXAnalyticsClock.h"
#include "framework/online/QVXAnalyticsManager.h"
#include "framework/online/QVXPingTestRequest.h"
#include "framework/online/QVXRequestManager.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXDesktopBeforeAudio.h"
#include "framework/processor/QVXGlobalFormatManager.h"

namespace
{
// How long a wait for JUCE's desktop gives the message thread to take its making up: a free message
// thread takes it within milliseconds, and one held up (the host may hold it while it waits for the
// very thread that waits here) must not hold the host much longer. Once taken up, JUCE bounds the
// making itself: it waits at most 200 ms for each program it asks.
constexpr int desktopTakeUpLimitMs = 1000;
constexpr int desktopMadeLimitMs = 10000;

struct HandOff
{
    explicit HandOff (const std::function<void()>& jobToRun) : job (&jobToRun) {}

    const std::function<void()>* job;   // read only by whoever claims the job, while the caller waits
    std::atomic<bool> claimed { false };
    juce::WaitableEvent finished { true };
};
} // namespace

QVXProcessorManagers::QVXProcessorManagers (const QVXProductIdentity& identity)
    : QVXProcessorOverrides (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // First of all: its making forks, so every page the instance writes from here on is written after
    // the forks, and none is left write-protected for the audio thread to fault on. JUCE's LV2 helper,
    // which builds the plug-in only to describe it, opens no window.
    if (! isRunningInsideLV2Helper())
    {
        desktopBeforeAudio = std::make_unique<QVXDesktopBeforeAudio>();
        (void) desktopBeforeAudio->waitUntilMade (desktopTakeUpLimitMs, desktopMadeLimitMs);
    }

    QVXProductIdentity::registerProduct (identity);

    // Only logs problems (and may add a missing write permission); construction goes on regardless.
    (void) QVXFolderManager::verifyReadWriteAccess (QVXFolderManager::getAppFolder());

    // Temporary files of writers that ended midway (killed, crashed) would stay for ever.
    if (const auto removed = QVXFolderManager::removeTemporaryFilesOfEndedWriters(); removed > 0)
        QVXLogger::writeToLogStatic ("Removed " + juce::String (removed) + " temporary files left by writers that ended",
                                     QVXLogLevel::INFO);

    processorSettings = std::make_unique<QVXProcessorSettings> (this);
    // Before the settings: a write of theirs that fails (the defaults included) is told through it.
    actionableIssueManager = std::make_unique<QVXActionableIssueManager> (this);
    globalInfo = std::make_unique<QVXGlobalInfo> (this);   // loads "global.settings", writes missing defaults
    sessionInfo = std::make_unique<QVXSessionInfo> (this);
    logger = std::make_unique<QVXLogger> (this);   // reads LOG_LEVEL and CRASH_LOG from the global info
    loggerPointer.store (logger.get(), std::memory_order_release);
    threadPoolManager = std::make_unique<QVXThreadPoolManager> (this);
    messageManager = std::make_unique<QVXMessageManager> (this);
    requestManager = std::make_unique<QVXRequestManager> (this);
    audioGraphManager = std::make_unique<QVXAudioGraphManager> (this);
    parameterManager = std::make_unique<QVXParameterManager> (this);   // host index = table index
    presetManager = std::make_unique<QVXPresetManager> (this);   // reads favourites, scans preset tags
    modulationManager = std::make_unique<QVXModulationManager> (this);  // registers on the bus
    globalFormatManager = std::make_unique<QVXGlobalFormatManager>();

    // Its activity timer would start JUCE's timer thread inside the LV2 helper.
    if (! isRunningInsideLV2Helper())
    {
        // Listens to every parameter.
        analyticsManager = std::make_unique<QVXAnalyticsManager> (this, QVXAnalyticsClock::getInstanceClock());
        analyticsManager->setAppliedStateVersionSource ([this]
        {
            auto* presets = getPresetManagerInterface();
            auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
            return info != nullptr ? info->version : juce::String();
        });
    }

    const auto root = QVXFolderManager::getRootFolder();   // creates the folder when missing

    // A regular file in its place holds nothing either.
    if (! QVXFolderManager::isUsableFolder (root))
        actionableIssueManager->addActionableIssue (std::make_shared<QVXIssues::NoDiskAccess> (this), true, true);
}

QVXProcessorManagers::~QVXProcessorManagers()
{
    runOnMessageThreadAndWait ([this] { _destroyManagers(); });
}

void QVXProcessorManagers::runOnMessageThreadAndWait (const std::function<void()>& job, double graceMs)
{
    auto* juceMessageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (juceMessageManager == nullptr || juceMessageManager->isThisTheMessageThread()
        || juceMessageManager->currentThreadHasLockedMessageManager())
    {
        job();
        return;
    }

    auto handOff = std::make_shared<HandOff> (job);

    const auto posted = juce::MessageManager::callAsync ([handOff]
    {
        if (! handOff->claimed.exchange (true, std::memory_order_acq_rel))
            (*handOff->job)();

        handOff->finished.signal();
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (posted)
    {
        if (handOff->finished.wait (50))
            return;

        // Claimed by the message thread: it is running the job, so the wait goes on.
        if (juce::Time::getMillisecondCounterHiRes() - start > graceMs
            && ! handOff->claimed.exchange (true, std::memory_order_acq_rel))
            break;
    }

    handOff->claimed.store (true, std::memory_order_release);

    // Still better than never returning to the host, but the job now runs beside whatever holds the
    // message thread up, on objects that belong to it.
    if (posted)
        getLogStream() << QVXLogLevel::ERROR << "The message thread did not take up a job within "
                       << juce::roundToInt (graceMs) << " ms; running it on the calling thread";
    else
        getLogStream() << QVXLogLevel::ERROR << "The message thread accepts no messages; running a job on the calling thread";

    job();
}

void QVXProcessorManagers::makeDesktopBeforeAudio()
{
    if (desktopBeforeAudio == nullptr || desktopAwaitedAtPrepare.exchange (true))
        return;

    if (! desktopBeforeAudio->waitUntilMade (desktopTakeUpLimitMs, desktopMadeLimitMs))
        getLogStream() << QVXLogLevel::WARN << "The message thread did not take up the making of the window system's desktop "
                       << "within " << desktopTakeUpLimitMs << " ms of the host's construction or of its prepare; it is made "
                       << "once the message thread is free, and its start may interrupt the audio then";
}

void QVXProcessorManagers::stopManagerTimers()
{
    if (requestManager != nullptr)
        requestManager->stopQueueTimer();

    if (analyticsManager != nullptr)
        analyticsManager->stopActivityPoll();
}

void QVXProcessorManagers::_destroyManagers()
{
    beingDestroyed.store (true, std::memory_order_release);

    if (analyticsManager != nullptr)
        analyticsManager->completeSessionFunnel (QVXFunnelCompletion::ProductExit);   // nothing when none is open

    threadPoolManager->stopAllJobs();

    // reset() clears each pointer before deleting its object, so a getter never hands out a manager
    // that is being deleted.
    globalFormatManager.reset();
    threadPoolManager.reset();
    analyticsManager.reset();
    requestManager.reset();
    sessionInfo.reset();
    modulationManager.reset();
    parameterManager.reset();
    actionableIssueManager.reset();
    audioGraphManager.reset();
    presetManager.reset();
    {
        const std::lock_guard<std::mutex> lock (loggerCreationLock);
        loggerPointer.store (nullptr, std::memory_order_release);
        logger.reset();
    }
    processorSettings.reset();
    messageManager.reset();
    globalInfo.reset();
}

QVXActionableIssueManagerInterface* QVXProcessorManagers::getActionableIssueManager()
{
    return actionableIssueManager.get();
}

QVXAudioGraphManagerInterface* QVXProcessorManagers::getAudioGraphManagerInterface()
{
    return audioGraphManager.get();
}

QVXGlobalInfoInterface* QVXProcessorManagers::getGlobalInfo()
{
    return globalInfo.get();
}

QVXMessageManagerInterface* QVXProcessorManagers::getMessageManagerInterface()
{
    return messageManager.get();
}

QVXParameterManagerInterface* QVXProcessorManagers::getParameterManagerInterface()
{
    return parameterManager.get();
}

QVXPresetManagerInterface* QVXProcessorManagers::getPresetManagerInterface()
{
    return presetManager.get();
}

QVXAnalyticsManagerInterface* QVXProcessorManagers::getAnalyticsManagerInterface()
{
    return analyticsManager.get();
}

bool QVXProcessorManagers::isRunningInsideLV2Helper()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName() == "juce_lv2_helper";
}

QVXRequestManagerInterface* QVXProcessorManagers::getRequestManagerInterface()
{
    return requestManager.get();
}

QVXThreadPoolManagerInterface* QVXProcessorManagers::getThreadPoolManagerInterface()
{
    return threadPoolManager.get();
}

juce::AudioFormatManager* QVXProcessorManagers::getGlobalFormatManager()
{
    return globalFormatManager.get();
}

QVXLoggerStream QVXProcessorManagers::getLogStream()
{
    if (auto* existing = getLogger())
        return QVXLoggerStream (existing);

    const std::lock_guard<std::mutex> lock (loggerCreationLock);

    // A logger made now would outlive the managers it reads and write a banner nobody asked for.
    if (beingDestroyed.load (std::memory_order_acquire))
        return QVXLoggerStream (nullptr);

    if (logger == nullptr)
    {
        logger = std::make_unique<QVXLogger> (this);
        loggerPointer.store (logger.get(), std::memory_order_release);
    }

    return QVXLoggerStream (logger.get());
}

void QVXProcessorManagers::releaseLogger()
{
    const std::lock_guard<std::mutex> lock (loggerCreationLock);
    loggerPointer.store (nullptr, std::memory_order_release);
    logger.reset();
}

void QVXProcessorManagers::sendConnectivityPing()
{
    if (requestManager != nullptr)
        requestManager->processRequest (std::make_shared<QVXPingTestRequest> (this));
}
