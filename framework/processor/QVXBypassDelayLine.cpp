// Threads: allocate and release run on the thread that prepares or tears down, with the audio thread
// kept out; setDelay under the callback lock; process on the host's audio thread.
#include "framework/processor/QVXBypassDelayLine.h"

#include "framework/platform/QVXPrefault.h"

namespace
{
// Room in the line beyond the latency of the last prepare, so a latency that grows while playing
// needs no allocation on the audio thread.
constexpr int reserveSamples = 8192;
} // namespace

void QVXBypassDelayLine::allocate (int numChannels, int latency)
{
    line.setSize (numChannels, juce::jmax (0, latency) + 1 + reserveSamples, false, false, true);
    // The audio thread writes it only while the host bypasses, long after the prepare maybe.
    QVXPrefault::audioBuffer (line);
    setDelay (latency);
}

void QVXBypassDelayLine::release()
{
    line.setSize (0, 0);
}

void QVXBypassDelayLine::setDelay (int latency) noexcept
{
    const auto capacity = line.getNumSamples();
    delayLength = juce::jlimit (0, juce::jmax (0, capacity - 1), latency);
    usedLength = juce::jmin (capacity, delayLength + 1);
    line.clear();
    writePosition = 0;
}

void QVXBypassDelayLine::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    if (processedLastBlock.exchange (false, std::memory_order_relaxed))
        line.clear();

    const auto n = buffer.getNumSamples();

    if (n <= 0 || numChannels <= 0 || delayLength <= 0 || usedLength <= 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        auto readPosition = writePosition - delayLength;
        if (readPosition < 0)
            readPosition += usedLength;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            line.setSample (channel, writePosition, buffer.getSample (channel, i));
            buffer.setSample (channel, i, line.getSample (channel, readPosition));
        }

        if (++writePosition >= usedLength)
            writePosition = 0;
    }
}
