/*
 * Checks the parameter manager on a graph environment: lookup, saving to and loading from value
 * trees, and live values that include modulation. Most load cases pass in a tree with one child
 * and then read the parameter's normalised or mapped value. The flag of setParameterValueTree
 * tells a host-state restore (true) from a preset load (false), and it decides whether locks are
 * respected and whether the host is told.
 */
#include "tests/support/QVXGraphTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** Counts what the host hears: JUCE's parameter listeners. */
struct HostSideListener : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++calls; }
    // JUCE declares this pure virtual, so it needs a body although gestures are not counted.
    void parameterGestureChanged (int, bool) override {}
    int calls = 0;
};

// Builds a "Parameters" tree with a single child whose type names the parameter, by full id or by
// suffix depending on the loader under test.
juce::ValueTree parametersTree (const juce::String& childType, const juce::var& mappedValue)
{
    juce::ValueTree tree { "Parameters" };
    juce::ValueTree child { juce::Identifier (childType) };
    // A void value leaves the property out altogether, which is how a child with a missing value
    // is made.
    if (! mappedValue.isVoid())
        child.setProperty (QVXParameterManager::mapped_value_identifier, mappedValue, nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}

constexpr int inputGain = 0;
constexpr int dryWet = 2;
constexpr int feedback = 9;
} // namespace

TEST (QVXParameterManagerTest, FindsParametersByIndexAndId)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        // Indices beyond either end of the table give null, so callers have to check the result.
        EXPECT_EQ (manager.getParameterForID (14), nullptr);
        EXPECT_EQ (manager.getParameterForID (-1), nullptr);
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
        {
            auto* parameter = manager.getParameterForID (i);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (manager.getParameterForIdString (QVXParameters::StringID[i]), parameter);
            EXPECT_EQ (env.host.getParameters()[i], parameter);   // host index = table index
        }
        // The short name alone finds nothing; ids carry the node prefix, as in
        // QVXTovrenNode_Main_InputGain.
        EXPECT_EQ (manager.getParameterForIdString ("InputGain"), nullptr);
        // ValueTree's == compares the shared underlying object, not the contents, so this proves
        // that the manager returns the node's own tree and not a copy. An id without a node gives
        // an invalid tree.
        EXPECT_TRUE (manager.getNodeValueTree (3) == env.node->getPropertyTree());
        EXPECT_FALSE (manager.getNodeValueTree (9).isValid());
    });
}

TEST (QVXParameterManagerTest, ParametersTreeRoundTripsThroughXml)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        // Gives each parameter a different non-zero normalised value, starting at 1/17, so a value
        // that is skipped or loaded into the wrong parameter can be noticed.
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            manager.getParameterForID (i)->setValue (static_cast<float> (i + 1) / 17.0f);

        const auto saved = manager.getParameterValueTree().toXmlString();
        const auto tree = juce::ValueTree::fromXml (saved);
        ASSERT_EQ (tree.getNumChildren(), QVXParameters::NumParameters);
        EXPECT_EQ (tree.getChild (0).getType().toString(), "QVXTovrenNode_Main_InputGain");

        std::vector<float> before;
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
        {
            before.push_back (manager.getParameterForID (i)->mappedValue.load());
            // Zeroed after its value is noted, so the comparison below can pass only if the load
            // really restores it.
            manager.getParameterForID (i)->setValue (0.0f);
        }

        manager.setParameterValueTree (tree, true);
        // The tolerance grows with the value, about 0.0001 near 0 and 0.1 at 1000, because the
        // mapped ranges can differ in size.
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            EXPECT_NEAR (manager.getParameterForID (i)->mappedValue.load(), before[static_cast<size_t> (i)],
                         1.0e-4f * (1.0f + std::abs (before[static_cast<size_t> (i)])))
                << QVXParameters::StringID[i];

        // Save, load, save: the mapped values, which are what a load reads, come back unchanged.
        const auto again = manager.getParameterValueTree();
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            EXPECT_EQ (again.getChild (i).getProperty (QVXParameterManager::mapped_value_identifier).toString(),
                       tree.getChild (i).getProperty (QVXParameterManager::mapped_value_identifier).toString())
                << QVXParameters::StringID[i];
    });
}

TEST (QVXParameterManagerTest, StoredMappedValuesAreClampedAndMissingOnesLoadAsZero)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        auto* input = manager.getParameterForID (inputGain);
        const auto& range = input->getCurrentMapping().range;

        // 100 lies above the range and ends at its upper limit; the -1.0e9 further down ends at
        // the lower one.
        manager.setParameterValueTree (parametersTree ("QVXTovrenNode_Main_InputGain", 100.0), false);
        EXPECT_FLOAT_EQ (input->mappedValue.load(), static_cast<float> (range.end));

        // The child is there but has no mapped value, so it loads as a mapped 0 instead of keeping
        // the previous value.
        manager.setParameterValueTree (parametersTree ("QVXTovrenNode_Main_InputGain", juce::var()), false);
        EXPECT_NEAR (input->mappedValue.load(), 0.0f, 1.0e-4f);

        manager.setParameterValueTree (parametersTree ("QVXTovrenNode_Main_InputGain", -1.0e9), false);
        EXPECT_FLOAT_EQ (input->mappedValue.load(), static_cast<float> (range.start));

        // Unknown ids are skipped without touching anything else.
        const auto before = manager.getParameterValueTree().toXmlString();
        manager.setParameterValueTree (parametersTree ("NoSuchParameter", 3.0), false);
        // Comparing the whole tree as text would show a change to any parameter, not just to input
        // gain.
        EXPECT_EQ (manager.getParameterValueTree().toXmlString(), before);
    });
}

TEST (QVXParameterManagerTest, LockedParametersKeepTheirValuesOnPresetLoadsOnly)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        auto* wet = manager.getParameterForID (dryWet);
        const auto id = wet->getParameterID();
        const auto& range = wet->getCurrentMapping().range;
        // Starts away from range.start, whose normalised value is 0, so a load that gets past the
        // lock shows up as 0.
        wet->setValue (0.5f);
        // The lock is a property in the session info tree, under a key made from the full
        // parameter id.
        env.sessionInfo->tree.setProperty (QVXSessionInfo::getParameterLockKey (id), true, nullptr);

        manager.setParameterValueTree (parametersTree (id, range.start), false);
        EXPECT_EQ (wet->getValue(), 0.5f);

        // Sub-preset children are named by suffix, yet the lock stored under the full id still has
        // to hold.
        auto subPreset = parametersTree (wet->description.idSuffix, range.start);
        manager.setParameterSubPresetValueTree (subPreset, 3);
        EXPECT_EQ (wet->getValue(), 0.5f);

        // The same tree now goes through: a host-state restore ignores the lock and puts the value
        // at 0.
        manager.setParameterValueTree (parametersTree (id, range.start), true);
        EXPECT_EQ (wet->getValue(), 0.0f);
    });
}

TEST (QVXParameterManagerTest, HostIsToldOnlyOfPresetChanges)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        auto* wet = manager.getParameterForID (dryWet);
        const auto& range = wet->getCurrentMapping().range;
        HostSideListener host;
        wet->addListener (&host);

        // In JUCE a plain setValue does not call the listeners, so the count is still 0 when the
        // first load moves the value from 0.5 to 1.
        wet->setValue (0.5f);
        manager.setParameterValueTree (parametersTree (wet->getParameterID(), range.end), false);
        EXPECT_EQ (host.calls, 1);
        manager.setParameterValueTree (parametersTree (wet->getParameterID(), range.end), false);
        EXPECT_EQ (host.calls, 1);   // the same value again: the host hears nothing
        manager.setParameterValueTree (parametersTree (wet->getParameterID(), range.start), true);
        EXPECT_EQ (host.calls, 1);   // a host-state restore never tells the host
        // Shows that the restore did change the value, so the unchanged count above means silence
        // and not a skipped load.
        EXPECT_EQ (wet->getValue(), 0.0f);

        // The listener is a local that is destroyed before the environment, so it must be taken
        // off the parameter first.
        wet->removeListener (&host);
    });
}

TEST (QVXParameterManagerTest, SubPresetTreesNameParametersBySuffix)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        auto* fb = manager.getParameterForID (feedback);
        const auto& range = fb->getCurrentMapping().range;

        // Node 3 owns all the parameters in the table, so its tree has one child for each, in
        // table order. Node 1 gives a tree without children.
        const auto tree = manager.getParameterSubPresetValueTree (3);
        ASSERT_EQ (tree.getNumChildren(), QVXParameters::NumParameters);
        EXPECT_EQ (tree.getChild (feedback).getType().toString(), fb->description.idSuffix);
        EXPECT_EQ (manager.getParameterSubPresetValueTree (1).getNumChildren(), 0);

        manager.setParameterSubPresetValueTree (parametersTree (fb->getParameterID(), range.end), 3);
        EXPECT_NE (fb->mappedValue.load(), static_cast<float> (range.end));   // the full id matches nothing here

        // The same value under the suffix is applied, so only the name made the previous load
        // miss.
        manager.setParameterSubPresetValueTree (parametersTree (fb->description.idSuffix, range.end), 3);
        EXPECT_FLOAT_EQ (fb->mappedValue.load(), static_cast<float> (range.end));
    });
}

TEST (QVXParameterManagerTest, LiveValueAddsTheNodesModulationOffset)
{
    qvxOnMessageThread ([]
    {
        QVXGraphTestEnvironment env;
        auto& manager = *env.parameterManager;
        auto* wet = manager.getParameterForID (dryWet);
        wet->setValue (0.8f);
        // A reference to the node's own offsets, so the writes below are what the manager reads.
        auto& offsets = env.node->getParameterHandler().modulationOffsets;

        offsets[dryWet] = -0.3f;
        EXPECT_NEAR (manager.getLiveParameterValue (dryWet), 0.5f, 1.0e-6f);
        const auto& range = wet->getCurrentMapping().range;
        // The offset is applied to the normalised value first, 0.8 - 0.3 = 0.5; the sum is then
        // mapped and snapped to a legal value. Adding the offset after mapping would give a
        // different result on most ranges.
        EXPECT_NEAR (manager.getLiveParameterMappedValue (dryWet), range.snapToLegalValue (range.convertFrom0to1 (0.5)), 1.0e-4);

        // 0.8 + 0.5 = 1.3 is above the normalised range, so the live value stops at exactly 1.
        offsets[dryWet] = 0.5f;
        EXPECT_EQ (manager.getLiveParameterValue (dryWet), 1.0f);
    });
}
