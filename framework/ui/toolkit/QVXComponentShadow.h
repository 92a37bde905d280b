#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/ui/toolkit/QVXNewShadows.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A click-transparent component placed directly behind a target widget in the target's parent; it
    follows the target's bounds (with a margin on every side), visibility and parent, and paints the
    target's shadow. Paints nothing until switched on. Message thread. */
class QVXComponentShadow : public juce::Component,
                           public juce::ComponentListener,
                           public QVXProcessorAccess
{
public:
    explicit QVXComponentShadow (QVXProcessorInterface* processorInterface);
    ~QVXComponentShadow() override;

    /** Follows the target from now on and takes its place at once; the present target again does
        nothing. The target must outlive the shadow or detach it by destroying it first. */
    void attachToComponent (juce::Component* targetToFollow);

    /** Stores a different mode and repaints. */
    void setShadowMode (QVXNewShadows::QVXNewShadowsMode newMode);
    QVXNewShadows::QVXNewShadowsMode getShadowMode() const noexcept { return mode; }

    /** Switches the shadow on or off, with whether it hides while the target or a parent is disabled;
        repaints when either changed. */
    void setDrawShadow (bool shouldBeShown, bool shouldHideWhileDisabled = false);
    bool isShadowShown() const noexcept { return shown; }

    /** The outline in the target's coordinates, used instead of its bounds rectangle. A path that
        differs from the stored one marks the own renderer's cache stale; nothing is repainted. */
    void setCustomPath (const juce::Path& path);

    /** A renderer to use instead of the own one (not owned; null returns to the own one). */
    void setSharedRenderer (QVXNewShadows* renderer) noexcept { sharedRenderer = renderer; }
    QVXNewShadows& getRenderer() noexcept { return sharedRenderer != nullptr ? *sharedRenderer : ownRenderer; }

    int getMargin() const noexcept { return margin; }

    void paint (juce::Graphics& g) override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentEnablementChanged (juce::Component& component) override;

private:
    bool _isTargetOrParentDisabled() const;

    juce::Component* target = nullptr;
    QVXNewShadows ownRenderer;
    QVXNewShadows* sharedRenderer = nullptr;
    juce::Path customPath;
    bool useCustomPath = false;
    bool shown = false;
    bool hideWhileDisabled = false;
    int margin = 20;
    QVXNewShadows::QVXNewShadowsMode mode = static_cast<QVXNewShadows::QVXNewShadowsMode> (10);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXComponentShadow)
};
