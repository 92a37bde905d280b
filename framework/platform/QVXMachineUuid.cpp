#include "framework/platform/QVXMachineUuid.h"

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
} // namespace QVXPlatform
