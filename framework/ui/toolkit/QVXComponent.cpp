#include "framework/ui/toolkit/QVXComponent.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXXlibEventQueue.h"
#include "framework/ui/toolkit/QVXEditorScale.h"

#include <cmath>

namespace
{
// A refresh arriving a little early still counts as the next frame.
constexpr double earlyRefreshAllowanceMs = 2.0;
constexpr int disabledTransparency = 64;  // of 255: alpha 191/255

// Kept on the window's top-level component, so each window has its own answer and none outlives it.
const juce::Identifier minimisedProperty { "qvxWindowMinimised" };
const juce::Identifier minimisedAskedAtProperty { "qvxWindowMinimisedAskedAt" };
const juce::Identifier minimisedAskedAtChangeProperty { "qvxWindowMinimisedAskedAtChange" };
const juce::Identifier minimisedAskedOfWindowProperty { "qvxWindowMinimisedAskedOfWindow" };
int numWindowStateQueries = 0;   // message thread
} // namespace

QVXComponent::QVXComponent (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      QVXMessageListener (processorInterface),
      shadow (std::make_unique<QVXComponentShadow> (processorInterface))
{
    shadow->attachToComponent (this);
}

QVXComponent::~QVXComponent()
{
    vBlankAttachment.reset();
    shadow.reset();
}

void QVXComponent::setCallVBlankCallback (bool shouldCall)
{
    if (shouldCall == callVBlank)
        return;

    std::unique_ptr<juce::VBlankAttachment> attachment;
    if (shouldCall)
        attachment = std::make_unique<juce::VBlankAttachment> (this, [this] { handleDisplayRefresh(); });

    std::swap (attachment, vBlankAttachment);
    attachment.reset();
    callVBlank = shouldCall;
}

void QVXComponent::handleDisplayRefresh()
{
    // Read at every refresh so that a change of the setting takes effect at once.
    auto interval = 1000.0 / 60.0;
    if (QVXProcessorAccess::mProcessorInterface != nullptr)
        if (auto* globalInfo = QVXProcessorAccess::mProcessorInterface->getGlobalInfo())
            interval = globalInfo->getFrameRateIntervalMilliseconds();

    const auto now = getCurrentTimeMilliseconds();

    if (now - lastCallbackTime > interval - earlyRefreshAllowanceMs)
    {
        onVBlankCallback();
        lastCallbackTime = now;
    }
}

bool QVXComponent::isShowingInWindow() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* top = getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    // Every widget of the window takes the answer kept on the window. Where the window system's events
    // say when a window's state changes, it is asked again only then (or for a new native window);
    // elsewhere when the answer's interval has passed.
    auto& windowState = top->getProperties();
    const auto now = getCurrentTimeMilliseconds();
    const auto stateChanges = QVXPlatform::getWindowStateChangeCount();
    const auto window = static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle()));
    bool ask = true;

    if (stateChanges.has_value())
    {
        const auto* askedAtChange = windowState.getVarPointer (minimisedAskedAtChangeProperty);
        const auto* askedOfWindow = windowState.getVarPointer (minimisedAskedOfWindowProperty);
        ask = askedAtChange == nullptr || askedOfWindow == nullptr
              || static_cast<juce::int64> (*askedAtChange) != static_cast<juce::int64> (*stateChanges)
              || static_cast<juce::int64> (*askedOfWindow) != window;
    }
    else if (const auto* askedAt = windowState.getVarPointer (minimisedAskedAtProperty))
    {
        ask = ! (std::abs (now - (double) *askedAt) < WINDOW_STATE_INTERVAL_MS);
    }

    if (ask)
    {
        ++numWindowStateQueries;
        windowState.set (minimisedProperty, peer->isMinimised());
        windowState.set (minimisedAskedAtProperty, now);
        windowState.set (minimisedAskedAtChangeProperty, static_cast<juce::int64> (stateChanges.value_or (0)));
        windowState.set (minimisedAskedOfWindowProperty, window);
    }

    return ! (bool) windowState[minimisedProperty];
}

int QVXComponent::getNumWindowStateQueries() noexcept
{
    return numWindowStateQueries;
}

double QVXComponent::getCurrentTimeMilliseconds() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Rectangle<float> QVXComponent::getBoundsRelativeToEditor() const
{
    auto* scale = findParentComponentOfClass<QVXEditorScale>();
    auto* editor = dynamic_cast<juce::Component*> (scale);
    if (editor == nullptr)
        return {};

    const auto a = getLocalArea (editor, juce::Rectangle<int> (getWidth(), getHeight())).toFloat();
    const auto factor = static_cast<float> (scale->getScaleFactor());
    return { -a.getX(), -a.getY(), a.getWidth() * factor, a.getHeight() * factor };
}

void QVXComponent::enablementChanged()
{
    // isEnabled() is false when this widget or any ancestor is disabled.
    const int wanted = isEnabled() ? 0 : disabledTransparency;
    const int present = 255 - juce::roundToInt (getAlpha() * 255.0f);

    if (wanted != present)
        setAlpha (static_cast<float> (255 - wanted) / 255.0f);  // calls alphaChanged(), which repaints
}
