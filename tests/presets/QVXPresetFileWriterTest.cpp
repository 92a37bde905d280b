#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXTemporarySupportFolder.h"

#include <gtest/gtest.h>

class QVXPresetFileWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = supportFolder.getRoot().getChildFile ("Presets");
        ASSERT_TRUE (folder.createDirectory());
        target = folder.getChildFile ("Keep.xml");
        ASSERT_TRUE (target.replaceWithText ("old"));
    }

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

    EXPECT_TRUE (QVXPresetFileWriter::makeSubPresetText ({}).isEmpty());
    EXPECT_FALSE (QVXPresetFileWriter::writeSubPreset ({}, target));
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (QVXPresetFileWriterTest, ReplacesTheFileWholeAndLeavesNothingBeside)
{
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
    EXPECT_EQ (filesInFolder(), 2);

    // A folder that does not exist: nothing is created.
    EXPECT_FALSE (QVXPresetFileWriter::writeReplacing (folder.getChildFile ("Gone/x.xml"), "<new/>"));
    EXPECT_FALSE (folder.getChildFile ("Gone").exists());
}
