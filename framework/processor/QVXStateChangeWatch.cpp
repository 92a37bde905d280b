// Threads: built, stopped and destroyed on the message thread; the tree callbacks run on the thread
// that writes a tree (the message thread, or a host thread holding its lock, as while it restores);
// the host is told from the message thread.
#include "framework/processor/QVXStateChangeWatch.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

QVXStateChangeWatch::QVXStateChangeWatch (QVXProcessorInterface& instanceToWatch)
    : instance (instanceToWatch)
{
    if (auto* graph = instance.getAudioGraphManagerInterface())
        for (auto* node : graph->getNodeProcessors())
            watchedTrees.push_back (node->getPropertyTree());

    if (auto* session = instance.getSessionInfo())
        watchedTrees.push_back (session->tree);

    if (auto* settings = instance.getProcessorSettings())
        watchedTrees.push_back (settings->getSettingsTree());

    for (auto& tree : watchedTrees)
        tree.addListener (this);

    // The record of the preset loaded or saved lives in no tree: a load or a save names it on the bus.
    presetRecordListener = std::make_unique<QVXMessageListener> (&instance);
    presetRecordListener->mCallback = [this] (const QVXMessage* message)
    {
        const auto isHostState = message->mId == QVXMessageIDs::PRESET_LOAD_FINISHED && static_cast<bool> (message->mValue1);
        if (! isHostState)
            _markChanged();
    };
    for (const auto& id : { QVXMessageIDs::PRESET_LOAD_FINISHED, QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, QVXMessageIDs::SUB_PRESET_SAVED })
        presetRecordListener->listenToMessage (id);

    auto* processor = instance.getProcessor();
    if (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        watchedParameters = processor->getParameters();
        valuesAtGestureStart = std::make_unique<std::atomic<float>[]> ((size_t) watchedParameters.size());
        for (auto* parameter : watchedParameters)
            parameter->addListener (this);
    }
}

QVXStateChangeWatch::~QVXStateChangeWatch()
{
    stop();
    presetRecordListener.reset();
    for (auto& tree : watchedTrees)
        tree.removeListener (this);
    for (auto* parameter : watchedParameters)
        parameter->removeListener (this);
}

void QVXStateChangeWatch::stop()
{
    stopped.store (true, std::memory_order_release);
    cancelPendingUpdate();
}

QVXStateChangeWatch::HostRestore::HostRestore (QVXStateChangeWatch& watchToHold) noexcept
    : watch (watchToHold)
{
    watch.restoresRunning.fetch_add (1, std::memory_order_acq_rel);
    // The project being opened replaces whatever was changed before: nothing of it is left to save.
    watch.changedElsewhere.store (false, std::memory_order_release);
}

QVXStateChangeWatch::HostRestore::~HostRestore()
{
    watch.restoresRunning.fetch_sub (1, std::memory_order_acq_rel);
}

void QVXStateChangeWatch::_markChanged()
{
    if (restoresRunning.load (std::memory_order_acquire) > 0 || stopped.load (std::memory_order_acquire))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // At the first change, as JUCE's wrappers expect on the message thread; the rest of the
        // action (a load rewrites every tree) adds nothing until the message loop has moved on.
        if (! toldThisTurn.exchange (true, std::memory_order_acq_rel))
        {
            _tellHost();
            triggerAsyncUpdate();
        }
        return;
    }

    // A writer holding the message thread's lock elsewhere: the host hears of it from the message thread.
    changedElsewhere.store (true, std::memory_order_release);
    triggerAsyncUpdate();
}

void QVXStateChangeWatch::handleAsyncUpdate()
{
    toldThisTurn.store (false, std::memory_order_release);

    if (changedElsewhere.exchange (false, std::memory_order_acq_rel) && ! stopped.load (std::memory_order_acquire))
        _tellHost();
}

void QVXStateChangeWatch::_tellHost()
{
    if (auto* processor = instance.getProcessor())
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void QVXStateChangeWatch::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The usage session clears it once audio has played; no one changed the project.
    if (property == QVXSessionInfoDefines::IsNewSession)
        return;

    _markChanged();
}

void QVXStateChangeWatch::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    _markChanged();
}

void QVXStateChangeWatch::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    _markChanged();
}

void QVXStateChangeWatch::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    _markChanged();
}

void QVXStateChangeWatch::parameterValueChanged (int, float)
{
}

void QVXStateChangeWatch::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! juce::isPositiveAndBelow (parameterIndex, watchedParameters.size()))
        return;

    const auto value = watchedParameters.getUnchecked (parameterIndex)->getValue();
    auto& atStart = valuesAtGestureStart[(size_t) parameterIndex];

    // A touch that leaves the value as it was (a click, the first press of a double-click) changed nothing.
    if (gestureIsStarting)
        atStart.store (value, std::memory_order_relaxed);
    else if (value != atStart.load (std::memory_order_relaxed))
        _markChanged();
}
