/*
 * Opens the settings menu over a real desktop window, takes a picture of it, checks its background
 * and dismisses it. The test thread alternates between blocks on the message thread and waiting,
 * because the menu window appears some time after showMenu. The number of desktop components,
 * taken just before the menu is shown, serves both to find its window and to prove that it has
 * gone.
 */
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "framework/ui/toolkit/QVXLookAndFeel.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXToolkitFixture.h"

namespace
{
    /** The desktop's newest component when it is not one of those counted before: a menu window. */
    juce::Component* findNewDesktopComponent (int countBefore)
    {
        // Components are counted from zero and the newest is taken to be last: with 3 before and 4
        // now, index 3 is returned. Null means that nothing has been added yet.
        auto& desktop = juce::Desktop::getInstance();
        return desktop.getNumComponents() > countBefore ? desktop.getComponent (desktop.getNumComponents() - 1) : nullptr;
    }
} // namespace

using QVXToolkitMenusWindowTest = QVXToolkitFixture;

TEST_F (QVXToolkitMenusWindowTest, SettingsMenuOpensInARealWindowInTheProductLookAndIsDismissed)
{
    QVXTemporarySupportFolder supportFolder;
    std::unique_ptr<QVXLookAndFeel> lookAndFeel;
    std::unique_ptr<QVXSessionInfo> session;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<QVXGlobalSettingsPopupMenu> menu;
    int componentsBefore = 0;

    onMessageThread ([&]
    {
        lookAndFeel = std::make_unique<QVXLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        session = std::make_unique<QVXSessionInfo> (&services);
        services.sessionInfo = session.get();
        globalInfo.setSetting (QVXGlobalInfoDefines::ENABLE_OPEN_GL, true);

        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 300, 200);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_TRUE (giveKeyboardFocus (*window));   // else the menu closes itself within 50 ms

        menu = std::make_unique<QVXGlobalSettingsPopupMenu> (&services);
        menu->addStandardEntries (QVXGlobalSettingsPopupMenu::globalBPMScalarOption, "Tovren", 3, "1.3.0");
        // Counted after the parent window is on the desktop, so that window is not mistaken for
        // the menu.
        componentsBefore = juce::Desktop::getInstance().getNumComponents();
        menu->showMenu (window.get());
    });

    juce::Image shot;
    ASSERT_TRUE (qvxWaitUntil ([&]
    {
        bool open = false;
        EXPECT_TRUE (QVXTestMessageThread::get().run ([&]
        {
            // The picture is taken in the same call that finds the window, so the menu cannot
            // close in between. Until the window shows and is taller than 100 pixels, the wait
            // simply tries again.
            if (auto* menuWindow = findNewDesktopComponent (componentsBefore))
                if (menuWindow->isShowing() && menuWindow->getHeight() > 100)
                {
                    shot = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
                    open = true;
                }
        }));
        return open;
    }));

    // The picture is kept for people to look at when a folder is named.
    if (const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream stream (juce::File (folder).getChildFile ("settings-menu.png"));
        if (stream.openedOk())
        {
            // A FileOutputStream opens an existing file at its end, so an earlier picture has to
            // be cut away before the new one is written.
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, stream);
        }
    }

    // The gradient background runs from MONO_500 at the top to MONO_700 at the bottom. (Without a
    // compositor the menu window is opaque, so the rounded corners show whatever lies behind.)
    ASSERT_TRUE (shot.isValid());
    // Halfway down, clear of the rounded corners, the gradient lies between its two ends. Red must
    // therefore fall between the two colours, with 2 levels to spare for rounding.
    const auto inside = shot.getPixelAt (3, shot.getHeight() / 2);
    EXPECT_GE (inside.getRed(), QVXInterfaceDefines::Colors::MONO_700.getRed() - 2);
    EXPECT_LE (inside.getRed(), QVXInterfaceDefines::Colors::MONO_500.getRed() + 2);

    onMessageThread ([] { EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()); });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    onMessageThread ([&]
    {
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), componentsBefore);
        EXPECT_EQ (static_cast<bool> (globalInfo.tree[QVXGlobalInfoDefines::ENABLE_OPEN_GL]), true);   // dismissal changed nothing
        // The order matters: the menu goes before the window it was shown over, and services and
        // the default look and feel drop their raw pointers before the objects behind them are
        // deleted.
        menu.reset();
        window.reset();
        services.sessionInfo = nullptr;
        session.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
    });
}
