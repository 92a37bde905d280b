/*
 * Drives the modulation manager through its public calls and checks the settings, connections,
 * depth links and UI states it exposes. Each case builds its own ModulationEnvironment inside
 * qvxOnMessageThread, so nothing carries over from one case to the next. Where the outcome depends
 * on posted messages, the environment lives on the heap across two such blocks, with a flush of
 * the message thread between them. Listeners are built on, or added to, objects owned by the
 * environment and must be gone before it is destroyed.
 */
#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/graph/QVXModulationManager.h"
#include "tests/support/QVXGraphTestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr int dryWet = 2;
constexpr int feedback = 9;

/** The graph environment plus the bus and the modulation manager. */
struct ModulationEnvironment : public QVXGraphTestEnvironment
{
    // The bus goes into services before the manager is built, because the manager is handed only
    // the services pointer and could not otherwise reach the bus during construction.
    ModulationEnvironment()
    {
        bus = std::make_unique<QVXMessageManager> (&services);
        services.messageManager = bus.get();
        modulation = std::make_unique<QVXModulationManager> (&services);
        services.modulationManager = modulation.get();
    }

    // Teardown mirrors construction: the manager goes first, while the bus is still published.
    // Each service pointer is cleared before its object dies, so a lookup through services during
    // destruction finds null rather than a half-destroyed object.
    ~ModulationEnvironment()
    {
        services.modulationManager = nullptr;
        modulation.reset();
        services.messageManager = nullptr;
        bus.reset();
    }

    std::unique_ptr<QVXMessageManager> bus;
    std::unique_ptr<QVXModulationManager> modulation;
};

// Takes the services pointer through the inherited constructor, which also does the registering:
// the test never calls addListener for it.
struct HighlightCounter : public QVXModulationHighlightState::Listener
{
    using QVXModulationHighlightState::Listener::Listener;
    void modulatorsHighlightStateChanged() override { ++calls; }
    int calls = 0;
};

// Keeps the names in call order, so a test can check the sequence of notifications as well as
// their number. It has to be added and removed by hand.
struct MatrixRecorder : public QVXModulationMatrixState::Listener
{
    void selectedModulatorChanged() override { calls.add ("modulator"); }
    void selectedParameterChanged() override { calls.add ("parameter"); }
    juce::StringArray calls;
};
} // namespace

TEST (QVXModulationManagerTest, FiveSettingsOfOneModulatorKeepTheirOwnNames)
{
    qvxOnMessageThread ([]
    {
        ModulationEnvironment env;
        auto& modulation = *env.modulation;
        modulation.setModulationAmount (dryWet, 0, 0.4f);
        modulation.setModulationBipolar (dryWet, 0, true);
        EXPECT_FLOAT_EQ (modulation.getModulationAmount (dryWet, 0), 0.4f);
        EXPECT_TRUE (modulation.isModulationBiPolar (dryWet, 0));
        EXPECT_FALSE (modulation.isModulationBypassed (dryWet, 0));

        // A set drops duplicates, so its size is 5 only if every property type gives its own
        // identifier for modulator 0. Two types sharing a name would overwrite each other's
        // setting.
        std::set<juce::String> names;
        const auto info = QVXParameters::getParameterInfo (dryWet);
        for (int type = 0; type < QVXParamInfo::NumModulatorPropertyTypes; ++type)
            names.insert (QVXModulationManager::getModulationPropertyIdentifier (info, static_cast<QVXParamInfo::ModulatorPropertyType> (type), 0).toString());
        EXPECT_EQ (names.size(), 5u);
    });
}

TEST (QVXModulationManagerTest, NewConnectionStartsWithAnAmountThatFits)
{
    // The expected amounts follow min (0.25, 1 - value): 0.9 leaves room for 0.1, 0.5 leaves 0.5
    // but gets 0.25, and 1.0 leaves nothing.
    struct Case { float value; float amount; };
    for (const auto c : { Case { 0.9f, 0.1f }, Case { 0.5f, 0.25f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value);
        qvxOnMessageThread ([c]
        {
            ModulationEnvironment env;
            env.parameters[dryWet]->setValue (c.value);
            env.modulation->createModulationConnection (dryWet, 1, false);
            EXPECT_NEAR (env.modulation->getModulationAmount (dryWet, 1), c.amount, 1.0e-6f);
            EXPECT_EQ (env.modulation->getHighlightState().getSelectedModulator(), 1);
            // The product has no modulation source node: the graph itself is left alone.
            EXPECT_EQ (env.graph->getConnections().size(), 4u);
            // This holds in the 1.0 case too, so an amount of 0 does not make the pair acceptable
            // again.
            EXPECT_FALSE (env.modulation->isNewModConnectionAcceptable (dryWet, 1));
        });
    }
}

TEST (QVXModulationManagerTest, RemovalReturnsTheSettingsAndClearsThem)
{
    qvxOnMessageThread ([]
    {
        ModulationEnvironment env;
        auto& modulation = *env.modulation;
        // A value of 0.2 leaves 0.8 of headroom, so the new connection gets the full starting
        // amount of 0.25 that the removal must hand back.
        env.parameters[feedback]->setValue (0.2f);
        modulation.createModulationConnection (feedback, 3, false);
        modulation.setModulationBipolar (feedback, 3, true);

        // The result carries the settings as they were before clearing, which is what a caller
        // needs to rebuild the connection.
        const auto removed = modulation.removeModulationConnection (feedback, 3, false);
        EXPECT_TRUE (removed.valid);
        EXPECT_EQ (removed.parameterIndex, feedback);
        EXPECT_EQ (removed.modulatorIndex, 3);
        EXPECT_FLOAT_EQ (removed.amount, 0.25f);
        EXPECT_TRUE (removed.bipolar);
        EXPECT_FALSE (removed.bypassed);

        EXPECT_EQ (modulation.getModulationAmount (feedback, 3), 0.0f);
        EXPECT_FALSE (modulation.isModulationBiPolar (feedback, 3));
        EXPECT_EQ (modulation.getModulationRemapSkew (feedback, 3), 0.0f);
    });
}

TEST (QVXModulationManagerTest, DepthLinksMoveTheAmountAndBack)
{
    qvxOnMessageThread ([]
    {
        ModulationEnvironment env;
        auto& modulation = *env.modulation;
        modulation.setModulationAmount (dryWet, 0, 0.4f);
        // The existing amount becomes the range of the depth link and the amount itself drops to
        // 0, so 0.4 and 0 turn into 0 and 0.4.
        modulation.createDepthModulationConnection (dryWet, 0, 0, false, false);
        EXPECT_FLOAT_EQ (modulation.getDepthModulationRange (dryWet, 0), 0.4f);
        EXPECT_EQ (modulation.getModulationAmount (dryWet, 0), 0.0f);

        // Index 5 was not used when the link was made. It comes back as passed, and the range
        // still returns to the amount.
        const auto removed = modulation.removeDepthModulationConnection (dryWet, 5, 0, false);
        EXPECT_EQ (removed.depthModulatorIndex, 5);
        EXPECT_FLOAT_EQ (removed.depthModulationRange, 0.4f);
        EXPECT_FLOAT_EQ (modulation.getModulationAmount (dryWet, 0), 0.4f);
        EXPECT_EQ (modulation.getDepthModulationRange (dryWet, 0), 0.0f);
    });

    // Removal adds the range to the current amount and limits the sum: 0.6 + 0.7 = 1.3 ends at
    // 1.0, and the negative pair at -1.0. In the mixed-sign case the amount stays at -0.3 instead
    // of becoming 0.2.
    struct Case { float amount; float range; float expected; };
    for (const auto c : { Case { -0.3f, 0.5f, -0.3f }, Case { 0.6f, 0.7f, 1.0f }, Case { -0.6f, -0.7f, -1.0f } })
        qvxOnMessageThread ([c]
        {
            ModulationEnvironment env;
            // The range is set as a plain amount first, because creating the link moves it over.
            // The later call then sets the amount that removal has to combine with it.
            env.modulation->setModulationAmount (dryWet, 0, c.range);
            env.modulation->createDepthModulationConnection (dryWet, 0, 0, false, false);
            env.modulation->setModulationAmount (dryWet, 0, c.amount);
            env.modulation->removeDepthModulationConnection (dryWet, -1, 0, false);
            EXPECT_FLOAT_EQ (env.modulation->getModulationAmount (dryWet, 0), c.expected) << c.amount << " + " << c.range;
        });
}

TEST (QVXModulationManagerTest, PresetLoadFinishedResetsTheHighlight)
{
    ModulationEnvironment* env = nullptr;
    HighlightCounter* counter = nullptr;
    qvxOnMessageThread ([&]
    {
        env = new ModulationEnvironment();
        counter = new HighlightCounter (&env->services);
        env->modulation->getHighlightState().setSelectedModulator (2);
        env->modulation->getHighlightState().setSelectedModulator (2);
        EXPECT_EQ (counter->calls, 1);   // the same modulator twice: told once
        env->bus->postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED);
    });
    // Called outside the message-thread blocks, so the posted message has been handled before the
    // second block looks at the result.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    qvxOnMessageThread ([&]
    {
        auto& highlight = env->modulation->getHighlightState();
        // The reset clears the highlight to -1, puts the current modulator back to the default and
        // notifies once, taking the count from 1 to 2.
        EXPECT_EQ (highlight.getHighlightedModulator(), -1);
        EXPECT_EQ (highlight.getCurrentModulator(), highlight.getDefaultModulator());
        EXPECT_EQ (counter->calls, 2);

        highlight.unhighlightModulator (5);
        highlight.sanitizeModulationHighlightState (3);
        EXPECT_EQ (counter->calls, 4);   // both notify even when nothing matched
        // The counter was built on the environment's services, so it has to go first.
        delete counter;
        delete env;
    });
}

TEST (QVXModulationManagerTest, BypassNoticeReachesRegisteredListeners)
{
    struct BypassListener : public QVXModulationManager::Listener
    {
        using QVXModulationManager::Listener::Listener;
        void connectionBypassStateChanged (int p, int m) override { seen.push_back ({ p, m }); }
        std::vector<std::pair<int, int>> seen;
    };

    qvxOnMessageThread ([]
    {
        ModulationEnvironment env;
        BypassListener listener (&env.services);
        env.modulation->sendConnectionBypassChangedMessage (dryWet, 4);
        // Checked without a flush: the notice arrives during the send call itself, once, with both
        // indices unchanged.
        EXPECT_EQ (listener.seen, (std::vector<std::pair<int, int>> { { dryWet, 4 } }));
    });
}

TEST (QVXModulationManagerTest, MatrixSelectionsReplaceEachOther)
{
    qvxOnMessageThread ([]
    {
        ModulationEnvironment env;
        auto& matrix = env.modulation->getMatrixState();
        MatrixRecorder recorder;
        matrix.addListener (&recorder);
        const juce::Rectangle<float> bounds { 10.0f, 20.0f, 30.0f, 40.0f };

        matrix.setSelectedModulator (1, bounds, {});
        // Drops the notice from the setup selection, so that only the calls made by the parameter
        // selection are compared.
        recorder.calls.clear();
        matrix.setSelectedParameter (4, bounds, { 0.0f, 0.0f, 300.0f, 5.0f });
        EXPECT_EQ (recorder.calls, (juce::StringArray { "modulator", "parameter" }));
        EXPECT_EQ (matrix.getSelectedModulator(), -1);
        // The row takes x and width from the third argument (0 and 300) but y and height from the
        // selection bounds (20 and 40). The height of 5 is not used.
        EXPECT_EQ (matrix.getParameterRowBounds(), (juce::Rectangle<float> { 0.0f, 20.0f, 300.0f, 40.0f }));

        recorder.calls.clear();
        // Selecting the same parameter again notifies nobody, even though the row argument differs
        // this time.
        matrix.setSelectedParameter (4, bounds, {});
        EXPECT_TRUE (recorder.calls.isEmpty());

        // No modulator (-1): the parameter selection stays; the bounds are recorded only when empty.
        matrix.setSelectedModulator (-1, { 1.0f, 1.0f, 1.0f, 1.0f }, {});
        EXPECT_EQ (matrix.getSelectedParameter(), 4);
        EXPECT_EQ (matrix.getSelectionBounds(), bounds);
        matrix.removeListener (&recorder);
    });
}

TEST (QVXModulationManagerTest, PanelStateOpensNoQuickViewWithoutASourceNode)
{
    struct QuickViewListener : public QVXMessageListener
    {
        explicit QuickViewListener (QVXProcessorInterface* services) : QVXMessageListener (services)
        {
            // The callback is set before listening starts, so no message can arrive while it is
            // still empty.
            mCallback = [this] (const QVXMessage*) { ++calls; };
            listenToMessage (QVXMessageIDs::SHOW_MODULATOR_QUICK_VIEW);
        }
        int calls = 0;
    };

    ModulationEnvironment* env = nullptr;
    QuickViewListener* listener = nullptr;
    qvxOnMessageThread ([&]
    {
        env = new ModulationEnvironment();
        listener = new QuickViewListener (&env->services);
        auto& panel = env->modulation->getPanelState();
        // Modulator 1 has a panel and is not the open one, which makes the first call a plausible
        // request. The next two use parameter -1 and an empty panel list.
        panel.modulatorsWithPanel = { 0, 1 };
        panel.openModulator = 0;
        panel.openModPanelFromConnectionIfPossible (dryWet, 1);
        panel.openModPanelFromConnectionIfPossible (-1, 1);
        panel.modulatorsWithPanel.clear();
        panel.openModPanelFromConnectionIfPossible (dryWet, 1);
    });
    // Without the flush a count of 0 would prove little, since a posted message might still be
    // waiting.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    qvxOnMessageThread ([&]
    {
        EXPECT_EQ (listener->calls, 0);
        delete listener;
        delete env;
    });
}
