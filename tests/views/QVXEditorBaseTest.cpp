/*
 * Checks how the product's editor picks, applies and stores its window size, and how it reacts to
 * settings, messages, drags and its host. The plain rules are called as static functions with
 * made-up displays; the other tests open a real editor on the message thread. There the usual path
 * is to write a setting to instance.globalInfo, post the matching message on instance.bus and look
 * at the editor. The opening size is settled during construction, so displays and the stored
 * factor must be in place before an editor is created. The display source, the external opener and
 * the support root outlive a single editor, so tests that replace them put them back.
 */
#include "framework/ui/views/QVXEditorBase.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXKeyCompose.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/ui/views/QVXMainView.h"
#include "product/TovrenAudioProcessor.h"
#include "product/TovrenAudioProcessorEditor.h"
#include "product/TovrenProductIdentity.h"
#include "tests/support/QVXScreenshotFile.h"
#include "tests/views/QVXViewsFixture.h"

#include <cmath>
#include <limits>
#include <optional>
#include <regex>

namespace
{
using Display = QVXEditorBase::DisplayArea;
namespace Keys = QVXGlobalInfoDefines;

// The full area is 40 pixels taller than the user area, so mixing up the two changes results. For
// 700 x 400, the full height of 440 would allow 0.9 (0.95 x 440 / 431 = 0.97), while the user
// height of 400 stops at 0.8.
Display displayWithUserArea (int width, int height)
{
    return { { 0, 0, width, height + 40 }, { 0, 0, width, height } };
}

/** The product editor with its desktop folder and OpenGL steps replaced by records. */
class TestEditor : public TovrenAudioProcessorEditor
{
public:
    // While the base constructors run, the overrides below are not in effect yet, as with any C++
    // virtual call.
    explicit TestEditor (QVXViewsInstance& instance)
        : TovrenAudioProcessorEditor (instance.processor, &instance.services)
    {
    }

    juce::File desktopFolder;
    int numAttaches = 0, numDetaches = 0;
    // Written by the attach and detach records and read back through isOpenGLAttachedToEditor, so
    // the editor's own logic sees the effect of its earlier steps.
    bool attached = false;

    using QVXEditorBase::getBaseWidth;

protected:
    juce::File getDesktopFolder() const override { return desktopFolder; }
    bool isOpenGLAttachedToEditor() const override { return attached; }
    void attachOpenGL() override { ++numAttaches; attached = true; }
    void detachOpenGL() override { ++numDetaches; attached = false; }
};

/** Points the display rules at a list for the lifetime of the object. */
struct ScopedDisplays
{
    explicit ScopedDisplays (std::vector<Display> displays)
    {
        // The lambda keeps its own copy of the list, so the caller's vector may go away.
        QVXEditorBase::setDisplaySource ([displays] { return displays; });
    }
    // Clears the source rather than restoring an earlier one. Two of these objects must therefore
    // not overlap, since the first to end would also remove the other's list.
    ~ScopedDisplays() { QVXEditorBase::setDisplaySource (nullptr); }
};
} // namespace

class QVXEditorBaseTest : public QVXViewsFixture {};

TEST (QVXEditorBaseRules, SnapsToTheNearestDefinedFactorThatFits)
{
    // An absent display becomes an empty list, not a display of size zero.
    struct Case { std::optional<Display> display; double request; double expected; };
    // A factor fits when the scaled width is within 0.99 of the user width and the scaled height
    // within 0.95 of the user height. On 1440 x 900 the limits are 1425.6 and 855: 2.0 would need
    // 1492 pixels of width, while 1.75 needs 1305.5 x 754.25. When even the smallest factor is too
    // large, 0.5 is used anyway.
    const Case cases[] = {
        { displayWithUserArea (1920, 1080), 1.0, 1.0 },
        { displayWithUserArea (1920, 1080), 1.625, 1.5 },      // a tie keeps the smaller factor
        { displayWithUserArea (1920, 1080), 3.0, 2.0 },
        { displayWithUserArea (1920, 1080), 0.0, 0.5 },
        { displayWithUserArea (600, 400), 1.0, 0.7 },          // 0.8 > 0.99 x 600 / 746
        { displayWithUserArea (700, 400), 1.0, 0.8 },          // 0.9 > 0.95 x 400 / 431
        { displayWithUserArea (1440, 900), 2.0, 1.75 },
        { displayWithUserArea (300, 200), 1.0, 0.5 },          // nothing fits
        { std::nullopt, 1.0, 1.0 },                            // no display: up to 2.0 fits
        { std::nullopt, 5.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "request " << c.request << " on " << (c.display ? c.display->userArea.toString() : "no display"));
        std::vector<Display> displays;
        if (c.display)
            displays.push_back (*c.display);
        // The point (10, 10) lies inside each display of the table, so choosing the display plays
        // no part in these results.
        EXPECT_DOUBLE_EQ (QVXEditorBase::snapScaleFactor (c.request, { 10, 10 }, displays, 746, 431), c.expected);
    }
}

TEST (QVXEditorBaseRules, FindsTheDisplayHoldingThePointElseTheNearestLaterOnATie)
{
    const std::vector<Display> displays {
        { { 0, 0, 100, 100 }, { 0, 0, 100, 100 } },
        { { 100, 0, 100, 100 }, { 100, 0, 100, 100 } },
        { { 0, 0, 300, 300 }, { 0, 0, 300, 300 } },   // overlaps the first: the first still wins
    };
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 50, 50 }, displays), 0);
    // The right edge of a juce::Rectangle is exclusive, so x = 150 is in the second and third
    // areas, and the earlier of them wins.
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 150, 50 }, displays), 1);
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 250, 250 }, displays), 2);

    // The user areas are empty on purpose: the answers must come from the full areas. Measured by
    // the user areas, both displays would be equally far from any point and the last check could
    // not tell them apart.
    const std::vector<Display> apart { { { 0, 0, 100, 100 }, {} }, { { 200, 0, 100, 100 }, {} } };
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 150, 50 }, apart), 1);     // equidistant: the later one
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 90, 500 }, apart), 0);
    // An empty list has no nearest display, which callers see as -1.
    EXPECT_EQ (QVXEditorBase::findDisplayIndex ({ 0, 0 }, {}), -1);
}

TEST (QVXEditorBaseRules, NamesScreenshotsByTheTwelveHourLocalTime)
{
    // No processor here to register who the product is.
    QVXProductIdentity::registerProduct (tovrenProductIdentity);
    // juce::Time counts months from 0, so 2 is March and 11 is December. Hour 15 becomes 3pm and
    // hour 0 becomes 12am; day and hour are not padded, minutes and seconds are.
    EXPECT_EQ (QVXEditorBase::getScreenshotFileName (juce::Time (2024, 2, 5, 15, 7, 9)), "Tovren 5 Mar 2024 3:07:09pm.png");
    EXPECT_EQ (QVXEditorBase::getScreenshotFileName (juce::Time (2024, 11, 25, 0, 30, 0)), "Tovren 25 Dec 2024 12:30:00am.png");
}

TEST_F (QVXEditorBaseTest, OpensAtTheStoredFactorOrTheDefaultFitsTheDisplayAndStoresNothing)
{
    // A usable stored factor is the user's choice, also where the display makes the window smaller;
    // without one the window opens at 1.0 fitted to the display. Opening stores nothing either way: a
    // factor stored on a small display would keep every later window on a larger one that small.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { std::optional<Display> display; std::optional<double> stored; int width, height; };
    // Two kinds of rounding meet here. A stored factor that fits is truncated: 0.5 x 431 = 215.5
    // gives 215. A size that had to be fitted is rounded: 0.8 x 746 = 596.8 gives 597, and 0.5 x
    // 431 gives 216. The 1508 x 908 row sits just inside the limit for 2.0: 0.99 x 1508 = 1492.92
    // against 1492, and 0.95 x 908 = 862.6 against 862.
    const Case cases[] = {
        { displayWithUserArea (1920, 1080), std::nullopt, 746, 431 },
        { displayWithUserArea (1920, 1080), 2.0, 1492, 862 },
        { displayWithUserArea (1920, 1080), 0.5, 373, 215 },        // 215.5 truncated
        { displayWithUserArea (1920, 1080), 1.1, 820, 474 },        // 820.6 truncated
        { displayWithUserArea (1920, 1080), 0.0, 746, 431 },        // unusable factors: the default
        { displayWithUserArea (1920, 1080), -1.0, 746, 431 },
        { displayWithUserArea (1920, 1080), nan, 746, 431 },
        { displayWithUserArea (1280, 800), std::nullopt, 746, 431 },
        { displayWithUserArea (700, 400), std::nullopt, 597, 345 }, // fitted at 0.8, rounded as every fit
        { displayWithUserArea (700, 400), 0.0, 597, 345 },
        { displayWithUserArea (300, 200), std::nullopt, 373, 216 }, // nothing fits: the smallest, rounded
        { displayWithUserArea (800, 600), 1.5, 746, 431 },          // fitted at 1.0
        { displayWithUserArea (1440, 900), 2.0, 1306, 754 },        // fitted at 1.75
        { displayWithUserArea (1508, 908), 2.0, 1492, 862 },
        { std::nullopt, std::nullopt, 746, 431 },
        { std::nullopt, 2.0, 1492, 862 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.display ? c.display->userArea.toString() : "no display")
                                         << ", stored " << (c.stored ? juce::String (*c.stored) : "none"));
        std::vector<Display> displays;
        if (c.display)
            displays.push_back (*c.display);
        // Must be alive before the editor is built and until it is gone, hence declared outside
        // the message thread block.
        const ScopedDisplays scopedDisplays (displays);

        auto& stored = instance.globalInfo.tree;
        // The tree is shared by the rounds, so a factor stored by the previous one has to be
        // removed first.
        stored.removeProperty (Keys::EDITOR_SCALE_FACTOR, nullptr);
        if (c.stored)
            instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, *c.stored);
        // Read after the test's own write, so a difference later on can only come from the editor.
        const auto writesBefore = instance.globalInfo.numWrites;

        onMessageThread ([&]
        {
            TestEditor editor (instance);
            EXPECT_EQ (editor.getWidth(), c.width);
            EXPECT_EQ (editor.getHeight(), c.height);
        });

        // Compared after the editor has been destroyed, so a write while closing would be noticed
        // as well as one while opening.
        EXPECT_EQ (instance.globalInfo.numWrites, writesBefore);
        EXPECT_EQ (stored.hasProperty (Keys::EDITOR_SCALE_FACTOR), c.stored.has_value());
    }

    // The next opening on a large display after one on a small display: at the default again.
    instance.globalInfo.tree.removeProperty (Keys::EDITOR_SCALE_FACTOR, nullptr);
    // Order matters: the small display comes first, so a stored 0.8 would show up as 597 instead
    // of 746 on the large one.
    for (const auto& opening : { std::pair { displayWithUserArea (700, 400), 597 }, { displayWithUserArea (1920, 1080), 746 } })
    {
        SCOPED_TRACE (opening.first.userArea.toString());
        const ScopedDisplays scopedDisplays ({ opening.first });
        // The temporary editor lives until the end of the full expression, long enough for its
        // width to be read.
        onMessageThread ([&] { EXPECT_EQ (TestEditor (instance).getWidth(), opening.second); });
    }
}

TEST_F (QVXEditorBaseTest, AWindowFittedToItsDisplayStoresOnlyTheUsersOwnResize)
{
    // 150 % chosen on a large display, then opened on an 800 x 600 one: the window is fitted at 100 %.
    // A preset load leaves the fitted size; a drag of the corner or of the host's frame is a choice.
    enum class Then { presetLoad, cornerDragged, hostFrameDragged };
    const auto small = displayWithUserArea (800, 600), large = displayWithUserArea (1920, 1080);

    for (const auto then : { Then::presetLoad, Then::cornerDragged, Then::hostFrameDragged })
    {
        SCOPED_TRACE (then == Then::presetLoad ? "preset load" : then == Then::cornerDragged ? "corner dragged" : "host's frame dragged");
        instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5);
        // Optional so that the display can be swapped in the middle of a round while the stored
        // factor stays.
        std::optional<ScopedDisplays> displays;
        displays.emplace (std::vector<Display> { small });
        // Carries the width out of the editor's lifetime, for comparison with the next opening.
        int widthLeft = 0;

        onMessageThread ([&]
        {
            TestEditor editor (instance);
            // 1.5 would need 1119 pixels on a display 800 wide, so the fit steps down to 1.0. A
            // failed ASSERT leaves just this lambda, not the whole test.
            ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 746, 431));

            if (then == Then::presetLoad)
            {
                // The stored 1.5 is applied again here, and it must end at the fitted size without
                // replacing the stored value.
                instance.bus.postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
                qvxKeepScreenshot (editor.createComponentSnapshot (editor.getLocalBounds()), "editor-fitted-to-800x600.png");
            }
            else if (then == Then::cornerDragged)
            {
                juce::Component* corner = nullptr;   // its mouse callbacks are public as a component's
                for (auto* child : editor.getChildren())
                    if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                        corner = child;
                ASSERT_NE (corner, nullptr);

                // Builds an event at a position local to the corner, with the press fixed at (5,
                // 5). The last argument says whether the mouse was dragged: false for the press at
                // x = 5, true for the positions at x = 35.
                const auto at = [corner] (juce::Point<float> where)
                {
                    const auto now = juce::Time::getCurrentTime();
                    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where,
                                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, corner, corner, now, { 5.0f, 5.0f }, now, 1, where.x != 5.0f);
                };
                corner->mouseDown (at ({ 5.0f, 5.0f }));
                // Moves 30 right and 20 down from the press, which makes the window larger.
                corner->mouseDrag (at ({ 35.0f, 25.0f }));
                corner->mouseUp (at ({ 35.0f, 25.0f }));
                EXPECT_GT (editor.getWidth(), 746);
            }
            else
            {
                // JUCE's wrappers pass the host's new frame on as the editor's constrained bounds.
                editor.setBoundsConstrained ({ 0, 0, 600, 350 });
                EXPECT_LT (editor.getWidth(), 746);
            }

            widthLeft = editor.getWidth();
            // A user's resize is stored as the exact ratio to the base width, not snapped to a
            // defined factor: a width of 600 would be stored as 600 / 746, about 0.804.
            const auto expected = then == Then::presetLoad ? 1.5 : widthLeft / 746.0;
            EXPECT_DOUBLE_EQ (static_cast<double> (instance.globalInfo.getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), expected);
        });

        if (then == Then::presetLoad)
        {
            EXPECT_EQ (widthLeft, 746);
        }

        // The next opening on the large display: at the choice, 150 % or the width the user left.
        displays.emplace (std::vector<Display> { large });
        onMessageThread ([&]
        {
            TestEditor editor (instance);
            // 1.5 x 746 is 1119. The tolerance of one pixel is for opening by truncation: width /
            // 746 x 746 can land a hair below the whole number and lose a pixel.
            EXPECT_NEAR (editor.getWidth(), then == Then::presetLoad ? 1119 : widthLeft, 1);
        });
    }
}

TEST_F (QVXEditorBaseTest, LaterResizesRoundHalvesUp)
{
    const ScopedDisplays displays ({ displayWithUserArea (1920, 1080) });
    instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.1);

    onMessageThread ([this]
    {
        TestEditor editor (instance);
        // Opening truncates 1.1 x 746 = 820.6 to 820.
        ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 820, 474));

        // The factor is the same as before, so the one pixel gained below comes from rounding
        // alone.
        instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.1);
        instance.bus.postMessage (QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 821, 474));

        instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.25);
        // A preset load applies the stored factor too, without a scale message. 1.25 fits this
        // display, so nothing holds the size back.
        instance.bus.postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 933, 539));   // 932.5 up, 538.75 up
    });
}

TEST_F (QVXEditorBaseTest, HostResizesStayWithinTheConstrainerAndScaleTheMainView)
{
    const ScopedDisplays displays ({ displayWithUserArea (1920, 1080) });

    onMessageThread ([this]
    {
        TestEditor editor (instance);
        auto* constrainer = editor.getConstrainer();
        // The limits are 0.5 and 4 times the base size of 746 x 431, with 215.5 rounded up to 216.
        // The upper limit lies beyond 2.0, the largest factor the snapping rule gives, so dragging
        // can go further than the fit does.
        EXPECT_EQ (constrainer->getMinimumWidth(), 373);
        EXPECT_EQ (constrainer->getMinimumHeight(), 216);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2984);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1724);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 746.0 / 431.0);

        editor.setBoundsConstrained ({ 0, 0, 100, 50 });
        EXPECT_GE (editor.getWidth(), 373);
        // One less than the constrainer's minimum height: at the minimum width of 373 the fixed
        // aspect gives 215.5, which may end as 215.
        EXPECT_GE (editor.getHeight(), 215);
        editor.setBoundsConstrained ({ 0, 0, 5000, 4000 });
        EXPECT_LE (editor.getWidth(), 2984);
        EXPECT_LE (editor.getHeight(), 1724);

        // The factor follows the width: 1119 / 746 is exactly 1.5, whereas 647 / 431 would give
        // about 1.501.
        editor.setSize (1119, 647);   // 1.5 x the base width
        EXPECT_DOUBLE_EQ (static_cast<double> (instance.globalInfo.getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 1.5);
        EXPECT_DOUBLE_EQ (editor.getScaleFactor(), 1.5);

        auto& mainView = editor.getMainView();
        // The main view keeps its base size and is enlarged by a transform, so its own layout
        // works in unscaled coordinates. Seen from the editor it covers 1119 x 646.5, reported as
        // 647 high.
        EXPECT_EQ (mainView.getBounds(), juce::Rectangle<int> (0, 0, 746, 431));
        EXPECT_EQ (mainView.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1119, 647));
    });
}

TEST_F (QVXEditorBaseTest, UnderTheLV2WrapperTheHostsWindowKeepsItsShapeUnstoredAndTheCornerKeepsTheAspect)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    // The editor inside a component of its own on the display, as JUCE's LV2 wrapper holds it, which
    // passes the host's window size on through setBoundsConstrained and asks the host for every size
    // the editor gives itself outside that call.
    const ScopedDisplays displays ({ displayWithUserArea (1920, 1080) });
    // A JUCE processor takes its wrapper type from this setting when it is constructed. It is set
    // back right after, so processors created later are not taken for LV2 ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    QVXPlainTestProcessor lv2Processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::Component hostWindow;
    std::unique_ptr<TovrenAudioProcessorEditor> editor;
    instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.25);   // a menu choice

    // The sizes the editor gave itself outside the host's resizes, which the wrapper would ask the host for.
    struct OwnResizes : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
        {
            // Pure moves are ignored, as are sizes set while hostResizing is true; what remains
            // are resizes the editor began itself.
            if (wasResized && ! hostResizing)
                sizes.add (juce::String (component.getWidth()) + "x" + juce::String (component.getHeight()));
        }
        bool hostResizing = false;
        juce::StringArray sizes;
    } ownResizes;

    onMessageThread ([&]
    {
        editor = std::make_unique<TovrenAudioProcessorEditor> (lv2Processor, &instance.services);
        // Added after construction, so the opening size is not recorded.
        editor->addComponentListener (&ownResizes);
        hostWindow.setSize (editor->getWidth(), editor->getHeight());
        hostWindow.addAndMakeVisible (*editor);
        // Gives the window a peer, which the mouse events further down are sent through.
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
    });

    // The default of 0.0 differs from the factors expected here, so a missing setting would fail
    // the comparisons.
    const auto storedFactor = [this] { return static_cast<double> (instance.globalInfo.getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)); };

    // The host's window: the design at the largest size that fits, at the top left. The host decided
    // the size, so the choice stays stored as it was, and a preset load leaves the window as the host
    // gave it; the editor resizes itself in answer to none of it.
    struct Case { int width, height; juce::Rectangle<int> design; };
    // In 800 x 700 the width decides: 800 x 431 / 746 = 462.2, giving 462. In 1000 x 450 the
    // height decides: 450 x 746 / 431 = 778.9, giving 778, and that width makes 449.5 high, giving
    // 449. The last two windows already have the design's shape and are filled completely.
    for (const auto& c : { Case { 800, 700, { 800, 462 } }, Case { 1000, 450, { 778, 449 } }, Case { 1119, 647, { 1119, 647 } },
                           Case { 1492, 862, { 1492, 862 } } })
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height);
        ownResizes.sizes.clear();
        onMessageThread ([&]
        {
            hostWindow.setSize (c.width, c.height);
            {
                // The flag falls back to false at the end of this block, so a resize caused by the
                // preset load below is recorded.
                const juce::ScopedValueSetter<bool> resizing (ownResizes.hostResizing, true);
                editor->setBoundsConstrained (hostWindow.getLocalBounds());
            }
            EXPECT_EQ (editor->getBounds().toString(), hostWindow.getLocalBounds().toString());
            EXPECT_EQ (editor->getDesignArea().toString(), c.design.toString());
            // The main view, scaled to the design area: as wide, and as high as its aspect makes it.
            auto& mainView = editor->getMainView();
            const auto drawn = mainView.getLocalBounds().toFloat().transformedBy (mainView.getTransform());
            EXPECT_EQ (drawn.getPosition(), juce::Point<float>());
            EXPECT_NEAR (drawn.getWidth(), (float) c.design.getWidth(), 1.0e-3f);
            // The design area has whole pixels while the drawn height does not: at 1119 wide it is
            // 646.5 against 647, hence half a pixel of tolerance.
            EXPECT_NEAR (drawn.getHeight(), (float) c.design.getHeight(), 0.5f);

            instance.bus.postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
            EXPECT_EQ (editor->getBounds().toString(), hostWindow.getLocalBounds().toString()) << "after a preset load";
        });
        // Gives work queued on the message thread a chance to run, so that a postponed resize or
        // write is noticed by the checks below.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        EXPECT_DOUBLE_EQ (storedFactor(), 1.25);
        EXPECT_EQ (ownResizes.sizes.joinIntoString (" "), juce::String()) << "the editor resized itself";
    }

    // The menu's choice is applied, and stays stored as chosen.
    onMessageThread ([&]
    {
        instance.globalInfo.setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5);
        instance.bus.postMessage (QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1119, 647));
        EXPECT_DOUBLE_EQ (storedFactor(), 1.5);
        // Plays the part of the host, which follows the size the editor chose for itself. The
        // window has to match before the corner is dragged.
        hostWindow.setSize (editor->getWidth(), editor->getHeight());
    });

    // The corner, dragged through the display's events, keeps the design's aspect, and its size is
    // the user's choice: stored.
    onMessageThread ([&]
    {
        juce::Component* corner = nullptr;
        for (auto* child : editor->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr);

        auto* peer = hostWindow.getPeer();
        // The peer expects positions relative to its window, so the corner's centre goes through
        // screen coordinates first.
        const auto start = peer->globalToLocal (corner->localPointToGlobal (corner->getLocalBounds().getCentre().toFloat()));
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&] (juce::Point<float> at, bool held)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    held ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                    1.0f, 0.0f, time += 30);
        };
        // A move without a button comes first, so the mouse is already over the corner when the
        // press arrives.
        send (start, false);
        send (start, true);
        // Four steps end 160 left of and 40 above the start. That path is 4 to 1, far from the
        // design's 1.73 to 1, so a kept aspect must be the constrainer's work and not the mouse's.
        for (float step = 1.0f; step <= 4.0f; step += 1.0f)
            send (start - juce::Point<float> (step * 40.0f, step * 10.0f), true);
        send (start - juce::Point<float> (160.0f, 40.0f), false);

        EXPECT_NEAR (editor->getHeight(), editor->getWidth() * 431.0 / 746.0, 1.0) << editor->getBounds().toString();
        EXPECT_LT (editor->getWidth(), 1119);
        // With the aspect kept there is no spare band: the design fills the whole editor.
        EXPECT_EQ (editor->getDesignArea().toString(), editor->getLocalBounds().toString());
        EXPECT_DOUBLE_EQ (storedFactor(), editor->getWidth() / 746.0);
        // ownResizes is declared after the editor and would be destroyed before it, so the
        // listener is taken off first. The window's peer and the editor are then released on the
        // message thread, where they were made.
        editor->removeComponentListener (&ownResizes);
        hostWindow.removeFromDesktop();
        editor.reset();
    });
}

TEST_F (QVXEditorBaseTest, FollowsTheTooltipSettingAndReadsAnAbsentOneAsOff)
{
    onMessageThread ([this]
    {
        TestEditor editor (instance);
        // No tooltip setting has been written at this point, and absence counts as off.
        EXPECT_FALSE (editor.getTooltipWindow().areTooltipsEnabled());

        instance.globalInfo.setSetting (Keys::TOOLTIP_STATE, true);
        EXPECT_FALSE (editor.getTooltipWindow().areTooltipsEnabled());   // only the message re-reads it
        instance.bus.postMessage (QVXMessageIDs::TOOLTIP_STATE_CHANGED);
        EXPECT_TRUE (editor.getTooltipWindow().areTooltipsEnabled());

        instance.globalInfo.setSetting (Keys::TOOLTIP_STATE, false);
        instance.bus.postMessage (QVXMessageIDs::TOOLTIP_STATE_CHANGED);
        EXPECT_FALSE (editor.getTooltipWindow().areTooltipsEnabled());
    });
}

TEST_F (QVXEditorBaseTest, EditorsOfTwoInstancesShareOneLookAndFeelThatFollowsTheOpenOnes)
{
    // A second instance with services of its own, so the shared look can show which of the two it
    // currently points at.
    QVXViewsInstance other;

    // Every order of closing: the look keeps an open editor's instance, or none.
    for (const bool closeFirstOpenedFirst : { true, false })
    {
        SCOPED_TRACE (closeFirstOpenedFirst ? "first opened closes first" : "last opened closes first");

        onMessageThread ([&]
        {
            {
                auto a = std::make_unique<TestEditor> (instance);
                // This pointer is good only while an editor is open, since the look goes away with
                // the last one.
                auto* look = dynamic_cast<QVXLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
                ASSERT_NE (look, nullptr);
                EXPECT_EQ (look->getProcessorInterface(), &instance.services);

                auto b = std::make_unique<TestEditor> (other);
                // The second editor reuses the existing look and only changes the instance it
                // points at.
                EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
                EXPECT_EQ (look->getProcessorInterface(), &other.services);   // the editor opened last

                if (closeFirstOpenedFirst)
                {
                    a.reset();
                    // Closing an editor that is not the current one leaves the look's instance
                    // alone.
                    EXPECT_EQ (look->getProcessorInterface(), &other.services);
                }
                else
                {
                    b.reset();
                    // Closing the current one falls back to the instance whose editor is still
                    // open.
                    EXPECT_EQ (look->getProcessorInterface(), &instance.services);
                }
            }
            // Gone with the last editor: JUCE's default is its own again, never a deleted look.
            EXPECT_EQ (dynamic_cast<QVXLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

            // After the look has gone, a new editor has to set one up again, which shows that
            // closing left usable state behind.
            TestEditor later (instance);
            auto* look = dynamic_cast<QVXLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
            ASSERT_NE (look, nullptr);
            EXPECT_EQ (look->getProcessorInterface(), &instance.services);
        });
    }
}

TEST_F (QVXEditorBaseTest, ScreenshotIsATwiceSizedPngRevealedThroughTheOpener)
{
    const ScopedDisplays displays ({ displayWithUserArea (1920, 1080) });
    juce::StringArray opened;
    // Records the command in place of starting a program, its arguments joined with a bar so they
    // can be compared as one string. Returning true reports success to the caller.
    QVXPlatform::setExternalOpener ([&opened] (const juce::StringArray& command) { opened.add (command.joinIntoString ("|")); return true; });

    const auto desktop = supportFolder.getRoot().getChildFile ("Desktop");
    const std::vector<std::pair<bool, juce::File>> cases {
        { true, desktop },
        { false, supportFolder.getRoot().getChildFile ("Tovren") },   // no desktop: the support folder
    };

    // The order of the cases matters: the second deletes the desktop folder that the first
    // created.
    for (const auto& [hasDesktop, expectedFolder] : cases)
    {
        SCOPED_TRACE (hasDesktop ? "with a desktop folder" : "without a desktop folder");
        if (hasDesktop)
            ASSERT_TRUE (desktop.createDirectory());
        else
            ASSERT_TRUE (desktop.deleteRecursively());
        opened.clear();

        onMessageThread ([&]
        {
            TestEditor editor (instance);
            // Set after construction but before the message, which is when the folder is needed.
            editor.desktopFolder = desktop;
            instance.bus.postMessage (QVXMessageIDs::TAKE_UI_SCREENSHOT);
        });

        const auto shots = expectedFolder.findChildFiles (juce::File::findFiles, false, "Tovren *.png");
        ASSERT_EQ (shots.size(), 1);
        // The capture time is not known in advance, so just the shape of the name is checked;
        // exact names are covered by the rule test above.
        EXPECT_TRUE (std::regex_match (shots[0].getFileName().toStdString(),
                                       std::regex (R"(Tovren \d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm)\.png)")));
        const auto image = juce::ImageFileFormat::loadFrom (shots[0]);
        EXPECT_EQ (image.getWidth(), 2 * 746);
        EXPECT_EQ (image.getHeight(), 2 * 431);
        // What gets opened is the folder, not the picture in it.
        EXPECT_EQ (opened, juce::StringArray ("xdg-open|" + expectedFolder.getFullPathName()));
        shots[0].deleteFile();
    }

    // The opener holds a reference to the local list, so it has to be removed before that list
    // goes out of scope.
    QVXPlatform::setExternalOpener (nullptr);
}

TEST_F (QVXEditorBaseTest, DragsAreAnnouncedOnTheBus)
{
    // Both counters are set up before the editor exists, so they cover its whole life, opening and
    // closing included.
    QVXMessageCounter started (&instance.services, QVXMessageIDs::GLOBAL_DRAG_STARTED);
    QVXMessageCounter finished (&instance.services, QVXMessageIDs::GLOBAL_DRAG_FINISHED);

    onMessageThread ([this]
    {
        TestEditor editor (instance);
        juce::Component source;
        const juce::DragAndDropTarget::SourceDetails details ("item", &source, {});
        // The drag callbacks are called directly, with no real drag, and each must lead to exactly
        // one message.
        editor.dragOperationStarted (details);
        editor.dragOperationEnded (details);
    });

    EXPECT_EQ (started.count, 1);
    EXPECT_EQ (finished.count, 1);
    // The start message carries no value of its own.
    EXPECT_TRUE (started.last.mValue1.isVoid());
}

TEST_F (QVXEditorBaseTest, OpenGLSettingAttachesOnceAndDetachesWhenOff)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    onMessageThread ([this]
    {
        TestEditor editor (instance);
        editor.addToDesktop (0);   // the render engine is chosen only with a peer
        ASSERT_NE (editor.getPeer(), nullptr);

        instance.globalInfo.setSetting (Keys::ENABLE_OPEN_GL, true);
        instance.bus.postMessage (QVXMessageIDs::ENABLE_OPEN_GL_CHANGED);
        // The second message repeats an unchanged setting. The editor must see that it is already
        // attached and leave the count at 1.
        instance.bus.postMessage (QVXMessageIDs::ENABLE_OPEN_GL_CHANGED);
        EXPECT_EQ (editor.numAttaches, 1);
        EXPECT_TRUE (editor.attached);

        // Turning the setting off is likewise applied by the message, through detachOpenGL.
        instance.globalInfo.setSetting (Keys::ENABLE_OPEN_GL, false);
        instance.bus.postMessage (QVXMessageIDs::ENABLE_OPEN_GL_CHANGED);
        EXPECT_FALSE (editor.attached);
        editor.removeFromDesktop();
    });
}

// A host's window and the Standalone's hold the editor inside a window of their own: once that is on
// the display, keys typed into the editor's text fields compose (see QVXPlatform::composeKeysInJuceWindows).
TEST_F (QVXEditorBaseTest, InAWindowOnTheDisplayTheEditorsKeysCompose)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";

    onMessageThread ([this]
    {
        juce::Component window;
        // Declared after the window so that it is destroyed first, while its parent still exists.
        TestEditor editor (instance);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        // The editor has no peer of its own here; getPeer finds the one of the window that
        // contains it.
        ASSERT_NE (editor.getPeer(), nullptr);
        EXPECT_TRUE (QVXPlatform::areKeysComposedInJuceWindows());
        window.removeFromDesktop();
    });
}

TEST_F (QVXEditorBaseTest, WithoutAPeerTheRenderEngineIsLeftAlone)
{
    // The setting asks for OpenGL, so the count of 0 below can only be due to the missing peer.
    instance.globalInfo.setSetting (Keys::ENABLE_OPEN_GL, true);

    onMessageThread ([this]
    {
        TestEditor editor (instance);
        instance.bus.postMessage (QVXMessageIDs::ENABLE_OPEN_GL_CHANGED);
        EXPECT_EQ (editor.numAttaches, 0);
    });
}

TEST_F (QVXEditorBaseTest, ProcessorEditorOpensAtTheBaseSizeEvenWithoutASupportFolder)
{
    // The desktop's own display: 1920 x 1080 under the project's xvfb-run, or none, where 1.0 fits too.

    const auto blocker = supportFolder.getRoot().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    for (const auto& root : { supportFolder.getRoot(), blocker.getChildFile ("support") })
    {
        SCOPED_TRACE (root.getFullPathName());
        // Has to come before the processor is built, so that it starts out with this root.
        QVXPlatform::setSupportRootOverride (root);

        onMessageThread ([]
        {
            // The complete processor and the editor it creates are used here instead of
            // TestEditor, so none of the replaced steps are involved.
            TovrenAudioProcessor processor;
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<TovrenAudioProcessorEditor*> (editor.get()), nullptr);
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 746, 431));
            // JUCE expects the processor to be told before its active editor is deleted, and the
            // editor must be gone before the processor is.
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        });
    }
    // Puts the fixture's own folder back after the unusable root of the last round.
    QVXPlatform::setSupportRootOverride (supportFolder.getRoot());
}
