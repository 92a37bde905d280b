// Threads: allocate and release run on the thread that prepares or tears down, with the audio thread
// kept out; setDelay under the callback lock; process on the host's audio thread.
#include "framework/processor/QVXBypassDelayLine.h"

namespace
{
// Room in the line beyond the latency of the last prepare, so a latency that grows while playing
// needs no allocation on the audio thread.
constexpr int reserveSamples = 8192;
} // namespace

void QVXBypassDelayLine::allocate (int numChannels, int latency)
{
    // The audio thread writes the line only while the host bypasses, maybe first long after the
    // prepare and after any number of forks in the host's process, and then clears it whole: pages
    // written whole here and kept out of forks, which would make each fault again there.
    const auto channels = juce::jmax (0, numChannels);
    const auto length = juce::jmax (0, latency) + 1 + reserveSamples;
    line.setSize (0, 0);   // lets go of the pages it refers to
    pages = QVXUnforkedPages ((size_t) channels * (size_t) length * sizeof (float));
    channelPointers.resize ((size_t) channels);
    for (size_t channel = 0; channel < channelPointers.size(); ++channel)
        channelPointers[channel] = pages.as<float>() + channel * (size_t) length;

    line.setNotClear();   // JUCE asks it of a buffer that refers to data
    line.setDataToReferTo (channelPointers.data(), channels, length);
    setDelay (latency);
}

void QVXBypassDelayLine::release()
{
    line.setSize (0, 0);
    pages = {};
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
