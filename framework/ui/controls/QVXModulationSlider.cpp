/*
 * Edits the depth of one modulation connection by dragging and draws it as a ring, with a second,
 * inner ring when that depth is itself modulated. The slider's own value is only a drag offset
 * that rests at 0; the real amounts and flags live as properties in the parameter node's value
 * tree, read and written through _readProperty and _writeProperty. The pair of parameterIndex and
 * modulatorIndex names the connection for every path, so both must be set before anything is shown
 * or changed. The assignment dropdown at the end is a small triangle button that opens a menu of
 * its own.
 */
#include "framework/ui/controls/QVXModulationSlider.h"

#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/graph/QVXModulationManager.h"
#include "framework/graph/QVXModulationPanelState.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXKnobLayerGroupBase.h"
#include "framework/ui/toolkit/QVXMouseClicks.h"

#include <algorithm>
#include <cmath>

namespace
{
    namespace Colors = QVXInterfaceDefines::Colors;
    constexpr float pi = juce::MathConstants<float>::pi;

    QVXParameter* parameterFor (QVXProcessorInterface* processorInterface, int index)
    {
        auto* manager = processorInterface != nullptr ? processorInterface->getParameterManagerInterface() : nullptr;
        return manager != nullptr ? manager->getParameterForID (index) : nullptr;
    }

    void post (QVXProcessorInterface* processorInterface, const juce::String& id, juce::var v1 = {}, juce::var v2 = {})
    {
        // Without a processor interface or a message manager the message is silently dropped, so
        // callers need no checks.
        if (auto* bus = processorInterface != nullptr ? processorInterface->getMessageManagerInterface() : nullptr)
            bus->postMessage (id, v1, v2);
    }

    bool hasPanel (QVXProcessorInterface* processorInterface, int modulator)
    {
        auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
        if (manager == nullptr || modulator < 0)
            return false;
        const auto& list = manager->getPanelState().modulatorsWithPanel;
        return std::find (list.begin(), list.end(), modulator) != list.end();
    }

    // No modulator has a graph node in this product: a modulator is named by its number.
    juce::String modulatorName (int modulator)
    {
        // Modulators count from 0 inside and from 1 on screen: index 0 reads "Modulator 1".
        return "Modulator " + juce::String (modulator + 1);
    }

    /** Shows the menu anchored on a zero-size child at the event; calls done with the result. */
    void showMenuAt (juce::Component& component, std::unique_ptr<juce::Component>& anchor, juce::PopupMenu menu,
                     juce::Point<int> where, std::function<void (int)> done)
    {
        // The caller owns the anchor and must keep it until the menu has finished, because the
        // menu is positioned by it. The menu is asynchronous, so this returns before done is
        // called.
        anchor = std::make_unique<juce::Component>();
        component.addChildComponent (*anchor);
        anchor->setBounds (where.x, where.y, 0, 0);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (anchor.get()), std::move (done));
    }
} // namespace

QVXModulationSlider::QVXModulationSlider (QVXProcessorInterface* processorInterfaceToUse, QVXKnobContainer* ownerToUse)
    : QVXValueTreeControlBase (processorInterfaceToUse),
      QVXMessageListener (processorInterfaceToUse),
      QVXModulationHighlightState::Listener (processorInterfaceToUse),
      processorInterface (processorInterfaceToUse),
      owner (ownerToUse)
{
    setName ("ModSlider");
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The range spans 4 so that one drag can carry an amount from -1 all the way to 1, an offset
    // of 2. The symmetric skew of 0.5 makes the movement finer around 0: three quarters of the way
    // along gives 0.5 rather than 1.
    setNormalisableRange (juce::NormalisableRange<double> (-2.0, 2.0, 0.0, 0.5, true));
    setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    setValue (0.0, juce::dontSendNotification);
}

QVXModulationSlider::~QVXModulationSlider()
{
    // An anchor exists only from showing the menu until its result is handled. The dismissal
    // closes every popup menu of the application, so it is limited to that time.
    if (menuAnchor != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::Identifier QVXModulationSlider::_propertyID (int type) const
{
    auto* parameter = parameterFor (processorInterface, parameterIndex);
    // A null identifier stands for no connection; the read and write helpers below test for it.
    if (parameter == nullptr || modulatorIndex < 0)
        return {};
    return QVXModulationManager::getModulationPropertyIdentifier (parameter->description, (QVXParamInfo::ModulatorPropertyType) type, modulatorIndex);
}

juce::var QVXModulationSlider::_readProperty (int type) const
{
    auto* parameter = parameterFor (processorInterface, parameterIndex);
    const auto id = _propertyID (type);
    if (parameter == nullptr || id.isNull())
        return 0;
    const auto tree = resolveTree (parameter->description.nodeId);
    // A missing property, tree or connection reads as 0, which means no depth for numbers and off
    // for flags.
    return tree.isValid() ? tree.getProperty (id, 0) : juce::var (0);
}

// The node's tree holds what a stored state or preset brought: read as the modulation manager reads it.
float QVXModulationSlider::_readNumber (int type) const
{
    return QVXModulationManager::readStoredNumber (_readProperty (type));
}

bool QVXModulationSlider::_readFlag (int type) const
{
    return QVXModulationManager::readStoredFlag (_readProperty (type));
}

void QVXModulationSlider::_writeProperty (int type, const juce::var& value)
{
    auto* parameter = parameterFor (processorInterface, parameterIndex);
    const auto id = _propertyID (type);
    if (parameter == nullptr || id.isNull())
        return;
    auto tree = resolveTree (parameter->description.nodeId);
    // No undo manager is passed, so these edits cannot be undone through the tree.
    if (tree.isValid())
        tree.setProperty (id, value, nullptr);
}

bool QVXModulationSlider::isDepthModulated() const
{
    auto* parameter = parameterFor (processorInterface, parameterIndex);
    return parameter != nullptr && QVXKnobModulation::isDepthModulated (processorInterface, *parameter, modulatorIndex);
}

void QVXModulationSlider::_unhighlight()
{
    if (auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr)
        manager->getHighlightState().unhighlightModulator (modulatorIndex);
}

void QVXModulationSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The Shift state is taken on entry, so that modifierKeysChanged has something to compare with
    // and the rings are drawn with the right emphasis.
    shiftDown = e.mods.isShiftDown();
    setTooltip (isDepthModulated() ? QVXSharedModTooltips::ModSliderDepthMod : QVXSharedModTooltips::ModSliderDepth);
    juce::Slider::mouseEnter (e);
}

void QVXModulationSlider::mouseExit (const juce::MouseEvent& e)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::NormalCursor);
    // Moving onto the open menu also leaves the slider. The highlight stays for that time, and
    // handleMenuResult clears it when the menu closes.
    if (! menuOpen)
        _unhighlight();
    juce::Slider::mouseExit (e);
}

void QVXModulationSlider::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    // Only a change of Shift matters, as it decides which ring is drawn wider. A drag keeps this
    // going when the pointer has left the slider.
    if ((isMouseOver (true) || dragging) && mods.isShiftDown() != shiftDown)
    {
        shiftDown = mods.isShiftDown();
        repaint();
    }
}

void QVXModulationSlider::mouseDown (const juce::MouseEvent& e)
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    const auto matrix = manager != nullptr && manager->modulationMatrixEnabled;
    const auto kind = QVXMouseClicks::classify (e.mods, matrix);

    if (kind == QVXMouseClicks::Kind::popupMenu)
    {
        menuOpen = true;
        // The slider can be deleted while the menu is open, so the callback holds a SafePointer,
        // which turns null, instead of this.
        juce::Component::SafePointer<QVXModulationSlider> self (this);
        showMenuAt (*this, menuAnchor, createContextMenu(), e.getPosition(), [self] (int result)
        {
            if (self != nullptr)
                self->handleMenuResult (result);
        });
        return;
    }
    // Returning before the base class is called keeps this click from starting a drag.
    if (kind == QVXMouseClicks::Kind::command && matrix)
        return;

    const auto& mods = e.mods;
    // Shift and Alt alone flip the polarity; any further modifier or the right button makes it an
    // ordinary press. No drag starts, so the amount keeps its value.
    if (mods.isShiftDown() && mods.isAltDown() && ! mods.isCtrlDown() && ! mods.isCommandDown() && ! mods.isRightButtonDown())
    {
        if (manager != nullptr)
            manager->setModulationBipolar (parameterIndex, modulatorIndex, ! manager->isModulationBiPolar (parameterIndex, modulatorIndex));
        return;
    }
    juce::Slider::mouseDown (e);
}

void QVXModulationSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    const auto others = mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isRightButtonDown();
    // Alt with nothing else removes the connection. The base class is not called in this method,
    // so its own double-click reset does not run.
    if (mods.isAltDown() && ! others)
    {
        if (auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr)
            manager->removeModulationConnection (parameterIndex, modulatorIndex);
        return;
    }
    // Mouse buttons do not count as modifier keys, so a plain double-click goes on to the reset.
    if (mods.isAnyModifierKeyDown())
        return;
    // Both depths return to 0 while the connection itself stays.
    _writeProperty (QVXParamInfo::Amount, 0.0);
    _writeProperty (QVXParamInfo::DepthModRange, 0.0);
}

void QVXModulationSlider::startedDragging()
{
    // The value is zeroed silently so that valueChanged does not mistake the reset for an edit.
    setValue (0.0, juce::dontSendNotification);
    dragStartValue = 0.0f;
    // Both depths are noted, because Shift may change during the drag and each property is
    // computed from its own starting value.
    startAmount = _readNumber (QVXParamInfo::Amount);
    startDepthRange = _readNumber (QVXParamInfo::DepthModRange);
    dragging = true;
}

void QVXModulationSlider::valueChanged()
{
    // Outside a drag the start values are stale, and writing from them would overwrite the stored
    // amount.
    if (! dragging)
        return;
    // The offset is added to the start value, not to the last written one, so limiting loses
    // nothing: from 0.4 an offset of 0.8 is held at 1, and going back to 0.2 gives 0.6.
    const auto offset = (float) getValue() - dragStartValue;
    // With a modulated depth a drag sets the depth range, and holding Shift sets the amount
    // instead. Without one, both cases set the amount.
    if (isDepthModulated() && ! juce::ModifierKeys::currentModifiers.isShiftDown())
        _writeProperty (QVXParamInfo::DepthModRange, (double) juce::jlimit (-1.0f, 1.0f, startDepthRange + offset));
    else
        _writeProperty (QVXParamInfo::Amount, (double) juce::jlimit (-1.0f, 1.0f, startAmount + offset));
}

void QVXModulationSlider::stoppedDragging()
{
    // Back to the resting 0, so that the next drag has its full travel in both directions.
    setValue (0.0, juce::dontSendNotification);
    dragging = false;
    // When the drag ends off the slider, the highlight is dropped here; otherwise mouseExit does
    // it later.
    if (! isMouseOver (true))
    {
        _unhighlight();
        shiftDown = false;
    }
}

juce::PopupMenu QVXModulationSlider::createContextMenu() const
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    const auto depthModulated = isDepthModulated();
    juce::PopupMenu menu;
    // Polarity and bypass each offer only the opposite of the stored state, so the menu also shows
    // what is set now.
    if (_readFlag (QVXParamInfo::Bipolar))
        menu.addItem (setUnipolarId, "Set unipolar");
    else
        menu.addItem (setBipolarId, "Set bipolar");
    if (_readFlag (QVXParamInfo::Bypass))
        menu.addItem (setActiveId, "Set active");
    else
        menu.addItem (setBypassedId, "Set bypassed");
    menu.addSeparator();
    if (manager != nullptr && manager->modulationMatrixEnabled)
    {
        menu.addItem (viewInModMatrixId, "View in Mod Matrix");
        menu.addSeparator();
    }
    menu.addItem (removeId, "Remove: " + modulatorName (modulatorIndex));
    if (depthModulated)
        menu.addItem (removeDepthModId, "Remove Depth Mod: " + modulatorName (modulatorIndex));
    else
        menu.addSubMenu ("Add depth mod", juce::PopupMenu());   // no modulator may modulate a depth here

    const auto modulatorPanel = hasPanel (processorInterface, modulatorIndex);
    const auto depthPanel = depthModulated && hasPanel (processorInterface, modulatorIndex);
    if (modulatorPanel || depthPanel)
    {
        menu.addSeparator();
        if (modulatorPanel)
            menu.addItem (showModulatorPanelId, "Show modulator panel");
        if (depthPanel)
            menu.addItem (showDepthModPanelId, "Show depth mod panel");
    }
    return menu;
}

void QVXModulationSlider::handleMenuResult (int result)
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    switch (result)
    {
        case setBipolarId:
        case setUnipolarId:
            // The two ids share a case, and the comparison yields the new flag: true for bipolar,
            // false for unipolar.
            _writeProperty (QVXParamInfo::Bipolar, result == setBipolarId);
            break;
        case setBypassedId:
        case setActiveId:
            _writeProperty (QVXParamInfo::Bypass, result == setBypassedId);
            // Bypassing is also announced through the manager, besides being written to the tree.
            if (manager != nullptr)
                manager->sendConnectionBypassChangedMessage (parameterIndex, modulatorIndex);
            break;
        case viewInModMatrixId:
            // The parameter is selected before the message is posted, so the matrix opens on it.
            // Without an owner only the message is sent.
            if (owner != nullptr)
                owner->setSelectedModMatrixParameter();
            post (processorInterface, "OPEN_MOD_MATRIX");
            break;
        case removeId:
            if (manager != nullptr)
                manager->removeModulationConnection (parameterIndex, modulatorIndex);
            break;
        case removeDepthModId:
            if (manager != nullptr)
                manager->removeDepthModulationConnection (parameterIndex, modulatorIndex, modulatorIndex);
            repaint();
            break;
        case showModulatorPanelId:
        case showDepthModPanelId:
            break;   // no modulator has a graph node: nothing to show
        default:
            // Ids from firstAddDepthModId upwards carry a modulator: that id plus 3 means
            // modulator 3.
            if (result >= firstAddDepthModId && manager != nullptr)
                manager->createDepthModulationConnection (parameterIndex, modulatorIndex, result - firstAddDepthModId);
            break;
    }

    // This runs for every result, including 0 from a dismissed menu, so the anchor never outlasts
    // its menu. menuOpen must be cleared as well, or mouseExit would go on keeping the highlight.
    if (menuAnchor != nullptr)
    {
        removeChildComponent (menuAnchor.get());
        menuAnchor.reset();
    }
    menuOpen = false;
    _unhighlight();
}

bool QVXModulationSlider::isInterestedInDragSource (const SourceDetails& details)
{
    const auto* array = details.description.getArray();
    if (array == nullptr || array->size() < 2 || (*array)[0].toString() != "modulation source")
        return false;
    const auto dragged = (int) (*array)[1];
    auto* parameter = parameterFor (processorInterface, parameterIndex);
    // A modulator cannot be dropped on its own connection, a depth that is already modulated takes
    // no further source, and a node id of -1 means there is no node to connect to.
    return dragged != modulatorIndex && ! isDepthModulated() && parameter != nullptr && parameter->description.nodeId != -1;
}

void QVXModulationSlider::itemDropped (const SourceDetails& details)
{
    const auto* array = details.description.getArray();
    // Only the shape is checked again, to make reading the index possible; the other conditions
    // were settled by isInterestedInDragSource.
    if (array == nullptr || array->size() < 2)
        return;
    if (auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr)
        manager->createDepthModulationConnection (parameterIndex, modulatorIndex, (int) (*array)[1]);
}

void QVXModulationSlider::_paintRing (juce::Graphics& g, juce::Rectangle<float> bounds, float value, float strokeWidth, bool bipolar,
                                      juce::Colour track, juce::Colour arc, juce::Colour tick) const
{
    const juce::PathStrokeType stroke (strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const auto cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const auto rx = bounds.getWidth() * 0.5f, ry = bounds.getHeight() * 0.5f;

    juce::Path trackPath;
    // JUCE measures angles clockwise from the top, so the track runs from 210 to 510 degrees, 300
    // in all, leaving a gap of 60 at the bottom.
    trackPath.addCentredArc (cx, cy, rx, ry, 0.0f, 7.0f * pi / 6.0f, 17.0f * pi / 6.0f, true);
    g.setColour (track);
    g.strokePath (trackPath, stroke);

    // Maps 0 to 1 onto the track: 0 lies at 210 degrees, 0.5 at 360, which is the top, and 1 at
    // 510.
    const auto angleFor = [] (float v) { return 7.0f * pi / 6.0f + v * 5.0f * pi / 3.0f; };
    // A bipolar arc is mirrored about the top: 0.75 runs from 285 to 435 degrees, 75 to each side.
    // A unipolar one runs from the top to the value, here 360 to 435, and a value below 0.5 goes
    // to the left.
    juce::Path arcPath;
    if (bipolar)
        arcPath.addCentredArc (cx, cy, rx, ry, 0.0f, angleFor (1.0f - value), angleFor (value), true);
    else
        arcPath.addCentredArc (cx, cy, rx, ry, 0.0f, 2.0f * pi, angleFor (value), true);
    g.setColour (arc);
    g.strokePath (arcPath, stroke);

    // The tick is drawn from the centre with the full width as its length, twice the radius, so it
    // is certain to cross the ring; the clip below cuts off the rest.
    const auto a = angleFor (value);
    juce::Path tickPath;
    tickPath.addLineSegment ({ cx, cy, cx + bounds.getWidth() * std::sin (a), cy - bounds.getWidth() * std::cos (a) }, 1.0f);
    juce::Path ringOutline;
    stroke.createStrokedPath (ringOutline, trackPath);
    // The saved state restores the clip region on return, so a second ring painted afterwards is
    // not cut by this one.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (ringOutline);
    g.setColour (tick);
    g.fillPath (tickPath);
}

void QVXModulationSlider::paint (juce::Graphics& g)
{
    auto* manager = processorInterface != nullptr ? processorInterface->getModulationManager() : nullptr;
    if (manager == nullptr || modulatorIndex < 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto depthModulated = isDepthModulated();
    // A stroke lies half on each side of its path, so the path is inset by t / 2: at a width of
    // 20, t is 6, the path starts at 3 and the ring's outer edge touches 0.
    auto t = 0.3f * w;
    auto outerFactor = 1.0f, innerFactor = 1.0f;
    if (depthModulated)
    {
        // Two rings need thinner strokes. The wider one is the one a drag would change: the outer
        // amount ring with Shift, the inner range ring without, matching valueChanged.
        t = 0.18f * w;
        outerFactor = shiftDown ? 1.0f : 0.6f;
        innerFactor = shiftDown ? 0.65f : 1.0f;
    }

    const auto shown = QVXKnobModulation::getShownModulator (processorInterface);
    const auto bypassed = _readFlag (QVXParamInfo::Bypass);
    const auto bipolar = _readFlag (QVXParamInfo::Bipolar);
    const auto pair = QVXKnobModulation::getColourPair (processorInterface, bypassed, shown == modulatorIndex);
    const auto tick = shown == modulatorIndex ? Colors::MONO_000 : Colors::MONO_300;
    const auto amount = _readNumber (QVXParamInfo::Amount);
    // The stored amount runs from -1 to 1 and the ring expects 0 to 1, so -1 becomes 0, 0 becomes
    // 0.5 and 1 stays 1.
    _paintRing (g, { t * 0.5f, t * 0.5f, w - t, h - t }, (amount + 1.0f) * 0.5f, outerFactor * t, bipolar, pair.second, pair.first, tick);

    if (depthModulated)
    {
        const auto range = _readNumber (QVXParamInfo::DepthModRange);
        // At a width of 100, t is 18: the inner path has a radius of 20.3 and a stroke of at most
        // 16.2, reaching out to 28.4, while the outer ring starts no nearer than 32, so they do
        // not touch.
        _paintRing (g, { 1.65f * t, 1.65f * t, w - 3.3f * t, h - 3.3f * t }, (range + 1.0f) * 0.5f, innerFactor * 0.9f * t, bipolar,
                    pair.second, pair.first, tick);
    }
}

//==============================================================================
QVXModulationAssignmentDropdown::QVXModulationAssignmentDropdown (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface)
{
    setTooltip (QVXSharedModTooltips::ModConnectionDropdown);
}

QVXModulationAssignmentDropdown::~QVXModulationAssignmentDropdown() = default;

void QVXModulationAssignmentDropdown::resized()
{
    // The margin is a sixth of the width on all sides. At 30 by 30 it is 5, which gives the
    // corners (5, 5), (25, 5) and (15, 23), rounded by 4. jmax keeps the sizes from going negative
    // when the component is very flat.
    const auto i = (float) getWidth() / 6.0f;
    const auto bw = juce::jmax ((float) getWidth() - 2.0f * i, 0.0f);
    const auto bh = juce::jmax ((float) getHeight() - 2.0f * i, 0.0f);
    juce::Path sharp;
    sharp.addTriangle (i, i, i + bw, i, i + bw * 0.5f, i + bh - 2.0f);
    triangle = sharp.createPathWithRoundedCorners (bw / 5.0f);
}

void QVXModulationAssignmentDropdown::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    auto colour = isMouseOver() && enabled ? Colors::MONO_500 : Colors::MONO_300;
    // Disabled, the triangle is drawn at 191 of 255, about three quarters opaque, and without the
    // hover colour.
    if (! enabled)
        colour = colour.withAlpha ((juce::uint8) 0xBF);
    g.setColour (colour);
    g.fillPath (triangle);
}

void QVXModulationAssignmentDropdown::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        repaint();
}

void QVXModulationAssignmentDropdown::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        repaint();
}

juce::PopupMenu QVXModulationAssignmentDropdown::createMenu() const
{
    juce::PopupMenu menu;
    auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr;
    if (manager != nullptr && manager->modulationMatrixEnabled)
    {
        menu.addSeparator();
        // JUCE reports a dismissed menu as 0, so -1 stays distinct both from that and from the
        // positive modulator results.
        menu.addItem (-1, "View in Mod Matrix");
    }
    return menu;
}

void QVXModulationAssignmentDropdown::handleMenuResult (int result)
{
    if (result == -1)
    {
        // The callback runs before the message is posted, so the owner can prepare its selection
        // for the matrix.
        if (openMatrixCallback)
            openMatrixCallback();
        post (mProcessorInterface, "OPEN_MOD_MATRIX");
    }
    else if (result > 0)
    {
        if (auto* manager = mProcessorInterface != nullptr ? mProcessorInterface->getModulationManager() : nullptr)
        {
            // Positive results are modulator indices plus one, which keeps 0 free for dismissal: 3
            // selects modulator 2.
            manager->getHighlightState().setSelectedModulator (result - 1);
            manager->getPanelState().openModPanelFromConnectionIfPossible (parameterIndex, result - 1);
        }
    }
    repaint();
}

void QVXModulationAssignmentDropdown::mouseDown (const juce::MouseEvent&)
{
    // As with the slider's menu, the component may be gone when the result arrives, and the
    // SafePointer is then null.
    juce::Component::SafePointer<QVXModulationAssignmentDropdown> self (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int result)
    {
        if (self != nullptr)
            self->handleMenuResult (result);
    });
}
