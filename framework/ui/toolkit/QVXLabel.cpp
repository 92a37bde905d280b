/*
 * Draws a one-line label whose text is cleaned up just before painting, and styles the inline
 * editor that takes its place while the user types. Each paint first asks for the display text and
 * colour, then either draws prefix and text together with word wrap, or measures the text and has
 * QVXGraphicHelpers narrow, shrink and finally ellipsise it. The label owns its look-and-feel,
 * which supplies the editor's background and caret.
 */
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

// The corner radius defaults to half the height, so a 24 pixel high editor gets fully round ends
// of radius 12. The shadows are rendered after the fill because they lie on top of it.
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

// Ownership passes to the calling text editor, which deletes the caret.
juce::CaretComponent* QVXLabel::QVXLabelLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, Colors::MONO_200);
    return caret;
}

// A default juce::Colour is fully transparent, so a prefix takes up room but stays invisible until
// prefixColour is set. The transparent highlight makes selected text look like the rest.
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

    // The painted image is cached, so a change to anything paint reads shows only after a repaint.
    setBufferedToImage (true);
    setFont (Fonts::INTERTEXT_SM);
    setJustificationType (juce::Justification::centred);
    setLookAndFeel (labelLookAndFeel.get());
}

QVXLabel::~QVXLabel()
{
    // The base Label outlives this class's members and would otherwise keep a pointer to the
    // destroyed look-and-feel.
    setLookAndFeel (nullptr);
    stripStrings.clear();
}

// Strips run in order, before the brackets are added: "Osc Level" with the strip "Osc" becomes
// "Level", then "[Level]" if the direct parent asks for it, then "[LEVEL]" in upper case.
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
        // This changes the member itself, so paint has to call this method before it reads
        // prefixText.
        prefixText = prefixText.toUpperCase();
        text = text.toUpperCase();
    }

    return text;
}

juce::Colour QVXLabel::getDisplayColour (bool mouseIsOver) const
{
    // Darkening by 0.4 divides each colour channel by 1.4, so 200 becomes about 142.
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

    if (prefixText.isNotEmpty())
    {
        auto string = QVXGraphicHelpers::escapeMusicalNotes (prefixText, labelFont, prefixColour);
        string.append ("  ");
        string.append (QVXGraphicHelpers::escapeMusicalNotes (text, labelFont, colour));
        string.setWordWrap (juce::AttributedString::byWord);
        string.setJustification (getJustificationType());
        string.draw (g, getLocalBounds().toFloat());
        return;
    }

    // One line, fitted to the label within the readable limits, and ended with an ellipsis only
    // where even those are too wide: never cut off inside a letter at the label's edge.
    const auto lineIn = [&colour] (const juce::String& line, const juce::Font& lineFont)
    {
        auto string = QVXGraphicHelpers::escapeMusicalNotes (line, lineFont, colour);
        string.setWordWrap (juce::AttributedString::none);
        return string;
    };
    // Measures through the same layout as the drawing, accidentals' font included, at a width too
    // large to constrain it. Empty text gives 0, which leaves the font unchanged.
    const auto widthOf = [&lineIn] (const juce::String& line, const juce::Font& lineFont)
    {
        juce::TextLayout layout;
        layout.createLayout (lineIn (line, lineFont), 1.0e6f);
        return layout.getNumLines() > 0 ? layout.getLine (0).getLineBoundsX().getLength() : 0.0f;
    };

    auto area = getLocalBounds().toFloat();
    auto string = lineIn (text, labelFont);

    if (widthOf (text, labelFont) > area.getWidth())
    {
        // The margin is taken only from text that is too wide, and capped at half the width so the
        // area never turns negative. With a margin of 4, a 100 pixel label leaves 92 for a text of
        // 120: the ratio 0.77 is below the 0.85 limit, so the font is narrowed to 0.85 and 12
        // points drop to about 10.8.
        area = area.reduced (juce::jmin (textMargin, area.getWidth() / 2.0f), 0.0f);
        const auto fitted = QVXGraphicHelpers::fitFontToWidth (labelFont, area.getWidth(), [&] (const juce::Font& f) { return widthOf (text, f); });
        string = lineIn (QVXGraphicHelpers::ellipsise (text, area.getWidth(), [&] (const juce::String& line) { return widthOf (line, fitted); }), fitted);
    }

    string.setJustification (getJustificationType());
    string.draw (g, area);
}

// JUCE also calls this when it opens the editor, which is how a new editor gets its styling.
void QVXLabel::resized()
{
    auto* inlineEditor = getCurrentTextEditor();
    if (inlineEditor == nullptr)
        return;

    inlineEditor->setColour (juce::TextEditor::textColourId, Colors::MONO_000);
    inlineEditor->setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    inlineEditor->setColour (juce::TextEditor::highlightedTextColourId, Colors::MONO_000);
    inlineEditor->setFont (getFont());
    // setFont affects only text entered later; this restyles what the editor already holds.
    inlineEditor->applyFontToAllText (getFont());
    if (inlineEditor->getLeftIndent() != 0 || inlineEditor->getTopIndent() != 0)
        inlineEditor->setIndents (0, 0);
    inlineEditor->setBounds (0, 0, getWidth(), getHeight());
    inlineEditor->setPopupMenuEnabled (false);
}
