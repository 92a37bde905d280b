/*
 * Keeps the embedded editor out of keyboard focus until a press lands on it. mouseDown is both the
 * way in and the way out: a press on the editor starts desktop-wide listening, and the next press
 * elsewhere ends it. Return, Escape and focus loss go through _releaseFocus, which leaves the
 * desktop listener in place.
 */
#include "framework/ui/toolkit/QVXTextEditor.h"

#include "framework/constants/QVXInterfaceDefines.h"

QVXTextEditor::QVXTextEditor (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    setBufferedToImage (true);
    getShadow().setDrawShadow (true, false);

    editor.setColour (juce::TextEditor::textColourId, QVXInterfaceDefines::Colors::MONO_400);
    editor.setSelectAllWhenFocused (true);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (QVXInterfaceDefines::Fonts::INTERTEXT_SM);
    editor.setWantsKeyboardFocus (false);
    editor.setMultiLine (false, false);
    editor.setIndents (0, 0);

    editor.addListener (this);
    addAndMakeVisible (editor);
    // Presses on the child editor reach this class only because nested children are included here.
    addMouseListener (this, true);
}

QVXTextEditor::~QVXTextEditor()
{
    editor.removeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    removeMouseListener (this);
}

void QVXTextEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &editor)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        listeningGlobally = true;
        editor.setWantsKeyboardFocus (true);
        editor.grabKeyboardFocus();
        return;
    }

    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    listeningGlobally = false;
    editor.setWantsKeyboardFocus (false);
    editor.giveAwayKeyboardFocus();
}

void QVXTextEditor::resized()
{
    editor.setBounds (getLocalBounds());

    juce::Path pill;
    // A radius of half the height makes the ends semicircles: 24 high gives 12.
    pill.addRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() / 2.0f);
    getShadow().setCustomPath (pill);
}

void QVXTextEditor::_releaseFocus()
{
    editor.setWantsKeyboardFocus (false);
    // Giving focus away reports back through textEditorFocusLost; this test stops that second
    // call.
    if (editor.hasKeyboardFocus (false))
        editor.giveAwayKeyboardFocus();
}

void QVXTextEditor::textEditorReturnKeyPressed (juce::TextEditor&) { _releaseFocus(); }
void QVXTextEditor::textEditorEscapeKeyPressed (juce::TextEditor&) { _releaseFocus(); }
void QVXTextEditor::textEditorFocusLost (juce::TextEditor&)        { _releaseFocus(); }
