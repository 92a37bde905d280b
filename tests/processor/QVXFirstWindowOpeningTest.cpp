// The first opening of the window in a process while the host plays. JUCE makes its desktop at the
// latest there, and making it asks gsettings (and dconf, where installed) for the desktop's scale and
// theme, each in a child process of its own. A fork write-protects every page of the process for the
// copy, so each page the audio thread writes afterwards faults once, and a fault waits while a fork
// holds the process's memory map. The check runs in a process of its own, where the desktop is not
// made yet, on a virtual display with a window manager, with the processor made and prepared on a
// host thread while JUCE's message thread runs apart, as the LV2 and VST3 wrappers run them on Linux.
// Through the first window opening, a preset load that prepares the processor again (at 4x
// oversampling), the save dialog, the user's folder shown and the playing after them: no fork while
// the audio plays, and no page fault inside the audio calls once the first second and a first run of
// each path have passed. Allocations get pages fresh from the system, so a buffer the prepare leaves
// unwritten faults where the audio thread first writes it. Fault counts are counts: a busy machine
// changes none of them.

#include "tests/support/QVXProcessorFixture.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "framework/ui/views/QVXTopBarSaveButton.h"
#include "product/QVXTovrenView.h"
#include "product/TovrenAudioProcessorEditor.h"
#include "tests/support/QVXButtonTestHelpers.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXPageFaults.h"
#include "tests/support/QVXSanitizers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include <pthread.h>

namespace
{
const char* const childRoleVariable = "QVX_TEST_FIRST_WINDOW_CHILD";
const char* const openedNoteVariable = "QVX_TEST_OPENED_NOTE";   // where the stand-in xdg-open writes

std::atomic<bool> audioPlaying { false };
std::atomic<int> forksBeforeAudio { 0 }, forksWhileAudio { 0 };

void noteFork()
{
    (audioPlaying.load() ? forksWhileAudio : forksBeforeAudio).fetch_add (1);
}

/** The states a preset load in the window puts back: the processor's own at the start, and two with
    another value at 2x and at 4x oversampling, which prepare the processor again. */
struct Presets
{
    juce::ValueTree initial, doubled, oversampled;
};

Presets makePresets (TovrenAudioProcessor& processor)
{
    const auto read = [&processor]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto text = QVXHostStateFrame::read (state.getData(), (int) state.getSize());
        return juce::ValueTree::fromXml (text.value_or (juce::String()));
    };

    Presets presets;
    QVXTestMessageThread::get().run ([&]
    {
        auto& settings = processor.getProcessorSettings()->getSettingsTree();
        presets.initial = read();
        processor.getParameters()[2]->setValueNotifyingHost (0.3f);
        settings.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 1, nullptr);
        presets.doubled = read();
        settings.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 2, nullptr);
        presets.oversampled = read();
        settings.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 0, nullptr);
    });
    return presets;
}

void loadInTheWindow (TovrenAudioProcessor& processor, const juce::ValueTree& preset)
{
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        processor.getPresetManagerInterface()->getPresetActions()->setCurrentPresetData (preset, false, {}, "Loaded", "NA", "User");
    }));
}
} // namespace

TEST (QVXFirstWindowOpeningTest, NothingForksAndNoPageFaultsOnTheAudioThreadThroughTheFirstWindowOpening)
{
    for (const auto* tool : { "/usr/bin/Xvfb", "/usr/bin/xauth", "/usr/bin/openbox" })
        if (! juce::File (tool).existsAsFile())
            GTEST_SKIP() << tool << " is not installed: the window needs a virtual display with a window manager";

    if (! juce::File ("/usr/bin/gsettings").existsAsFile())
        std::cout << "[ note ] /usr/bin/gsettings is not installed: JUCE's desktop forks nothing for it here\n";

    // A home of the child's own: nothing it runs reads or writes the user's. On its PATH first, an
    // xdg-open that only notes what it was asked to open.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("first-window-home", {}, false);
    const auto bin = home.getChildFile ("bin");
    const auto opened = home.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory());
    ASSERT_TRUE (bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\necho \"$1\" > \"$" + juce::String (openedNoteVariable) + "\"\n",
                                                                          false, false, "\n"));
    ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (true));

    // openbox sets the work area JUCE reads the displays' scales under; the child waits for it (10 s at
    // most: without it JUCE only asks for the theme).
    const std::vector<std::string> launcher {
        "/bin/bash", TOVREN_VIRTUAL_DISPLAY_SCRIPT, "/bin/sh", "-c",
        "/usr/bin/openbox > /dev/null 2>&1 &"
        " for i in $(seq 100); do xprop -root _NET_WORKAREA 2> /dev/null | grep -q = && break; sleep 0.1; done;"
        " exec \"$@\"",
        "sh"
    };
    const std::map<std::string, std::string> variables {
        { childRoleVariable, "1" }, { "HOME", home.getFullPathName().toStdString() },
        { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() },
        { "XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toStdString() },
        { "PATH", bin.getFullPathName().toStdString() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString() },
        { openedNoteVariable, opened.getFullPathName().toStdString() },
        // glibc's allocator gives every block of a page or more pages of its own, fresh from the
        // system, and hands back what is freed: a buffer the prepare leaves unwritten is then never
        // one written before, whatever the allocator's history (the sanitizers' allocators ignore it).
        { "GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=0:glibc.malloc.top_pad=0" }
    };

    QVXChildTestProcess child ("QVXFirstWindowOpeningTest.DISABLED_ChildPlaysThroughTheFirstWindowOpening", variables, launcher);
    ASSERT_TRUE (child.isRunning());
    const auto exitCode = child.waitForExitCode();
    home.deleteRecursively();

    if (exitCode == 125)
        GTEST_SKIP() << "no virtual display could be started (its launcher said why above)";
    EXPECT_EQ (exitCode, 0) << "the child's failures are above";
}

TEST (QVXFirstWindowOpeningTest, DISABLED_ChildPlaysThroughTheFirstWindowOpening)
{
    if (std::getenv (childRoleVariable) == nullptr)
        GTEST_SKIP() << "the child of NothingForksAndNoPageFaultsOnTheAudioThreadThroughTheFirstWindowOpening";

    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int maximumBlockSize = 4096;   // as LV2 hosts announce it (Ardour 8192); a block that long now and then
    constexpr double playedAfterTheLoad = 6.0;   // three pages of each LFO ring at 4x, were they written first here

    ASSERT_EQ (::pthread_atfork (noteFork, nullptr, nullptr), 0);
    QVXTemporarySupportFolder supportFolder;
    QVXTestMessageThread::get();   // JUCE's message thread, apart from the host's threads

    // The host's thread makes and prepares the processor, as JUCE's LV2 wrapper does.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<TovrenAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    const auto presets = makePresets (*processor);
    ASSERT_TRUE (presets.initial.isValid() && presets.doubled.isValid() && presets.oversampled.isValid());
    processor->setRateAndBufferSizeDetails (rate, maximumBlockSize);
    processor->prepareToPlay (rate, maximumBlockSize);

    struct Fault
    {
        double second;
        long faults;
    };
    std::vector<Fault> firstFaults;
    firstFaults.reserve (24);
    long faults = 0, warmUpFaults = 0;
    std::atomic<bool> counting { false }, stop { false };
    std::atomic<juce::int64> played { 0 };
    std::atomic<float> peak { 0.0f };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> noise (2, 4096);
        juce::Random random (1234);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        juce::AudioBuffer<float> buffer (2, maximumBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);   // as JUCE's LV2 wrapper reserves it
        auto due = std::chrono::steady_clock::now();
        audioPlaying.store (true);
        juce::int64 position = 0;

        // What a host sends besides 64-sample blocks of noise: now and then a block of the announced
        // maximum, a note, a burst of controller changes that fills the plug-in's MIDI room, and a
        // run of blocks its own bypass switch hands to the plug-in's bypass.
        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
        {
            const auto length = i % 100 == 99 ? maximumBlockSize : blockSize;
            const auto bypassed = i % 300 >= 50 && i % 300 < 60;
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);
            for (int channel = 0; channel < 2; ++channel)
                for (int start = 0; start < length; start += blockSize)
                    block.copyFrom (channel, start, noise, channel, (start + i * blockSize) % (4096 - blockSize), blockSize);
            midi.clear();
            if (i % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), 0);
            // Warming up, the bursts run the same code within the first page of each MIDI reserve;
            // counted, they fill the plug-in's room, so a page of a reserve is written first there.
            const auto burst = counting.load (std::memory_order_acquire) ? 500 : 200;
            if (i % 300 == 150)
                for (int event = 0; event < burst; ++event)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + event % 100, event % 128), event % length);

            const auto faulted = qvxPlayCountingPageFaults (*processor, block, midi, bypassed);

            if (! counting.load (std::memory_order_acquire))
            {
                warmUpFaults += faulted;
            }
            else if (faulted > 0)
            {
                faults += faulted;
                if (firstFaults.size() < firstFaults.capacity())
                    firstFaults.push_back ({ (double) position / rate, faulted });
            }

            peak.store (juce::jmax (peak.load (std::memory_order_relaxed), block.getMagnitude (0, length)), std::memory_order_relaxed);
            position += length;
            played.store (position, std::memory_order_release);
            due += std::chrono::nanoseconds ((long long) (1.0e9 * length / rate));
            std::this_thread::sleep_until (due);
        }
    });

    // Steps go by the audio played, not by the clock: a slow build plays slower than real time.
    const auto playOn = [&] (double seconds)
    {
        const auto target = played.load() + (juce::int64) (seconds * rate);
        return qvxWaitUntil ([&] { return played.load (std::memory_order_acquire) >= target; }, 600000);
    };

    // Not counted: the first second, and a first run of every path the counted part takes (a load to
    // 2x oversampling, the host's bypass and MIDI there, the load back), which maps the code's pages
    // in: a sanitizer's build has too much code for the kernel to map around the first pages it runs.
    // The counted load goes to 4x, so what it prepares is new, and larger than anything before.
    EXPECT_TRUE (playOn (0.5));
    loadInTheWindow (*processor, presets.doubled);
    EXPECT_TRUE (playOn (1.0));
    loadInTheWindow (*processor, presets.initial);
    EXPECT_TRUE (playOn (1.0));
    counting.store (true, std::memory_order_release);
    EXPECT_TRUE (playOn (0.5));

    // The first window opening, as a host opens the plug-in's window.
    juce::AudioProcessorEditor* editor = nullptr;
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        editor = processor->createEditorIfNeeded();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
    }));
    EXPECT_TRUE (playOn (1.0));
    bool shown = false;
    QVXTestMessageThread::get().run ([&] { shown = editor != nullptr && editor->isShowing() && editor->getPeer() != nullptr; });
    EXPECT_TRUE (shown) << "the window did not open";

    // A preset load in the window: its fade, and a new preparation at 4x oversampling.
    loadInTheWindow (*processor, presets.oversampled);
    EXPECT_TRUE (playOn (1.0));

    // What the window starts outside the plug-in, while the audio plays: the save dialog, and the
    // user's folder shown in the file manager.
    const auto folder = QVXFolderManager::getUserSubPresetsFolder ("Tovren");
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        auto& view = dynamic_cast<TovrenAudioProcessorEditor&> (*editor).getView();
        auto& save = dynamic_cast<QVXEffectPanelPresetBar&> (*view.getPresetBar()).getSaveButton();
        save.mouseDown (QVXButtonTestHelpers::press (save));
        EXPECT_TRUE (QVXPlatform::revealInFileBrowser (folder));
    }));
    const juce::File opened (juce::String (std::getenv (openedNoteVariable)));
    EXPECT_TRUE (qvxWaitUntil ([&] { return opened.loadFileAsString().trim() == folder.getFullPathName(); }, 60000))
        << "xdg-open was not asked to open " << folder.getFullPathName() << ": " << opened.loadFileAsString();
    EXPECT_TRUE (playOn (1.0));
    int dialogs = 0;
    QVXTestMessageThread::get().run ([&]
    {
        dialogs = juce::ModalComponentManager::getInstance()->getNumModalComponents();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    });
    EXPECT_EQ (dialogs, 1) << "the save dialog did not open";

    EXPECT_TRUE (playOn (playedAfterTheLoad));
    stop.store (true);
    audio.join();
    audioPlaying.store (false);

    QVXTestMessageThread::get().run ([&]
    {
        if (auto* active = processor->getActiveEditor())
        {
            processor->editorBeingDeleted (active);
            delete active;
        }
    });
    processor.reset();   // on the host's thread, as the wrappers destroy it

    std::cout << "[ figures ] forks before the audio played: " << forksBeforeAudio.load() << ", while it played: "
              << forksWhileAudio.load() << "; page faults in the audio calls while warming up: " << warmUpFaults
              << ", counted: " << faults << " in " << (double) played.load() / rate << " s played\n";

    EXPECT_EQ (forksWhileAudio.load(), 0) << "a fork while the audio played";
    // Where gsettings is installed, making the desktop forks it: made before the audio, as it must be.
    if (juce::File ("/usr/bin/gsettings").existsAsFile())
    {
        EXPECT_GT (forksBeforeAudio.load(), 0) << "JUCE's desktop was not made before the audio played";
    }
    // ThreadSanitizer's runtime faults inside the audio calls on its own account: the shadow of a table
    // first read, its vector clocks, its internal copies (measured: 1 to 3 counted in each of six
    // runs, several hundred while warming up). A fork's faults are dozens; its own stay a few.
   #if QVX_THREAD_SANITIZER
    constexpr long faultsAllowed = 10;
   #else
    constexpr long faultsAllowed = 0;
   #endif
    juce::String where;
    for (const auto& fault : firstFaults)
        where << juce::String (fault.faults) << " at " << juce::String (fault.second, 3) << " s; ";
    EXPECT_LE (faults, faultsAllowed) << "page faults inside the audio calls, the first ones: " << where;
    EXPECT_GT (peak.load(), 0.01f) << "the effect did not sound";
}
