/*
 * Paints buttons off screen in one style after another and checks the resulting pixels, plus the
 * toggling and hit area of real presses. Most tests build a button with makeButton, paint it
 * through paintIn or paintStyle for a chosen mix of toggle, hover and press, then compare one
 * probe pixel, the ink's bounds or the whole image. Expected colours sit in tables of StateCase
 * rows, so a new state is usually a new row. The work that touches components runs inside
 * onMessageThread, and lambdas that capture local tables by reference depend on it finishing
 * before the test body goes on.
 */
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXFlatButtonStyles.h"
#include "framework/ui/controls/QVXPopupButtonStyles.h"
#include "framework/ui/controls/QVXTabButtonStyles.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXProjectAssertions.h"

using namespace QVXButtonTestHelpers;
namespace C = QVXInterfaceDefines::Colors;

namespace
{
    // One row of an expectation table. The three flags feed the paint, name only labels a failure,
    // and expected is read by the test itself, so callers that just want an image may leave it as
    // {}.
    struct StateCase { const char* name; bool on; bool highlighted; bool down; juce::Colour expected; };

    /** The opaque colour, whatever the pixel's coverage. */
    juce::Colour opaque (juce::Colour c) { return c.withAlpha (static_cast<juce::uint8> (255)); }

    /** The bounds of the pixels more than faintly opaque. */
    juce::Rectangle<int> inkBounds (const juce::Image& image)
    {
        // Starts empty, takes the first inked pixel as a 1 by 1 rectangle, then grows by union
        // with each later one. An image with no pixel above alpha 64 gives an empty rectangle,
        // which the test for a missing icon relies on. The threshold keeps faint antialiased
        // fringes from widening the result.
        juce::Rectangle<int> bounds;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        return bounds;
    }
} // namespace

class QVXButtonStylesTest : public QVXControlsFixture
{
protected:
    // The caller owns the button, which has no parent until a test adds one. The style is chosen
    // last, once size and visibility are in place.
    std::unique_ptr<QVXButton> makeButton (QVXButtonStyle style, int w, int h)
    {
        auto button = std::make_unique<QVXButton> (&services);
        button->setBounds (0, 0, w, h);
        button->setVisible (true);
        button->setButtonStyle (style);
        return button;
    }

    // Only the toggle state is stored on the button; hover and press go to paintStyle as
    // arguments. The toggle therefore carries over to the next direct paintStyle call on the same
    // button. Notifications are off, so setting up a case does not trigger click handling.
    juce::Image paintIn (QVXButton& button, const StateCase& c)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        return paintStyle (button, c.highlighted, c.down);
    }
};

TEST_F (QVXButtonStylesTest, EveryStyleConstructsAndPaintsInEveryStateWithoutAnAssertion)
{
    // Capturing has to start before the first button is built, so that assertion text printed by
    // constructors is caught as well as text printed by painting.
    testing::internal::CaptureStderr();
    onMessageThread ([this]
    {
        // Declared outside the loops so that it outlives each button; a button leaves its parent
        // when it is destroyed at the end of its pass.
        juce::Component parent;
        for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
        {
            SCOPED_TRACE (testing::Message() << "style " << value);
            // The zero size drives each look through its layout arithmetic with no room at all,
            // where divisions or negative rectangles would trip an assertion.
            for (const auto size : { juce::Point<int> (120, 32), juce::Point<int> (0, 0) })
            {
                auto button = makeButton (static_cast<QVXButtonStyle> (value), size.x, size.y);
                parent.addAndMakeVisible (*button);
                // The line break sends looks that split their text down the two-line path; others
                // just receive a string containing a newline.
                button->setButtonText ("Tone\nDepth");
                // The byte count comes from sizeof, so squareIcon must stay an array: with a
                // pointer, sizeof would measure the pointer. Both icon slots are filled so that
                // looks with a second icon have something to draw.
                button->getStyle()->primaryIcon.setData (squareIcon, sizeof (squareIcon) - 1);
                button->getStyle()->secondIcon.setData (squareIcon, sizeof (squareIcon) - 1);
                EXPECT_EQ (static_cast<int> (button->getButtonStyle()), value);

                // Two toggle states times three hover and press pairs give six paints for each
                // size. A press is paired with hover here, as it is with a real mouse.
                for (const bool on : { false, true })
                    for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
                    {
                        button->setToggleState (on, juce::dontSendNotification);
                        paintStyle (*button, highlighted, down);
                    }
                // Disabling the parent makes the button report itself disabled too, which reaches
                // the disabled look without touching the button's own flag.
                parent.setEnabled (false);
                paintStyle (*button, false, false);
                juce::Image whole (juce::Image::ARGB, 200, 60, true);
                juce::Graphics g (whole);
                parent.setBounds (0, 0, 200, 60);
                parent.paintEntireComponent (g, true);   // the button's own path, at its lowered opacity
                // The parent is shared by later passes, so it must be enabled again or the next
                // button would be painted disabled in all its states.
                parent.setEnabled (true);
            }
        }
    });
    // Ends the capture and returns everything written since it began. It must be called even when
    // nothing was printed, since GoogleTest allows one stderr capture at a time.
    const auto output = juce::String (testing::internal::GetCapturedStderr());
    EXPECT_FALSE (output.contains ("Assertion failure")) << output;
    EXPECT_TRUE (qvxProjectAssertions (output).isEmpty());
}

TEST_F (QVXButtonStylesTest, IconStylesColourTheIconByState)
{
    struct StyleCases { QVXButtonStyle style; std::vector<StateCase> cases; };
    // FlatSVG expects the same colour for off pressed as for off hover, while FlatSVGAlt expects
    // YELLOW_200 for a press in both toggle states. The pressed rows are what tell the two looks
    // apart on reading the press.
    const StyleCases table[] {
        { QVXButtonStyle::FlatSVG, { { "off", false, false, false, C::MONO_000 }, { "off hover", false, true, false, C::MONO_300 },
                                     { "on", true, false, false, C::MONO_400 }, { "on hover", true, true, false, C::PURPS_200 },
                                     { "off pressed", false, true, true, C::MONO_300 } } },   // the press is not read
        { QVXButtonStyle::FlatSVGAlt, { { "off", false, false, false, C::MONO_100 }, { "off hover", false, true, false, C::MONO_300 },
                                        { "on", true, false, false, C::YELLOW_100 }, { "on hover", true, true, false, C::YELLOW_200 },
                                        { "off pressed", false, true, true, C::YELLOW_200 }, { "on pressed", true, true, true, C::YELLOW_200 } } },
        { QVXButtonStyle::NeumorphicSVG, { { "off", false, false, false, C::MONO_000 }, { "on hover", true, true, false, C::MONO_000 },
                                           { "on pressed", true, true, true, C::MONO_000 } } },   // no colours set: white always
    };
    onMessageThread ([&]
    {
        for (const auto& row : table)
        {
            // One button serves all the cases of its style, so a colour left over from the
            // previous state would show up as a failure in the next one.
            auto button = makeButton (row.style, 40, 40);
            button->getStyle()->primaryIcon.setData (squareIcon, sizeof (squareIcon) - 1);
            for (const auto& c : row.cases)
            {
                SCOPED_TRACE (testing::Message() << "style " << static_cast<int> (row.style) << " " << c.name);
                // The probe is the centre of the 40 by 40 button, which the square icon has to
                // cover for the colour to be its fill.
                EXPECT_TRUE (closeColour (paintIn (*button, c).getPixelAt (20, 20), c.expected));
            }
        }

        // Without icon data the flat icon look draws nothing at all.
        auto bare = makeButton (QVXButtonStyle::FlatSVG, 40, 40);
        // Painted with hover on, so a hover background drawn behind the missing icon would be
        // caught too.
        EXPECT_TRUE (inkBounds (paintStyle (*bare, true, false)).isEmpty());
    });
}

TEST_F (QVXButtonStylesTest, NeumorphicDiscShowsItsBodyAndOutlineByStateAndHover)
{
    struct Case { const char* name; bool on; bool highlighted; bool purpleBody; juce::Colour edge; };
    const Case cases[] {
        { "off", false, false, false, C::MONO_900 }, { "off hover", false, true, false, C::PURPS_200 },
        { "on hover", true, true, true, C::MONO_100 },
    };
    onMessageThread ([&]
    {
        auto button = makeButton (QVXButtonStyle::NeumorphicSVG, 48, 48);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto image = paintIn (*button, { c.name, c.on, c.highlighted, false, {} });
            // A quarter of the way across and halfway down the 48 pixel disc, inside the outline
            // and off its centre.
            const auto body = image.getPixelAt (12, 24);
            // Purple is judged by blue exceeding red by more than 40, not by an exact colour: red
            // 100 with blue 141 counts, blue 140 does not. The comparison with purpleBody makes
            // the grey states fail if they turn purple.
            EXPECT_EQ (body.getBlue() > body.getRed() + 40, c.purpleBody) << body.toDisplayString (true);
            // The top middle pixel is only partly covered by the curved outline, so its alpha is
            // dropped and a wide tolerance of 24 absorbs the blending with what lies beneath.
            EXPECT_TRUE (closeColour (opaque (image.getPixelAt (24, 0)), c.edge, 24));
        }
    });
}

TEST_F (QVXButtonStylesTest, PressedPillShowsThePressedLookOnlyInTheStyleThatReadsThePress)
{
    onMessageThread ([this]
    {
        auto pill = makeButton (QVXButtonStyle::NeumorphicText, 80, 24);
        const auto onPressed = paintIn (*pill, { "", true, true, true, {} });
        EXPECT_TRUE (sameImage (onPressed, paintIn (*pill, { "", false, true, true, {} })));   // pressed whatever the state
        // Same toggle and hover, only the press differs, so a difference here can come from the
        // press alone.
        EXPECT_FALSE (sameImage (onPressed, paintIn (*pill, { "", true, true, false, {} })));

        auto red = makeButton (QVXButtonStyle::NeumorphicTextRed, 80, 24);
        // The opposite expectation: with toggle and hover equal, adding the press must leave the
        // image unchanged.
        EXPECT_TRUE (sameImage (paintIn (*red, { "", true, true, true, {} }), paintIn (*red, { "", true, true, false, {} })));
    });
}

TEST_F (QVXButtonStylesTest, TextStyleColoursItsTextByStateSplitsTwoLinesAndTurns)
{
    const StateCase cases[] {
        { "off", false, false, false, C::MONO_100 }, { "off hover", false, true, false, C::MONO_300 },
        { "on", true, false, false, C::PURPS_200 },  { "on hover", true, true, false, C::PURPS_100 },
        { "on pressed", true, true, true, C::PURPS_100 },
    };
    onMessageThread ([&]
    {
        auto button = makeButton (QVXButtonStyle::TextOne, 120, 40);
        button->setButtonText ("HELLO");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Glyph edges are antialiased, so the ink colour is compared with its alpha forced to
            // full.
            EXPECT_TRUE (closeColour (opaque (inkColour (paintIn (*button, c))), c.expected, 4));
        }

        button->setButtonText ("A\nB");
        // The toggle is still on from the last case. Both this image and the one with the other
        // line ending are painted in that state, so they can be compared directly.
        const auto twoLines = paintStyle (*button, false, false);
        EXPECT_TRUE (hasInk (twoLines, { 0, 0, 120, 16 }));
        // Rows 17 to 22 straddle the middle of the 40 pixel height, where a single centred line
        // would fall. Ink above and below but none here shows that the text was split.
        EXPECT_FALSE (hasInk (twoLines, { 0, 17, 120, 6 }));   // nothing on the middle line
        EXPECT_TRUE (hasInk (twoLines, { 0, 24, 120, 16 }));
        // A carriage return plus newline must count as one break; treating it as two would move
        // the lines and change the image.
        button->setButtonText ("A\r\nB");
        EXPECT_TRUE (sameImage (twoLines, paintStyle (*button, false, false)));

        auto turned = makeButton (QVXButtonStyle::TextOne, 24, 120);
        turned->setButtonText ("TURNED");
        dynamic_cast<QVXBS_TextOne*> (turned->getStyle())->turnedText = true;
        const auto ink = inkBounds (paintStyle (*turned, false, false));
        // Ink 10 pixels wide would have to be at least 21 high to pass, which a horizontal word in
        // a 24 pixel wide button cannot manage.
        EXPECT_GT (ink.getHeight(), 2 * ink.getWidth());   // the line runs upright
    });
}

TEST_F (QVXButtonStylesTest, NoticeCardButtonStaysMomentaryAndFillsByHover)
{
    onMessageThread ([this]
    {
        auto button = makeButton (QVXButtonStyle::ActionableIssuePanelButton, 100, 30);
        button->setButtonText ("Dismiss");
        // The click that follows must leave the toggle off, unlike the styles in the last test,
        // which flip on each press.
        EXPECT_FALSE (button->getClickingTogglesState());
        click (*button);
        EXPECT_FALSE (button->getToggleState());

        struct Case { const char* name; bool highlighted; bool down; juce::Colour fill; };
        // The press row expects the hover fill, so pressing adds no fill colour of its own.
        for (const auto& c : { Case { "idle", false, false, C::MONO_900 }, Case { "hover", true, false, C::PURPS_200 },
                               Case { "pressed", true, true, C::PURPS_200 } })
        {
            SCOPED_TRACE (c.name);
            EXPECT_TRUE (closeColour (paintStyle (*button, c.highlighted, c.down).getPixelAt (2, 2), c.fill));
        }
    });
}

TEST_F (QVXButtonStylesTest, IconAndTextGroupsPlaceTheTextByItsMeasuredWidth)
{
    // Text widths differ between builds, so the expected left edge comes from the measured width.
    onMessageThread ([this]
    {
        const juce::String text ("Depth");
        auto flat = makeButton (QVXButtonStyle::FlatSVGText, 200, 30);
        flat->setButtonText (text);
        // With no icon width, only the text and a fixed gap of 6 remain in the group, which keeps
        // the expected position simple.
        dynamic_cast<QVXBS_FlatSVGText*> (flat->getStyle())->iconWidth = 0;
        juce::GlyphArrangement flatGlyphs;
        flatGlyphs.addLineOfText (QVXInterfaceDefines::Fonts::INTERTEXT_BASE, text, 0.0f, 0.0f);
        // Measures the whole string, from glyph 0 to the end, and rounds up to whole pixels. The
        // font must be the one the style draws with, or the expected edge shifts.
        const float flatWidth = std::ceil (flatGlyphs.getBoundingBox (0, -1, true).getWidth());
        // The group of gap plus text is centred and the text starts after the gap. For a measured
        // width of 40: (200 - 6 - 40) / 2 + 6 = 83, so ink may begin between 81 and 85.
        EXPECT_NEAR (inkBounds (paintStyle (*flat, false, false)).getX(), (200.0f - 6.0f - flatWidth) / 2.0f + 6.0f, 2.0f);

        auto centred = makeButton (QVXButtonStyle::VantorTextAndSVGCentered, 200, 30);
        centred->setButtonText (text);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (QVXInterfaceDefines::Fonts::INTERTEXT_SM, text, 0.0f, 0.0f);
        const float width = std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
        // Same idea with 7 pixels ahead of the text, kept although no icon was given: a width of
        // 40 yields (200 - 47) / 2 + 7 = 83.5.
        EXPECT_NEAR (inkBounds (paintStyle (*centred, false, false)).getX(), (200.0f - (width + 7.0f)) / 2.0f + 7.0f, 2.0f);
    });
}

TEST_F (QVXButtonStylesTest, BrowserAndTabStylesPaintEachStateInTheirOwnColours)
{
    // One pixel per state where the look puts a fill, an outline or a recoloured icon; transparent where
    // a state draws nothing there. Press-aware looks follow the press, the others ignore it.
    const juce::Colour none = juce::Colours::transparentBlack;
    // The probe is in button coordinates and belongs to the row's width and height, so changing a
    // size means choosing the probe again. The tab value is read only for the two styles that have
    // a tabPosition.
    struct Row { QVXButtonStyle style; int w, h, tab; juce::Point<int> probe; std::vector<StateCase> cases; };
    // Several pressed rows expect the hover colour of the opposite toggle state, as if the click
    // had already landed: PresetBrowserTag on pressed is MONO_400, its off hover colour, and off
    // pressed is PURPS_200, its on hover colour. VerticalPill follows the same pattern.
    // MiniRadioWithText instead keeps its plain on colour when pressed without hover.
    const Row table[] {
        { QVXButtonStyle::CheckBox, 80, 24, 0, { 8, 5 },   // the box above its check
          { { "off", false, false, false, C::MONO_100 }, { "off hover", false, true, false, C::MONO_300 },
            { "on", true, false, false, C::PURPS_200 }, { "on hover", true, true, false, C::PURPS_100 },
            { "off pressed", false, false, true, C::MONO_300 } } },
        { QVXButtonStyle::PresetBrowserTag, 60, 20, 0, { 30, 3 },
          { { "off", false, false, false, C::MONO_200 }, { "off hover", false, true, false, C::MONO_400 },
            { "on", true, false, false, C::BLUE_300 }, { "on hover", true, true, false, C::PURPS_200 },
            { "on pressed", true, true, true, C::MONO_400 }, { "off pressed", false, true, true, C::PURPS_200 } } },
        { QVXButtonStyle::PresetBrowserRow, 200, 28, 0, { 100, 14 },
          { { "off", false, false, false, none }, { "off hover", false, true, false, C::MONO_800 } } },
        { QVXButtonStyle::PackBrowserRow, 220, 42, 0, { 110, 0 },   // the outline's outer edge
          { { "off", false, false, false, C::MONO_600 }, { "off hover", false, true, false, C::PURPS_200 },
            { "on", true, false, false, C::MONO_100 }, { "on pressed", true, true, true, C::MONO_100 } } },
        { QVXButtonStyle::VerticalPill, 24, 90, 0, { 12, 0 },
          { { "off", false, false, false, C::MONO_500 }, { "off hover", false, true, false, C::MONO_700 },
            { "on", true, false, false, C::PURPS_200 }, { "on hover", true, true, false, C::PURPS_100 },
            { "off pressed", false, true, true, C::PURPS_100 }, { "on pressed", true, true, true, C::MONO_700 } } },
        { QVXButtonStyle::MiniRadioWithText, 80, 20, 0, { 4, 10 },   // the dot's centre: filled only when on
          { { "off", false, false, false, none }, { "on", true, false, false, C::PURPS_200 },
            { "on hover", true, true, false, C::PURPS_100 }, { "on pressed", true, false, true, C::PURPS_200 } } },
        { QVXButtonStyle::ZorrelMBWidgetTab, 80, 30, 1, { 3, 3 },
          { { "off", false, false, false, none }, { "off hover", false, true, false, C::MONO_800 },
            { "on", true, false, false, C::PURPS_200 }, { "on hover", true, true, false, C::PURPS_200.withAlpha ((juce::uint8) 0xBF) } } },
        { QVXButtonStyle::VantorInstrumentTabButton, 80, 31, 0, { 16, 15 },   // the recoloured icon
          { { "off", false, false, false, C::MONO_300 }, { "off hover", false, true, false, C::MONO_100 },
            { "on", true, false, false, C::MONO_100 }, { "on hover", true, true, false, C::MONO_300 } } },
        { QVXButtonStyle::VantorLeftBarNavButton, 60, 60, 0, { 2, 30 },   // the selection marker
          { { "off", false, false, false, none }, { "on", true, false, false, C::PURPS_200 } } },
        { QVXButtonStyle::VantorCurveCursorModeButton, 40, 30, 0, { 20, 0 },   // the outline keeps its colour
          { { "off", false, false, false, C::MONO_700 }, { "on", true, false, false, C::MONO_700 },
            { "off hover", false, true, false, C::PURPS_200 }, { "on hover", true, true, false, C::PURPS_200 } } },
        { QVXButtonStyle::VantorMBWidgetTab, 80, 30, 1, { 40, 15 },
          { { "off", false, false, false, none }, { "off hover", false, true, false, none }, { "on", true, false, false, C::PURPS_300 } } },
        { QVXButtonStyle::VantorDistortionTabLeft, 100, 30, 0, { 80, 15 },
          { { "off", false, false, false, C::PURPS_200 }, { "off hover", false, true, false, C::MONO_400 },
            { "on hover", true, true, false, C::PURPS_200 } } },
        { QVXButtonStyle::VantorDistortionTabRight, 100, 30, 0, { 20, 15 },
          { { "off", false, false, false, C::MONO_900 }, { "on", true, false, false, C::PURPS_200 } } },
    };

    onMessageThread ([&]
    {
        for (const auto& row : table)
        {
            auto button = makeButton (row.style, row.w, row.h);
            // The cast yields null for other styles, so the tab position is set only where the
            // style object has one, before the first paint.
            if (auto* zorrel = dynamic_cast<QVXBSZorrel_MBWidgetTab*> (button->getStyle()))
                zorrel->tabPosition = row.tab;
            if (auto* vantor = dynamic_cast<QVXBSVantor_MBWidgetTab*> (button->getStyle()))
                vantor->tabPosition = row.tab;
            // This row's probe lands on the icon, so it needs icon data to find a colour there.
            if (row.style == QVXButtonStyle::VantorInstrumentTabButton)
                button->getStyle()->primaryIcon.setData (squareIcon, sizeof (squareIcon) - 1);

            for (const auto& c : row.cases)
            {
                SCOPED_TRACE (testing::Message() << "style " << static_cast<int> (row.style) << " " << c.name);
                const auto pixel = paintIn (*button, c).getPixelAt (row.probe.x, row.probe.y);
                // A pixel where nothing is drawn has no meaningful hue, so only its alpha is
                // checked, and values up to 7 pass. Otherwise alpha matters through the expected
                // colour, as in the tab whose hover fill is PURPS_200 at 0xBF, about three
                // quarters opaque.
                if (c.expected.getAlpha() == 0)
                    EXPECT_LT (pixel.getAlpha(), 8) << pixel.toDisplayString (true);
                else
                    EXPECT_TRUE (closeColour (pixel, c.expected, 3));
            }
        }
    });
}

TEST_F (QVXButtonStylesTest, BrowserAndTabStylesToggleOnEachPressAndTakeClicksOnTheirWholeBoundsOnly)
{
    // Whatever the look, each press clicks (toggles at once, before the release), and the button takes
    // clicks on its whole bounds and nowhere else: a look's shadow never takes one, inside or around it.
    onMessageThread ([this]
    {
        // Walks the enum by number, so styles placed between these two are tested without being
        // listed, and reordering the enum changes what is covered.
        for (int value = static_cast<int> (QVXButtonStyle::TextTwo); value <= static_cast<int> (QVXButtonStyle::VantorDistortionTabRight); ++value)
        {
            if (value == static_cast<int> (QVXButtonStyle::ActionableIssuePanelButton))
                continue;   // a notice card's momentary button, tested above

            SCOPED_TRACE (testing::Message() << "style " << value);
            // Declared before the button so that it is destroyed after it.
            juce::Component parent;
            parent.setBounds (0, 0, 300, 120);
            parent.setVisible (true);
            auto button = makeButton (static_cast<QVXButtonStyle> (value), 120, 40);
            // At (90, 40) with size 120 by 40 the button covers x 90 to 209 and y 40 to 79,
            // leaving room in the parent on all sides for a shadow.
            button->setTopLeftPosition (90, 40);
            parent.addAndMakeVisible (*button);
            button->resized();   // the looks with a shadow attach it to the button's parent here or earlier

            // Mouse handlers are public on juce::Component but protected on juce::Button, so the
            // calls go through a base reference; virtual dispatch still reaches the button's own
            // handlers.
            juce::Component& component = *button;
            component.mouseDown (press (*button));
            EXPECT_TRUE (button->getToggleState());
            component.mouseUp (press (*button));
            // The release must not toggle a second time, which would undo the press.
            EXPECT_TRUE (button->getToggleState());
            // A second press turns it off again, showing a true toggle and not a button that
            // merely latches on.
            component.mouseDown (press (*button));
            EXPECT_FALSE (button->getToggleState());
            component.mouseUp (press (*button));

            // One pixel in from the top left corner, the middle, and the very last pixel at the
            // bottom right, so rounded or inset looks must still accept clicks in their corners.
            for (const auto point : { juce::Point<int> (91, 41), juce::Point<int> (150, 60), juce::Point<int> (209, 79) })
                EXPECT_EQ (parent.getComponentAt (point), button.get()) << point.toString();
            // Two or three pixels outside the left, bottom and top right edges, where a shadow
            // would lie. The parent itself must be hit, so a shadow component that took the mouse
            // would fail here.
            for (const auto point : { juce::Point<int> (88, 60), juce::Point<int> (150, 82), juce::Point<int> (212, 38) })
                EXPECT_EQ (parent.getComponentAt (point), &parent) << point.toString();
        }
    });
}
