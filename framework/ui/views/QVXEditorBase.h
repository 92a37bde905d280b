#pragma once

#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXProcessorAccess.h"
#include "framework/ui/toolkit/QVXEditorScale.h"
#include "framework/ui/toolkit/QVXLookAndFeel.h"
#include "framework/ui/views/QVXTooltipWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Base of the plug-in's editor window: keeps the window's scale factor in the per-machine settings
    and snaps it to the defined sizes that fit the display, owns the tooltip window with its shadow,
    attaches an OpenGL context while the setting asks for it, announces drags on the bus, writes a
    double-resolution screenshot on request and tells the instance's usage analytics that its
    interface is open from the editor's construction to its destruction. Widgets find it among their
    ancestors to express positions in editor coordinates. Message thread. */
class QVXEditorBase : public juce::AudioProcessorEditor,
                      public QVXProcessorAccess,
                      public QVXEditorScale,
                      public juce::DragAndDropContainer,
                      public QVXMessageListener,
                      private juce::AsyncUpdater
{
public:
    /** One display as the scale rules see it: its whole area and the part windows may use. */
    struct DisplayArea
    {
        juce::Rectangle<int> totalArea;
        juce::Rectangle<int> userArea;
    };

    QVXEditorBase (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface);
    ~QVXEditorBase() override;

    /** The stored per-machine factor (width over base width); 1.0 when none is stored, when the stored
        one is 0, negative or not finite, and without a settings service. Stores nothing: the size the
        display allows is the fit's (ensureAcceptableDimensionsForScreen). */
    double getScaleFactor() const override;

    /** Copies "TOOLTIP_STATE" (absent reads as off) into the tooltip window's switch. */
    void _verifyTooltipState();
    /** Without a peer nothing happens. Selects the second rendering engine when the peer offers more
        than one (JUCE 7 on Linux offers only the software renderer), then attaches the OpenGL context
        while "ENABLE_OPEN_GL" is on and detaches it while it is off. */
    void checkRenderEngine();
    /** Shrinks the window to the defined factor that fits when it is larger than 0.99 of its display's
        user width or 0.95 of its user height, measured as the display shows it: times the content scale a
        host gives the editor (setScaleFactor). The stored factor stays as the user chose it: the display
        forced this size, and the next opening on a larger display opens at the choice again. */
    void ensureAcceptableDimensionsForScreen();
    /** A host's content scale (JUCE's VST3 and LV2 wrappers pass on the host's): the editor is drawn that
        much larger, so the window takes the stored factor's size again where that now fits, else the
        defined factor that fits (ensureAcceptableDimensionsForScreen); the stored factor stays. Message
        thread, or a host's thread holding the message-manager lock. */
    void setScaleFactor (float newScale) override;

    /** The defined factor nearest the request that fits the display the editor is on. */
    double _snapToDefinedScaleFactorForDisplay (double requestedFactor) const;

    /** Where the design (the base size times a factor) is drawn, in the editor's coordinates, at its top
        left. While the user's last size (the menu's or the corner's) is smaller than a window that did
        not follow it, the design is drawn at that size, the rest of the window the editor's background,
        until the host's window changes. Otherwise: the whole editor while its size has the design's
        aspect to within a pixel (every size a drag, the menu, the display fit or a VST3 host gives),
        else the largest area of that aspect inside it, its width whole pixels (a host that sizes the
        window freely: MusE, jalv.gtk3). The corner that resizes the window lies at its bottom right. */
    juce::Rectangle<int> getDesignArea() const;

    /** The size the host is to give the window for the editor's present size, in the editor's units:
        the editor's size, or where a host shows the design larger than it was asked for (Qtractor
        scales every window by its desktop's scale), the user's choice in that host's own pixels, so
        that the window ends at the size the user dragged. JUCE's LV2 wrapper asks for the editor's
        size; the plug-in's LV2 entry asks for this instead. Message thread. */
    juce::Rectangle<int> getSizeToAskTheHost() const;

    QVXTooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    /** Keeps the stored factor the user's choice. The editor's corner stores the size dragged in the
        host's own pixels (the design's width over the host's scale, over the base width): measured
        against the size the design is drawn at, as the host shows it. The menu's size, a VST3 host's frame and
        the Standalone window's border are choices too; a VST3 frame stores its width / base width
        unless getScaleFactor() gives this width (rounded down or to the nearest pixel). No size that
        is not the user's is stored: the one the display forced (ensureAcceptableDimensionsForScreen),
        the size JUCE's VST3 wrapper gives back after a new content scale, a VST3 host's sizes as it
        opens the window (until the user chooses a size: the menu's, the corner's, or a drag of the
        host's frame with a mouse button pressed since the window came on the display; at most a few
        seconds), in the Standalone every resize that no mouse drag made, under the LV2 wrapper every
        size the host gives (as it opens its window, by its own scaling, as it or its user resizes
        it), and a host's answer to the editor's own request: the window it kept (the design is then
        drawn at the choice inside it, and under VST3 the editor asks once more) or the one it gave for
        it. The editor never asks an LV2 host for a size in answer to the host's: a host may take a size
        asked for as its window's minimum (jalv.gtk3). */
    void resized() override;

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;
    void messageReceived (const QVXMessage* message) override;

    // ---- The display rules, pure so that they hold over any list of displays. ----

    /** The display whose total area contains the point (the first such); else the one whose total
        area's centre is nearest (distance truncated to whole pixels; on a tie the later one); -1 for an
        empty list. */
    static int findDisplayIndex (juce::Point<int> point, const std::vector<DisplayArea>& displays);
    /** The entry of the defined factors nearest the request that fits the display holding the point
        (at most 0.95 x user height / base height and 0.99 x user width / base width); without displays
        every factor up to 2.0 fits. Equal distances keep the smaller factor; 0.5 when none fits. */
    /** The content scale multiplies every factor before it is compared with the display. */
    static double snapScaleFactor (double requestedFactor, juce::Point<int> centre,
                                   const std::vector<DisplayArea>& displays, int baseWidth, int baseHeight,
                                   double contentScale = 1.0);
    /** The displays the rules use: the desktop's, unless a source was set. */
    static std::vector<DisplayArea> getDisplays();
    /** Replaces where getDisplays() reads the displays (tests describe screens the machine lacks); an
        empty function restores the desktop. Message thread. */
    static void setDisplaySource (std::function<std::vector<DisplayArea>()> source);
    /** "Tovren 5 Mar 2024 3:07:09pm.png" for that local time. */
    static juce::String getScreenshotFileName (juce::Time time);

protected:
    /** Stores the design size and constrains the window to its aspect ratio and to 0.5 to 4 times it
        (on the constrainer: JUCE 7's setResizeLimits would resize the still empty editor). */
    void setBaseSize (int width, int height);
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

    /** Keeps the position and sets the size for getScaleFactor(): the base size times it, in the host's
        pixels (_sizeForScale), halves up. */
    void _applyScaleFactorToSize();
    /** The editor gives itself a size (the opening's, the menu's, a fit): resized() stores nothing for
        it, and a host's wrapper asks the host for it. Keeps the position. */
    void _resizeItself (int width, int height);
    /** Writes the screenshot PNG and reveals it; the file, or an invalid one when none was written. */
    juce::File _takeScreenshot();
    /** The user's desktop folder (may not exist). */
    virtual juce::File getDesktopFolder() const;

    /** The OpenGL steps, apart so that tests can follow them without a GL driver. */
    virtual bool isOpenGLAttachedToEditor() const;
    virtual void attachOpenGL();
    virtual void detachOpenGL();

    // Both bases keep the interface; this one names it for subclasses.
    using QVXProcessorAccess::mProcessorInterface;

private:
    class SizeConstrainer;
    class Corner;

    /** The editor's request to a host (its own size, in the host's pixels), the host's window as it was
        asked, and when: for a while the host's sizes are its answers. */
    struct Request
    {
        juce::Rectangle<int> size, from;
        std::chrono::steady_clock::time_point when;
    };

    void _shareLookAndFeel();
    void _releaseLookAndFeel();
    /** Tells the instance's usage analytics whether an editor of the instance is open, after one came
        or went: the interface is open from an editor's construction to its destruction. */
    void _reportInterfaceOpen() const;
    /** How much larger than its own size the display shows the editor: the host's content scale and any
        transform of its parents; 1 in the Standalone, whose displays are measured in its own units. */
    double _getContentScale() const;
    /** True when a window of this size, at the content scale, is larger than the display allows. */
    bool _exceedsDisplay (int width, int height) const;
    /** Sets a size the display forced, which resized() does not store. */
    void _setFittedSize (double factor);
    /** The stored factor's size where it fits at the content scale, else the defined factor that fits. */
    void _fitTheChoiceToTheDisplay();
    void handleAsyncUpdate() override;

    /** Whether a host sizes the editor's window: under the LV2 and VST3 wrappers (and any but the
        Standalone's), where a size the editor gives itself is a request the host may answer otherwise. */
    bool _isInAHostsWindow() const;
    /** A size the user chose (the menu's, the corner's), asked of the host: drawn at its size until the
        host's window changes, whatever the host answers. */
    void _noteChoice (juce::Rectangle<int> size);
    /** The editor's size for a factor: the base size times it, in the host's pixels (hostScale), halves
        up. */
    juce::Rectangle<int> _sizeForScale (double factor) const;
    /** Notes the size the editor gave itself as a request to its host. */
    void _noteRequest();
    void _takeCornerStep();
    void _takeHostSize();
    /** Ends the host's opening once a while passed since the window came on the display, or where a
        mouse button pressed since then drags the host's frame. */
    void _endTheOpeningAtADrag();
    /** Stores the design's width over the base width, in the host's pixels, unless getScaleFactor()
        gives this width (rounded down or to the nearest pixel). */
    void _storeDesignWidth();
    void _storeScale (double factor);
    void _placeCorner();

    int baseWidth = 746;
    int baseHeight = 431;
    bool fittingToDisplay = false;  // true only during the display fit's own resize
    // The window holds a size the display forced or a host gave, not the stored one.
    bool holdsGivenSize = false;
    // The size before the last content scale, until the message that set it is done: JUCE's VST3
    // wrapper gives it back to the editor right after setScaleFactor, and that is no choice of the user's.
    std::optional<juce::Rectangle<int>> sizeBeforeContentScale;
    // How many of the editor's pixels a pixel of its LV2 host holds: 1, or what a host that scales
    // every window it makes (Qtractor at QT_SCALE_FACTOR=2) showed by answering a size asked with one
    // that many times larger. Sizes are asked of the host, and the user's choices measured, in its own.
    double hostScale = 1.0;
    bool hostScaleKnown = false;
    // True while the editor gives itself a size (resized() then neither stores nor takes it as a host's).
    bool resizingItself = false;
    // The window's size as its host holds it: the opening's, then each size the host gives.
    std::optional<juce::Rectangle<int>> hostWindow;
    bool hostWindowKnown = false;   // a host gave a size, or the user chose one: the opening is over
    // The user's last size in a host's window, until the host's window changes, and whether the editor
    // asked the host for it once more (VST3) since.
    std::optional<juce::Rectangle<int>> choice;
    bool askedAgain = false;
    bool askAgainDue = false;
    std::optional<Request> request;   // the last, until the host's window changes (LV2) or a while passes
    // Under JUCE's VST3 wrapper, until the user chooses a size (the menu, the corner, a drag of the
    // host's frame): a host gives sizes of its own as it opens the window (Ardour 7.3 embeds it at 1x1,
    // then gives the size it remembers for the window), and none of them is stored. When the window
    // came on the display, and whether the pointer's buttons were seen released since.
    bool opening = false;
    std::optional<std::chrono::steady_clock::time_point> shownAt;
    bool buttonsReleasedSinceShown = false;
    // True while the corner sizes the editor, one step of a drag.
    bool cornerStepping = false;
    std::unique_ptr<SizeConstrainer> sizeConstrainer;
    std::unique_ptr<Corner> corner;
    juce::SharedResourcePointer<QVXLookAndFeel> lookAndFeel;
    QVXTooltipWindow tooltipWindow;
    juce::DropShadower tooltipShadow;
    juce::OpenGLContext openGLContext;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEditorBase)
};
