#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

#include <limits>

/** The changelog of an offered update inside its notice card: the text file the update check stored
    for that version, laid out once (version headings large, other lines small) in a viewport with a
    thin vertical scroll bar. Reads only from the version folder the update check accepts, so a version
    text from the server never names a file outside the updates folder. Message thread. */
class QVXChangelogViewport : public QVXComponent
{
public:
    QVXChangelogViewport (QVXProcessorInterface* processorInterface, juce::String offeredVersion);
    ~QVXChangelogViewport() override;

    /** Builds the text the first time the file is there (a missing file is looked for again at the
        next paint); draws nothing itself. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The file shown: Changelog.txt in the checked version folder; an invalid file for a version the
        update check refuses. */
    static juce::File getChangelogFile (const juce::String& version);
    /** The laid-out text of the file: trimmed, each CR turned into a line feed, headings (a trimmed
        line of digits and dots holding a dot) in the large font after one extra empty line. A line
        holding a word wider than lineWidth in its font (an address) is broken into lines no wider,
        the word at its separators or, where none serves, anywhere (QVXGraphicHelpers::wrapText),
        each piece keeping the line's indent; the others are left for the layout to wrap between words. */
    static juce::AttributedString buildChangelogText (const juce::String& fileText,
                                                      float lineWidth = std::numeric_limits<float>::max());
    /** The laid-out text of the version's stored file (buildChangelogText, lines no wider than
        lineWidth); empty when the file is missing, unreadable or not valid UTF-8 (the file lies in
        the user's folder: it may be damaged). */
    static juce::AttributedString readChangelog (const juce::String& version, float lineWidth = std::numeric_limits<float>::max());
    /** True for a line that is a version heading. */
    static bool isHeading (const juce::String& line);

    /** The content inside the viewport: the laid-out text, 14 pixels from its left edge. */
    class ChangelogComponent : public juce::Component
    {
    public:
        ChangelogComponent();
        ~ChangelogComponent() override;
        void paint (juce::Graphics& g) override;

        juce::TextLayout layout;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangelogComponent)
    };

    const ChangelogComponent& getContent() const noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    void _buildText();

    juce::String offeredVersion;
    juce::Viewport viewport;
    ChangelogComponent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXChangelogViewport)
};
