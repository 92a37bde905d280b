/*
 * Keeps the registry that links menu ids to actions and tick tests, and shows the menu. Builders
 * register an entry first and add the returned item to the menu; showMenu then refreshes the
 * ticks, opens the menu asynchronously and passes the chosen id to handleMenuResult, which runs
 * the action.
 */
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenuBase.h"

#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXStringHelpers.h"

#include <set>

QVXGlobalSettingsPopupMenuBase::QVXGlobalSettingsPopupMenuBase (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXGlobalSettingsPopupMenuBase::~QVXGlobalSettingsPopupMenuBase() = default;

juce::PopupMenu::Item QVXGlobalSettingsPopupMenuBase::_createRegisteredItem (const juce::String& text,
                                                                              std::function<void()> action,
                                                                              std::function<bool()> isTicked, bool)
{
    // Ids are the registry position plus one, because JUCE reports 0 for a dismissed menu. The
    // first entry gets 1 and is found at index 0, so entries must not be removed or reordered.
    const auto id = static_cast<int> (registry.size()) + 1;
    registry.push_back ({ id, std::move (action), std::move (isTicked) });

    // The action stays in the registry: a choice arrives as an id, never as JUCE's item action.
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isEnabled = true;
    item.isTicked = false;
    return item;
}

void QVXGlobalSettingsPopupMenuBase::addDevFeatureItem (const juce::Identifier& feature, const juce::String& messageId)
{
    auto* settings = mProcessorInterface != nullptr ? mProcessorInterface->getGlobalInfo() : nullptr;
    const auto name = feature.toString();

    // Only names in upper case without spaces are accepted; any other name adds nothing, silently.
    if (settings == nullptr || ! settings->isDevFeaturesModeOn() || name.containsChar (' ') || name != name.toUpperCase())
        return;

    // Gives an unknown feature a stored value of false before its entry can be read or flipped.
    if (! settings->hasDevFeature (feature))
        settings->setDevFeatureValue (feature, false);

    const auto text = "Dev | " + QVXStringHelpers::toSentenceCase (name.replaceCharacter ('_', ' '), true);
    auto* processorInterface = mProcessorInterface;

    menu.addItem (_createRegisteredItem (text,
        [processorInterface, feature, messageId]
        {
            auto* globalInfo = processorInterface->getGlobalInfo();
            const auto newValue = ! globalInfo->getDevFeatureValue (feature);
            // Stored before posting, so receivers find the setting and the message's value in
            // agreement.
            globalInfo->setDevFeatureValue (feature, newValue);

            if (messageId.isNotEmpty())
                if (auto* bus = processorInterface->getMessageManagerInterface())
                    bus->postMessage (messageId, newValue, {}, {}, {});
        },
        [processorInterface, feature] { return processorInterface->getGlobalInfo()->getDevFeatureValue (feature); }));
}

void QVXGlobalSettingsPopupMenuBase::refreshTicks()
{
    std::set<int> ticked;
    for (const auto& entry : registry)
        if (entry.isTicked != nullptr && entry.isTicked())
            ticked.insert (entry.id);

    // The flag true makes the iterator enter submenus as well. Items without an id, such as
    // separators, are left unticked.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        item.isTicked = item.itemID != 0 && ticked.count (item.itemID) > 0;
    }
}

void QVXGlobalSettingsPopupMenuBase::showMenu (juce::Component* target)
{
    JUCE_ASSERT_MESSAGE_THREAD

    refreshTicks();

    // The menu closes later, possibly after this object is gone; the choice is then dropped.
    juce::WeakReference<QVXGlobalSettingsPopupMenuBase> weakThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [weakThis] (int chosenId)
                        {
                            if (weakThis != nullptr)
                                weakThis->handleMenuResult (chosenId);
                        });
}

bool QVXGlobalSettingsPopupMenuBase::handleMenuResult (int itemId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (itemId <= 0 || itemId > static_cast<int> (registry.size()))
        return false;

    // Runs in place inside the registry, so an action must not register entries: growth could move
    // it while it runs.
    if (auto& action = registry[static_cast<size_t> (itemId - 1)].action)
        action();

    return true;
}
