/*
 * Finds the stored changelog of one version, turns its text into styled lines and shows them in a
 * scrolling viewport. Painting drives the work: while the content's layout holds no lines, a paint
 * calls _buildText(), which locates the file, reads and lays out its text and sizes the content to
 * fit. The layout is thus both the result and the mark that the work is done. The static functions
 * need no component and form the chain from version to file to styled text.
 */
#include "framework/ui/views/QVXChangelogViewport.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXSafeText.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"

namespace
{
constexpr int SCROLL_BAR_THICKNESS = 4;
constexpr float TEXT_INSET = 14.0f;
// Text starts 14 pixels in, so this leaves 21 free at the content's right. A view 300 wide has
// content 296 wide and lines of 261, running from 14 to 275.
constexpr int LINE_WIDTH_MARGIN = 35;
constexpr int BOTTOM_PADDING = 16;
} // namespace

QVXChangelogViewport::QVXChangelogViewport (QVXProcessorInterface* processorInterface, juce::String version)
    : QVXComponent (processorInterface),
      offeredVersion (std::move (version))
{
    // False keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, true, false);
    QVXGraphicHelpers::setPresetScrollBarStyle (viewport);
    addAndMakeVisible (viewport);
}

QVXChangelogViewport::~QVXChangelogViewport() = default;

juce::File QVXChangelogViewport::getChangelogFile (const juce::String& version)
{
    if (const auto folder = QVXCheckForUpdateJob::getVersionFolder (version))
        return folder->getChildFile ("Changelog.txt");

    return {};
}

juce::AttributedString QVXChangelogViewport::readChangelog (const juce::String& version, float lineWidth)
{
    return buildChangelogText (QVXSafeText::loadFile (getChangelogFile (version)).value_or (juce::String()), lineWidth);
}

bool QVXChangelogViewport::isHeading (const juce::String& line)
{
    // The dot test also keeps blank lines out, since containsOnly() is true for an empty string.
    // "1.2.0" passes; "2024" and "v1.2" do not.
    const auto trimmed = line.trim();
    return trimmed.containsChar ('.') && trimmed.containsOnly ("0123456789.");
}

juce::AttributedString QVXChangelogViewport::buildChangelogText (const juce::String& fileText, float lineWidth)
{
    // JUCE's layout breaks a line only between words: a word wider than the line (an address)
    // would run past the card's edge and be cut inside a letter. Such a line is broken here.
    const auto fitted = [lineWidth] (const juce::String& line, const juce::Font& font)
    {
        const auto widthOf = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };
        const auto words = line.trimStart();
        const auto indent = line.dropLastCharacters (words.length());

        // One word that is too wide gets the whole line rewrapped, at the width left beside the
        // indent: with lines of 261 and an indent 10 wide, the pieces may take 251.
        for (const auto& word : juce::StringArray::fromTokens (words, " \t", {}))
            if (widthOf (word) > lineWidth)
                return indent + QVXGraphicHelpers::wrapText (words, lineWidth - widthOf (indent), widthOf).joinIntoString ("\n" + indent);

        return line;
    };

    juce::StringArray lines;
    lines.addLines (fileText.trim().replace ("\r", "\n"));

    const juce::Font& large = QVXInterfaceDefines::Fonts::INTERTEXT_LG;
    const juce::Font& small = QVXInterfaceDefines::Fonts::INTERTEXT_SM;

    juce::AttributedString text;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        if (isHeading (line))
        {
            if (i > 0)
                text.append ("\n", small);

            text.append (fitted (line.trim(), large) + "\n", large);
        }
        else
        {
            text.append (fitted (line, small) + "\n", small);
        }
    }

    // Colours only the text appended so far, so it has to follow the loop.
    text.setColour (QVXInterfaceDefines::Colors::MONO_100);
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    return text;
}

void QVXChangelogViewport::paint (juce::Graphics&)
{
    if (content.layout.getNumLines() > 0)
        return;

    _buildText();
}

void QVXChangelogViewport::_buildText()
{
    const auto file = getChangelogFile (offeredVersion);
    if (! file.existsAsFile())
        return;  // not stored yet: the next paint looks again

    // The width is read once, at the build, and resized() does not lay the text out again, so the
    // component needs its final width before a paint finds the file.
    const auto width = getWidth() - SCROLL_BAR_THICKNESS;
    const auto lineWidth = static_cast<float> (width - LINE_WIDTH_MARGIN);

    content.layout.createLayout (readChangelog (offeredVersion, lineWidth), lineWidth);
    content.setBounds (content.getX(), content.getY(), width,
                       juce::roundToInt (content.layout.getHeight()) + BOTTOM_PADDING);
    content.setVisible (true);
}

void QVXChangelogViewport::resized()
{
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
QVXChangelogViewport::ChangelogComponent::ChangelogComponent() = default;
QVXChangelogViewport::ChangelogComponent::~ChangelogComponent() = default;

void QVXChangelogViewport::ChangelogComponent::paint (juce::Graphics& g)
{
    // The layout is justified top left, so the rectangle's origin alone places it; reaching 14
    // pixels past the right edge shifts nothing.
    layout.draw (g, juce::Rectangle<float> (TEXT_INSET, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight())));
}
