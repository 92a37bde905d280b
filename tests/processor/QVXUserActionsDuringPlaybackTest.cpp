// Every action a user or a host takes while the host plays, each performed many times at random
// moments on the thread its real caller uses: the window's knobs and sliders (a change gesture, the
// value, the end of the gesture, as a knob writes), its buttons, dropdown and readout (a property of
// the phaser node), the settings menu's entries and the tooltip switch, the preset bar's loads, the
// host's bypass switch and automation on its audio thread, and a host restoring its saved state from
// a thread of its own. A slow host (performEdit) and a slow editor answer every notification.
//
// Per action, the table counts blocks that came out as their input (the phaser passed by) outside the
// host's bypass, blocks in which the graph passed a node by or silenced one outside the fades the
// design makes around loads (at any oversampling, where a passed-by block is not dry), silent blocks
// outside those fades, loads that did not fade, audio calls that waited (a lock another thread held,
// a sleep), and the largest step in the output against the steady signal and against the same
// actions applied with the audio thread held between blocks (see QVXPlaybackHarness). A run the
// machine kept far behind real time (most loads set apart, or steps beyond the bound with the audio
// thread behind and the processor holding none of its calls up) judges nothing and runs again; a row
// no run could judge is said so, not failed. Actions that only change a per-machine setting must
// leave the sound alone. The controls whose changes step the
// sound by design (the phaser clears its state when its structure changes), and the mapping
// switches, play again with the oversampling at 2x.

#include "tests/processor/QVXPlaybackHarness.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"
#include "tests/processor/QVXAudioCallCounts.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
using Slot = QVXTovrenNodeInfo::ParameterSlot;
using Row = QVXPlaybackHarness::Row;
using Thread = QVXPlaybackHarness::Thread;
using Expectation = QVXPlaybackHarness::Expectation;

const juce::String subPresetGroup { "Tovren" };
const juce::Identifier& subPresetNameProperty = QVXNodeBasePropertyIdentifiers[1];

/** A knob or slider of the window and the values a user gives it: in the mapping's units where they
    matter (gains within a few dB, dry/wet well above dry, feedback short of ringing), otherwise
    normalised, away from the ends. */
struct Knob
{
    const char* name;
    int slot;
    float low, high;
    bool mapped;
};

const Knob knobs[] {
    { "Input gain knob", Slot::InputGain, -4.0f, 4.0f, true },
    { "Output gain knob", Slot::OutputGain, -4.0f, 4.0f, true },
    { "Dry/wet slider", Slot::DryWet, 0.6f, 1.0f, true },
    { "Mod depth knob", Slot::ModDepth, 0.1f, 0.9f, false },
    { "Rate knob", Slot::ModRate, 0.1f, 0.9f, false },
    { "Randomize knob", Slot::ModRandomize, 0.0f, 0.8f, false },
    { "Shape knob", Slot::ModShape, 0.1f, 0.9f, false },
    { "Stereo offset knob", Slot::ModPhaseOffset, 0.1f, 0.9f, false },
    { "Mod balance knob", Slot::ModBalance, 0.1f, 0.9f, false },
    { "Feedback knob", Slot::Feedback, 0.1f, 0.8f, true },
    { "Bend knob", Slot::Bend, 0.1f, 0.9f, false },
    { "Center knob", Slot::CenterFreq, 200.0f, 3000.0f, true },
    { "Spread knob", Slot::Spread, 0.1f, 0.9f, false },
    { "Stereo knob", Slot::CenterSpread, 0.1f, 0.9f, false },
};

/** A control bound to a node property, and what its clicks write. */
enum class Writes
{
    toggle,       // a button: the opposite of its last value, as a bool
    threeStates,  // the limiter button: 0, 1, 2, 0, ...
    mode,         // the dropdown: an item index 0..6
    notches       // the readout slider: its value, 1..24, as a double
};

struct PropertyControl
{
    const char* name;
    const juce::Identifier& property;
    Writes writes;
};

const PropertyControl propertyControls[] {
    { "Mode dropdown", QVXTovrenNodeInfo::PhaserModePropertyIdentifier, Writes::mode },
    { "Notches readout", QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, Writes::notches },
    { "Cross-feedback button", QVXTovrenNodeInfo::CrossFeedbackActivePropertyIdentifier, Writes::toggle },
    { "LFO bypass button", QVXTovrenNodeInfo::ModBypassPropertyIdentifier, Writes::toggle },
    { "Sync button", QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier, Writes::toggle },
    { "Snap button", QVXTovrenNodeInfo::ModShapeCurrentMappingPropertyIdentifier, Writes::toggle },
    { "Stereo random button", QVXTovrenNodeInfo::StereoRandomizeActivePropertyIdentifier, Writes::toggle },
    { "Input send button", QVXTovrenNodeInfo::InputSendModePropertyIdentifier, Writes::toggle },
    { "Limiter button", QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, Writes::threeStates },
};

/** Settings of a preset, sub-preset or host state: the sound differs, stays about as loud. */
struct Variant
{
    const char* name;
    int notches, mode;
    float feedback, centreHz, depth;
    int oversampling, blockSizeIndex;
};

const Variant variants[] {
    { "Amber", 4, 0, 0.3f, 500.0f, 0.6f, 0, 5 },
    { "Birch", 8, 1, 0.5f, 900.0f, 0.4f, 0, 5 },
    { "Cedar", 12, 6, 0.2f, 350.0f, 0.7f, 1, 3 },
    { "Dune", 2, 2, 0.4f, 1200.0f, 0.5f, 0, 2 },
};

/** The ids of the menu's items, searched through every submenu, whose text is one of texts (all when
    texts is empty) inside the submenu named within (anywhere when empty). */
std::vector<int> findMenuItems (const juce::PopupMenu& menu, const juce::String& within, const juce::StringArray& texts,
                                bool inside = false)
{
    std::vector<int> ids;

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();

        if (item.subMenu != nullptr)
        {
            const auto found = findMenuItems (*item.subMenu, within, texts, inside || item.text == within);
            ids.insert (ids.end(), found.begin(), found.end());
        }
        else if (item.itemID != 0 && (inside || within.isEmpty()) && (texts.isEmpty() || texts.contains (item.text)))
        {
            ids.push_back (item.itemID);
        }
    }

    return ids;
}
} // namespace

class QVXUserActionsDuringPlaybackTest : public QVXPlaybackFixture
{
protected:
    void SetUp() override
    {
        QVXPlaybackFixture::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (qvxOnMessageThread ([this] { _prepareSessionOnDisk(); }));
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (harness->waitUntilSettled());
    }

    void TearDown() override
    {
        qvxOnMessageThread ([this] { menu.reset(); });
        QVXPlaybackFixture::TearDown();
    }

    /** Message thread. The state every row starts from, written the quick way (no fade): settings,
        tempo scaling, node properties, then parameters (a mapping switch converts the value). */
    void restoreBaseline()
    {
        const auto copyProperties = [] (const juce::ValueTree& from, juce::ValueTree& to)
        {
            for (int i = 0; i < from.getNumProperties(); ++i)
                to.setProperty (from.getPropertyName (i), from.getProperty (from.getPropertyName (i)), nullptr);
        };

        copyProperties (baselineSettings, processor->getProcessorSettings()->getSettingsTree());
        processor->getSessionInfo()->tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0, nullptr);
        copyProperties (baselineNode, nodeTree());

        for (size_t i = 0; i < baselineValues.size(); ++i)
            if (parameter ((int) i).getValue() != baselineValues[i])
                parameter ((int) i).setValueNotifyingHost (baselineValues[i]);
    }

    /** What every row of the table is. */
    std::vector<Row> makeRows (juce::Random& random)
    {
        std::vector<Row> rows;
        constexpr int repetitions = 30;
        constexpr int loads = 12;

        for (const auto& knob : knobs)
        {
            // A drag: the gesture begins, the value comes, the gesture ends (QVXParameterKnob).
            std::vector<float> values;
            const auto& mapping = parameter (knob.slot).getCurrentMapping();
            for (int i = 0; i < repetitions; ++i)
            {
                const auto value = knob.low + random.nextFloat() * (knob.high - knob.low);
                values.push_back (knob.mapped ? (float) mapping.range.convertTo0to1 (value) : value);
            }

            rows.push_back ({ knob.name, Thread::message, Expectation::smooth, repetitions, [this, slot = knob.slot, values] (int i)
            {
                auto& target = parameter (slot);
                target.beginChangeGesture();
                target.setValue (values[(size_t) i]);
                target.sendValueChangedMessageToListeners (values[(size_t) i]);
                target.endChangeGesture();
            } });
        }

        for (const auto& control : propertyControls)
        {
            // What the control writes into the node's tree (QVXValueTreeControlBase::setCurrentPropertyValue).
            std::vector<juce::var> values;
            const auto start = baselineNode.getProperty (control.property);
            for (int i = 0; i < repetitions; ++i)
            {
                switch (control.writes)
                {
                    case Writes::toggle:      values.emplace_back ((i % 2 == 0) != static_cast<bool> (start)); break;
                    case Writes::threeStates: values.emplace_back (((int) start + i + 1) % 3); break;
                    case Writes::mode:        values.emplace_back (random.nextInt (7)); break;
                    case Writes::notches:     values.emplace_back ((double) (1 + random.nextInt (24))); break;
                }
            }

            rows.push_back ({ control.name, Thread::message, Expectation::smooth, repetitions, [this, &property = control.property, values] (int i)
            {
                nodeTree().setProperty (property, values[(size_t) i], nullptr);
            } });
        }

        // The settings menu's entries, as its choices run them (QVXGlobalSettingsPopupMenu).
        const auto menuRow = [&] (const char* name, std::vector<int> ids, Expectation expectation, int count)
        {
            EXPECT_FALSE (ids.empty()) << name;
            rows.push_back ({ name, Thread::message, expectation, ids.empty() ? 0 : count, [this, ids] (int i)
            {
                menu->handleMenuResult (ids[(size_t) i % ids.size()]);
            } });
        };
        auto& popup = menu->getMenu();
        menuRow ("Menu: initialize preset", findMenuItems (popup, {}, { "Initialize preset" }), Expectation::fade, loads);
        menuRow ("Menu: internal BPM", findMenuItems (popup, "Internal BPM", {}), Expectation::smooth, repetitions);
        menuRow ("Menu: window size", findMenuItems (popup, "Window size", {}), Expectation::untouched, repetitions);
        menuRow ("Menu: frame rate", findMenuItems (popup, "Frame rate", {}), Expectation::untouched, repetitions);
        menuRow ("Menu: enable OpenGL", findMenuItems (popup, {}, { "Enable OpenGL" }), Expectation::untouched, repetitions);
        menuRow ("Menu: log level", findMenuItems (popup, "Log settings", { "Error", "Warning", "Info", "Debug" }),
                 Expectation::untouched, repetitions);

        rows.push_back ({ "Tooltip button", Thread::message, Expectation::untouched, repetitions, [this] (int)
        {
            // As QVXTopBarTooltipButton's press: the per-machine switch, then the announcement.
            auto* settings = processor->getGlobalInfo();
            settings->setSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, ! static_cast<bool> (settings->getSetting (QVXGlobalInfoDefines::TOOLTIP_STATE, false)));
            processor->getMessageManagerInterface()->postMessage (QVXMessageIDs::TOOLTIP_STATE_CHANGED);
        } });

        // The preset bar's arrows and shuffle act on the panel's sub-presets (QVXEffectPanelPresetBar,
        // QVXTopBarRandomPresetButton); a full preset comes from the shuffle's full mode.
        rows.push_back ({ "Next sub-preset", Thread::message, Expectation::fade, loads, [this] (int) { _stepSubPreset (1); } });
        rows.push_back ({ "Previous sub-preset", Thread::message, Expectation::fade, loads, [this] (int) { _stepSubPreset (-1); } });

        std::vector<int> picks;
        for (int i = 0; i < loads; ++i)
            picks.push_back (random.nextInt (1000));
        rows.push_back ({ "Random sub-preset", Thread::message, Expectation::fade, loads, [this, picks] (int i)
        {
            auto* actions = processor->getPresetManagerInterface()->getSubPresetActions();
            const auto loaded = nodeTree().getProperty (subPresetNameProperty).toString();
            const auto userDefault = QVXFolderManager::getUserSubPresetsFolder (subPresetGroup).getChildFile ("DEFAULT.xml");
            juce::Array<juce::File> candidates;
            for (const auto& file : actions->_getMasterFileList (subPresetGroup))
                if (file != userDefault && ! file.getFileNameWithoutExtension().equalsIgnoreCase (loaded))
                    candidates.add (file);
            actions->loadSubPreset (candidates[picks[(size_t) i] % candidates.size()],
                                    actions->getStandardSubPresetLoadFunction (3), subPresetGroup, true);
        } });

        rows.push_back ({ "Preset load", Thread::message, Expectation::fade, loads, [this, picks] (int i)
        {
            auto* presets = processor->getPresetManagerInterface();
            const auto loaded = presets->getCurrentPresetInfo()->name;
            juce::Array<juce::File> candidates;
            for (const auto& file : QVXFolderManager::getPresetsForFolder (QVXFolderManager::getPresetsFolder().getChildFile ("Factory")))
                if (! file.getFileNameWithoutExtension().equalsIgnoreCase (loaded))
                    candidates.add (file);
            presets->getPresetActions()->loadDiskBasedPresetFile (candidates[picks[(size_t) i] % candidates.size()], "Factory");
        } });

        rows.push_back ({ "Host state restore", Thread::host, Expectation::fade, loads, [this] (int i)
        {
            const auto& state = hostStates[(size_t) i % hostStates.size()];
            processor->setStateInformation (state.getData(), (int) state.getSize());
        } });

        rows.push_back ({ "Host bypass", Thread::audio, Expectation::hostBypass, repetitions, [this] (int i)
        {
            harness->setHostBypass (i % 2 == 0);
        } });

        // Every parameter moved at once, as a host plays its automation lanes: before the callback lock.
        // The LFOs' random levels come from a generator each LFO seeds anew, so no two runs share them:
        // with Randomize up, a fast LFO makes steps of its own that the reference cannot repeat. The
        // rate stays in the lower half of its range here, where those levels glide.
        std::vector<std::vector<float>> automation;
        for (int i = 0; i < repetitions; ++i)
        {
            automation.emplace_back();
            for (const auto& knob : knobs)
            {
                const auto high = knob.slot == Slot::ModRate ? 0.5f : knob.high;
                const auto value = knob.low + random.nextFloat() * (high - knob.low);
                automation.back().push_back (knob.mapped ? (float) parameter (knob.slot).getCurrentMapping().range.convertTo0to1 (value) : value);
            }
        }
        rows.push_back ({ "Host automation", Thread::audio, Expectation::smooth, repetitions, [this, automation] (int i)
        {
            for (size_t k = 0; k < std::size (knobs); ++k)
                parameter (knobs[k].slot).setValueNotifyingHost (automation[(size_t) i][k]);
        } });

        return rows;
    }

    std::unique_ptr<QVXGlobalSettingsPopupMenu> menu;
    std::vector<juce::MemoryBlock> hostStates;
    juce::ValueTree baselineSettings, baselineNode;
    std::vector<float> baselineValues;

private:
    /** Message thread. The sub-presets, the user's default, the full presets and the host states of
        the variants, then the baseline; and the settings menu as the preset bar builds it. */
    void _prepareSessionOnDisk()
    {
        nodeTree().setProperty (subPresetNameProperty, variants[0].name, nullptr);
        baselineSettings = processor->getProcessorSettings()->getSettingsTree().createCopy();
        baselineNode = nodeTree().createCopy();
        for (int i = 0; i < processor->getParameters().size(); ++i)
            baselineValues.push_back (parameter (i).getValue());

        auto* presets = processor->getPresetManagerInterface();
        const auto subPresets = QVXFolderManager::getSubPresetsFolder (subPresetGroup).getChildFile ("Factory");
        const auto fullPresets = QVXFolderManager::getPresetsFolder().getChildFile ("Factory");
        ASSERT_TRUE (subPresets.createDirectory());
        ASSERT_TRUE (fullPresets.createDirectory());

        for (const auto& variant : variants)
        {
            _apply (variant);
            const auto tree = presets->getSubPresetActions()->getStandardSubPreset (3, variant.name);
            ASSERT_TRUE (QVXPresetFileWriter::writeSubPreset (tree, subPresets.getChildFile (juce::String (variant.name) + ".xml")));
            ASSERT_TRUE (fullPresets.getChildFile (juce::String (variant.name) + ".xml").replaceWithText (processor->createStateText()));
            hostStates.emplace_back();
            processor->getStateInformation (hostStates.back());
        }

        const auto userDefault = QVXFolderManager::getUserSubPresetsFolder (subPresetGroup).getChildFile ("DEFAULT.xml");
        ASSERT_TRUE (userDefault.getParentDirectory().createDirectory());
        _apply (variants[1]);
        ASSERT_TRUE (QVXPresetFileWriter::writeSubPreset (presets->getSubPresetActions()->getStandardSubPreset (3, "DEFAULT"), userDefault));

        restoreBaseline();

        menu = std::make_unique<QVXGlobalSettingsPopupMenu> (processor.get());
        menu->addStandardEntries (QVXGlobalSettingsPopupMenu::globalBPMScalarOption, subPresetGroup, 3,
                                  QVXCurrentPresetInfo::getProductVersion());
    }

    void _apply (const Variant& variant)
    {
        using namespace QVXTovrenNodeInfo;
        auto& settings = processor->getProcessorSettings()->getSettingsTree();
        settings.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, variant.oversampling, nullptr);
        settings.setProperty (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, variant.blockSizeIndex, nullptr);
        nodeTree().setProperty (NumberOfNotchesPropertyIdentifier, variant.notches, nullptr);
        nodeTree().setProperty (PhaserModePropertyIdentifier, variant.mode, nullptr);

        const auto setMapped = [this] (int slot, float value)
        {
            parameter (slot).setValueNotifyingHost ((float) parameter (slot).getCurrentMapping().range.convertTo0to1 (value));
        };
        setMapped (Slot::Feedback, variant.feedback);
        setMapped (Slot::CenterFreq, variant.centreHz);
        setMapped (Slot::ModDepth, variant.depth);
    }

    /** Message thread. The preset bar's arrow: the sub-preset step places after the one the node names,
        wrapping around the group's list; a name not in the list loads the first. */
    void _stepSubPreset (int step)
    {
        auto* actions = processor->getPresetManagerInterface()->getSubPresetActions();
        const auto list = actions->_getMasterFileList (subPresetGroup);
        const auto shown = nodeTree().getProperty (subPresetNameProperty).toString();

        int target = 0;
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).getFileNameWithoutExtension().equalsIgnoreCase (shown))
                target = (i + step + list.size()) % list.size();

        actions->loadSubPreset (list[target], actions->getStandardSubPresetLoadFunction (3), subPresetGroup, true);
    }
};

TEST_F (QVXUserActionsDuringPlaybackTest, EveryActionDuringPlaybackKeepsTheEffectSoundingWithoutWaitsOrJumps)
{
    // Runs of a row the machine keeps from judging: eight at most, none started after five minutes
    // (CTest allows the test ten).
    constexpr int maximumAttempts = 8;
    const auto retriesEndMs = juce::Time::getMillisecondCounterHiRes() + 300000.0;
    juce::Random random (4711);
    std::vector<Row> rows;
    ASSERT_TRUE (qvxOnMessageThread ([&] { rows = makeRows (random); }));

    // The same controls again with the oversampling at 2x: the names, and what restores the state
    // each run starts from.
    std::vector<std::function<void()>> resets (rows.size(), [this] { restoreBaseline(); });
    const auto restoreAt2x = [this]
    {
        restoreBaseline();
        processor->getProcessorSettings()->getSettingsTree().setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 1, nullptr);
    };
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.emplace_back (row.name);
    for (const auto* name : { "Mode dropdown", "Notches readout", "Cross-feedback button", "LFO bypass button", "Sync button", "Snap button" })
    {
        const auto found = (size_t) (std::find (names.begin(), names.end(), name) - names.begin());
        ASSERT_LT (found, names.size()) << name;
        names.push_back (std::string (name) + " at 2x");
        auto again = rows[found];
        rows.push_back (std::move (again));
        resets.push_back (restoreAt2x);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].name = names[i].c_str();

    std::vector<QVXPlaybackHarness::Figures> table;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Loads wait for the fade-out and fade in over 40 ms: the gaps leave the loaded sound steady
        // for a while before the next one, so its steps can be measured.
        const auto schedule = rows[i].expectation == Expectation::fade ? QVXPlaybackHarness::Schedule { 60, 110 }
                                                                       : QVXPlaybackHarness::Schedule { 3, 25 };
        auto figures = harness->run (rows[i], resets[i], schedule, random);

        // A busy machine may keep the audio thread behind real time through a run: most loads then
        // cannot fade in time, and changes land blocks later than the reference applies them. Such a
        // run says nothing of the processor: the row runs again, and the first run that can judge
        // counts. A run that found a fault the machine cannot make ends the tries.
        const auto cannotJudge = [] (const QVXPlaybackHarness::Figures& f)
        {
            return f.unfadedLoads == 0 && (! f.isJudged() || (! f.isStepWithinBound() && f.wasDisturbedByTheMachine()));
        };
        for (int attempt = 1; attempt < maximumAttempts && cannotJudge (figures)
                              && juce::Time::getMillisecondCounterHiRes() < retriesEndMs;
             ++attempt)
        {
            std::printf ("%s: %s, audio at %.2f of real time; run %d of at most %d\n", rows[i].name,
                         figures.isJudged() ? "a step beyond the bound"
                                            : (juce::String (figures.loadsSetApart) + " of " + juce::String (figures.actions)
                                               + " loads set apart").toRawUTF8(),
                         figures.pace, attempt + 1, maximumAttempts);
            figures = harness->run (rows[i], resets[i], schedule, random);
        }

        table.push_back (figures);
    }

    std::printf ("%s\n", QVXPlaybackHarness::Figures::describeHeader().toRawUTF8());
    for (size_t i = 0; i < rows.size(); ++i)
        std::printf ("%s\n", table[i].describe (rows[i]).toRawUTF8());
    std::fflush (stdout);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& figures = table[i];
        SCOPED_TRACE (rows[i].name);

        ASSERT_FALSE (figures.recordOverflowed);
        EXPECT_GT (figures.steadyStep, 0.0f) << "the effect must sound";
        EXPECT_EQ (figures.dryBlocks, 0);
        EXPECT_EQ (figures.leftOutBlocks, 0) << "the graph passed a node by or silenced it";
        EXPECT_EQ (figures.silentBlocks, 0);
        EXPECT_EQ (figures.unfadedLoads, 0) << "a load went ahead without its fade while the audio thread kept pace";
        const auto stepsJudged = figures.isStepWithinBound() || ! figures.wasDisturbedByTheMachine();
        if (! figures.isJudged() || ! stepsJudged)
            std::printf ("%s: not judged, the machine kept the audio thread behind real time in every run\n", rows[i].name);
        if (QVXAudioCallCounts::countsLocksAndWaits)
        {
            EXPECT_EQ (figures.waitedBlocks, 0);
        }
        if (stepsJudged)
        {
            EXPECT_LE (figures.largestStep, figures.bound)
                << "steady " << figures.steadyStep << ", reference " << figures.referenceStep;
        }

        if (rows[i].expectation == Expectation::hostBypass)
        {
            EXPECT_GT (figures.hostBypassedBlocks, 0);
        }
        if (rows[i].expectation == Expectation::fade)
        {
            EXPECT_GT (figures.designedSilentBlocks, 0) << "every load fades out";
        }
    }
}
