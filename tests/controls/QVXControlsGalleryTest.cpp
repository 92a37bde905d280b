/*
 * Builds one component holding five buttons for each button look, two dropdowns and three
 * three-state buttons, drives it with simulated clicks, then checks both the controls' values and
 * the pixels of a snapshot. The component is created, clicked, read and destroyed on the message
 * thread, and between clicking and reading the test body waits for posted messages to be handled.
 * The buttons lie in one flat vector at look number times cells per look plus cell, an order that
 * the painting code and the test both rely on. Without a display the test is skipped.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "tests/controls/QVXControlsFixture.h"
#include "tests/support/QVXButtonTestHelpers.h"

#include <BinaryData.h>

#include <iostream>

using namespace QVXButtonTestHelpers;
namespace C = QVXInterfaceDefines::Colors;

namespace
{
    constexpr int cellW = 74, cellH = 26, cellsPerStyle = 5, stylesPerRow = 3;
    constexpr int blockW = cellsPerStyle * (cellW + 4) + 24;   // cells and the style number
    constexpr int rowH = cellH + 10;

    /** Every look of the button in its states (off, on, hovered, pressed, disabled), both dropdown
        looks and the three-state button in its three values, on the editor's dark background. */
    class Gallery : public juce::Component
    {
    public:
        explicit Gallery (QVXProcessorInterface* services)
        {
            for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
            {
                // Look 4, for example, falls in column 1 of row 1: blockW is 5 * 78 + 24 = 414, so
                // x0 is 414 + 24 = 438, and y0 is 36 + 10 = 46. The 24 pixels kept free on the
                // left hold the look's number, which paint() draws in a strip 22 wide.
                const int x0 = (value % stylesPerRow) * blockW + 24, y0 = (value / stylesPerRow) * rowH + 10;
                for (int cell = 0; cell < cellsPerStyle; ++cell)
                {
                    auto button = std::make_unique<QVXButton> (services);
                    button->setButtonStyle (static_cast<QVXButtonStyle> (value));
                    // One cell alone gets a text with a line break, so the snapshot also shows how
                    // a look lays out two lines.
                    button->setButtonText (value == 15 && cell == 0 ? "Two\nlines" : "Phase");
                    // Read after setButtonStyle, so that the icons go to the style object of the
                    // look just chosen.
                    auto* style = button->getStyle();
                    style->primaryIcon.setData (BinaryData::Output_Clip_Small_svg, BinaryData::Output_Clip_Small_svgSize);
                    style->secondIcon.setData (BinaryData::Arrow_Down_svg, BinaryData::Arrow_Down_svgSize);
                    button->setBounds (x0 + cell * (cellW + 4), y0, cellW, cellH);
                    addAndMakeVisible (*button);
                    // The vector owns the button and the component only refers to it. Cells must
                    // be pushed in this nested order, since later code finds a button by value *
                    // cellsPerStyle + cell.
                    buttons.push_back (std::move (button));
                }
            }

            // The division rounds down, so the added row makes room for a last row that is only
            // partly filled: 16 looks would give 16 / 3 + 1 = 6 rows and a bottom of 236. When the
            // count divides evenly, one row stays empty.
            const int bottom = (QVX_NUM_BUTTON_STYLES / stylesPerRow + 1) * rowH + 20;
            for (int i = 0; i < 2; ++i)
            {
                auto dropdown = std::make_unique<QVXDropdown> (services);
                dropdown->getComboBox().addItemList ({ "Classic", "Inverted", "Clean", "Low Pass" }, 1);
                // Both dropdowns start on the first item, from which the test steps one forwards
                // and the other backwards.
                dropdown->getComboBox().setSelectedId (1, juce::dontSendNotification);
                if (i == 1)
                {
                    dropdown->setStyle (std::make_unique<QVXDD_FlatText>());
                    // The second dropdown takes the flat look; the new style is set first and then
                    // applied to the control by this call.
                    dropdown->updateFromDropdownStyle();
                }
                dropdown->setBounds (40 + i * 240, bottom, 200, 26);
                addAndMakeVisible (*dropdown);
                dropdowns.push_back (std::move (dropdown));
            }
            for (int i = 0; i < 3; ++i)
            {
                auto button = std::make_unique<QVXThreeStateButton> (services);
                button->icon.setData (BinaryData::Output_Clip_Small_svg, BinaryData::Output_Clip_Small_svgSize);
                // Starts at 560, to the right of the second dropdown, which ends at 40 + 240 + 200
                // = 480.
                button->setTopLeftPosition (560 + i * 40, bottom + 1);
                addAndMakeVisible (*button);
                threeStates.push_back (std::move (button));
            }
            setSize (stylesPerRow * blockW + 40, bottom + 50);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (C::MONO_800);
            g.setColour (C::MONO_300);
            g.setFont (10.0f);
            for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
                g.drawText (juce::String (value), (value % stylesPerRow) * blockW, (value / stylesPerRow) * rowH + 10, 22, cellH,
                            juce::Justification::centredRight);
        }

        /** The hovered and pressed cells show what the look paints in that state, over the button. */
        void paintOverChildren (juce::Graphics& g) override
        {
            // No real mouse rests on these cells, so their normal painting cannot show the two
            // states. This runs after the children have painted and draws the look again with the
            // state passed in.
            for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
                for (const int cell : { 2, 3 })
                {
                    auto& button = *buttons[static_cast<size_t> (value * cellsPerStyle + cell)];
                    // Restores the clip region and the origin at the end of each turn; otherwise
                    // the offsets would add up from cell to cell.
                    juce::Graphics::ScopedSaveState saved (g);
                    // The bounds are in the gallery's coordinates, so the clip has to be set
                    // before the origin moves to the button. The fill then wipes out what the
                    // button itself painted.
                    g.reduceClipRegion (button.getBounds());
                    g.fillAll (C::MONO_800);
                    g.setOrigin (button.getPosition());
                    // Both cells are painted as hovered, and only cell 3 as pressed too.
                    button.getStyle()->paint (g, true, cell == 3);
                }
        }

        // These members are destroyed before the Component base, so each control can still detach
        // itself from a living parent.
        std::vector<std::unique_ptr<QVXButton>> buttons;
        std::vector<std::unique_ptr<QVXDropdown>> dropdowns;
        std::vector<std::unique_ptr<QVXThreeStateButton>> threeStates;
    };
} // namespace

using QVXControlsGalleryTest = QVXControlsFixture;

TEST_F (QVXControlsGalleryTest, AllLooksShowInAWindowAndAnswerClicks)
{
    // The display is queried on the message thread, but the skip has to stand in the test body:
    // GTEST_SKIP returns from the function it is written in, and inside the lambda it would leave
    // only the lambda.
    bool hasDisplay = false;
    onMessageThread ([&hasDisplay] { hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; });
    if (! hasDisplay)
        GTEST_SKIP() << "no display: run under xvfb-run";

    // Declared out here so that the component outlives the first lambda and can be read in the
    // second.
    std::unique_ptr<Gallery> gallery;
    onMessageThread ([&]
    {
        gallery = std::make_unique<Gallery> (&services);
        gallery->setTopLeftPosition (20, 20);
        gallery->addToDesktop (0);
        gallery->setVisible (true);

        // The second cell of every look is clicked on (a momentary look stays off), the fifth disabled.
        for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
        {
            auto& on = *gallery->buttons[static_cast<size_t> (value * cellsPerStyle + 1)];
            click (on);
            // A look that toggles must now be on and a momentary one still off, so one comparison
            // covers both kinds.
            EXPECT_EQ (on.getToggleState(), on.getClickingTogglesState()) << "style " << value;
            // Cells 2 and 3 are switched on and cell 4 off, without notifying listeners.
            for (const int cell : { 2, 3, 4 })
                gallery->buttons[static_cast<size_t> (value * cellsPerStyle + cell)]->setToggleState (cell != 4, juce::dontSendNotification);
            gallery->buttons[static_cast<size_t> (value * cellsPerStyle + 4)]->setEnabled (false);
        }
        click (gallery->dropdowns[0]->getNextArrow());
        click (gallery->dropdowns[1]->getPreviousArrow());
        // Button i is pressed i times, so the three end at the values 0, 1 and 2 that are checked
        // below.
        for (int i = 0; i < 3; ++i)
            for (int presses = 0; presses < i; ++presses)
                click (*gallery->threeStates[static_cast<size_t> (i)]);
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    onMessageThread ([&]
    {
        EXPECT_EQ (gallery->dropdowns[0]->getComboBox().getText(), "Inverted");
        EXPECT_EQ (gallery->dropdowns[1]->getComboBox().getText(), "Low Pass");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (gallery->threeStates[static_cast<size_t> (i)]->getCurrentValue(), i);

        const auto snapshot = gallery->createComponentSnapshot (gallery->getLocalBounds());
        // The pixel at (2, 2) lies above the first row, which starts at y = 10, so it shows the
        // bare background.
        const auto background = snapshot.getPixelAt (2, 2);
        for (int value = 0; value < QVX_NUM_BUTTON_STYLES; ++value)
        {
            // Every look paints something in its on cell.
            const auto area = gallery->buttons[static_cast<size_t> (value * cellsPerStyle + 1)]->getBounds();
            // The scan ends at the first pixel that differs from the background, since both loop
            // conditions test the flag.
            bool painted = false;
            for (int y = area.getY(); y < area.getBottom() && ! painted; ++y)
                for (int x = area.getX(); x < area.getRight() && ! painted; ++x)
                    painted = snapshot.getPixelAt (x, y) != background;
            EXPECT_TRUE (painted) << "style " << value;
        }
        // Takes one pixel per three-state button, eight to the left of its centre, so that
        // neighbouring values can be compared by colour.
        const auto centre = [&] (int i) { return snapshot.getPixelAt (gallery->threeStates[static_cast<size_t> (i)]->getBounds().getCentreX() - 8,
                                                                        gallery->threeStates[static_cast<size_t> (i)]->getBounds().getCentreY()); };
        EXPECT_NE (centre (0), centre (1));
        EXPECT_NE (centre (1), centre (2));

        // A picture to look at, kept in the system's temporary folder: where it cannot be written is
        // no verdict on the controls.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("controls_gallery.png");
        // A FileOutputStream opened on an existing file writes at its end, so a picture from an
        // earlier run has to go first.
        file.deleteFile();
        {
            juce::FileOutputStream stream (file);
            if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (snapshot, stream))
                std::cout << "[ gallery ] " << file.getFullPathName() << std::endl;
        }
        // Destroyed here because the component must go on the message thread, not at the end of
        // the test body.
        gallery.reset();
    });
}
