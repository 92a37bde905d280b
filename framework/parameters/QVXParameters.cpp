/*
 * Builds the complete description of a parameter from constant tables. A parameter's index is its
 * row in the main table and also becomes its slot in the node. getParameterInfo copies the row's
 * names and ids, then has makeMapping turn each mapping row into a range with matching text
 * converters. Rate and shape get a second mapping from separate constants. The Audio Unit number
 * is a separate calculation that needs only the finished id string.
 */
#include "framework/parameters/QVXParameters.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/constants/TimeMappingIDs.h"
#include "framework/parameters/QVXParameterCustomCurve_Hz.h"
#include "framework/parameters/QVXTextToValue.h"

namespace
{
    constexpr int phaserNodeId = 3;
    constexpr float frequencyDecades = 3.0f;

    // One value mapping as plain constants. The kind has to be one that makeMapping compares
    // against, because it selects both the curve and the text converters.
    struct MappingRow
    {
        const char* kind;
        float start, end, interval, fourth;   // fourth: skew, or decades for "Hz"
        float defaultValue;
    };

    struct ParameterRow
    {
        // Appended to "QVXTovrenNode_Main_" to form the full id, so "Bend" gives
        // "QVXTovrenNode_Main_Bend". Changing a suffix changes the id and with it the Audio Unit
        // number.
        const char* idSuffix;
        const char* name;
        MappingRow first;
    };

    // Values that single precision cannot hold (0.01, 0.999, 0.4995) are floats here on purpose:
    // the ranges are these floats widened to double, as hosts and stored states have always seen them.
    const ParameterRow parameterRows[] {
        { "InputGain",      "Input",       { "Decibel",       -60.0f, 12.0f,    0.0f, 1.0f,              0.0f } },
        { "OutputGain",     "Output",      { "Decibel",       -60.0f, 12.0f,    0.0f, 1.0f,              0.0f } },
        { "DryWet",         "Dry Wet",     { "PercentScaled",   0.0f, 1.0f,     0.0f, 1.0f,              1.0f } },
        { "ModDepth",       "Mod Depth",   { "Percent",        -1.0f, 1.0f,     0.0f, 1.0f,              0.5f } },
        { "ModRate",        "Rate",        { "Hz",              0.01f, 20.0f,   0.0f, frequencyDecades,  0.25f } },
        { "ModRandomize",   "Randomize",   { "Percent",         0.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
        { "ModShape",       "Shape",       { "PercentScaled",   0.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
        { "ModPhaseOffset", "Offset",      { "Degrees",        -0.5f, 0.5f,     0.0f, 1.0f,              0.25f } },
        { "ModBalance",     "Mod Balance", { "Percent",        -1.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
        { "Feedback",       "Feedback",    { "PercentScaled",   0.0f, 0.999f,   0.0f, 1.0f,              0.4995f } },
        { "Bend",           "Bend",        { "Percent",        -1.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
        { "CenterFreq",     "Center",      { "Hz",             40.0f, 10000.0f, 0.0f, frequencyDecades,  650.0f } },
        { "Spread",         "Spread",      { "Percent",        -1.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
        { "CenterSpread",   "Stereo",      { "Percent",        -1.0f, 1.0f,     0.0f, 1.0f,              0.0f } },
    };

    // Zero-based positions of "ModRate" and "ModShape" in parameterRows. Inserting, removing or
    // moving a row ahead of them means updating both, or the second mapping lands on another
    // parameter.
    constexpr int modRateIndex = 4;
    constexpr int modShapeIndex = 6;
    // An interval of 1 makes this a stepped range: 0 to 27 has 28 whole values, and the default 7
    // sits at 7 / 27, about 0.259 normalised.
    const MappingRow modRateSecondMapping { "SyncRateInverted", 0.0f, 27.0f, 1.0f, 1.0f, 7.0f };
    const MappingRow modShapeSecondMapping { "LFOShapes", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f };

    // Call this only once mapping.range is final: the converters are built from the range as it is
    // now and do not follow a later change to it.
    template <typename Converter>
    void installConverter (Mapping& mapping)
    {
        // One copy per function, each holding its own copy of the range.
        mapping.valueToText = Converter (mapping.range);
        mapping.unitName = Converter (mapping.range);
        mapping.textToValue = Converter (mapping.range);
    }

    Mapping makeMapping (const MappingRow& row)
    {
        Mapping mapping;
        mapping.type = juce::Identifier (row.kind);
        // The row's numbers are kept as written. The last one means decades for "Hz" and skew
        // otherwise, so a reader has to look at the type first.
        mapping.rangeValues = { row.start, row.end, row.interval, row.fourth };
        mapping.defaultValue = row.defaultValue;

        const auto start = static_cast<double> (row.start);
        const auto end = static_cast<double> (row.end);

        if (mapping.type == TimeMappingIDs::Hz)
        {
            const QVXParameterCustomCurve_Hz curve (row.fourth);
            // The from0to1 function comes first. Both functions have the same type, so swapping
            // them would still compile but reverse the conversions. The row's interval is not
            // passed on here, so it has no effect on a "Hz" range.
            mapping.range = juce::NormalisableRange<double> (start, end, curve.from0to1(), curve.to0to1());
        }
        else
        {
            // The final false selects a skew that is not symmetric about the centre. With a skew
            // of 1 the range is linear: 0 dB in -60 to 12 lies at 60 / 72, about 0.833.
            mapping.range = juce::NormalisableRange<double> (start, end, static_cast<double> (row.interval),
                                                              static_cast<double> (row.fourth), false);
        }

        // A new kind needs its own branch here. Without one, a debug build asserts and a release
        // build returns the mapping with none of its three converters installed.
        const auto kind = mapping.type.toString();
        if (kind == "Decibel")               installConverter<QVXTextToValue_Decibel> (mapping);
        else if (kind == "Percent")          installConverter<QVXTextToValue_Percent> (mapping);
        else if (kind == "PercentScaled")    installConverter<QVXTextToValue_PercentScaled> (mapping);
        else if (kind == "Degrees")          installConverter<QVXTextToValue_Degrees> (mapping);
        else if (kind == "Hz")               installConverter<QVXTextToValue_Hz> (mapping);
        else if (kind == "LFOShapes")        installConverter<QVXTextToValue_LFOShapes> (mapping);
        else if (kind == "SyncRateInverted") installConverter<QVXTextToValue_SyncRateInverted> (mapping);
        else                                 jassertfalse;   // every row of the table names a family

        return mapping;
    }
} // namespace

namespace QVXParameters
{
    QVXParamInfo getParameterInfo (int index)
    {
        QVXParamInfo info;
        // This check guards the array access below, so NumParameters has to agree with the number
        // of rows in parameterRows.
        if (index < 0 || index >= NumParameters)
            return info;

        const auto& row = parameterRows[index];
        info.name = row.name;
        info.hostName = row.name;
        info.parameterId = juce::String ("QVXTovrenNode_Main_") + row.idSuffix;
        info.nodeId = phaserNodeId;
        info.nodeSlot = index;
        info.idSuffix = row.idSuffix;
        info.versionHint = 1;
        info.isModulatable = true;

        if (index == modRateIndex || index == modShapeIndex)
        {
            // Index 1 refers to the second mapping pushed below, so the order of the pushes
            // matters: for the rate, 0 is "Hz" and 1 is "SyncRateInverted".
            info.defaultMappingIndex = 1;
            info.hasMultipleMappings = true;
            info.currentMappingProperty = index == modRateIndex ? QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier
                                                                : QVXTovrenNodeInfo::ModShapeCurrentMappingPropertyIdentifier;
        }

        info.mappings.push_back (makeMapping (row.first));
        if (index == modRateIndex)
            info.mappings.push_back (makeMapping (modRateSecondMapping));
        else if (index == modShapeIndex)
            info.mappings.push_back (makeMapping (modShapeSecondMapping));

        return info;
    }

    std::uint32_t getAudioUnitParameterNumber (const juce::String& parameterId) noexcept
    {
        // Unsigned arithmetic: the wrap-around of the hash is defined behaviour.
        std::uint32_t hash = 0;
        // Works through whole characters from first to last: "AB" gives 31 * 65 + 66 = 2081, and
        // an empty id gives 0.
        for (auto p = parameterId.getCharPointer(); ! p.isEmpty();)
            hash = 31u * hash + static_cast<std::uint32_t> (p.getAndAdvance());
        return hash & 0x7fffffffu;
    }
} // namespace QVXParameters
