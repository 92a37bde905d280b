// The Release LV2 bundle's window as an LV2 host makes it: lilv instantiates the plug-in, and the
// bundle's lv2ui_descriptor gets a real X window of the host's as its parent (ui:parent), the instance
// (instance-access), the host's ui:resize and the host's idle calls, all on the test's thread, which is
// the host's user interface thread. The host then lets its user size the window freely, as MusE and
// jalv.gtk3 do. Skipped without the bundle of TOVREN_TOOLS_BUILD_DIR or a display.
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

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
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
constexpr unsigned long hostBackground = 0xFF00FF; // the host's window where the plug-in's does not reach

using TovrenLV2TestHost::bundle;
using TovrenLV2TestHost::UridMap;

/** A picture of a window's area as the X server shows it, 0xRRGGBB per pixel. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }
    bool operator== (const Picture& other) const { return width == other.width && height == other.height && pixels == other.pixels; }
};

Picture grab (Display* display, Window window, int width, int height)
{
    Picture picture { width, height, {} };
    auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    picture.pixels.resize ((size_t) (width * height));
    const auto direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
                     && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A true-colour server's usual layout is read as it lies; any other through Xlib, pixel by pixel.
            uint32_t pixel = 0;
            if (direct)
                std::memcpy (&pixel, image->data + (ptrdiff_t) y * image->bytes_per_line + x * 4, sizeof (pixel));
            else
                pixel = (uint32_t) XGetPixel (image, x, y);
            picture.pixels[(size_t) (y * width + x)] = pixel & 0xFFFFFFu;
        }
    XDestroyImage (image);
    return picture;
}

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
    const auto* folder = std::getenv ("TOVREN_SCREENSHOT_DIR");
    if (folder == nullptr || *folder != '/')
        return;
    std::ofstream file (fs::path (folder) / ("lv2-window-" + name.substr (name.rfind ('/') + 1) + ".ppm"), std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const auto pixel : picture.pixels)
        file << (char) ((pixel >> 16) & 0xFF) << (char) ((pixel >> 8) & 0xFF) << (char) (pixel & 0xFF);
}

/** How the host passes a new window size on: resizing the plug-in's window as suil does for jalv.gtk3,
    or through the user interface's own ui:resize. */
enum class Passes { windowResized, uiResize };

struct SizeCase
{
    Passes passes;
    int width, height;
};

std::ostream& operator<< (std::ostream& out, const SizeCase& c)
{
    return out << c.width << "x" << c.height << (c.passes == Passes::windowResized ? " by resizing the plug-in's window" : " through ui:resize");
}

class TovrenLV2UiTest : public testing::TestWithParam<SizeCase>
{
protected:
    static void SetUpTestSuite() { supportFolder = TovrenLV2TestHost::makeSupportFolder ("tovren-lv2-ui"); }
    static void TearDownTestSuite() { TovrenLV2TestHost::removeSupportFolder (supportFolder); }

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

    static fs::path settingsFile() { return fs::path (supportFolder) / "Tovren" / "global.settings"; }

    /** The stored per-machine window scale; nothing while the settings file or the key is missing. */
    static std::optional<double> storedScale()
    {
        std::ifstream file (settingsFile());
        std::stringstream text;
        text << file.rdbuf();
        const auto content = text.str();
        std::smatch found;
        if (! std::regex_search (content, found, std::regex ("EDITOR_SCALE_FACTOR=\"([^\"]*)\"")))
            return std::nullopt;
        return std::strtod (found[1].str().c_str(), nullptr);
    }

    /** Opens the user interface in a host window of the given size, as a host does, and runs its idle
        calls until its window shows. */
    void openUi (int width, int height)
    {
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, hostBackground);
        XMapRaised (display, parent);
        XSync (display, False);

        uiFeatureList = { { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) },
                          { LV2_UI__parent, reinterpret_cast<void*> (parent) },
                          { LV2_UI__resize, &hostResize },
                          { LV2_URID__map, &map.mapFeature },
                          { LV2_UI__idleInterface, nullptr } };
        std::vector<const LV2_Feature*> features;
        for (const auto& feature : uiFeatureList)
            features.push_back (&feature);
        features.push_back (nullptr);

        requests.clear();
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
        runIdle (std::chrono::milliseconds (500));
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

    /** The host's loop for a while: the user interface's idle call every 10 ms. */
    void runIdle (std::chrono::milliseconds duration)
    {
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
        {
            idle->idle (ui);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    /** The host's window takes this size, and the plug-in learns of it as the case says. */
    void resizeHostWindow (Passes passes, int width, int height)
    {
        XResizeWindow (display, parent, (unsigned) width, (unsigned) height);
        if (passes == Passes::windowResized)
            XResizeWindow (display, pluginWindow, (unsigned) width, (unsigned) height);
        else
            uiResize->ui_resize (ui, width, height);
        XSync (display, False);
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

    static inline std::string supportFolder;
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
    // The sizes the plug-in asked the host for.
    std::vector<std::pair<int, int>> requests;
    LV2UI_Resize hostResize { this, [] (LV2UI_Feature_Handle self, int width, int height)
    {
        static_cast<TovrenLV2UiTest*> (self)->requests.emplace_back (width, height);
        return 0;
    } };
};

// The window a host sizes freely shows the whole design at the largest scale that fits it, and the
// rest as the editor's background; the scale stored is that one (the next window opens at it), and
// the plug-in asks the host for the design's size, which, given, shows the same picture.
TEST_P (TovrenLV2UiTest, AWindowOfAnyShapeShowsTheWholeDesignAtTheLargestScaleThatFits)
{
    const auto [passes, width, height] = GetParam();
    openUi (baseWidth, baseHeight);
    ASSERT_FALSE (storedScale().has_value()) << "opening stored a scale";

    requests.clear();
    resizeHostWindow (passes, width, height);
    const auto shown = settledPicture (width, height);
    keepPicture (shown, testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const auto end = Clock::now() + std::chrono::seconds (3); ! storedScale().has_value() && Clock::now() < end;)
        runIdle (std::chrono::milliseconds (50));

    // The plug-in's window lies inside the host's.
    Window root = 0;
    int x = 0, y = 0;
    unsigned windowWidth = 0, windowHeight = 0, border = 0, depth = 0;
    ASSERT_TRUE (XGetGeometry (display, pluginWindow, &root, &x, &y, &windowWidth, &windowHeight, &border, &depth));
    EXPECT_GE (x, 0);
    EXPECT_GE (y, 0);
    EXPECT_LE (x + (int) windowWidth, width);
    EXPECT_LE (y + (int) windowHeight, height);

    // The scale stored fits the window and is the largest that does, to a pixel of width.
    const auto scale = storedScale();
    ASSERT_TRUE (scale.has_value()) << "no scale stored for the user's resize";
    const auto designWidth = (int) std::lround (*scale * baseWidth);
    const auto designHeight = (int) std::lround (*scale * baseHeight);
    std::cout << "[ sizes    ] host window " << width << "x" << height << ": stored " << *scale << " = "
              << *scale * baseWidth << "x" << *scale * baseHeight << std::endl;
    EXPECT_LE (*scale * baseWidth, width + 1.0e-6);
    EXPECT_LE (*scale * baseHeight, height + 1.0e-6);
    EXPECT_TRUE (designWidth == width || (designWidth + 1) * (double) baseHeight / baseWidth > height)
        << "a larger design fits " << width << "x" << height;

    // It asked the host for the design's size, once.
    EXPECT_EQ (requests, (std::vector<std::pair<int, int>> { { designWidth, designHeight } })) << "the sizes asked for";

    // The design at the window's top left, the rest the editor's background.
    ASSERT_EQ (shown.width, width);
    int strayPixels = 0, drawn = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            if (px >= designWidth || py >= designHeight)
                strayPixels += shown.at (px, py) != editorBackground ? 1 : 0;
            else
                drawn += shown.at (px, py) != editorBackground ? 1 : 0;
    EXPECT_EQ (strayPixels, 0) << "pixels beside the design that are not the editor's background";
    EXPECT_GT (drawn, designWidth * designHeight / 4) << "the design is not drawn";

    // The host gives the size asked for: the same design, pixel for pixel, and nothing more is asked.
    resizeHostWindow (passes, designWidth, designHeight);
    const auto given = settledPicture (designWidth, designHeight);
    keepPicture (given, std::string (testing::UnitTest::GetInstance()->current_test_info()->name()) + "-as-asked");
    EXPECT_EQ (countDifferences (given, shown, designWidth, designHeight), 0) << "the design differs at the size asked for";
    EXPECT_EQ (requests.size(), 1u) << "asked for more";
    EXPECT_EQ (storedScale(), scale);

    // The next window opens at the scale stored (its first size truncated, as every opening's is).
    closeUi();
    openUi (baseWidth, baseHeight);
    ASSERT_FALSE (requests.empty()) << "the new window asked for no size";
    std::cout << "[ sizes    ] the next window asks for " << requests.back().first << "x" << requests.back().second << std::endl;
    EXPECT_NEAR (requests.back().first, designWidth, 1);
    EXPECT_NEAR (requests.back().second, designHeight, 1);
}

INSTANTIATE_TEST_SUITE_P (Hosts, TovrenLV2UiTest,
                          testing::Values (SizeCase { Passes::windowResized, 800, 700 }, SizeCase { Passes::windowResized, 1000, 450 },
                                           SizeCase { Passes::uiResize, 800, 700 }, SizeCase { Passes::uiResize, 1000, 450 }),
                          [] (const auto& testCase)
                          {
                              const auto& c = testCase.param;
                              return (c.passes == Passes::windowResized ? std::string ("WindowResized") : std::string ("UiResize"))
                                   + std::to_string (c.width) + "x" + std::to_string (c.height);
                          });
} // namespace
