#include "framework/ui/views/QVXEditorBase.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXKeyCompose.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr int TOOLTIP_DELAY_MS = 750;
constexpr std::size_t OPEN_GL_IMAGE_CACHE_BYTES = 64 * 1024 * 1024;
constexpr double MIN_SIZE_FACTOR = QVXGlobalInfoDefines::MIN_EDITOR_SCALE_FACTOR;
constexpr double MAX_SIZE_FACTOR = QVXGlobalInfoDefines::MAX_EDITOR_SCALE_FACTOR;
// How long after a request a host's sizes count as its answers: hosts answer within a few turns of their
// loop (some twice: the window they had, then the new one), and a size of the host's own long after is
// no answer.
constexpr auto ANSWER_TIME = std::chrono::seconds (5);
// How long after the window comes on the display a VST3 host's sizes are its own as it opens the window,
// unless the user drags its frame first: a host lays the window out and gives the size it remembers for
// it within a few turns of its loop. A drag the pointer's buttons do not show (a resize by keyboard) is
// stored once this has passed.
constexpr auto OPENING_TIME = std::chrono::seconds (5);

/** The editors open in this process, oldest first; message thread only. */
juce::Array<QVXEditorBase*>& openEditors()
{
    static juce::Array<QVXEditorBase*> editors;
    return editors;
}

/** Where the display rules read the displays; empty: the desktop. Message thread only. */
std::function<std::vector<QVXEditorBase::DisplayArea>()>& displaySource()
{
    static std::function<std::vector<QVXEditorBase::DisplayArea>()> source;
    return source;
}

/** Nearest integer, exact halves up (the small offset lifts a half that binary arithmetic left just
    below it). */
int roundHalfUp (double value)
{
    return static_cast<int> (std::floor (value + 0.5 + 1.5e-8));
}

bool isUsableScaleFactor (double factor)
{
    return std::isfinite (factor) && factor > 0.0;
}

QVXGlobalInfoInterface* globalInfoOf (QVXProcessorInterface* processorInterface)
{
    return processorInterface != nullptr ? processorInterface->getGlobalInfo() : nullptr;
}
} // namespace

/** The design's aspect and size limits. Under the LV2 wrapper a size the host gives its window (passed on
    through setBoundsConstrained) keeps its shape within the limits of each side, and the editor draws the
    design at the largest size that fits it (getDesignArea); the corner's drags keep the aspect. */
class QVXEditorBase::SizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    SizeConstrainer (QVXEditorBase& editorToConstrain, bool keepsHostShape)
        : editor (editorToConstrain), hostShapeKept (keepsHostShape)
    {
    }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override
    {
        // JUCE's setBoundsConstrained names the edges a host's new size moved as stretched, as the
        // corner does: only the corner's own mark tells them apart.
        if (editor.cornerStepping || ! hostShapeKept)
            juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                           stretchingBottom, stretchingRight);
        else
            bounds.setSize (juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth()),
                            juce::jlimit (getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
    }

private:
    QVXEditorBase& editor;
    const bool hostShapeKept;
};

/** The corner that resizes the window, at the design's bottom right. A drag sizes the design from the
    size it is drawn at, which is smaller than the window where a host kept its window, so the design
    follows the mouse from where the user took hold of it. */
class QVXEditorBase::Corner : public juce::ResizableCornerComponent
{
public:
    Corner (QVXEditorBase& editorToResize, juce::ComponentBoundsConstrainer& constrainerToUse)
        : juce::ResizableCornerComponent (&editorToResize, &constrainerToUse), editor (editorToResize),
          constrainer (constrainerToUse)
    {
    }

    void mouseDown (const juce::MouseEvent&) override
    {
        start = editor.getDesignArea() + editor.getPosition();
        constrainer.resizeStart();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const juce::ScopedValueSetter<bool> stepping (editor.cornerStepping, true);
        constrainer.setBoundsForComponent (&editor, start.withSize (start.getWidth() + e.getDistanceFromDragStartX(),
                                                                    start.getHeight() + e.getDistanceFromDragStartY()),
                                           false, false, true, true);
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        constrainer.resizeEnd();
    }

private:
    QVXEditorBase& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    juce::Rectangle<int> start;
};

QVXEditorBase::QVXEditorBase (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface)
    : juce::AudioProcessorEditor (processorToEdit),
      QVXProcessorAccess (processorInterface),
      QVXMessageListener (processorInterface),
      tooltipWindow (this, TOOLTIP_DELAY_MS),
      tooltipShadow (juce::DropShadow (juce::Colour (0x66000000), 10, { 0, 2 }))
{
    tooltipWindow.setOpaque (false);

    if (auto* globalInfo = globalInfoOf (mProcessorInterface))
        globalInfo->loadFromDisk();

    setOpaque (true);

    // A VST3 host sizes the window as it opens it (resized() stores none of those sizes).
    opening = processorToEdit.wrapperType == juce::AudioProcessor::wrapperType_VST3;

    // An LV2 host may size the window freely (MusE, jalv.gtk3); JUCE's wrapper would keep the aspect by
    // growing the other side, past the window's edge.
    sizeConstrainer = std::make_unique<SizeConstrainer> (*this, processorToEdit.wrapperType == juce::AudioProcessor::wrapperType_LV2);
    setConstrainer (sizeConstrainer.get());

    // Resizable by the host, with a corner of the editor's own: JUCE's keeps to the window's corner and
    // sizes the window from it, where the design may be drawn smaller (getDesignArea).
    setResizable (true, false);
    corner = std::make_unique<Corner> (*this, *sizeConstrainer);
    corner->setAlwaysOnTop (true);
    addAndMakeVisible (*corner);

    _shareLookAndFeel();

    if (mProcessorInterface != nullptr && mProcessorInterface->getMessageManagerInterface() != nullptr)
        for (const auto& id : { QVXMessageIDs::TOOLTIP_STATE_CHANGED, QVXMessageIDs::PRESET_LOAD_FINISHED,
                                QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED, QVXMessageIDs::ENABLE_OPEN_GL_CHANGED,
                                QVXMessageIDs::TAKE_UI_SCREENSHOT })
            listenToMessage (id);

    tooltipShadow.setOwner (&tooltipWindow);
    _verifyTooltipState();
}

QVXEditorBase::~QVXEditorBase()
{
    if (mProcessorInterface != nullptr)
        if (auto* issues = mProcessorInterface->getActionableIssueManager())
            issues->editorDestroyed();

    // Only the real context: a test's override must not run from here, its object is already gone.
    openGLContext.detach();
    _releaseLookAndFeel();
}

//==============================================================================
void QVXEditorBase::_shareLookAndFeel()
{
    // Or a host's thread holding the message-manager lock: JUCE's Linux VST3 wrapper builds and
    // deletes editors there, and the controls' bindings accept the same.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    openEditors().add (this);
    lookAndFeel->setProcessorInterface (mProcessorInterface);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    _reportInterfaceOpen();
}

void QVXEditorBase::_releaseLookAndFeel()
{
    // The shared look keeps the instance of the editor opened last; when that editor goes it takes the
    // instance of the newest editor still open, so it never keeps one whose processor may be gone.
    auto& editors = openEditors();
    editors.removeFirstMatchingValue (this);
    _reportInterfaceOpen();

    if (lookAndFeel->getProcessorInterface() == mProcessorInterface)
        lookAndFeel->setProcessorInterface (editors.isEmpty() ? nullptr : editors.getLast()->mProcessorInterface);

    // The last holder: the look goes with this editor, so JUCE must stop handing it out as the default.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void QVXEditorBase::_reportInterfaceOpen() const
{
    auto* analytics = mProcessorInterface != nullptr ? mProcessorInterface->getAnalyticsManagerInterface() : nullptr;
    if (analytics == nullptr)
        return;

    // Open while any editor of the instance is: closing one of two leaves the interface open.
    const auto& editors = openEditors();
    analytics->setEditorOpen (std::any_of (editors.begin(), editors.end(),
                                           [this] (const QVXEditorBase* editor) { return editor->mProcessorInterface == mProcessorInterface; }));
}

//==============================================================================
double QVXEditorBase::getScaleFactor() const
{
    auto* globalInfo = globalInfoOf (mProcessorInterface);
    if (globalInfo == nullptr)
        return QVXGlobalInfoDefines::DEFAULT_EDITOR_SCALE_FACTOR;

    // Absent, or unusable (0, negative, NaN: a window of that size would be empty or undefined): the
    // default, stored by nobody. A factor snapped to this display and stored would be a size the
    // display forced, kept as the user's choice for every larger display after it; the fit to the
    // display is the fit code's, which stores nothing.
    const auto stored = static_cast<double> (globalInfo->getSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, juce::String()));
    return isUsableScaleFactor (stored) ? stored : QVXGlobalInfoDefines::DEFAULT_EDITOR_SCALE_FACTOR;
}

double QVXEditorBase::_snapToDefinedScaleFactorForDisplay (double requestedFactor) const
{
    return snapScaleFactor (requestedFactor, getScreenBounds().getCentre(), getDisplays(), baseWidth, baseHeight,
                            _getContentScale());
}

void QVXEditorBase::setBaseSize (int width, int height)
{
    baseWidth = width;
    baseHeight = height;

    sizeConstrainer->setFixedAspectRatio (static_cast<double> (width) / static_cast<double> (height));
    sizeConstrainer->setSizeLimits (roundHalfUp (width * MIN_SIZE_FACTOR), roundHalfUp (height * MIN_SIZE_FACTOR),
                                    roundHalfUp (width * MAX_SIZE_FACTOR), roundHalfUp (height * MAX_SIZE_FACTOR));
}

juce::Rectangle<int> QVXEditorBase::getDesignArea() const
{
    // The user's last size, inside a window its host kept.
    if (choice.has_value() && choice->getWidth() <= getWidth() && choice->getHeight() <= getHeight())
        return *choice;

    const auto aspect = static_cast<double> (baseWidth) / static_cast<double> (baseHeight);

    // Sizes of the design's aspect are rounded or truncated, to within a pixel of the exact height.
    if (std::abs (getWidth() / aspect - getHeight()) < 1.0)
        return getLocalBounds();

    // Whole pixels wide, as the stored factor is a width over the base width; never taller than the window.
    const auto width = std::min (getWidth(), static_cast<int> (std::floor (getHeight() * aspect + 1.0e-9)));
    return { 0, 0, width, roundHalfUp (width / aspect) };
}

juce::Rectangle<int> QVXEditorBase::getSizeToAskTheHost() const
{
    if (hostScale == 1.0)
        return getLocalBounds();

    return { 0, 0, roundHalfUp (getWidth() / hostScale), roundHalfUp (getHeight() / hostScale) };
}

juce::Rectangle<int> QVXEditorBase::_sizeForScale (double factor) const
{
    return { 0, 0, roundHalfUp (baseWidth * factor * hostScale), roundHalfUp (baseHeight * factor * hostScale) };
}

void QVXEditorBase::_resizeItself (int width, int height)
{
    const juce::ScopedValueSetter<bool> own (resizingItself, true);

    // The same size again (a choice inside a window that kept it) lays the design out all the same.
    if (getWidth() == width && getHeight() == height)
    {
        resized();
        repaint();
        return;
    }

    setSize (width, height);
}

bool QVXEditorBase::_isInAHostsWindow() const
{
    return processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone;
}

void QVXEditorBase::_noteChoice (juce::Rectangle<int> size)
{
    if (! _isInAHostsWindow())
        return;

    hostWindowKnown = true;
    choice = size.withPosition (0, 0);
    askedAgain = false;
}

void QVXEditorBase::_applyScaleFactorToSize()
{
    const auto size = _sizeForScale (getScaleFactor());
    _noteChoice (size);
    _resizeItself (size.getWidth(), size.getHeight());
    holdsGivenSize = false;
}

void QVXEditorBase::ensureAcceptableDimensionsForScreen()
{
    if (_exceedsDisplay (getWidth(), getHeight()))
        _setFittedSize (_snapToDefinedScaleFactorForDisplay (getScaleFactor()));
}

double QVXEditorBase::_getContentScale() const
{
    // Inside a plug-in JUCE measures the displays in physical pixels and the host's content scale is the
    // editor's transform; in the Standalone both are in the desktop's logical units and this is 1.
    const auto scale = static_cast<double> (juce::Component::getApproximateScaleFactorForComponent (this));
    return isUsableScaleFactor (scale) ? scale : 1.0;
}

bool QVXEditorBase::_exceedsDisplay (int width, int height) const
{
    const auto displays = getDisplays();
    if (displays.empty())
        return false;

    const auto bounds = localAreaToGlobal (getLocalBounds());
    const juce::Point<int> centre (bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2);
    const auto& user = displays[static_cast<std::size_t> (findDisplayIndex (centre, displays))].userArea;
    const auto contentScale = _getContentScale();

    return width * contentScale > 0.99 * user.getWidth() || height * contentScale > 0.95 * user.getHeight();
}

void QVXEditorBase::_setFittedSize (double factor)
{
    // The display's limit, not a choice: resized() leaves the stored factor alone for this one.
    {
        const juce::ScopedValueSetter<bool> fitting (fittingToDisplay, true);
        _resizeItself (roundHalfUp (baseWidth * factor), roundHalfUp (baseHeight * factor));
    }
    holdsGivenSize = true;
}

void QVXEditorBase::_fitTheChoiceToTheDisplay()
{
    const auto stored = getScaleFactor();

    // The window holds the choice (as opened, dragged or picked): it stays unless it no longer fits.
    if (std::abs (getDesignArea().getWidth() - baseWidth * stored) < 1.0)
    {
        ensureAcceptableDimensionsForScreen();
        return;
    }

    // A size forced before, by a display or a larger content scale: the choice again where it fits now.
    const auto width = roundHalfUp (baseWidth * stored), height = roundHalfUp (baseHeight * stored);
    if (_exceedsDisplay (width, height))
    {
        _setFittedSize (_snapToDefinedScaleFactorForDisplay (stored));
        return;
    }

    _resizeItself (width, height);
    holdsGivenSize = false;
}

void QVXEditorBase::setScaleFactor (float newScale)
{
    const auto before = getLocalBounds();
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    _fitTheChoiceToTheDisplay();

    // JUCE's VST3 wrapper then gives the editor back its former size, on this thread and at once (it
    // keeps the editor's own size through a change of scale); resized() fits that size again. The
    // mark goes once this message is done, as the wrapper may not resize at all (when it creates the
    // editor, or the fit left the size as it was).
    sizeBeforeContentScale = before;
    triggerAsyncUpdate();
}

void QVXEditorBase::handleAsyncUpdate()
{
    // The mark goes with the message that set it.
    sizeBeforeContentScale.reset();

    // A VST3 host kept its window as it answered the user's size: asked once more, from JUCE's loop as
    // the menu's own request was, since the wrapper passes the host's answer on inside a call that
    // sends none. Answered with the same window again, the window holds the choice drawn inside it.
    if (std::exchange (askAgainDue, false) && choice.has_value() && getLocalBounds() != *choice)
        _resizeItself (choice->getWidth(), choice->getHeight());
}

//==============================================================================
int QVXEditorBase::findDisplayIndex (juce::Point<int> point, const std::vector<DisplayArea>& displays)
{
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (displays[i].totalArea.contains (point))
            return static_cast<int> (i);

    int best = -1;
    auto bestDistance = std::numeric_limits<int>::max();

    for (std::size_t i = 0; i < displays.size(); ++i)
    {
        const auto distance = static_cast<int> (displays[i].totalArea.getCentre().getDistanceFrom (point));
        if (distance <= bestDistance)
        {
            best = static_cast<int> (i);
            bestDistance = distance;
        }
    }

    return best;
}

double QVXEditorBase::snapScaleFactor (double requestedFactor, juce::Point<int> centre,
                                       const std::vector<DisplayArea>& displays, int baseWidth, int baseHeight,
                                       double contentScale)
{
    const auto& factors = QVXGlobalInfoDefines::EDITOR_SCALE_FACTORS;
    const auto index = findDisplayIndex (centre, displays);

    const auto fits = [&] (double factor)
    {
        if (index < 0)
            return factor <= 2.0;

        const auto& user = displays[static_cast<std::size_t> (index)].userArea;
        return factor * contentScale <= user.getHeight() / static_cast<double> (baseHeight) * 0.95
            && factor * contentScale <= user.getWidth() / static_cast<double> (baseWidth) * 0.99;
    };

    std::size_t bestIndex = 0;
    auto bestDistance = std::numeric_limits<double>::max();

    for (std::size_t i = 0; i < factors.size(); ++i)
    {
        const auto distance = std::abs (requestedFactor - factors[i]);
        if (distance < bestDistance && fits (factors[i]))
        {
            bestIndex = i;
            bestDistance = distance;
        }
    }

    return factors[bestIndex];
}

void QVXEditorBase::setDisplaySource (std::function<std::vector<DisplayArea>()> source)
{
    displaySource() = std::move (source);
}

std::vector<QVXEditorBase::DisplayArea> QVXEditorBase::getDisplays()
{
    if (displaySource() != nullptr)
        return displaySource()();

    std::vector<DisplayArea> result;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        result.push_back ({ display.totalArea, display.userArea });

    return result;
}

juce::String QVXEditorBase::getScreenshotFileName (juce::Time time)
{
    return QVXProductIdentity::getName() + " "
         + juce::String (time.getDayOfMonth()) + " " + time.getMonthName (true) + " " + juce::String (time.getYear()) + " "
         + juce::String (time.getHoursInAmPmFormat()) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', 2)
         + ":" + juce::String (time.getSeconds()).paddedLeft ('0', 2) + (time.isAfternoon() ? "pm" : "am") + ".png";
}

//==============================================================================
void QVXEditorBase::_verifyTooltipState()
{
    auto* globalInfo = globalInfoOf (mProcessorInterface);
    const auto state = globalInfo != nullptr ? globalInfo->getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, juce::String()) : juce::var();
    tooltipWindow.setTooltipsEnabled (static_cast<bool> (state));
}

void QVXEditorBase::checkRenderEngine()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // JUCE 7 on Linux offers the software renderer alone; index 1 exists only on other platforms.
    if (peer->getAvailableRenderingEngines().size() > 1)
        peer->setCurrentRenderingEngine (1);

    auto* globalInfo = globalInfoOf (mProcessorInterface);
    const auto openGLOn = globalInfo != nullptr && static_cast<bool> (globalInfo->getSetting (QVXGlobalInfoDefines::ENABLE_OPEN_GL, false));

    if (openGLOn)
    {
        openGLContext.setImageCacheSize (OPEN_GL_IMAGE_CACHE_BYTES);
        repaint();

        if (! isOpenGLAttachedToEditor())
            attachOpenGL();
    }
    else
    {
        detachOpenGL();
    }
}

bool QVXEditorBase::isOpenGLAttachedToEditor() const
{
    return openGLContext.getTargetComponent() == this;
}

void QVXEditorBase::attachOpenGL()
{
    if (openGLContext.isAttached())
        openGLContext.detach();

    openGLContext.attachTo (*this);
}

void QVXEditorBase::detachOpenGL()
{
    openGLContext.detach();
}

//==============================================================================
void QVXEditorBase::parentHierarchyChanged()
{
    // The window came on the display: the pointer's buttons as they are now may hold the click that
    // opened it, which is no drag of the host's frame.
    if (opening && ! shownAt.has_value() && getPeer() != nullptr)
    {
        shownAt = std::chrono::steady_clock::now();
        buttonsReleasedSinceShown = ! juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    }

    checkRenderEngine();

    // The window is on the display: JUCE has loaded Xlib, whose key lookup the compose takes over.
    if (getPeer() != nullptr)
        QVXPlatform::composeKeysInJuceWindows();
}

void QVXEditorBase::paint (juce::Graphics& g)
{
    g.fillAll (QVXInterfaceDefines::Colors::MONO_900);
}

void QVXEditorBase::paintOverChildren (juce::Graphics&)
{
}

void QVXEditorBase::resized()
{
    // A still empty editor has no factor to store.
    if (getWidth() > 0)
    {
        if (fittingToDisplay || resizingItself)
        {
            // The editor's own size: the opening's (until the host's window is known, the window's
            // size too), a fit, the menu's. A host's wrapper asks the host for it.
            if (_isInAHostsWindow())
            {
                if (! hostWindowKnown)
                    hostWindow = getLocalBounds();
                _noteRequest();
            }
        }
        else if (cornerStepping)
        {
            _takeCornerStep();
        }
        else if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        {
            // The Standalone's window lays the editor out again after the fit (as it takes its border,
            // its constrainer's say and the desktop's scale): without a mouse button held, no drag of
            // its border, the size is the window's and not the user's. It has no host to resize it.
            if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
                _storeDesignWidth();
        }
        else if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2 && sizeBeforeContentScale.has_value()
                 && getLocalBounds() == *sizeBeforeContentScale)
        {
            // JUCE's VST3 wrapper handing back the size of before a new content scale: no choice, and
            // fitted again here, so the wrapper hands the fitted size on to the host as it goes on.
            sizeBeforeContentScale.reset();
            _fitTheChoiceToTheDisplay();
        }
        else
        {
            _takeHostSize();
        }
    }

    _placeCorner();
}

void QVXEditorBase::_takeCornerStep()
{
    // The corner sizes the editor to the design it drags, the aspect kept. Measured in the host's
    // pixels: where a host shows every window twice the size asked (Qtractor at QT_SCALE_FACTOR=2), a
    // drag of 100 of the editor's pixels from a design drawn 1492 wide at 1.0 is 1.067, not 2.13, and
    // the window asked for, and shown, is the size dragged.
    opening = false;
    holdsGivenSize = false;
    _noteChoice (getLocalBounds());

    if (_isInAHostsWindow())
        _noteRequest();

    _storeScale (getWidth() / hostScale / static_cast<double> (baseWidth));
}

void QVXEditorBase::_noteRequest()
{
    request = Request { getSizeToAskTheHost(), hostWindow.value_or (getLocalBounds()), std::chrono::steady_clock::now() };
}

void QVXEditorBase::_takeHostSize()
{
    const auto bounds = getLocalBounds();
    const auto lv2 = processor.wrapperType == juce::AudioProcessor::wrapperType_LV2;
    const auto answering = request.has_value() && std::chrono::steady_clock::now() - request->when < ANSWER_TIME;

    // The host kept its window as it answered the user's size, or answered with the window it had when
    // asked (jalv.gtk3 and Ardour do not shrink theirs; Ardour answers a request with the size its window
    // had, then with the new one as its window follows): the choice stays stored and is drawn at its
    // size inside the window (getDesignArea) until the host's window changes. A VST3 host is asked once
    // more.
    if (hostWindow == bounds || (answering && bounds == request->from))
    {
        hostWindow = bounds;

        if (choice.has_value())
        {
            holdsGivenSize = true;

            if (! lv2 && ! askedAgain)
            {
                askedAgain = true;
                askAgainDue = true;
                triggerAsyncUpdate();
            }
        }
        return;
    }

    hostWindow = bounds;
    hostWindowKnown = true;

    // An LV2 host sizes its window itself: as it opens it, by its own scaling, whenever it or its user
    // resizes it. The design is drawn fitted to that size and kept through a preset load, but never
    // stored: stored, it would come back at every opening, where a host that scales its windows scales
    // it again (1.0, 2.0, 4.0 in Qtractor at a desktop scale of 2). The first window after the editor's
    // request is the host's answer: one factor larger or smaller both ways, it shows how the host
    // scales what it is asked (once known, an answer must keep to it); else, where it still holds the
    // user's choice, the window went only part of the way (Qtractor keeps the size its window opened
    // at as its least), and the choice is drawn inside it as in a window that kept its size.
    if (lv2)
    {
        auto partway = false;

        if (answering && ! request->size.isEmpty())
        {
            auto factor = bounds.getWidth() / static_cast<double> (request->size.getWidth());
            const auto scaled = std::abs (request->size.getHeight() * factor - bounds.getHeight()) <= 1.5;

            // Within a pixel of the size asked is the size asked, rounded by the host.
            if (std::abs (factor - 1.0) * request->size.getWidth() < 1.5)
                factor = 1.0;

            if (scaled && (! hostScaleKnown || std::abs (factor - hostScale) * request->size.getWidth() < 1.5))
            {
                hostScale = factor;
                hostScaleKnown = true;
            }
            else
            {
                partway = choice.has_value() && choice->getWidth() <= bounds.getWidth() && choice->getHeight() <= bounds.getHeight();
            }
        }

        if (! partway)
            choice.reset();

        request.reset();
        holdsGivenSize = true;
        return;
    }

    // The host's window changed: the design fills it.
    choice.reset();

    // A VST3 host's answer to the editor's request, already stored; else the user dragged its frame.
    if (answering && bounds == request->size)
    {
        holdsGivenSize = false;
        return;
    }

    request.reset();

    // The host's own size as it opens the window: drawn, never stored.
    _endTheOpeningAtADrag();
    if (opening)
    {
        holdsGivenSize = true;
        return;
    }

    _storeDesignWidth();
}

void QVXEditorBase::_endTheOpeningAtADrag()
{
    // Not yet on the display, no one dragged the host's frame.
    if (! opening || ! shownAt.has_value())
        return;

    if (std::chrono::steady_clock::now() - *shownAt >= OPENING_TIME)
    {
        opening = false;
        return;
    }

    // A press on the host's frame reaches none of JUCE's windows: the display tells the pointer's
    // buttons. Held now after they were seen released, the user drags the frame; held all along, they
    // may be the click that opened the window.
    const auto held = juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    if (held && buttonsReleasedSinceShown)
        opening = false;

    buttonsReleasedSinceShown = buttonsReleasedSinceShown || ! held;
}

void QVXEditorBase::_storeDesignWidth()
{
    holdsGivenSize = false;

    // The scale in use stays while the window has a width it gives, rounded either way (the menu
    // rounds halves up, an opening editor may truncate): a scale chosen in the menu is kept as chosen
    // (1.25, not 933 / 746 = 1.2507 or 932 / 746 = 1.2493), and opening at the stored scale, or at the
    // default where none is stored, writes nothing. Any other width is stored as its ratio to the base
    // width.
    const auto designWidth = getDesignArea().getWidth() / hostScale;
    if (std::abs (designWidth - baseWidth * getScaleFactor()) < 1.0)
        return;

    _storeScale (designWidth / static_cast<double> (baseWidth));
}

void QVXEditorBase::_storeScale (double factor)
{
    if (auto* globalInfo = globalInfoOf (mProcessorInterface))
        globalInfo->setSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, factor);
}

void QVXEditorBase::_placeCorner()
{
    if (corner == nullptr)
        return;

    constexpr int cornerSize = 18;
    const auto design = getDesignArea();
    corner->setBounds (design.getRight() - cornerSize, design.getBottom() - cornerSize, cornerSize, cornerSize);
}

void QVXEditorBase::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->postMessage (QVXMessageIDs::GLOBAL_DRAG_STARTED, {}, {}, {}, {});
}

void QVXEditorBase::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->postMessage (QVXMessageIDs::GLOBAL_DRAG_FINISHED, {}, {}, {}, {});
}

void QVXEditorBase::messageReceived (const QVXMessage* message)
{
    if (message == nullptr)
        return;

    const auto& id = message->mId;

    if (id == QVXMessageIDs::TOOLTIP_STATE_CHANGED)
        _verifyTooltipState();

    // The user chose a size: the host's sizes after it are its answers or the user's drags.
    if (id == QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED)
        opening = false;

    // A window fitted to its display keeps that size through a preset load: sized from the stored
    // factor again it would outgrow the display. So does a size an LV2 host gave, which the host's window
    // holds. A size chosen in the menu is applied as chosen.
    if ((id == QVXMessageIDs::PRESET_LOAD_FINISHED && ! holdsGivenSize) || id == QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED)
        _applyScaleFactorToSize();

    if (id == QVXMessageIDs::ENABLE_OPEN_GL_CHANGED)
        checkRenderEngine();

    if (id == QVXMessageIDs::TAKE_UI_SCREENSHOT)
        _takeScreenshot();
}

//==============================================================================
juce::File QVXEditorBase::getDesktopFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File QVXEditorBase::_takeScreenshot()
{
    const auto image = createComponentSnapshot (getLocalBounds(), true, 2.0f);

    auto folder = getDesktopFolder();
    if (! folder.isDirectory())
        folder = QVXFolderManager::getAppFolder();  // no desktop (a server, a bare session): the support folder

    const auto file = folder.getChildFile (getScreenshotFileName (juce::Time::getCurrentTime()));
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);
    juce::MemoryOutputStream encoded;

    if (format == nullptr || ! format->writeImageToStream (image, encoded))
        return {};

    // Replaced whole: a file of that name, or another instance's shot in the same second, is never
    // written through.
    if (const auto written = QVXPlatform::replaceFile (file, encoded.getData(), encoded.getDataSize()); written.failed())
    {
        if (mProcessorInterface != nullptr)
            mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "The screenshot was not saved: "
                                                << written.getErrorMessage();
        return {};
    }

    QVXPlatform::revealInFileBrowser (file);
    return file;
}
