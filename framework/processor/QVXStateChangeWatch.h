#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class QVXMessageListener;
class QVXProcessorInterface;

/** Tells the host when the user changes what the host state holds beyond the parameters, so that the
    host marks its project modified: a property of a node (the phaser's mode and switches, the notch
    count, the name of the sub-preset loaded or saved), a session value (a lock, the tempo scaling), a
    processor setting (oversampling, block size), or the preset record (a preset or sub-preset loaded,
    a sub-preset saved). The host hears it as a non-parameter state change: JUCE's VST3 wrapper passes
    it on as IComponentHandler2::setDirty, its LV2 wrapper as state:StateChanged. The parameters tell
    a VST3 host themselves (JUCE's wrapper passes each change on as an edit of the host's, which marks
    its project modified); JUCE's LV2 wrapper passes them on only as patch:Set, which a host such as
    Qtractor applies without marking anything. Under the LV2 wrapper the end of each gesture that changed
    a parameter (a drag, a wheel turn, a reset, a typed value: the window's edits) is therefore told as a
    state change too; a host's automation and restores set values without a gesture.

    What is not the user's tells nothing: a host's restore, which the processor runs inside a
    HostRestore, and the session's "new" mark, which the usage session clears once audio plays. Reading
    the state writes no tree, so opening and looking at the window tell nothing either.

    The trees are written on the message thread (or a host thread holding its lock). The host is told
    on the message thread at the action's first change, and the rest of the action (a load rewrites
    every tree) adds nothing until the message loop has moved on; a change written elsewhere is told
    from the message thread. Built and destroyed on the message thread, after the graph's nodes and
    before the services it watches go. */
class QVXStateChangeWatch : private juce::ValueTree::Listener,
                            private juce::AudioProcessorParameter::Listener,
                            private juce::AsyncUpdater
{
public:
    explicit QVXStateChangeWatch (QVXProcessorInterface& instance);
    ~QVXStateChangeWatch() override;

    /** Held around a host's restore, on the thread that runs it: the changes it makes are the
        project's own, and a change from elsewhere still to be told is dropped with them. */
    class HostRestore
    {
    public:
        explicit HostRestore (QVXStateChangeWatch& watchToHold) noexcept;
        ~HostRestore();

    private:
        QVXStateChangeWatch& watch;
        JUCE_DECLARE_NON_COPYABLE (HostRestore)
    };

    /** Drops a notification on its way and sends no more (the instance is going). */
    void stop();

private:
    void _markChanged();
    void _tellHost();
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    /** Any thread, the audio thread included (a host's automation): nothing. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    /** The thread of the gesture (the window's: the message thread). */
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    QVXProcessorInterface& instance;
    // Copies share the watched trees' data and carry this listener; they keep it alive past its owner.
    std::vector<juce::ValueTree> watchedTrees;
    std::unique_ptr<QVXMessageListener> presetRecordListener;
    // Under the LV2 wrapper: the parameters listened to, and each one's value when its gesture began.
    juce::Array<juce::AudioProcessorParameter*> watchedParameters;
    std::unique_ptr<std::atomic<float>[]> valuesAtGestureStart;
    // Read on the thread that writes a tree, which during a restore is the restoring thread.
    std::atomic<int> restoresRunning { 0 };
    std::atomic<bool> stopped { false };
    // Message thread: the host was told during this turn of the message loop.
    std::atomic<bool> toldThisTurn { false };
    // A change written on another thread, to be told from the message thread.
    std::atomic<bool> changedElsewhere { false };

    JUCE_DECLARE_NON_COPYABLE (QVXStateChangeWatch)
};
