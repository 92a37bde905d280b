#include "framework/parameters/QVXParameter.h"

#include "framework/constants/TimeMappingIDs.h"
#include "framework/core/QVXMessageThread.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameterMappingConversion.h"

#include <cmath>
#include <cstring>
#include <mutex>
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

    /** Whether two stored values are the same value (NaN included, which a host may send). */
    bool sameValue (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    double midiNoteOfFrequency (double hz) noexcept
    {
        return 12.0 * std::log2 (hz / 440.0) + 69.0;
    }

    // While values move the listeners hear of them 50 times a second; with nothing to tell, the look
    // slows down step by step to 4 times a second.
    constexpr int busyIntervalMs = 20;
    constexpr int idleIntervalMs = 250;
    constexpr int idleStepMs = 30;
} // namespace

//==============================================================================
/** What changed on other threads, and the message-thread timer that tells the listeners. Marking is
    one atomic OR, so the audio thread may mark. The timer holds the parameter through ownerLock: a
    parameter destroyed on a host thread waits for a delivery in progress, and one destroyed by a
    listener during a delivery ends it. Released on the message thread only, so it is never freed
    while its own callback runs. */
class QVXParameter::DeferredNotifications : public juce::Timer,
                                            public std::enable_shared_from_this<DeferredNotifications>
{
public:
    explicit DeferredNotifications (QVXParameter& parameter) : owner (&parameter) {}
    ~DeferredNotifications() override { stopTimer(); }

    /** Any thread that may start a JUCE timer. */
    void start()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! isTimerRunning())
            startTimer (busyIntervalMs);
    }

    /** Any thread, without allocating or locking. */
    void mark (juce::uint32 changes) noexcept { pending.fetch_or (changes, std::memory_order_release); }
    bool markModulator (int modulatorIndex) noexcept
    {
        if (! juce::isPositiveAndBelow (modulatorIndex, 64))
            return false;
        pendingModulators.fetch_or (juce::uint64 { 1 } << modulatorIndex, std::memory_order_release);
        return true;
    }

    /** The parameter's destructor, on any thread. */
    void detach()
    {
        const std::lock_guard<std::recursive_mutex> lock (ownerLock);
        owner = nullptr;
    }

private:
    void timerCallback() override
    {
        QVXMessageThread::follow();   // learns a thread that took the message thread's role over
        const auto keepAlive = shared_from_this();   // a listener may destroy the parameter
        const std::lock_guard<std::recursive_mutex> lock (ownerLock);

        const auto changes = pending.exchange (0, std::memory_order_acquire);
        const auto modulators = pendingModulators.exchange (0, std::memory_order_acquire);

        if (owner == nullptr || (changes == 0 && modulators == 0))
        {
            const auto slower = juce::jmin (idleIntervalMs, getTimerInterval() + idleStepMs);
            if (slower != getTimerInterval())
                startTimer (slower);
            return;
        }

        if (getTimerInterval() != busyIntervalMs)
            startTimer (busyIntervalMs);

        // In the order the operations announce them: a mapping switch before the value it moves.
        for (const auto change : { mappingChange, valueChange })
            if ((changes & change) != 0 && owner != nullptr)
                owner->_tellListeners (change);

        for (int modulator = 0; modulator < 64; ++modulator)
            if ((modulators & (juce::uint64 { 1 } << modulator)) != 0 && owner != nullptr)
                owner->_tellModulatorConnectionChanged (modulator);

        if ((changes & lockChange) != 0 && owner != nullptr)
            owner->_tellListeners (lockChange);
    }

    std::atomic<juce::uint32> pending { 0 };
    std::atomic<juce::uint64> pendingModulators { 0 };
    std::recursive_mutex ownerLock;
    QVXParameter* owner;   // guarded by ownerLock; null once the parameter is gone
};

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
      mappingConversion (std::make_unique<QVXParameterMappingConversion> (*this)),
      deferred (std::make_shared<DeferredNotifications> (*this))
{
    currentMappingIndex.store (initialMappingIndex (description));
    const auto& mapping = getCurrentMapping();
    mappedValue.store (mapping.defaultValue);
    normalisedValue.store (_toNormalised (mapping, mapping.defaultValue));
    // No block runs yet: the ramp starts on the value, in the mapping it is meant in.
    ramp.jumpTo (normalisedValue.load(), currentMappingIndex.load());
    ramp.settle();
    deferred->start();
}

QVXParameter::~QVXParameter()
{
    deferred->detach();

    // The timer goes on the message thread, where its callback runs; a change marked meanwhile is
    // dropped with the parameter.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || QVXMessageThread::isCurrentThread())
        deferred.reset();
    else
        juce::MessageManager::callAsync ([toRelease = std::move (deferred)]() mutable { toRelease.reset(); });
}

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
    normalisedValue.store (newNormalised);
    _publishValue();
    _notify (valueChange);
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
    const auto position = ramp.advance (numSamples);
    const auto& mapping = getRampMapping();
    return _snap (mapping, static_cast<double> (_toMapped (mapping, position)));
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

    // The switch converts the value it read and publishes it only while that value is still current:
    // a host write that lands meanwhile is converted in its turn, never overwritten by the conversion
    // of the value it replaced. The block reads the new mapping and the value converted into it
    // together, from its next step on, and lands there without a ramp: it never sees one without the
    // other, so the switch needs no lock against it, and the listeners and the host are told outside
    // any of ours. Each attempt after the first was caused by a host write, so the loop ends when they
    // pause.
    const auto& oldMapping = getCurrentMapping();
    auto oldNormalised = getValue();
    SwitchConversion converted;
    auto newNormalised = oldNormalised;
    do
    {
        // In the old mapping's units: a write that lands meanwhile counts as made before the switch.
        const auto oldMapped = _snap (oldMapping, static_cast<double> (_toMapped (oldMapping, oldNormalised)));
        converted = _convertForSwitch (newMapping, oldNormalised, oldMapped);
        newNormalised = converted.mapped.has_value() ? _toNormalised (newMapping, *converted.mapped) : oldNormalised;
        ramp.jumpTo (newNormalised, newIndex);
        currentMappingIndex.store (newIndex);
    }
    while (! normalisedValue.compare_exchange_strong (oldNormalised, newNormalised));

    conversion.previousKind = converted.kind;
    conversion.previousValue = converted.recordedValue;
    // Also republishes the target: a host write of the value the switch read may have ended after its jump.
    _publishValue();
    _notify (mappingChange);

    if (converted.mapped.has_value())
    {
        _notify (valueChange);
        changedFlag.store (true);
        // The value as it stands: a listener or a host write may have moved it again meanwhile.
        sendValueChangedMessageToListeners (getValue());
    }
}

QVXParameter::SwitchConversion QVXParameter::_convertForSwitch (const Mapping& newMapping, float oldNormalised, float oldMapped) const
{
    const auto& newKind = newMapping.type;

    // The same position on the new mapping.
    const auto positional = [&]
    {
        const auto x = _snap (newMapping, static_cast<double> (_toMapped (newMapping, oldNormalised)));
        return SwitchConversion { x, newKind, x };
    };

    if (! keepMusicalValueOnMappingSwitch.load())
        return positional();

    const auto previousKind = mappingConversion->previousKind;

    if (previousKind == newKind)
        return { std::nullopt, previousKind, oldMapped };

    if (! previousKind.isValid())
        // No switch recorded yet: remember where we are, leave the value alone.
        return { std::nullopt, newKind, _snap (newMapping, static_cast<double> (oldMapped)) };

    if (QVXParameterMappingConversion::isMappingSupported (previousKind) && QVXParameterMappingConversion::isMappingSupported (newKind))
    {
        const auto musical = _musicalValueInNewMapping (previousKind, newKind, oldMapped);
        if (musical.has_value() && ! std::isnan (*musical))
        {
            const auto x = _snap (newMapping, static_cast<double> (*musical));
            return { x, newKind, x };
        }
    }

    return positional();
}

void QVXParameter::sendModulatorConnectionChangedMessage (int modulatorIndex)
{
    if (QVXMessageThread::isCurrentThread())
        _tellModulatorConnectionChanged (modulatorIndex);
    else if (! deferred->markModulator (modulatorIndex))
        // An index beyond the marks: queued the list's own way (nothing in this product gets here).
        listeners.callExcludingOnMessageThread (nullptr, [this, modulatorIndex] (Listener& l) { l.modulatorConnectionChanged (paramID, modulatorIndex); });

    changedFlag.store (true);
}

void QVXParameter::sendLockStateChangedMessage()
{
    _notify (lockChange);
}

void QVXParameter::addListener (Listener* listener)
{
    listeners.add (listener);
    deferred->start();
}

void QVXParameter::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void QVXParameter::landRampOnValue() noexcept
{
    // A host write between the read and the jump has published its target already, which the jump
    // would replace by the older value: land again on what it wrote. The jump's store of the target
    // and the read after it are sequentially consistent, as in _publishValue, so the last store of the
    // target always comes from a writer that read the final value after it.
    for (;;)
    {
        const auto normalised = normalisedValue.load();
        ramp.jumpTo (normalised);
        if (sameValue (normalisedValue.load(), normalised))
            return;
    }
}

const Mapping& QVXParameter::getCurrentMapping() const noexcept
{
    return mappingAt (description, currentMappingIndex.load());
}

const Mapping& QVXParameter::getRampMapping() const noexcept
{
    return mappingAt (description, ramp.getMappingIndex());
}

//==============================================================================
void QVXParameter::_publishValue() noexcept
{
    // Host writes (any thread) and a mapping switch (message thread) may interleave. Each writer of
    // the value or the mapping stores here the mapped value and the ramp's target of the pair it
    // reads, then reads the pair again and stores once more if it moved meanwhile. These loads and
    // stores, the writes of the pair and the ramp's stores of its target word are all sequentially
    // consistent, so they fall in one order. Every writer stores here after its write, so every
    // write of the pair comes before the last store of the mapped value and the last of the target;
    // the writer of each last store read the pair after it and found the pair it stored from. So
    // once writes stop both are the current mapping's reading of the normalised value, whoever
    // wrote last.
    for (;;)
    {
        const auto mappingIndex = currentMappingIndex.load();
        const auto normalised = normalisedValue.load();
        const auto& mapping = mappingAt (description, mappingIndex);
        mappedValue.store (_snap (mapping, static_cast<double> (_toMapped (mapping, normalised))));
        ramp.setTarget (normalised);

        if (currentMappingIndex.load() == mappingIndex && sameValue (normalisedValue.load(), normalised))
            return;
    }
}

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

void QVXParameter::_notify (Change change)
{
    if (QVXMessageThread::isCurrentThread())
        _tellListeners (change);
    else
        deferred->mark (change);
}

void QVXParameter::_tellListeners (Change change)
{
    // The id is read when the listeners are told.
    switch (change)
    {
        case mappingChange:
            listeners.callExcludingOnMessageThread (nullptr, [this] (Listener& l) { l.parameterMappingChanged (paramID); });
            break;
        case valueChange:
            if (valueCallback)
                valueCallback (mappedValue.load());
            listeners.callExcludingOnMessageThread (nullptr, [this] (Listener& l) { l.parameterChanged (paramID); });
            break;
        case lockChange:
            listeners.callExcludingOnMessageThread (nullptr, [this] (Listener& l) { l.lockStateChanged (paramID); });
            break;
        default:
            break;
    }
}

void QVXParameter::_tellModulatorConnectionChanged (int modulatorIndex)
{
    listeners.callExcludingOnMessageThread (nullptr, [this, modulatorIndex] (Listener& l) { l.modulatorConnectionChanged (paramID, modulatorIndex); });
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
