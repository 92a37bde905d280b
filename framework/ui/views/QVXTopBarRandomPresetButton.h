#pragma once

#include "framework/graph/QVXPresetPackData.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/views/QVXTopBarPresetTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The preset bar's shuffle icon. In sub-preset mode (the product's) a press loads a random sub-preset
    of the group, never the one loaded in the node and never the user's Default; otherwise a press
    loads a random full preset of all preset packs, never the loaded one nor a "Default". Acts on the
    mouse press; a fresh randomly seeded generator on every press. Message thread. */
class QVXTopBarRandomPresetButton : public QVXButton,
                                    public QVXTopBarPresetTarget
{
public:
    explicit QVXTopBarRandomPresetButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarRandomPresetButton() override;

    /** Message thread. Loads one random candidate (with a fade, through the preset services); nothing
        when there is no candidate. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Message thread. The sub-presets a press may load, in browsing order: the group's files without
        the "User" folder's Default and without the sub-preset named in the node (names compared
        ignoring case). The node's name counts only for a node id the graph has. */
    juce::Array<juce::File> getSubPresetCandidates();

    /** Message thread. One record per folder of the presets folder, the "User" folder first, the others
        in listing order; each with its preset files and the type its "metadata.json" names. Every
        unreadable description is logged and leaves the type 0. */
    std::vector<QVXPresetPackData> getPresetPacks();

    /** Message thread. The record of one pack folder; see getPresetPacks. */
    QVXPresetPackData readPresetPack (const juce::File& folder);

    /** Message thread. The index in PresetPackTypeStrings of the type the folder's "metadata.json"
        names ({"type": "<name>"}); 0, logged, for a missing folder or file, text that is not UTF-8
        JSON, a "type" that is not a string or names no known type. */
    static int readPackType (QVXProcessorInterface* processorInterface, const juce::File& folder);

    /** One preset a full-mode press may load, with the name of its pack. */
    struct PresetCandidate
    {
        juce::File file;
        juce::String pack;
    };

    /** Message thread. The presets a full-mode press may load: every pack's files in list order except
        those named as the loaded preset or "Default" (ignoring case). */
    std::vector<PresetCandidate> getPresetCandidates();

private:
    void _loadRandomSubPreset();
    void _loadRandomPreset();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarRandomPresetButton)
};
