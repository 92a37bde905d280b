#include "framework/ui/controls/QVXPropertyLabel.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

QVXPropertyLabel::QVXPropertyLabel (QVXProcessorInterface* processorInterface)
    : QVXLabel (processorInterface), QVXValueTreeControlBase (processorInterface)
{
}

QVXPropertyLabel::~QVXPropertyLabel() = default;

void QVXPropertyLabel::updateFromValueTree (const juce::Identifier&)
{
    setText (QVXStringHelpers::convertCase (getCurrentPropertyValue().toString(), textCase), juce::dontSendNotification);
}

void QVXPropertyLabel::editorShown (juce::TextEditor* textEditor)
{
    textEditor->setJustification (getJustificationType());
    textEditor->applyFontToAllText (QVXInterfaceDefines::Fonts::INTERTEXT_SM);
    textEditor->setText (QVXGraphicHelpers::getEscapedMusicNoteString (textEditor->getText()), false);
    juce::Label::editorShown (textEditor);
}

void QVXPropertyLabel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    textWasChanged();
}

void QVXPropertyLabel::textWasChanged()
{
    auto* textEditor = getCurrentTextEditor();
    if (textEditor == nullptr)
        return;
    setText (QVXStringHelpers::convertCase (textEditor->getText(), textCase), juce::dontSendNotification);
    setCurrentPropertyValue (juce::var (getText()));
}
