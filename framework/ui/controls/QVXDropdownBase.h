#pragma once

#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXLockBracketSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

/** A combo box bound to a parameter or to a node, session or settings property: the selection follows
    the bound value (an item index, or an item id with useIds) without notification, and a user's
    choice writes it back. With the options menu on, a popup-menu click on a property binding offers
    "Lock"/"Unlock" of the property, on a parameter binding the parameter options menu; the text box
    shows a locked value in square brackets. Message thread. */
class QVXDropdownBase : public juce::ComboBox,
                        public juce::ComboBox::Listener,
                        public QVXParameterControlBase,
                        public QVXValueTreeControlBase,
                        public QVXLockBracketSource
{
public:
    explicit QVXDropdownBase (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXDropdownBase() override;

    /** The options-menu flag: right-click menus, and brackets around a locked value. */
    void setShowsLockOption (bool shouldShow) noexcept { showsLockOption = shouldShow; }
    bool showsLockOptionEnabled() const noexcept { return showsLockOption; }

    /** Whether the bound value is locked: the bound node property when a property is bound, else the
        bound parameter when connected; false otherwise. */
    bool isBoundValueLocked() const;

    /** The label brackets its text while the options menu is on and the bound value is locked. */
    bool shouldBracketLabelText() const override { return showsLockOption && isBoundValueLocked(); }

    /** Writes a notified selection change to the binding; see valueCallback and the fade flags. */
    void comboBoxChanged (juce::ComboBox* box) override;
    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateFromValueTree (const juce::Identifier& property) override;
    void updateLockedParameterDisplay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    /** Ticks each top-level item whose submenu holds the selection, then opens the popup. */
    void showPopup() override;

    /** Disables each excluded id that is enabled now (ascending) and returns the ids it disabled. */
    std::vector<int> _disableExcludedIds();

    /** Runs after each write of a bound property (inside the fade when the binding fades). */
    std::function<void()> valueCallback;
    /** The bound value is the selected item's id, not its index. */
    bool useIds = false;
    /** Wraps each change of a bound value in a fade-out and fade-in of the output. */
    bool fadeAroundChange = false;
    /** Handed to the text label when the look-and-feel makes it. */
    bool dimLabelOnHover = false;
    /** Ticks the submenu that holds the selection when the popup opens. */
    bool tickParentMenu = true;
    /** Item ids the arrow steps skip. */
    std::set<int> excludedIds;
    /** Words the text label leaves out of the text it shows. */
    juce::StringArray labelStripWords;

private:
    void _selectFromValue (int value);
    void _writeProperty (int value);
    void _showLockMenu (const juce::MouseEvent& event);
    void _repaintAll();

    bool showsLockOption = true;
    std::unique_ptr<juce::Component> lockMenuAnchor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDropdownBase)
};
