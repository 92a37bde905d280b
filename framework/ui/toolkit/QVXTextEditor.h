#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

/** A single-line text field: takes the keyboard only after a click on it and gives it back on Return,
    Escape, focus loss or a mouse-down anywhere else; its shadow follows a pill. The owner reads and
    writes the text through `editor`. Message thread. */
class QVXTextEditor : public QVXComponent,
                      public juce::TextEditor::Listener
{
public:
    explicit QVXTextEditor (QVXProcessorInterface* processorInterface);
    ~QVXTextEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Whether the field listens to mouse-downs anywhere on the desktop (between a click on it and
        the next mouse-down elsewhere). */
    bool isListeningGlobally() const noexcept { return listeningGlobally; }

    juce::TextEditor editor;

private:
    void _releaseFocus();

    bool listeningGlobally = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTextEditor)
};
