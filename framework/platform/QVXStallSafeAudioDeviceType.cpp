#include "framework/platform/QVXStallSafeAudioDeviceType.h"

#include "framework/platform/QVXStallSafeAudioDevice.h"

#include <utility>

QVXStallSafeAudioDeviceType::QVXStallSafeAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> innerType,
                                                          int graceMs)
    : juce::AudioIODeviceType (innerType->getTypeName()),
      inner (std::move (innerType)),
      closeGraceMs (graceMs)
{
    inner->addListener (this);
}

QVXStallSafeAudioDeviceType::~QVXStallSafeAudioDeviceType()
{
    inner->removeListener (this);
}

void QVXStallSafeAudioDeviceType::scanForDevices()
{
    inner->scanForDevices();
}

juce::StringArray QVXStallSafeAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}

int QVXStallSafeAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return inner->getDefaultDeviceIndex (forInput);
}

int QVXStallSafeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    const auto* stallSafe = dynamic_cast<QVXStallSafeAudioDevice*> (device);

    if (stallSafe == nullptr || stallSafe->getTypeName() != getTypeName())
        return -1;

    return getDeviceNames (asInput).indexOf (asInput ? stallSafe->getInputDeviceName()
                                                     : stallSafe->getOutputDeviceName());
}

bool QVXStallSafeAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return inner->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* QVXStallSafeAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                                const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));

    if (device == nullptr)
        return nullptr;

    return new QVXStallSafeAudioDevice (std::move (device), *inner, outputDeviceName, inputDeviceName, closeGraceMs);
}

bool QVXStallSafeAudioDeviceType::makeStallSafe (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                 juce::String* reopenError)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    const auto index = [&]
    {
        for (int i = 0; i < types.size(); ++i)
            if (types.getUnchecked (i)->getTypeName() == typeName)
                return i;

        return -1;
    }();

    if (index < 0)
        return false;

    const auto wasOpen = manager.getCurrentAudioDevice() != nullptr;
    const auto setup = manager.getAudioDeviceSetup();
    manager.closeAudioDevice();

    // The manager deletes a type it removes, so all of them are replaced: the list keeps its order
    // (the settings' type menu and the manager's choice of a first type with devices go by it).
    while (! manager.getAvailableDeviceTypes().isEmpty())
        manager.removeAudioDeviceType (manager.getAvailableDeviceTypes().getFirst());

    for (int i = 0; i < types.size(); ++i)
    {
        std::unique_ptr<juce::AudioIODeviceType> type (types.getUnchecked (i));

        if (i == index)
            type = std::make_unique<QVXStallSafeAudioDeviceType> (std::move (type));

        type->scanForDevices();
        manager.addAudioDeviceType (std::move (type));
    }

    types.clear (false);

    if (wasOpen)
    {
        auto error = manager.setAudioDeviceSetup (setup, false);

        if (error.isEmpty() && manager.getCurrentAudioDevice() == nullptr)
            error = "no device opened";

        if (reopenError != nullptr)
            *reopenError = error;
    }

    return true;
}

void QVXStallSafeAudioDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
