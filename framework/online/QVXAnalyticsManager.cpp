/*
 * Gathers one instance's usage into a session funnel and posts events to the events service. The
 * funnel is touched on the message thread only: calls from other threads are forwarded there,
 * while audio and off-thread parameter gestures leave atomic totals that a timer collects. The
 * funnel is created by the first activity, provided the session is flagged as new, and
 * completeSessionFunnel ends it. Events normally go through the instance's request manager; once
 * the instance is closing they go through a shared outbox that can outlast it.
 */
#include "framework/online/QVXAnalyticsManager.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXMessageThread.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXEventOutbox.h"
#include "framework/online/QVXEventRequest.h"
#include "framework/online/QVXNewSessionFunnel.h"
#include "framework/online/QVXRequestManagerInterface.h"
#include "framework/online/QVXWebApi.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/platform/QVXMachineUuid.h"
#include "framework/platform/QVXPlatform.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <iterator>

namespace
{
const juce::String lastPanelOpenedKey { "last_panel_opened" };
const juce::String lastViewOpenedKey { "last_view_opened" };
constexpr const char* audioPreviewingKey = "audio_previewing";

static_assert (std::atomic<double>::is_always_lock_free, "the audio thread's totals must never lock");
static_assert (std::atomic<juce::int64>::is_always_lock_free, "the audio thread's time stamp must never lock");

/** Lock-free add for the audio thread; floating-point fetch_add is C++20. */
void addTo (std::atomic<double>& total, double amount) noexcept
{
    auto expected = total.load (std::memory_order_relaxed);
    while (! total.compare_exchange_weak (expected, expected + amount, std::memory_order_relaxed))
    {
    }
}
} // namespace

QVXAnalyticsManager::QVXAnalyticsManager (QVXProcessorInterface* processorInterface, const QVXAnalyticsClock& clockToUse)
    : QVXProcessorAccess (processorInterface),
      QVXMessageListener (processorInterface),
      clock (clockToUse),
      cache (nlohmann::json::object())
{
    // Both keys exist from the start, so a reader of the cache finds an empty string, not a
    // missing entry, before the first panel or view is opened.
    cache[lastViewOpenedKey.toStdString()] = "";
    cache[lastPanelOpenedKey.toStdString()] = "";

    if (processorInterface != nullptr)
    {
        if (processorInterface->getMessageManagerInterface() != nullptr)
            listenToMessage (QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS);

        if (auto* processor = processorInterface->getProcessor())
            for (auto* parameter : processor->getParameters())
            {
                parameter->addListener (this);
                // Remembered so that the destructor removes the listener from exactly these
                // parameters. They are raw pointers, so the parameters must still exist at that
                // point.
                observedParameters.add (parameter);
            }
    }

    // The timer drives the collection of what other threads leave behind. It starts last, once the
    // listeners and the cache are set up.
    startTimer (ACTIVITY_POLL_INTERVAL_MS);
}

// Sources of new calls are cut first: the timer, then the parameter listeners. Revoking the
// lifetime then turns calls still queued on the message thread into no-ops, because their watcher
// yields null.
QVXAnalyticsManager::~QVXAnalyticsManager()
{
    stopTimer();

    for (auto* parameter : observedParameters)
        parameter->removeListener (this);

    lifetime.revoke();
    sessionFunnel.reset();
}

//==================================================================================================
void QVXAnalyticsManager::sendEvent (juce::StringRef eventName, QVXJsonWrap payload)
{
    auto* services = _services();
    auto& properties = payload.get();

    properties["user_identifier"] = ("unauthenticated_user_" + getMachineID()).toStdString();
    properties["product_identifier"] = QVXProductIdentity::get().slug;
    properties["product_version"] = QVXWebApi::getProductVersion().toStdString();

    juce::String hostApp, wrapperType;
    if (services != nullptr)
    {
        if (auto* settings = services->getProcessorSettings())
            hostApp = settings->getHostTypeString();

        if (auto* processor = services->getProcessor())
            wrapperType = getWrapperTypeName (static_cast<int> (processor->wrapperType));
    }

    properties["host_app"] = hostApp.toStdString();
    properties["operating_system"] = QVXPlatform::getOperatingSystemName().toStdString();
    properties["cpu_model"] = getCpuModelText (QVXPlatform::getCpuModel()).toStdString();
    properties["region"] = QVXPlatform::getUserRegion().toStdString();
    properties["wrapper_type"] = wrapperType.toStdString();

    const auto name = juce::String (eventName).toStdString();
    nlohmann::json body = nlohmann::json::object();
    body["event_name"] = name;
    body["event_json"] = properties;

    // The event of a closing instance must not refer to it: it may run after the instance is gone.
    auto request = std::make_shared<QVXEventRequest> (instanceClosing ? nullptr : services);
    request->url = QVXWebApi::getEventsBase (services) + QVXWebApi::EVENTS_PATH;
    request->usePost = true;
    request->contentType = "application/json";
    // The replace handler swaps invalid UTF-8 for a substitute character. With the library's
    // default, strict handling, dump would throw on such text, for instance in a host name.
    request->postBody = juce::String::fromUTF8 (body.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    request->responseKind = QVXRequestBase::STRING_RESPONSE;

    // A second, indented dump of the properties alone, used just for the log lines in the
    // callbacks below.
    const auto payloadText = juce::String::fromUTF8 (
        properties.dump (4, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    const auto nameText = juce::String::fromUTF8 (name.c_str());
    // Capturing the shared pointer here instead would make the request own itself through its
    // callbacks, and it would never be freed.
    auto* requestPointer = request.get();   // the callbacks belong to the request and never outlive it

    request->successCallback = [requestPointer, nameText, payloadText] (const QVXRequestResponse&)
    {
        requestPointer->logLine (QVXLogLevel::DEBUG_LEVEL, "event post success: name=" + nameText + " body=" + payloadText);
    };
    request->failureCallback = [requestPointer, nameText, payloadText] (const QVXRequestResponse&)
    {
        requestPointer->logLine (QVXLogLevel::ERROR, "event post failure: name=" + nameText + " body=" + payloadText);
    };

    if (instanceClosing)
    {
        auto* logger = services != nullptr ? services->getLogger() : nullptr;
        // A closing instance's request has no services to log through, so it carries the log
        // folder and level, read now while the logger can still be reached.
        request->detachedLog = QVXEventRequest::DetachedLog { QVXPlatform::getSupportRootFolder(),
                                                              logger != nullptr ? logger->getLogLevel() : QVXLogLevel::INFO };
        // Bounded: instances closed in a row against a slow events service queue no endless backlog.
        if (! QVXEventOutbox::getInstance().send (std::move (request)) && services != nullptr)
            services->getLogStream() << QVXLogLevel::WARN << "Event not sent: " << nameText
                                     << " (too many events wait for the events service)";
        return;
    }

    if (services != nullptr)
        if (auto* requests = services->getRequestManagerInterface())
            requests->processRequest (std::move (request));
}

// Returns a copy made under the lock, so the caller can read it freely while other threads go on
// changing the cache.
nlohmann::json QVXAnalyticsManager::getCache()
{
    const std::lock_guard<std::mutex> lock (cacheMutex);
    return cache;
}

// Can be called from any thread that may block, but not from the audio thread, as it takes a mutex
// and may allocate.
void QVXAnalyticsManager::setCacheValue (const std::string& key, nlohmann::json value)
{
    const std::lock_guard<std::mutex> lock (cacheMutex);
    cache[key] = std::move (value);

    // The audio thread may not read JSON: it sees the previewing state through an atomic copy.
    const auto previewing = cache.find (audioPreviewingKey);
    // A missing or non-boolean entry counts as not previewing. The store happens under the lock so
    // that the atomic cannot end up older than the cache when two threads write at once.
    audioPreviewing.store (previewing != cache.end() && previewing->is_boolean() && previewing->get<bool>(),
                           std::memory_order_relaxed);
}

// Ends the current session report; without one it does nothing, so a second call is harmless.
void QVXAnalyticsManager::completeSessionFunnel (QVXFunnelCompletion completion)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (sessionFunnel == nullptr)
        return;

    // Audio totals still waiting for the next poll have to be added before the funnel is handed
    // over, or they would be missing from the report.
    _collectPendingActivity();

    // Set before the funnel completes, so that an event sent during completion already takes the
    // outbox route in sendEvent.
    if (completion == QVXFunnelCompletion::ProductExit)
        instanceClosing = true;

    // The member is emptied before the completion runs. A nested call to completeSessionFunnel
    // from there finds no funnel and returns, and the local pointer keeps the object alive until
    // the end.
    auto funnel = std::move (sessionFunnel);
    sessionFunnel.reset();
    funnel->completion = completion;
    funnel->_funnelCompleted();
}

//==================================================================================================
void QVXAnalyticsManager::pushSessionEvent (QVXEventType type)
{
    _onMessageThread ([type] (QVXAnalyticsManager& manager) { manager._pushSessionEventNow (type); });
}

// Message thread only. Every type refreshes the activity time, even those without a counter of
// their own, such as Click.
void QVXAnalyticsManager::_pushSessionEventNow (QVXEventType type)
{
    auto funnel = _getSessionFunnel();
    if (funnel == nullptr)
        return;

    funnel->lastActivity = steadyNow();

    switch (type)
    {
        case QVXEventTypes::Search:       ++funnel->searches; break;
        case QVXEventTypes::PresetSaved:  ++funnel->presetsSaved; break;
        case QVXEventTypes::PresetLoaded: ++funnel->presetsLoaded; break;
        default: break;
    }
}

void QVXAnalyticsManager::pushEditEvent (QVXCreationEditType type)
{
    _onMessageThread ([type] (QVXAnalyticsManager& manager) { manager._pushEditEventNow (type); });
}

// Message thread only. Reached from pushEditEvent, from a gesture on the message thread, and from
// the timer for gestures counted elsewhere.
void QVXAnalyticsManager::_pushEditEventNow (QVXCreationEditType type)
{
    auto funnel = _getSessionFunnel();
    if (funnel == nullptr)
        return;

    funnel->lastActivity = steadyNow();

    switch (type)
    {
        case QVXCreationEditTypes::ParameterEdit:          ++funnel->parameterEdits; break;
        case QVXCreationEditTypes::MacroEdit:              ++funnel->macroEdits; break;
        case QVXCreationEditTypes::ModulationCreated:      ++funnel->modulationsCreated; break;
        case QVXCreationEditTypes::DepthModulationCreated: ++funnel->depthModulationsCreated; break;
        default: break;
    }
}

void QVXAnalyticsManager::pushClickEvent (juce::StringRef eventName, QVXJsonWrap data)
{
    // The name is copied into an owning string because the lambda may run after the caller's text
    // is gone.
    const auto name = juce::String (eventName);

    _onMessageThread ([name, data = std::move (data)] (QVXAnalyticsManager& manager)
    {
        const auto& members = data.get();
        const auto found = members.find ("name");
        // A payload without a name member yields a JSON null, which then overwrites the cached
        // panel or view.
        const auto value = found != members.end() ? *found : nlohmann::json();

        if (name == "panel_opened")
            manager.setCacheValue (lastPanelOpenedKey.toStdString(), value);
        else if (name == "view_opened")
            manager.setCacheValue (lastViewOpenedKey.toStdString(), value);

        // Runs after the cache update, so a click that starts the session funnel does so with the
        // new panel or view already cached.
        manager._pushSessionEventNow (QVXEventTypes::Click);
    });
}

// Made for the audio thread: it touches nothing but atomics and the clock. Negative and non-finite
// lengths are dropped, since a single NaN would spoil a running total for good.
void QVXAnalyticsManager::pushActiveAudioGenerated (float seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0f)
        return;

    lastAudioActivity.store (steadyNow(), std::memory_order_relaxed);

    // Each length goes to exactly one total. A closed editor takes precedence, so previewing
    // counts only while the editor is open.
    if (! editorOpen.load (std::memory_order_relaxed))
        addTo (pendingAudioUiClosed, seconds);
    else if (audioPreviewing.load (std::memory_order_relaxed))
        addTo (pendingAudioPreviewing, seconds);
    else
        addTo (pendingAudioUiOpen, seconds);

    // Stored last with release: when the collector sees the flag, it also sees the stamp and the
    // total written before it.
    audioPending.store (true, std::memory_order_release);
}

void QVXAnalyticsManager::setEditorOpen (bool isOpen)
{
    editorOpen.store (isOpen, std::memory_order_relaxed);
}

//==================================================================================================
void QVXAnalyticsManager::messageReceived (const QVXMessage* message)
{
    if (message == nullptr || message->mId != QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS)
        return;

    // Only a state restored from the host's project: its session was reported by the version that
    // saved it, so an older version's project must not start a second report.
    if (! static_cast<bool> (message->mValue1) || ! appliedStateVersionSource)
        return;

    const auto appliedVersion = appliedStateVersionSource();

    if (QVXVersionHelpers::_newVersionGreater (appliedVersion, QVXWebApi::getProductVersion(), false))
        if (auto* services = _services())
            if (auto* sessionInfo = services->getSessionInfo())
                sessionInfo->clearNewSessionFlag();
}

void QVXAnalyticsManager::parameterValueChanged (int, float)
{
}

// Counts the start of a gesture only, so one drag is one edit however many values it passes
// through.
void QVXAnalyticsManager::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (! gestureIsStarting)
        return;

    // A host may open a gesture on its audio thread: there only a count, which the poll collects.
    if (QVXMessageThread::isCurrentThread())
        _pushEditEventNow (QVXCreationEditTypes::ParameterEdit);
    else
        pendingParameterEdits.fetch_add (1, std::memory_order_relaxed);
}

void QVXAnalyticsManager::setAppliedStateVersionSource (std::function<juce::String()> source)
{
    appliedStateVersionSource = std::move (source);
}

//==================================================================================================
std::shared_ptr<QVXNewSessionFunnel> QVXAnalyticsManager::_getSessionFunnel()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (sessionFunnel != nullptr)
        return sessionFunnel;

    auto* services = _services();
    auto* sessionInfo = services != nullptr ? services->getSessionInfo() : nullptr;

    if (sessionInfo == nullptr || ! static_cast<bool> (sessionInfo->tree.getProperty (QVXSessionInfoDefines::IsNewSession)))
        return nullptr;

    auto funnel = std::make_shared<QVXNewSessionFunnel> (services, *this, lifetime.watch());
    funnel->entryPoint = QVXFunnelBase::ENTRY_POINT_PRODUCT_OPENED;
    // Two start times are taken: the wall clock says when the session began, and the steady one is
    // the base for measuring its length.
    funnel->startTime = wallClockNow();
    funnel->startSteadyTime = steadyNow();
    // Stored before _funnelStarted runs, so a call back into the manager from there finds this
    // funnel and does not create a second one.
    sessionFunnel = funnel;
    funnel->_funnelStarted();
    return funnel;
}

void QVXAnalyticsManager::_collectPendingActivity()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (! audioPending.exchange (false, std::memory_order_acquire))
        return;

    // Each exchange reads and zeroes in one step, so no length is counted twice. If there is no
    // funnel below, the amounts are discarded and do not leak into a later session.
    const auto uiOpen = pendingAudioUiOpen.exchange (0.0, std::memory_order_relaxed);
    const auto uiClosed = pendingAudioUiClosed.exchange (0.0, std::memory_order_relaxed);
    const auto previewing = pendingAudioPreviewing.exchange (0.0, std::memory_order_relaxed);
    const auto stamped = lastAudioActivity.load (std::memory_order_relaxed);

    auto funnel = _getSessionFunnel();
    if (funnel == nullptr)
        return;

    // The audio stamp may be older than an event already handled on this thread: with 5000 stored
    // and a stamp of 4800, the value stays 5000.
    funnel->lastActivity = std::max (funnel->lastActivity, stamped);
    funnel->audioUiOpen += uiOpen;
    funnel->audioUiClosed += uiClosed;
    funnel->audioPreviewing += previewing;
}

void QVXAnalyticsManager::timerCallback()
{
    // Takes the whole count at once and replays it, so three gestures from another thread become
    // three edits. Their activity time is that of this poll, not of the gestures.
    for (auto edits = pendingParameterEdits.exchange (0, std::memory_order_relaxed); edits > 0; --edits)
        _pushEditEventNow (QVXCreationEditTypes::ParameterEdit);

    _collectPendingActivity();
}

// Runs the function at once when already on the message thread, otherwise queues it. Without a
// message manager the call is dropped. The queued form can allocate, so the audio path does not
// use it.
void QVXAnalyticsManager::_onMessageThread (std::function<void (QVXAnalyticsManager&)> fn)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        fn (*this);
        return;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // The queued call holds a watcher in place of a plain this pointer, so it does nothing if the
    // manager has been destroyed by the time it runs.
    juce::MessageManager::callAsync ([watcher = lifetime.watch(), fn = std::move (fn)]
    {
        if (auto* self = watcher.get())
            fn (*self);
    });
}

//==================================================================================================
juce::String QVXAnalyticsManager::getMachineID()
{
    return QVXPlatform::getMachineID();
}

juce::String QVXAnalyticsManager::getWrapperTypeName (int wrapperType)
{
    // Indexed by the numeric value of JUCE's wrapper type, so the order must follow that enum: 3
    // gives "AU". Values outside the table give an empty string.
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };

    if (wrapperType < 0 || wrapperType >= static_cast<int> (std::size (names)))
        return {};

    return names[wrapperType];
}

juce::String QVXAnalyticsManager::getCpuModelText (const juce::String& modelName)
{
    // The limit is in UTF-8 bytes, not characters. A name of 63 bytes is kept, while one of 64
    // becomes empty and is not cut short.
    return modelName.getNumBytesAsUTF8() <= 63 ? modelName : juce::String();
}
