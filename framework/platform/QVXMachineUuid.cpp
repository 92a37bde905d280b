#include "framework/platform/QVXMachineUuid.h"

#include <juce_cryptography/juce_cryptography.h>

namespace QVXPlatform
{
juce::String getMachineUuid()
{
    for (const char* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
    {
        const auto id = juce::File (path).loadFileAsString().trim();

        if (id.isNotEmpty())
            return id;
    }

    return {};
}

juce::String getMachineID()
{
    // The machine does not change while the process runs; the file is read once.
    static const juce::String machineId = []
    {
        const auto text = getMachineUuid().removeCharacters ("-").toStdString();
        return juce::SHA256 (text.data(), text.size()).toHexString().toLowerCase().substring (0, 12);
    }();

    return machineId;
}
} // namespace QVXPlatform
