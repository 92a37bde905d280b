/*
 * Checks the table of fourteen plugin parameters and the helpers around it: host ids and numbers,
 * modulation names, float comparison and the tempo division lists. The description tests fetch an
 * entry by index through getParameterInfo and compare it with literals written here, so a change
 * to the table fails until the expected value is changed as well. expectRange holds the range
 * checks that the first two tests share. No test changes shared state, so they can run in any
 * order.
 */
#include "framework/constants/QVXTimeDivisionStrings.h"
#include "framework/constants/TimeMappingIDs.h"
#include "framework/parameters/QVXFloatComparison.h"
#include "framework/parameters/QVXParameterMappingConversion.h"
#include "framework/parameters/QVXParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    // Expected values of one mapping. They are compared exactly, so a number that starts as a
    // float has to be written in its widened form: 0.01f becomes 0.009999999776482582, and a plain
    // 0.01 would fail.
    struct RangeRow
    {
        const char* kind;
        double start, end, interval, skew;
        float defaultValue;
    };

    // The first mapping of each row, with the doubles the host sees (floats widened where single
    // precision cannot hold the number).
    const RangeRow firstMappings[] {
        { "Decibel",       -60.0, 12.0, 0.0, 1.0, 0.0f },
        { "Decibel",       -60.0, 12.0, 0.0, 1.0, 0.0f },
        { "PercentScaled",   0.0, 1.0, 0.0, 1.0, 1.0f },
        { "Percent",        -1.0, 1.0, 0.0, 1.0, 0.5f },
        { "Hz",              0.009999999776482582, 20.0, 0.0, 1.0, 0.25f },
        { "Percent",         0.0, 1.0, 0.0, 1.0, 0.0f },
        { "PercentScaled",   0.0, 1.0, 0.0, 1.0, 0.0f },
        { "Degrees",        -0.5, 0.5, 0.0, 1.0, 0.25f },
        { "Percent",        -1.0, 1.0, 0.0, 1.0, 0.0f },
        { "PercentScaled",   0.0, 0.9990000128746033, 0.0, 1.0, 0.4995f },
        { "Percent",        -1.0, 1.0, 0.0, 1.0, 0.0f },
        { "Hz",             40.0, 10000.0, 0.0, 1.0, 650.0f },
        { "Percent",        -1.0, 1.0, 0.0, 1.0, 0.0f },
        { "Percent",        -1.0, 1.0, 0.0, 1.0, 0.0f },
    };

    // Compares a mapping with its row without any tolerance. A mapping stores its limits twice, as
    // doubles in range and narrowed to float in rangeValues, and both copies have to agree with
    // the row.
    void expectRange (const Mapping& mapping, const RangeRow& row)
    {
        EXPECT_EQ (mapping.type.toString(), row.kind);
        EXPECT_EQ (mapping.range.start, row.start);
        EXPECT_EQ (mapping.range.end, row.end);
        EXPECT_EQ (mapping.range.interval, row.interval);
        EXPECT_EQ (mapping.range.skew, row.skew);
        EXPECT_FALSE (mapping.range.symmetricSkew);
        EXPECT_EQ (mapping.defaultValue, row.defaultValue);
        EXPECT_EQ (mapping.rangeValues[0], static_cast<float> (row.start));
        EXPECT_EQ (mapping.rangeValues[1], static_cast<float> (row.end));
        EXPECT_EQ (mapping.rangeValues[2], static_cast<float> (row.interval));
        // This slot does not mirror range.skew. An "Hz" range keeps skew 1.0 and still bends,
        // because its curve comes from conversion functions, and the slot holds the 3 decades they
        // span.
        EXPECT_EQ (mapping.rangeValues[3], juce::String (row.kind) == "Hz" ? 3.0f : 1.0f);   // decades for "Hz"
        EXPECT_TRUE (mapping.valueToText && mapping.unitName && mapping.textToValue);
    }
} // namespace

// Walks the table in index order. The index ties StringID, nodeSlot and firstMappings together, so
// a parameter that is added or moved needs its row at the same position in firstMappings.
TEST (QVXParametersTest, DescriptionsMatchTheHostIdsInOrder)
{
    // Fatal on a mismatch, since the loop below uses NumParameters as the bound for indexing
    // StringID.
    ASSERT_EQ (QVXParameters::StringID.size(), QVXParameters::NumParameters);
    std::set<juce::String> seen;
    for (int i = 0; i < QVXParameters::NumParameters; ++i)
    {
        SCOPED_TRACE (i);
        const auto info = QVXParameters::getParameterInfo (i);
        EXPECT_EQ (info.parameterId, QVXParameters::StringID[i]);
        EXPECT_EQ (info.parameterId, "QVXTovrenNode_Main_" + info.idSuffix);
        EXPECT_EQ (info.hostName, info.name);
        EXPECT_EQ (info.nodeId, 3);
        EXPECT_EQ (info.nodeSlot, i);
        EXPECT_EQ (info.versionHint, 1);
        EXPECT_TRUE (info.isModulatable);
        EXPECT_EQ (info.modulationChannelBase, -1);
        // Empty prefixes and an empty name list are what make getModIdentifier fall back to the
        // bare index in a later test.
        for (const auto& prefix : info.modulationPropertyPrefixes)
            EXPECT_TRUE (prefix.isEmpty());
        EXPECT_TRUE (info.modulatorPropertyNames.empty());
        seen.insert (info.parameterId);

        // Fatal, because mappings[0] is read on the next line.
        ASSERT_FALSE (info.mappings.empty());
        expectRange (info.mappings[0], firstMappings[i]);
    }
    // The set drops duplicates, so fourteen entries after the loop show that the ids are unique.
    EXPECT_EQ (seen.size(), 14u);
    EXPECT_EQ (QVXParameters::StringID[0], "QVXTovrenNode_Main_InputGain");
    EXPECT_EQ (QVXParameters::StringID[13], "QVXTovrenNode_Main_CenterSpread");
}

// Parameters 4 and 6 carry two mappings and start with the second. They also name the property
// that records the current mapping, which the single-mapping parameters leave invalid.
TEST (QVXParametersTest, RateAndShapeStartWithTheirSecondMapping)
{
    const auto rate = QVXParameters::getParameterInfo (4);
    EXPECT_EQ (rate.parameterId, "QVXTovrenNode_Main_ModRate");
    ASSERT_EQ (rate.mappings.size(), 2u);
    EXPECT_EQ (rate.defaultMappingIndex, 1);
    EXPECT_TRUE (rate.hasMultipleMappings);
    EXPECT_EQ (rate.currentMappingProperty.toString(), "ModRateCurrentMapping");
    // The value is an index into the inverted division list, so the default 7 reads as "2 Bar".
    // The range ends at 27 although the list has 31 names, which keeps indices 28 to 30 out of the
    // parameter's reach.
    expectRange (rate.mappings[1], { "SyncRateInverted", 0.0, 27.0, 1.0, 1.0, 7.0f });
    EXPECT_EQ (rate.mappings[1].valueToText (7.0f, true), "2 Bar");
    EXPECT_EQ (rate.mappings[1].type, TimeMappingIDs::SyncRateInverted);

    const auto shape = QVXParameters::getParameterInfo (6);
    ASSERT_EQ (shape.mappings.size(), 2u);
    EXPECT_EQ (shape.defaultMappingIndex, 1);
    EXPECT_EQ (shape.currentMappingProperty.toString(), "ModShapeCurrentMapping");
    expectRange (shape.mappings[1], { "LFOShapes", 0.0, 3.0, 1.0, 1.0, 0.0f });
    EXPECT_EQ (shape.mappings[1].valueToText (3.0f, true), "Square");

    // These are the twelve indices other than 4 and 6. A parameter that gains a second mapping has
    // to leave this list.
    for (const int single : { 0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13 })
    {
        const auto info = QVXParameters::getParameterInfo (single);
        EXPECT_EQ (info.mappings.size(), 1u) << single;
        EXPECT_FALSE (info.hasMultipleMappings) << single;
        EXPECT_FALSE (info.currentMappingProperty.isValid()) << single;
        EXPECT_EQ (info.defaultMappingIndex, 0) << single;
    }
}

// Covers the index just below the table, the one just past its end and one far beyond. The caller
// gets an empty description instead of a failure and can recognise it by its empty id or mappings;
// modulationChannelBase is -1 for valid entries too and tells nothing.
TEST (QVXParametersTest, IndicesOutsideTheTableGiveAnEmptyDescription)
{
    for (const int index : { -1, 14, 1000 })
    {
        const auto info = QVXParameters::getParameterInfo (index);
        EXPECT_TRUE (info.mappings.empty());
        EXPECT_TRUE (info.parameterId.isEmpty());
        EXPECT_EQ (info.nodeId, 0);
        EXPECT_EQ (info.versionHint, 0);
        EXPECT_FALSE (info.isModulatable);
        EXPECT_EQ (info.modulationChannelBase, -1);
    }
}

// Checks the curve through the ranges in the table, while the text converter tests check the curve
// object on its own.
TEST (QVXParametersTest, FrequencyMappingsFollowTheLogarithmicCurve)
{
    const auto center = QVXParameters::getParameterInfo (11).mappings[0];
    EXPECT_DOUBLE_EQ (center.range.convertTo0to1 (40.0), 0.0);
    EXPECT_DOUBLE_EQ (center.range.convertTo0to1 (10000.0), 1.0);
    // Worked through: 650 lies (650 - 40) / 9960 = 0.06124 along the span, and log10 (1 + 999 *
    // 0.06124) / 3 = 0.5979. A linear range would give 0.061.
    EXPECT_NEAR (center.range.convertTo0to1 (650.0), 0.5979, 1.0e-4);
    EXPECT_NEAR (center.range.convertFrom0to1 (0.5), 345.0, 1.0);
    EXPECT_EQ (center.range.snapToLegalValue (651.3), 651.3);   // continuous: no snapping function

    const auto rate = QVXParameters::getParameterInfo (4).mappings[0];
    // "20k" is read as 20000 and then limited to the end of this range, which is 20.
    EXPECT_FLOAT_EQ (rate.textToValue ("20k"), 20.0f);
    EXPECT_EQ (rate.valueToText (0.25f, true), "0.25 Hz");
}

TEST (QVXParametersTest, EdgeValuesOfTheTable)
{
    // Position 0 converts to -60 dB, the bottom of the range, and is shown as minus infinity
    // instead of a number.
    const auto input = QVXParameters::getParameterInfo (0).mappings[0];
    EXPECT_EQ (input.valueToText (static_cast<float> (input.range.convertFrom0to1 (0.0)), true),
               "-" + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) + " dB");

    const auto feedback = QVXParameters::getParameterInfo (9).mappings[0];
    // The range ends at 0.999f, not at 1. The text gives the position within the range, so the end
    // still reads "100%" and the default 0.4995 reads "50%".
    const auto full = feedback.range.convertFrom0to1 (1.0);
    EXPECT_EQ (full, 0.9990000128746033);
    EXPECT_EQ (feedback.valueToText (static_cast<float> (full), true), "100%");
    // Comparing the widened default as a double pins the exact float; a neighbouring float would
    // still print "50%".
    EXPECT_EQ (static_cast<double> (feedback.defaultValue), 0.49950000643730164);
    EXPECT_EQ (feedback.valueToText (feedback.defaultValue, true), "50%");
}

// Changes and then empties one description, and expects a second one of the same parameter to be
// untouched. Shared mappings between calls would let one caller alter the ranges of another.
TEST (QVXParametersTest, EachCallBuildsAFreshIndependentDescription)
{
    auto first = QVXParameters::getParameterInfo (11);
    const auto second = QVXParameters::getParameterInfo (11);
    first.mappings[0].range.start = 100.0;
    first.mappings.clear();
    EXPECT_EQ (second.mappings.size(), 1u);
    EXPECT_EQ (second.mappings[0].range.start, 40.0);
    EXPECT_FLOAT_EQ (second.mappings[0].textToValue ("1"), 40.0f);   // its converters kept their own range
}

// The number is the id's string hash with the top bit cleared. It depends on the text of the id
// alone, so renaming an id changes the number a host knows the parameter by.
TEST (QVXParametersTest, AudioUnitNumbersAreThePositiveStringHashOfTheIds)
{
    std::set<std::uint32_t> numbers;
    for (const auto& id : QVXParameters::StringID)
    {
        const auto number = QVXParameters::getAudioUnitParameterNumber (id);
        // The bit is masked off, not negated: a hash of -1 would become 0x7fffffff and not 1.
        EXPECT_EQ (number, static_cast<std::uint32_t> (id.hashCode()) & 0x7fffffffu) << id;
        EXPECT_EQ (number & 0x80000000u, 0u);
        numbers.insert (number);
    }
    // Clearing a bit can make two different hashes equal, so unique ids do not guarantee unique
    // numbers. A new id has to pass this check as well.
    EXPECT_EQ (numbers.size(), 14u);   // no two parameters share a host number

    EXPECT_EQ (QVXParameters::getAudioUnitParameterNumber (""), 0u);
    // One character gives its code, and each further one multiplies by 31 and adds: "ab" is 97 *
    // 31 + 98 = 3105.
    EXPECT_EQ (QVXParameters::getAudioUnitParameterNumber ("a"), 97u);
    EXPECT_EQ (QVXParameters::getAudioUnitParameterNumber ("ab"), 97u * 31u + 98u);
    // Long ids wrap around; the top bit is cleared after the wrap.
    EXPECT_EQ (QVXParameters::getAudioUnitParameterNumber ("QVXTovrenNode_Main_InputGain"),
               static_cast<std::uint32_t> (juce::String ("QVXTovrenNode_Main_InputGain").hashCode()) & 0x7fffffffu);
}

TEST (QVXParametersTest, OnlyTimeLikeKindsSupportAMusicalMappingSwitch)
{
    for (const auto* kind : { "Hz", "Time", "NoteNameToMidiNote", "SyncRate", "SyncRateZeroStart", "SyncRateZeroStartFree",
                              "SyncRateWhole", "SyncRateTriplet", "SyncRateDotted", "SyncRateInverted",
                              "SyncRateWholeInverted", "SyncRateTripletInverted", "SyncRateDottedInverted" })
        EXPECT_TRUE (QVXParameterMappingConversion::isMappingSupported (juce::Identifier (kind))) << kind;

    // The whole name has to match, including case and spaces, so "hz" and "SyncRate " are refused.
    // "TimeInverted" is refused too, although "Time" and "SyncRateInverted" are accepted.
    for (const auto* kind : { "NoteToMS", "TimeInverted", "Decibel", "Percent", "LFOShapes", "hz", "SyncRate " })
        EXPECT_FALSE (QVXParameterMappingConversion::isMappingSupported (juce::Identifier (kind))) << kind;
    EXPECT_FALSE (QVXParameterMappingConversion::isMappingSupported (juce::Identifier()));
}

// Looks up a name by modulator index and property type. A non-empty name given for that index
// wins; otherwise the result is the prefix of the type followed by the index.
TEST (QVXParametersTest, ModulationPropertyNamesUseGivenNamesOrPrefixPlusIndex)
{
    auto info = QVXParameters::getParameterInfo (3);
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::Amount, 2).toString(), "2");   // this product: the bare index
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::Bypass, 2), info.getModIdentifier (QVXParamInfo::Amount, 2));

    // The prefixes follow the order of the property types. The single name row below covers index
    // 0 and fills in the amount name alone, so the other types at index 0 and all types at index 1
    // use their prefix.
    info.modulationPropertyPrefixes = { "amt_", "byp_", "bip_", "skew_", "depth_" };
    info.modulatorPropertyNames.push_back ({ "first", "", "", "", "" });
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::Amount, 0).toString(), "first");
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::Bypass, 0).toString(), "byp_0");     // empty name: prefix
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::DepthModRange, 1).toString(), "depth_1");
    EXPECT_EQ (info.getModIdentifier (QVXParamInfo::Bipolar, -1).toString(), "bip_-1");
    // A type outside the known values is treated as Amount, so it yields "amt_4".
    EXPECT_EQ (info.getModIdentifier (static_cast<QVXParamInfo::ModulatorPropertyType> (9), 4).toString(), "amt_4");
}

// Neighbouring floats count as equal on both sides of zero, while a relative gap of 0.0001 does
// not.
TEST (QVXParametersTest, ApproximateEqualityHoldsForNegativeNumbers)
{
    struct Case { float a, b; bool equal; };
    // Equal infinities need a direct comparison, because their difference is NaN. Near zero the
    // limit is the smallest normal float, about 1.18e-38: 1e-39 equals zero and 1e-30 does not.
    // NaN equals nothing, itself included.
    const Case cases[] {
        { 0.5f, 0.5f, true },
        { -0.5f, -0.5f, true },
        { -0.5f, std::nextafter (-0.5f, -1.0f), true },     // JUCE 7 says false here
        { -1000.0f, std::nextafter (-1000.0f, 0.0f), true },
        { 1.0f, 1.0001f, false },
        { -1.0f, -1.0001f, false },
        { 0.0f, -0.0f, true },
        { 0.0f, 1.0e-39f, true },                           // below the smallest normal
        { 0.0f, 1.0e-30f, false },
        { -2.0f, 2.0f, false },
        { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), true },
        { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), false },
        { std::nanf (""), std::nanf (""), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QVXFloatComparison::approximatelyEqual (c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST (QVXParametersTest, TempoDivisionListsHaveTheirSizesAndSpellings)
{
    // Parameters store positions in such lists, so a changed length or order would give existing
    // values another meaning.
    const std::pair<const juce::StringArray*, int> sizes[] {
        { &QVXTimeDivisionStrings, 31 }, { &QVXTimeDivisionInvertedStrings, 31 },
        { &QVXWholeTimeDivisionStrings, 16 }, { &QVXWholeTimeDivisionStringsInverted, 16 },
        { &QVXTripletTimeDivisionStrings, 8 }, { &QVXTripletTimeDivisionStringsInverted, 8 },
        { &QVXDottedTimeDivisionStrings, 8 }, { &QVXDottedTimeDivisionStringsInverted, 8 },
        { &QVXTimeDivisionBipolarStrings, 57 }, { &QVXTimeDivisionBipolarInvertedStrings, 63 },
        { &QVXDAWGridDivisionStrings, 17 }, { &QVXSpeedString, 12 }, { &QVXBipolarSpeedString, 25 },
    };
    for (const auto& [list, size] : sizes)
        EXPECT_EQ (list->size(), size);

    // The inverted list is the plain one reversed but for the two bar spellings.
    for (int i = 0; i < 31; ++i)
    {
        // Entry i is paired with entry 30 - i: 8 meets 22 and 11 meets 19, the two places where
        // the spellings differ.
        const auto reversed = QVXTimeDivisionStrings[30 - i];
        if (i == 8)       { EXPECT_EQ (QVXTimeDivisionInvertedStrings[i], "1.5 Bar"); EXPECT_EQ (reversed, "1 Bar D"); }
        else if (i == 11) { EXPECT_EQ (QVXTimeDivisionInvertedStrings[i], "1/1 T");   EXPECT_EQ (reversed, "1 Bar T"); }
        else              { EXPECT_EQ (QVXTimeDivisionInvertedStrings[i], reversed) << i; }
    }

    const std::pair<const juce::StringArray*, const juce::StringArray*> mirrored[] {
        { &QVXWholeTimeDivisionStrings, &QVXWholeTimeDivisionStringsInverted },
        { &QVXTripletTimeDivisionStrings, &QVXTripletTimeDivisionStringsInverted },
        { &QVXDottedTimeDivisionStrings, &QVXDottedTimeDivisionStringsInverted },
    };
    // These pairs are exact mirrors without exceptions; in a list of eight, entry 0 equals entry 7
    // of its partner.
    for (const auto& [straight, inverted] : mirrored)
        for (int i = 0; i < straight->size(); ++i)
            EXPECT_EQ ((*straight)[i], (*inverted)[straight->size() - 1 - i]);

    // Signed lists: their halves are the plain and inverted lists.
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (QVXTimeDivisionBipolarStrings[i], "-" + QVXTimeDivisionStrings[i]);
    EXPECT_EQ (QVXTimeDivisionBipolarStrings[28], "0 Bar");
    // The list is 28 negative names, zero and 28 positive names. The offset maps 29 to inverted
    // entry 3 and 56 to entry 30, so the three longest divisions are left out on both sides.
    for (int i = 29; i < 57; ++i)
        EXPECT_EQ (QVXTimeDivisionBipolarStrings[i], QVXTimeDivisionInvertedStrings[i - 26]);
    // Here both halves are complete, 31 + 1 + 31 = 63, and the zero in the middle is spelled "0"
    // and not "0 Bar".
    for (int i = 0; i < 31; ++i)
    {
        EXPECT_EQ (QVXTimeDivisionBipolarInvertedStrings[i], "-" + QVXTimeDivisionInvertedStrings[i]);
        EXPECT_EQ (QVXTimeDivisionBipolarInvertedStrings[32 + i], QVXTimeDivisionStrings[i]);
    }
    EXPECT_EQ (QVXTimeDivisionBipolarInvertedStrings[31], "0");

    EXPECT_EQ (QVXSpeedString[0], "Freeze");
    EXPECT_EQ (QVXBipolarSpeedString[12], "Freeze");
    // Entries at equal distance from the middle differ by a minus sign after "x "; k = 12 pairs
    // the first entry with the last.
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ (QVXBipolarSpeedString[12 - k], QVXBipolarSpeedString[12 + k].replace ("x ", "x -"));
    EXPECT_TRUE (QVXTimeDivisionInvertedStrings[31].isEmpty());   // past the end reads as empty
}
