#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's tooltip window: JUCE's, with a switch that keeps it silent while the user has tooltips
    switched off. Message thread. */
class QVXTooltipWindow : public juce::TooltipWindow
{
public:
    QVXTooltipWindow (juce::Component* parent, int delayMilliseconds);
    ~QVXTooltipWindow() override;

    void setTooltipsEnabled (bool shouldBeEnabled) noexcept { tooltipsEnabled = shouldBeEnabled; }
    bool areTooltipsEnabled() const noexcept { return tooltipsEnabled; }

    /** The component's tooltip when tooltips are on, the plug-in is in front (or the mouse is over the
        editor's window), no mouse button is held, the component is a tooltip client and no modal
        component blocks it; otherwise the empty string. */
    juce::String getTipFor (juce::Component& component) override;

protected:
    /** Whether a mouse button is held now. */
    virtual bool isAnyMouseButtonDown() const;
    /** Whether the host counts as the active application. JUCE's foreground test fails for a window
        embedded in a host on Linux, so the mouse being over the editor's top-level window counts too. */
    virtual bool isHostActiveOrMouseOverEditor() const;

private:
    bool tooltipsEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTooltipWindow)
};
