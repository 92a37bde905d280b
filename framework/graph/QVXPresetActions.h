#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace QVXIssues
{
class IssueBase;
}

/** The six sections of a saved state, children of "App_State"; their names are PresetSectionStrings
    at the same index. */
enum class PresetSection : int
{
    NodeProperties = 0,
    ProcessorGroupStates = 1,
    ProcessorGroupBankStates = 2,
    Parameters = 3,
    GlobalProperties = 4,
    Connections = 5
};

/** Builds the sections of the instance's saved state from the live objects and applies a saved state
    (host project or preset file) back to them. Owned by the preset manager. Message thread.

    A saved state: a root element with the child "Meta" (property "VERSION": the version that wrote it)
    and the child "App_State" holding the sections by name, in any order. */
class QVXPresetActions : public QVXProcessorAccess
{
public:
    explicit QVXPresetActions (QVXProcessorInterface* processorInterface);
    ~QVXPresetActions();

    /** Message thread. Applies a whole saved state: refuses a state of a newer major version (notice
        "Update required", naming a preset or, for the host's saved state, the project), a state
        without "App_State" and a state naming a preset or sub-preset with a path in it (notice
        "Error loading preset" for a preset file, the host-state notice for the host's saved state);
        nothing changes then. Otherwise posts
        "PRESET_LOAD_STARTED", fades out, applies the sections with graph rebuilding suspended,
        rebuilds and resets the graph, posts "PERFORM_PRESET_LOAD_STATE_VALIDATIONS" and
        "PRESET_LOAD_FINISHED" (value 1: isHostState) and fades in. isHostState is true for the host's
        saved state (locks do not apply) and false for a preset file (locked values are kept). */
    void setCurrentPresetData (const juce::ValueTree& state, bool isHostState, juce::File file, juce::String name,
                               juce::String uid, juce::String pack);

    /** Message thread. Reads a preset file and applies it as a preset (not a host state). A missing or
        unreadable file changes nothing and queues a notice once the call has returned. */
    void loadDiskBasedPresetFile (juce::File file, juce::String pack);

    /** The section built from the live objects; called on the thread that saves the state, while
        nothing else changes it. "Global_Properties" is the processor settings' own tree, shared, not
        a copy. A section whose service is missing comes back empty, named as the section. */
    juce::ValueTree _getPresetSection (PresetSection section);

    /** Message thread. Applies one stored section; a missing section (invalid tree) counts as empty. A
        missing or empty "Connections" keeps the product's fixed wiring rather than leaving the graph
        silent. */
    void _setPresetSection (PresetSection section, const juce::ValueTree& tree, bool isHostState);

    /** The notice for a preset or sub-preset that cannot be used: "Error loading preset", the quoted
        name followed by " is either corrupted or unknown file format.", and a "Yes" that shows the
        file in the file manager. */
    static std::shared_ptr<QVXIssues::IssueBase> makePresetErrorNotice (QVXProcessorInterface* processorInterface,
                                                                         const juce::String& displayName,
                                                                         const juce::File& file);

    /** The notice for a host's saved state that cannot be used: "Unable to restore the saved state",
        what is wrong with it and that the current settings are kept; it offers no file to show. */
    static std::shared_ptr<QVXIssues::IssueBase> makeHostStateErrorNotice (QVXProcessorInterface* processorInterface);

    /** Queues the notice with (true, true); nothing when the issue queue does not exist. */
    static void queueNotice (QVXProcessorInterface* processorInterface, std::shared_ptr<QVXIssues::IssueBase> notice);

private:
    void _queueUpdateRequiredNotice (const juce::String& version, bool isHostState);
    void _queueNoticeLater (std::function<std::shared_ptr<QVXIssues::IssueBase> (QVXProcessorInterface*)> makeNotice);
    void _keepFixedWiring();
    /** A processor setting of a stored "Global_Properties" section as a whole number: the default
        when it is missing, or when it is not a whole number in the int range (logged). */
    int _readStoredSetting (const juce::ValueTree& tree, const juce::Identifier& property, int defaultValue);
    static bool _namesAreSafe (const juce::ValueTree& appState, const juce::String& name);

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVXPresetActions)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXPresetActions)
};
