#pragma once

#include <juce_core/juce_core.h>

namespace QVXPlatform
{
/** The machine's own identifier text, unhashed: the contents of /etc/machine-id (or, when that is
    missing or empty, /var/lib/dbus/machine-id) with surrounding white space trimmed. Empty when
    neither can be read. Any thread; never throws. Callers hash it before it leaves the machine. */
juce::String getMachineUuid();

/** The machine identifier that leaves the machine (the log banner, usage events): the first 12
    lower-case hexadecimal digits of the SHA-256 digest of getMachineUuid() with its hyphens removed
    (the digest of empty text when it cannot be read). Read once per process. Any thread. */
juce::String getMachineID();
} // namespace QVXPlatform
