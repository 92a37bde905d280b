#include "product/TovrenAudioProcessorEditor.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXParameterKnob.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "framework/ui/views/QVXMainView.h"
#include "framework/ui/views/QVXTopBarTooltipButton.h"
#include "product/QVXTovrenNotchDisplay.h"
#include "product/QVXTovrenView.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXGlyphRecorder.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXProcessorFixture.h"
#include "tests/support/QVXProjectAssertions.h"
#include "tests/support/QVXStderrCapture.h"

#include <BinaryData.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

/** The real processor with a host audio thread running noise through it while the test opens,
    drives and closes the product editor on the message thread. */
class QVXTovrenEditorTest : public QVXProcessorFixture
{
protected:
    void SetUp() override
    {
        QVXProcessorFixture::SetUp();
        QVXTestMessageThread::get().run ([this] { processor->prepareToPlay (48000.0, 256); });
    }

    void TearDown() override
    {
        stopAudio();
        QVXProcessorFixture::TearDown();
    }

    void startAudio()
    {
        running = true;
        audioThread = std::thread ([this]
        {
            auto noise = makeNoise (256, 0.5f);
            while (running.load())
            {
                auto block = noise;
                hostBlock (*processor, block);
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    void stopAudio()
    {
        running = false;
        if (audioThread.joinable())
            audioThread.join();
    }

    /** One frame of every per-frame callback of the panel, then a full paint into an image. */
    static juce::Image frame (TovrenAudioProcessorEditor& editor)
    {
        auto& view = editor.getView();
        view.getNotchDisplay().onVBlankCallback();
        view.getInputMeter().onVBlankCallback();
        view.getOutputMeter().onVBlankCallback();
        view.onVBlankCallback();
        return editor.createComponentSnapshot (editor.getLocalBounds());
    }

    static void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream))
            std::cout << "[ screenshot ] " << file.getFullPathName() << std::endl;
    }

    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 };
    std::thread audioThread;
};

TEST_F (QVXTovrenEditorTest, OpensDrawsAndClosesWhileAudioRuns)
{
    startAudio();
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        QVXTestMessageThread::get().run ([&] { editor.reset (processor->createEditor()); });
        ASSERT_NE (dynamic_cast<TovrenAudioProcessorEditor*> (editor.get()), nullptr);

        const auto before = blocks.load();
        ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 20; }));
        QVXTestMessageThread::get().run ([&]
        {
            auto& product = dynamic_cast<TovrenAudioProcessorEditor&> (*editor);
            const auto image = frame (product);
            EXPECT_EQ (image.getWidth(), product.getWidth());
            EXPECT_EQ (product.getView().getBounds(), juce::Rectangle<int> (0, 0, 746, 431));
            if (round == 0)
                save (image, "tovren_editor_1.0.png");
            editor.reset();
        });
    }
    stopAudio();
}

TEST_F (QVXTovrenEditorTest, BuiltAndDeletedOnAHostThreadHoldingTheMessageManagerLockRaisesNoAssertionOfItsOwn)
{
    // JUCE's Linux VST3 wrapper builds the editor on the host's thread under the message-manager lock
    // (before that thread, if ever, becomes the message thread), and deletes it the same way in a
    // later call; the message thread runs in between.
    const auto onHostThreadHoldingTheLock = [] (const std::function<void()>& fn)
    {
        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            fn();
        });
        host.join();
    };

    startAudio();
    QVXStderrCapture capture;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    onHostThreadHoldingTheLock ([&]
    {
        editor.reset (processor->createEditorIfNeeded());
        if (editor != nullptr)
            editor->setScaleFactor (1.0f);
    });
    ASSERT_NE (dynamic_cast<TovrenAudioProcessorEditor*> (editor.get()), nullptr);

    const auto before = blocks.load();
    ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 20; }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    onHostThreadHoldingTheLock ([&]
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    });
    stopAudio();

    const auto assertions = qvxProjectAssertions (capture.finish());
    EXPECT_TRUE (assertions.isEmpty()) << assertions.size() << " assertions of ours:\n" << assertions.joinIntoString ("\n");
}

TEST_F (QVXTovrenEditorTest, TheMainViewHoldsTheProductsOwnLogoAndNoCredits)
{
    QVXTestMessageThread::get().run ([&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto& mainView = dynamic_cast<TovrenAudioProcessorEditor&> (*editor).getMainView();
        EXPECT_EQ (mainView.getLogoSvgData(), BinaryData::Auth_Header_Tovren_svg);
        EXPECT_EQ (mainView.getLogoSvgSize(), BinaryData::Auth_Header_Tovren_svgSize);
        EXPECT_TRUE (mainView.getCredits().empty());

        const auto logo = juce::Drawable::createFromImageData (mainView.getLogoSvgData(), (size_t) mainView.getLogoSvgSize());
        ASSERT_NE (logo, nullptr);
        EXPECT_FALSE (logo->getDrawableBounds().isEmpty());
    });
}

TEST_F (QVXTovrenEditorTest, ReleasingAndRepreparingWhileThePanelShowsDoesNotCrash)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    QVXTestMessageThread::get().run ([&] { editor.reset (processor->createEditor()); });
    startAudio();

    for (int round = 0; round < 2; ++round)
    {
        // A host releasing from its own thread while frames come, then preparing again. The frames go
        // on until the release is done (releases after the first find nothing left to release).
        stopAudio();
        QVXOverlap overlap ({ 1, 3 });   // releases, frames
        std::thread host ([&]
        {
            while (overlap.next (0))
                processor->releaseResources();
        });
        while (overlap.next (1))
            QVXTestMessageThread::get().run ([&] { frame (dynamic_cast<TovrenAudioProcessorEditor&> (*editor)); });
        host.join();
        EXPECT_TRUE (overlap.overlapped());
        QVXTestMessageThread::get().run ([&]
        {
            frame (dynamic_cast<TovrenAudioProcessorEditor&> (*editor));
            processor->prepareToPlay (48000.0, 256);
        });
        startAudio();
        const auto before = blocks.load();
        ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 10; }));
        QVXTestMessageThread::get().run ([&] { frame (dynamic_cast<TovrenAudioProcessorEditor&> (*editor)); });
    }

    stopAudio();
    QVXTestMessageThread::get().run ([&] { editor.reset(); });
}

TEST_F (QVXTovrenEditorTest, AParameterSetByTheHostShowsOnItsKnobAndTheLargerScaleDraws)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    QVXTestMessageThread::get().run ([&] { editor.reset (processor->createEditor()); });

    auto* feedback = processor->getParameters()[QVXTovrenNodeInfo::Feedback];
    ASSERT_NE (feedback, nullptr);
    feedback->setValueNotifyingHost (0.8f);   // from the test thread, as a host would

    // A value set off the message thread reaches the knob at the parameter's next timer tick.
    const auto knobProportion = [&]
    {
        double proportion = 0.0;
        QVXTestMessageThread::get().run ([&]
        {
            auto& knob = dynamic_cast<TovrenAudioProcessorEditor&> (*editor).getView().getFeedback().getKnob();
            proportion = knob.valueToProportionOfLength (knob.getValue());
        });
        return proportion;
    };
    EXPECT_TRUE (qvxWaitUntil ([&] { return std::abs (knobProportion() - 0.8) < 0.01; })) << knobProportion();

    startAudio();
    const auto before = blocks.load();
    ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 50; }));
    QVXTestMessageThread::get().run ([&]
    {
        auto& product = dynamic_cast<TovrenAudioProcessorEditor&> (*editor);

        product.setSize (juce::roundToInt (746 * 1.5), juce::roundToInt (431 * 1.5));
        const auto image = frame (product);
        EXPECT_EQ (image.getWidth(), 1119);
        save (image, "tovren_editor_1.5.png");
        editor.reset();
    });
    stopAudio();
}

TEST_F (QVXTovrenEditorTest, EveryModeNameIsDrawnWholeBetweenTheArrowsAtEachWindowScale)
{
    QVXTestMessageThread::get().run ([&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto& product = dynamic_cast<TovrenAudioProcessorEditor&> (*editor);
        auto& mode = product.getView().getMode();
        const juce::Font& styleFont = QVXInterfaceDefines::Fonts::INTERTEXT_SM;

        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            // The window's size as a drag or the size menu sets it; the view is scaled inside.
            product.setSize (juce::roundToInt (746.0f * scale), juce::roundToInt (431.0f * scale));
            const auto inWindow = [&] (juce::Component& c) { return product.getLocalArea (&c, c.getLocalBounds()).toFloat(); };
            const auto left = inWindow (mode.getPreviousArrow()).getRight(), right = inWindow (mode.getNextArrow()).getX();
            const auto dropdown = inWindow (mode);

            for (const auto& name : QVXTovrenView::getModeNames())
            {
                SCOPED_TRACE (testing::Message() << name << " at " << scale);
                mode.getComboBox().setSelectedId (QVXTovrenView::getModeNames().indexOf (name) + 1, juce::dontSendNotification);

                juce::String drawn;
                juce::Rectangle<float> ink;
                for (const auto& glyph : QVXGlyphRecorder::inkedWithin (QVXGlyphRecorder::paintWithoutCaches (product, 1.0f), dropdown))
                {
                    drawn += static_cast<juce::juce_wchar> (glyph.code);
                    ink = ink.isEmpty() ? glyph.ink : ink.getUnion (glyph.ink);
                    EXPECT_TRUE (glyph.clip.toFloat().contains (glyph.ink)) << glyph.ink.toString() << " clipped to " << glyph.clip.toString();

                    // The style's font where the name fits; else narrowed and smaller, within limits.
                    const auto fits = name == "Classic" || name == "Clean";
                    EXPECT_EQ (glyph.font.getHeight() == styleFont.getHeight() && glyph.font.getHorizontalScale() == 1.0f, fits);
                    EXPECT_GE (glyph.font.getHeightInPoints(), QVXGraphicHelpers::minimumFittedPointHeight - 1.0e-3f);
                    EXPECT_GE (glyph.font.getHorizontalScale(), QVXGraphicHelpers::minimumFittedHorizontalScale - 1.0e-3f);
                }

                EXPECT_EQ (drawn, name.removeCharacters (" "));
                EXPECT_GE (ink.getX(), left);
                EXPECT_LE (ink.getRight(), right);
                // Centred between the arrows, as the mode selector's style sets it.
                EXPECT_NEAR (ink.getX() - left, right - ink.getRight(), 2.0f * scale);
            }
        }

        editor.reset();
    });
}

namespace
{
/** The host's side of the gestures and value changes an edit sends. Message thread (the knobs); read
    by the test after the message thread finished the edit. */
class RecordingHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    void clear()
    {
        begins.clear();
        ends.clear();
        changes.clear();
    }

    std::vector<int> begins, ends;
    std::map<int, int> changes;
};

/** A left-button drag on the knob as a pointer makes it: press at the centre, two moves, release.
    The move goes right and up (every drag type of the knob styles reads one of the two as "more"),
    or left and down when the value sits in the upper half of its range. */
void dragKnob (QVXParameterKnob& knob)
{
    const auto down = knob.getLocalBounds().getCentre().toFloat();
    const auto direction = knob.valueToProportionOfLength (knob.getValue()) < 0.5 ? 1.0f : -1.0f;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto time = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
    {
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, time, down, time, 1, dragged);
    };
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    knob.mouseDown (event (down, held, false));
    for (const auto pixels : { 20.0f, 40.0f })
        knob.mouseDrag (event (down + juce::Point<float> (pixels, -pixels) * direction, held, true));
    knob.mouseUp (event (down + juce::Point<float> (40.0f, -40.0f) * direction, juce::ModifierKeys(), true));
}
} // namespace

TEST_F (QVXTovrenEditorTest, ADragOnEachKnobOpensOneHostGestureAndChangesTheParameterAndTheOutput)
{
    using Panel = QVXTovrenView;
    const std::pair<QVXKnobContainer& (*) (Panel&), const char*> knobs[] {
        { [] (Panel& v) -> QVXKnobContainer& { return v.getInputGain(); }, "input gain" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getOutputGain(); }, "output gain" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getDryWet(); }, "dry/wet" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getCenter(); }, "Center" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getBend(); }, "Bend" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getSpread(); }, "Spread" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getStereo(); }, "Stereo" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getModBalance(); }, "Mod Balance" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getFeedback(); }, "Feedback" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getLfoPanel().getDepth(); }, "LFO depth" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getLfoPanel().getRate(); }, "LFO rate" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getLfoPanel().getShape(); }, "LFO shape" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getLfoPanel().getRandomize(); }, "LFO randomize" },
        { [] (Panel& v) -> QVXKnobContainer& { return v.getLfoPanel().getStereoOffset(); }, "LFO stereo offset" },
    };

    // The edited processor runs in lockstep with an untouched one on the same input: at equal
    // settings their outputs are equal sample for sample, so a difference after the drag is the edit's.
    const auto input = makeNoise (256 * 8, 0.5f);
    const auto sameSamples = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    };

    for (const auto& row : knobs)
    {
        const auto& knobOf = row.first;   // a named reference: lambdas cannot capture a structured binding
        SCOPED_TRACE (row.second);
        auto edited = makeProcessor();
        auto untouched = makeProcessor();
        QVXTestMessageThread::get().run ([&]
        {
            edited->prepareToPlay (48000.0, 256);
            untouched->prepareToPlay (48000.0, 256);
        });
        const auto renderBoth = [&]
        {
            return std::pair { render (*edited, input, { 256 }), render (*untouched, input, { 256 }) };
        };
        const auto [editedBefore, untouchedBefore] = renderBoth();
        EXPECT_TRUE (sameSamples (editedBefore, untouchedBefore)) << "two processors at equal settings differ";

        RecordingHost host;
        edited->addListener (&host);
        int index = -1;
        float valueBefore = 0.0f, valueAfter = 0.0f;
        QVXTestMessageThread::get().run ([&]
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (edited->createEditor());
            auto& knob = knobOf (dynamic_cast<TovrenAudioProcessorEditor&> (*editor).getView()).getKnob();
            if (knob.isEnabled())
            {
                index = knob.getParameterIndex();
                valueBefore = edited->getParameters()[index]->getValue();
                dragKnob (knob);
                valueAfter = edited->getParameters()[index]->getValue();
            }
        });
        edited->removeListener (&host);
        ASSERT_GE (index, 0) << "the knob is disabled at the defaults";

        EXPECT_EQ (host.begins, std::vector<int> { index });
        EXPECT_EQ (host.ends, std::vector<int> { index });
        EXPECT_GT (host.changes[index], 0);
        EXPECT_EQ (host.changes.size(), 1u);
        EXPECT_GT (std::abs (valueAfter - valueBefore), 0.05f);

        const auto [editedAfter, untouchedAfter] = renderBoth();
        EXPECT_FALSE (sameSamples (editedAfter, untouchedAfter));

        destroyOnMessageThread (edited);
        destroyOnMessageThread (untouched);
    }
}

TEST_F (QVXTovrenEditorTest, ChoicesInTwoOpenWindowsEachStandAndTheMenusScaleIsStoredAsChosen)
{
    auto second = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> first, other;
    QVXTestMessageThread::get().run ([&]
    {
        first.reset (processor->createEditor());
        other.reset (second->createEditor());
    });

    const auto presetBarOf = [] (juce::AudioProcessorEditor& editor) -> QVXEffectPanelPresetBar&
    {
        return dynamic_cast<QVXEffectPanelPresetBar&> (*dynamic_cast<TovrenAudioProcessorEditor&> (editor).getView().getPresetBar());
    };
    const auto choose = [&] (juce::AudioProcessorEditor& editor, const juce::String& entry)
    {
        QVXTestMessageThread::get().run ([&]
        {
            auto& menu = *presetBarOf (editor).getSettingsMenu();
            int id = 0;
            for (juce::PopupMenu::MenuItemIterator it (menu.getMenu(), true); it.next();)
                if (it.getItem().text == entry && it.getItem().itemID != 0)
                    id = it.getItem().itemID;
            EXPECT_TRUE (menu.handleMenuResult (id)) << entry;
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());   // the window resizes on the bus's message
    };
    const auto settingsFile = supportFolder->getRoot().getChildFile ("Tovren").getChildFile ("global.settings");
    const auto storedScale = [&]
    {
        const auto xml = juce::parseXML (settingsFile);
        return xml != nullptr ? xml->getStringAttribute ("EDITOR_SCALE_FACTOR") : juce::String ("unreadable");
    };

    // The scale chosen is the scale stored, and a window opening at it leaves it so.
    choose (*first, "125%");
    EXPECT_EQ (first->getWidth(), 933);
    EXPECT_EQ (storedScale(), "1.25");
    {
        auto third = makeProcessor();
        std::unique_ptr<juce::AudioProcessorEditor> opened;
        QVXTestMessageThread::get().run ([&] { opened.reset (third->createEditor()); });
        EXPECT_NEAR (opened->getWidth(), 932.5, 0.5);
        EXPECT_EQ (storedScale(), "1.25");
        QVXTestMessageThread::get().run ([&] { opened.reset(); });
        destroyOnMessageThread (third);
    }

    // A choice in each window: neither undoes the other's.
    choose (*first, "150%");
    choose (*other, "Low");
    QVXTestMessageThread::get().run ([&]
    {
        auto& tooltips = *presetBarOf (*other).getTooltipButton();
        tooltips.mouseDown (QVXButtonTestHelpers::press (tooltips));
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    QVXTestMessageThread::get().run ([&]
    {
        first.reset();
        other.reset();
    });
    destroyOnMessageThread (second);

    auto reader = makeProcessor();
    auto* settings = reader->getGlobalInfo();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (static_cast<double> (settings->getSetting (QVXGlobalInfoDefines::EDITOR_SCALE_FACTOR, 0.0)), 1.5);
    EXPECT_EQ (static_cast<int> (settings->getSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, -1)), 0);
    EXPECT_FALSE (static_cast<bool> (settings->getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, true)));
    EXPECT_EQ (storedScale(), "1.5");
    destroyOnMessageThread (reader);
}
