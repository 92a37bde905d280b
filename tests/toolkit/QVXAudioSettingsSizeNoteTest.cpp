#include "framework/ui/toolkit/QVXAudioSettingsSizeNote.h"

#include "framework/platform/QVXStallSafeAudioDevice.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "tests/support/QVXMockAudioDevice.h"
#include "tests/support/QVXTestMessageThread.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
constexpr int chosenBlock = 256;

/** JUCE's buffer-size box in the component's selector, found by the label JUCE attaches to it. */
juce::ComboBox* bufferSizeBox (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Audio buffer size:")
            if (auto* box = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()))
                return box;

        if (auto* box = bufferSizeBox (*child))
            return box;
    }

    return nullptr;
}

/** Whether the box's label draws its text whole, unsquashed. */
bool fitsItsBox (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getFont().getStringWidthFloat (label->getText())
                   <= static_cast<float> (label->getWidth() - label->getBorderSize().getLeftAndRight());

    return false;
}

/** Runs its function on the message thread as it goes out of scope, however the test ends. */
struct AtEndOnMessageThread
{
    std::function<void()> fn;
    ~AtEndOnMessageThread() { qvxOnMessageThread (fn); }
};

/** What the open dialog shows, read on the message thread. */
struct Shown
{
    juce::String text;
    int selectedId = 0, contentWidth = 0, sizeInUse = 0;
    bool fits = false, onTheDisplay = false, measured = false;
};
} // namespace

// The device runs with longer periods than the blocks the user chose (its sound server's, which it
// measures, whether its blocks grew for it or hold it; or a size it took as it refused the chosen
// one at its open): the open audio settings tell the figure that sets the latency, and its time,
// beside the choice, whole, also after JUCE's selector built its boxes anew; once it runs at the
// choice again, JUCE's own text is back, the dialog as wide as before. The box's choice and the
// stored setup stay the user's.
TEST (QVXAudioSettingsSizeNoteTest, TellsTheSizeTheDeviceRunsAtBesideTheChoiceUntilItRunsAtTheChoiceAgain)
{
    struct Case
    {
        const char* name;
        int serverPeriod, smallestBlock;
        const char* why;
        int told;   // the figure, within a period's jitter (a loaded machine measures a little long)
    };

    for (const auto& c : { Case { "grown for a period of 4096, which it measures", 4096, 0, " for its period", 4096 },
                           Case { "a period of 512, which its blocks hold", 2 * chosenBlock, 0, " for its period", 2 * chosenBlock },
                           Case { "the chosen size refused", 0, 2 * chosenBlock, ", as it refuses 256", 2 * chosenBlock } })
    {
        SCOPED_TRACE (c.name);
        const auto controls = std::make_shared<QVXMockAudioControls>();
        controls->blockIntervalUs = 333;   // real time at 48 kHz
        QVXMockAudioDeviceManager manager ([&] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (new QVXMockAudioDeviceType ("Mock", controls));
        });
        juce::StringArray reported;   // message thread, then read once it is done
        std::unique_ptr<QVXAudioSettingsSizeNote> note;
        juce::Component::SafePointer<juce::DialogWindow> dialog;
        QVXStallSafeAudioDevice* device = nullptr;
        std::unique_ptr<juce::XmlElement> choice;
        const AtEndOnMessageThread closeAll { [&]
        {
            note.reset();
            delete dialog.getComponent();
            manager.closeAudioDevice();
        } };

        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
            controls->smallestBlock = c.smallestBlock;
            ASSERT_TRUE (QVXStallSafeAudioDeviceType::makeStallSafe (manager, "Mock", nullptr,
                                                                     [&] (const juce::String& line) { reported.add (line); }));
            auto setup = manager.getAudioDeviceSetup();
            setup.bufferSize = chosenBlock;
            setup.sampleRate = 48000.0;
            ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());   // the user's choice
            choice = manager.createStateXml();
            device = dynamic_cast<QVXStallSafeAudioDevice*> (manager.getCurrentAudioDevice());
            ASSERT_NE (device, nullptr);

            // As JUCE's standalone holder shows its audio settings.
            juce::DialogWindow::LaunchOptions options;
            auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (manager, 0, 2, 0, 2, true, false, true, false);
            selector->setSize (500, 550);
            options.content.setOwned (selector.release());
            options.dialogTitle = "Audio/MIDI Settings";
            options.useNativeTitleBar = true;
            options.resizable = false;
            dialog = options.launchAsync();
            ASSERT_NE (dialog, nullptr);
            note = std::make_unique<QVXAudioSettingsSizeNote> (manager);
        }));

        const auto shown = [&]
        {
            Shown now;
            qvxOnMessageThread ([&]
            {
                if (dialog == nullptr)
                    return;

                if (auto* box = bufferSizeBox (*dialog))
                {
                    now.text = box->getText();
                    now.selectedId = box->getSelectedId();
                    now.fits = fitsItsBox (*box);
                }

                now.contentWidth = dialog->getContentComponent()->getWidth();
                now.sizeInUse = device->getSizeInUse();
                now.measured = device->getSizeCause() == QVXStallSafeAudioDevice::SizeCause::measured;
                const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (dialog->getScreenBounds());
                now.onTheDisplay = display != nullptr && display->totalArea.contains (dialog->getScreenBounds());
            });
            return now;
        };

        const auto plain = juce::String (chosenBlock) + " samples (5.3 ms)";
        // A period measured is told as about so many samples.
        const auto notedFor = [&] (const Shown& now)
        {
            return plain + "; the device runs at " + (now.measured ? "about " : "") + juce::String (now.sizeInUse) + " ("
                   + juce::String (1000.0 * now.sizeInUse / 48000.0, 1) + " ms)" + c.why;
        };
        const auto isNoted = [&] (const Shown& now)
        {
            return std::abs (now.sizeInUse - c.told) <= c.told * QVXStallSafeAudioDevice::periodJitter && now.text == notedFor (now);
        };
        const auto before = shown();

        controls->serverPeriod = c.serverPeriod;
        ASSERT_TRUE (qvxWaitUntil ([&] { return isNoted (shown()); }, 20000)) << shown().text;
        auto noted = shown();
        EXPECT_TRUE (noted.fits) << "the text is squashed or cut";
        EXPECT_TRUE (noted.onTheDisplay);
        EXPECT_EQ (noted.selectedId, chosenBlock);

        // JUCE's selector builds its boxes anew at every change of the device manager.
        ASSERT_TRUE (qvxOnMessageThread ([&] { manager.sendChangeMessage(); }));
        QVXTestMessageThread::get().flush();
        EXPECT_TRUE (qvxWaitUntil ([&] { return isNoted (shown()); }, 2 * QVXAudioSettingsSizeNote::checkMs + 1000))
            << shown().text;

        controls->serverPeriod = 0;
        controls->smallestBlock = 0;
        ASSERT_TRUE (qvxWaitUntil ([&] { return shown().text == plain; }, 20000))
            << shown().text << "\n" << reported.joinIntoString ("\n");
        // JUCE's own text is also what a box the selector has just built anew shows, before the note's
        // next look gives the dialog its width back.
        EXPECT_TRUE (qvxWaitUntil ([&] { return shown().contentWidth == before.contentWidth; }, 2 * QVXAudioSettingsSizeNote::checkMs + 1000))
            << "the dialog kept the width the note gave it: " << shown().contentWidth << ", not " << before.contentWidth;
        const auto back = shown();
        EXPECT_EQ (back.text, plain);
        EXPECT_EQ (back.selectedId, chosenBlock);
        EXPECT_TRUE (back.fits);

        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            EXPECT_EQ (device->getInnerBlockSize(), chosenBlock);
            EXPECT_TRUE (manager.createStateXml()->isEquivalentTo (choice.get(), false)) << "the device's size was stored as the user's";
        }));
    }
}
