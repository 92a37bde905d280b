#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVXComponent;
class QVXParameterControlBase;

/** The popup menu of a parameter control: "View in Mod Matrix" (when the caller allows it, the
    parameter is modulatable and the modulation manager offers the matrix), "Reset", and "Lock" or
    "Unlock" for a lockable control. Shown without a modal loop; the chosen entry is performed by
    handleChoice. Message thread. */
class QVXParameterOptionsPopupMenu : public juce::PopupMenu
{
public:
    enum ItemIds
    {
        viewInModMatrixId = 1,
        resetId = 2,
        lockToggleId = 3,
        firstRemoveConnectionId = 4   // id - 4 is the modulation connection to remove
    };

    QVXParameterOptionsPopupMenu (QVXParameterControlBase* control, bool allowMatrixEntry);

    /** Shows the menu at the click, anchored to a zero-size child of component made at the click
        position, and returns at once. The anchor lives until the choice has been handled; when the
        component is deleted before that, the choice does nothing. */
    void showAt (QVXComponent* component, const juce::MouseEvent& event);
    /** As above, for any component (the dropdown is a combo box, not a QVXComponent). */
    void showAt (juce::Component* component, const juce::MouseEvent& event);

    /** Performs the entry with this id for the control (0: nothing). */
    void handleChoice (int itemId);

    int getParameterIndex() const noexcept { return parameterIndex; }

private:
    void _toggleLock();
    void _resetToDefault();
    void _viewInModMatrix();

    int parameterIndex = -1;
    QVXParameterControlBase* control = nullptr;
};
