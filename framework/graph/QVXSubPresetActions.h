#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Sub-presets: the state of one graph node alone (its properties and its parameters), saved as an
    XML file in the folders of a sub-preset group. Lists, loads and builds them for the preset bar.
    Owned by the preset manager. Message thread.

    A sub-preset tree: root of the node's type name with the children "Meta", "Node_Properties" and
    "Parameters". */
class QVXSubPresetActions : public QVXProcessorAccess
{
public:
    /** Applies a sub-preset tree; the tree may be changed on the way. */
    using LoadFunction = std::function<void (juce::ValueTree&)>;

    explicit QVXSubPresetActions (QVXProcessorInterface* processorInterface);
    ~QVXSubPresetActions();

    /** Message thread. Reads the file and hands its tree to load (with a fade-out and fade-in around it
        when withFade), then posts "SUB_PRESET_LOAD_FINISHED" with name as value 1. A missing file does
        nothing. A file that is not XML, has no "Node_Properties", or a name with a path in it (name
        or the file's "SubPresetName") is refused with the notice "Error loading preset": load is not
        called, nothing is posted, and the output fades back in. */
    void loadSubPreset (juce::File file, LoadFunction load, juce::String name, bool withFade);

    /** Message thread. The sub-preset tree of a file as loadSubPreset accepts it; an invalid tree when
        the file cannot be read, is not XML (read without JUCE's unguarded parser), has no
        "Node_Properties", or when name or the file's "SubPresetName" has a path in it. */
    static juce::ValueTree readSubPresetFile (const juce::File& file, const juce::String& name);

    /** Message thread. Every sub-preset file of the group in browsing order: the folders below the
        group's folder at any depth, by folder name in natural order, each with its own "*.xml" files
        in natural order. Files lying directly in the group's folder are never listed. Empty for a group
        name with a path in it. */
    juce::Array<juce::File> _getMasterFileList (juce::String groupName);

    /** The function that applies a sub-preset tree to the node: the node keeps its "Bypassed" value
        and its locked properties, locked parameters keep their values; the node is suspended while its
        state changes and reset afterwards. A tree without "Node_Properties" changes nothing. */
    LoadFunction getStandardSubPresetLoadFunction (int nodeId);

    /** Message thread. The node's present state as a sub-preset tree, with "SubPresetName" set to name
        (in the node too) and without "Bypassed". An invalid tree for an unknown node or a name with a
        path in it; the node is then left as it was. */
    juce::ValueTree getStandardSubPreset (int nodeId, juce::String name);

    /** Message thread. A menu entry for the file: its name without extension in capitalised case,
        ticked when it matches loadedName ignoring case. */
    juce::PopupMenu::Item constructItemForPopupMenu (int itemId, juce::File file, juce::String loadedName);

private:
    void _refuse (const juce::File& file, bool withFade);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXSubPresetActions)
};
