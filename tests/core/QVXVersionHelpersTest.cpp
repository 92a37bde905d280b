/*
 * Pins down how version texts are compared, validated and remembered. A table of text pairs runs
 * through the comparison, and a list of texts probes the validity check. The bookkeeping tests
 * connect a test processor to an in-memory settings tree, write through the tree or the setters,
 * and read back through the getters. The settings have to be attached to the processor before the
 * helpers are called, unless a test is about their absence.
 */
#include "framework/core/QVXVersionHelpers.h"

#include "framework/core/QVXVersion.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct VersionCase
{
    const char* reference;
    const char* candidate;
    bool majorOnly;
    // False covers a candidate that is older, equal or malformed, so a row does not tell these
    // apart.
    bool candidateIsNewer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionCase; without it a failing row would be printed as raw bytes.
void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << "\"" << c.reference << "\" vs \"" << c.candidate << "\"" << (c.majorOnly ? " major only" : "");
}

class QVXVersionComparison : public testing::TestWithParam<VersionCase> {};

} // namespace

TEST_P (QVXVersionComparison, AnswersWhetherTheCandidateIsNewer)
{
    const auto& c = GetParam();
    // The argument order decides the answer: swapping the texts of the 1.9.9 and 1.10.0 row turns
    // true into false. Parts count from the left, so there 1 equals 1 and then 10 beats 9, while
    // with majorOnly set 1.3.0 against 1.9.9 ends at 1 equals 1 and gives false.
    EXPECT_EQ (QVXVersionHelpers::_newVersionGreater (c.reference, c.candidate, c.majorOnly), c.candidateIsNewer);
}

INSTANTIATE_TEST_SUITE_P (Table, QVXVersionComparison, testing::Values (
    VersionCase { "1.3.0", "1.3.1", false, true },
    VersionCase { "1.3.0", "1.3.0", false, false },
    VersionCase { "1.3.1", "1.3.0", false, false },
    VersionCase { "1.3.0", "1.4.0", false, true },
    VersionCase { "1.9.9", "1.10.0", false, true },      // numbers, not text
    VersionCase { "1.10.0", "1.9.9", false, false },
    VersionCase { "0.0.0", "1.3.0", false, true },       // nothing stored: every real version is newer
    VersionCase { "01.3.0", "1.3.0", false, false },     // leading zeros do not matter
    VersionCase { "1.3.0", "1.03.01", false, true },
    VersionCase { "1.3.0", "2.0.0", true, true },
    VersionCase { "1.3.0", "1.9.9", true, false },       // major only
    VersionCase { "2.0.0", "1.9.9", true, false },
    VersionCase { "1.3.0", "1..4", false, false },       // parts 1, 0, 4: 0 is less than 3
    VersionCase { "1..3", "1.0.4", false, true },        // an empty part reads 0
    VersionCase { "1.3.", "1.3.1", false, true },
    // Malformed on either side: never newer, never older.
    VersionCase { "1.3", "1.4", false, false },
    VersionCase { "1.3.0.1", "1.3.0.2", false, false },
    VersionCase { "1.3.0", "1.4.0-beta", false, false },
    VersionCase { "1.3.0-beta", "1.4.0", false, false },
    VersionCase { "1.3.0", "v2.0.0", true, false },
    VersionCase { "1.3.0", "2.0 .0", false, false },
    VersionCase { "1.3.0", "", false, false },
    VersionCase { "", "1.3.0", false, false },
    VersionCase { "1.3.0", "...", false, false },
    // Nine digits a part at most, so every part is a signed 32-bit number; a longer part is no version.
    VersionCase { "1.3.999999999", "1.4.0", false, true },
    VersionCase { "1.3.0", "999999999.0.0", true, true },
    VersionCase { "1.3.0", "1.3.1000000000", false, false },
    VersionCase { "1.3.4294967296", "1.3.4294967297", false, false },
    VersionCase { "1.3.0", "1.3.0000000001", false, false },   // leading zeros count
    VersionCase { "1.3.0", "9999999999.0.0", true, false }));

TEST (QVXVersionHelpersTest, AVersionIsThreePartsOfAtMostNineDigits)
{
    // Two dots make three parts, and a part may be empty, so even two dots alone pass. The last
    // text has nine digits in each part, the longest that is accepted.
    for (const auto* text : { "1.3.0", "0.0.0", "01.3.0", "1..3", "1.3.", "..", "999999999.999999999.999999999" })
        EXPECT_TRUE (QVXVersionHelpers::isVersionText (text)) << text;

    // Nothing is trimmed, so a leading space or a trailing newline is enough to refuse a text. The
    // non-ASCII digit goes through CharPointer_UTF8 because the plain char constructor of
    // juce::String expects ASCII.
    const juce::String refused[] = { "", "1.3", "1.3.0.1", "...", "1.3.0-beta", "v1.3.0", " 1.3.0", "1.3.0\n",
                                     "1.3.1000000000", "0000000001.3.0", "9.9." + juce::String::repeatedString ("9", 3000),
                                     juce::String (juce::CharPointer_UTF8 ("1.3.\xd9\xa3")),   // an Arabic-Indic three
                                     "1.3.0/../../x" };
    for (const auto& text : refused)
        EXPECT_FALSE (QVXVersionHelpers::isVersionText (text)) << text.substring (0, 20);
}

TEST (QVXVersionHelpersTest, UpdateBookkeepingReadsAStoredTextThatIsNoVersionAsMissingAndNeverWritesOne)
{
    QVXInMemoryGlobalInfo globalInfo;
    QVXTestProcessor processor;
    processor.globalInfo = &globalInfo;

    // The last entry is a number, not text; as a string it is "2", which has one part instead of
    // three.
    const juce::var damaged[] = { juce::String ("9.9.") + juce::String::repeatedString ("9", 3000), "1.3.1000000000",
                                  "1.4.0-beta", "../../x", "1.4", "", 2 };

    for (const auto& stored : damaged)
    {
        SCOPED_TRACE (stored.toString().substring (0, 20).toStdString());
        // Writing to the tree directly gets the damaged value past the setters, which would refuse
        // it.
        for (const auto* key : { "LAST_IGNORED_VERSION", "LAST_KNOWN_VERSION", "LAST_FORCED_VERSION" })
            globalInfo.tree.setProperty (key, stored, nullptr);

        EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
        EXPECT_EQ (QVXVersionHelpers::getLastKnownVersion (&processor), "0.0.0");
        EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "0.0.0");

        // Counted after the properties are planted, so a difference below can come from the two
        // setters alone.
        const auto writes = globalInfo.numWrites;
        QVXVersionHelpers::setLastIgnoredVersion (&processor, stored.toString());
        QVXVersionHelpers::setLastForcedVersion (&processor, stored.toString());
        EXPECT_EQ (globalInfo.numWrites, writes);
    }
}

TEST (QVXVersionTest, VersionWithRevisionIsTheProductVersionThenRThenTheRevision)
{
    // Both expected texts are literals, so a new product version or revision has to be entered
    // here as well.
    EXPECT_EQ (QVXVersion::REVISION_NUMBER, "13");
    EXPECT_EQ (QVXVersion::getVersionWithRevision(), "1.3.0r13");
}

TEST (QVXVersionHelpersTest, UpdateBookkeepingReadsAndWritesThePerMachineSettings)
{
    QVXInMemoryGlobalInfo globalInfo;
    QVXTestProcessor processor;
    processor.globalInfo = &globalInfo;

    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
    EXPECT_EQ (QVXVersionHelpers::getLastKnownVersion (&processor), "0.0.0");
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "0.0.0");
    EXPECT_EQ (globalInfo.numWrites, 0);  // reading writes no defaults

    QVXVersionHelpers::setLastIgnoredVersion (&processor, "1.4.0");
    QVXVersionHelpers::setLastForcedVersion (&processor, "2.0.0");
    // Reading the raw key shows which property the setter used; a getter alone would not notice if
    // both used the same wrong key.
    EXPECT_EQ (globalInfo.tree.getProperty ("LAST_IGNORED_VERSION").toString(), "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "2.0.0");

    QVXVersionHelpers::resetLastIgnoredVersion (&processor);
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");

    // Written by the update check; read back as text from the file.
    globalInfo.tree.setProperty ("LAST_KNOWN_VERSION", "1.10.2", nullptr);
    EXPECT_EQ (QVXVersionHelpers::getLastKnownVersion (&processor), "1.10.2");
}

TEST (QVXVersionHelpersTest, WithoutPerMachineSettingsGettersGiveTheDefaultAndSettersDoNothing)
{
    QVXTestProcessor processor;
    QVXVersionHelpers::setLastIgnoredVersion (&processor, "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
    // A null processor is accepted too and reads like one without settings.
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (nullptr), "0.0.0");
}
