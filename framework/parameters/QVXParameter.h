#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXSafeListenerList.h"
#include "framework/parameters/QVXParamInfo.h"
#include "framework/parameters/QVXParameterRamp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QVXParameterMappingConversion;

/** One automatable parameter: what the host reads, writes and automates, what the controls bind to,
    and what the node reads once per audio block.

    It keeps the normalised value (0..1, what the host sees) and the mapped value (in the units of the
    current mapping of its description). For the audio thread it keeps a linear ramp of the normalised
    value that spans one host block, and a changed flag. Every value the audio thread reads is an
    atomic, so host writes from any thread and the per-block read never lock. Writers that race (a
    host write on the audio thread, a mapping switch on the message thread) leave the value, the
    mapped value and the ramp's target all from the last of them. Listeners are always
    called on the message thread, in the order they were added: at once for a change made there;
    for a change made on any other thread (a host's automation, on its audio thread too) the
    parameter only marks what changed, and a message-thread timer tells the listeners, one call per
    kind of change however many changes came since its last look. So a host write allocates
    nothing, locks nothing of ours and posts nothing. JUCE's setValueNotifyingHost, through which the
    VST3 and LV2 wrappers deliver automation on the audio thread, does take the parameter's own
    listener lock, which JUCE also holds while it tells the host of a change made here on the message
    thread: a host write waits only when it meets such a change of the same parameter. */
class QVXParameter : public juce::AudioProcessorParameterWithID,
                     public QVXProcessorAccess
{
public:
    /** Told about a parameter's changes, always on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** After every value change. */
        virtual void parameterChanged (const juce::String& parameterId) = 0;
        /** After the current mapping changed. */
        virtual void parameterMappingChanged (const juce::String& parameterId) { juce::ignoreUnused (parameterId); }
        /** After a modulation connection to the parameter was made or removed. */
        virtual void modulatorConnectionChanged (const juce::String& parameterId, int modulatorIndex) { juce::ignoreUnused (parameterId, modulatorIndex); }
        /** After the parameter's lock was toggled in the session info. */
        virtual void lockStateChanged (const juce::String& parameterId) { juce::ignoreUnused (parameterId); }
    };

    /** Message thread. index is the table row and the host index; the description is the parameter's
        own copy and must hold at least one mapping. Starts at the default of the description's default
        mapping, with the changed flag set. */
    QVXParameter (QVXProcessorInterface* processorInterface, int index, QVXParamInfo description);
    ~QVXParameter() override;

    //==============================================================================
    // juce::AudioProcessorParameter. Any thread unless noted.

    /** The normalised value, as stored (not clamped). */
    float getValue() const override;
    /** Host automation arrives here: setValueIgnoringListener (value, nullptr). */
    void setValue (float newValue) override;
    /** The current mapping's default, normalised (not snapped). */
    float getDefaultValue() const override;
    /** (end - start) / interval + 1 for a stepped mapping; 0x7fffffff for a continuous one. */
    int getNumSteps() const override;
    /** The text of a normalised value with its unit, through the current mapping. The length limit is
        not applied: hosts that pass a small one still get the whole text. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** Typed text to a normalised value, snapped to the current mapping's interval. Text that reads as
        not-a-number gives the current value (nothing changes). */
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return true; }

    //==============================================================================
    /** Any thread. Sets the normalised value and the snapped mapped value, publishes the ramp's new
        target, calls the value callback and tells every listener (at once on the message thread,
        otherwise later there), and sets the changed flag. The host is not told. The listener argument
        is ignored: every listener is told. Off the message thread nothing here allocates, locks or
        posts. */
    void setValueIgnoringListener (float normalisedValue, Listener* listenerToSkip);

    /** Message thread (a control writing a value the user chose). Sets the value from a mapped value
        through the current mapping, then tells the host and JUCE's parameter listeners. Change gestures
        are the caller's. A mapped value that is not a number is ignored. */
    void setMappedValueIgnoringListenerNotifyingHost (float mappedValue, Listener* listenerToSkip);

    /** Audio thread, once per block. Advances the ramp by numSamples (taking a newly published target
        first) and returns the mapped value at the new ramp position, snapped to the current mapping. */
    float getNextSmoothMappedValue (int numSamples) noexcept;

    /** Message thread (or a thread preparing the node). Makes mapping mappingIndex current (clamped
        to the valid indices) without writing the node property that records it; converts the value,
        keeping its musical meaning when keepMusicalValueOnMappingSwitch is set. A host write that
        lands while it converts is converted in its turn, so it is never lost. The ramp takes the new
        mapping and the converted value together (see QVXParameterRamp), so a block never reads one
        without the other and the switch takes no lock of ours the audio thread takes; the listeners
        and the host are told as for any change. */
    void setCurrentMappingSkipModel (int mappingIndex);

    /** Message thread (elsewhere, told later there). Tells every listener modulatorConnectionChanged,
        then sets the changed flag. */
    void sendModulatorConnectionChangedMessage (int modulatorIndex);
    /** Message thread (elsewhere, told later there). Tells every listener lockStateChanged. */
    void sendLockStateChangedMessage();

    /** Message thread. Adds a listener once; null is ignored. Not owned. Starts the timer that tells
        listeners about changes made on other threads, when the parameter was made before JUCE's
        message manager existed. */
    void addListener (Listener* listener);
    /** Message thread. A notification walk in progress will not reach it any more. */
    void removeListener (Listener* listener);
    // JUCE's own parameter listeners (the host side) stay reachable beside ours.
    using juce::AudioProcessorParameter::addListener;
    using juce::AudioProcessorParameter::removeListener;

    /** Any thread but one running the node's blocks (a prepare, a state load). Lands the ramp on the
        present value with nothing left to ramp, in the mapping it is in; a host write meanwhile
        still ends as the ramp's target. */
    void landRampOnValue() noexcept;

    /** Any thread. The current mapping (descriptions never change, so the reference stays valid). */
    const Mapping& getCurrentMapping() const noexcept;
    /** The thread that runs the node's blocks: the mapping the ramp's position is in, as of its last
        step. What a block reads of the mapping comes from here, never from currentMappingIndex, which
        a switch changes at any moment. */
    const Mapping& getRampMapping() const noexcept;

    //==============================================================================
    // Fields read, and where noted written, directly by the parameter manager, the node's parameter
    // handler, the phaser node and the editor.

    /** The table row, equal to the host parameter index. */
    const int index;
    /** The value in the current mapping's units: once writes stop, always the current mapping's
        reading of the normalised value, snapped. */
    std::atomic<float> mappedValue { 0.0f };
    /** The value the host sees; stored without clamping. */
    std::atomic<float> normalisedValue { 0.0f };
    /** Index into description.mappings. */
    std::atomic<int> currentMappingIndex { 0 };
    /** The parameter's own copy of its table row. */
    const QVXParamInfo description;
    /** Set after every value change and every modulation-connection change; the node that reads the
        parameter clears it. */
    std::atomic<bool> changedFlag { true };
    /** Selects the musical conversion of setCurrentMappingSkipModel. */
    std::atomic<bool> keepMusicalValueOnMappingSwitch { false };

    /** The per-block ramp of the normalised value. Value changes publish its target; the node sets
        its length (samples in one host block) and lands it when it is prepared, and 0 until then
        means a new value is reached at once; only the node's block advances it. */
    QVXParameterRamp ramp;

    /** Called with the mapped value on the message thread: on every change made there, and for
        changes made elsewhere once with the latest value, as the listeners are told. Set it before
        the parameter is shared with other threads. */
    std::function<void (float)> valueCallback;

private:
    class DeferredNotifications;

    // What changed off the message thread, each kind told once per look of the timer.
    enum Change : juce::uint32
    {
        mappingChange = 1u << 0,
        valueChange = 1u << 1,
        lockChange = 1u << 2
    };

    /** What a switch makes of the value: the value in the new mapping's units (none when it is left
        alone), and the kind and value the next musical switch converts from. */
    struct SwitchConversion
    {
        std::optional<float> mapped;
        juce::Identifier kind;
        float recordedValue = 0.0f;
    };

    /** Any thread, after the normalised value or the mapping changed: stores the mapped value and
        publishes the ramp's target. */
    void _publishValue() noexcept;
    float _toNormalised (const Mapping& mapping, float mapped) const noexcept;
    float _toMapped (const Mapping& mapping, float normalised) const noexcept;
    float _snap (const Mapping& mapping, double mapped) const noexcept;
    /** Tells the listeners now (message thread) or marks the change for the timer (elsewhere). */
    void _notify (Change change);
    /** Message thread. One kind of change to every listener; modulatorIndex for a connection change. */
    void _tellListeners (Change change);
    void _tellModulatorConnectionChanged (int modulatorIndex);
    /** What a switch to newMapping makes of the value; changes nothing, so a switch may convert again. */
    SwitchConversion _convertForSwitch (const Mapping& newMapping, float oldNormalised, float oldMapped) const;
    std::optional<float> _musicalValueInNewMapping (const juce::Identifier& previousKind, const juce::Identifier& newKind, float oldMapped) const;

    QVXSafeListenerList<Listener> listeners;
    std::unique_ptr<QVXParameterMappingConversion> mappingConversion;
    // Shared with the timer's own callback; released on the message thread.
    std::shared_ptr<DeferredNotifications> deferred;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXParameter)
};
