#include "framework/platform/QVXPrefault.h"

#include <cstring>

#include <string.h>

namespace QVXPrefault
{
void midiBuffer (juce::MidiBuffer& buffer, int bytes)
{
    buffer.ensureSize ((size_t) juce::jmax (0, bytes));
    const auto used = buffer.data.size();

    // The room past the events is allocated storage no element lives in yet: plain bytes to write.
    if (bytes > used)
        std::memset (buffer.data.getRawDataPointer() + used, 0, (size_t) (bytes - used));
}

void zeroes (void* data, size_t bytes) noexcept
{
    ::explicit_bzero (data, bytes);
}
}
