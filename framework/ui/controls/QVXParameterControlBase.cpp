/*
 * Ties a control to one parameter, found by index, and keeps the control showing that parameter's
 * state. setParameterID moves the listener registration from the old parameter to the new one;
 * after that, the callbacks drop messages about other ids and pass the rest to the update hooks.
 * Edits travel the other way through writeNormalisedInGesture.
 */
#include "framework/ui/controls/QVXParameterControlBase.h"

#include "framework/constants/QVXParameterIDs.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/parameters/QVXParameterManagerInterface.h"

QVXParameterControlBase::QVXParameterControlBase (QVXProcessorInterface* processorInterfaceToUse) noexcept
    : processorInterface (processorInterfaceToUse)
{
}

QVXParameterControlBase::~QVXParameterControlBase()
{
    if (connected && parameter != nullptr)
        parameter->removeListener (this);
}

// Leaves the old parameter first, so binding twice, even to the same index, keeps a single
// registration. If the lookup fails, the control ends up unconnected with a null parameter, and no
// hook runs, though parameterIndex keeps the index asked for.
void QVXParameterControlBase::setParameterID (int index)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (connected && parameter != nullptr)
        parameter->removeListener (this);

    connected = true;
    parameterIndex = index;

    auto* manager = processorInterface != nullptr ? processorInterface->getParameterManagerInterface() : nullptr;
    parameter = manager != nullptr ? manager->getParameterForID (index) : nullptr;

    if (parameter == nullptr)
    {
        connected = false;
        jassertfalse;   // a panel bound a control to a parameter that does not exist
        return;
    }

    parameter->addListener (this);
    // Runs before the first value is shown, so a subclass can adapt to the new parameter before
    // updateFromParameter reaches it.
    connectedParameterChanged();
    _showParameterValue();
}

juce::String QVXParameterControlBase::getParameterIdString() const
{
    // A negative or too large index gives an empty string instead of reading outside the table.
    return juce::isPositiveAndBelow (parameterIndex, QVXParameters::StringID.size())
               ? QVXParameters::StringID[parameterIndex]
               : juce::String();
}

bool QVXParameterControlBase::_isOwnParameter (const juce::String& parameterID) const
{
    // Unbound or outside the table the own id is empty, which no parameter's id equals.
    const auto own = getParameterIdString();
    return own.isNotEmpty() && own == parameterID;
}

void QVXParameterControlBase::_showParameterValue()
{
    if (parameter != nullptr)
        updateFromParameter (parameter->getValue(), parameter->mappedValue.load());
}

void QVXParameterControlBase::parameterChanged (const juce::String& parameterID)
{
    if (_isOwnParameter (parameterID))
        _showParameterValue();
}

void QVXParameterControlBase::parameterMappingChanged (const juce::String& parameterID)
{
    if (_isOwnParameter (parameterID))
        updateParameterMapping();
}

void QVXParameterControlBase::modulatorConnectionChanged (const juce::String& parameterID, int)
{
    if (_isOwnParameter (parameterID))
        updateDisplayedModulators();
}

void QVXParameterControlBase::lockStateChanged (const juce::String& parameterID)
{
    if (_isOwnParameter (parameterID))
        updateLockedParameterDisplay();
}

void QVXParameterControlBase::writeNormalisedInGesture (float normalisedValue)
{
    // Returning before the gesture begins means none is left open.
    if (! connected || parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    // The value is set before listeners are told, so one that reads it back sees the new value. It
    // is passed on unclamped.
    parameter->setValue (normalisedValue);
    parameter->sendValueChangedMessageToListeners (normalisedValue);
    parameter->endChangeGesture();
}
