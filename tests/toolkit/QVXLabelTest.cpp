/*
 * Checks what a label shows and how it paints: its display text, its colour under the mouse, the
 * fitting of a long text, the coloured prefix and the state while editing. The display text is
 * worked out from the label's own text, its public options and, inside a dropdown, the lock state
 * kept in the session. Painting is judged by results, either the recorded glyphs or the pixels of
 * an image, and the components need no window on the desktop. Each body runs through
 * onMessageThread.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXDropdownBase.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/toolkit/QVXLabel.h"
#include "tests/support/QVXGlyphRecorder.h"
#include "tests/support/QVXTestSessionServices.h"
#include "tests/support/QVXToolkitFixture.h"

namespace Colors = QVXInterfaceDefines::Colors;

using QVXLabelTest = QVXToolkitFixture;

// getDisplayText derives its result and leaves the stored text alone, but the prefix member itself
// reads in upper case after the call. The prefix is not part of the returned text.
TEST_F (QVXLabelTest, StripStringsAreRemovedAndTheRestTrimmedPrefixAndTextTurnUpperCase)
{
    onMessageThread ([this]
    {
        QVXLabel label (&services);
        label.setText ("C3 Major", juce::dontSendNotification);
        label.stripStrings.add (" Major");
        EXPECT_EQ (label.getDisplayText(), "C3");

        label.setText ("  Rate Sync ", juce::dontSendNotification);
        // The assignment replaces the earlier list. Taking "Sync" out of "  Rate Sync " leaves "
        // Rate  ", and the trim then gives "Rate".
        label.stripStrings = { "Sync" };
        EXPECT_EQ (label.getDisplayText(), "Rate");

        label.prefixText = "lfo";
        label.upperCase = true;
        EXPECT_EQ (label.getDisplayText(), "RATE");
        EXPECT_EQ (label.prefixText, "LFO");
        EXPECT_EQ (label.getText(), "  Rate Sync ");   // the label's own text is kept
    });
}

// The lock can come from two places, a parameter's key in the session tree or a node property, and
// both must lead to the same brackets. Brackets need a lock and the dropdown's lock option
// together.
TEST_F (QVXLabelTest, LockedValueOfADropdownParentShowsInBracketsOnlyWithTheLockOption)
{
    onMessageThread ([this]
    {
        QVXTestSessionServices model (services);
        auto& session = model.session;

        const juce::Identifier mode ("Mode");
        const auto lockKey = QVXSessionInfo::getParameterLockKey (juce::String (QVXParameters::StringID[6]));

        struct Case { bool byProperty, locked, lockOption, brackets; };
        for (const auto c : { Case { false, false, true, false }, Case { false, true, true, true },
                              Case { false, true, false, false }, Case { true, false, true, false },
                              Case { true, true, true, true },    Case { true, true, false, false } })
        {
            SCOPED_TRACE (testing::Message() << "property " << c.byProperty << " locked " << c.locked << " option " << c.lockOption);
            // The session outlives the rows, so both kinds of lock are cleared first. Otherwise
            // the parameter lock left by the third row would still be set in the property rows and
            // could hide a lookup in the wrong place.
            session.tree.removeProperty (lockKey, nullptr);
            session.setPropertyLocked (3, mode, false);

            QVXDropdownBase dropdown (&services);
            // Declared after the dropdown, so it is destroyed first and takes itself out of a
            // parent that still exists.
            QVXLabel label (&services);
            dropdown.addAndMakeVisible (label);
            dropdown.setShowsLockOption (c.lockOption);
            label.setText ("Sine", juce::dontSendNotification);

            if (c.byProperty)
            {
                dropdown.setNodePropertyID (3, mode);
                // The lock is set after the binding and after the label's text, so the display
                // text has to reflect a lock that changes later.
                session.setPropertyLocked (3, mode, c.locked);
            }
            else
            {
                dropdown.setParameterID (6);
                session.tree.setProperty (lockKey, c.locked, nullptr);
            }

            EXPECT_EQ (label.getDisplayText(), c.brackets ? "[Sine]" : "Sine");
        }

        // A label without a dropdown parent never brackets.
        QVXLabel loose (&services);
        // The last row leaves the node property locked in the session, so the plain text here does
        // not come from the lack of a lock.
        loose.setText ("Sine", juce::dontSendNotification);
        EXPECT_EQ (loose.getDisplayText(), "Sine");
    });
}

// The hover state is passed in as an argument, so no real mouse is needed. The label's text colour
// is left as constructed, which makes MONO_400 the undarkened result.
TEST_F (QVXLabelTest, DarkensUnderTheMouseOnlyWhenItAndItsParentsAreEnabled)
{
    onMessageThread ([this]
    {
        juce::Component parent;
        QVXLabel label (&services);
        parent.addAndMakeVisible (label);
        const auto darker = Colors::MONO_400.darker (0.4f);

        struct Case { bool darken, hover, labelEnabled, parentEnabled; juce::Colour expected; };
        for (const auto& c : { Case { true, true, true, true, darker },
                               Case { true, false, true, true, Colors::MONO_400 },
                               Case { false, true, true, true, Colors::MONO_400 },
                               Case { true, true, false, true, Colors::MONO_400 },
                               Case { true, true, true, false, Colors::MONO_400 } })
        {
            label.darkenOnHover = c.darken;
            label.setEnabled (c.labelEnabled);
            // Disabling the parent does not touch the label's own flag, but JUCE counts a
            // component as enabled only when its parents are too. The last row depends on that.
            parent.setEnabled (c.parentEnabled);
            EXPECT_EQ (label.getDisplayColour (c.hover), c.expected);
        }
    });
}

// Fitting goes in stages: the text is first narrowed, then also made smaller, and only at the
// smallest readable height is it cut and ended with an ellipsis.
TEST_F (QVXLabelTest, AOneLineTextWiderThanTheLabelIsFittedWithinTheReadableLimitsElseEndedWithAnEllipsis)
{
    onMessageThread ([this]
    {
        const juce::Font& font = QVXInterfaceDefines::Fonts::INTERTEXT_SM;   // 10 points
        const juce::String text ("Band Pass");
        // The widths below are chosen against this measure. If the font or its kerning changes,
        // the test stops here and not with a puzzling failure in one of the rows.
        ASSERT_NEAR (font.getStringWidthFloat (text), 54.2f, 0.5f);

        enum class Fit { asIs, narrowed, smaller, ellipsis };
        struct Case { int width; Fit fit; };
        // Against 54.2 the widths are about 1.11, 0.96, 0.76 and 0.55 of the text, before any
        // border the label keeps.
        for (const auto c : { Case { 60, Fit::asIs }, Case { 52, Fit::narrowed }, Case { 41, Fit::smaller }, Case { 30, Fit::ellipsis } })
        {
            SCOPED_TRACE (c.width);
            QVXLabel label (&services);
            label.setFont (font);
            label.setText (text, juce::dontSendNotification);
            label.setBounds (0, 0, c.width, 23);

            juce::String drawn;
            // If nothing were painted, the checks in this loop would not run at all; the
            // comparison of the drawn text after it catches that case.
            for (const auto& glyph : QVXGlyphRecorder::paintWithoutCaches (label, 1.0f))
            {
                drawn += static_cast<juce::juce_wchar> (glyph.code);
                EXPECT_TRUE (label.getLocalBounds().toFloat().contains (glyph.ink)) << glyph.ink.toString();

                const auto points = glyph.font.getHeightInPoints(), narrowing = glyph.font.getHorizontalScale();
                // Both sides are truth values, so this works in both directions: the height is
                // unchanged for the first two stages and must differ for the other two.
                EXPECT_EQ (points == font.getHeightInPoints(), c.fit == Fit::asIs || c.fit == Fit::narrowed) << points;
                // Only the untouched text has a scale of 1, so a text made smaller stays narrowed
                // as well.
                EXPECT_EQ (narrowing == 1.0f, c.fit == Fit::asIs) << narrowing;
                EXPECT_GE (points, QVXGraphicHelpers::minimumFittedPointHeight - 1.0e-3f);
                EXPECT_GE (narrowing, QVXGraphicHelpers::minimumFittedHorizontalScale - 1.0e-3f);
                // Reads as "if cut, then at the minimum height": a text may lose letters only when
                // it cannot shrink further.
                EXPECT_TRUE (c.fit != Fit::ellipsis || std::abs (points - QVXGraphicHelpers::minimumFittedPointHeight) < 1.0e-3f) << points;
            }

            // Whole, or a start of it followed by an ellipsis: no letter is cut.
            const auto ellipsis = juce::String::charToString (0x2026);
            if (c.fit == Fit::ellipsis)
            {
                // More than one character means that at least one letter stands before the
                // ellipsis.
                EXPECT_TRUE (drawn.endsWith (ellipsis) && drawn.length() > 1) << drawn;
                EXPECT_TRUE (juce::String ("BandPass").startsWith (drawn.dropLastCharacters (1))) << drawn;
            }
            else
            {
                // The space in "Band Pass" is not among the recorded glyphs, so the words are
                // joined here.
                EXPECT_EQ (drawn, "BandPass");
            }
        }
    });
}

TEST_F (QVXLabelTest, PrefixIsDrawnInItsOwnColourBeforeTheValue)
{
    onMessageThread ([this]
    {
        QVXLabel label (&services);
        label.setBounds (0, 0, 160, 20);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setText ("ABC", juce::dontSendNotification);
        label.textColour = juce::Colour (0xFF00FF00);
        label.prefixText = "XYZ";
        label.prefixColour = juce::Colour (0xFFFF0000);

        juce::Image image (juce::Image::ARGB, 160, 20, true);
        {
            juce::Graphics g (image);
            label.paint (g);
        }

        // Leftmost ink red (the prefix), rightmost green (the value).
        int firstRedX = -1, lastGreenX = -1, lastRedX = -1;
        // Columns are the outer loop, so the first red hit is the leftmost one and the last
        // assignments keep the rightmost. Faint edge pixels and mixed colours are skipped by the
        // limits on alpha, red and green.
        for (int x = 0; x < 160; ++x)
            for (int y = 0; y < 20; ++y)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() < 128)
                    continue;
                if (p.getRed() > 128 && p.getGreen() < 64) { if (firstRedX < 0) firstRedX = x; lastRedX = x; }
                if (p.getGreen() > 128 && p.getRed() < 64) lastGreenX = x;
            }

        ASSERT_GE (firstRedX, 0);
        ASSERT_GE (lastGreenX, 0);
        // Compares the right edges of the two inks: the value has to reach further right than the
        // prefix.
        EXPECT_LT (lastRedX, lastGreenX);
    });
}

TEST_F (QVXLabelTest, WhileEditingOnlyTheEditorIsDrawnOnADarkPillInTheLightTextColour)
{
    onMessageThread ([this]
    {
        juce::Component window;
        QVXLabel label (&services);
        window.addAndMakeVisible (label);
        window.setBounds (0, 0, 120, 30);
        label.setBounds (0, 0, 120, 24);
        label.setText ("Sine", juce::dontSendNotification);
        label.setEditable (true);
        label.showEditor();

        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), Colors::MONO_000);
        // The editor is a child of the label, so its bounds are in the label's coordinates and
        // must fill it exactly.
        EXPECT_EQ (editor->getBounds(), label.getLocalBounds());
        EXPECT_FALSE (editor->isPopupMenuEnabled());

        juce::Image labelOnly (juce::Image::ARGB, 120, 24, true);
        {
            juce::Graphics g (labelOnly);
            label.paint (g);
        }
        // paint draws the label alone and not its children, so an empty image shows that the
        // label's text does not appear behind the editor.
        EXPECT_TRUE (opaqueBounds (labelOnly).isEmpty());

        juce::Image background (juce::Image::ARGB, 120, 24, true);
        {
            juce::Graphics g (background);
            // Called directly to get the background without the editor's text, which could cover
            // the pixel read at the centre.
            label.getLabelLookAndFeel().fillTextEditorBackground (g, 120, 24, *editor);
        }
        EXPECT_EQ (background.getPixelAt (60, 12), Colors::MONO_800);
        EXPECT_EQ (background.getPixelAt (0, 0).getAlpha(), 0);   // a pill: the corners stay clear

        // Closes the editor while the label and its parent still exist, discarding its contents.
        // The editor pointer must not be used after this.
        label.hideEditor (true);
    });
}
