// The Release VST3 bundle's window in a host made of the VST3 interfaces alone, as a Linux host loads
// it: the host's component and controller, connected, the controller's view in a real X window of the
// host's (X11EmbedWindowID), the plug-in's file descriptors and timers served by the host's own run
// loop on the test's thread, which is the host's user interface thread. The host answers the view's
// requests for a size (resizeView) as Ardour 7.3's plug-in window does: onSize of the size asked within
// the request, then, from its loop, onSize of the size its window had and of the new size as its window
// follows, or of the old size only (its window never shrinks below the size it opened at). The user
// picks a window size in the plug-in's menu through the X server's pointer and keyboard. The host also
// opens the view as Ardour 7.3 does at its user interface's scale of 200 %, its socket embedding the
// view's window. Skipped without the bundle of TOVREN_TOOLS_BUILD_DIR or a display.
#include <gtest/gtest.h>   // before Xlib, whose None and Bool macros would rewrite it

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "TovrenLV2TestHost.h"
#include "TovrenWindowScaleSetting.h"
#include "TovrenX11Pictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
namespace Linux
{
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
DEF_CLASS_IID (IRunLoop)
} // namespace Linux
namespace Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IHostApplication)
DEF_CLASS_IID (IConnectionPoint)
} // namespace Vst
} // namespace Steinberg

namespace
{
namespace fs = std::filesystem;
namespace Sb = Steinberg;
namespace Vst = Steinberg::Vst;
using Clock = std::chrono::steady_clock;
using TovrenX11Pictures::Picture;

constexpr int baseWidth = 746, baseHeight = 431;
constexpr uint32_t editorBackground = 0x1C1F24;   // the editor's fill where the design does not reach
// The settings button in the window's top bar, at the window's scale 1 (its centre).
constexpr int settingsButtonX = 559, settingsButtonY = 14;

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<< (std::ostream& out, const Size& size)
{
    return out << size.width << "x" << size.height;
}

fs::path vst3Binary() { return TovrenLV2TestHost::buildDir() / "Tovren_artefacts/Release/VST3/Tovren.vst3/Contents/x86_64-linux/Tovren.so"; }

/** Whether an interface asked for is this one. */
bool isInterface (const Sb::TUID asked, const Sb::FUID& iid)
{
    Sb::TUID id {};
    iid.toTUID (id);
    return Sb::FUnknownPrivate::iidEqual (asked, id);
}

class HostApplication : public Vst::IHostApplication
{
public:
    Sb::tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const std::string text = "Tovren VST3 test host";
        std::fill (name, name + 128, 0);
        std::copy (text.begin(), text.end(), name);
        return Sb::kResultOk;
    }

    Sb::tresult PLUGIN_API createInstance (Sb::TUID, Sb::TUID, void** object) override
    {
        *object = nullptr;
        return Sb::kResultFalse;
    }

    Sb::tresult PLUGIN_API queryInterface (const Sb::TUID asked, void** object) override
    {
        *object = isInterface (asked, Sb::FUnknown::iid) || isInterface (asked, Vst::IHostApplication::iid) ? this : nullptr;
        return *object != nullptr ? Sb::kResultOk : Sb::kNoInterface;
    }
    Sb::uint32 PLUGIN_API addRef() override { return 1; }
    Sb::uint32 PLUGIN_API release() override { return 1; }
};

/** How the host answers a request for a new size: with its window's old size then the new one, with
    the old one only, or (a window not shown yet) by taking the size asked within the request. */
enum class Answer { oldThenNew, oldOnly, atOnce };

/** The host's window around the plug-in's view, and its run loop. */
class Frame : public Sb::IPlugFrame, public Sb::Linux::IRunLoop
{
public:
    Sb::tresult PLUGIN_API resizeView (Sb::IPlugView* view, Sb::ViewRect* newSize) override
    {
        const Size asked { newSize->getWidth(), newSize->getHeight() };
        requests.push_back (asked);

        // As Ardour 7.3: the view is told the size asked at once, as the host's window is asked to take
        // it; the window then answers with the size it had and, where it follows, the new one, each a
        // turn of the loop later.
        if (answer == Answer::atOnce)
        {
            size = asked;   // not shown yet: the window opens at the size asked
        }
        else if (! (asked == size))
        {
            answers.push_back (size);
            if (answer == Answer::oldThenNew)
                answers.push_back (asked);
        }
        return view->onSize (newSize);
    }

    Sb::tresult PLUGIN_API registerEventHandler (Sb::Linux::IEventHandler* handler, Sb::Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return Sb::kResultTrue;
    }

    Sb::tresult PLUGIN_API unregisterEventHandler (Sb::Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return Sb::kResultTrue;
    }

    Sb::tresult PLUGIN_API registerTimer (Sb::Linux::ITimerHandler* handler, Sb::Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
        return Sb::kResultTrue;
    }

    Sb::tresult PLUGIN_API unregisterTimer (Sb::Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return Sb::kResultTrue;
    }

    Sb::tresult PLUGIN_API queryInterface (const Sb::TUID asked, void** object) override
    {
        if (isInterface (asked, Sb::FUnknown::iid) || isInterface (asked, Sb::IPlugFrame::iid))
            *object = static_cast<Sb::IPlugFrame*> (this);
        else if (isInterface (asked, Sb::Linux::IRunLoop::iid))
            *object = static_cast<Sb::Linux::IRunLoop*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? Sb::kResultOk : Sb::kNoInterface;
    }
    Sb::uint32 PLUGIN_API addRef() override { return 1; }
    Sb::uint32 PLUGIN_API release() override { return 1; }

    /** One turn of the host's loop: its next answer, if it gives one this turn, then whatever the
        plug-in's descriptors and timers have for it (waiting up to 10 ms). */
    void turn (Sb::IPlugView& view, Display* display, Window window, bool answering = true)
    {
        if (answering && ! answers.empty())
        {
            const auto given = answers.front();
            answers.pop_front();
            giveSize (view, display, window, given);
        }

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        ::poll (fds.data(), fds.size(), 10);
        const auto ready = fds;
        for (const auto& fd : ready)
            if (fd.revents != 0)
                for (const auto& h : std::vector<Handler> (handlers))
                    if (h.fd == fd.fd)
                        h.handler->onFDIsSet (fd.fd);

        for (auto& timer : std::vector<Timer> (timers))
            if (Clock::now() - timer.last >= timer.interval)
            {
                timer.handler->onTimer();
                for (auto& kept : timers)
                    if (kept.handler == timer.handler)
                        kept.last = Clock::now();
            }
    }

    /** The host's window takes a size (its user's drag, or its answer), and tells the view. */
    void giveSize (Sb::IPlugView& view, Display* display, Window window, Size given)
    {
        size = given;
        XResizeWindow (display, window, (unsigned) given.width, (unsigned) given.height);
        XSync (display, False);
        Sb::ViewRect rect (0, 0, given.width, given.height);
        view.onSize (&rect);
    }

    struct Handler
    {
        Sb::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Sb::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point last;
    };

    Answer answer = Answer::oldThenNew;
    Size size;                     // the host's window
    std::vector<Size> requests;    // every size the view asked for
    std::deque<Size> answers;      // the answers still to give, one a turn
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

/** The plug-in's support folder, one for the whole run: the plug-in, loaded once, keeps the first it finds. */
std::string supportFolder;

/** The plug-in's window asks fontconfig for faces, and fontconfig keeps what it loaded behind pointers
    it encodes, which LeakSanitizer cannot follow (288 bytes of an FcInit reported lost): at the end of
    the run it is shut down, as the project's own tests do, the process being the test's. */
void shutDownFontconfig()
{
    if (auto* fontconfig = dlopen ("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD))
    {
        if (const auto fini = reinterpret_cast<void (*)()> (dlsym (fontconfig, "FcFini")))
            fini();
        dlclose (fontconfig);
    }
}

class SupportFolderEnvironment : public testing::Environment
{
public:
    void SetUp() override { supportFolder = TovrenLV2TestHost::makeSupportFolder ("tovren-vst3-window"); }
    void TearDown() override
    {
        TovrenLV2TestHost::removeSupportFolder (supportFolder);
        shutDownFontconfig();
    }
};

[[maybe_unused]] const auto* const supportFolderEnvironment = testing::AddGlobalTestEnvironment (new SupportFolderEnvironment);

class TovrenVST3WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! fs::exists (vst3Binary()))
            GTEST_SKIP() << "No Release VST3 bundle at " << vst3Binary() << " (scripts/test.sh builds it)";
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_FALSE (supportFolder.empty()) << "no temporary support folder";

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        parkPointer();

        module = dlopen (vst3Binary().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<Sb::IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (getFactory, nullptr);
        ASSERT_TRUE (moduleEntry (module));
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        closeView();
        if (module != nullptr)
        {
            // Told, and kept loaded: JUCE's module frees none of what it made for the process, which
            // LeakSanitizer would report once the module's pages went.
            if (const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                moduleExit();
        }
        if (display != nullptr)
            XCloseDisplay (display);
    }

    static fs::path settingsFile() { return TovrenWindowScaleSetting::settingsFileIn (supportFolder); }

    /** The stored per-machine window scale; nothing while the settings file or the key is missing. */
    static std::optional<double> storedScale() { return TovrenWindowScaleSetting::storedIn (supportFolder); }

    static void storeScale (double scale) { TovrenWindowScaleSetting::storeIn (supportFolder, scale); }

    /** The pointer to the screen's far corner, where no window of the test reaches. */
    void parkPointer()
    {
        const auto screen = DefaultScreen (display);
        XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1, 0);
        XSync (display, False);
    }

    /** The host makes the plug-in's component and controller and connects them. */
    void makeInstance()
    {
        for (Sb::int32 i = 0; i < factory->countClasses() && ! componentFound; ++i)
        {
            Sb::PClassInfo info {};
            factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentClass, info.cid, sizeof (Sb::TUID));
                componentFound = true;
            }
        }
        ASSERT_TRUE (componentFound) << "the factory names no audio module";

        ASSERT_EQ (factory->createInstance (componentClass, Vst::IComponent_iid, reinterpret_cast<void**> (&component)), Sb::kResultOk);
        ASSERT_EQ (component->initialize (&host), Sb::kResultOk);
        Sb::TUID controllerClass {};
        ASSERT_EQ (component->getControllerClassId (controllerClass), Sb::kResultOk);
        ASSERT_EQ (factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)), Sb::kResultOk);
        ASSERT_EQ (controller->initialize (&host), Sb::kResultOk);
        ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint)), Sb::kResultOk);
        ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint)), Sb::kResultOk);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    /** The host makes the plug-in's instance and opens the controller's view in a window of its own,
        the size the view asks for. */
    void openView()
    {
        ASSERT_NO_FATAL_FAILURE (makeInstance());
        view = controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->isPlatformTypeSupported (Sb::kPlatformTypeX11EmbedWindowID), Sb::kResultTrue);
        ASSERT_EQ (view->setFrame (&frame), Sb::kResultOk);
        ASSERT_NO_FATAL_FAILURE (attachViewInAWindowOfItsSize());
        run (std::chrono::milliseconds (1000));
    }

    /** The host asks the view's size, makes its window that size and attaches the view to it. */
    void attachViewInAWindowOfItsSize()
    {
        Sb::ViewRect rect;
        ASSERT_EQ (view->getSize (&rect), Sb::kResultOk);
        ASSERT_EQ (view->canResize(), Sb::kResultTrue);
        frame.size = { rect.getWidth(), rect.getHeight() };
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) rect.getWidth(), (unsigned) rect.getHeight(),
                                      0, 0, 0xFF00FF);
        XMapRaised (display, window);
        XSync (display, False);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), Sb::kPlatformTypeX11EmbedWindowID), Sb::kResultTrue);
    }

    void closeView()
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto** point : { &componentPoint, &controllerPoint })
            if (*point != nullptr)
                std::exchange (*point, nullptr)->release();
        if (controller != nullptr)
        {
            controller->terminate();
            std::exchange (controller, nullptr)->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            std::exchange (component, nullptr)->release();
        }
        if (window != 0)
            XDestroyWindow (display, std::exchange (window, 0));
        if (display != nullptr)
            XSync (display, False);
    }

    /** The host's loop for a while, with its answers or (while the user acts) without. */
    void run (std::chrono::milliseconds duration, bool answering = false)
    {
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
            frame.turn (*view, display, window, answering);
    }

    /** The host's loop until it has given every answer it owes and a while after, each answer with a
        while of its own for the plug-in to take it; the stored scale after each is noted. */
    std::vector<std::optional<double>> runUntilAnswered()
    {
        std::vector<std::optional<double>> scales;
        for (const auto end = Clock::now() + std::chrono::seconds (10); Clock::now() < end && ! frame.answers.empty();)
        {
            frame.turn (*view, display, window);
            run (std::chrono::milliseconds (200));
            scales.push_back (storedScale());
        }
        run (std::chrono::milliseconds (800), true);
        scales.push_back (storedScale());
        return scales;
    }

    /** The host's loop (without its answers) until the condition holds; at most 10 s. */
    template <typename Condition>
    bool runUntil (Condition&& condition)
    {
        for (const auto end = Clock::now() + std::chrono::seconds (10); Clock::now() < end;)
        {
            if (condition())
                return true;
            frame.turn (*view, display, window, false);
        }
        return condition();
    }

    /** How many windows the screen shows at its top level: a menu opens one of its own. */
    int countShownWindows()
    {
        Window root = 0, parentOfRoot = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parentOfRoot, &children, &count);
        int shown = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                ++shown;
        }
        if (children != nullptr)
            XFree (children);
        return shown;
    }

    void key (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, 0);
        XTestFakeKeyEvent (display, code, False, 0);
        XSync (display, False);
        run (std::chrono::milliseconds (150));
    }

    /** The user opens the settings menu in the window's top bar and picks an entry of its window-size
        submenu with the keyboard: Down to the submenu, Right into it (its first entry, 50 %), Down to
        the entry. */
    void chooseWindowSize (double windowScale, int entry)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), (int) std::lround (settingsButtonX * windowScale),
                               (int) std::lround (settingsButtonY * windowScale), &x, &y, &child);
        XTestFakeMotionEvent (display, -1, x, y, 0);
        XSync (display, False);
        run (std::chrono::milliseconds (200));
        const auto shownBefore = countShownWindows();
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XSync (display, False);
        ASSERT_TRUE (runUntil ([&] { return countShownWindows() > shownBefore; })) << "the settings menu did not open";
        run (std::chrono::milliseconds (200));
        keepPicture ("menu-open");
        for (int i = 0; i < windowSizeMenuPosition; ++i)
            key (XK_Down);
        key (XK_Right);
        ASSERT_TRUE (runUntil ([&] { return countShownWindows() > shownBefore + 1; })) << "the window-size menu did not open";
        for (int i = 0; i < entry; ++i)
            key (XK_Down);
        keepPicture ("menu-entry");
        key (XK_Return);
        runUntil ([&] { return ! frame.requests.empty(); });
        parkPointer();
    }

    Picture picture() { return TovrenX11Pictures::grab (display, window, frame.size.width, frame.size.height); }

    void keepPicture (const std::string& name)
    {
        const auto screen = DefaultScreen (display);
        TovrenX11Pictures::keep (TovrenX11Pictures::grab (display, DefaultRootWindow (display), DisplayWidth (display, screen),
                                                          DisplayHeight (display, screen)),
                                 "vst3-window-" + name);
    }

    /** The bottom right of the editor's drawing in its window: what is not its background. */
    static Size drawnDesign (const Picture& shown)
    {
        Size extent;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.at (x, y) != editorBackground)
                {
                    extent.width = std::max (extent.width, x + 1);
                    extent.height = std::max (extent.height, y + 1);
                }
        return extent;
    }

    /** The settings file as it is: whether it exists, the file (a write replaces it with another)
        and its bytes. */
    struct SettingsFile
    {
        bool exists = false;
        fs::file_time_type written {};
        ino_t inode = 0;
        std::string text;
        bool operator== (const SettingsFile& other) const
        {
            return exists == other.exists && inode == other.inode && written == other.written && text == other.text;
        }
    };

    static SettingsFile readSettingsFile()
    {
        SettingsFile file;
        struct stat status {};
        if (::stat (settingsFile().c_str(), &status) != 0)
            return file;
        file.exists = true;
        file.inode = status.st_ino;
        std::error_code ignored;
        file.written = fs::last_write_time (settingsFile(), ignored);
        std::ifstream in (settingsFile(), std::ios::binary);
        file.text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        return file;
    }

    /** Waits until the new instance's own writes of the settings (its defaults, its log level) are in the
        file and it has stayed so for a while, at most 10 s: what the window's opening does is judged
        against that. JUCE's own message thread writes them until the view's host loop takes over. */
    static SettingsFile settledSettingsFile()
    {
        auto last = readSettingsFile();
        auto since = Clock::now();
        for (const auto end = Clock::now() + std::chrono::seconds (10); Clock::now() < end;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            const auto now = readSettingsFile();
            if (! (now == last))
            {
                last = now;
                since = Clock::now();
            }
            else if (last.text.find ("TOOLTIP_STATE") != std::string::npos && last.text.find ("LOG_LEVEL") != std::string::npos
                     && Clock::now() - since > std::chrono::milliseconds (300))
            {
                break;
            }
        }
        return last;
    }

    /** The host opens the view as Ardour 7.3 does at its interface's scale: it makes a view to learn
        that the plug-in has one and releases it, makes the view, gives it its frame and the content
        scale (the view asks for its size, and is told it within the request), asks its size and makes
        its window that size, attaches the view, and embeds the view's window in its own (XEmbed, a
        GTK socket: at 1x1 before the socket's first layout); then the socket's layout gives the view its
        size: the one it asked for, or a larger one the host remembers for the window. */
    void openViewAsArdour (float contentScale, std::optional<Size> remembered)
    {
        auto* probe = controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (probe, nullptr);
        probe->release();

        view = controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (&frame), Sb::kResultOk);
        Sb::IPlugViewContentScaleSupport* scaling = nullptr;
        ASSERT_EQ (view->queryInterface (Sb::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling)), Sb::kResultOk);
        frame.answer = Answer::atOnce;
        scaling->setContentScaleFactor (contentScale);
        scaling->release();

        ASSERT_NO_FATAL_FAILURE (attachViewInAWindowOfItsSize());
        run (std::chrono::milliseconds (200));

        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        const auto plug = count == 1 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        ASSERT_NE (plug, 0u) << "the view made no window of its own in the host's";
        XResizeWindow (display, plug, 1, 1);
        XEvent embedded {};
        embedded.xclient.type = ClientMessage;
        embedded.xclient.window = plug;
        embedded.xclient.message_type = XInternAtom (display, "_XEMBED", False);
        embedded.xclient.format = 32;
        embedded.xclient.data.l[0] = CurrentTime;
        embedded.xclient.data.l[1] = 0;   // XEMBED_EMBEDDED_NOTIFY
        embedded.xclient.data.l[3] = static_cast<long> (window);
        XSendEvent (display, plug, False, NoEventMask, &embedded);
        XSync (display, False);
        run (std::chrono::milliseconds (300));

        frame.giveSize (*view, display, window, remembered.value_or (frame.size));
        run (std::chrono::milliseconds (500));
    }

    /** The settings file's text on one line, its line ends as spaces. */
    static std::string oneLine (std::string text)
    {
        std::replace_if (text.begin(), text.end(), [] (char c) { return c == '\r' || c == '\n'; }, ' ');
        return text;
    }

    // Where "Window size" lies among the settings menu's entries, counted with the keyboard's Down:
    // after Initialize preset, Show user presets, View manual, Support and Internal BPM.
    int windowSizeMenuPosition = 6;

    Display* display = nullptr;
    void* module = nullptr;
    Sb::IPluginFactory* factory = nullptr;
    Sb::TUID componentClass {};
    bool componentFound = false;
    HostApplication host;
    Frame frame;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Sb::IPlugView* view = nullptr;
    Window window = 0;
};

class TovrenVST3WindowTest : public TovrenVST3WindowFixture, public testing::WithParamInterface<Answer> {};
class TovrenVST3WindowOpeningTest : public TovrenVST3WindowFixture {};

// The window opened at 150 % and the user picks 100 %: the view asks for 746x431, and the host answers
// with its window's old size (and then the new one, as its window follows; or never, as a window that
// does not shrink below the size it opened at). The old size is the host's answer, not the user's
// choice: never stored in its place, and the editor asks for its size once more rather than keep the
// old one. Where the window followed, the design fills it; where it did not, the design is drawn at
// 100 % inside it. A drag of the host's frame afterwards is the user's choice, stored.
TEST_P (TovrenVST3WindowTest, ASmallerChoiceIsKeptWhateverTheHostsWindowAnswers)
{
    frame.answer = GetParam();
    const auto name = GetParam() == Answer::oldThenNew ? std::string ("old-then-new") : std::string ("old-only");
    storeScale (1.5);
    ASSERT_NO_FATAL_FAILURE (openView());
    const auto opened = frame.size;
    ASSERT_EQ (opened.width, 1119) << "the window did not open at 150 %";

    frame.requests.clear();
    ASSERT_NO_FATAL_FAILURE (chooseWindowSize (1.5, 5));   // 50 60 70 80 90 [100]
    ASSERT_FALSE (frame.requests.empty()) << "the menu's 100 % asked the host for no size";
    ASSERT_EQ (frame.requests.front(), (Size { baseWidth, baseHeight })) << "the menu's choice was not 100 %";
    const auto scales = runUntilAnswered();
    const auto shown = picture();
    TovrenX11Pictures::keep (shown, "vst3-window-" + name);

    std::ostringstream seen;
    for (const auto& scale : scales)
        seen << (scale.has_value() ? std::to_string (*scale) : std::string ("none")) << " ";
    std::cout << "[ sizes    ] requests " << frame.requests.size() << ", window " << frame.size << ", stored " << seen.str() << std::endl;
    for (const auto& scale : scales)
        EXPECT_EQ (scale, 1.0) << "the host's answer was stored in the choice's place";
    EXPECT_GE (std::count (frame.requests.begin(), frame.requests.end(), Size { baseWidth, baseHeight }), 2)
        << "the editor kept the old size rather than ask again";
    EXPECT_LE (frame.requests.size(), 4u) << "the editor keeps asking";

    if (GetParam() == Answer::oldThenNew)
    {
        EXPECT_EQ (frame.size, (Size { baseWidth, baseHeight }));
        EXPECT_EQ (drawnDesign (shown), frame.size) << "the design does not fill the window";
    }
    else
    {
        EXPECT_EQ (frame.size, opened) << "the host's window was to stay";
        EXPECT_NEAR (drawnDesign (shown).width, baseWidth, 1) << "the design is not drawn at 100 %";
        EXPECT_NEAR (drawnDesign (shown).height, baseHeight, 1) << "the design is not drawn at 100 %";
    }

    // The user drags the host's frame: the size is theirs, stored, and the design fills the window.
    frame.giveSize (*view, display, window, { 900, 520 });
    run (std::chrono::milliseconds (800));
    ASSERT_TRUE (storedScale().has_value());
    EXPECT_NEAR (*storedScale(), 900.0 / baseWidth, 0.002) << "the frame's drag was not stored";
    EXPECT_NEAR (drawnDesign (picture()).width, 900, 1);
}

INSTANTIATE_TEST_SUITE_P (Answers, TovrenVST3WindowTest, testing::Values (Answer::oldThenNew, Answer::oldOnly),
                          [] (const auto& testCase) { return testCase.param == Answer::oldThenNew ? std::string ("OldThenNew") : std::string ("OldOnly"); });

// The host opens the window as Ardour 7.3 does at a user interface scale of 200 % (a content scale of 2),
// before the user did anything: the sizes it gives (1x1 as its socket embeds the window, then the size
// the view asked for, or a larger one it remembers for the window) are its own, and the opening leaves
// the settings file as it was. On this 1920x1080 display a stored 150 % at the content scale of 2 is
// fitted to 110 %, which is not stored either. Then the user drags the host's frame at once, a mouse
// button held: that size is the user's, stored.
TEST_F (TovrenVST3WindowOpeningTest, TheHostsSizesAsItOpensTheWindowAreNeverStoredButTheUsersFrameDragIs)
{
    struct Case
    {
        const char* name;
        std::optional<double> stored;
        Size asked;                       // the view's size at the content scale, as it asks the host
        std::optional<Size> remembered;   // the window's size the host remembers, if larger than asked
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, { 1492, 862 }, std::nullopt },
        { "150 % stored, fitted to the display", 1.5, { 1642, 948 }, std::nullopt },
        { "50 % stored, a larger window remembered", 0.5, { 746, 430 }, Size { 1492, 862 } },
    };
    const Size dragged { 1700, 982 };   // 850x491 of the view's own pixels at the content scale

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::error_code ignored;
        fs::remove (settingsFile(), ignored);
        if (c.stored.has_value())
            storeScale (*c.stored);
        frame = Frame();
        ASSERT_NO_FATAL_FAILURE (makeInstance());
        const auto before = settledSettingsFile();

        ASSERT_NO_FATAL_FAILURE (openViewAsArdour (2.0f, c.remembered));
        ASSERT_FALSE (frame.requests.empty());
        ASSERT_EQ (frame.requests.front(), c.asked) << "the view did not ask for its size at the content scale";
        ASSERT_EQ (frame.size, c.remembered.value_or (c.asked));
        const auto after = readSettingsFile();
        EXPECT_TRUE (after == before) << "the opening wrote the settings file:\n before: " << oneLine (before.text)
                                      << "\n after:  " << oneLine (after.text);
        EXPECT_EQ (storedScale(), c.stored);

        XTestFakeButtonEvent (display, 1, True, 0);
        XSync (display, False);
        frame.giveSize (*view, display, window, dragged);
        run (std::chrono::milliseconds (300));
        XTestFakeButtonEvent (display, 1, False, 0);
        XSync (display, False);
        run (std::chrono::milliseconds (300));
        EXPECT_NEAR (storedScale().value_or (0.0), 850.0 / baseWidth, 0.002) << "the user's drag of the host's frame was not stored";

        closeView();
    }
}
} // namespace
