#pragma once

#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXProcessorAccess.h"
#include "framework/ui/toolkit/QVXComponentShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Base of the framework's widgets: reaches the instance's services, can listen to the bus, owns a
    shadow that follows it (off until switched on), draws itself at alpha 191/255 while it or an
    ancestor is disabled, and offers a per-frame callback paced to the user's frame rate.
    Message thread. */
class QVXComponent : public juce::Component,
                     public QVXProcessorAccess,
                     public QVXMessageListener
{
public:
    explicit QVXComponent (QVXProcessorInterface* processorInterface);
    ~QVXComponent() override;

    /** Switches the per-frame callback on or off; the present state again does nothing. The time of
        the last callback is kept across off and on. */
    void setCallVBlankCallback (bool shouldCall);
    bool isCallingVBlankCallback() const noexcept { return callVBlank; }

    /** The per-frame hook, called at most once per frame interval of the frame-rate setting while the
        callback is on and the widget is in a window on the desktop (shown or not). */
    virtual void onVBlankCallback() {}

    /** The pacing step the display refresh runs: calls onVBlankCallback when more than the frame
        interval less 2 ms has passed since the last call. Public so that a refresh can be driven
        without a desktop window. */
    void handleDisplayRefresh();

    /** Message thread. What isShowing() says, for the per-frame callbacks: this widget and its
        parents are visible and the window is not minimised. Whether the window is minimised is asked
        of the window system once for all widgets of a window, not once per call nor once per frame:
        on X11 each question is a round trip to the server that wakes the message thread again, and
        dozens of widgets ask every frame. Where the window system's events are watched (see
        QVXPlatform::watchXlibEventQueue), it is asked again only when they report a change of a
        window's state; elsewhere at most once per WINDOW_STATE_INTERVAL_MS, and a window minimised or
        restored is noticed within that interval. */
    bool isShowingInWindow() const;

    /** Message thread. How many times any widget asked the window system whether its window is
        minimised (for the tests). */
    static int getNumWindowStateQueries() noexcept;
    /** How long the window system's answer about a window stays good where its events are not
        watched, in milliseconds. */
    static constexpr double WINDOW_STATE_INTERVAL_MS = 250.0;

    /** The widget's origin in the editor's unscaled coordinates, with its size multiplied by the
        editor's scale factor; an empty rectangle at (0, 0) outside a QVXEditorBase. */
    juce::Rectangle<float> getBoundsRelativeToEditor() const;

    QVXComponentShadow& getShadow() noexcept { return *shadow; }

    void enablementChanged() override;

protected:
    /** The pacing clock in milliseconds: JUCE's high-resolution millisecond counter. */
    virtual double getCurrentTimeMilliseconds() const;

    // Both bases keep the interface; this one names it for subclasses.
    using QVXProcessorAccess::mProcessorInterface;

private:
    // Members are destroyed bottom-up: the attachment first (no more callbacks), then the shadow.
    std::unique_ptr<QVXComponentShadow> shadow;
    std::unique_ptr<juce::VBlankAttachment> vBlankAttachment;
    bool callVBlank = false;
    double lastCallbackTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXComponent)
};
