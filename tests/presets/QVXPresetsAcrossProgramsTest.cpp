// Two programs sharing one support folder: each is this test executable started again as a child
// (QVXChildTestProcess) running the DISABLED_ writer below, which saves sub-presets through the
// product's save path, and for the soak also chooses settings through an instance's QVXGlobalInfo.
//
// The soak runs for TOVREN_SOAK_SECONDS per program (2 by default, as in CI), e.g. for a minute:
//   TOVREN_SOAK_SECONDS=60 build/tests/presets/tovren_tests_presets --gtest_filter='*Soak*'
// and prints its figures: saves, settings chosen, reads, files checked, failures.

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXSafeText.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/platform/QVXPlatformFiles.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
constexpr int filesPerName = 8;

const char* const sideVariable = "TOVREN_TEST_WRITER_SIDE";
const char* const leastSavesVariable = "TOVREN_TEST_WRITER_LEAST_SAVES";
const char* const secondsVariable = "TOVREN_TEST_WRITER_SECONDS";
const char* const settingsVariable = "TOVREN_TEST_WRITER_SETTINGS";

int environmentNumber (const char* name, int fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && *value != 0 ? juce::String (value).getIntValue() : fallback;
}

juce::File subPresetFolder()
{
    return QVXFolderManager::getUserSubPresetsFolder ("Tovren");
}

/** The gate and progress marks of the two programs: empty files in a folder of their own. */
juce::File markFile (const juce::String& name)
{
    return QVXFolderManager::getRootFolder().getChildFile ("marks").getChildFile (name);
}

/** A file of the writer's own ("W0-3.xml") or one both programs write ("Shared-3.xml"). */
juce::File presetFile (const juce::String& prefix, int step)
{
    return subPresetFolder().getChildFile (prefix + "-" + juce::String (step % filesPerName) + ".xml");
}

/** A sub-preset whose length changes from save to save and which says who wrote it and how long
    its payload is, so a file cut, mixed or holding the other program's bytes shows. */
juce::ValueTree makeSubPreset (int side, int step)
{
    const auto payloadLength = (step * 131 + side * 977) % 6000;
    juce::ValueTree properties ("Node_Properties");
    properties.setProperty ("WRITER", side, nullptr)
              .setProperty ("STEP", step, nullptr)
              .setProperty ("LENGTH", payloadLength, nullptr)
              .setProperty ("PAYLOAD", juce::String::repeatedString (side == 0 ? "a" : "b", payloadLength), nullptr);
    juce::ValueTree tree ("QVXTovrenNode");
    tree.appendChild (properties, nullptr);
    return tree;
}

/** The writer of a whole sub-preset, or -1 when it did not parse or is not whole. */
int writerOfWholeSubPreset (const std::unique_ptr<juce::XmlElement>& xml)
{
    const auto* properties = xml != nullptr ? xml->getChildByName ("Node_Properties") : nullptr;

    if (properties == nullptr)
        return -1;

    const auto side = properties->getIntAttribute ("WRITER", -1);
    const auto payload = properties->getStringAttribute ("PAYLOAD");
    const bool whole = (side == 0 || side == 1)
                       && payload.length() == properties->getIntAttribute ("LENGTH", -1)
                       && payload.containsOnly (side == 0 ? "a" : "b");
    return whole ? side : -1;
}

int writerOfWholeSubPreset (const juce::File& file)
{
    return writerOfWholeSubPreset (QVXSafeText::parseXmlFile (file));
}

bool waitForFile (const juce::File& file, std::chrono::steady_clock::time_point deadline)
{
    while (! file.exists())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

struct Figures
{
    int saves = 0, refusedSaves = 0, settingsChosen = 0;
};

/** Starts the two writer programs on the parent's support folder, waits for them and adds up the
    figures they leave. False when a program failed or did not start. */
testing::AssertionResult runTwoWriterPrograms (int leastSaves, int seconds, bool withSettings, Figures& total)
{
    std::vector<std::unique_ptr<QVXChildTestProcess>> programs;

    for (int side = 0; side < 2; ++side)
        programs.push_back (std::make_unique<QVXChildTestProcess> (
            "QVXPresetsAcrossProgramsWriter.DISABLED_Program",
            std::map<std::string, std::string> { { sideVariable, std::to_string (side) },
                                                 { leastSavesVariable, std::to_string (leastSaves) },
                                                 { secondsVariable, std::to_string (seconds) },
                                                 { settingsVariable, withSettings ? "1" : "0" } }));

    auto result = testing::AssertionSuccess();

    for (int side = 0; side < 2; ++side)
    {
        if (const auto code = programs[(size_t) side]->waitForExitCode(); code != 0)
            result = testing::AssertionFailure() << "writer program " << side << " ended with " << code;

        juce::StringArray figures;
        figures.addTokens (markFile ("figures-" + juce::String (side)).loadFileAsString(), " ", {});
        total.saves += figures[0].getIntValue();
        total.refusedSaves += figures[1].getIntValue();
        total.settingsChosen += figures[2].getIntValue();
    }

    return result;
}

/** Every sub-preset file parses and is one writer's whole preset: each writer's own files its own. */
int countBadSubPresetFiles (int& filesChecked)
{
    int bad = 0;

    for (int index = 0; index < filesPerName; ++index)
    {
        for (int side = 0; side < 2; ++side)
        {
            ++filesChecked;
            if (writerOfWholeSubPreset (presetFile ("W" + juce::String (side), index)) != side)
                ADD_FAILURE() << "W" << side << "-" << index << ".xml: " << ++bad;
        }

        ++filesChecked;
        if (writerOfWholeSubPreset (presetFile ("Shared", index)) < 0)
            ADD_FAILURE() << "Shared-" << index << ".xml: " << ++bad;
    }

    // What is left beside the presets: only temporary files would be.
    const auto files = subPresetFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (files.size(), 3 * filesPerName) << "no temporary file is left";
    return bad;
}
} // namespace

class QVXPresetsAcrossProgramsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (markFile ("x").getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (subPresetFolder().isDirectory());
    }

    QVXTemporarySupportFolder support;   // its variable names the folder to the programs started
};

/** One of the two writer programs; runs only when started as one. Saves this program's own files and
    the shared ones in turn, beginning once both programs have come, and goes on until both have done
    their least saves and its seconds have passed. Leaves its figures in marks/figures-<side>. */
TEST (QVXPresetsAcrossProgramsWriter, DISABLED_Program)
{
    const auto side = environmentNumber (sideVariable, -1);
    ASSERT_TRUE (side == 0 || side == 1) << "started by hand: only the tests start this";
    const auto leastSaves = environmentNumber (leastSavesVariable, 0);
    const auto seconds = environmentNumber (secondsVariable, 0);
    const bool withSettings = environmentNumber (settingsVariable, 0) != 0;

    QVXTestProcessor processor;   // registers the product, which names the folders
    std::unique_ptr<QVXGlobalInfo> globalInfo;

    if (withSettings)
    {
        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            globalInfo = std::make_unique<QVXGlobalInfo> (&processor);
            processor.globalInfo = globalInfo.get();
        }));
    }

    using Clock = std::chrono::steady_clock;
    const auto hardDeadline = Clock::now() + std::chrono::seconds (seconds + 120);
    const auto mySide = juce::String (side), otherSide = juce::String (1 - side);

    // Both programs start saving together, however the machine schedules them.
    ASSERT_TRUE (markFile ("ready-" + mySide).create().wasOk());
    ASSERT_TRUE (waitForFile (markFile ("ready-" + otherSide), hardDeadline));
    const auto ownShareEnds = Clock::now() + std::chrono::seconds (seconds);

    Figures figures;
    bool shareDone = false;

    for (int step = 0;; ++step)
    {
        if (! shareDone && step >= leastSaves && Clock::now() >= ownShareEnds)
        {
            shareDone = true;
            ASSERT_TRUE (markFile ("done-" + mySide).create().wasOk());
        }

        // Past its share a program saves on until the other has done its own beside it.
        if (shareDone && (markFile ("done-" + otherSide).exists() || Clock::now() > hardDeadline))
            break;

        for (const auto& file : { presetFile ("W" + mySide, step), presetFile ("Shared", step) })
        {
            ++figures.saves;
            if (! QVXPresetFileWriter::writeSubPreset (makeSubPreset (side, step), file))
                ++figures.refusedSaves;
        }

        if (globalInfo != nullptr)
        {
            ASSERT_TRUE (qvxOnMessageThread ([&]
            {
                globalInfo->setSetting (QVXGlobalInfoDefines::FRAME_RATE_INDEX, step % 3);
                globalInfo->setSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, step % 2 == 0);
            }));
            figures.settingsChosen += 2;
        }
    }

    if (globalInfo != nullptr)
    {
        ASSERT_TRUE (qvxOnMessageThread ([&] { globalInfo.reset(); }));
    }

    EXPECT_EQ (figures.refusedSaves, 0);
    EXPECT_TRUE (markFile ("figures-" + mySide).replaceWithText (juce::String (figures.saves) + " " + juce::String (figures.refusedSaves)
                                                                 + " " + juce::String (figures.settingsChosen)));
}

TEST_F (QVXPresetsAcrossProgramsTest, TwoProgramsSavingSubPresetsIntoOneFolderKeepEveryFileWhole)
{
    Figures figures;
    EXPECT_TRUE (runTwoWriterPrograms (250, 0, false, figures));
    EXPECT_EQ (figures.refusedSaves, 0);
    EXPECT_GE (figures.saves, 2 * 2 * 250);

    int filesChecked = 0;
    EXPECT_EQ (countBadSubPresetFiles (filesChecked), 0);
}

/** The soak: two programs saving sub-presets and choosing settings for TOVREN_SOAK_SECONDS each,
    while a thread of this program reads every file they write. */
TEST_F (QVXPresetsAcrossProgramsTest, SoakTwoProgramsSavingAndChoosingSettingsBesideAReader)
{
    const auto seconds = std::max (1, environmentNumber ("TOVREN_SOAK_SECONDS", 2));
    const auto settingsFile = QVXFolderManager::getAppFolder().getChildFile ("global.settings");

    std::atomic<bool> writersDone { false };
    std::atomic<int> reads { 0 }, readFailures { 0 }, settingsMissing { 0 };

    std::thread reader ([&]
    {
        bool settingsSeen = false;

        for (int step = 0; ! writersDone.load(); ++step)
        {
            const auto file = step % 3 == 2 ? settingsFile
                                            : presetFile (step % 3 == 0 ? "Shared" : "W" + juce::String ((step / 3) % 2), step / 6);

            // Missing: a sub-preset not written yet. The settings file, once there, is always there: each
            // writer renames its new file over the old one in one step.
            const auto data = QVXPlatform::readWholeFile (file);
            if (! data.has_value())
            {
                if (file == settingsFile && settingsSeen)
                    ++settingsMissing;
                continue;
            }

            settingsSeen = settingsSeen || file == settingsFile;
            const auto xml = QVXSafeText::parseXml (QVXSafeText::fromBytes (data->getData(), data->getSize()).value_or (juce::String()));
            const bool whole = file == settingsFile ? xml != nullptr : writerOfWholeSubPreset (xml) >= 0;
            ++reads;
            if (! whole)
                ++readFailures;
        }
    });

    Figures figures;
    const auto programsOk = runTwoWriterPrograms (0, seconds, true, figures);
    writersDone = true;
    reader.join();
    EXPECT_TRUE (programsOk);

    int filesChecked = 0;
    auto failures = countBadSubPresetFiles (filesChecked) + readFailures.load() + settingsMissing.load() + figures.refusedSaves;

    ++filesChecked;
    if (QVXSafeText::parseXmlFile (settingsFile) == nullptr)
        ADD_FAILURE() << "global.settings: " << ++failures;

    std::printf ("soak, %d s per program: saves %d (refused %d), settings chosen %d, reads %d (not whole %d), "
                 "settings file missing at a read %d, files checked %d, failures %d\n",
                 seconds, figures.saves, figures.refusedSaves, figures.settingsChosen, reads.load(),
                 readFailures.load(), settingsMissing.load(), filesChecked, failures);

    EXPECT_EQ (readFailures.load(), 0);
    EXPECT_EQ (settingsMissing.load(), 0);
    EXPECT_GT (reads.load(), 0);
}
