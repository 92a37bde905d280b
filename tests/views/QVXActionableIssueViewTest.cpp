/*
 * Drives the notice view, its cards and the changelog text through their public methods and
 * compares what they show, lay out and paint with fixed expectations. A notice goes into the
 * instance's issue queue, the view keeps a card for it, and a test presses the card's buttons and
 * reads the queue and the visible card back. Work on components runs inside onMessageThread, while
 * waits for jobs and for the test's server stay outside it, so that messages from the job threads
 * can be handled meanwhile. The text tests record the painted glyphs and rebuild strings from
 * them, so a letter that is lost, clipped or misplaced shows up as a difference. The update tests
 * need the web API pointed at the loopback server before a job starts.
 */
#include "framework/ui/views/QVXActionableIssueView.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXInstallNewVersionConfirm.h"
#include "framework/online/QVXInstallerDownloadFailed.h"
#include "framework/online/QVXInstallerMissing.h"
#include "framework/ui/controls/QVXFlatButtonStyles.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/views/QVXChangelogViewport.h"
#include "tests/support/QVXDrawnGlyph.h"
#include "tests/support/QVXGlyphRecorder.h"
#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXScreenshotFile.h"
#include "tests/support/QVXTestServices.h"
#include "tests/views/QVXViewsFixture.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

namespace
{
using Notice = QVXIssues::IssueBase;
using Panel = QVXActionableIssueView::Panel;

// The action's return value decides the notice's fate when its button is pressed: true takes it
// out of the queue, false leaves the queue and the card as they were. The default action succeeds.
std::shared_ptr<QVXTestNotice> makeNotice (QVXViewsInstance& instance, const juce::String& message,
                                           std::function<bool()> action = [] { return true; }, bool unskippable = false)
{
    // There is exactly one button, so tests can press getButtons()[0] on the resulting card.
    return std::make_shared<QVXTestNotice> (&instance.services, message,
                                            std::vector<Notice::ButtonDescription> { { "OK", std::move (action) } }, unskippable);
}

// Tells three states apart in one string: no card showing, the default card, which has no notice
// behind it, and a notice's card. A failed comparison then names the state as well as the text.
juce::String visibleMessage (const QVXActionableIssueView& view)
{
    auto* panel = view.getVisiblePanel();
    if (panel == nullptr)
        return "<none>";
    return panel->getIssue() != nullptr ? panel->getIssue()->getMessageToUser() : "<default>";
}

/** Clicks the button as a user would, without waiting for JUCE's posted click. */
void click (juce::Button& button)
{
    // The handler has run to its end when this returns, so a caller can check the queue on its
    // next line. A button whose onClick was not set would throw std::bad_function_call here.
    button.onClick();
}

/** The font height over the character at index; 0 when no attribute covers it. */
float fontHeightAt (const juce::AttributedString& text, int index)
{
    // The first attribute that covers the index wins. Ranges include their start and exclude their
    // end, so an attribute over 0 to 5 covers characters 0 to 4.
    for (int i = 0; i < text.getNumAttributes(); ++i)
        if (text.getAttribute (i).range.contains (index))
            return text.getAttribute (i).font.getHeight();
    // An index of -1, which indexOf gives for text that is not there, also ends up here, so a
    // missing word fails a font comparison instead of passing by luck.
    return 0.0f;
}
} // namespace

class QVXActionableIssueViewTest : public QVXViewsFixture {};

TEST_F (QVXActionableIssueViewTest, NavigatorCountsAndWrapsAndTheCardFollowsIt)
{
    onMessageThread ([this]
    {
        // The notices are queued before the view is made, so the view has to pick up cards for a
        // queue that was filled earlier.
        for (const auto* message : { "first", "second", "third" })
            instance.issues.addActionableIssue (makeNotice (instance, message), false, true);

        QVXActionableIssueView view (&instance.services);
        view.setBounds (0, 0, 746, 431);
        // The message is acted on within this call: the next line expects the view to be visible
        // without a wait.
        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
        ASSERT_TRUE (view.isVisible());
        ASSERT_NE (view.getVisiblePanel(), nullptr);
        EXPECT_EQ (view.getVisiblePanel()->getNavigator().getText(), "1/3");
        const auto firstShown = visibleMessage (view);

        // The navigator belongs to a card, and a step changes which card is visible, so the
        // visible panel is asked for again before each click instead of being kept in a variable.
        click (view.getVisiblePanel()->getNavigator().getNextButton());
        EXPECT_EQ (view.getVisiblePanel()->getNavigator().getText(), "2/3");
        EXPECT_NE (visibleMessage (view), firstShown);

        // Two steps back from 2/3: the first gives 1/3, the second goes past the start to 3/3.
        click (view.getVisiblePanel()->getNavigator().getPreviousButton());
        click (view.getVisiblePanel()->getNavigator().getPreviousButton());
        EXPECT_EQ (view.getVisiblePanel()->getNavigator().getText(), "3/3");   // back from 1/3 wraps

        // One notice alone: no navigator text, so nothing to step through.
        while (instance.issues.getNumIssues() > 1)
            instance.issues.popActionableIssue (instance.issues.getActiveIssue());
        // Popping from the queue is enough to refresh the navigator; view.update() is not called
        // here.
        EXPECT_EQ (view.getVisiblePanel()->getNavigator().getText(), "");
    });
}

TEST_F (QVXActionableIssueViewTest, ASucceedingActionRemovesItsNoticeAndShowsTheNextAFailingOneChangesNothing)
{
    onMessageThread ([this]
    {
        // The first notice's action reads this through a reference, so changing it later changes
        // the result of the same button. The notice leaves the queue with the succeeding click,
        // while this variable still exists.
        bool succeed = false;
        instance.issues.addActionableIssue (makeNotice (instance, "first", [&succeed] { return succeed; }), false, true);
        instance.issues.addActionableIssue (makeNotice (instance, "second"), false, true);

        QVXActionableIssueView view (&instance.services);
        view.setBounds (0, 0, 746, 431);
        view.setVisible (true);
        // With no step taken in the navigator, the notice that was queued first is the one on
        // show.
        ASSERT_EQ (visibleMessage (view), "first");

        // The action returns false here, so both the count and the visible card have to stay as
        // they were.
        click (*view.getVisiblePanel()->getButtons()[0]);
        EXPECT_EQ (instance.issues.getNumIssues(), 2);
        EXPECT_EQ (visibleMessage (view), "first");

        succeed = true;
        click (*view.getVisiblePanel()->getButtons()[0]);
        EXPECT_EQ (instance.issues.getNumIssues(), 1);
        EXPECT_EQ (visibleMessage (view), "second");
        // The click has already moved the view on to "second", but the card of "first" may not be
        // deleted while its own button's handler is running. It goes in this later call instead.
        view.update();
        EXPECT_EQ (view.getPanels().size(), 1);   // the finished card is gone at the next update

        // No update() follows this click: hiding after the last notice happens within the click
        // itself.
        click (*view.getVisiblePanel()->getButtons()[0]);
        EXPECT_FALSE (view.isVisible());           // after the last notice the view hides
    });
}

TEST_F (QVXActionableIssueViewTest, ABusyCardSurvivesAQueueChangeDuringItsAction)
{
    onMessageThread ([this]
    {
        // The action is built before the view exists, so it reaches the view through this pointer,
        // which has to be set before the button is pressed.
        QVXActionableIssueView* viewPointer = nullptr;
        // Declared before makeNotice is called because the action refers to it. The capture is by
        // reference: a copy taken at that moment would be a null pointer, and a copy taken later
        // would make the notice hold itself alive.
        std::shared_ptr<QVXTestNotice> notice;
        bool wasKeptDuringAction = false;

        // The action removes its own notice first (the queue announces it at once), then reports success.
        notice = makeNotice (instance, "busy", [&]
        {
            instance.issues.popActionableIssue (notice);
            // At this point the notice is out of the queue while its button's handler is still on
            // the stack. The count is noted here because a check after the click could not tell
            // when the card went.
            wasKeptDuringAction = viewPointer->getPanels().size() == 1;
            // Reports success for a notice that has already left the queue, so the card's own
            // handling of a success has to cope with finding it gone.
            return true;
        });
        instance.issues.addActionableIssue (notice, false, true);

        QVXActionableIssueView view (&instance.services);
        viewPointer = &view;
        view.setBounds (0, 0, 746, 431);
        click (*view.getPanels()[0]->getButtons()[0]);   // ASan reports a card deleted under its button
        EXPECT_TRUE (wasKeptDuringAction);

        view.update();
        // The card kept alive through the action is dropped here, and with an empty queue no other
        // takes its place.
        EXPECT_EQ (view.getPanels().size(), 0);
        notice.reset();
    });
}

TEST_F (QVXActionableIssueViewTest, AnEmptyQueueShowsTheDefaultCardWithOneCloseButton)
{
    onMessageThread ([this]
    {
        QVXActionableIssueView view (&instance.services);
        view.setBounds (0, 0, 746, 431);
        EXPECT_FALSE (view.isVisible());

        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
        ASSERT_TRUE (view.isVisible());
        auto& card = view.getDefaultPanel();
        EXPECT_EQ (view.getVisiblePanel(), &card);
        // The view's centre is (746 / 2, 431 / 2) = (373, 215) in whole numbers, which puts the
        // card's top left corner at (373 - 166, 215 - 170) = (207, 45).
        EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (332, 340).withCentre ({ 373, 215 }));
        EXPECT_EQ (card.getDefaultSubMessage(), "");   // no update check has run: nothing to claim
        ASSERT_EQ (card.getButtons().size(), 1);
        EXPECT_EQ (card.getButtons()[0]->getButtonText(), "Close");

        click (*card.getButtons()[0]);
        EXPECT_FALSE (view.isVisible());

        // The Close button has just hidden the view, so it is shown again to give the hide message
        // something to do.
        view.setVisible (true);
        instance.bus.postMessage (QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP);
        EXPECT_FALSE (view.isVisible());
    });
}

TEST_F (QVXActionableIssueViewTest, UnskippableNoticesHaveNeitherCloseCrossNorNavigator)
{
    onMessageThread ([this]
    {
        instance.issues.addActionableIssue (makeNotice (instance, "ordinary"), false, true);
        // Two notices are queued so that stepping between cards would make sense; a hidden
        // navigator then comes from the notice being unskippable and not from a queue of one.
        instance.issues.addActionableIssue (makeNotice (instance, "unskippable", [] { return true; }, true), false, true);

        QVXActionableIssueView view (&instance.services);
        view.setBounds (0, 0, 746, 431);
        // Both cards are checked, though one at most is in front: isVisible() reads a component's
        // own flag and does not ask whether its parent is showing.
        for (auto* panel : view.getPanels())
        {
            // getPanels() holds the cards of queued notices and not the default card, so there is
            // a notice behind each panel here.
            const auto unskippable = panel->getIssue()->isUnskippable();
            SCOPED_TRACE (unskippable ? "unskippable" : "ordinary");
            EXPECT_EQ (panel->getCloseButton().isVisible(), ! unskippable);
            EXPECT_EQ (panel->getNavigator().isVisible(), ! unskippable);
            EXPECT_EQ (panel->getButtons().size(), 1);   // the way out of an unskippable card
        }
    });
}

TEST_F (QVXActionableIssueViewTest, CardSizesDependOnTheChangelogAndTheViewHeight)
{
    onMessageThread ([this]
    {
        instance.issues.addActionableIssue (makeNotice (instance, "plain"), false, true);
        // This notice brings a changelog, which gives its card the larger size and the extra area
        // tested below; the plain one has neither.
        instance.issues.addActionableIssue (std::make_shared<QVXIssues::DownloadNewVersion> (&instance.services, "1.4.0", false), false, true);

        QVXActionableIssueView view (&instance.services);
        // The two view heights lie 2 pixels apart, on either side of the height at which a
        // changelog card changes size. The changelog area is 404 wide in both cases, which is the
        // card's 420 less 8 pixels on each side.
        struct Case { int viewHeight; juce::Point<int> changelogCard; juce::Rectangle<int> changelogArea; };
        for (const auto& c : { Case { 431, { 420, 376 }, { 8, 164, 404, 165 } }, Case { 433, { 420, 440 }, { 8, 170, 404, 214 } } })
        {
            SCOPED_TRACE (c.viewHeight);
            // The same view is resized for the second case, so cards that have been laid out once
            // must be laid out again when the height changes.
            view.setBounds (0, 0, 746, c.viewHeight);
            for (auto* panel : view.getPanels())
            {
                // A card without a changelog keeps 332 by 340 at both heights.
                const auto expected = panel->hasChangelog() ? c.changelogCard : juce::Point<int> (332, 340);
                EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (expected.x, expected.y).withCentre (view.getLocalBounds().getCentre()));
                if (panel->hasChangelog())
                {
                    ASSERT_NE (panel->getChangelog(), nullptr);
                    EXPECT_EQ (panel->getChangelog()->getBounds(), c.changelogArea);
                }
                else
                {
                    EXPECT_EQ (panel->getChangelog(), nullptr);
                }
            }
        }
    });
}

TEST_F (QVXActionableIssueViewTest, NoticeButtonsShareTheBottomRow)
{
    onMessageThread ([this]
    {
        std::vector<Notice::ButtonDescription> three { { "A", [] { return false; } }, { "B", [] { return false; } }, { "C", [] { return false; } } };
        // The panel is built without a view or a queue; giving it a size is enough to place its
        // buttons.
        Panel panel (&instance.services, std::make_shared<QVXTestNotice> (&instance.services, "three", three));
        panel.setSize (332, 340);
        ASSERT_EQ (panel.getButtons().size(), 3);
        // (332 - 6) / 3 = 108 wide, 2 apart, 39 high at y = 300.
        EXPECT_EQ (panel.getButtons()[0]->getBounds(), juce::Rectangle<int> (1, 300, 108, 39));
        // The third button starts at 1 + 2 * (108 + 2) = 221 and ends at 329. The division leaves
        // a remainder, 326 = 3 * 108 + 2, and those 2 pixels stay unused at the right.
        EXPECT_EQ (panel.getButtons()[2]->getBounds(), juce::Rectangle<int> (221, 300, 108, 39));

        // The notice-card look, rounded only at the row's outer corners.
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (panel.getButtons()[i]->getButtonStyle(), QVXButtonStyle::ActionableIssuePanelButton);
            // The cast gives null when the button's style object is of another class, and the
            // corner flags can be read only once that is ruled out.
            auto* look = dynamic_cast<QVXBS_ActionableIssuePanelButton*> (panel.getButtons()[i]->getStyle());
            ASSERT_NE (look, nullptr);
            // For three buttons this means left corner on index 0, right corner on index 2 and
            // neither on index 1.
            EXPECT_EQ (look->roundedBottomLeft, i == 0);
            EXPECT_EQ (look->roundedBottomRight, i == 2);
        }
        EXPECT_EQ (panel.getCloseButton().getButtonStyle(), QVXButtonStyle::FlatSVGAlt);
        EXPECT_EQ (panel.getNavigator().getNextButton().getButtonStyle(), QVXButtonStyle::FlatSVG);
    });
}

TEST_F (QVXActionableIssueViewTest, LongSubMessagesTakeSmallerFonts)
{
    onMessageThread ([]
    {
        const juce::Font& base = QVXInterfaceDefines::Fonts::INTERTEXT_BASE;
        const juce::Font& small = QVXInterfaceDefines::Fonts::INTERTEXT_SM;
        const juce::Font& smallest = QVXInterfaceDefines::Fonts::INTERTEXT_XSM;
        const juce::String text ("A sub-message of some length");
        // Rounding up gives the smallest whole width that still holds the text. A text 180.3 wide
        // gives 181, which fits, while 180 does not, so one pixel less has to bring the next
        // smaller font.
        const auto baseWidth = static_cast<int> (std::ceil (base.getStringWidthFloat (text)));
        const auto smallWidth = static_cast<int> (std::ceil (small.getStringWidthFloat (text)));

        EXPECT_EQ (Panel::chooseFont (text, baseWidth).getHeight(), base.getHeight());
        // This holds as long as the text in the small font is at least a pixel narrower than in
        // the base font; the sample sentence has to be long enough for that.
        EXPECT_EQ (Panel::chooseFont (text, baseWidth - 1).getHeight(), small.getHeight());
        EXPECT_EQ (Panel::chooseFont (text, smallWidth - 1).getHeight(), smallest.getHeight());
    });
}

TEST_F (QVXActionableIssueViewTest, ASubMessageTooLongForOneLineWrapsRatherThanNarrowingPastTheReadableLimit)
{
    onMessageThread ([this]
    {
        // At the smallest font this one would fit on one line only narrowed to 0.8 of its width.
        const juce::String subMessage ("The state this project saved for Tovren is either corrupted or in an unknown format.");
        Panel card (&instance.services, std::make_shared<QVXIssues::Notification> (&instance.services, "Unable to restore the saved state", subMessage,
                                                                                   "The current settings are kept.", QVXIssues::getUrgentIconData()));
        card.setBounds (0, 0, 332, 340);
        // The sub-message's place on a card without a changelog: 24 pixels free on both sides
        // leave 284 of the 332. drawnInPlaces uses the same rectangle, so a change of the card's
        // layout has to be made in both.
        const juce::Rectangle<float> place (24.0f, 172.0f, 332.0f - 48.0f, 48.0f);

        juce::String drawn;
        std::set<int> baselines;
        for (const auto& glyph : QVXGlyphRecorder::inkedWithin (QVXGlyphRecorder::paintWithoutCaches (card, 1.0f), place))
        {
            drawn += static_cast<juce::juce_wchar> (glyph.code);
            baselines.insert (juce::roundToInt (glyph.ink.getBottom()));
            // The small allowance covers float rounding, so a font narrowed exactly to the limit
            // passes.
            EXPECT_GE (glyph.font.getHorizontalScale(), QVXGraphicHelpers::minimumFittedHorizontalScale - 1.0e-3f);
            EXPECT_TRUE (place.contains (glyph.ink)) << glyph.ink.toString();
        }

        // The recorded glyphs are those with ink, which blanks do not have, so the sentence is
        // compared without its spaces. A dropped word or an ellipsis would make the two differ.
        EXPECT_EQ (drawn, subMessage.removeCharacters (" "));
        EXPECT_GE (baselines.size(), 2u);
    });
}

namespace
{
/** What a card drew in each of its text places (the headline, the sub-message, the prompt, then each
    button's label) at a window scale: the characters with ink, in the order drawn. A glyph drawn
    anywhere but whole in the place its centre is in and inside its clip, or in a font smaller or
    narrower than the readable limits, is noted in faults. */
struct DrawnPlaces
{
    // One entry per place, empty where nothing was drawn: 0 is the headline, 1 the sub-message, 2
    // the prompt, and 3 + i the label of button i.
    juce::StringArray texts;
    // One readable line per misplaced or too small glyph, with its position in scaled pixels;
    // empty when the card is in order.
    juce::StringArray faults;
};

// Paints the card once at the given scale and sorts the recorded glyphs into the places. The
// places are written in unscaled card coordinates and multiplied when compared: at 1.5 the
// headline's { 12, 146, 308, 22 } becomes { 18, 219, 462, 33 }. The card must have its bounds set
// beforehand, since its width and buttons are read here.
DrawnPlaces drawnInPlaces (Panel& card, float scale)
{
    const auto w = static_cast<float> (card.getWidth());
    std::vector<juce::Rectangle<float>> places;
    // A changelog card has no prompt. Its third place is an empty rectangle, which contains no
    // point, so it collects nothing and the button labels still start at index 3. The changelog's
    // own text has no place here either and would be noted as a fault if there were one to draw.
    if (card.hasChangelog())
        places = { { 12.0f, 79.0f, w - 24.0f, 22.0f }, { 24.0f, 113.0f, w - 48.0f, 22.0f }, {} };
    else
        places = { { 12.0f, 146.0f, w - 24.0f, 22.0f }, { 24.0f, 172.0f, w - 48.0f, 48.0f }, { 12.0f, 256.0f, w - 24.0f, 24.0f } };
    for (auto* button : card.getButtons())
        places.push_back (button->getBounds().toFloat());

    DrawnPlaces drawn;
    // An entry has to exist for each place before glyphs are sorted in, because getReference below
    // needs a valid index.
    for (size_t i = 0; i < places.size(); ++i)
        drawn.texts.add ({});

    for (const auto& glyph : QVXGlyphRecorder::paintWithoutCaches (card, scale))
    {
        // Blanks leave no ink and have no position to judge, which is why the expected texts go
        // through withoutBlanks.
        if (glyph.ink.isEmpty())
            continue;

        // A recorded code is a glyph number of the font it was drawn with, so the character is
        // looked up through that typeface.
        const auto character = juce::String::charToString (QVXDrawnGlyph::of (glyph.font.getTypefacePtr(), glyph.code).character);
        // The centre of the ink picks the place, not the whole of it. A letter that sticks out
        // over an edge is still credited to its place and can be reported as overflowing there.
        const auto at = std::find_if (places.begin(), places.end(), [&] (juce::Rectangle<float> place)
                                      { return (place * scale).contains (glyph.ink.getCentre()); });
        // The tests run in this order and stop at the first that applies, so a glyph adds one
        // fault at most. The check for the end comes first because the next ones read through the
        // iterator.
        if (at == places.end())
            drawn.faults.add ("'" + character + "' outside every place at " + glyph.ink.toString());
        else if (! (*at * scale).contains (glyph.ink))
            drawn.faults.add ("'" + character + "' at " + glyph.ink.toString() + " overflows " + (*at * scale).toString());
        else if (! glyph.clip.toFloat().contains (glyph.ink))
            drawn.faults.add ("'" + character + "' at " + glyph.ink.toString() + " clipped to " + glyph.clip.toString());
        else if (glyph.font.getHeightInPoints() < QVXGraphicHelpers::minimumFittedPointHeight - 1.0e-3f
                 || glyph.font.getHorizontalScale() < QVXGraphicHelpers::minimumFittedHorizontalScale - 1.0e-3f)
            drawn.faults.add ("'" + character + "' in " + juce::String (glyph.font.getHeightInPoints()) + " points narrowed to "
                              + juce::String (glyph.font.getHorizontalScale()));

        // A glyph with a fault is still added to its place's text. The texts then show what is
        // missing or cut, and the faults show what sits badly.
        if (at != places.end())
            drawn.texts.getReference (static_cast<int> (at - places.begin())) += character;
    }

    return drawn;
}

// Takes out line breaks as well as spaces and tabs, so a text compares equal however it was
// wrapped on the card.
juce::String withoutBlanks (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}
} // namespace

TEST_F (QVXActionableIssueViewTest, EveryNoticeKeepsItsTextsInTheirPlacesWithALongPathAtEachWindowScale)
{
    onMessageThread ([this]
    {
        // A user's home folder can have a long name with no blank to break at, and a folder can lie
        // deep. None of these paths is there: each notice names it as given (one that checks the
        // disk names the missing file's folder), and its letters are the same on every machine.
        const juce::String home ("/home/maximiliane.oberhollenzer-wittgenstein");
        // Thirty folder names of 37 characters with their slash, plus 10 one-digit and 20
        // two-digit numbers, add 30 * 37 + 50 = 1160 characters to the path.
        juce::String deep;
        for (int i = 0; i < 30; ++i)
            deep += "/a-folder-with-a-name-of-some-length-" + juce::String (i);

        auto* services = &instance.services;
        // path is the text the sub-message must contain, empty for a notice that names none. whole
        // says whether the full sub-message is expected on the card or a shortened one.
        struct Case { juce::String name; std::shared_ptr<Notice> notice; juce::String path; bool whole; };
        std::vector<Case> cases;

        // Paths too long for one line, too long for four lines at 8 points in some notices (those
        // fit only narrowed), and too long for the place at all.
        struct Length { const char* name; juce::String path; bool whole; };
        for (const auto& l : { Length { "long", home + "/.var/app/org.example.DigitalAudioWorkstation.Studio/data/Quorvel/Tovren", true },
                               Length { "longer", home + "/Music/Production/Plug-in-Support-Files/.var/app/org.example.DigitalAudioWorkstation.Studio/data/Quorvel/Tovren", true },
                               Length { "deep", home + deep + "/.local/share/Quorvel/Tovren", false } })
        {
            const juce::File folder (l.path);
            const auto settings = folder.getChildFile ("global.settings");
            const auto installer = folder.getChildFile ("Tovren-1.4.0.pkg");
            const juce::String name (l.name);
            // The notice is given the settings file but is expected to name its folder, hence
            // l.path and not the file's own path.
            cases.push_back ({ name + " permissions", std::make_shared<QVXIssues::DiskPermissionsFailed> (services, settings), l.path, l.whole });
            cases.push_back ({ name + " read-only disk", std::make_shared<QVXIssues::DiskPermissionsFailed> (services, settings, EROFS), l.path, l.whole });
            // These notices name the file itself, so the expected path is the folder with the
            // file's name at its end.
            cases.push_back ({ name + " settings, no space", QVXGlobalInfo::makeWriteFailureNotice (services, settings, ENOSPC), settings.getFullPathName(), l.whole });
            cases.push_back ({ name + " settings, other", QVXGlobalInfo::makeWriteFailureNotice (services, settings, EIO), settings.getFullPathName(), l.whole });
            cases.push_back ({ name + " installer, read-only disk", std::make_shared<QVXIssues::InstallerDownloadFailed> (services, false, EROFS, installer),
                               l.path, l.whole });
            // The same notice class names the whole file for this error code and just the folder
            // for a read-only disk, so the expected path differs from the case before.
            cases.push_back ({ name + " installer, path too long", std::make_shared<QVXIssues::InstallerDownloadFailed> (services, true, ENAMETOOLONG, installer),
                               installer.getFullPathName(), l.whole });
        }

        // The notices that name no path, with what they do name.
        const juce::File installer (home + "/.local/share/Quorvel/Tovren/Updates/1.4.0/Tovren-1.4.0.pkg");
        // Unlike the paths above, this long name has blanks to break at, so it tests ordinary
        // wrapping.
        const juce::String audioDevice ("USB Multichannel Audio Interface 18i20, USB Audio; Hardware device with all software conversions");
        // With no path given, the containment check is skipped for these, and whole being true
        // asks for the full sub-message on the card.
        const Case others[] = {
            { "installer, no space", std::make_shared<QVXIssues::InstallerDownloadFailed> (services, false, ENOSPC, installer), {}, true },
            { "missing support folder", std::make_shared<QVXIssues::NoDiskAccess> (services), {}, true },
            { "connection", std::make_shared<QVXIssues::ConnectionFailed> (services), {}, true },
            { "maintenance", std::make_shared<QVXIssues::MaintenanceMode> (services), {}, true },
            { "preset error", QVXPresetActions::makePresetErrorNotice (services, "Sweeping_Phaser_For_The_Long_Evening_Drive_Take_Two_Final_Mix",
                                                                       installer), {}, true },
            { "host state error", QVXPresetActions::makeHostStateErrorNotice (services), {}, true },
            { "installer missing", std::make_shared<QVXIssues::InstallerMissing> (services, "1.4.0", false), {}, true },
            { "installer confirm", std::make_shared<QVXIssues::InstallNewVersionConfirm> (services, installer, "1.4.0", false), {}, true },
            { "download offer", std::make_shared<QVXIssues::DownloadNewVersion> (services, "1.4.0", false), {}, true },
            { "forced download", std::make_shared<QVXIssues::DownloadNewVersion> (services, "1.4.0", true), {}, true },
            { "install offer", std::make_shared<QVXIssues::InstallNewVersion> (services, installer, "1.4.0", false), {}, true },
            { "audio device stopped", std::make_shared<QVXIssues::AudioDeviceStopped> (services, audioDevice, "ALSA", [] {}), {}, true },
            { "audio device not restarted", std::make_shared<QVXIssues::AudioDeviceStopped> (services, audioDevice, "ALSA", [] {}, false),
              {}, true },
            { "audio device not opened", std::make_shared<QVXIssues::AudioDeviceStopped> (
                  services, audioDevice, "ALSA", [] {}, true,
                  "Could not open output device \"hw:CARD=USB18i20,DEV=0\": Device or resource busy (-16)."), {}, true },
        };
        cases.insert (cases.end(), std::begin (others), std::end (others));

        const auto ellipsis = juce::String::charToString (0x2026);
        for (const auto& c : cases)
        {
            // The paths used here have no blanks themselves, so they can be looked up unchanged in
            // the stripped text.
            const auto subMessage = withoutBlanks (c.notice->getSubMessageToUser());
            ASSERT_TRUE (c.path.isEmpty() || subMessage.contains (c.path)) << c.name;   // the notice names it whole

            for (const auto scale : { 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (c.name + " at " + juce::String (scale));
                // A new card is built for each scale from the same notice, so nothing laid out at
                // one scale carries over to the next.
                Panel card (services, c.notice);
                // The sizes the view gives its cards at a height of 431, as the card size test has
                // them.
                card.setBounds (0, 0, card.hasChangelog() ? 420 : 332, card.hasChangelog() ? 376 : 340);
                const auto placed = drawnInPlaces (card, scale);
                const auto& drawn = placed.texts;

                // With no faults the index 0 is out of range, for which a StringArray gives an
                // empty string; the message is built just on a failure anyway.
                EXPECT_TRUE (placed.faults.isEmpty()) << placed.faults.size() << " glyphs, first: " << placed.faults[0];
                EXPECT_EQ (drawn[0], withoutBlanks (c.notice->getMessageToUser()));
                EXPECT_EQ (drawn[2], card.hasChangelog() ? juce::String() : withoutBlanks (c.notice->getPromptToUser()));
                for (int i = 0; i < card.getButtons().size(); ++i)
                    EXPECT_EQ (drawn[3 + i], withoutBlanks (card.getButtons()[i]->getButtonText()));

                if (c.whole)
                {
                    // The full text is expected here, so the checks for a shortened path below do
                    // not apply to this case.
                    EXPECT_EQ (drawn[1], subMessage);
                    continue;
                }

                // Too long for the place: the start of the path gives way, its end and the words
                // around it stay.
                const auto head = drawn[1].upToFirstOccurrenceOf (ellipsis, false, false);
                // With "Folder/home/a/b is locked" shortened to "Folder…a/b is locked", the head
                // is "Folder" and the tail "a/b is locked", blanks aside.
                const auto tail = drawn[1].fromFirstOccurrenceOf (ellipsis, false, false);
                EXPECT_TRUE (drawn[1].contains (ellipsis)) << drawn[1];
                // The character that follows the head in the full text has to be a slash: the cut
                // begins where a path part begins, and the words before it are intact.
                EXPECT_TRUE (subMessage.startsWith (head + "/")) << drawn[1];
                EXPECT_TRUE (subMessage.endsWith (tail)) << drawn[1];
                // The slash is included in the piece looked for, so the last part of the path has
                // to be there from its beginning and not just its final letters.
                EXPECT_TRUE (tail.contains (c.path.fromLastOccurrenceOf ("/", true, false))) << drawn[1];
                // Guards against cutting more than the place requires. For a path ending in
                // "/global.settings", which is 16 characters, more than 56 have to remain after
                // the ellipsis.
                EXPECT_GT (tail.length(), c.path.fromLastOccurrenceOf ("/", true, false).length() + 40) << drawn[1];
            }
        }
    });
}

//==============================================================================
namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string latestPath = "/api/v2/products/tovren/versions/latest";
const std::string packagePath = "/files/tovren-1.4.0.pkg";
// The one line expected for every kind of failed check below, whether the server refused, hung up,
// sent nonsense or the check was stopped.
const juce::String checkFailed ("Could not check for updates.");

// Builds an answer in the form the update check reads. The default address lies in a domain
// reserved for examples, so a test that wants the download to be answered has to pass the loopback
// server's address.
Reply offerReply (const std::string& version, const std::string& downloadAddress = "https://downloads.quorvel.example/tovren.pkg")
{
    return Reply::json (nlohmann::json { { "version", version }, { "changelog", "- Notes" },
                                         { "download_url_mac", downloadAddress } }.dump());
}

juce::StringArray labelsOf (const Panel& panel)
{
    juce::StringArray labels;
    for (auto* button : panel.getButtons())
        labels.add (button->getButtonText());
    return labels;
}

/** A dark top-level window the size of the editor, for a picture of the notice view in it. */
struct NoticeWindow : public juce::Component
{
    NoticeWindow() { setBounds (100, 100, 746, 431); }
    void paint (juce::Graphics& g) override { g.fillAll (QVXInterfaceDefines::Colors::MONO_1000); }
};
} // namespace

/** The notice view of an instance whose update check and installer download run on its own thread
    pools against a server of the test's own. */
class QVXActionableIssueViewUpdateTest : public QVXViewsFixture
{
protected:
    void SetUp() override
    {
        QVXViewsFixture::SetUp();
        // Comes before the pools exist, so a job started later finds the test's server as its
        // address. A failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE (qvxPointWebApiAt (server.getBaseUrl()));
        onMessageThread ([this]
        {
            // Not owned here: online keeps the pools, and the pointer is good until
            // online.destroy() in TearDown.
            pools = &online.addThreadPools();
            online.addRequestManager();
            view = std::make_unique<QVXActionableIssueView> (&instance.services);
            view->setBounds (0, 0, 746, 431);
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            // The view goes first because it was built on the services that are taken down next.
            // The web API's address is put back last, when the pools that might still ask for it
            // are gone.
            view.reset();
            online.destroy();
        });
        qvxRestoreLoopbackWebApi();
    }

    /** The default card's status line, as the card paints it. */
    juce::String statusLine()
    {
        // The text is copied on the message thread and handed back through this variable, which
        // works because onMessageThread returns after the lambda has run.
        juce::String line;
        onMessageThread ([&] { line = view->getDefaultPanel().getDefaultSubMessage(); });
        return line;
    }

    /** Hands an update check to the pools, as the processor does when it starts. */
    std::shared_ptr<QVXCheckForUpdateJob> startCheck()
    {
        // The job is handed back so that waitForJob can watch this one and not the pools as a
        // whole.
        auto job = std::make_shared<QVXCheckForUpdateJob> (&instance.services);
        onMessageThread ([&] { pools->processJob (job, {}, {}); });
        return job;
    }

    bool waitForJob (const std::shared_ptr<QVXThreadPoolJobBase>& job)
    {
        // A job that has left the pools may still have messages waiting, so the message thread is
        // flushed before the result is read. A timeout after 30 seconds gives false and skips the
        // flush.
        return qvxWaitUntil ([&] { return ! pools->containsJob (job); }, 30000) && QVXTestMessageThread::get().flush();
    }

    // Declared before online and view, so it is destroyed after them and is still there while they
    // shut down.
    QVXLoopbackHttpServer server;
    QVXTestServices online { instance.services };
    QVXThreadPoolManager* pools = nullptr;
    std::unique_ptr<QVXActionableIssueView> view;
};

TEST_F (QVXActionableIssueViewUpdateTest, TheDefaultCardSaysUpToDateOnlyAfterACheckThatFoundNothingNewer)
{
    // Before a check has run, the line is empty and not "up to date".
    EXPECT_EQ (statusLine(), "");

    // A check waiting for its answer claims nothing yet; stopped by the instance closing, it failed.
    Reply silent;
    // Keeps the check in its waiting state for as long as the test needs to read the line; with a
    // normal answer that state could be over before it is seen.
    silent.neverAnswer = true;
    server.setReply (latestPath, silent);
    auto waiting = startCheck();
    // Once the request has arrived, the check is known to be under way, and its line can be read
    // without a further wait.
    ASSERT_TRUE (server.waitForRequests (latestPath, 1));
    EXPECT_EQ (statusLine(), "Checking for updates...");
    onMessageThread ([this] { pools->stopAllJobs(); });
    // Read without a wait, so the failure has to be recorded by the time stopAllJobs has returned.
    EXPECT_EQ (statusLine(), checkFailed);

    Reply hangUp;
    hangUp.hangUp = true;
    struct Case { const char* name; Reply reply; juce::String line; };
    // The order matters for the last row: it follows two successful checks and shows that an
    // earlier result is not kept after a failure. The three rows with plain versions hold while
    // the product's own version is at least 1.3.0 and below 1.4.0.
    const Case cases[] = {
        { "not found", Reply::text (404, "{}"), checkFailed },
        { "maintenance", Reply::text (503, "Service Unavailable"), checkFailed },
        { "hung up", hangUp, checkFailed },
        { "no offer in the answer", Reply::json ("<html></html>"), checkFailed },
        { "refused version", offerReply ("9.9." + std::string (3000, '9')), checkFailed },
        { "the running version", offerReply ("1.3.0"), "You're up to date!" },
        { "an older version", offerReply ("1.2.9"), "You're up to date!" },
        { "a newer version", offerReply ("1.4.0"), "A new version is available." },
        { "failed after a success", Reply::text (500, ""), checkFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reply is replaced before the job starts, since the request may arrive as soon as the
        // job is handed over.
        server.setReply (latestPath, c.reply);
        ASSERT_TRUE (waitForJob (startCheck()));
        EXPECT_EQ (statusLine(), c.line);
    }

    // The card in a real window, after a check that failed.
    server.setReply (latestPath, Reply::text (404, "{}"));
    ASSERT_TRUE (waitForJob (startCheck()));
    // What follows makes a picture in a desktop window, which needs a display; the checks of the
    // status line are complete by now.
    if (! hasDisplay())
        return;

    juce::Image shot;
    onMessageThread ([this, &shot]
    {
        // A notice left in the queue, such as an offer of the newer version, would be shown in
        // place of the default card.
        while (instance.issues.hasIssuesInQueue())
            instance.issues.popActionableIssue (instance.issues.getActiveIssue());

        NoticeWindow window;
        window.addAndMakeVisible (*view);
        window.addToDesktop (0);
        window.setVisible (true);
        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
        EXPECT_EQ (view->getVisiblePanel(), &view->getDefaultPanel());
        // The snapshot is painted by the components into an image and is not read from the screen,
        // so other windows cannot cover it.
        shot = window.createComponentSnapshot (window.getLocalBounds());
        // The fixture owns the view and goes on using it, so it is taken out before the local
        // window is destroyed.
        window.removeChildComponent (view.get());
    });
    qvxKeepScreenshot (shot, "notice-view-check-failed.png");
}

/** What a panel is asked to repaint, as JUCE hands it to a panel's cached image: each request notes
    the status line the panel would paint then. Keeps no image; paints the panel as without it. */
class StatusLineRepaints : public juce::CachedComponentImage
{
public:
    explicit StatusLineRepaints (Panel& panelToWatch) : panel (panelToWatch) {}

    // Paints the panel directly. This does not go through the cached image again, so the call
    // cannot come back to this object.
    void paint (juce::Graphics& g) override { panel.paintEntireComponent (g, false); }
    // The result tells JUCE whether to go on with the repaint. It has to be true, since this
    // object keeps no image of its own to serve instead.
    bool invalidateAll() override { return note(); }
    bool invalidate (const juce::Rectangle<int>&) override { return note(); }
    void releaseResources() override {}

    /** Any thread. Whether a repaint was asked for while the line was this one. */
    bool sawLine (const juce::String& line)
    {
        // The test thread asks while the message thread may be adding a line, so both take the
        // lock.
        const std::lock_guard<std::mutex> lock (mutex);
        return lines.contains (line);
    }

private:
    bool note()
    {
        const auto line = panel.getDefaultSubMessage();
        const std::lock_guard<std::mutex> lock (mutex);
        // Keeps the different lines seen since the start, without order or count. A line seen once
        // is reported from then on, so a test can wait for a line meaningfully just the first time
        // it is due.
        lines.addIfNotAlreadyThere (line);
        return true;
    }

    Panel& panel;
    std::mutex mutex;
    juce::StringArray lines;
};

TEST_F (QVXActionableIssueViewUpdateTest, AnOpenDefaultCardRepaintsItsStatusLineAsTheCheckMovesOn)
{
    StatusLineRepaints* repaints = nullptr;
    onMessageThread ([&]
    {
        auto& card = view->getDefaultPanel();
        // The card deletes this object, so the pointer is good until TearDown resets the view.
        repaints = new StatusLineRepaints (card);
        card.setCachedComponentImage (repaints);   // the card owns it
        instance.bus.postMessage (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP);
    });
    // An assertion that fails inside the lambda leaves the lambda and not the test, so the steps
    // below still run and report for themselves.
    onMessageThread ([&] { ASSERT_EQ (view->getVisiblePanel(), &view->getDefaultPanel()); });

    // The check's every step reaches the open card through the bus, from the check's own thread.
    Reply silent;
    silent.neverAnswer = true;
    server.setReply (latestPath, silent);
    startCheck();
    ASSERT_TRUE (server.waitForRequests (latestPath, 1));
    // A repaint reaches the card later, through the message thread, so the line is waited for
    // instead of checked at once.
    ASSERT_TRUE (qvxWaitUntil ([&] { return repaints->sawLine ("Checking for updates..."); }, 10000));

    onMessageThread ([this] { pools->stopAllJobs(); });
    EXPECT_TRUE (qvxWaitUntil ([&] { return repaints->sawLine (checkFailed); }, 10000));

    server.setReply (latestPath, offerReply ("1.3.0"));
    ASSERT_TRUE (waitForJob (startCheck()));
    EXPECT_TRUE (qvxWaitUntil ([&] { return repaints->sawLine ("You're up to date!"); }, 10000));
}

TEST_F (QVXActionableIssueViewUpdateTest, ADownloadTheUserStartedThatFailsShowsItsFailureCard)
{
    server.setReply (latestPath, offerReply ("1.4.0", server.getBaseUrl() + packagePath));
    // The offer is valid and its package is refused, so the check passes and the failure comes
    // from the download itself.
    server.setReply (packagePath, Reply::text (404, "gone"));

    onMessageThread ([this]
    {
        // Queued while the view already exists: it has to appear by itself, with no show message
        // from the test.
        instance.issues.addActionableIssue (std::make_shared<QVXIssues::DownloadNewVersion> (&instance.services, "1.4.0", false),
                                            true, true);
        ASSERT_TRUE (view->isVisible());
        auto* card = view->getVisiblePanel();
        ASSERT_NE (card, nullptr);
        ASSERT_EQ (labelsOf (*card), juce::StringArray ({ "Ignore", "Download" }));
        // The labels checked just before make sure that index 1 is the download button.
        click (*card->getButtons()[1]);
        EXPECT_FALSE (view->isVisible());   // the card is gone with its notice
    });

    ASSERT_TRUE (qvxWaitUntil ([this] { return ! instance.issues.getAllIssues().empty(); }, 30000));
    // The failure notice may be queued while the download job is still finishing. Waiting for the
    // job makes the request count below final, and the flush lets the view handle what was posted.
    ASSERT_TRUE (qvxWaitUntil ([this] { return ! pools->anyActiveJobsMatchingType<QVXDownloadUpdateJob>(); }, 30000));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    // The package is asked for twice before the failure is shown, so the single reply set above
    // has to serve both requests.
    EXPECT_EQ (server.countRequests (packagePath), 2);

    onMessageThread ([this]
    {
        ASSERT_TRUE (view->isVisible());
        auto* card = view->getVisiblePanel();
        ASSERT_NE (card, nullptr);
        ASSERT_NE (card->getIssue(), nullptr);
        EXPECT_EQ (card->getIssue()->getMessageToUser(), "Download failed");
        EXPECT_EQ (card->getIssue()->getSubMessageToUser(), "The new version could not be downloaded.");
        EXPECT_EQ (labelsOf (*card), juce::StringArray ({ "Dismiss", "Retry" }));
        EXPECT_TRUE (card->getCloseButton().isVisible());

        // Dismissing takes the notice out of the queue, which was the last one, so the view hides
        // as well.
        click (*card->getButtons()[0]);
        EXPECT_FALSE (view->isVisible());
        EXPECT_FALSE (instance.issues.hasIssuesInQueue());
    });
}

//==============================================================================
class QVXChangelogViewportTest : public QVXViewsFixture {};

TEST_F (QVXChangelogViewportTest, HeadingsAreLargeWithOneEmptyLineAboveThem)
{
    onMessageThread ([]
    {
        const float large = juce::Font (QVXInterfaceDefines::Fonts::INTERTEXT_LG).getHeight();
        const float small = juce::Font (QVXInterfaceDefines::Fonts::INTERTEXT_SM).getHeight();

        const auto text = QVXChangelogViewport::buildChangelogText ("\n\n 1.3.1 \n  Fixed a thing\n\n1.3.0\nFirst\n\n");
        // The empty lines at the start and end are dropped, and the first heading gets none above
        // it. Before 1.3.0 there are two: the one the source has there and the one added above a
        // heading.
        EXPECT_EQ (text.getText(), "1.3.1\n  Fixed a thing\n\n\n1.3.0\nFirst\n");
        EXPECT_EQ (fontHeightAt (text, 0), large);                                  // 1.3.1, trimmed
        EXPECT_EQ (fontHeightAt (text, text.getText().indexOf ("Fixed")), small);   // body keeps its indent
        EXPECT_EQ (fontHeightAt (text, text.getText().indexOf ("1.3.0")), large);
        EXPECT_EQ (fontHeightAt (text, text.getText().indexOf ("First")), small);

        // Digits separated by dots make a heading, and blanks around them do not matter.
        for (const auto* line : { "1.3.0", " 2.0 ", "10.20.30" })
            EXPECT_TRUE (QVXChangelogViewport::isHeading (line)) << line;
        // A letter in front, words after the number, a number without a dot and an empty line each
        // make it ordinary text.
        for (const auto* line : { "v1.3.0", "1.3.0 notes", "2024", "", "..x" })
            EXPECT_FALSE (QVXChangelogViewport::isHeading (line)) << line;
    });
}

TEST_F (QVXChangelogViewportTest, CarriageReturnLineEndsShowAnEmptyLineAfterEveryLine)
{
    onMessageThread ([]
    {
        const auto text = QVXChangelogViewport::buildChangelogText ("1.3.1\r\nNew\r\n1.3.0\r\nOld\r\n");
        // Carriage return and line feed count as a line end each, so "New\r\n" gives the line and
        // an empty one. The heading after it adds its own, which makes two empty lines there, and
        // those at the very end are dropped.
        EXPECT_EQ (text.getText(), "1.3.1\n\nNew\n\n\n1.3.0\n\nOld\n");
    });
}

TEST_F (QVXChangelogViewportTest, ShowsNothingOfAChangelogFileThatIsNotUtf8)
{
    onMessageThread ([]
    {
        // The stored file lies in the user's folder: one damaged there is refused whole, as the
        // product's other files are, instead of being decoded by JUCE's unchecked reader.
        const auto file = QVXChangelogViewport::getChangelogFile ("1.4.0");
        // The version's folder need not exist yet, and replacing the file's contents does not
        // create it.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        // The first holds an overlong two-byte form that UTF-8 forbids, the second ends in a lead
        // byte whose following bytes are missing. Both begin with a valid line, so showing nothing
        // proves that the whole file is refused.
        for (const auto& bytes : { std::string ("1.4.0\r\nA change \xc0\x80 here\r\n"), std::string ("1.4.0\r\nCut off \xf4") })
        {
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            EXPECT_TRUE (QVXChangelogViewport::readChangelog ("1.4.0").getText().isEmpty());
        }

        // The same path with valid contents is read, which shows that the empty results above came
        // from the bytes and not from a wrong place.
        ASSERT_TRUE (file.replaceWithText ("1.4.0\r\nA change\r\n"));
        EXPECT_EQ (QVXChangelogViewport::readChangelog ("1.4.0").getText(), "1.4.0\n\nA change\n");
    });
}

TEST_F (QVXChangelogViewportTest, ALineWithAWordWiderThanTheCardWrapsWholeAtEachWindowScale)
{
    onMessageThread ([this]
    {
        // The changelog is the web API's text: an address in it is one word wider than the card.
        const juce::String address ("https://www.quorvel.example/support/articles/tovren-1-4-0-release-notes-and-known-issues?section=dispersive-mode#notch-spacing");
        // Holds two words wider than the card: the address inside an indented line with text on
        // both sides, and 90 letters without a character to break at.
        const juce::String changelog ("1.4.0\r\n  - Details: " + address + " (with pictures)\r\n- "
                                      + juce::String::repeatedString ("x", 90) + "\r\n- Smoother notches\r\n");
        const auto file = QVXChangelogViewport::getChangelogFile ("1.4.0");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (changelog));

        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (scale);
            QVXChangelogViewport view (&instance.services, "1.4.0");
            // The size of the changelog area on a card in a view 431 high.
            view.setSize (404, 165);
            (void) QVXGlyphRecorder::paintWithoutCaches (view, scale);   // lays the text out

            // Every letter whole, left of the scroll bar, and all of the text there.
            const auto visible = juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 165.0f) * scale;
            juce::String drawn;
            juce::StringArray cut;
            for (const auto& glyph : QVXGlyphRecorder::paintWithoutCaches (view, scale))
            {
                if (glyph.ink.isEmpty())
                    continue;
                const auto character = juce::String::charToString (QVXDrawnGlyph::of (glyph.font.getTypefacePtr(), glyph.code).character);
                drawn += character;
                // The area left of the scroll bar also ends at 165 pixels. The sample changelog
                // therefore has to fit without scrolling, as letters further down would be counted
                // as cut.
                if (! glyph.clip.toFloat().contains (glyph.ink) || ! visible.contains (glyph.ink))
                    cut.add ("'" + character + "' at " + glyph.ink.toString() + " clipped to " + glyph.clip.toString());
            }

            EXPECT_TRUE (cut.isEmpty()) << cut.size() << " glyphs, first: " << cut[0];
            // A break inside a long word may not add a hyphen or lose a letter: once blanks are
            // taken out, the drawn letters are the source's own.
            EXPECT_EQ (drawn, withoutBlanks (changelog));
        }

        // The pieces of the indented line all keep its indent, as a wrapped list item does.
        juce::StringArray lines;
        // Given a width, the builder puts its line breaks into the text itself, so the pieces can
        // be read as separate lines without painting.
        lines.addLines (QVXChangelogViewport::buildChangelogText (changelog, 300.0f).getText());
        int first = 0;
        while (first < lines.size() && ! lines[first].startsWith ("  - Details:"))
            ++first;
        // Asks for at least three more lines after the first, so a text that was not broken up
        // fails here and the loop below has something to check.
        ASSERT_LT (first + 3, lines.size()) << lines.joinIntoString ("|");
        // Ends at the empty line that the carriage return leaves after the item, before the next
        // item, which has no indent. Past the last line a StringArray gives an empty string, so
        // the loop ends there too.
        for (int i = first; lines[i].isNotEmpty(); ++i)
            EXPECT_TRUE (lines[i].startsWith ("  ")) << "'" << lines[i] << "'";
    });
}

TEST_F (QVXChangelogViewportTest, ReadsTheFileOnceItArrivesAndOnlyFromACheckedVersionFolder)
{
    onMessageThread ([this]
    {
        // The version becomes a folder name, so one that is not made of numbers and dots gives an
        // empty File and cannot lead out of the updates folder.
        EXPECT_EQ (QVXChangelogViewport::getChangelogFile ("../../etc"), juce::File());
        EXPECT_EQ (QVXChangelogViewport::getChangelogFile ("1.3.x"), juce::File());

        // Made before its file exists and not told when it arrives: the second paint below has to
        // find the file by itself.
        QVXChangelogViewport changelog (&instance.services, "1.4.0");
        changelog.setSize (404, 165);
        juce::Image image (juce::Image::ARGB, 404, 165, true);
        {
            juce::Graphics g (image);
            changelog.paintEntireComponent (g, false);
        }
        // The first paint has looked for the file and found none. That result may not be kept, or
        // the text would stay missing later.
        EXPECT_EQ (changelog.getContent().layout.getNumLines(), 0);   // no file yet: nothing, no error

        const auto file = QVXChangelogViewport::getChangelogFile ("1.4.0");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("1.4.0\r\nA change that is long enough to need more than one line in the card\r\n"));
        {
            juce::Graphics g (image);
            changelog.paintEntireComponent (g, false);
        }
        EXPECT_GT (changelog.getContent().layout.getNumLines(), 0);
        EXPECT_EQ (changelog.getContent().getWidth(), 400);   // 404 less the 4-pixel scroll bar
        // The content is 16 pixels taller than the laid-out text.
        EXPECT_EQ (changelog.getContent().getHeight(), juce::roundToInt (changelog.getContent().layout.getHeight()) + 16);
        // The lines wrap within 365 pixels, which leaves at least 35 of the content's 400 free.
        EXPECT_LE (changelog.getContent().layout.getWidth(), 365.0f);
    });
}
