/*
 * Pins constant texts, list positions and layout numbers by comparing them with literals written
 * out here. The tests are independent of one another and need no fixture, as they only read the
 * constants; a deliberate change to a pinned value has to be made here as well.
 */
#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXPresetSectionDefines.h"
#include "framework/constants/QVXSessionMetaDefines.h"
#include "framework/constants/QVXThreadPoolTypeStrings.h"
#include "framework/constants/QVXTextCaseSpecialWords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

// Saved states and preset files hold these texts, and lists are read by position: a renamed or
// reordered entry breaks every stored project.

TEST (QVXCoreConstantsTest, ListsKeepTheirStoredOrderAndReadEmptyPastTheEnd)
{
    EXPECT_EQ (QVXNodeDefines::NodeTypeString, juce::StringArray ({ "QVXTovrenNode" }));
    // Index 1 is one past the single entry; juce::StringArray answers such an index with an empty
    // string instead of failing.
    EXPECT_EQ (QVXNodeDefines::NodeTypeString[1], juce::String());

    EXPECT_EQ (PresetSectionStrings, juce::StringArray ({ "Node_Properties", "Processor_Group_States",
                                                          "Processor_Group_Bank_States", "Parameters",
                                                          "Global_Properties", "Connections" }));
    EXPECT_EQ (PresetSectionStrings[6], juce::String());

    EXPECT_EQ (QVXThreadPoolTypeStrings, juce::StringArray ({ "Primary Action", "Primary Download",
                                                              "Background Download", "Bulk Download Job",
                                                              "Preset Content Download", "Local File Manipulation" }));
}

TEST (QVXCoreConstantsTest, NodePropertyIdentifiersMatchNamesReadBackFromXml)
{
    ASSERT_EQ (QVXNodeBasePropertyIdentifiers.size(), 2u);
    // The attributes are written in the order of the identifier list, because the properties are
    // compared by position: Bypassed at 0, SubPresetName at 1.
    const auto tree = juce::ValueTree::fromXml ("<NODE Bypassed=\"1\" SubPresetName=\"Warm\"/>");
    EXPECT_EQ (tree.getPropertyName (0), QVXNodeBasePropertyIdentifiers[0]);
    EXPECT_EQ (tree.getPropertyName (1), QVXNodeBasePropertyIdentifiers[1]);
}

TEST (QVXCoreConstantsTest, SpecialWordsAreDistinctIgnoringCase)
{
    juce::StringArray lowerCased;
    // Words that differ only in case fold into one entry, so the count falls below 30 if such a
    // pair replaces two distinct words.
    for (const auto& word : QVXTextCaseSpecialWords)
        lowerCased.addIfNotAlreadyThere (word.toLowerCase());
    EXPECT_EQ (lowerCased.size(), 30);
}

TEST (QVXCoreConstantsTest, SessionMetaNamesAndLayoutBounds)
{
    EXPECT_EQ (session_meta_xml_tag, "session_preset_meta");
    EXPECT_EQ (session_meta_file_path, "preset_file_path");
    EXPECT_EQ (session_meta_file_pack, "preset_file_pack");
    EXPECT_EQ (session_meta_file_name, "preset_file_name");
    EXPECT_EQ (session_meta_file_uid, "preset_file_uid");
    EXPECT_EQ (QVXInterfaceDefines::Vantor::MOD_CONTROL_BAR_BOUNDS, juce::Rectangle<int> (80, 496, 1020, 73));
}
