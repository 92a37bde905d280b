#include "framework/ui/toolkit/QVXLabel.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/toolkit/QVXLockBracketSource.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
    namespace Fonts = QVXInterfaceDefines::Fonts;

    bool isEnabledWithParents (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isEnabled())
                return false;
        return true;
    }
} // namespace

void QVXLabel::QVXLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! drawEditorBackground)
        return;

    shadows.setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (16));
    const auto corner = useCustomCornerRadius ? customCornerRadius : (float) height / 2.0f;

    juce::Path pill;
    pill.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
    g.setColour (Colors::MONO_800);
    g.fillPath (pill);
    shadows.renderForPath (g, editor.getLocalBounds(), pill);
}

juce::CaretComponent* QVXLabel::QVXLabelLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, Colors::MONO_200);
    return caret;
}

QVXLabel::QVXLabel (QVXProcessorInterface* processorInterface)
    : juce::Label ({}, {}),
      QVXProcessorAccess (processorInterface),
      textColour (Colors::MONO_400),
      prefixColour (juce::Colour()),
      labelLookAndFeel (std::make_unique<QVXLabelLookAndFeel> (processorInterface))
{
    labelLookAndFeel->setColour (juce::TextEditor::textColourId, Colors::MONO_400);
    labelLookAndFeel->setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    labelLookAndFeel->setColour (juce::TextEditor::highlightedTextColourId, Colors::MONO_400);

    setBufferedToImage (true);
    setFont (Fonts::INTERTEXT_SM);
    setJustificationType (juce::Justification::centred);
    setLookAndFeel (labelLookAndFeel.get());
}

QVXLabel::~QVXLabel()
{
    setLookAndFeel (nullptr);
    stripStrings.clear();
}

juce::String QVXLabel::getDisplayText()
{
    auto text = getText();

    for (const auto& strip : stripStrings)
        text = text.replace (strip, {}).trim();

    if (auto* source = dynamic_cast<const QVXLockBracketSource*> (getParentComponent()))
        if (source->shouldBracketLabelText())
            text = "[" + text + "]";

    if (upperCase)
    {
        prefixText = prefixText.toUpperCase();
        text = text.toUpperCase();
    }

    return text;
}

juce::Colour QVXLabel::getDisplayColour (bool mouseIsOver) const
{
    if (darkenOnHover && mouseIsOver && isEnabledWithParents (*this))
        return textColour.darker (0.4f);

    return textColour;
}

void QVXLabel::paint (juce::Graphics& g)
{
    const auto text = getDisplayText();
    const auto colour = getDisplayColour (isMouseOver (true));

    if (isBeingEdited())
        return;

    const auto labelFont = getFont();
    auto string = QVXGraphicHelpers::escapeMusicalNotes (text, labelFont, colour);

    if (prefixText.isNotEmpty())
    {
        auto combined = QVXGraphicHelpers::escapeMusicalNotes (prefixText, labelFont, prefixColour);
        combined.append ("  ");
        combined.append (string);
        string = combined;
        string.setWordWrap (juce::AttributedString::byWord);
    }
    else
    {
        string.setWordWrap (juce::AttributedString::none);
    }

    string.setJustification (getJustificationType());
    string.draw (g, getLocalBounds().toFloat());
}

void QVXLabel::resized()
{
    auto* inlineEditor = getCurrentTextEditor();
    if (inlineEditor == nullptr)
        return;

    inlineEditor->setColour (juce::TextEditor::textColourId, Colors::MONO_000);
    inlineEditor->setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    inlineEditor->setColour (juce::TextEditor::highlightedTextColourId, Colors::MONO_000);
    inlineEditor->setFont (getFont());
    inlineEditor->applyFontToAllText (getFont());
    if (inlineEditor->getLeftIndent() != 0 || inlineEditor->getTopIndent() != 0)
        inlineEditor->setIndents (0, 0);
    inlineEditor->setBounds (0, 0, getWidth(), getHeight());
    inlineEditor->setPopupMenuEnabled (false);
}
