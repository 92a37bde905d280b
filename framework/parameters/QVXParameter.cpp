#include "framework/parameters/QVXParameter.h"

#include "framework/constants/TimeMappingIDs.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXFloatComparison.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameterMappingConversion.h"

#include <cmath>
#include <optional>

namespace
{
    const Mapping& mappingAt (const QVXParamInfo& description, int mappingIndex) noexcept
    {
        jassert (! description.mappings.empty());   // the table gives every parameter a mapping
        const auto last = static_cast<int> (description.mappings.size()) - 1;
        return description.mappings[static_cast<std::size_t> (juce::jlimit (0, last, mappingIndex))];
    }

    int initialMappingIndex (const QVXParamInfo& description) noexcept
    {
        return juce::jlimit (0, juce::jmax (0, static_cast<int> (description.mappings.size()) - 1),
                             description.defaultMappingIndex);
    }

    double midiNoteOfFrequency (double hz) noexcept
    {
        return 12.0 * std::log2 (hz / 440.0) + 69.0;
    }
} // namespace

QVXParameter::QVXParameter (QVXProcessorInterface* processorInterface, int indexToUse, QVXParamInfo descriptionToUse)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (descriptionToUse.parameterId, descriptionToUse.versionHint),
                                           descriptionToUse.hostName,
                                           juce::AudioProcessorParameterWithIDAttributes()
                                               .withCategory (juce::AudioProcessorParameter::genericParameter)
                                               .withMeta (false)
                                               .withAutomatable (true)
                                               .withInverted (false)),
      QVXProcessorAccess (processorInterface),
      index (indexToUse),
      description (std::move (descriptionToUse)),
      mappingConversion (std::make_unique<QVXParameterMappingConversion> (*this))
{
    currentMappingIndex.store (initialMappingIndex (description));
    const auto& mapping = getCurrentMapping();
    mappedValue.store (mapping.defaultValue);
    normalisedValue.store (_toNormalised (mapping, mapping.defaultValue));
}

QVXParameter::~QVXParameter() = default;

//==============================================================================
float QVXParameter::getValue() const
{
    return normalisedValue.load();
}

void QVXParameter::setValue (float newValue)
{
    setValueIgnoringListener (newValue, nullptr);
}

float QVXParameter::getDefaultValue() const
{
    const auto& mapping = getCurrentMapping();
    return _toNormalised (mapping, mapping.defaultValue);
}

int QVXParameter::getNumSteps() const
{
    const auto& range = getCurrentMapping().range;
    if (range.interval > 0.0)
        return static_cast<int> ((range.end - range.start) / range.interval) + 1;
    return 0x7fffffff;
}

juce::String QVXParameter::getText (float normalised, int) const
{
    const auto& mapping = getCurrentMapping();
    return mapping.valueToText (_toMapped (mapping, normalised), true);
}

float QVXParameter::getValueForText (const juce::String& text) const
{
    const auto& mapping = getCurrentMapping();
    const auto typed = mapping.textToValue (text);
    if (std::isnan (typed))
        return getValue();
    return _toNormalised (mapping, _snap (mapping, static_cast<double> (typed)));
}

//==============================================================================
void QVXParameter::setValueIgnoringListener (float newNormalised, Listener*)
{
    const auto& mapping = getCurrentMapping();
    normalisedValue.store (newNormalised);
    const auto newMapped = _snap (mapping, static_cast<double> (_toMapped (mapping, newNormalised)));
    mappedValue.store (newMapped);

    if (! QVXFloatComparison::approximatelyEqual (newNormalised, rampTarget.load()))
    {
        const auto length = rampLength.load();
        if (length < 1)
        {
            rampCurrent.store (newNormalised);
            rampTarget.store (newNormalised);
            rampSamplesRemaining.store (0);
        }
        else
        {
            rampTarget.store (newNormalised);
            rampSamplesRemaining.store (length);
            rampStep.store ((newNormalised - rampCurrent.load()) / static_cast<float> (length));
        }
    }

    if (valueCallback)
        valueCallback (newMapped);

    _notify ([] (Listener& l, const juce::String& id) { l.parameterChanged (id); });
    changedFlag.store (true);
}

void QVXParameter::setMappedValueIgnoringListenerNotifyingHost (float newMapped, Listener*)
{
    if (std::isnan (newMapped))
        return;

    setValueIgnoringListener (_toNormalised (getCurrentMapping(), newMapped), nullptr);
    // Computed again: a listener may have switched the mapping meanwhile.
    sendValueChangedMessageToListeners (_toNormalised (getCurrentMapping(), newMapped));
}

float QVXParameter::getNextSmoothMappedValue (int numSamples) noexcept
{
    const auto remaining = rampSamplesRemaining.load();
    if (numSamples < remaining)
    {
        rampSamplesRemaining.store (remaining - numSamples);
        rampCurrent.store (rampCurrent.load() + static_cast<float> (numSamples) * rampStep.load());
    }
    else
    {
        rampSamplesRemaining.store (0);
        rampCurrent.store (rampTarget.load());
    }

    const auto& mapping = getCurrentMapping();
    return _snap (mapping, static_cast<double> (_toMapped (mapping, rampCurrent.load())));
}

void QVXParameter::setCurrentMappingSkipModel (int requestedIndex)
{
    const auto numMappings = static_cast<int> (description.mappings.size());
    if (numMappings == 0)
        return;

    const auto newIndex = juce::jlimit (0, numMappings - 1, requestedIndex);
    const auto& newMapping = description.mappings[static_cast<std::size_t> (newIndex)];
    auto& conversion = *mappingConversion;

    if (newIndex == currentMappingIndex.load())
    {
        conversion.previousKind = newMapping.type;
        return;
    }

    currentMappingIndex.store (newIndex);
    _notify ([] (Listener& l, const juce::String& id) { l.parameterMappingChanged (id); });

    const auto oldNormalised = getValue();
    const auto& newKind = newMapping.type;
    const auto positional = [&]
    {
        const auto x = _snap (newMapping, static_cast<double> (_toMapped (newMapping, oldNormalised)));
        setMappedValueIgnoringListenerNotifyingHost (x, nullptr);
        conversion.previousKind = newKind;
        conversion.previousValue = x;
    };

    if (! keepMusicalValueOnMappingSwitch.load())
    {
        positional();
    }
    else
    {
        const auto oldMapped = mappedValue.load();   // still in the old mapping's units
        conversion.previousValue = oldMapped;
        const auto previousKind = conversion.previousKind;

        if (previousKind == newKind)
        {
        }
        else if (! previousKind.isValid())
        {
            // No switch recorded yet: remember where we are, leave the value alone.
            conversion.previousKind = newKind;
            conversion.previousValue = _snap (newMapping, static_cast<double> (oldMapped));
        }
        else if (QVXParameterMappingConversion::isMappingSupported (previousKind)
                 && QVXParameterMappingConversion::isMappingSupported (newKind))
        {
            const auto musical = _musicalValueInNewMapping (previousKind, newKind, oldMapped);
            if (musical.has_value() && ! std::isnan (*musical))
            {
                const auto x = _snap (newMapping, static_cast<double> (*musical));
                setMappedValueIgnoringListenerNotifyingHost (x, nullptr);
                conversion.previousKind = newKind;
                conversion.previousValue = x;
            }
            else
            {
                positional();
            }
        }
        else
        {
            positional();
        }
    }

    // No ramp across a mapping switch.
    const auto settled = getValue();
    rampCurrent.store (settled);
    rampTarget.store (settled);
    rampSamplesRemaining.store (0);
}

void QVXParameter::sendModulatorConnectionChangedMessage (int modulatorIndex)
{
    _notify ([modulatorIndex] (Listener& l, const juce::String& id) { l.modulatorConnectionChanged (id, modulatorIndex); });
    changedFlag.store (true);
}

void QVXParameter::sendLockStateChangedMessage()
{
    _notify ([] (Listener& l, const juce::String& id) { l.lockStateChanged (id); });
}

void QVXParameter::addListener (Listener* listener)
{
    listeners.add (listener);
}

void QVXParameter::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

const Mapping& QVXParameter::getCurrentMapping() const noexcept
{
    return mappingAt (description, currentMappingIndex.load());
}

//==============================================================================
float QVXParameter::_toNormalised (const Mapping& mapping, float mapped) const noexcept
{
    const auto& range = mapping.range;
    // Limiting first gives the same result as the range's own clamping, and keeps a logarithmic
    // curve from taking the logarithm of a negative number below the range.
    const auto limited = juce::jlimit (range.start, range.end, static_cast<double> (mapped));
    return static_cast<float> (range.convertTo0to1 (limited));
}

float QVXParameter::_toMapped (const Mapping& mapping, float normalised) const noexcept
{
    // The host may send anything; NaN reads as 0 rather than poisoning the mapped value.
    const auto position = std::isnan (normalised) ? 0.0 : juce::jlimit (0.0, 1.0, static_cast<double> (normalised));
    return static_cast<float> (mapping.range.convertFrom0to1 (position));
}

float QVXParameter::_snap (const Mapping& mapping, double mapped) const noexcept
{
    return static_cast<float> (mapping.range.snapToLegalValue (mapped));
}

void QVXParameter::_notify (std::function<void (Listener&, const juce::String&)> call)
{
    // The id is read when the call is delivered; the list drops the call if the parameter is gone by then.
    listeners.callExcludingOnMessageThread (nullptr, [this, call = std::move (call)] (Listener& l) { call (l, paramID); });
}

std::optional<float> QVXParameter::_musicalValueInNewMapping (const juce::Identifier& previousKind,
                                                               const juce::Identifier& newKind, float oldMapped) const
{
    const auto tempo = mProcessorInterface != nullptr ? mProcessorInterface->getLastBPM() : 120.0f;
    const auto value = static_cast<double> (oldMapped);

    if (newKind == TimeMappingIDs::Time)
        return static_cast<float> (QVXMappingHelpers::time_mapping_to_seconds (value, previousKind, tempo));

    if (previousKind == TimeMappingIDs::Time)
    {
        if (newKind == TimeMappingIDs::NoteNameToMidiNote)
            return static_cast<float> (midiNoteOfFrequency (1.0 / value));
        return static_cast<float> (QVXMappingHelpers::get_closest_time_division_index_for_mapping_type (oldMapped, newKind, tempo));
    }

    if (newKind == TimeMappingIDs::Hz)
        return static_cast<float> (1.0 / QVXMappingHelpers::time_mapping_to_seconds (value, previousKind, tempo));

    if (previousKind == TimeMappingIDs::Hz)
    {
        if (newKind == TimeMappingIDs::NoteNameToMidiNote)
            return static_cast<float> (midiNoteOfFrequency (value));
        return static_cast<float> (QVXMappingHelpers::get_closest_time_division_index_for_mapping_type (1.0f / oldMapped, newKind, tempo));
    }

    return std::nullopt;
}
