#include "product/TovrenAudioProcessorEditor.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "product/QVXTovrenNotchDisplay.h"
#include "product/QVXTovrenView.h"
#include "tests/processor/QVXProcessorFixture.h"

#include <atomic>
#include <thread>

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

TEST_F (QVXTovrenEditorTest, ReleasingAndRepreparingWhileThePanelShowsDoesNotCrash)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    QVXTestMessageThread::get().run ([&] { editor.reset (processor->createEditor()); });
    startAudio();

    for (int round = 0; round < 2; ++round)
    {
        // A host releasing from its own thread, then preparing again.
        stopAudio();
        std::thread host ([this] { processor->releaseResources(); });
        for (int i = 0; i < 3; ++i)
            QVXTestMessageThread::get().run ([&] { frame (dynamic_cast<TovrenAudioProcessorEditor&> (*editor)); });
        host.join();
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
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    startAudio();
    const auto before = blocks.load();
    ASSERT_TRUE (qvxWaitUntil ([&] { return blocks.load() > before + 50; }));
    QVXTestMessageThread::get().run ([&]
    {
        auto& product = dynamic_cast<TovrenAudioProcessorEditor&> (*editor);
        auto& knob = product.getView().getFeedback().getKnob();
        EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), 0.8, 0.01);

        product.setSize (juce::roundToInt (746 * 1.5), juce::roundToInt (431 * 1.5));
        const auto image = frame (product);
        EXPECT_EQ (image.getWidth(), 1119);
        save (image, "tovren_editor_1.5.png");
        editor.reset();
    });
    stopAudio();
}
