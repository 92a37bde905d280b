/*
 * Checks how sub-preset text is built and how a preset file is replaced on disk. Every test starts
 * with a folder holding one file with the text "old", so a later read tells a kept file from a
 * replaced one. Counting the folder's entries then shows whether a save left anything behind. The
 * last test runs two saving threads against the same folder and inspects the files once both have
 * ended.
 */
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTemporarySupportFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

class QVXPresetFileWriterTest : public testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a half-made
    // folder.
    void SetUp() override
    {
        folder = supportFolder.getRoot().getChildFile ("Presets");
        ASSERT_TRUE (folder.createDirectory());
        target = folder.getChildFile ("Keep.xml");
        ASSERT_TRUE (target.replaceWithText ("old"));
    }

    // Counts folders as well as files, but does not descend: a file inside a subfolder adds
    // nothing.
    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    QVXTemporarySupportFolder supportFolder;
    juce::File folder, target;
};

TEST_F (QVXPresetFileWriterTest, SubPresetTextCarriesTheProductAndVersionInTheSaveFormat)
{
    juce::ValueTree tree ("QVXTovrenNode");
    tree.appendChild (juce::ValueTree ("Node_Properties").setProperty ("Notches", 9, nullptr), nullptr);

    const auto text = QVXPresetFileWriter::makeSubPresetText (tree);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto* meta = xml->getChildByName ("Meta");
    ASSERT_NE (meta, nullptr);
    EXPECT_EQ (meta->getStringAttribute ("PRODUCT_ID"), "tovren");
    EXPECT_EQ (meta->getStringAttribute ("VERSION"), QVXCurrentPresetInfo::getProductVersion());

    // An invalid tree gives empty text, and saving one is refused before the existing file is
    // touched.
    EXPECT_TRUE (QVXPresetFileWriter::makeSubPresetText ({}).isEmpty());
    EXPECT_FALSE (QVXPresetFileWriter::writeSubPreset ({}, target));
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (QVXPresetFileWriterTest, ReplacesTheFileWholeAndLeavesNothingBeside)
{
    // The text is not well-formed XML, as text follows the root element; the writer must store it
    // as given, line break included.
    const auto text = juce::String ("<new/>\r\n") + juce::String::repeatedString ("x", 40000);   // beyond the stream's buffer
    ASSERT_TRUE (QVXPresetFileWriter::writeReplacing (target, text));
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (filesInFolder(), 1);
}

TEST_F (QVXPresetFileWriterTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    {
        // The disk fills up in the middle of the write.
        const QVXFileSizeLimit fullDisk (8);
        // The text has 39 characters against a limit of 8. The inner block ends the limit's
        // lifetime before the checks and the later writes.
        EXPECT_FALSE (QVXPresetFileWriter::writeReplacing (target, "<a preset longer than the disk's room/>"));
    }
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (filesInFolder(), 1);

    // A rename the system refuses (the target is a folder holding a file): untouched, no temporary.
    const auto blocked = folder.getChildFile ("Blocked.xml");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (QVXPresetFileWriter::writeReplacing (blocked, "<new/>"));
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");
    // Keep.xml and the folder Blocked.xml; "inside" lies one level down and is not counted.
    EXPECT_EQ (filesInFolder(), 2);

    // A folder that does not exist: nothing is created.
    EXPECT_FALSE (QVXPresetFileWriter::writeReplacing (folder.getChildFile ("Gone/x.xml"), "<new/>"));
    EXPECT_FALSE (folder.getChildFile ("Gone").exists());
}

TEST_F (QVXPresetFileWriterTest, TwoThreadsReplacingFilesInOneFolderEachLeaveTheirOwnWholeText)
{
    constexpr int savesEach = 1000;
    constexpr int filesEach = 8;
    QVXOverlap overlap ({ savesEach, savesEach });
    // Each thread raises only its own element, and the sum is read after the joins, so no atomic
    // is needed.
    std::array<int, 2> refused {};

    const auto fileOf = [this] (int writer, int step)
    {
        // Names repeat every eight steps, so step 11 of writer 0 replaces W0-3.xml again.
        return folder.getChildFile ("W" + juce::String (writer) + "-" + juce::String (step % filesEach) + ".xml");
    };

    // Lengths differ from save to save, so a file holding the other writer's bytes or two saves mixed
    // does not parse or names the wrong writer.
    const auto textOf = [] (int writer, int step)
    {
        // Step 1 pads with 37 characters, step 100 with 3700 % 3000 = 700.
        return "<Save WRITER=\"" + juce::String (writer) + "\" STEP=\"" + juce::String (step) + "\">"
               + juce::String::repeatedString ("x", (step * 37) % 3000) + "</Save>";
    };

    std::vector<std::thread> writers;

    // The writer number is captured by value because the loop variable changes while the threads
    // run; everything else is shared by reference and outlives them through the joins.
    for (int writer = 0; writer < 2; ++writer)
        writers.emplace_back ([&, writer]
        {
            while (overlap.next (writer))
                if (! QVXPresetFileWriter::writeReplacing (fileOf (writer, overlap.steps (writer)),
                                                           textOf (writer, overlap.steps (writer))))
                    ++refused[(size_t) writer];
        });

    for (auto& thread : writers)
        thread.join();

    // Without a real overlap the checks below would pass without having tested saves side by side.
    ASSERT_TRUE (overlap.overlapped());
    EXPECT_EQ (refused[0] + refused[1], 0);

    for (int writer = 0; writer < 2; ++writer)
        for (int index = 0; index < filesEach; ++index)
        {
            const auto file = fileOf (writer, index);
            SCOPED_TRACE (file.getFileName());
            const auto xml = juce::parseXML (file);
            ASSERT_NE (xml, nullptr) << file.loadFileAsString().substring (0, 200);
            EXPECT_EQ (xml->getIntAttribute ("WRITER", -1), writer);
            // Rebuilds the full text from the step the file names, so a wrong length fails even
            // when the XML parses.
            EXPECT_EQ (file.loadFileAsString(), textOf (writer, xml->getIntAttribute ("STEP")));
        }

    // Keep.xml from SetUp plus eight files for each writer, 17 in all.
    EXPECT_EQ (filesInFolder(), 1 + 2 * filesEach) << "no temporary file is left";
}
