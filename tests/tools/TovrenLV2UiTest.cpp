// The Release LV2 bundle's window as an LV2 host makes it: lilv instantiates the plug-in, and the
// bundle's lv2ui_descriptor gets a real X window of the host's as its parent (ui:parent), the instance
// (instance-access), the host's ui:resize, its content scale (ui:scaleFactor) where it gives one, and
// the host's idle calls, all on the test's thread, which is the host's user interface thread. The host
// then sizes the window itself, or lets its user size it freely, as MusE, jalv.gtk3 and Qtractor do;
// it may answer the plug-in's requests as those hosts do (a window twice the size asked, a window that
// takes a size asked for as its minimum and never shrinks), and the user drags the plug-in's corner
// through the X server's pointer.
// Skipped without the bundle of TOVREN_TOOLS_BUILD_DIR or a display.
#include <gtest/gtest.h>   // before Xlib, whose None and Bool macros would rewrite it

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "TovrenLV2TestHost.h"
#include "TovrenWindowScaleSetting.h"
#include "TovrenX11Pictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int baseWidth = 746, baseHeight = 431;
constexpr uint32_t editorBackground = 0x1C1F24;   // the editor's fill where the design does not reach
constexpr uint32_t hostBackground = 0xFF00FF;      // the host's window where the plug-in's does not reach

using TovrenLV2TestHost::bundle;
using TovrenLV2TestHost::UridMap;
using TovrenX11Pictures::grab;
using TovrenX11Pictures::Picture;

/** How many pixels of the area (0, 0, width, height) differ between a and b by more than anti-aliasing
    does in any channel; a pixel that either picture lacks counts as differing. */
int countDifferences (const Picture& a, const Picture& b, int width, int height)
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (x >= std::min (a.width, b.width) || y >= std::min (a.height, b.height))
            {
                ++count;
                continue;
            }
            for (const auto shift : { 0, 8, 16 })
                if (std::abs ((int) ((a.at (x, y) >> shift) & 0xFF) - (int) ((b.at (x, y) >> shift) & 0xFF)) > 16)
                {
                    ++count;
                    break;
                }
        }
    return count;
}

/** Keeps a picture for people to look at (as a PPM file in TOVREN_SCREENSHOT_DIR), if asked to. */
void keepPicture (const Picture& picture, const std::string& name)
{
    TovrenX11Pictures::keep (picture, "lv2-window-" + name.substr (name.rfind ('/') + 1));
}

/** How the host passes a new window size on: resizing the plug-in's window as suil does for jalv.gtk3,
    or through the user interface's own ui:resize. */
enum class Passes { windowResized, uiResize };

struct SizeCase
{
    Passes passes;
    int width, height;
    float contentScale;
};

std::ostream& operator<< (std::ostream& out, const SizeCase& c)
{
    return out << c.width << "x" << c.height << (c.passes == Passes::windowResized ? " by resizing the plug-in's window" : " through ui:resize")
               << " at a content scale of " << c.contentScale;
}

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<< (std::ostream& out, const Size& size)
{
    return out << size.width << "x" << size.height;
}

/** The largest area of the design's aspect inside a window of this size: the whole window where its
    height is that of the design at its width to within a pixel (as rounding leaves it), else as wide as
    the window, or as its height allows (whole pixels). */
Size designFitting (int width, int height)
{
    if (std::abs (width * (double) baseHeight / baseWidth - height) < 1.0)
        return { width, height };
    const auto designWidth = std::min (width, (int) std::floor (height * (double) baseWidth / baseHeight + 1.0e-9));
    return { designWidth, (int) std::lround (designWidth * (double) baseHeight / baseWidth) };
}

/** The plug-in's support folder, one for the whole run: the plug-in, loaded once, keeps the first it finds. */
std::string supportFolder;

class SupportFolderEnvironment : public testing::Environment
{
public:
    void SetUp() override { supportFolder = TovrenLV2TestHost::makeSupportFolder ("tovren-lv2-ui"); }
    void TearDown() override { TovrenLV2TestHost::removeSupportFolder (supportFolder); }
};

[[maybe_unused]] const auto* const supportFolderEnvironment = testing::AddGlobalTestEnvironment (new SupportFolderEnvironment);

class TovrenLV2UiTest : public testing::Test
{
protected:

    void SetUp() override
    {
        if (! fs::exists (bundle() / "ui.ttl"))
            GTEST_SKIP() << "No Release LV2 bundle at " << bundle() << " (scripts/test.sh builds it)";
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display: run under xvfb-run";

        ASSERT_FALSE (supportFolder.empty()) << "no temporary support folder";
        std::error_code ignored;
        fs::remove (settingsFile(), ignored);   // every case opens at 100 %, as no factor is stored

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        // The pointer to the screen's far corner, where no window of the tests reaches: a tooltip of
        // the control under it would lie over the pictures.
        const auto screen = DefaultScreen (display);
        XWarpPointer (display, 0, RootWindow (display, screen), 0, 0, 0, 0, DisplayWidth (display, screen) - 1,
                      DisplayHeight (display, screen) - 1);

        world = lilv_world_new();
        LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle().string() + "/").c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);
        LilvNode* uri = lilv_new_uri (world, TOVREN_LV2_URI_TEXT);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << "the bundle names no plug-in " << TOVREN_LV2_URI_TEXT;

        maxBlockLength = 512;
        sampleRate = 48000.0f;
        options = { { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (LV2_ATOM__Int), &maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_PARAMETERS__sampleRate), sizeof (float), map.map (LV2_ATOM__Float), &sampleRate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        pluginFeatureList = { { LV2_URID__map, &map.mapFeature }, { LV2_OPTIONS__options, options.data() },
                              { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        const LV2_Feature* pluginFeatures[] { &pluginFeatureList[0], &pluginFeatureList[1], &pluginFeatureList[2], nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, pluginFeatures);
        ASSERT_NE (instance, nullptr);

        // The user interface the description names, from its own binary as a host loads it.
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const LilvUI* description = lilv_uis_get (uis, lilv_uis_begin (uis));
        uiUri = lilv_node_as_uri (lilv_ui_get_uri (description));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (description)), nullptr);
        uiBinary = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        lilv_uis_free (uis);
        ASSERT_NE (uiBinary, nullptr) << dlerror();

        const auto uiDescriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (uiBinary, "lv2ui_descriptor"));
        ASSERT_NE (uiDescriptorFunction, nullptr);
        for (uint32_t index = 0; (uiDescriptor = uiDescriptorFunction (index)) != nullptr; ++index)
            if (uiUri == uiDescriptor->URI)
                break;
        ASSERT_NE (uiDescriptor, nullptr) << "no user interface " << uiUri << " in its binary";
    }

    void TearDown() override
    {
        closeUi();
        if (instance != nullptr)
            lilv_instance_free (instance);
        if (uiBinary != nullptr)
            dlclose (uiBinary);
        if (world != nullptr)
            lilv_world_free (world);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    static fs::path settingsFile() { return TovrenWindowScaleSetting::settingsFileIn (supportFolder); }

    /** The stored per-machine window scale; nothing while the settings file or the key is missing. */
    static std::optional<double> storedScale() { return TovrenWindowScaleSetting::storedIn (supportFolder); }

    /** Stores a window scale as the plug-in's menu does, or none. */
    static void storeScale (std::optional<double> scale) { TovrenWindowScaleSetting::storeIn (supportFolder, scale); }

    /** Opens the user interface in a host window of the given size, as a host does, at the content
        scale given (none: the host passes no ui:scaleFactor), and runs its idle calls until its window
        shows. */
    void openUi (int width, int height, std::optional<float> contentScale = std::nullopt)
    {
        startUi (width, height, contentScale);
        runIdle (std::chrono::milliseconds (500));
    }

    /** Makes the user interface in a host window of the given size and returns before the host's
        first idle call: the window is made, laid out and asked its size of, but has handled no event. */
    void startUi (int width, int height, std::optional<float> contentScale = std::nullopt)
    {
        hostSize = { width, height };
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, hostBackground);
        XMapRaised (display, parent);
        XSync (display, False);

        uiFeatureList = { { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) },
                          { LV2_UI__parent, reinterpret_cast<void*> (parent) },
                          { LV2_UI__resize, &hostResize },
                          { LV2_URID__map, &map.mapFeature },
                          { LV2_UI__idleInterface, nullptr } };
        if (contentScale.has_value())
        {
            uiScale = *contentScale;
            uiOptions = { { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_UI__scaleFactor), sizeof (float), map.map (LV2_ATOM__Float), &uiScale },
                          { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            uiFeatureList.push_back ({ LV2_OPTIONS__options, uiOptions.data() });
        }
        std::vector<const LV2_Feature*> features;
        for (const auto& feature : uiFeatureList)
            features.push_back (&feature);
        features.push_back (nullptr);

        requests.clear();
        unanswered.reset();
        minimum = {};
        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (uiDescriptor, TOVREN_LV2_URI_TEXT, (bundle().string() + "/").c_str(),
                                        [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this, &widget,
                                        features.data());
        ASSERT_NE (ui, nullptr);
        pluginWindow = (Window) reinterpret_cast<uintptr_t> (widget);
        idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        uiResize = static_cast<const LV2UI_Resize*> (uiDescriptor->extension_data (LV2_UI__resize));
        ASSERT_NE (idle, nullptr);
        ASSERT_NE (uiResize, nullptr);
    }

    /** The host gives its window this size and sets the plug-in's window inside it to the same, as
        Qtractor and suil (jalv.gtk3, Ardour) do. The plug-in's window is found as the host's window's
        child, so that a host can do it while the plug-in is still making it. */
    void giveHostSize (Size size)
    {
        hostSize = size;
        XResizeWindow (display, parent, (unsigned) size.width, (unsigned) size.height);
        XResizeWindow (display, childOfHostWindow(), (unsigned) size.width, (unsigned) size.height);
        XSync (display, False);
    }

    Window childOfHostWindow() const
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &count);
        const auto child = count > 0 ? children[count - 1] : 0;
        if (children != nullptr)
            XFree (children);
        return child;
    }

    void answerLastRequest()
    {
        if (answerRequest && unanswered.has_value())
        {
            const auto [width, height] = *std::exchange (unanswered, std::nullopt);
            answerRequest (width, height);
        }
    }

    /** Runs the host's idle calls until the plug-in has painted its window for the first time (the
        host's own background no longer shows in its middle); at most 10 s. */
    void runIdleUntilFirstPaint()
    {
        for (const auto end = Clock::now() + std::chrono::seconds (10); Clock::now() < end;)
        {
            idle->idle (ui);
            XSync (display, False);
            if (grab (display, parent, hostSize.width, hostSize.height).at (hostSize.width / 2, hostSize.height / 2) != hostBackground)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ADD_FAILURE() << "the plug-in's window was never painted";
    }

    /** Drags the plug-in's corner, at the bottom right of the design drawn at this size, by (dx, dy)
        through the X server's pointer in steps (ten: as a user does; one: a quick flick), the host's
        loop running meanwhile. */
    void dragCorner (Size drawn, int dx, int dy, int steps = 10)
    {
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates (display, pluginWindow, DefaultRootWindow (display), drawn.width - 4, drawn.height - 4, &x, &y, &child);
        const auto moveTo = [this] (int toX, int toY)
        {
            XTestFakeMotionEvent (display, -1, toX, toY, 0);
            XSync (display, False);
            runIdle (std::chrono::milliseconds (60));
        };
        moveTo (x, y);
        XTestFakeButtonEvent (display, 1, True, 0);
        moveTo (x, y);
        for (int step = 1; step <= steps; ++step)
            moveTo (x + dx * step / steps, y + dy * step / steps);
        XTestFakeButtonEvent (display, 1, False, 0);
        moveTo (x + dx, y + dy);
        const auto screen = DefaultScreen (display);
        XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1, 0);
        XSync (display, False);
    }

    /** The extent of the design in a picture of the host's window: the bottom right of the pixels that
        are neither the editor's background nor the host's. */
    static Size drawnDesign (const Picture& shown)
    {
        Size extent;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.at (x, y) != editorBackground && shown.at (x, y) != hostBackground)
                {
                    extent.width = std::max (extent.width, x + 1);
                    extent.height = std::max (extent.height, y + 1);
                }
        return extent;
    }

    static int countPixelsOf (const Picture& shown, uint32_t colour)
    {
        return (int) std::count (shown.pixels.begin(), shown.pixels.end(), colour);
    }

    void closeUi()
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);
        ui = nullptr;
        if (parent != 0)
            XDestroyWindow (display, parent);
        parent = 0;
        if (display != nullptr)
            XSync (display, False);
    }

    /** The host's loop for a while: its answer to the last size asked, then the user interface's idle
        call, every 10 ms. */
    void runIdle (std::chrono::milliseconds duration)
    {
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
        {
            answerLastRequest();
            idle->idle (ui);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    /** The host's window takes this size, or its minimum where that is larger (a host that keeps the
        last size asked for as its minimum), and the plug-in learns of it as the case says. The size
        given. */
    Size resizeHostWindow (Passes passes, int width, int height)
    {
        width = std::max (width, minimum.width);
        height = std::max (height, minimum.height);
        hostSize = { width, height };
        XResizeWindow (display, parent, (unsigned) width, (unsigned) height);
        if (passes == Passes::windowResized)
            XResizeWindow (display, pluginWindow, (unsigned) width, (unsigned) height);
        else
            uiResize->ui_resize (ui, width, height);
        XSync (display, False);
        return { width, height };
    }

    /** The size of the plug-in's window; checks that it lies inside the host's of the given size. */
    Size pluginWindowInside (Size host)
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        EXPECT_TRUE (XGetGeometry (display, pluginWindow, &root, &x, &y, &width, &height, &border, &depth));
        EXPECT_GE (x, 0);
        EXPECT_GE (y, 0);
        EXPECT_LE (x + (int) width, host.width) << "the plug-in's window reaches past the host's";
        EXPECT_LE (y + (int) height, host.height) << "the plug-in's window reaches past the host's";
        return { (int) width, (int) height };
    }

    /** Checks that the picture of a host window shows the whole design fitted into it: at its top left,
        as large as the window allows and no larger, to within the pixels the content scale rounds to,
        the rest the editor's background. */
    static void expectDesignFitted (const Picture& shown, float contentScale)
    {
        const auto design = designFitting (shown.width, shown.height);
        int right = 0, bottom = 0, drawn = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.at (x, y) != editorBackground)
                {
                    right = std::max (right, x + 1);
                    bottom = std::max (bottom, y + 1);
                    ++drawn;
                }
        // At a content scale JUCE's wrapper gives the editor the smallest size in its own units that
        // holds the window, up to one of those pixels more, and the design's edge is drawn anti-aliased.
        const auto slack = contentScale == 1.0f ? 0 : (int) std::ceil (contentScale) + 1;
        EXPECT_NEAR (right, design.width, slack) << "the design drawn reaches this far right in " << shown.width << "x" << shown.height;
        EXPECT_NEAR (bottom, design.height, slack) << "the design drawn reaches this far down in " << shown.width << "x" << shown.height;
        EXPECT_GT (drawn, design.width * design.height / 4) << "the design is not drawn";
    }

    /** Runs the host's idle calls for a while, so that anything the plug-in does later (a size it asks
        for, a scale it stores) is done before it is judged. */
    void letThePlugInAnswer() { runIdle (std::chrono::milliseconds (500)); }

    /** After a drag of the corner: the window's settled picture, kept as name, and the design drawn in
        it, the plug-in's answer let through; what is stored and drawn printed. */
    std::pair<Picture, Size> lookAfterTheDrag (const std::string& name)
    {
        auto dragged = settledPicture (hostSize.width, hostSize.height);
        keepPicture (dragged, name);
        letThePlugInAnswer();
        const auto drawn = drawnDesign (dragged);
        std::cout << "[ sizes    ] stored " << (storedScale().has_value() ? std::to_string (*storedScale()) : std::string ("none"))
                  << ", drawn " << drawn << " in " << hostSize << std::endl;
        return { std::move (dragged), drawn };
    }

    /** The host window's picture once it has stayed the same for half a second (at most 10 s). */
    Picture settledPicture (int width, int height)
    {
        auto last = grab (display, parent, width, height);
        int unchanged = 0;
        for (const auto end = Clock::now() + std::chrono::seconds (10); unchanged < 5 && Clock::now() < end;)
        {
            runIdle (std::chrono::milliseconds (100));
            auto next = grab (display, parent, width, height);
            unchanged = next == last ? unchanged + 1 : 0;
            last = std::move (next);
        }
        return last;
    }

    Display* display = nullptr;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap map;
    int32_t maxBlockLength = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> pluginFeatureList, uiFeatureList;
    std::string uiUri;
    void* uiBinary = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* uiResize = nullptr;
    Window parent = 0, pluginWindow = 0;
    Size hostSize;   // the host's window's size as the host last set it
    float uiScale = 1.0f;
    std::vector<LV2_Options_Option> uiOptions;
    // The sizes the plug-in asked the host for.
    std::vector<std::pair<int, int>> requests;
    // Where set, the host keeps the last size asked for as its window's minimum, as jalv.gtk3 does.
    bool askedSizeIsMinimum = false;
    Size minimum;
    // What the host does when the plug-in asks for a size, after noting it: at its loop's next turn, as
    // GTK's and Qt's windows take a new size, or at once, inside the request.
    std::function<void (int, int)> answerRequest;
    bool answersInTheRequest = false;
    std::optional<std::pair<int, int>> unanswered;
    LV2UI_Resize hostResize { this, [] (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto& self = *static_cast<TovrenLV2UiTest*> (handle);
        self.requests.emplace_back (width, height);
        if (self.askedSizeIsMinimum)
            self.minimum = { width, height };
        if (self.answerRequest && self.answersInTheRequest)
            self.answerRequest (width, height);
        else if (self.answerRequest)
            self.unanswered = { width, height };
        return 0;
    } };
};

class TovrenLV2UiShapeTest : public TovrenLV2UiTest, public testing::WithParamInterface<SizeCase> {};

// The window a host sizes freely shows the whole design at the largest scale that fits it, and the
// rest as the editor's background. The host decided that size: no scale is stored (the next window
// opens at the size of before) and the plug-in asks the host for no size in answer, as a host may take
// any size asked for as its window's minimum. At the design's own size the same picture shows.
TEST_P (TovrenLV2UiShapeTest, AWindowOfAnyShapeShowsTheWholeDesignFittedAndNeitherStoresNorAsksForASize)
{
    const auto [passes, width, height, contentScale] = GetParam();
    const Size opened { (int) std::lround (baseWidth * contentScale), (int) std::lround (baseHeight * contentScale) };
    openUi (opened.width, opened.height, contentScale);
    ASSERT_FALSE (storedScale().has_value()) << "opening stored a scale";

    requests.clear();
    resizeHostWindow (passes, width, height);
    const auto shown = settledPicture (width, height);
    keepPicture (shown, testing::UnitTest::GetInstance()->current_test_info()->name());
    letThePlugInAnswer();

    EXPECT_EQ (pluginWindowInside ({ width, height }), (Size { width, height }));
    ASSERT_EQ (shown.width, width);
    expectDesignFitted (shown, contentScale);
    EXPECT_EQ (storedScale(), std::nullopt) << "a size the host gave was stored";
    EXPECT_EQ (requests, (std::vector<std::pair<int, int>> {})) << "the plug-in asked for a size in answer to the host's resize";

    // The host gives the design's own size: the same design, pixel for pixel where no content scale
    // rounds it, and still nothing asked for or stored.
    const auto design = designFitting (width, height);
    resizeHostWindow (passes, design.width, design.height);
    const auto given = settledPicture (design.width, design.height);
    keepPicture (given, std::string (testing::UnitTest::GetInstance()->current_test_info()->name()) + "-design-size");
    letThePlugInAnswer();
    expectDesignFitted (given, contentScale);
    if (contentScale == 1.0f)
    {
        EXPECT_EQ (countDifferences (given, shown, design.width, design.height), 0) << "the design differs at its own size";
    }
    EXPECT_EQ (requests, (std::vector<std::pair<int, int>> {})) << "the plug-in asked for a size in answer to the host's resize";
    EXPECT_EQ (storedScale(), std::nullopt) << "a size the host gave was stored";

    // The next window asks for the size the first one opened at.
    closeUi();
    openUi (opened.width, opened.height, contentScale);
    ASSERT_FALSE (requests.empty()) << "the new window asked for no size";
    std::cout << "[ sizes    ] the next window asks for " << requests.back().first << "x" << requests.back().second << std::endl;
    EXPECT_NEAR (requests.back().first, opened.width, 1);
    EXPECT_NEAR (requests.back().second, opened.height, 1);
}

INSTANTIATE_TEST_SUITE_P (Hosts, TovrenLV2UiShapeTest,
                          testing::Values (SizeCase { Passes::windowResized, 800, 700, 1.0f }, SizeCase { Passes::windowResized, 1000, 450, 1.0f },
                                           SizeCase { Passes::uiResize, 800, 700, 1.0f }, SizeCase { Passes::uiResize, 1000, 450, 1.0f },
                                           SizeCase { Passes::windowResized, 1300, 700, 1.5f }, SizeCase { Passes::uiResize, 1600, 1000, 2.0f }),
                          [] (const auto& testCase)
                          {
                              const auto& c = testCase.param;
                              return (c.passes == Passes::windowResized ? std::string ("WindowResized") : std::string ("UiResize"))
                                   + std::to_string (c.width) + "x" + std::to_string (c.height) + "AtScale"
                                   + std::to_string ((int) std::lround (c.contentScale * 100.0f));
                          });

// A host that scales its windows by its desktop's scale (Qtractor at QT_SCALE_FACTOR=2) makes the window
// twice the size asked for as it opens it. Each opening asks for the stored size again, so the window
// is scaled once: the third is no larger than the first, and the scale the user chose stays stored.
TEST_F (TovrenLV2UiTest, AHostThatDoublesTheWindowAtEachOpeningScalesItOnceAndStoresNothing)
{
    for (const auto chosen : { std::optional<double>(), std::optional<double> (1.25) })
    {
        SCOPED_TRACE (chosen.has_value() ? "1.25 chosen in the menu" : "no scale chosen");
        storeScale (chosen);
        std::vector<Size> windows;

        for (int opening = 0; opening < 3; ++opening)
        {
            openUi (baseWidth, baseHeight);
            ASSERT_FALSE (requests.empty()) << "the window asked for no size as it opened";
            if (opening == 0)
            {
                ASSERT_NEAR (requests.back().first, chosen.value_or (1.0) * baseWidth, 1.0) << "the first window opened at another scale";
            }
            const auto given = resizeHostWindow (Passes::windowResized, 2 * requests.back().first, 2 * requests.back().second);
            const auto shown = settledPicture (given.width, given.height);
            letThePlugInAnswer();
            keepPicture (shown, "doubled-" + std::to_string (opening + 1) + (chosen.has_value() ? "-chosen" : ""));
            expectDesignFitted (shown, 1.0f);
            windows.push_back (pluginWindowInside (given));
            closeUi();
        }

        std::cout << "[ sizes    ] windows " << windows[0] << ", " << windows[1] << ", " << windows[2] << "; stored "
                  << (storedScale().has_value() ? std::to_string (*storedScale()) : std::string ("none")) << std::endl;
        EXPECT_EQ (storedScale(), chosen) << "the host's scaling was stored";
        EXPECT_LE (windows[2].width, windows[0].width) << "the third window is larger than the first";
        EXPECT_LE (windows[2].height, windows[0].height) << "the third window is larger than the first";
    }
    storeScale (std::nullopt);
}

// A host that keeps the last size asked for as its window's minimum (jalv.gtk3): its window enlarged
// and made small again shrinks, as the plug-in asks for no size in answer to either resize and stores
// neither.
TEST_F (TovrenLV2UiTest, AHostsWindowEnlargedShrinksBackAsNoSizeIsAskedForInAnswer)
{
    askedSizeIsMinimum = true;

    for (const auto passes : { Passes::windowResized, Passes::uiResize })
    {
        SCOPED_TRACE (passes == Passes::windowResized ? "by resizing the plug-in's window" : "through ui:resize");
        openUi (baseWidth, baseHeight);
        requests.clear();

        for (const auto size : { Size { 1200, 800 }, Size { 746, 456 } })
        {
            SCOPED_TRACE (testing::Message() << "resized to " << size);
            const auto given = resizeHostWindow (passes, size.width, size.height);
            const auto shown = settledPicture (given.width, given.height);
            letThePlugInAnswer();
            keepPicture (shown, "enlarged-then-" + std::to_string (size.width) + "x" + std::to_string (size.height));
            EXPECT_EQ (given, size) << "the host's window did not take the size";
            EXPECT_EQ (pluginWindowInside (given), size);
            expectDesignFitted (shown, 1.0f);
            EXPECT_EQ (requests, (std::vector<std::pair<int, int>> {})) << "the plug-in asked for a size in answer to the host's resize";
            EXPECT_EQ (storedScale(), std::nullopt) << "a size the host gave was stored";
        }
        closeUi();
    }
}


// A host that scales its windows (Qtractor at QT_SCALE_FACTOR=2) answers the opening's request with a
// window twice the size asked: while the plug-in's window is still being made (in the request), once
// it is made and laid out but before its first paint, or after it. JUCE's first paint sets the window
// back to the size JUCE last knew, undoing a size the host gave meanwhile (in about a third of the
// openings answered before that paint, as JUCE's timers and the X server's events fall); whatever the
// order, the plug-in's window ends at the host's size with the design filling it, and nothing is stored.
TEST_F (TovrenLV2UiTest, EveryOpeningFillsTheWindowTheHostGaveWhicheverOrderItsAnswerComesIn)
{
    enum class Answer { whileTheWindowIsMade, beforeItsFirstPaint, afterItsFirstPaint };

    for (const auto answer : { Answer::whileTheWindowIsMade, Answer::beforeItsFirstPaint, Answer::afterItsFirstPaint })
        for (int opening = 1; opening <= 4; ++opening)
        {
            const auto name = answer == Answer::whileTheWindowIsMade ? std::string ("while-made")
                            : answer == Answer::beforeItsFirstPaint ? std::string ("before-first-paint")
                                                                    : std::string ("after-first-paint");
            SCOPED_TRACE (name + ", opening " + std::to_string (opening));
            Size given;
            if (answer == Answer::whileTheWindowIsMade)
            {
                answersInTheRequest = true;
                answerRequest = [&] (int width, int height)
                {
                    if (given.width == 0)
                    {
                        given = { 2 * width, 2 * height };
                        giveHostSize (given);
                    }
                };
            }
            startUi (baseWidth, baseHeight);
            answerRequest = nullptr;
            answersInTheRequest = false;
            ASSERT_FALSE (requests.empty()) << "the window asked for no size as it opened";

            if (answer == Answer::afterItsFirstPaint)
                runIdleUntilFirstPaint();
            if (answer != Answer::whileTheWindowIsMade)
            {
                given = { 2 * requests.back().first, 2 * requests.back().second };
                giveHostSize (given);
            }

            const auto shown = settledPicture (given.width, given.height);
            keepPicture (shown, "opening-" + name + "-" + std::to_string (opening));
            EXPECT_EQ (pluginWindowInside (given), given) << "the plug-in's window does not fill the host's";
            EXPECT_EQ (countPixelsOf (shown, hostBackground), 0) << "the host's window shows around the plug-in's";
            EXPECT_EQ (drawnDesign (shown), designFitting (given.width, given.height)) << "the design does not fill the window";
            EXPECT_EQ (requests.size(), 1u) << "the plug-in asked for a size in answer to the host's";
            closeUi();
        }

    EXPECT_EQ (storedScale(), std::nullopt) << "a size the host gave was stored";
}

// A host that shows every window twice the size it is asked for, with no ui:scaleFactor (Qtractor at
// QT_SCALE_FACTOR=2): a drag of 100 of the screen's pixels from the design it drew 1492 wide at 1.0
// is a drag of 50 of the host's, and the scale stored is about 1.07; the host is asked for the size
// dragged in its own pixels, so its window ends at the size dragged, and the next window opens at it,
// within the screen (at 2.13 it would not).
TEST_F (TovrenLV2UiTest, ACornerDragInAHostThatDoublesEverySizeIsMeasuredInTheHostsPixels)
{
    answerRequest = [this] (int width, int height) { giveHostSize ({ 2 * width, 2 * height }); };
    openUi (baseWidth, baseHeight);
    const auto opened = settledPicture (hostSize.width, hostSize.height);
    ASSERT_EQ (hostSize, (Size { 2 * baseWidth, 2 * baseHeight })) << "the host did not double the window";
    ASSERT_EQ (drawnDesign (opened), hostSize);

    dragCorner (hostSize, 100, 58);
    const auto dragged = settledPicture (hostSize.width, hostSize.height);
    keepPicture (dragged, "doubling-host-dragged");
    letThePlugInAnswer();
    ASSERT_TRUE (storedScale().has_value()) << "the drag stored no scale";
    std::cout << "[ sizes    ] stored " << *storedScale() << ", host window " << hostSize << std::endl;
    EXPECT_NEAR (*storedScale(), (2 * baseWidth + 100) / (2.0 * baseWidth), 0.005);
    EXPECT_NEAR (hostSize.width, 2 * baseWidth + 100, 4) << "the window is not the size dragged";
    EXPECT_EQ (drawnDesign (dragged), designFitting (hostSize.width, hostSize.height));
    closeUi();

    openUi (baseWidth, baseHeight);
    const auto screen = DefaultScreen (display);
    std::cout << "[ sizes    ] the next window is " << hostSize << std::endl;
    EXPECT_LE (hostSize.width, DisplayWidth (display, screen)) << "the next window is wider than the screen";
    EXPECT_LE (hostSize.height, DisplayHeight (display, screen)) << "the next window is taller than the screen";
    EXPECT_NEAR (hostSize.width, 2 * baseWidth + 100, 4);
    answerRequest = nullptr;
    storeScale (std::nullopt);
}

// The same host keeping the window it opened as its least (Qtractor sets it as the window's minimum):
// a drag outward, then a quick one inward past that least, leaves the window at its least, neither the
// window it had nor the size asked doubled; the choice is stored in the host's pixels and drawn at its
// size inside the window.
TEST_F (TovrenLV2UiTest, AnInwardDragPastTheLeastWindowOfADoublingHostIsDrawnAtTheSizeDragged)
{
    Size least;
    answerRequest = [&] (int width, int height)
    {
        giveHostSize ({ std::max (2 * width, least.width), std::max (2 * height, least.height) });
    };
    openUi (baseWidth, baseHeight);
    settledPicture (hostSize.width, hostSize.height);
    least = hostSize;
    ASSERT_EQ (least, (Size { 2 * baseWidth, 2 * baseHeight })) << "the host did not double the window";

    dragCorner (hostSize, 200, 116);
    settledPicture (hostSize.width, hostSize.height);
    ASSERT_NEAR (hostSize.width, 2 * baseWidth + 200, 4) << "the window did not follow the drag outward";

    dragCorner (hostSize, -300, -174, 1);
    const auto drawn = lookAfterTheDrag ("doubling-host-dragged-past-its-least").second;
    EXPECT_EQ (hostSize, least);
    ASSERT_TRUE (storedScale().has_value());
    EXPECT_NEAR (*storedScale(), (2 * baseWidth - 100) / (2.0 * baseWidth), 0.005);
    EXPECT_NEAR (drawn.width, 2 * baseWidth - 100, 3) << "the design is not drawn at the size dragged";
    answerRequest = nullptr;
    closeUi();
    storeScale (std::nullopt);
}

// A host whose window takes a size asked for as its minimum and never shrinks (jalv.gtk3, Ardour's LV2
// window), and sets the plug-in's window back to its own size: a drag of the corner inward is the
// user's choice, stored, and the design is drawn at the size dragged inside the window, the rest the
// editor's background, until the host's window changes.
TEST_F (TovrenLV2UiTest, AnInwardDragInAWindowThatNeverShrinksIsStoredAndDrawnAtTheSizeDragged)
{
    answerRequest = [this] (int width, int height)
    {
        giveHostSize ({ std::max (hostSize.width, width), std::max (hostSize.height, height) });
    };
    openUi (baseWidth, baseHeight);
    ASSERT_EQ (hostSize, (Size { baseWidth, baseHeight }));
    const auto opened = settledPicture (hostSize.width, hostSize.height);
    ASSERT_EQ (drawnDesign (opened), hostSize);

    dragCorner (hostSize, -100, -58);
    const auto [dragged, drawn] = lookAfterTheDrag ("never-shrinking-host-dragged-inward");
    EXPECT_EQ (hostSize, (Size { baseWidth, baseHeight })) << "the host's window shrank";
    ASSERT_TRUE (storedScale().has_value()) << "the drag stored no scale";
    EXPECT_NEAR (*storedScale(), (baseWidth - 100) / (double) baseWidth, 0.005);
    EXPECT_NEAR (drawn.width, baseWidth - 100, 2) << "the design is not drawn at the size dragged";
    EXPECT_NEAR (drawn.height, (baseWidth - 100) * baseHeight / (double) baseWidth, 2);
    EXPECT_GT (countPixelsOf (dragged, editorBackground), (baseWidth * baseHeight - drawn.width * drawn.height) / 2)
        << "the window around the design is not the editor's background";
    const auto stored = storedScale();

    // The host's window changes: the design fills it again, and the choice stays stored.
    answerRequest = nullptr;
    resizeHostWindow (Passes::windowResized, 1000, 578);
    const auto enlarged = settledPicture (1000, 578);
    letThePlugInAnswer();
    EXPECT_EQ (drawnDesign (enlarged), designFitting (1000, 578));
    EXPECT_EQ (storedScale(), stored);
    closeUi();
    storeScale (std::nullopt);
}
} // namespace
