/*
 * Creates and destroys processors on the message thread while the calling test thread stands in
 * for the host's audio thread. render() cuts a copy of its input into blocks and hands each to
 * hostBlock(), which changes it in place. Settings also go through the message thread, and need
 * the processor SetUp() made.
 */
#include "tests/support/QVXProcessorFixture.h"

void QVXProcessorFixture::SetUp()
{
    supportFolder = std::make_unique<QVXTemporarySupportFolder>();
    processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
}

void QVXProcessorFixture::TearDown()
{
    // The processor goes first, then the callbacks still queued are run, so both happen while the
    // support folder is still on disk.
    destroyOnMessageThread (processor);
    QVXTestMessageThread::get().flush();
    supportFolder.reset();
}

std::unique_ptr<TovrenAudioProcessor> QVXProcessorFixture::makeProcessor()
{
    std::unique_ptr<TovrenAudioProcessor> made;
    QVXTestMessageThread::get().run ([&made] { made = std::make_unique<TovrenAudioProcessor>(); });
    return made;
}

void QVXProcessorFixture::destroyOnMessageThread (std::unique_ptr<TovrenAudioProcessor>& toDestroy)
{
    if (toDestroy != nullptr)
        QVXTestMessageThread::get().run ([&toDestroy] { toDestroy.reset(); }, 30000);
}

void QVXProcessorFixture::hostBlock (TovrenAudioProcessor& target, juce::AudioBuffer<float>& buffer)
{
    // Empty, with the room JUCE's VST3 wrapper reserves in the buffer it hands over.
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    // Held over both the check and the processing, so suspendProcessing(), which takes the same
    // lock, cannot fall between them.
    const juce::ScopedLock lock (target.getCallbackLock());

    if (target.isSuspended())
        buffer.clear();
    else
        target.processBlock (buffer, midi);
}

juce::AudioBuffer<float> QVXProcessorFixture::render (TovrenAudioProcessor& target, const juce::AudioBuffer<float>& input,
                                                      const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> output (input);
    size_t next = 0;

    for (int start = 0; start < output.getNumSamples();)
    {
        // Sizes {64, 100} over 200 samples give blocks of 64, 100 and 36. The list must not be
        // empty, and its sizes must be positive for the loop to advance.
        const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        hostBlock (target, block);
        start += length;
    }

    return output;
}

juce::AudioBuffer<float> QVXProcessorFixture::makeNoise (int numSamples, float amplitude, int seed)
{
    // One generator fills channel 0, then channel 1, so the channels differ but a seed repeats
    // exactly.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

void QVXProcessorFixture::setSetting (const juce::Identifier& id, int value)
{
    QVXTestMessageThread::get().run ([this, &id, value]
                                     { processor->getProcessorSettings()->getSettingsTree().setProperty (id, value, nullptr); });
}
