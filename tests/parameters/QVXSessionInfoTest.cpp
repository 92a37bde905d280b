/*
 * Checks the session state kept in a value tree: its defaults, saving and restoring, parameter and
 * property locks, and the tempo scaling that the audio thread reads. A session fills in its
 * defaults on construction and again when a saved tree is restored, without replacing values that
 * are present. Parameter locks are properties of the root, while property locks sit in one child
 * per node id. The fixture gives each test a session of its own, so nothing carries over between
 * tests.
 */
#include "framework/constants/QVXBrowserSortTypeDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Accepts 32 lowercase hex digits without dashes. The length check is needed as well, since
    // containsOnly is also true for an empty string.
    bool isSessionId (const juce::String& text)
    {
        return text.length() == 32 && text.containsOnly ("0123456789abcdef");
    }
} // namespace

class QVXSessionInfoTest : public testing::Test
{
protected:
    // Must stay declared before session: members are built in this order and destroyed in reverse,
    // so the processor exists for as long as the session that was given its address.
    QVXTestProcessor services;
    QVXSessionInfo session { &services };
};

// Pins the names, order, types and values of the defaults. The order counts because a saved
// session is later compared as text.
TEST_F (QVXSessionInfoTest, AFreshSessionHoldsExactlyItsFourDefaults)
{
    const auto& tree = session.tree;
    EXPECT_EQ (tree.getType().toString(), "SessionInfo");
    EXPECT_EQ (QVXSessionInfo::mSessionInfoChunkName, "SessionInfo");
    // Fatal, because the checks below read the properties by position.
    ASSERT_EQ (tree.getNumProperties(), 4);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "GLOBAL_BPM_SCALAR");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "BROWSER_SORT_TYPE");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "IS_NEW_SESSION");
    EXPECT_EQ (tree.getPropertyName (3).toString(), "SESSION_ID");
    // isDouble, isInt and isBool test the stored type, not whether the value could be converted to
    // it.
    EXPECT_TRUE (tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar).isDouble());
    EXPECT_EQ (static_cast<double> (tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar)), 1.0);
    EXPECT_TRUE (tree.getProperty (BROWSER_SORT_TYPE_PROP).isInt());
    // Sort type 2 is "recent" in BROWSER_SORT_TYPE_STRINGS.
    EXPECT_EQ (static_cast<int> (tree.getProperty (BROWSER_SORT_TYPE_PROP)), 2);
    EXPECT_TRUE (tree.getProperty (QVXSessionInfoDefines::IsNewSession).isBool());
    EXPECT_TRUE (static_cast<bool> (tree.getProperty (QVXSessionInfoDefines::IsNewSession)));
    EXPECT_TRUE (isSessionId (tree.getProperty (QVXSessionInfoDefines::SessionID).toString()));
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_EQ (session.getGlobalBPMScalar(), 1.0);

    // A second session on the same processor gets another id, so the id belongs to the session and
    // not to the processor.
    const QVXSessionInfo other (&services);
    EXPECT_NE (other.tree.getProperty (QVXSessionInfoDefines::SessionID), tree.getProperty (QVXSessionInfoDefines::SessionID));
}

TEST_F (QVXSessionInfoTest, DefaultsNeverOverwriteExistingValues)
{
    const auto id = session.tree.getProperty (QVXSessionInfoDefines::SessionID);
    session.tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 0.5, nullptr);
    // Sets the flag to false and keeps the property. Were it removed, the next run of the defaults
    // would add it again as true.
    session.clearNewSessionFlag();
    session._setDefaultValues();
    EXPECT_EQ (session.tree.getProperty (QVXSessionInfoDefines::SessionID), id);
    EXPECT_EQ (static_cast<double> (session.tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar)), 0.5);
    EXPECT_FALSE (static_cast<bool> (session.tree.getProperty (QVXSessionInfoDefines::IsNewSession)));
    EXPECT_EQ (session.tree.getNumProperties(), 4);
}

TEST_F (QVXSessionInfoTest, RestoringKeepsSavedValuesAndFillsInMissingOnes)
{
    // Leaves out the sort type and the session id, so the restore has two defaults to fill in. The
    // locks show that content beyond the four defaults is carried over too.
    juce::ValueTree saved ("SessionInfo");
    saved.setProperty ("GLOBAL_BPM_SCALAR", 2.0, nullptr);
    saved.setProperty ("IS_NEW_SESSION", false, nullptr);
    saved.setProperty ("PARAM_LOCK_QVXTovrenNode_Main_DryWet", true, nullptr);
    juce::ValueTree locked ("LOCKED_PROPS_3");
    locked.setProperty ("ModBypass", true, nullptr);
    saved.appendChild (locked, nullptr);
    const auto idBefore = session.tree.getProperty (QVXSessionInfoDefines::SessionID).toString();

    ASSERT_TRUE (session.restoreFrom (saved));
    EXPECT_EQ (session.getGlobalBPMScalar(), 2.0);
    EXPECT_FALSE (static_cast<bool> (session.tree.getProperty (QVXSessionInfoDefines::IsNewSession)));
    EXPECT_EQ (static_cast<int> (session.tree.getProperty (BROWSER_SORT_TYPE_PROP)), 2);
    const auto id = session.tree.getProperty (QVXSessionInfoDefines::SessionID).toString();
    EXPECT_TRUE (isSessionId (id));
    EXPECT_NE (id, idBefore);   // the saved session had none: a new one, not the old instance's
    EXPECT_TRUE (session.isParameterLocked ("QVXTovrenNode_Main_DryWet"));
    EXPECT_TRUE (session.isPropertyLocked (3, "ModBypass"));

    // A tree with another type name is refused with false, and the scaling restored just before
    // stays at 2.0.
    EXPECT_FALSE (session.restoreFrom (juce::ValueTree ("Parameters")));   // another tree: ignored
    EXPECT_EQ (session.getGlobalBPMScalar(), 2.0);
}

TEST_F (QVXSessionInfoTest, RoundTripsThroughItsSavedElement)
{
    session.tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 0.25, nullptr);
    session.tree.setProperty (BROWSER_SORT_TYPE_PROP, 1, nullptr);
    session.clearNewSessionFlag();
    // The two kinds of lock are saved in different places: this one becomes an attribute of the
    // root element, the two below become child elements.
    session.tree.setProperty (QVXSessionInfo::getParameterLockKey ("QVXTovrenNode_Main_Bend"), true, nullptr);
    session.setPropertyLocked (3, "PhaserMode", true);
    // A negative node id also has to yield a usable element name, here LOCKED_PROPS_-2.
    session.setPropertyLocked (-2, "Other", true);

    const auto xml = session.tree.createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SessionInfo"));
    const auto text = xml->toString();

    QVXSessionInfo restored (&services);
    // Values read from XML arrive as text, so the comparison and the getters below rely on the
    // conversions of juce::var. A check for the stored type, such as isDouble, would not hold
    // here.
    ASSERT_TRUE (restored.restoreFrom (juce::ValueTree::fromXml (text)));
    EXPECT_TRUE (restored.tree.isEquivalentTo (session.tree));
    EXPECT_EQ (restored.getGlobalBPMScalar(), 0.25);
    EXPECT_TRUE (restored.isParameterLocked ("QVXTovrenNode_Main_Bend"));
    EXPECT_TRUE (restored.isPropertyLocked (3, "PhaserMode"));
    EXPECT_TRUE (restored.tree.getChildWithName ("LOCKED_PROPS_-2").isValid());
    // Stricter than isEquivalentTo, because the text also depends on the order of properties and
    // children.
    EXPECT_EQ (restored.tree.createXml()->toString(), text);   // save, load, save: the same text
}

// Setting a lock creates the child for that node when it is first needed and reuses it afterwards.
// Clearing a lock removes the property instead of storing false.
TEST_F (QVXSessionInfoTest, NodePropertyLocksLiveInOneChildPerNode)
{
    session.setPropertyLocked (3, "ModBypass", true);
    // A ValueTree is a handle to shared data, so child sees the later changes without being
    // fetched again.
    auto child = session.tree.getChildWithName ("LOCKED_PROPS_3");
    ASSERT_TRUE (child.isValid());
    EXPECT_TRUE (static_cast<bool> (child.getProperty ("ModBypass")));
    EXPECT_TRUE (session.isPropertyLocked (3, "ModBypass"));

    session.setPropertyLocked (3, "PhaserMode", true);
    EXPECT_EQ (session.tree.getNumChildren(), 1);

    session.setPropertyLocked (3, "ModBypass", false);
    session.setPropertyLocked (3, "PhaserMode", false);
    EXPECT_FALSE (session.isPropertyLocked (3, "ModBypass"));
    EXPECT_EQ (child.getNumProperties(), 0);          // removed, and the empty child stays
    EXPECT_EQ (session.tree.getNumChildren(), 1);
}

TEST_F (QVXSessionInfoTest, LockQueriesChangeNothing)
{
    // The saved session is what a host state carries: an editor painting its controls asks these
    // all the time, and must leave the project as it was.
    session.setPropertyLocked (3, "ModBypass", true);
    // Taken after one lock was set, so the queries below meet a node that has a child as well as
    // nodes without one.
    const auto before = session.tree.createXml()->toString();

    // Counts property changes and added or removed children. A query that created a node's child
    // on demand would show up here even if it removed the child again.
    struct Changes : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++count; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++count; }
        int count = 0;
    } changes;
    session.tree.addListener (&changes);

    // Through a const reference the queries have to be const members, or the test does not
    // compile.
    const auto& query = session;
    EXPECT_TRUE (query.isPropertyLocked (3, "ModBypass"));
    EXPECT_FALSE (query.isPropertyLocked (3, "PhaserMode"));
    EXPECT_FALSE (query.isPropertyLocked (5, "X"));   // a node without locks
    EXPECT_FALSE (query.isPropertyLocked (-1, "X"));
    EXPECT_FALSE (query.isParameterLocked ("QVXTovrenNode_Main_DryWet"));

    // The listener is a local object while the session belongs to the fixture and outlives it, so
    // it has to be detached before the test ends.
    session.tree.removeListener (&changes);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (session.tree.createXml()->toString(), before);
}

TEST_F (QVXSessionInfoTest, ParameterLocksReadTheirSessionProperty)
{
    const juce::String id = "QVXTovrenNode_Main_DryWet";
    EXPECT_FALSE (session.isParameterLocked (id));
    // What the options menu does: write the opposite, never remove.
    session.tree.setProperty (QVXSessionInfo::getParameterLockKey (id), ! session.isParameterLocked (id), nullptr);
    EXPECT_TRUE (session.isParameterLocked (id));
    session.tree.setProperty (QVXSessionInfo::getParameterLockKey (id), ! session.isParameterLocked (id), nullptr);
    EXPECT_FALSE (session.isParameterLocked (id));
    // An unlocked parameter may keep its property with the value false, unlike a node property
    // lock, which is removed. Code that looks for locks has to read the value and not just test
    // for the property.
    EXPECT_TRUE (session.tree.hasProperty ("PARAM_LOCK_QVXTovrenNode_Main_DryWet"));
    EXPECT_FALSE (session.isParameterLocked ("QVXTovrenNode_Main_Bend"));

    session.tree.setProperty ("PARAM_LOCK_QVXTovrenNode_Main_Bend", "nope", nullptr);   // wrong type: JUCE's conversion
    EXPECT_FALSE (session.isParameterLocked ("QVXTovrenNode_Main_Bend"));
    // A lock need not be stored as a bool: the number 1 counts as set.
    session.tree.setProperty ("PARAM_LOCK_QVXTovrenNode_Main_Bend", 1, nullptr);
    EXPECT_TRUE (session.isParameterLocked ("QVXTovrenNode_Main_Bend"));
}

// One thread reads the scaling in a loop while the test thread rewrites the property. The getter
// has to return a complete value without walking the tree, which is not made for use from two
// threads at once.
TEST_F (QVXSessionInfoTest, TheAudioThreadReadsTheTempoScalingWithoutTheTree)
{
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            const auto scalar = session.getGlobalBPMScalar();
            // Exact comparison works because these five values are powers of two, which float and
            // double both hold without rounding. 1.0 is also the value before the first write.
            EXPECT_TRUE (scalar == 1.0 || scalar == 0.25 || scalar == 0.5 || scalar == 2.0 || scalar == 4.0) << scalar;
            ++reads;
        }
    });

    ASSERT_TRUE (qvxWaitUntil ([&] { return reads.load() > 0; }));   // the reader runs while we write
    // Makes 500 * 5 = 2500 writes. The table ends with 4.0, which is therefore the value expected
    // after the join.
    for (int i = 0; i < 500; ++i)
        for (const auto scalar : QVXSessionInfoDefines::GlobalBPMScalars)
            session.tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, static_cast<double> (scalar), nullptr);

    // The flag has to be set before the join, or the reader would never leave its loop.
    stop = true;
    audio.join();
    EXPECT_EQ (session.getGlobalBPMScalar(), 4.0);

    // Removing the property has to reset the value the audio thread sees to 1.0, not leave the
    // last one in place.
    session.tree.removeProperty (QVXSessionInfoDefines::GlobalBPMScalar, nullptr);
    EXPECT_EQ (session.getGlobalBPMScalar(), 1.0);
}

// These strings are the keys found in saved sessions. After a rename, a restore would no longer
// find the old value and would use the default.
TEST (QVXSessionInfoDefinesTest, KeysAndTables)
{
    EXPECT_EQ (QVXSessionInfoDefines::GlobalBPMScalar, juce::Identifier ("GLOBAL_BPM_SCALAR"));
    EXPECT_EQ (QVXSessionInfoDefines::IsNewSession.toString(), "IS_NEW_SESSION");
    EXPECT_EQ (QVXSessionInfoDefines::SessionID.toString(), "SESSION_ID");
    EXPECT_EQ (BROWSER_SORT_TYPE_PROP.toString(), "BROWSER_SORT_TYPE");
    EXPECT_EQ (BROWSER_SORT_TYPE_STRINGS.size(), 3u);
    EXPECT_EQ (BROWSER_SORT_TYPE_STRINGS.at (0), "");
    EXPECT_EQ (BROWSER_SORT_TYPE_STRINGS.at (1), "alpha");
    EXPECT_EQ (BROWSER_SORT_TYPE_STRINGS.at (2), "recent");
    EXPECT_EQ (QVXSessionInfoDefines::GlobalBPMScalars, (std::array<float, 5> { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f }));
}
