/*
 * Joins a combo box and two arrow buttons into one control whose appearance comes from a
 * replaceable style object. updateFromDropdownStyle() pushes the style's values into the box's
 * look and feel, the arrows and the shadow, then lays out again; paint() and resized() read the
 * style directly. The arrows call stepSelection(), which moves the selection round the enabled
 * items.
 */
#include "framework/ui/controls/QVXDropdown.h"

QVXDropdown::QVXDropdown (QVXProcessorInterface* processorInterface)
    : QVXComponent (processorInterface),
      comboBox (std::make_unique<QVXDropdownBase> (processorInterface)),
      previousArrow (std::make_unique<QVXButton> (processorInterface)),
      nextArrow (std::make_unique<QVXButton> (processorInterface))
{
    containerOutline.setUsingNonZeroWinding (true);
    addAndMakeVisible (*comboBox);
    for (auto* arrow : { previousArrow.get(), nextArrow.get() })
    {
        // The arrows act on each press and hold no on state.
        arrow->setClickingTogglesState (false);
        addAndMakeVisible (*arrow);
    }
    previousArrow->onClick = [this] { stepSelection (false); };
    nextArrow->onClick = [this] { stepSelection (true); };

    auto primary = std::make_unique<QVXDD_DarkPrimary>();
    // These fields are set before the style is handed over and applied, as
    // updateFromDropdownStyle() and its layout read them.
    primary->textInset = 15;
    primary->textJustification = juce::Justification::centredLeft;
    style = std::move (primary);
    updateFromDropdownStyle();

    addMouseListener (this, true);
    setBufferedToImage (true);
}

QVXDropdown::~QVXDropdown()
{
    // The box does not own its look and feel, so it lets go of it before that object is destroyed.
    comboBox->setLookAndFeel (nullptr);
    style.reset();
    lookAndFeel.reset();
    nextArrow.reset();
    previousArrow.reset();
    comboBox.reset();
}

void QVXDropdown::setStyle (std::unique_ptr<QVXDropdownStyleBase> newStyle)
{
    // Null keeps the present style. The box, arrows and shadow take on the new values when
    // updateFromDropdownStyle() runs, so call it after this.
    if (newStyle != nullptr)
        style = std::move (newStyle);
}

void QVXDropdown::updateFromDropdownStyle()
{
    comboBox->setLookAndFeel (nullptr);

    auto replacement = std::make_unique<QVXDD_LookAndFeel>();
    replacement->setProcessorInterface (mProcessorInterface);
    replacement->textJustification = style->textJustification;
    replacement->font = style->font;
    replacement->textColour = style->textColour;
    replacement->labelPrefix = style->labelPrefix;
    replacement->labelPrefixColour = style->labelPrefixColour;
    replacement->popupOffsetX = style->popupOffsetX;
    replacement->popupOffsetY = style->popupOffsetY;
    replacement->popupDirection = style->popupDirection;
    lookAndFeel = std::move (replacement);   // the box holds none now, so the old one can go
    comboBox->setLookAndFeel (lookAndFeel.get());

    for (auto* arrow : { previousArrow.get(), nextArrow.get() })
    {
        // May replace the arrow's style object together with its colours and icons, so getStyle()
        // and the settings below must come after it.
        arrow->setButtonStyle (style->arrowButtonStyle);
        auto* arrowStyle = arrow->getStyle();
        arrowStyle->colours = { style->arrowColourOff, style->arrowColourOffHover, style->arrowColourOn, style->arrowColourOnHover };
        arrow->setVisible (style->showArrows);
    }
    previousArrow->getStyle()->primaryIcon.setData (style->previousArrowIcon, static_cast<size_t> (style->previousArrowIconSize));
    nextArrow->getStyle()->primaryIcon.setData (style->nextArrowIcon, static_cast<size_t> (style->nextArrowIconSize));
    nextArrow->getStyle()->primaryIcon.setRecolourTarget (style->nextArrowRecolourTarget);

    auto& ownShadow = getShadow();
    if (ownShadow.isShadowShown() != style->drawShadow)
        ownShadow.setDrawShadow (style->drawShadow, false);
    const auto mode = static_cast<QVXNewShadows::QVXNewShadowsMode> (style->shadowMode);
    if (ownShadow.getShadowMode() != mode)
        ownShadow.setShadowMode (mode);

    // Insets and arrow visibility may have changed without a change of bounds, so the layout is
    // run by hand.
    resized();
}

void QVXDropdown::stepSelection (bool forwards)
{
    auto& box = *comboBox;
    // Excluded items are disabled just for the search; the returned ids are enabled again at the
    // end, even when nothing could be selected.
    const auto disabled = box._disableExcludedIds();
    const int count = box.getNumItems();

    bool anyEnabled = false;
    // Takes ids to run from 1 to count. With no enabled item the selection stays as it is.
    for (int id = 1; id <= count && ! anyEnabled; ++id)
        anyEnabled = box.isItemEnabled (id);

    if (anyEnabled)
    {
        // The index is -1 with nothing selected, so stepping forwards starts at 0 and backwards at
        // count - 1. With four items and index 3 disabled, a forward step from 2 passes 3 and
        // lands on 0. After count attempts the search is back where it began.
        int index = box.getSelectedItemIndex();
        for (int attempt = 0; attempt < count; ++attempt)
        {
            if (forwards)
                index = index < count - 1 ? index + 1 : 0;
            else
                index = index > 0 ? index - 1 : count - 1;
            if (box.isItemEnabled (box.getItemId (index)))
                break;
        }
        // The notification is asynchronous, so listeners run once the excluded items are enabled
        // again.
        box.setSelectedId (box.getItemId (index), juce::sendNotificationAsync);
    }

    for (const int id : disabled)
        box.setItemEnabled (id, true);
}

void QVXDropdown::mouseDown (const juce::MouseEvent& e)
{
    // Presses on child components arrive here through the nested listener; those on the arrows are
    // left out.
    if (e.eventComponent != previousArrow.get() && e.eventComponent != nextArrow.get() && onMouseDown != nullptr)
        onMouseDown (e);
}

void QVXDropdown::paint (juce::Graphics& g)
{
    style->paintContainer (g, getBounds(), containerOutline, isMouseOverOrDragging (true), comboBox->getText(), mProcessorInterface);
}

void QVXDropdown::resized()
{
    const int w = getWidth(), h = getHeight();
    const int inset = style->arrowInset, arrowWidth = style->arrowWidth;
    previousArrow->setBounds (inset, 0, arrowWidth, h);
    nextArrow->setBounds (w - inset - arrowWidth, 0, arrowWidth, h);
    // The same margin is used on both sides. With w = 200, textInset 15, inset 4 and arrowWidth
    // 20, x is 39 and the box is 122 wide. Hidden arrows take no room.
    const int x = style->textInset + (style->showArrows ? inset + arrowWidth : 0);
    comboBox->setBounds (x, 0, w - 2 * x, h);

    juce::Path outline;
    // The radius is half the outline's height, giving round ends: h = 30 makes it 29 high with
    // radius 14.5.
    outline.addRoundedRectangle (0.5f, 0.5f, static_cast<float> (juce::jmax (0, w - 1)), static_cast<float> (juce::jmax (0, h - 1)),
                                 static_cast<float> (h) * 0.5f - 0.5f);
    containerOutline = outline;
    getShadow().setCustomPath (outline);   // an equal outline keeps the shadow's cached render
}
