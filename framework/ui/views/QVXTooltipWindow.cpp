/*
 * Decides at each query whether a component's tooltip may appear. getTipFor runs a row of gates
 * and returns the client's own text only when all of them pass; an empty string makes JUCE's
 * tooltip window show nothing.
 */
#include "framework/ui/views/QVXTooltipWindow.h"

QVXTooltipWindow::QVXTooltipWindow (juce::Component* parent, int delayMilliseconds)
    : juce::TooltipWindow (parent, delayMilliseconds)
{
}

QVXTooltipWindow::~QVXTooltipWindow() = default;

juce::String QVXTooltipWindow::getTipFor (juce::Component& component)
{
    if (! tooltipsEnabled || ! isHostActiveOrMouseOverEditor() || isAnyMouseButtonDown())
        return {};

    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    if (client == nullptr || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    return client->getTooltip();
}

bool QVXTooltipWindow::isAnyMouseButtonDown() const
{
    return juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown();
}

bool QVXTooltipWindow::isHostActiveOrMouseOverEditor() const
{
    // JUCE 7 on Linux has no app-extension sandbox, so only the two tests below remain.
    if (juce::Process::isForegroundProcess())
        return true;

    auto* parent = getParentComponent();
    if (parent == nullptr || ! parent->isShowing())
        return false;

    // Measured on the top-level component, not the parent, so the mouse counts anywhere over the
    // window; both values are in screen coordinates.
    return parent->getTopLevelComponent()->getScreenBounds().contains (juce::Desktop::getMousePosition());
}
