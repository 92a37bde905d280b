#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The settings menu's machinery: the menu, a registry that hands out item ids (1, 2, 3, ... in
    creation order across all submenus) with each entry's action and tick rule, the ticks evaluated at
    every opening, and the developer-feature switches. Shown without a modal loop; a choice runs
    handleMenuResult. Message thread. */
class QVXGlobalSettingsPopupMenuBase : public QVXProcessorAccess
{
public:
    explicit QVXGlobalSettingsPopupMenuBase (QVXProcessorInterface* processorInterface);
    virtual ~QVXGlobalSettingsPopupMenuBase();

    /** An enabled, unticked item with the text and the next id; registers the action and the tick
        rule (either may be empty). The caller places the item. The flag has no effect. */
    juce::PopupMenu::Item _createRegisteredItem (const juce::String& text, std::function<void()> action,
                                                 std::function<bool()> isTicked, bool unused = false);

    /** In developer mode, for an upper-case feature id without blanks: a "Dev | ..." switch of the
        boolean developer feature (created false when missing), posting messageId (when not empty)
        with the new value and three empty values. */
    void addDevFeatureItem (const juce::Identifier& feature, const juce::String& messageId);

    /** Ticks every item of the menu and its submenus whose tick rule returns true now, unticks the rest. */
    void refreshTicks();
    /** Refreshes the ticks and shows the menu at the target; returns at once. */
    void showMenu (juce::Component* target);
    /** Runs the action of the entry with this id; false for 0 or an unknown id. */
    bool handleMenuResult (int itemId);

    juce::PopupMenu& getMenu() noexcept { return menu; }
    int getNumRegisteredItems() const noexcept { return static_cast<int> (registry.size()); }

protected:
    juce::PopupMenu menu;

private:
    struct Entry
    {
        int id;
        std::function<void()> action;
        std::function<bool()> isTicked;
    };

    std::vector<Entry> registry;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVXGlobalSettingsPopupMenuBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXGlobalSettingsPopupMenuBase)
};
