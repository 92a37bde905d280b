#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXFlatButtonStyles.h"
#include "tests/controls/QVXButtonTestHelpers.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXProjectAssertions.h"

using namespace QVXButtonTestHelpers;
namespace C = QVXInterfaceDefines::Colors;

namespace
{
    struct StateCase { const char* name; bool on; bool highlighted; bool down; juce::Colour expected; };

    /** The opaque colour, whatever the pixel's coverage. */
    juce::Colour opaque (juce::Colour c) { return c.withAlpha (static_cast<juce::uint8> (255)); }

    /** The bounds of the pixels more than faintly opaque. */
    juce::Rectangle<int> inkBounds (const juce::Image& image)
    {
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
    std::unique_ptr<QVXButton> makeButton (QVXButtonStyle style, int w, int h)
    {
        auto button = std::make_unique<QVXButton> (&services);
        button->setBounds (0, 0, w, h);
        button->setVisible (true);
        button->setButtonStyle (style);
        return button;
    }

    juce::Image paintIn (QVXButton& button, const StateCase& c)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        return paintStyle (button, c.highlighted, c.down);
    }
};

TEST_F (QVXButtonStylesTest, EveryStyleConstructsAndPaintsInEveryStateWithoutAnAssertion)
{
    testing::internal::CaptureStderr();
    onMessageThread ([this]
    {
        juce::Component parent;
        for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
        {
            SCOPED_TRACE (testing::Message() << "style " << value);
            for (const auto size : { juce::Point<int> (120, 32), juce::Point<int> (0, 0) })
            {
                auto button = makeButton (static_cast<QVXButtonStyle> (value), size.x, size.y);
                parent.addAndMakeVisible (*button);
                button->setButtonText ("Tone\nDepth");
                button->getStyle()->primaryIcon.setData (squareIcon, sizeof (squareIcon) - 1);
                button->getStyle()->secondIcon.setData (squareIcon, sizeof (squareIcon) - 1);
                EXPECT_EQ (static_cast<int> (button->getButtonStyle()), value);

                for (const bool on : { false, true })
                    for (const auto [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
                    {
                        button->setToggleState (on, juce::dontSendNotification);
                        paintStyle (*button, highlighted, down);
                    }
                parent.setEnabled (false);
                paintStyle (*button, false, false);
                juce::Image whole (juce::Image::ARGB, 200, 60, true);
                juce::Graphics g (whole);
                parent.setBounds (0, 0, 200, 60);
                parent.paintEntireComponent (g, true);   // the button's own path, at its lowered opacity
                parent.setEnabled (true);
            }
        }
    });
    const auto output = juce::String (testing::internal::GetCapturedStderr());
    EXPECT_FALSE (output.contains ("Assertion failure")) << output;
    EXPECT_TRUE (qvxProjectAssertions (output).isEmpty());
}

TEST_F (QVXButtonStylesTest, IconStylesColourTheIconByState)
{
    struct StyleCases { QVXButtonStyle style; std::vector<StateCase> cases; };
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
            auto button = makeButton (row.style, 40, 40);
            button->getStyle()->primaryIcon.setData (squareIcon, sizeof (squareIcon) - 1);
            for (const auto& c : row.cases)
            {
                SCOPED_TRACE (testing::Message() << "style " << static_cast<int> (row.style) << " " << c.name);
                EXPECT_TRUE (closeColour (paintIn (*button, c).getPixelAt (20, 20), c.expected));
            }
        }

        // Without icon data the flat icon look draws nothing at all.
        auto bare = makeButton (QVXButtonStyle::FlatSVG, 40, 40);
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
            const auto body = image.getPixelAt (12, 24);
            EXPECT_EQ (body.getBlue() > body.getRed() + 40, c.purpleBody) << body.toDisplayString (true);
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
        EXPECT_FALSE (sameImage (onPressed, paintIn (*pill, { "", true, true, false, {} })));

        auto red = makeButton (QVXButtonStyle::NeumorphicTextRed, 80, 24);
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
            EXPECT_TRUE (closeColour (opaque (inkColour (paintIn (*button, c))), c.expected, 4));
        }

        button->setButtonText ("A\nB");
        const auto twoLines = paintStyle (*button, false, false);
        EXPECT_TRUE (hasInk (twoLines, { 0, 0, 120, 16 }));
        EXPECT_FALSE (hasInk (twoLines, { 0, 17, 120, 6 }));   // nothing on the middle line
        EXPECT_TRUE (hasInk (twoLines, { 0, 24, 120, 16 }));
        button->setButtonText ("A\r\nB");
        EXPECT_TRUE (sameImage (twoLines, paintStyle (*button, false, false)));

        auto turned = makeButton (QVXButtonStyle::TextOne, 24, 120);
        turned->setButtonText ("TURNED");
        dynamic_cast<QVXBS_TextOne*> (turned->getStyle())->turnedText = true;
        const auto ink = inkBounds (paintStyle (*turned, false, false));
        EXPECT_GT (ink.getHeight(), 2 * ink.getWidth());   // the line runs upright
    });
}

TEST_F (QVXButtonStylesTest, NoticeCardButtonStaysMomentaryAndFillsByHover)
{
    onMessageThread ([this]
    {
        auto button = makeButton (QVXButtonStyle::ActionableIssuePanelButton, 100, 30);
        button->setButtonText ("Dismiss");
        EXPECT_FALSE (button->getClickingTogglesState());
        click (*button);
        EXPECT_FALSE (button->getToggleState());

        struct Case { const char* name; bool highlighted; bool down; juce::Colour fill; };
        for (const auto& c : { Case { "idle", false, false, C::MONO_900 }, Case { "hover", true, false, C::PURPS_200 },
                               Case { "pressed", true, true, C::PURPS_200 } })
        {
            SCOPED_TRACE (c.name);
            EXPECT_TRUE (closeColour (paintStyle (*button, c.highlighted, c.down).getPixelAt (2, 2), c.fill));
        }
    });
}
