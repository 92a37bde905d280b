#pragma once

#include "framework/parameters/QVXParameter.h"

class QVXProcessorInterface;

/** Binds a control to one automatable parameter by its index and forwards the parameter's listener
    calls, filtered by the parameter's id, to the control's own update operations.

    Message thread only: QVXParameter calls its listeners there. */
class QVXParameterControlBase : public QVXParameter::Listener
{
public:
    explicit QVXParameterControlBase (QVXProcessorInterface* processorInterface) noexcept;
    /** Leaves the bound parameter's listeners, so no derived control can be called once destroyed. */
    ~QVXParameterControlBase() override;

    /** Binds the control to parameter index (leaving the parameter bound so far), then shows its value
        at once through updateFromParameter. An index the parameter manager does not know leaves the
        control connected to nothing: it listens to nothing and updateFromParameter is not called. */
    void setParameterID (int index);

    void parameterChanged (const juce::String& parameterID) override;
    void parameterMappingChanged (const juce::String& parameterID) override;
    void modulatorConnectionChanged (const juce::String& parameterID, int modulatorIndex) override;
    void lockStateChanged (const juce::String& parameterID) override;

    /** The parameter's value changed (normalised 0..1, and in the units of its current mapping). */
    virtual void updateFromParameter (float normalisedValue, float mappedValue) = 0;
    /** Called after each binding. */
    virtual void connectedParameterChanged() {}
    virtual void updateParameterMapping() {}
    virtual void updateDisplayedModulators() {}
    virtual void updateLockedParameterDisplay() {}
    /** The parameter menu's "View in Mod Matrix": a control that selects itself in the modulation
        matrix in its own way does so and answers true; the default answers false and the menu selects
        the parameter with the control's area. */
    virtual bool selectInModulationMatrix() { return false; }

    /** Message thread. Sets the bound parameter to a normalised value inside one change gesture and
        tells JUCE's listeners (the host); nothing while unconnected. */
    void writeNormalisedInGesture (float normalisedValue);

    int getParameterIndex() const noexcept { return parameterIndex; }
    /** The parameter's id text, the empty string while unbound or for an index outside the table. */
    juce::String getParameterIdString() const;
    bool isConnected() const noexcept { return connected; }
    bool isLockable() const noexcept { return lockable; }
    QVXParameter* getParameter() const noexcept { return parameter; }
    QVXProcessorInterface* getParameterProcessorInterface() const noexcept { return processorInterface; }

protected:
    /** Set by controls that offer "Lock"/"Unlock" in their parameter menu. */
    bool lockable = false;

private:
    bool _isOwnParameter (const juce::String& parameterID) const;
    void _showParameterValue();

    int parameterIndex = -1;
    bool connected = false;
    QVXParameter* parameter = nullptr;
    QVXProcessorInterface* processorInterface = nullptr;

    JUCE_DECLARE_NON_COPYABLE (QVXParameterControlBase)
};
