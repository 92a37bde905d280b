/*
 * Keeps a shadow component as a sibling just behind the component it follows, in the same parent.
 * The target's listener callbacks drive it: they copy its bounds, visibility and parent, and
 * repaint on an enablement change. Whether anything is drawn is decided in paint(), from the flags
 * and the target's state at that moment.
 */
#include "framework/ui/toolkit/QVXComponentShadow.h"

QVXComponentShadow::QVXComponentShadow (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    setInterceptsMouseClicks (false, false);
}

QVXComponentShadow::~QVXComponentShadow()
{
    // The target would otherwise go on calling a destroyed listener.
    if (target != nullptr)
        target->removeComponentListener (this);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void QVXComponentShadow::attachToComponent (juce::Component* targetToFollow)
{
    if (targetToFollow == target)
        return;

    if (target != nullptr)
        target->removeComponentListener (this);

    target = targetToFollow;

    if (target == nullptr)
        return;

    target->addComponentListener (this);  // a listener list holds each listener once
    // Listener callbacks report only later changes, so each handler is run once to take over the
    // present state. A target still without a parent, as in QVXComponent's constructor, brings the
    // shadow into one when it is added later.
    componentMovedOrResized (*target, true, true);
    componentParentHierarchyChanged (*target);
    componentVisibilityChanged (*target);
}

void QVXComponentShadow::setShadowMode (QVXNewShadows::QVXNewShadowsMode newMode)
{
    if (newMode != mode)
    {
        mode = newMode;
        repaint();
    }
}

void QVXComponentShadow::setDrawShadow (bool shouldBeShown, bool shouldHideWhileDisabled)
{
    if (shouldBeShown != shown || shouldHideWhileDisabled != hideWhileDisabled)
    {
        shown = shouldBeShown;
        hideWhileDisabled = shouldHideWhileDisabled;
        repaint();
    }
}

void QVXComponentShadow::setCustomPath (const juce::Path& path)
{
    // Set even when the path equals the stored one, so from here on paint() uses the custom path,
    // also an empty one, instead of the target's rectangle.
    useCustomPath = true;

    // Path::operator== compares the winding rule and every element value.
    if (path != customPath)
    {
        customPath = path;
        ownRenderer.invalidateCache();
    }
}

void QVXComponentShadow::paint (juce::Graphics& g)
{
    if (target == nullptr || (hideWhileDisabled && _isTargetOrParentDisabled()) || ! shown)
        return;

    juce::Graphics::ScopedSaveState state (g);

    if (target->isTransformed())
        g.addTransform (target->getTransform());

    auto& renderer = getRenderer();
    renderer.setShadowMode (mode);
    // The outline is in the target's own coordinates, while this component starts one margin
    // further left and up; the offset brings the two back into line.
    renderer.setPathOffset ({ margin, margin });

    juce::Path outline;
    if (useCustomPath)
        outline = customPath;
    else
        outline.addRectangle (juce::Rectangle<int> (target->getWidth(), target->getHeight()).toFloat());

    renderer.renderForPath (g, getLocalBounds(), std::move (outline));
}

void QVXComponentShadow::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component != target)
        return;

    setBounds (target->getX() - margin, target->getY() - margin,
               std::max (0, target->getWidth() + 2 * margin), std::max (0, target->getHeight() + 2 * margin));
}

void QVXComponentShadow::componentVisibilityChanged (juce::Component& component)
{
    if (&component == target)
        setVisible (target->isVisible());
}

void QVXComponentShadow::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component != target)
        return;

    if (auto* parent = target->getParentComponent())
    {
        // This callback also comes when a parent further up changes, so the shadow is added only
        // if its own parent differs. addChildComponent() leaves visibility alone, which keeps a
        // hidden target's shadow hidden.
        if (getParentComponent() != parent)
            parent->addChildComponent (this);

        // Must follow the adding: JUCE can order two components only within the same parent.
        toBehind (target);
    }
}

void QVXComponentShadow::componentEnablementChanged (juce::Component& component)
{
    // With hideWhileDisabled set, paint() depends on the enabled state, so a change needs a fresh
    // paint.
    if (&component == target)
        repaint();
}

bool QVXComponentShadow::_isTargetOrParentDisabled() const
{
    // isEnabled() is false when the component or any of its parents is disabled.
    return ! target->isEnabled();
}
