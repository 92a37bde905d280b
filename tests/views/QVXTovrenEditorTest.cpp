#include "product/TovrenAudioProcessorEditor.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/online/QVXAnalyticsManager.h"
#include "framework/online/QVXEventOutbox.h"
#include "framework/online/QVXNewSessionFunnel.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXDropdown.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/controls/QVXParameterKnob.h"
#include "framework/ui/controls/QVXParameterOptionsPopupMenu.h"
#include "framework/ui/controls/QVXThreeStateButton.h"
#include "framework/ui/controls/QVXValueReadoutSlider.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "framework/ui/toolkit/QVXGraphicHelpers.h"
#include "framework/ui/views/QVXCoreEffectLfoPanel.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "framework/ui/views/QVXMainView.h"
#include "framework/ui/views/QVXTopBarRandomPresetButton.h"
#include "framework/ui/views/QVXTopBarSaveButton.h"
#include "framework/ui/views/QVXTopBarSettingsButton.h"
#include "framework/ui/views/QVXTopBarTooltipButton.h"
#include "product/QVXTovrenNotchDisplay.h"
#include "product/QVXTovrenView.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXGestureOrder.h"
#include "tests/support/QVXGlyphRecorder.h"
#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXManualAnalyticsClock.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXPeerClicks.h"
#include "tests/support/QVXProcessorFixture.h"
#include "tests/support/QVXProjectAssertions.h"
#include "tests/support/QVXStderrCapture.h"

#include <BinaryData.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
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
        QVXTestMessageThread::get().run ([this] { closeWindow (*processor); });   // left open by a failed test
        QVXProcessorFixture::TearDown();
    }

    /** The instance remade as the given wrapper makes it, prepared as in SetUp. */
    void remakeProcessorAs (juce::AudioProcessor::WrapperType wrapper)
    {
        destroyOnMessageThread (processor);
        QVXTestMessageThread::get().run ([&]
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
            processor = std::make_unique<TovrenAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            processor->prepareToPlay (48000.0, 256);
        });
        ASSERT_EQ (processor->wrapperType, wrapper);
    }

    /** Message thread. The instance's window as a host opens it: its editor, made if needed, on the
        desktop and shown. */
    static juce::AudioProcessorEditor* openWindow (TovrenAudioProcessor& target)
    {
        auto* editor = target.createEditorIfNeeded();
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    /** Message thread. Closes the instance's window as a host does; nothing when none is open. */
    static void closeWindow (TovrenAudioProcessor& target)
    {
        if (auto* editor = target.getActiveEditor())
        {
            target.editorBeingDeleted (editor);
            delete editor;
        }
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
        // The system's temporary folder, never the folder the run started in (a checkout, read-only).
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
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
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
        heard += "v";
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begins.push_back (index);
        heard += "(";
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ends.push_back (index);
        heard += ")";
    }

    void clear()
    {
        begins.clear();
        ends.clear();
        changes.clear();
        heard.clear();
    }

    std::vector<int> begins, ends;
    std::map<int, int> changes;
    /** What the host heard in order, as qvxEveryValueInOneGesture reads it. */
    std::string heard;
};

/** Every knob of the panel, by name. */
struct PanelKnob
{
    QVXKnobContainer& (*of) (QVXTovrenView&);
    const char* name;
    bool resetsToZero = false;   // a double-click or Alt-click sets the mapped value 0, not the default
};

const PanelKnob panelKnobs[] {
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getInputGain(); }, "input gain" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getOutputGain(); }, "output gain" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getDryWet(); }, "dry/wet" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getCenter(); }, "Center" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getBend(); }, "Bend" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getSpread(); }, "Spread" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getStereo(); }, "Stereo" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getModBalance(); }, "Mod Balance" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getFeedback(); }, "Feedback" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getLfoPanel().getDepth(); }, "LFO depth" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getLfoPanel().getRate(); }, "LFO rate" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getLfoPanel().getShape(); }, "LFO shape" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getLfoPanel().getRandomize(); }, "LFO randomize" },
    { [] (QVXTovrenView& v) -> QVXKnobContainer& { return v.getLfoPanel().getStereoOffset(); }, "LFO stereo offset", true },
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

    for (const auto& row : panelKnobs)
    {
        const auto& knobOf = row.of;   // a named reference: lambdas cannot capture a structured binding
        SCOPED_TRACE (row.name);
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

TEST_F (QVXTovrenEditorTest, EveryResetOfAKnobReachesTheHostInsideOneGesture)
{
    // The editor in a window of its own; the pointer's presses go through its peer as the display's
    // would, so the knob and its container see a double-click in the order and number JUCE makes them.
    enum class Reset { doubleClick, altClick, menu };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    RecordingHost host;
    QVXTestMessageThread::get().run ([&]
    {
        editor.reset (processor->createEditor());
        editor->addToDesktop (0);
        editor->setVisible (true);
    });
    ASSERT_NE (editor->getPeer(), nullptr);
    processor->addListener (&host);

    auto time = juce::Time::currentTimeMillis();
    int resets = 0;
    for (const auto& row : panelKnobs)
    {
        SCOPED_TRACE (row.name);
        for (const auto reset : { Reset::doubleClick, Reset::altClick, Reset::menu })
        {
            SCOPED_TRACE ((int) reset);
            float expected = 0.0f, value = 0.0f;
            QVXTestMessageThread::get().run ([&]
            {
                auto& container = row.of (dynamic_cast<TovrenAudioProcessorEditor&> (*editor).getView());
                auto& knob = container.getKnob();
                auto* parameter = container.getParameter();
                ASSERT_NE (parameter, nullptr);
                const auto& mapping = parameter->getCurrentMapping();
                expected = reset == Reset::menu ? parameter->getDefaultValue()
                                                : (float) mapping.range.convertTo0to1 (row.resetsToZero ? 0.0f : mapping.defaultValue);

                // Away from the value the reset sets, as the host's automation left it.
                parameter->setValueNotifyingHost (expected < 0.5f ? expected + 0.3f : expected - 0.3f);
                if (! knob.isEnabled())
                    return;
                host.clear();

                if (reset == Reset::menu)
                    QVXParameterOptionsPopupMenu (&container, true).handleChoice (QVXParameterOptionsPopupMenu::resetId);
                else
                    qvxClickThroughPeer (knob, reset == Reset::altClick ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys(),
                                         reset == Reset::doubleClick ? 2 : 1, time);

                value = parameter->getValue();
                ++resets;
            });

            EXPECT_TRUE (qvxEveryValueInOneGesture (host.heard)) << "heard " << host.heard;
            EXPECT_NEAR (value, expected, 1.0e-5f);
        }
    }
    processor->removeListener (&host);
    EXPECT_EQ (resets, 3 * (int) std::size (panelKnobs));
    QVXTestMessageThread::get().run ([&] { editor.reset(); });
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

TEST_F (QVXTovrenEditorTest, AChoiceAFullDiskKeptOutOfTheFileStaysThroughTheWindowOpeningAndIsStoredByTheNextWrite)
{
    // Tooltips switched off on a full disk (told, kept in use), while another instance stores a
    // choice of its own; then the window opens and reads the file.
    auto* settings = processor->getGlobalInfo();
    ASSERT_NE (settings, nullptr);
    const auto settingsFile = settings->getGlobalSettingsFile();
    {
        const QVXFileSizeLimit fullDisk (16);
        QVXTestMessageThread::get().run ([&] { settings->setSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, false); });
    }
    ASSERT_TRUE (settingsFile.loadFileAsString().contains ("TOOLTIP_STATE=\"1\""));
    auto second = makeProcessor();
    QVXTestMessageThread::get().run ([&] { second->getGlobalInfo()->setSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, 0); });

    QVXTestMessageThread::get().run ([&]
    {
        auto& editor = dynamic_cast<QVXEditorBase&> (*processor->createEditorIfNeeded());
        EXPECT_FALSE (editor.getTooltipWindow().areTooltipsEnabled());
        closeWindow (*processor);
    });
    EXPECT_FALSE (static_cast<bool> (settings->getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, true)));
    EXPECT_EQ (static_cast<int> (settings->getSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, -1)), 0);

    destroyOnMessageThread (second);

    // With room on the disk again, the next write stores the choice beside the other instance's.
    QVXTestMessageThread::get().run ([&] { settings->saveToDisk(); });
    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("TOOLTIP_STATE"), "0");
    EXPECT_EQ (xml->getStringAttribute ("FRAME_RATE_INDEX"), "0");
}

namespace
{
/** Where two state texts first part, with a little of each around it. */
std::string firstDifference (const juce::String& before, const juce::String& after)
{
    int at = 0;
    while (at < before.length() && at < after.length() && before[at] == after[at])
        ++at;
    const auto around = [at] (const juce::String& text) { return text.substring (juce::jmax (0, at - 80), at + 80); };
    return ("at " + juce::String (at) + ":\n before ..." + around (before) + "\n after  ..." + around (after)).toStdString();
}
} // namespace

TEST_F (QVXTovrenEditorTest, AProjectOfANewerVersionIsHandedBackAfterItsWindowWasOpenedShownAndPainted)
{
    const auto save = [this]
    {
        juce::MemoryBlock block;
        QVXTestMessageThread::get().run ([&] { processor->getStateInformation (block); });
        return block;
    };
    const auto textOf = [] (const juce::MemoryBlock& block)
    {
        return QVXHostStateFrame::read (block.getData(), (int) block.getSize()).value_or (juce::String());
    };
    auto* dryWet = processor->getParameters()[QVXTovrenNodeInfo::DryWet];

    // What a newer version saved: Dry/Wet at 0.23; this instance is elsewhere when it is restored.
    QVXTestMessageThread::get().run ([&] { dryWet->setValueNotifyingHost (0.23f); });
    juce::MemoryBlock newer;
    QVXHostStateFrame::write (textOf (save()).replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\""), newer);
    ASSERT_TRUE (textOf (newer).contains ("VERSION=\"2.0.0\""));
    QVXTestMessageThread::get().run ([&] { dryWet->setValueNotifyingHost (0.75f); });
    const auto own = save();
    QVXTestMessageThread::get().run ([&] { processor->setStateInformation (newer.getData(), (int) newer.getSize()); });
    ASSERT_NEAR (dryWet->getValue(), 0.75f, 1.0e-6f);
    ASSERT_EQ (save(), newer);

    // The user opens the window (to read why the project did not load), looks, and closes it: with the
    // transport stopped, then while audio plays. The host saves while it shows and after it closed.
    for (const auto playing : { false, true })
    {
        SCOPED_TRACE (playing ? "while audio plays" : "without audio");
        if (playing)
            startAudio();

        juce::AudioProcessorEditor* editor = nullptr;
        QVXTestMessageThread::get().run ([&] { editor = openWindow (*processor); });
        ASSERT_NE (dynamic_cast<TovrenAudioProcessorEditor*> (editor), nullptr);

        const auto before = blocks.load();
        ASSERT_TRUE (! playing || qvxWaitUntil ([&] { return blocks.load() > before + 20; }));
        QVXTestMessageThread::get().run ([&]
        {
            // Painted as the window shows it, through its peer, and each frame's own drawing.
            editor->repaint();
            if (auto* peer = editor->getPeer())
                peer->performAnyPendingRepaintsNow();
            frame (dynamic_cast<TovrenAudioProcessorEditor&> (*editor));
        });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());

        const auto whileShown = save();
        // On a failure, what changed in the instance's own state.
        EXPECT_TRUE (whileShown == newer) << firstDifference (textOf (own), textOf (whileShown));

        QVXTestMessageThread::get().run ([&] { closeWindow (*processor); });
        stopAudio();

        const auto afterwards = save();
        EXPECT_TRUE (afterwards == newer) << firstDifference (textOf (own), textOf (afterwards));
    }
    EXPECT_NEAR (dryWet->getValue(), 0.75f, 1.0e-6f);
}

TEST_F (QVXTovrenEditorTest, TheUsageSessionCountsTheTimeAndTheAudioWhileTheWindowIsOpen)
{
    QVXLoopbackHttpServer server;
    const std::string eventsPath = "/events/api/v2/events";
    server.setReply (eventsPath, QVXLoopbackHttpServer::Reply::text (200, "ok"));
    ASSERT_TRUE (qvxPointWebApiAt (server.getBaseUrl()));

    // An instance whose session reads a clock the test moves: a quarter of a second passes on it with
    // each quarter of a second of audio, whatever the machine's speed.
    QVXManualAnalyticsClock clock;
    QVXAnalyticsClock::setInstanceClock (&clock);
    auto instance = makeProcessor();
    QVXAnalyticsClock::setInstanceClock (nullptr);
    // Whatever the outcome: the window and the instance go on the message thread, and the web API
    // goes back to where nothing answers.
    const juce::ScopeGuard cleanUp { [&]
    {
        if (instance != nullptr)
            QVXTestMessageThread::get().run ([&] { closeWindow (*instance); });
        destroyOnMessageThread (instance);
        qvxRestoreLoopbackWebApi();
    } };
    auto* analytics = dynamic_cast<QVXAnalyticsManager*> (instance->getAnalyticsManagerInterface());
    ASSERT_NE (analytics, nullptr);
    QVXTestMessageThread::get().run ([&] { instance->prepareToPlay (48000.0, 256); });

    const auto play = [&] (int quarterSeconds)
    {
        auto block = makeNoise (240);
        for (int quarter = 0; quarter < quarterSeconds; ++quarter)
        {
            for (int i = 0; i < 50; ++i)   // 12000 samples
            {
                auto copy = block;
                hostBlock (*instance, copy);
            }

            // The manager's poll and the session's tick, as their timers run them once the time passed.
            QVXTestMessageThread::get().run ([&]
            {
                clock.advance (250);
                analytics->_collectPendingActivity();
                if (auto funnel = analytics->getSessionFunnel())
                    funnel->timerCallback();
            });
        }
    };

    // The window open, as a host opens it, for three seconds of audio; then closed for two more.
    // Halfway, a second editor of the instance comes and goes: the first one is still open.
    QVXTestMessageThread::get().run ([&] { openWindow (*instance); });
    play (6);
    QVXTestMessageThread::get().run ([&] { std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()).reset(); });
    play (6);
    QVXTestMessageThread::get().run ([&] { closeWindow (*instance); });
    play (8);

    // The instance goes: its session ends and reports.
    destroyOnMessageThread (instance);
    nlohmann::json end;
    const auto endArrived = [&]
    {
        for (const auto& request : server.getRequests())
        {
            const auto event = nlohmann::json::parse (request.body, nullptr, false);
            if (request.path == eventsPath && event.is_object() && event.value ("event_name", std::string()) == "v3_session_end")
                end = event["event_json"];
        }
        return end.is_object();
    };
    ASSERT_TRUE (qvxWaitUntil (endArrived)) << server.getRequests().size() << " requests, none the session's end";
    EXPECT_TRUE (QVXEventOutbox::getInstance().waitUntilIdle (10000));

    // The first quarter may pass before the session opens at the manager's own poll.
    EXPECT_GE (end["ui_open_duration_sec"].get<double>(), 2.75);
    EXPECT_LE (end["ui_open_duration_sec"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ (end["audio_generated_ui_open"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ (end["ui_closed_duration_sec"].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ (end["audio_generated_ui_closed"].get<double>(), 2.0);
    EXPECT_NEAR (end["ui_open_ratio"].get<double>(), 0.59, 0.015);   // 2.75 of 4.75 s, or 3 of 5
}

namespace
{
/** Counts the turns of the message loop while it runs: a message that posts itself again each time it
    is delivered, so that one always waits in the queue ahead of anything the message being handled
    posts. Two moments on the message thread with the same count came in one turn, with nothing posted
    in between delivered, however long a loaded machine took over them. */
class MessageLoopTurns : private juce::AsyncUpdater
{
public:
    /** Any thread. Counts from the next delivery on, or stops (one message may still come, counted). */
    void start() { counting = true; triggerAsyncUpdate(); }
    void stop() { counting = false; }
    /** Any thread; read on the message thread, the turn being handled. */
    int now() const noexcept { return turns.load(); }

private:
    void handleAsyncUpdate() override
    {
        ++turns;
        if (counting.load())
            triggerAsyncUpdate();
    }

    std::atomic<bool> counting { false };
    std::atomic<int> turns { 0 };
};

/** The host's side of what an instance reports besides its parameters: each report that its state
    changed, and those that came on another thread than the message thread; the parameter changes, and
    in which turn of the message loop the first report and the last end of a gesture that changed a
    parameter came since the test last forgot them. */
class StateChangeRecorder : public juce::AudioProcessorListener
{
public:
    explicit StateChangeRecorder (const MessageLoopTurns& turnsToRead) : turns (turnsToRead) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++parameterChanges;
        movedInGesture = true;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { movedInGesture = false; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread() && movedInGesture.load())
            gestureEndedInTurn = turns.now();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.nonParameterStateChanged)
            return;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
        else if (toldInTurn.load() < 0)
            toldInTurn = turns.now();
        ++changes;
    }

    /** Test thread, before an action: its report's turn and its gesture's end are recorded afresh. */
    void forgetTurns()
    {
        toldInTurn = -1;
        gestureEndedInTurn = -1;
    }

    std::atomic<int> changes { 0 }, offMessageThread { 0 }, parameterChanges { 0 };
    // The first report's turn; the last end of a gesture in which a parameter changed.
    std::atomic<int> toldInTurn { -1 }, gestureEndedInTurn { -1 };
    std::atomic<bool> movedInGesture { false };

private:
    const MessageLoopTurns& turns;
};

/** The turn of the message loop in which the first change came, since the test last forgot it, to what
    the host state holds besides the parameters: the nodes' property trees, the session tree (but for
    its "new" mark, which no user sets) and the processor settings. Made and destroyed on the message
    thread. */
class FirstStateChange : private juce::ValueTree::Listener
{
public:
    FirstStateChange (TovrenAudioProcessor& instance, const MessageLoopTurns& turnsToRead)
        : turns (turnsToRead)
    {
        for (auto* node : instance.getAudioGraphManagerInterface()->getNodeProcessors())
            trees.push_back (node->getPropertyTree());
        trees.push_back (instance.getSessionInfo()->tree);
        trees.push_back (instance.getProcessorSettings()->getSettingsTree());
        for (auto& tree : trees)
            tree.addListener (this);
    }

    ~FirstStateChange() override
    {
        for (auto& tree : trees)
            tree.removeListener (this);
    }

    /** Test thread, before an action. */
    void forget() { turn = -1; }

    std::atomic<int> turn { -1 };

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property != QVXSessionInfoDefines::IsNewSession)
            _changed();
    }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { _changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { _changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { _changed(); }

    void _changed()
    {
        auto none = -1;
        if (juce::MessageManager::existsAndIsCurrentThread())
            turn.compare_exchange_strong (none, turns.now());
    }

    const MessageLoopTurns& turns;
    std::vector<juce::ValueTree> trees;
};

/** Message thread. The pointer moved onto the centre of target, no button held, through its window's peer. */
void hoverThroughPeer (juce::Component& target, juce::int64& time)
{
    if (auto* peer = target.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat())),
                                juce::ModifierKeys(), 1.0f, 0.0f, time += 30);
}

/** Message thread. A left-button drag from the centre of target, upward by the given pixels in steps,
    through its window's peer. */
void dragUpThroughPeer (juce::Component& target, float pixels, juce::int64& time)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return;

    const auto start = peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat()));
    const auto send = [&] (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, 1.0f, 0.0f, time += 30);
    };
    const auto held = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);

    time += 1000;
    send (start, {});
    send (start, held);
    for (int step = 1; step <= 4; ++step)
        send (start - juce::Point<float> (0.0f, pixels * (float) step / 4.0f), held);
    send (start - juce::Point<float> (0.0f, pixels), {});
}

/** Message thread. The item of the menu (submenus searched) whose text is the given one; 0 when none. */
int findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().itemID != 0)
            return it.getItem().itemID;
    return 0;
}
} // namespace

namespace
{
std::string wrapperName (const testing::TestParamInfo<juce::AudioProcessor::WrapperType>& wrapper)
{
    return wrapper.param == juce::AudioProcessor::wrapperType_VST3 ? "VST3" : "LV2";
}
} // namespace

class QVXTovrenEditorHostDirtyTest : public QVXTovrenEditorTest,
                                     public testing::WithParamInterface<juce::AudioProcessor::WrapperType>
{
protected:
    void TearDown() override
    {
        turns.stop();
        QVXTestMessageThread::get().run ([this] { firstChange.reset(); });   // and the count's last message delivered
        if (processor != nullptr)
            processor->removeListener (&host);
        QVXTovrenEditorTest::TearDown();
    }

    /** The host listening to the instance, audio playing and the window open; the window's editor. */
    TovrenAudioProcessorEditor& listenPlayAndOpenWindow()
    {
        processor->addListener (&host);
        startAudio();
        juce::AudioProcessorEditor* window = nullptr;
        QVXTestMessageThread::get().run ([&]
        {
            firstChange = std::make_unique<FirstStateChange> (*processor, turns);
            window = openWindow (*processor);
        });
        return dynamic_cast<TovrenAudioProcessorEditor&> (*window);
    }

    /** Test thread. Runs what the user does (events: one action's, each through run) while the message
        loop's turns are counted, from before its first event until the host was told, or two turns
        after cause() (the turn of what the host must hear of; -1 until it came) passed without that,
        or a minute. A loaded machine makes turns late, never more of them: the host's report and the
        turn it came in are judged against the cause's turn, never against a clock. */
    void countTurnsThrough (const std::function<void()>& events, const std::function<int()>& cause)
    {
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        const auto toldBefore = host.changes.load();
        host.forgetTurns();
        firstChange->forget();
        turns.start();
        events();
        EXPECT_TRUE (qvxWaitUntil ([&]
        {
            return host.changes.load() > toldBefore || (cause() >= 0 && turns.now() > cause() + 1);
        }, 60000)) << "what the host is told of did not come";
        turns.stop();
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
    }

    MessageLoopTurns turns;
    StateChangeRecorder host { turns };
    std::unique_ptr<FirstStateChange> firstChange;   // message thread
};

TEST_P (QVXTovrenEditorHostDirtyTest, EveryChangeInTheWindowMarksTheProjectModifiedAndLookingOrTheHostsRestoreDoesNot)
{
    using namespace QVXTovrenNodeInfo;
    constexpr int phaserNodeId = 3;

    // The instance as the wrapper makes it.
    remakeProcessorAs (GetParam());
    if (HasFatalFailure())
        return;

    // Sub-presets to step through, browse, shuffle and initialise to, written by the product itself,
    // and two host states: the defaults, and one whose mode, cross-feedback and notches differ.
    juce::MemoryBlock defaults, changed;
    QVXTestMessageThread::get().run ([&]
    {
        auto& node = *processor->getAudioGraphManagerInterface()->getNodeProcessor (phaserNodeId);
        auto& actions = *processor->getPresetManagerInterface()->getSubPresetActions();
        auto tree = node.getPropertyTree();
        processor->getStateInformation (defaults);

        const std::pair<juce::File, int> subPresets[] {
            { QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("Factory").getChildFile ("Alpha.xml"), 2 },
            { QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile ("Factory").getChildFile ("Beta.xml"), 4 },
            { QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("DEFAULT.xml"), 1 },
        };
        for (const auto& [file, mode] : subPresets)
        {
            tree.setProperty (PhaserModePropertyIdentifier, mode, nullptr);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (QVXPresetFileWriter::makeSubPresetText (actions.getStandardSubPreset (phaserNodeId, file.getFileNameWithoutExtension()))));
        }

        tree.setProperty (PhaserModePropertyIdentifier, 5, nullptr);
        tree.setProperty (CrossFeedbackActivePropertyIdentifier, true, nullptr);
        tree.setProperty (NumberOfNotchesPropertyIdentifier, 9, nullptr);
        processor->getStateInformation (changed);
        processor->setStateInformation (defaults.getData(), (int) defaults.getSize());
    });

    // Opened, shown, painted and hovered all over while audio plays, and saved by the host, for 1.5 s.
    auto& editor = listenPlayAndOpenWindow();
    auto& view = editor.getView();
    auto& bar = dynamic_cast<QVXEffectPanelPresetBar&> (*view.getPresetBar());
    ASSERT_NE (editor.getPeer(), nullptr);

    auto time = juce::Time::currentTimeMillis();
    const auto lookedAtUntil = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    while (juce::Time::getMillisecondCounterHiRes() < lookedAtUntil)
    {
        QVXTestMessageThread::get().run ([&]
        {
            editor.repaint();
            editor.getPeer()->performAnyPendingRepaintsNow();
            frame (editor);
            std::function<void (juce::Component&)> hoverAll = [&] (juce::Component& component)
            {
                hoverThroughPeer (component, time);
                for (auto* child : component.getChildren())
                    hoverAll (*child);
            };
            hoverAll (view);
        });
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);   // from the test thread, as a host's saving thread
    }
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (host.changes.load(), 0) << "the window opened and looked at";

    // The host restores projects from a thread of its own, then holding the message thread's lock
    // there (as JUCE's Linux VST3 wrapper may: the restore then runs on that thread, and the window
    // follows later), then from the message thread.
    host.changes = 0;
    const auto restore = [&] (const juce::MemoryBlock& state) { processor->setStateInformation (state.getData(), (int) state.getSize()); };
    std::thread ([&] { restore (changed); }).join();
    std::thread ([&]
    {
        const juce::MessageManagerLock lock;
        restore (defaults);
    }).join();
    QVXTestMessageThread::get().run ([&]
    {
        EXPECT_EQ (view.getMode().getComboBox().getSelectedItemIndex(), 0) << "the window shows the restored state";
        restore (changed);
        EXPECT_EQ (view.getMode().getComboBox().getSelectedItemIndex(), 5) << "the window shows the restored state";
    });
    juce::Thread::sleep (1000);   // the second a change would have to reach the host in; nothing may
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (host.changes.load(), 0) << "the host's restores";

    // Each change of the user's, through the window as a pointer makes it (menus chosen as their
    // handlers receive the choice).
    auto& lfo = view.getLfoPanel();
    const auto choose = [&] (const juce::String& entry)
    {
        qvxClickThroughPeer (*bar.getSettingsButton(), {}, 1, time);
        auto& menu = *bar.getSettingsMenu();
        const auto id = findMenuItem (menu.getMenu(), entry);
        EXPECT_NE (id, 0) << entry;
        EXPECT_TRUE (menu.handleMenuResult (id)) << entry;
        juce::PopupMenu::dismissAllActiveMenus();
    };
    const auto click = [&] (juce::Component& target) { return [&target, &time] { qvxClickThroughPeer (target, {}, 1, time); }; };

    const std::pair<const char*, std::function<void()>> actions[] {
        { "mode: next arrow", click (view.getMode().getNextArrow()) },
        { "mode: previous arrow", click (view.getMode().getPreviousArrow()) },
        { "cross-feedback switch", click (view.getCrossFeedbackButton()) },
        { "LFO sync switch", click (lfo.getSyncButton()) },
        { "LFO snap switch", click (lfo.getSnapButton()) },
        { "stereo-random switch", click (lfo.getStereoRandomButton()) },
        { "input-send switch", click (view.getInputSendButton()) },
        { "limiter switch", click (view.getLimiterButton()) },
        { "notch count: a drag", [&] { dragUpThroughPeer (view.getNotches(), 40.0f, time); } },
        { "preset: next arrow", click (bar.getNextButton()) },
        { "preset: previous arrow", click (bar.getPreviousButton()) },
        { "preset browser", [&] {
              qvxClickThroughPeer (bar.getNameButton(), {}, 1, time);
              const auto browser = QVXEffectPanelPresetBar::buildBrowserMenu (*processor->getPresetManagerInterface()->getSubPresetActions(),
                                                                              "Tovren", bar.getCurrentSubPresetName());
              int beta = 0;
              for (const auto& [id, path] : browser.filesById)
                  if (path.endsWith ("Beta.xml"))
                      beta = id;
              EXPECT_NE (beta, 0);
              bar.handleBrowserMenuResult (browser, beta);
              juce::PopupMenu::dismissAllActiveMenus();
          } },
        { "shuffle icon", click (bar.getRandomButton()) },
        { "sub-preset: initialise", [&] { choose ("Initialize preset"); } },
        { "tempo scaling", [&] { choose ("2x"); } },
        { "preset save", [&] {
              bar.getSaveButton().chooseFileForTesting = [] (const juce::File& folder) { return folder.getChildFile ("Saved here.xml"); };
              qvxClickThroughPeer (bar.getSaveButton(), {}, 1, time);
          } },
        { "LFO bypass switch", click (lfo.getBypassButton()) },
    };

    for (const auto& action : actions)
    {
        const auto& act = action.second;   // a named reference: lambdas cannot capture a structured binding
        SCOPED_TRACE (action.first);
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        host.changes = 0;
        juce::String before, after;
        countTurnsThrough ([&]
        {
            QVXTestMessageThread::get().run ([&]
            {
                before = processor->createStateText();
                act();
            });
        }, [&] { return firstChange->turn.load(); });

        // Told in the turn of the message loop in which the action first changed a tree, which may come
        // turns after the pointer's event (a combo box applies its choice in a message of its own), and
        // on a loaded machine seconds after it.
        EXPECT_GE (firstChange->turn.load(), 0) << "the action changed no tree";
        if (host.changes.load() > 0)
            EXPECT_EQ (host.toldInTurn.load(), firstChange->turn.load()) << "the host was told turns after the first change";
        else
            ADD_FAILURE() << "no change reached the host";
        // The action changed what the project saves: it is the user's change the host must hear of.
        QVXTestMessageThread::get().run ([&] { after = processor->createStateText(); });
        EXPECT_NE (before, after);
    }
    EXPECT_TRUE (QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("Saved here.xml").existsAsFile());
    EXPECT_EQ (host.offMessageThread.load(), 0);

    QVXTestMessageThread::get().run ([&] { closeWindow (*processor); });
    stopAudio();
}

INSTANTIATE_TEST_SUITE_P (Wrappers, QVXTovrenEditorHostDirtyTest,
                          testing::Values (juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2),
                          wrapperName);

class QVXTovrenEditorParameterDirtyTest : public QVXTovrenEditorHostDirtyTest {};

TEST_P (QVXTovrenEditorParameterDirtyTest, EachGestureOnAParameterTellsAnLV2HostOnceAndTheHostsOwnChangesDoNot)
{
    // JUCE's LV2 wrapper passes a parameter on only as patch:Set, which a host may apply without marking
    // its project modified: under it, the end of each gesture in the window that changed a parameter is
    // told as a state change too, once. JUCE's VST3 wrapper passes the gesture on as the host's own edit,
    // which marks the project: nothing more is told there.
    const auto lv2 = GetParam() == juce::AudioProcessor::wrapperType_LV2;
    remakeProcessorAs (GetParam());
    if (HasFatalFailure())
        return;

    juce::MemoryBlock changed;
    QVXTestMessageThread::get().run ([&]
    {
        juce::MemoryBlock original;
        processor->getStateInformation (original);
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (1.0f - parameter->getValue());
        processor->getStateInformation (changed);
        processor->setStateInformation (original.getData(), (int) original.getSize());
    });

    auto& window = listenPlayAndOpenWindow();
    auto& view = window.getView();
    ASSERT_NE (window.getPeer(), nullptr);
    auto time = juce::Time::currentTimeMillis();

    // The host's own change, from a thread of its own as its automation and its restores come.
    const auto fromHostThread = [] (std::function<void()> change) { std::thread (std::move (change)).join(); };
    const auto awayFromItsDefault = [&] (QVXKnobContainer& container)
    {
        auto* parameter = container.getParameter();
        const auto target = parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        fromHostThread ([parameter, target] { parameter->setValueNotifyingHost (target); });
    };
    // The pointer's and the keyboard's events through the window's peer, each in a turn of the message
    // loop of its own, as the display's arrive.
    using Events = std::vector<std::function<void()>>;
    const auto pointer = [&] (juce::Component& target, std::function<juce::Point<float>()> at, bool held)
    {
        return [&target, at, held, &time]
        {
            auto* peer = target.getPeer();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (target.localPointToGlobal (at())),
                                    held ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                    1.0f, 0.0f, time += 30);
        };
    };
    const auto centreOf = [] (juce::Component& target) { return [&target] { return target.getLocalBounds().getCentre().toFloat(); }; };
    const auto clicks = [&] (juce::Component& target, int count)
    {
        Events events { pointer (target, centreOf (target), false) };
        for (int click = 0; click < count; ++click)
        {
            events.push_back (pointer (target, centreOf (target), true));
            events.push_back (pointer (target, centreOf (target), false));
        }
        return events;
    };
    const auto dragUp = [&] (juce::Component& target, std::function<juce::Point<float>()> from, float pixels)
    {
        auto start = std::make_shared<juce::Point<float>>();
        Events events { [start, from] { *start = from(); } };
        events.push_back (pointer (target, [start] { return *start; }, false));
        events.push_back (pointer (target, [start] { return *start; }, true));
        for (const auto step : { 1.0f, 2.0f, 3.0f, 4.0f })
            events.push_back (pointer (target, [start, pixels, step] { return *start - juce::Point<float> (0.0f, pixels * step / 4.0f); }, true));
        events.push_back (pointer (target, [start, pixels] { return *start - juce::Point<float> (0.0f, pixels); }, false));
        return events;
    };
    const auto wheel = [&] (juce::Component& target)
    {
        return Events { [&target, &time]
        {
            auto* peer = target.getPeer();
            juce::MouseWheelDetails details { 0.0f, 0.25f, false, false, false };
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat())),
                                    time += 30, details);
        } };
    };
    const auto type = [&] (QVXKnobContainer& container, const juce::String& text)
    {
        auto events = clicks (container.getNameLabel(), 1);   // a click opens the label's editor
        for (const auto key : text + "\n")
            events.push_back ([&container, key]
            {
                container.getPeer()->handleKeyPress (key == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress (key, {}, key));
            });
        return events;
    };

    struct Gesture
    {
        const char* name;
        bool inTheWindow;                   // on the message thread; else the host's, on a thread of its own
        bool changesTheState;
        std::function<void()> prepare;      // before the count starts
        Events events;
    };
    auto& notches = view.getNotchDisplay().getPad();
    auto* feedback = view.getFeedback().getParameter();
    const Gesture gestures[] {
        { "Feedback: a drag", true, true, {}, dragUp (view.getFeedback().getKnob(), centreOf (view.getFeedback().getKnob()), 40.0f) },
        { "Center: a wheel turn", true, true, {}, wheel (view.getCenter().getKnob()) },
        { "Bend: a double-click resets it", true, true, [&] { awayFromItsDefault (view.getBend()); }, clicks (view.getBend().getKnob(), 2) },
        { "Stereo: its menu's reset", true, true, [&] { awayFromItsDefault (view.getStereo()); },
          { [&] { QVXParameterOptionsPopupMenu (&view.getStereo(), true).handleChoice (QVXParameterOptionsPopupMenu::resetId); } } },
        { "Spread: a typed value", true, true, {}, type (view.getSpread(), "75") },
        { "the notch display's handle: a drag", true, true, {}, dragUp (notches, [&notches] { return notches.getHandleBounds().getCentre(); }, 30.0f) },
        { "Feedback: a click that moves nothing", true, false, {}, clicks (view.getFeedback().getKnob(), 1) },
        { "the host's automation", false, true, {}, { [feedback] { feedback->setValueNotifyingHost (0.25f); } } },
        { "the host's restore", false, true, {}, { [&] { processor->setStateInformation (changed.getData(), (int) changed.getSize()); } } },
    };

    int toldInAll = 0;
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        if (gesture.prepare)
            gesture.prepare();
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        const auto toldBefore = host.changes.load();
        host.parameterChanges = 0;

        juce::String before, after;
        QVXTestMessageThread::get().run ([&] { before = processor->createStateText(); });
        time += 1000;   // no earlier press joins these
        if (gesture.inTheWindow && gesture.changesTheState)
        {
            countTurnsThrough ([&]
            {
                for (const auto& event : gesture.events)
                    QVXTestMessageThread::get().run (event);
            }, [&] { return host.gestureEndedInTurn.load(); });
        }
        else
        {
            for (const auto& event : gesture.events)
            {
                if (gesture.inTheWindow)
                    QVXTestMessageThread::get().run (event);
                else
                    fromHostThread (event);
            }
        }

        // Told in the turn of the message loop in which the gesture ended, which may come turns after
        // its last event (JUCE's text field applies Return in a message of its own).
        const auto toldOnce = lv2 && gesture.inTheWindow && gesture.changesTheState;
        if (toldOnce)
        {
            EXPECT_GE (host.gestureEndedInTurn.load(), 0) << "no gesture ended";
            if (host.changes.load() > toldBefore)
                EXPECT_EQ (host.toldInTurn.load(), host.gestureEndedInTurn.load()) << "told turns after the gesture's end";
            else
                ADD_FAILURE() << "nothing told";
        }
        juce::Thread::sleep (250);   // and nothing more after it (the end of the test waits a second for all)
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        QVXTestMessageThread::get().run ([&] { after = processor->createStateText(); });

        EXPECT_EQ (before != after, gesture.changesTheState) << "what the project saves changed";
        if (gesture.inTheWindow && gesture.changesTheState)
        {
            EXPECT_GT (host.parameterChanges.load(), 0) << "the host heard no parameter change";
        }
        EXPECT_EQ (host.changes.load() - toldBefore, toldOnce ? 1 : 0) << "state changes told";
        toldInAll += toldOnce ? 1 : 0;
    }

    juce::Thread::sleep (1000);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (host.changes.load(), toldInAll) << "state changes told in all, a second after the last gesture";
    EXPECT_EQ (host.offMessageThread.load(), 0);

    QVXTestMessageThread::get().run ([&] { closeWindow (*processor); });
    stopAudio();
}

INSTANTIATE_TEST_SUITE_P (Wrappers, QVXTovrenEditorParameterDirtyTest,
                          testing::Values (juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2),
                          wrapperName);
