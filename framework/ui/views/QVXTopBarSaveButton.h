#pragma once

#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/views/QVXTopBarPresetTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The preset bar's save icon. In sub-preset mode a press opens a save dialog in the group's "User"
    folder and writes the node's sub-preset to the chosen file after checking the place and the name;
    otherwise a press only asks the main view for its preset-saving view. Acts on the mouse press.
    Message thread.

    The dialog is asynchronous (the plug-in never runs a modal loop) and the file is written whole to
    a temporary file beside it before it replaces the old one, so a failed save leaves the old preset
    as it was. */
class QVXTopBarSaveButton : public QVXButton,
                            public QVXTopBarPresetTarget
{
public:
    explicit QVXTopBarSaveButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarSaveButton() override;

    /** Message thread. Not in sub-preset mode: posts "CLOSE_MOD_MATRIX" then "SHOW_SAVE_PRESET_VIEW".
        In sub-preset mode: opens the save dialog; its answer goes to saveToChosenFile. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Message thread. What follows the dialog. An empty file (the dialog was cancelled) does nothing.
        A name without ".xml" gets it; when that makes it the name of an existing file, which the dialog
        did not warn about, a question ("Replace preset?") asks first and its "Replace" saves. Then the checks run in this order, and the first that fails
        queues its notice and stops: the file lies one folder below a group folder of the sub-presets
        root, with links resolved ("Invalid preset location"); the file can be read and written (the
        access check's own notice); the name is not empty ("Empty preset name"); the name holds no
        forbidden character and no ".." ("Incompatible preset name"); the file name takes no more
        than 255 bytes ("Preset name too long"). Then the sub-preset is written; only a complete
        write posts "SUB_PRESET_SAVED" (value 1: the group name, value 2: the written file's full
        path, value 3: the node id) and the analytics event, a failed one queues "Unable to save
        preset" and keeps the old file. The node takes the name as its "SubPresetName" only with a
        complete write: a refused or failed save leaves it as it was. */
    void saveToChosenFile (juce::File chosenFile);

    /** Test seam: when set, a press hands the dialog's start folder to this function instead of
        opening the dialog, and saves to the file it answers (an empty file is a cancel). */
    std::function<juce::File (const juce::File& startFolder)> chooseFileForTesting;
    /** Test seam: when set, used in place of QVXPlatform::replaceFileWithText; false is a failure
        whose reason is not known. */
    std::function<bool (const juce::File& target, const juce::String& text)> writeFileForTesting;

private:
    void _showSaveDialog (const juce::File& startFolder);
    void _checkAndSave (const juce::File& file);
    bool _isOneFolderBelowAGroupFolder (const juce::File& file) const;
    void _queueNotice (const juce::String& message, const juce::String& subMessage);

    // Kept while the asynchronous dialog is open; a new press replaces it.
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarSaveButton)
};
