/*
 * Checks that the identifier constants for stored settings match the property names that come out
 * of parsed XML. The first test parses a small settings element and walks a table of key, text and
 * stored position. The second takes the values held in secondUnitProbe and compares them with what
 * this unit sees, by address for one key and by text or bytes for the rest.
 */
#include "framework/constants/QVXDelayFlangerDefines.h"
#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGeneratorStrings.h"
#include "framework/constants/QVXPitchStrings.h"

#include "tests/constants/QVXConstantsTestHelpers.h"
#include "tests/constants/QVXStaticInitProbe.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

using namespace QVXConstantsTest;

// Settings files store these keys as attribute names: the constants must equal the identifiers a
// reader makes from the stored text at run time.
TEST (QVXClassLevelKeysTest, KeysEqualIdentifiersMadeAtRunTime)
{
    const auto settings = juce::ValueTree::fromXml ("<DEV_FEATURES_VALUE_TREE PROCESSOR_PROFILING=\"1\" "
                                                    "NODE_START_RESET=\"0\" NODE_STOP_RESET=\"1\"/>");
    // ASSERT ends the test if the XML did not parse: an invalid tree has no properties, and the
    // lookups by index below would mean nothing.
    ASSERT_EQ (settings.getNumProperties(), 3);

    struct Case { const juce::Identifier& key; const char* text; int storedIndex; };
    for (const auto& c : { Case { QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, "PROCESSOR_PROFILING", 0 },
                           Case { QVXProcessorNodePlaybackResetHelper::NODE_START_RESET_IDENTIFIER, "NODE_START_RESET", 1 },
                           Case { QVXProcessorNodePlaybackResetHelper::NODE_STOP_RESET_IDENTIFIER, "NODE_STOP_RESET", 2 } })
    {
        SCOPED_TRACE (c.text);
        // toUpperCase leaves the text as it is but yields a String made at run time. Identifier
        // equality compares the addresses of pooled strings, so this passes only if both names
        // share one pool entry.
        EXPECT_EQ (c.key, juce::Identifier (juce::String (c.text).toUpperCase()));
        EXPECT_EQ (c.key, settings.getPropertyName (c.storedIndex));
        EXPECT_TRUE (settings.hasProperty (c.key));
        EXPECT_EQ (c.key.toString(), c.text);
    }
}

TEST (QVXClassLevelKeysTest, ASecondUnitFindsInlineKeysAndComposedListsBuiltDuringItsStaticInitialisation)
{
    EXPECT_EQ (secondUnitProbe.profilingKeyAddress, &QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID);   // one object in both units
    EXPECT_EQ (secondUnitProbe.profilingKeyText, "PROCESSOR_PROFILING");
    EXPECT_EQ (secondUnitProbe.startResetKeyText, "NODE_START_RESET");
    EXPECT_EQ (bytesOf (secondUnitProbe.mixedNoteName), "C" + sharp + "/D" + flat);
    EXPECT_EQ (bytesOf (secondUnitProbe.loopBothWaysMode), "Loop " + rightArrow + " " + leftArrow);
    EXPECT_EQ (secondUnitProbe.previewFileSlug, "preview.qv_mp3");
}
