/*
 * Checks how an SVG icon is loaded, recoloured, fitted and painted, and how a raster image is
 * re-rendered for the display scale. The SVG cases hand text to setData, change the icon's state,
 * then read back its XML, its drawable or the pixels drawn into an off-screen image. attributesOf
 * flattens the XML into a list, so a test names an element by its place in the document. Each test
 * body runs inside onMessageThread, and the icons it makes are created and destroyed there.
 */
#include "framework/ui/toolkit/QVXScaledImage.h"
#include "framework/ui/toolkit/QVXSvg.h"

#include "tests/support/QVXToolkitFixture.h"

#include <BinaryData.h>

#include <cmath>
#include <string>

namespace
{
// Fills and strokes on the root's children, grandchildren and one great-grandchild.
const char* const fixtureSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
    R"(<rect x="0" y="0" width="4" height="4" fill="#112233" fill-opacity="0.3"/>)"
    R"(<g stroke="#445566"><rect x="5" y="5" width="4" height="4" fill="#778899"/>)"
    R"(<g><rect x="10" y="10" width="4" height="4" fill="#AABBCC"/></g></g>)"
    R"(<path d="M0 20L20 20"/></svg>)";

/** Attribute values of every element named tag, in document order, as "name=value" with "-" when absent. */
juce::StringArray attributesOf (const juce::String& svgText, const juce::String& attribute)
{
    // The text has to parse as XML. The root itself is not listed, so in fixtureSvg index 0 is the
    // first rect, index 1 the g with the stroke and index 4 the great-grandchild.
    juce::StringArray values;
    auto root = juce::parseXML (svgText);
    // A std::function captured by reference lets the lambda call itself. An element is added
    // before its children, which gives document order.
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            values.add (child->getTagName() + "=" + child->getStringAttribute (attribute, "-"));
            walk (*child);
        }
    };
    walk (*root);
    return values;
}

/** An opacity as the XML writer spells it. */
juce::String opacityText (float alpha)
{
    juce::XmlElement element ("e");
    // alpha runs from 0 to 255. The division is done in float and widened afterwards, so 128 gives
    // float's value for 0.50196; dividing in double could change the last digits and with them the
    // text compared.
    element.setAttribute ("o", static_cast<double> (alpha / 255.0f));
    return element.getStringAttribute ("o");
}

// Draws on a cleared, transparent square, so whatever shows afterwards came from the icon. The
// default of 22 pixels is twice the 11 units of the wide test drawing, which keeps its edges on
// whole pixels.
juce::Image paint (const QVXSvg& icon, juce::Rectangle<float> area, int size = 22)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    icon.paintSVG (g, area);
    return image;
}

struct Resource { const char* name; const char* data; int size; };

// The loop over embedded icons covers what is listed here and expects colours no deeper than the
// root's grandchildren. The name serves only to label failures.
const Resource icons[] = {
    { "Small_Knob_Gear", BinaryData::Small_Knob_Gear_svg, BinaryData::Small_Knob_Gear_svgSize },
    { "Output_Clip_Small", BinaryData::Output_Clip_Small_svg, BinaryData::Output_Clip_Small_svgSize },
    { "Arrow_Icon_Left", BinaryData::Arrow_Icon_Left_svg, BinaryData::Arrow_Icon_Left_svgSize },
    { "Arrow_Icon_Right", BinaryData::Arrow_Icon_Right_svg, BinaryData::Arrow_Icon_Right_svgSize },
    { "Arrow_Down", BinaryData::Arrow_Down_svg, BinaryData::Arrow_Down_svgSize },
    { "Checkbox_Check", BinaryData::Checkbox_Check_svg, BinaryData::Checkbox_Check_svgSize },
    { "Offline_Button_Tab", BinaryData::Offline_Button_Tab_svg, BinaryData::Offline_Button_Tab_svgSize },
    { "Online_Button_Tab", BinaryData::Online_Button_Tab_svg, BinaryData::Online_Button_Tab_svgSize },
    { "Offline_Button_Icon", BinaryData::Offline_Button_Icon_svg, BinaryData::Offline_Button_Icon_svgSize },
    { "Online_Button_Icon", BinaryData::Online_Button_Icon_svg, BinaryData::Online_Button_Icon_svgSize },
    { "urgent", BinaryData::actionable_issue_panel_urgent_icon_svg, BinaryData::actionable_issue_panel_urgent_icon_svgSize },
    { "urgent small", BinaryData::actionable_issue_panel_urgent_icon_small_svg, BinaryData::actionable_issue_panel_urgent_icon_small_svgSize },
    { "bell", BinaryData::actionable_issue_panel_bell_icon_svg, BinaryData::actionable_issue_panel_bell_icon_svgSize },
    { "bell small", BinaryData::actionable_issue_panel_bell_icon_small_svg, BinaryData::actionable_issue_panel_bell_icon_small_svgSize },
    { "logo", BinaryData::actionable_issue_panel_logo_icon_svg, BinaryData::actionable_issue_panel_logo_icon_svgSize },
};
} // namespace

class QVXSvgTest : public QVXToolkitFixture {};

TEST_F (QVXSvgTest, RecoloursOnlyExistingAttributesTwoLevelsDeep)
{
    onMessageThread ([]
    {
        QVXSvg icon;
        icon.setData (fixtureSvg, std::strlen (fixtureSvg));
        icon.setColour (juce::Colour (0xFF00FF00));

        EXPECT_EQ (attributesOf (icon.getText(), "fill"),
                   juce::StringArray ({ "rect=#00FF00", "g=-", "rect=#00FF00", "g=-", "rect=#AABBCC", "path=-" }));
        EXPECT_EQ (attributesOf (icon.getText(), "stroke"),
                   juce::StringArray ({ "rect=-", "g=#00FF00", "rect=-", "g=-", "rect=-", "path=-" }));
        // The fixture's 0.3 on the first rect gives way to the colour's own alpha, 255 / 255. The
        // second rect is recoloured too but had no fill-opacity, so it must not gain one.
        EXPECT_EQ (attributesOf (icon.getText(), "fill-opacity"),
                   juce::StringArray::fromTokens ("rect=" + opacityText (255.0f) + " g=- rect=- g=- rect=- path=-", false));
        EXPECT_EQ (attributesOf (icon.getText(), "stroke-opacity"),
                   juce::StringArray ({ "rect=-", "g=-", "rect=-", "g=-", "rect=-", "path=-" }));

        // Alpha 128 is written as 128 / 255, just above one half.
        icon.setColour (juce::Colour (0x800A0B0C));
        // The alpha byte 0x80 goes to the opacity, and the colour text holds just the six RGB
        // digits with their leading zeros.
        EXPECT_EQ (attributesOf (icon.getText(), "fill")[0], "rect=#0A0B0C");
        EXPECT_EQ (attributesOf (icon.getText(), "fill-opacity")[0], "rect=" + opacityText (128.0f));
        EXPECT_GT (opacityText (128.0f).getDoubleValue(), 0.5);
    });
}

// Index 0 of the fills is the first rect and index 1 of the strokes is the g. The attribute
// outside the target must keep the fixture's value.
TEST_F (QVXSvgTest, RecolourTargetPicksFillOrStroke)
{
    onMessageThread ([]
    {
        struct Case { QVXSvg::RecolourTarget target; const char* fill; const char* stroke; };
        for (const auto c : { Case { QVXSvg::FillOnly, "rect=#FF0000", "g=#445566" },
                              Case { QVXSvg::StrokeOnly, "rect=#112233", "g=#FF0000" },
                              Case { QVXSvg::FillAndStroke, "rect=#FF0000", "g=#FF0000" } })
        {
            QVXSvg icon;
            icon.setRecolourTarget (c.target);
            icon.setData (fixtureSvg, std::strlen (fixtureSvg));
            icon.setColour (juce::Colours::red);
            EXPECT_EQ (attributesOf (icon.getText(), "fill")[0], c.fill);
            EXPECT_EQ (attributesOf (icon.getText(), "stroke")[1], c.stroke);
        }
    });
}

// Four calls with the same red show the rule: the first rewrites, the second does nothing, the
// third is forced, and the fourth rewrites because setRecolourPending came before it.
TEST_F (QVXSvgTest, RewritesOncePerColourUnlessForcedOrPending)
{
    onMessageThread ([]
    {
        QVXSvg icon;
        icon.setData (fixtureSvg, std::strlen (fixtureSvg));
        // Each pointer is compared with its immediate predecessor. An older drawable is gone by
        // then and its address could be reused, so comparing with it would prove nothing.
        const auto* const original = icon.getDrawable();
        ASSERT_NE (original, nullptr);

        // Every rewrite builds a new drawable before the old one goes, so the pointer tells.
        icon.setColour (juce::Colours::red);
        const auto* const red = icon.getDrawable();
        EXPECT_NE (red, original);
        icon.setColour (juce::Colours::red);
        EXPECT_EQ (icon.getDrawable(), red);
        icon.setColour (juce::Colours::red, true);
        const auto* const forced = icon.getDrawable();
        EXPECT_NE (forced, red);
        icon.setRecolourPending();
        icon.setColour (juce::Colours::red);
        EXPECT_NE (icon.getDrawable(), forced);
    });
}

TEST_F (QVXSvgTest, NewDataTakesThePresentColourButTheSamePointerIsIgnored)
{
    onMessageThread ([]
    {
        std::string bytes (fixtureSvg);
        QVXSvg icon;
        icon.setColour (juce::Colours::blue);          // before any data: stored, applied later
        icon.setData (bytes.data(), bytes.size());
        EXPECT_EQ (attributesOf (icon.getText(), "fill")[0], "rect=#0000FF");

        // Both colours are seven characters long, so the text is changed in place and the buffer
        // keeps its address and size. setData then sees the pointer it already has, and the new
        // bytes must not reach the icon's text.
        bytes.replace (bytes.find ("#112233"), 7, "#000000");
        const auto before = icon.getText();
        icon.setData (bytes.data(), bytes.size());
        EXPECT_EQ (icon.getText(), before);
    });
}

TEST_F (QVXSvgTest, FitsTheViewBoxIntoTheArea)
{
    onMessageThread ([]
    {
        const char* const wide = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 11 7"><rect x="0" y="0" width="11" height="7" fill="#FFFFFF"/></svg>)";
        QVXSvg icon;
        icon.setData (wide, std::strlen (wide));
        EXPECT_EQ (icon.getViewBox(), juce::Rectangle<float> (0.0f, 0.0f, 11.0f, 7.0f));

        // Scaled by 2 and centred vertically: 22 x 14, 4 pixels from the top.
        EXPECT_EQ (opaqueBounds (paint (icon, { 0.0f, 0.0f, 22.0f, 22.0f }), 128), juce::Rectangle<int> (0, 4, 22, 14));

        // Natural size centred on a point through a huge area, as the buttons draw it.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            // At scale 1 the drawing stays 11 x 7. Centred on (20.5, 20.5) it starts at 20.5 - 5.5
            // = 15 and 20.5 - 3.5 = 17, again on whole pixels. The inner scope ends the Graphics
            // before the pixels are read.
            icon.paintSVG (g, juce::Rectangle<float> (20000.0f, 20000.0f).withCentre ({ 20.5f, 20.5f }), juce::Justification::centred, 1.0f);
        }
        EXPECT_EQ (opaqueBounds (image, 128), juce::Rectangle<int> (15, 17, 11, 7));

        // A quarter turn about the area's centre stands it upright.
        icon.setRotation (juce::MathConstants<float>::halfPi);
        EXPECT_EQ (opaqueBounds (paint (icon, { 0.0f, 0.0f, 22.0f, 22.0f }), 128), juce::Rectangle<int> (4, 0, 14, 22));
    });
}

TEST_F (QVXSvgTest, TextWithoutADrawablePaintsNothing)
{
    onMessageThread ([]
    {
        // Well-formed XML whose root is not svg: it can be parsed, yet there is nothing to draw,
        // and setting a colour must not change that.
        const char* const notSvg = "<html><body>no icon</body></html>";
        QVXSvg icon;
        icon.setData (notSvg, std::strlen (notSvg));
        icon.setColour (juce::Colours::white);
        EXPECT_TRUE (opaqueBounds (paint (icon, { 0.0f, 0.0f, 22.0f, 22.0f })).isEmpty());

        QVXSvg empty;
        EXPECT_TRUE (opaqueBounds (paint (empty, { 0.0f, 0.0f, 22.0f, 22.0f })).isEmpty());
    });
}

TEST_F (QVXSvgTest, EveryEmbeddedIconParsesAndRecoloursAtTheTopTwoLevels)
{
    onMessageThread ([]
    {
        for (const auto& resource : icons)
        {
            SCOPED_TRACE (resource.name);
            QVXSvg icon;
            icon.setData (resource.data, static_cast<size_t> (resource.size));
            // A failed ASSERT leaves the lambda, so the first icon without a drawable ends the
            // loop and later icons go unchecked.
            ASSERT_NE (icon.getDrawable(), nullptr);
            EXPECT_FALSE (icon.getViewBox().isEmpty());
            EXPECT_FALSE (opaqueBounds (paint (icon, { 0.0f, 0.0f, 32.0f, 32.0f }, 32)).isEmpty());

            // Colours sit where the recolouring reaches them, and nowhere deeper.
            auto root = juce::parseXML (juce::String::fromUTF8 (resource.data, resource.size));
            int reachable = 0;
            for (auto* child : root->getChildIterator())
            {
                reachable += child->hasAttribute ("fill") || child->hasAttribute ("stroke");
                for (auto* grandchild : child->getChildIterator())
                {
                    reachable += grandchild->hasAttribute ("fill") || grandchild->hasAttribute ("stroke");
                    for (auto* deeper : grandchild->getChildIterator())
                        EXPECT_FALSE (deeper->hasAttribute ("fill") || deeper->hasAttribute ("stroke"));
                }
            }
            EXPECT_GT (reachable, 0);

            // Recoloured, no pixel keeps another hue.
            icon.setColour (juce::Colour (0xFF00FF00));
            const auto image = paint (icon, { 0.0f, 0.0f, 32.0f, 32.0f }, 32);
            int painted = 0;
            // ARGB images store colours multiplied by alpha, so near alpha 64 one stored step is
            // about 255 / 64, or 4 levels, once divided back. Fainter pixels are skipped, and the
            // limit of 8 leaves room for two such steps.
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 64)
                    {
                        ++painted;
                        EXPECT_LE (std::max (pixel.getRed(), pixel.getBlue()), 8) << x << "," << y;
                    }
            // An icon that painted nothing once recoloured would otherwise pass the loop above.
            EXPECT_GT (painted, 0);
        }
    });
}

TEST_F (QVXSvgTest, GearOutlineIsADiscWithSixShallowNotches)
{
    onMessageThread ([]
    {
        QVXSvg gear;
        gear.setData (BinaryData::Small_Knob_Gear_svg, static_cast<size_t> (BinaryData::Small_Knob_Gear_svgSize));
        ASSERT_NE (gear.getDrawable(), nullptr);
        const auto outline = gear.getDrawable()->getOutlineAsPath();
        EXPECT_NEAR (outline.getBounds().getWidth(), 32.0f, 0.5f);

        // A point in the gear's 32-unit square, centred on (16, 16). Degrees run clockwise from
        // the top because y grows downwards: radius 15.5 at 90 degrees is (31.5, 16).
        const auto at = [] (float radius, float degrees)
        {
            const auto angle = juce::degreesToRadians (degrees);
            return juce::Point<float> (16.0f + radius * std::sin (angle), 16.0f - radius * std::cos (angle));
        };

        for (int notch = 0; notch < 6; ++notch)
        {
            // Notch centres lie at 0, 60 and so on up to 300 degrees. With a rim radius of 16 and
            // a depth of about 1.08 the notch floor is near 14.92, so radius 15.5 falls outside
            // the outline and 14.5 inside.
            const auto centre = static_cast<float> (notch * 60);
            SCOPED_TRACE (centre);
            EXPECT_FALSE (outline.contains (at (15.5f, centre)));         // the notch, about 1.08 deep
            EXPECT_TRUE (outline.contains (at (14.5f, centre)));
            EXPECT_TRUE (outline.contains (at (15.8f, centre + 10.0f)));  // beyond the notch's 6.5 degrees
            EXPECT_TRUE (outline.contains (at (15.8f, centre + 30.0f)));  // the rim between notches
        }
    });
}

TEST_F (QVXSvgTest, ScaledImageRendersForThePixelScale)
{
    onMessageThread ([]
    {
        juce::Image source (juce::Image::ARGB, 30, 15, true);
        source.clear (source.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, png));

        QVXScaledImage scaled;
        scaled.setImageData (png.getData(), static_cast<int> (png.getDataSize()));
        scaled.setImageBounds (100.0f, 50.0f);

        juce::Image target (juce::Image::ARGB, 200, 100, true);
        {
            juce::Graphics g (target);
            // The bounds of 100 x 50 are logical units. scaled learns the factor 2 from the
            // Graphics it draws into and so needs a 200 x 100 pixel image.
            g.addTransform (juce::AffineTransform::scale (2.0f));
            scaled.draw (g);
        }
        EXPECT_EQ (scaled.getImage().getBounds(), juce::Rectangle<int> (200, 100));
        EXPECT_FLOAT_EQ (scaled.getScale(), 2.0f);
        EXPECT_EQ (opaqueBounds (target, 200), target.getBounds());

        // A new size re-renders at once; data no format reads draws nothing.
        scaled.setImageBounds (40.0f, 20.0f);
        EXPECT_EQ (scaled.getImage().getBounds(), juce::Rectangle<int> (80, 40));

        const char junk[] = "junk";
        QVXScaledImage broken;
        broken.setImageData (junk, 4);
        // Usable bounds are set here too, which leaves the unreadable data as the reason why no
        // image appears.
        broken.setImageBounds (10.0f, 10.0f);
        juce::Graphics g (target);
        broken.draw (g);
        EXPECT_FALSE (broken.getImage().isValid());
    });
}
