/*
 * Mirrors the notice queue as a set of cards, of which one at a time is made visible. Queue
 * messages reach messageReceived, which calls update() to add, drop and choose cards; resized()
 * then sizes them, and each card paints its own texts around its child buttons. Clicks travel the
 * other way: a notice button runs its action through _runAction, which pops the notice on success,
 * and the arrows move the queue's active position. The queue is the shared state, so the cards
 * hold no order or position of their own. The default card stands outside the list, and must exist
 * before the first update().
 */
#include "framework/ui/views/QVXActionableIssueView.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXRequestManagerInterface.h"
#include "framework/online/QVXWebApi.h"
#include "framework/ui/controls/QVXFlatButtonStyles.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/views/QVXChangelogViewport.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
namespace Colors = QVXInterfaceDefines::Colors;
namespace Fonts = QVXInterfaceDefines::Fonts;

constexpr float CARD_CORNER = 8.0f;
constexpr int BUTTON_ROW_HEIGHT = 39;
constexpr int SUB_MESSAGE_MAX_LINES = 4;
constexpr float SUB_MESSAGE_MARGIN = 1.0f;   // each side of lines the card breaks itself, so no letter touches the edge
constexpr auto CARD_SHADOW_MODE = static_cast<QVXNewShadows::QVXNewShadowsMode> (21);

/** A button that clicks without toggling, in the look given. */
std::unique_ptr<QVXButton> makeButton (QVXProcessorInterface* processorInterface, QVXButtonStyle look)
{
    auto button = std::make_unique<QVXButton> (processorInterface);
    button->setButtonStyle (look);
    button->setClickingTogglesState (false);
    return button;
}

/** An icon button of the card: the close cross or a navigator arrow. */
std::unique_ptr<QVXButton> makeIconButton (QVXProcessorInterface* processorInterface, QVXButtonStyle look,
                                           const void* svgData, int numBytes)
{
    auto button = makeButton (processorInterface, look);
    button->getStyle()->primaryIcon.setData (svgData, static_cast<size_t> (numBytes));
    return button;
}

/** A notice button: the notice-card look with the label. */
std::unique_ptr<QVXButton> makeNoticeButton (QVXProcessorInterface* processorInterface, const juce::String& label)
{
    auto button = makeButton (processorInterface, QVXButtonStyle::ActionableIssuePanelButton);
    button->setButtonText (label);
    return button;
}

// Yields null without a processor as well as without a manager, so callers need a single test
// before they use the queue.
QVXActionableIssueManagerInterface* issuesOf (QVXProcessorInterface* processorInterface)
{
    return processorInterface != nullptr ? processorInterface->getActionableIssueManager() : nullptr;
}

/** The version an update notice offers; empty for any other notice. */
juce::String offeredVersionOf (const QVXIssues::IssueBase& notice)
{
    if (const auto* download = dynamic_cast<const QVXIssues::DownloadNewVersion*> (&notice))
        return download->getVersion();

    if (const auto* install = dynamic_cast<const QVXIssues::InstallNewVersion*> (&notice))
        return install->getVersion();

    return {};
}

/** Whether JUCE's fitting of the text kept every character of it (it ends a line it cannot fit with
    dots) inside the area (a text with line feeds it wraps with no limit on the lines). */
bool keepsWholeInside (juce::GlyphArrangement& arrangement, const juce::String& text, juce::Rectangle<float> area)
{
    // Whitespace is left out on both sides because wrapping may drop the space at a line break:
    // "ab cd" broken after "ab" still compares as "abcd". A line ended with dots has lost letters
    // or gained dots, so the strings differ.
    juce::String expected, drawn;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! juce::CharacterFunctions::isWhitespace (c))
            expected += c;

    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        if (const auto& glyph = arrangement.getGlyph (i); ! glyph.isWhitespace())
            drawn += glyph.getCharacter();

    // The letters can all be present and still spill over, so the bounds of the whole arrangement
    // (-1 means up to the last glyph) must lie in the area too.
    return drawn == expected && area.contains (arrangement.getBoundingBox (0, -1, false));
}

/** The sub-message in its place: as JUCE fits it where that keeps all of it inside; else in lines
    the card breaks itself (a path or an address at its separators, or anywhere), in the largest of
    the card's fonts, then narrowed, that holds them within the readable limits; and, when even that
    is too much, shortened (a path keeps its end, see QVXGraphicHelpers::shortenToFit). */
void paintSubMessage (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    if (text.isEmpty())
        return;

    // This choice measures the text as one line. A text too wide for that in the larger sizes
    // arrives here in INTERTEXT_XSM, even if it will be wrapped.
    const auto chosen = QVXActionableIssueView::Panel::chooseFont (text, area.getWidth());

    // JUCE squeezes a line down to 0.7 before it wraps: limited here to the readable 0.85.
    juce::GlyphArrangement fitted;
    fitted.addFittedText (chosen, text, static_cast<float> (area.getX()), static_cast<float> (area.getY()),
                          static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight()), juce::Justification::centred,
                          SUB_MESSAGE_MAX_LINES, QVXGraphicHelpers::minimumFittedHorizontalScale);
    if (keepsWholeInside (fitted, text, area.toFloat()))
    {
        // The font and the limits must stay equal to those of the trial above, or the drawn result
        // could differ from the one that was checked.
        g.setFont (chosen);
        g.drawFittedText (text, area, juce::Justification::centred, SUB_MESSAGE_MAX_LINES, QVXGraphicHelpers::minimumFittedHorizontalScale);
        return;
    }

    // On the 332 wide card the area is 284 wide, which leaves 282 for each line.
    const auto width = static_cast<float> (area.getWidth()) - 2.0f * SUB_MESSAGE_MARGIN;
    const auto linesIn = [width] (const juce::String& shown, const juce::Font& font)
    {
        return QVXGraphicHelpers::wrapText (shown, width, [&font] (const juce::String& line) { return font.getStringWidthFloat (line); });
    };
    const auto fitsIn = [&linesIn, area] (const juce::Font& font)
    {
        return [&linesIn, area, font] (const juce::String& shown)
        {
            const auto lines = linesIn (shown, font).size();
            // Both limits count. In an area 48 high, a font 14 high may take three lines (42) but
            // not four (56), although four lines are allowed.
            return lines <= SUB_MESSAGE_MAX_LINES && static_cast<float> (lines) * font.getHeight() <= static_cast<float> (area.getHeight());
        };
    };

    // The card's smaller sizes, then the smallest narrowed: the readable limits, 8 points and 0.85.
    const juce::Font& small = Fonts::INTERTEXT_SM;
    const juce::Font& smallest = Fonts::INTERTEXT_XSM;
    std::vector<juce::Font> fonts { chosen };
    // A size is added only if it is lower than the last one in the list, so the search never steps
    // back up to a larger font or tries the chosen one twice.
    for (const auto* smaller : { &small, &smallest })
        if (smaller->getHeight() < fonts.back().getHeight())
            fonts.push_back (*smaller);
    const auto narrowest = fonts.back();
    // The factor multiplies the scale the font already has. From a scale of 1.0 the two extra
    // candidates are 0.925 and then the minimum, both at the smallest height.
    for (const auto narrowing : { 0.925f, QVXGraphicHelpers::minimumFittedHorizontalScale })
        fonts.push_back (narrowest.withHorizontalScale (narrowest.getHorizontalScale() * narrowing));

    // The search stops before the last font, so a failed search yields that narrowest font instead
    // of the end iterator, and the dereference below is valid. The list has at least three
    // entries: the chosen font and the two narrowed ones.
    const auto font = std::find_if (fonts.begin(), fonts.end() - 1, [&] (const juce::Font& f) { return fitsIn (f) (text); });
    const auto shown = QVXGraphicHelpers::shortenToFit (text, fitsIn (*font));
    const auto lines = linesIn (shown, *font);

    g.setFont (*font);
    // The breaks are already decided and measured, so the line limit is their own count and 1.0
    // leaves no room for further squeezing.
    g.drawFittedText (lines.joinIntoString ("\n"), area, juce::Justification::centred, lines.size(), 1.0f);
}
} // namespace

//==============================================================================
QVXActionableIssueView::Panel::IssueNavigator::IssueNavigator (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    previousButton = makeIconButton (processorInterface, QVXButtonStyle::FlatSVG, BinaryData::Arrow_Icon_Left_svg, BinaryData::Arrow_Icon_Left_svgSize);
    nextButton = makeIconButton (processorInterface, QVXButtonStyle::FlatSVG, BinaryData::Arrow_Icon_Right_svg, BinaryData::Arrow_Icon_Right_svgSize);

    // The flag passed to the queue is the direction: true from the previous arrow, false from the
    // next one. The manager is looked up at each click, not kept.
    previousButton->onClick = [this]
    {
        if (auto* issues = issuesOf (mProcessorInterface))
            issues->incrementActiveIssue (true);
    };
    nextButton->onClick = [this]
    {
        if (auto* issues = issuesOf (mProcessorInterface))
            issues->incrementActiveIssue (false);
    };

    // Both arrows start hidden; paint() shows them once there is something to step through.
    addChildComponent (*previousButton);
    addChildComponent (*nextButton);
}

QVXActionableIssueView::Panel::IssueNavigator::~IssueNavigator() = default;

juce::String QVXActionableIssueView::Panel::IssueNavigator::getText() const
{
    auto* issues = issuesOf (mProcessorInterface);
    if (issues == nullptr || issues->getNumIssues() < 2)
        return {};

    return juce::String (issues->getActiveIssuePosition()) + "/" + juce::String (issues->getNumIssues());
}

void QVXActionableIssueView::Panel::IssueNavigator::paint (juce::Graphics& g)
{
    const auto text = getText();
    // Arrow visibility is settled at paint time from the queue's present size, so a changed queue
    // shows here only after a repaint, which update() requests for the whole view.
    previousButton->setVisible (text.isNotEmpty());
    nextButton->setVisible (text.isNotEmpty());

    if (text.isEmpty())
        return;

    g.setColour (Colors::MONO_100);
    g.setFont (Fonts::INTERTEXT_SM);
    g.drawText (text, juce::Rectangle<int> (6, 0, 27, getHeight()), juce::Justification::centred, true);
}

void QVXActionableIssueView::Panel::IssueNavigator::resized()
{
    // The arrows cover 0 to 7 and 31 to 38, leaving the middle for the centred text.
    previousButton->setBounds (0, 3, 7, 11);
    nextButton->setBounds (31, 3, 7, 11);
}

//==============================================================================
QVXActionableIssueView::Panel::Panel (QVXProcessorInterface* processorInterface, std::shared_ptr<QVXIssues::IssueBase> notice)
    : QVXComponent (processorInterface),
      issue (std::move (notice))
{
    closeButton = makeIconButton (processorInterface, QVXButtonStyle::FlatSVGAlt, BinaryData::Floating_Panel_Exit_Icon_svg,
                                  BinaryData::Floating_Panel_Exit_Icon_svgSize);
    closeButton->onClick = [this]
    {
        // Closing hides the whole view, not this card alone. The notice stays in the queue, so the
        // card can be shown again later.
        if (auto* view = getParentComponent())
            view->setVisible (false);
    };
    // Added hidden, as is the navigator below: the default card leaves both that way, and only the
    // branch for a real notice may turn them on.
    addChildComponent (*closeButton);

    navigator = std::make_unique<IssueNavigator> (processorInterface);
    addChildComponent (*navigator);

    // Without this, the focus that _grabFocusIfVisible() asks for on behalf of the card would be
    // refused.
    setWantsKeyboardFocus (true);

    if (issue != nullptr && issue->hasChangelog())
    {
        const auto version = offeredVersionOf (*issue);
        // A notice may announce a changelog yet offer no version. The viewport then stays null,
        // which resized() tests for, while the card still uses the changelog layout because
        // hasChangelog() asks the notice.
        if (version.isNotEmpty())
        {
            changelog = std::make_unique<QVXChangelogViewport> (processorInterface, version);
            addAndMakeVisible (*changelog);
        }
    }

    if (issue != nullptr)
    {
        for (const auto& description : issue->getButtonDescriptions())
        {
            auto* button = buttons.add (makeNoticeButton (processorInterface, description.label));
            // The action is captured by value, since the description it comes from belongs to the
            // loop and the click happens much later.
            button->onClick = [this, action = description.action] { _runAction (action); };
            addAndMakeVisible (button);
        }

        const auto data = issue->getPanelIconData();
        icon.setData (data.first, static_cast<size_t> (data.second));

        // An unskippable notice gets neither the cross nor the arrows, so on this card its own
        // buttons are the way on.
        closeButton->setVisible (! issue->isUnskippable());
        navigator->setVisible (! issue->isUnskippable());
    }
    else
    {
        auto* button = buttons.add (makeNoticeButton (processorInterface, "Close"));
        button->onClick = [this]
        {
            if (auto* view = getParentComponent())
                view->setVisible (false);
        };
        addAndMakeVisible (button);
        icon.setData (BinaryData::actionable_issue_panel_logo_icon_svg, BinaryData::actionable_issue_panel_logo_icon_svgSize);
    }

    getShadow().setShadowMode (CARD_SHADOW_MODE);
    getShadow().setDrawShadow (true);
}

QVXActionableIssueView::Panel::~Panel() = default;

bool QVXActionableIssueView::Panel::hasChangelog() const
{
    return issue != nullptr && issue->hasChangelog();
}

void QVXActionableIssueView::Panel::_runAction (const std::function<bool()>& action)
{
    // Busy keeps this card alive while the action runs: the action may change the queue, and the
    // update that follows would otherwise delete the button being clicked.
    busy = true;
    const auto done = action != nullptr && action();

    // An empty action, or one that returns false, leaves the notice queued. The pop comes before
    // busy is cleared, so an update() set off inside it spares this card; a later update() drops
    // it.
    if (done)
        if (auto* issues = issuesOf (mProcessorInterface))
            issues->popActionableIssue (issue);

    busy = false;
}

juce::String QVXActionableIssueView::Panel::getDefaultSubMessage() const
{
    using State = QVXRequestManagerInterface::UpdateCheckState;

    if (mProcessorInterface == nullptr)
        return {};

    // A running download is tested first because it outranks whatever the last check reported:
    // during a download the line does not say that a new version is available.
    if (auto* pools = mProcessorInterface->getThreadPoolManagerInterface())
        if (pools->anyActiveJobsMatchingType<QVXDownloadUpdateJob>())
            return "Downloading update...";

    auto* requests = mProcessorInterface->getRequestManagerInterface();

    // "Up to date" only on the word of a check that got its answer.
    switch (requests != nullptr ? requests->getUpdateCheckState() : State::notStarted)
    {
        case State::checking:      return "Checking for updates...";
        case State::failed:        return "Could not check for updates.";
        case State::upToDate:      return "You're up to date!";
        case State::updateOffered: return "A new version is available.";
        case State::notStarted:    break;
    }

    return {};
}

juce::Font QVXActionableIssueView::Panel::chooseFont (const juce::String& text, int maxWidth)
{
    // Rounding up makes the test strict: a text 283.2 wide needs 284.
    const auto fits = [&] (const juce::Font& font) { return std::ceil (font.getStringWidthFloat (text)) <= static_cast<float> (maxWidth); };

    const juce::Font& base = Fonts::INTERTEXT_BASE;
    if (fits (base))
        return base;

    const juce::Font& small = Fonts::INTERTEXT_SM;
    // The smallest font is returned without a test, so the text may still be too wide.
    // paintSubMessage() then wraps it, and the prompt in _paintTexts() is cut with dots.
    return fits (small) ? small : juce::Font (Fonts::INTERTEXT_XSM);
}

void QVXActionableIssueView::Panel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    cardOutline.clear();
    // The outline lies half a pixel inside each edge: a width of 332 runs from 0.5 to 331.5. The
    // clamp keeps the size from going negative before the card has bounds.
    cardOutline.addRoundedRectangle (0.5f, 0.5f, static_cast<float> (std::max (w - 1, 0)), static_cast<float> (std::max (h - 1, 0)), CARD_CORNER);
    getShadow().setCustomPath (cardOutline);

    const auto n = buttons.size();
    if (n > 0)
    {
        // Each button gives up 2 pixels for the gaps. With w = 332 and two buttons each is 164
        // wide, at 1 to 165 and 167 to 331. With three, 326 / 3 is cut to 108 and the remainder
        // stays free at the right.
        const auto buttonWidth = std::max ((w - 2 * n) / n, 0);
        for (int i = 0; i < n; ++i)
        {
            buttons[i]->setBounds (1 + i * (buttonWidth + 2), h - 40, buttonWidth, BUTTON_ROW_HEIGHT);
            if (auto* look = dynamic_cast<QVXBS_ActionableIssuePanelButton*> (buttons[i]->getStyle()))
            {
                // Only the outer corners follow the card's rounding; a lone button is both first
                // and last and gets both.
                look->roundedBottomLeft = i == 0;
                look->roundedBottomRight = i == n - 1;
            }
        }
    }

    closeButton->setBounds (w - 30, 10, 20, 20);
    navigator->setBounds (8, 4, 39, 16);

    // The two layouts belong to the card heights set by the view. At 376 the changelog ends at
    // 329, above the buttons at 336; at 440 it ends at 384, above the buttons at 400. Changing a
    // card height means changing these numbers too.
    if (changelog != nullptr)
        changelog->setBounds (h < 433 ? juce::Rectangle<int> (8, 164, w - 16, 165) : juce::Rectangle<int> (8, 170, w - 16, 214));
}

void QVXActionableIssueView::Panel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    QVXGraphicHelpers::paintPopupPanelBackplate (g, getLocalBounds(), CARD_CORNER, true);

    const auto viewBox = icon.getViewBox();

    if (hasChangelog())
    {
        // Only the centre of the view box is moved, so the icon keeps its natural size.
        // hasChangelog() is true only with a notice, which is why the issue is used below without
        // a null test.
        icon.paintSVG (g, viewBox.withCentre ({ static_cast<float> (w) / 2.0f, 45.0f }));

        g.setColour (Colors::MONO_100);
        g.setFont (Fonts::INTERTEXT_LG);
        g.drawText (issue->getMessageToUser(), juce::Rectangle<int> (12, 79, w - 24, 22), juce::Justification::centred, true);
        g.drawText (issue->getSubMessageToUser(), juce::Rectangle<int> (24, 113, w - 48, 22), juce::Justification::centred, true);

        g.setColour (Colors::MONO_400);
        g.fillRect (0, 154, w, 1);
        return;
    }

    icon.paintSVG (g, viewBox.withCentre ({ static_cast<float> (w) / 2.0f, 89.0f }));

    if (issue != nullptr)
        _paintTexts (g, issue->getMessageToUser(), issue->getSubMessageToUser(), issue->getPromptToUser());
    else
        _paintTexts (g, QVXProductIdentity::getName() + " v" + QVXWebApi::getProductVersion(), getDefaultSubMessage(), {});

    g.setColour (Colors::MONO_900);
    // A band of 19 by 4 dots, 2 pixels wide and 4 apart. At w = 332 it spans x 128 to 202 and y
    // 228 to 242, between the sub-message, which ends at 220, and the prompt, which starts at 256.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 19; ++i)
            g.fillEllipse (static_cast<float> (w / 2 - 38 + 4 * i), static_cast<float> (228 + 4 * row), 2.0f, 2.0f);
}

void QVXActionableIssueView::Panel::_paintTexts (juce::Graphics& g, const juce::String& message, const juce::String& subMessage,
                                                  const juce::String& prompt)
{
    const auto w = getWidth();
    g.setColour (Colors::MONO_100);

    g.setFont (Fonts::INTERTEXT_LG);
    g.drawText (message, juce::Rectangle<int> (12, 146, w - 24, 22), juce::Justification::centred, true);

    paintSubMessage (g, subMessage, juce::Rectangle<int> (24, 172, w - 48, 48));

    if (prompt.isNotEmpty())
    {
        g.setFont (chooseFont (prompt, w - 24));
        g.drawText (prompt, juce::Rectangle<int> (12, 256, w - 24, 24), juce::Justification::centred, true);
    }
}

//==============================================================================
QVXActionableIssueView::QVXActionableIssueView (QVXProcessorInterface* processorInterface)
    : QVXFloatingPanelBase (processorInterface)
{
    // Has to come before update(), which dereferences the default card. The null notice is what
    // selects its product texts and "Close" button.
    defaultPanel = std::make_unique<Panel> (processorInterface, nullptr);
    addChildComponent (*defaultPanel);

    update();

    // Asked only after update(), which hides the view when no notice is active and would undo an
    // earlier show.
    if (auto* issues = issuesOf (mProcessorInterface))
        if (issues->shouldShowOnEditorConstruction())
            setVisible (true);

    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        for (const auto& id : { QVXIssueMessageIDs::ACTIONABLE_ISSUE_QUEUE_CHANGED, QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP,
                                QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP, QVXOnlineMessageIDs::UPDATE_CHECK_STATE_CHANGED })
            listenToMessage (id);
}

QVXActionableIssueView::~QVXActionableIssueView()
{
    // Focus held by the view or any card inside it is handed back first, so no card is destroyed
    // while it holds the keyboard.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    defaultPanel.reset();

    while (! panels.isEmpty())
        panels.removeLast();
}

void QVXActionableIssueView::update()
{
    auto* issues = issuesOf (mProcessorInterface);
    const auto queue = issues != nullptr ? issues->getAllIssues() : QVXActionableIssueManagerInterface::IssueQueue();

    for (const auto& notice : queue)
    {
        // Cards are matched by the identity of the notice, not its content, so a queued notice
        // keeps its card and that card's state across updates. New cards go to the end, so the
        // list need not follow the queue's order.
        const auto known = std::any_of (panels.begin(), panels.end(), [&] (const Panel* panel) { return panel->getIssue() == notice; });
        if (! known)
            addChildComponent (panels.add (std::make_unique<Panel> (mProcessorInterface, notice)));
    }

    // Runs backwards because removing an entry shifts those after it. A busy card survives even
    // when its notice has gone or there is no manager.
    for (int i = panels.size(); --i >= 0;)
    {
        auto* panel = panels[i];
        if (! panel->isBusy() && (issues == nullptr || ! issues->containsIssue (panel->getIssue())))
        {
            removeChildComponent (panel);
            panels.remove (i);
        }
    }

    const auto active = issues != nullptr ? issues->getActiveIssue() : nullptr;
    Panel* toShow = defaultPanel.get();

    for (auto* panel : panels)
    {
        panel->setVisible (false);
        if (active != nullptr && panel->getIssue() == active)
            toShow = panel;
    }

    defaultPanel->setVisible (false);
    toShow->setVisible (true);
    _grabFocusIfVisible();

    // The default card has been made visible inside the view by now, but the view itself closes.
    // It appears when something shows the view afterwards, as the popup message does.
    if (active == nullptr)
        setVisible (false);

    // Called directly because cards added above have no bounds yet, and the view's own size may
    // not have changed.
    resized();
    repaint();
}

QVXActionableIssueView::Panel* QVXActionableIssueView::getVisiblePanel() const
{
    // Tests each card's own flag, not whether it is on screen, so a card is returned even while
    // the view is hidden.
    for (auto* panel : panels)
        if (panel->isVisible())
            return panel;

    return defaultPanel->isVisible() ? defaultPanel.get() : nullptr;
}

void QVXActionableIssueView::_grabFocusIfVisible()
{
    auto* issues = issuesOf (mProcessorInterface);
    const auto active = issues != nullptr ? issues->getActiveIssue() : nullptr;

    // A card can take focus only when it and its parents are on screen, hence isShowing() and not
    // isVisible(). The default card is not in this list and is never given focus here.
    for (auto* panel : panels)
        if (panel->getIssue() == active && panel->isShowing())
            panel->grabKeyboardFocus();
}

void QVXActionableIssueView::visibilityChanged()
{
    // update() may have chosen the card while the view was hidden, when the focus request was
    // skipped; it is made again here.
    _grabFocusIfVisible();
}

void QVXActionableIssueView::paint (juce::Graphics& g)
{
    paintFloatingPanelBase (g);
}

void QVXActionableIssueView::resized()
{
    QVXFloatingPanelBase::resized();

    const auto centre = getLocalBounds().getCentre();

    for (auto* panel : panels)
    {
        // The height tested is the view's: at 432 a changelog card is 376 high, at 433 it is 440.
        // Cards without a changelog have one size, the same as the default card.
        const auto size = ! panel->hasChangelog() ? juce::Point<int> (332, 340)
                        : getHeight() < 433      ? juce::Point<int> (420, 376)
                                                 : juce::Point<int> (420, 440);
        panel->setBounds (juce::Rectangle<int> (size.x, size.y).withCentre (centre));
    }

    defaultPanel->setBounds (juce::Rectangle<int> (332, 340).withCentre (centre));
}

void QVXActionableIssueView::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;

    const auto& id = message->mId;

    if (id == QVXMessageIDs::HIDE_ALL_FLOATING_PANELS || id == QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP)
    {
        setVisible (false);
    }
    else if (id == QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP)
    {
        // The order matters: with an empty queue update() hides the view, and showing it
        // afterwards is what brings up the default card.
        update();
        setVisible (true);
    }
    else if (id == QVXIssueMessageIDs::ACTIONABLE_ISSUE_QUEUE_CHANGED)
    {
        // A queue change does not open the view by itself: update() can hide it but never shows
        // it.
        update();
    }
    else if (id == QVXOnlineMessageIDs::UPDATE_CHECK_STATE_CHANGED)
    {
        defaultPanel->repaint();   // its status line
    }
}
