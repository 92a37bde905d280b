#pragma once

#include "framework/core/QVXJsonWrap.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <string>

/** Session activity passed to pushSessionEvent. The session funnel counts searches, saved and
    loaded presets; every other value only marks the session as active. */
using QVXEventType = int;

namespace QVXEventTypes
{
    /** An interface click (pushClickEvent). */
    constexpr QVXEventType Click = 0;
    constexpr QVXEventType Search = 2;
    constexpr QVXEventType PresetSaved = 4;
    /** A preset file was applied (not a host state). */
    constexpr QVXEventType PresetLoaded = 5;
    /** The top bar's save button was pressed. */
    constexpr QVXEventType SaveButtonPressed = 6;
    constexpr QVXEventType SubPresetLoaded = 7;
} // namespace QVXEventTypes

/** Edits passed to pushEditEvent; values outside 0..3 mark activity and are not counted. */
using QVXCreationEditType = int;

namespace QVXCreationEditTypes
{
    /** A parameter change gesture started. */
    constexpr QVXCreationEditType ParameterEdit = 0;
    /** A modulator's knob was pressed. */
    constexpr QVXCreationEditType MacroEdit = 1;
    constexpr QVXCreationEditType ModulationCreated = 2;
    constexpr QVXCreationEditType DepthModulationCreated = 3;
} // namespace QVXCreationEditTypes

/** How a session funnel ended. */
enum class QVXFunnelCompletion : int
{
    /** No activity for longer than the idle limit. */
    EngagementTimeout = 0,
    /** The plug-in instance was destroyed. */
    ProductExit = 2,
    /** Not ended yet. */
    Uninitialized = 3
};

/** Usage analytics of one plug-in instance, as other subsystems see it.

    Push operations feed the session funnel; each first opens the funnel when the session is new and
    does nothing when no funnel is or can be open. pushActiveAudioGenerated is real-time safe and may
    be called from the audio thread; the other push operations may be called from any thread and
    are carried out on the message thread (at once when called there). The order of the operations
    is part of the contract: do not reorder them. */
class QVXAnalyticsManagerInterface
{
public:
    virtual ~QVXAnalyticsManagerInterface() = default;

    /** Message thread. Posts one event, enriched with the common properties, and returns at once; a
        failed post is logged and never repeated. */
    virtual void sendEvent (juce::StringRef eventName, QVXJsonWrap payload) = 0;
    /** Any thread. A copy of the interface-state cache (an object). */
    virtual nlohmann::json getCache() = 0;
    /** Message thread. Ends the open funnel with this completion (it sends its end event) and drops
        it; nothing when none is open. */
    virtual void completeSessionFunnel (QVXFunnelCompletion completion) = 0;
    /** Any thread. Session activity; see QVXEventTypes. */
    virtual void pushSessionEvent (QVXEventType type) = 0;
    /** Any thread. An interface click: "panel_opened" and "view_opened" store data's "name" as the
        last opened panel or view; then counts as session activity. */
    virtual void pushClickEvent (juce::StringRef eventName, QVXJsonWrap data) = 0;
    /** Any thread, real-time safe (no lock, no allocation). Seconds of non-silent output produced;
        negative or non-finite values are ignored. */
    virtual void pushActiveAudioGenerated (float seconds) = 0;
    /** Any thread. An edit; see QVXCreationEditTypes. */
    virtual void pushEditEvent (QVXCreationEditType type) = 0;

    /** Any thread. The editor reports itself open (on construction) and closed (on destruction);
        analytics never asks the processor for its editor. */
    virtual void setEditorOpen (bool isOpen) = 0;
    /** Message thread. Sets one member of the interface-state cache ("audio_previewing" true makes
        audio count as previewing while the editor is open). */
    virtual void setCacheValue (const std::string& key, nlohmann::json value) = 0;
};
