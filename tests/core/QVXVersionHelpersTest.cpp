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
    bool candidateIsNewer;
};

void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << "\"" << c.reference << "\" vs \"" << c.candidate << "\"" << (c.majorOnly ? " major only" : "");
}

class QVXVersionComparison : public testing::TestWithParam<VersionCase> {};

} // namespace

TEST_P (QVXVersionComparison, AnswersWhetherTheCandidateIsNewer)
{
    const auto& c = GetParam();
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
    // Parts beyond 32 bits still compare by value.
    VersionCase { "1.3.4294967296", "1.3.4294967297", false, true },
    VersionCase { "1.3.99999999999", "1.3.100000000000", false, true },
    VersionCase { "1.3.100000000000", "1.3.99999999999", false, false }));

TEST (QVXVersionTest, VersionWithRevisionIsTheProductVersionThenRThenTheRevision)
{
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
    EXPECT_EQ (globalInfo.tree.getProperty ("LAST_IGNORED_VERSION").toString(), "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "2.0.0");

    QVXVersionHelpers::resetLastIgnoredVersion (&processor);
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");

    // Written by the update check; a value stored with another type is read as its text.
    globalInfo.tree.setProperty ("LAST_KNOWN_VERSION", 2, nullptr);
    EXPECT_EQ (QVXVersionHelpers::getLastKnownVersion (&processor), "2");
}

TEST (QVXVersionHelpersTest, WithoutPerMachineSettingsGettersGiveTheDefaultAndSettersDoNothing)
{
    QVXTestProcessor processor;
    QVXVersionHelpers::setLastIgnoredVersion (&processor, "1.4.0");
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (nullptr), "0.0.0");
}
