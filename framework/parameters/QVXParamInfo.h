#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

/** One way of reading a parameter's 0..1 value: a kind, a range with its curve, a default and the
    three text functions. A value type; never changed after the parameter table built it, so any
    thread may convert through it. */
struct Mapping
{
    /** One of TimeMappingIDs or a converter family's name ("Decibel", "Percent", ...). */
    juce::Identifier type;
    /** The range as the table wrote it: start, end, interval, and the skew (or, for a logarithmic
        frequency curve, its number of decades). */
    std::array<float, 4> rangeValues {};
    /** The default in this mapping's units. */
    float defaultValue = 0.0f;
    /** Every conversion of the parameter goes through this range (with its custom curve, if any). */
    juce::NormalisableRange<double> range;
    /** Mapped value to text, with or without the unit. */
    std::function<juce::String (float mappedValue, bool withUnit)> valueToText;
    /** Name of the unit of a mapped value ("Hertz", "Bar" ...). */
    std::function<juce::String (float mappedValue)> unitName;
    /** Typed text to a mapped value. */
    std::function<float (const juce::String& text)> textToValue;
};

/** The static description of one parameter: names, id, place in the graph, modulation naming and
    value mappings. A value type that owns everything it holds; built by QVXParameters::getParameterInfo
    and copied into each parameter. */
struct QVXParamInfo
{
    /** The properties a modulation connection keeps on the target node's tree, in this order. The
        underlying type is fixed, so a value outside the list (which getModIdentifier accepts) is
        still a value of the type. */
    enum ModulatorPropertyType : int
    {
        Amount = 0,          // double
        Bypass,              // bool
        Bipolar,             // bool
        RemapSkew,           // double
        DepthModRange,       // double
        NumModulatorPropertyTypes
    };

    /** Any thread. Name of a modulation property of modulator modulatorIndex: the per-modulator name
        when one is given and not empty, else the type's prefix followed by the index in decimal. A type
        outside the enumeration uses the amount prefix. */
    juce::Identifier getModIdentifier (ModulatorPropertyType type, int modulatorIndex) const;

    juce::String name;
    juce::String hostName;
    /** The host-visible id, also the key in saved state. */
    juce::String parameterId;
    int nodeId = 0;
    int nodeSlot = 0;
    /** The id without the node prefix ("InputGain"). */
    juce::String idSuffix;
    int versionHint = 0;
    bool isModulatable = false;
    /** Added to a modulator index to give the node input channel a modulation connection targets. */
    int modulationChannelBase = -1;
    std::array<juce::String, NumModulatorPropertyTypes> modulationPropertyPrefixes;
    int defaultMappingIndex = 0;
    bool hasMultipleMappings = false;
    /** Node property holding the current mapping index; empty for a parameter with one mapping. */
    juce::Identifier currentMappingProperty;
    std::vector<Mapping> mappings;
    /** Per modulator, names replacing prefix + index; empty in this product. */
    std::vector<std::array<juce::String, NumModulatorPropertyTypes>> modulatorPropertyNames;
};
