#include "tests/support/QVXProcessorFixture.h"

#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXHostStateFrame.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
const juce::Identifier notches { "NumberOfNotches" };
const juce::Identifier phaserMode { "PhaserMode" };
const juce::Identifier bpmScalar { "GLOBAL_BPM_SCALAR" };

/** A value as a damaged or hand-edited file may store it, and the number it is when it is one. */
struct StoredValue
{
    juce::String text;
    std::optional<double> number;
};

std::vector<StoredValue> storedValues()
{
    const auto zeros = juce::String::repeatedString ("0", 400);

    return {
        { "65e8333333134651184", {} },   // the exponent the fuzzer found: past the int range
        { "1e400", {} },
        { "-1e-400", {} },               // too small for a double, as the one above is too large
        { "1" + zeros, {} },
        { "3." + zeros, 3.0 },           // long digit runs that are still a number
        { "0." + zeros + "3e401", 3.0 },
        { "3e-" + zeros + "1", 0.3 },
        { "-2147483648", -2147483648.0 },   // the int range's end, and just past it
        { "2147483648", 2147483648.0 },
        { "-60", -60.0 },                   // Input's range ends, and just past them
        { "-60.00000000000001", -60.00000000000001 },
        { "12", 12.0 },
        { "12.000000000000002", 12.000000000000002 },
        { "4", 4.0 },                       // the tempo scaling's largest, and just past it
        { "4.000000000000001", 4.000000000000001 },
        { " +2.5 ", 2.5 },
        { "0x10", {} }, { "inf", {} }, { "-inf", {} }, { "nan", {} }, { "", {} }, { "  ", {} },
        { "abc", {} }, { "1.5abc", {} }, { "--1", {} }, { "1e", {} }, { "+", {} },
    };
}

std::optional<int> wholeNumber (const StoredValue& value)
{
    const auto number = value.number;
    if (! number.has_value() || std::trunc (*number) != *number || *number < std::numeric_limits<int>::min()
        || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (*number);
}

/** A product state with the value in every number it stores: Input's mapped value, the node's
    notch count, both processor settings and (in a host state) the tempo scaling. Dry Wet and the
    phaser mode beside them are valid. */
juce::String stateText (const juce::String& value, bool hostState, bool withNotches = true,
                        const juce::String& dryWetLock = {})
{
    juce::XmlElement root ("Tovren");
    auto* meta = root.createNewChildElement ("Meta");
    meta->setAttribute ("UUID", "NA");
    meta->setAttribute ("PRODUCT_ID", "tovren");
    meta->setAttribute ("VERSION", "1.3.0");

    auto* appState = root.createNewChildElement ("App_State");
    auto* parameters = appState->createNewChildElement ("Parameters");
    parameters->createNewChildElement ("QVXTovrenNode_Main_InputGain")->setAttribute ("mapped_value", value);
    parameters->createNewChildElement ("QVXTovrenNode_Main_DryWet")->setAttribute ("mapped_value", "0.25");

    auto* node = appState->createNewChildElement ("Node_Properties")->createNewChildElement ("QVXTovrenNode_Main");
    node->setAttribute ("SubPresetName", "DEFAULT");
    if (withNotches)
        node->setAttribute (notches, value);
    node->setAttribute (phaserMode, "3");

    auto* settings = appState->createNewChildElement ("Global_Properties");
    settings->setAttribute (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, value);
    settings->setAttribute (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, value);

    if (hostState)
    {
        auto* session = root.createNewChildElement ("SessionInfo");
        session->setAttribute (bpmScalar, value);
        if (dryWetLock.isNotEmpty())
            session->setAttribute (QVXSessionInfo::getParameterLockKey ("QVXTovrenNode_Main_DryWet"), dryWetLock);
    }

    return root.toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

class QVXStoredNumbersTest : public QVXProcessorFixture
{
protected:
    QVXParameter& parameter (int index) { return *dynamic_cast<QVXParameter*> (processor->getParameters()[index]); }
    juce::ValueTree& nodeTree() { return processor->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree(); }

    double inputDecibels()
    {
        auto& input = parameter (0);
        return input.getCurrentMapping().range.convertFrom0to1 (static_cast<double> (input.getValue()));
    }

    /** Values every stored value in the table differs from, read or defaulted. */
    void setPresentState()
    {
        QVXTestMessageThread::get().run ([this]
        {
            auto& input = parameter (0);
            input.setValueNotifyingHost (static_cast<float> (input.getCurrentMapping().range.convertTo0to1 (-30.0)));
            parameter (2).setValueNotifyingHost (0.75f);
            nodeTree().setProperty (notches, 3, nullptr);
            nodeTree().setProperty (phaserMode, 1, nullptr);
            processor->getSessionInfo()->tree.setProperty (bpmScalar, 0.5, nullptr);
        });
        setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 1);
        setSetting (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, 2);
    }

    void loadPreset (const juce::String& text)
    {
        const auto file = supportFolder->getRoot().getChildFile ("Stored.xml");
        ASSERT_TRUE (file.replaceWithText (text));
        QVXTestMessageThread::get().run ([this, &file]
        {
            processor->getPresetManagerInterface()->getPresetActions()->loadDiskBasedPresetFile (file, "User");
        });
    }

    void restoreHostState (const juce::String& text)
    {
        juce::MemoryBlock block;
        QVXHostStateFrame::write (text, block);
        QVXTestMessageThread::get().run ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
    }

    /** What a load makes of the value: Input clamps a number into its range and takes its
        default (0 dB) otherwise; the notch count keeps its present value unless the text is a whole
        number; the processor settings fall back to their defaults; the tempo scaling takes its
        default outside the menu's multipliers. Everything else in the state is restored. */
    void expectRestored (const StoredValue& value, bool hostState)
    {
        const auto whole = wholeNumber (value);

        EXPECT_TRUE (std::isfinite (parameter (0).getValue()));
        EXPECT_NEAR (inputDecibels(), value.number.has_value() ? juce::jlimit (-60.0, 12.0, *value.number) : 0.0, 1.0e-3);
        EXPECT_FLOAT_EQ (parameter (2).getValue(), 0.25f);

        EXPECT_TRUE (nodeTree()[notches].isInt());
        EXPECT_EQ (static_cast<int> (nodeTree()[notches]), whole.value_or (3));
        EXPECT_EQ (static_cast<int> (nodeTree()[phaserMode]), 3);

        auto& settingsTree = processor->getProcessorSettings()->getSettingsTree();
        EXPECT_EQ (static_cast<int> (settingsTree[QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY]),
                   whole.has_value() ? juce::jlimit (0, 2, *whole) : QVXProcessorSettings::defaultOversamplingFactor);
        EXPECT_EQ (static_cast<int> (settingsTree[QVXProcessorSettings::INTERNAL_BLOCK_SIZE]),
                   whole.value_or (QVXProcessorSettings::defaultInternalBlockSize));

        if (hostState)
        {
            const auto scalar = processor->getSessionInfo()->getGlobalBPMScalar();
            const auto inRange = value.number.has_value() && *value.number >= 0.25 && *value.number <= 4.0;
            EXPECT_EQ (scalar, inRange ? *value.number : 1.0);
        }
    }
};

TEST_F (QVXStoredNumbersTest, EveryStoredNumberRestoresFiniteAndInRangeAndTheRestOfTheStateWithIt)
{
    for (const auto hostState : { false, true })
        for (const auto& value : storedValues())
        {
            SCOPED_TRACE (testing::Message() << (hostState ? "host state" : "preset") << " with \""
                                             << value.text.substring (0, 24) << "\" (" << value.text.length() << " characters)");
            setPresentState();

            if (hostState)
                restoreHostState (stateText (value.text, true));
            else
                loadPreset (stateText (value.text, false));

            expectRestored (value, hostState);
        }
}

TEST_F (QVXStoredNumbersTest, ANodePropertyAStateLeftOutIsStillReadAsANumberWhenTheNextBringsIt)
{
    setPresentState();
    loadPreset (stateText ("1", false, false));
    ASSERT_FALSE (nodeTree().hasProperty (notches));

    loadPreset (stateText ("7.0", false));
    EXPECT_TRUE (nodeTree()[notches].equalsWithSameType (7));

    loadPreset (stateText ("1", false, false));
    loadPreset (stateText ("2147483648", false));
    EXPECT_FALSE (nodeTree().hasProperty (notches));
}

TEST_F (QVXStoredNumbersTest, ALockThatIsNotAFlagReadsAsUnlocked)
{
    for (const auto& [lock, locked] : { std::pair<juce::String, bool> { "1", true }, { "1e400", false }, { "-2147483648", true },
                                        { "yes", true }, { "maybe", false } })
    {
        SCOPED_TRACE (lock);
        setPresentState();
        restoreHostState (stateText ("1", true, true, lock));
        QVXTestMessageThread::get().run ([this] { parameter (2).setValueNotifyingHost (0.75f); });

        loadPreset (stateText ("1", false));
        EXPECT_FLOAT_EQ (parameter (2).getValue(), locked ? 0.75f : 0.25f);
    }
}
