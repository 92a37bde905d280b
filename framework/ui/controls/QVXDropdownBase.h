#pragma once

#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box bound to a parameter or to a node, session or settings property: the selected item's
    index follows the bound value (the parameter's mapped value, or the property as an int), and a
    choice writes it back. With the lock option set, a popup-menu click opens the parameter options
    menu and the text box shows a locked value in square brackets. Message thread. */
class QVXDropdownBase : public juce::ComboBox,
                        public QVXParameterControlBase,
                        public QVXValueTreeControlBase
{
public:
    explicit QVXDropdownBase (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXDropdownBase() override;

    /** The lock option: offers the parameter options menu and shows locked values in brackets. */
    void setShowsLockOption (bool shouldShow) noexcept { showsLockOption = shouldShow; }
    bool showsLockOptionEnabled() const noexcept { return showsLockOption; }

    /** Whether the bound value is locked: the bound node property when a property is bound, else the
        bound parameter when connected; false otherwise. */
    bool isBoundValueLocked() const;

    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateFromValueTree (const juce::Identifier& property) override;
    void updateLockedParameterDisplay() override;

    void mouseDown (const juce::MouseEvent& event) override;

private:
    void _writeSelection();

    bool showsLockOption = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDropdownBase)
};
