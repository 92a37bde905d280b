#include "framework/processor/QVXProcessorTestAudio.h"

#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/dsp/QVXInMemorySample.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// The client sets the process-wide type before it creates the processor; the processor's own type
// comes from the thread that created it. Either naming the standalone wrapper is enough.
bool isStandaloneWrapper (QVXProcessorInterface* processorInterface)
{
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        return true;

    const auto* processor = processorInterface->getProcessor();
    return processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void logWarning (QVXProcessorInterface* processorInterface, const juce::String& text)
{
    if (auto* logger = processorInterface->getLogger())
        logger->writeToLog (text, QVXLogLevel::WARN);
}

/** Converts a loaded sample to the device's rate; one that cannot be is logged with the reason, and the
    player leaves it silent. Nothing to convert before the first prepare (rate 0). */
void convertAndLogFailure (QVXInMemorySample& sample, double deviceRate, QVXProcessorInterface* processorInterface)
{
    if (! sample.isLoaded() || ! (deviceRate > 0.0))
        return;

    juce::String whyNot;

    if (! sample.resampleInternal (static_cast<float> (deviceRate), whyNot))
        logWarning (processorInterface, "Test sample \"" + sample.getFile().getFullPathName()
                                            + "\" not played at the device's rate: " + whyNot);
}

/** Loads the file at the path into the sample; a file that does not load is logged with the reason. */
void loadAndLogFailure (QVXInMemorySample& sample, const juce::String& path, QVXProcessorInterface* processorInterface)
{
    if (sample.loadFile (juce::File (path)) == QVXSampleBase::loadedOk)
        return;

    logWarning (processorInterface, "Test sample not loaded from \"" + path + "\": " + sample.getLoadError());
}
} // namespace

QVXProcessorTestAudio::QVXProcessorTestAudio (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      standalone (isStandaloneWrapper (processorInterface))
{
    if (! standalone)
        return;

    sample = std::make_unique<QVXInMemorySample> (mProcessorInterface->getGlobalFormatManager());

    auto* globalInfo = mProcessorInterface->getGlobalInfo();
    if (globalInfo == nullptr)
        return;

    globalInfo->getGlobalValueTree().addListener (this);

    // Read from disk here, at its own rate, so that preparing only converts what is in memory: a
    // prepare holds the audio road up, and some wrappers call it from the audio device's thread.
    const auto path = globalInfo->getSetting (QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID, "").toString();
    if (isLoadablePath (path))
        loadAndLogFailure (*sample, path, mProcessorInterface);
}

QVXProcessorTestAudio::~QVXProcessorTestAudio()
{
    if (standalone)
        if (auto* globalInfo = mProcessorInterface->getGlobalInfo())
            globalInfo->getGlobalValueTree().removeListener (this);

    sample.reset();
}

bool QVXProcessorTestAudio::isLoadablePath (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    return file.exists() && ! file.isDirectory();
}

void QVXProcessorTestAudio::prepare (double newSampleRate)
{
    if (! standalone)
        return;

    const std::lock_guard<std::mutex> lock (conversionLock);
    sampleRate.store (newSampleRate, std::memory_order_relaxed);

    auto* globalInfo = mProcessorInterface->getGlobalInfo();
    playing.store (globalInfo != nullptr && globalInfo->getDevFeatureValue (QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID),
                   std::memory_order_relaxed);

    if (sample != nullptr)
        convertAndLogFailure (*sample, newSampleRate, mProcessorInterface);
}

void QVXProcessorTestAudio::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (property == QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID)
    {
        playing.store (static_cast<bool> (tree.getProperty (property, false)), std::memory_order_relaxed);
        return;
    }

    if (property != QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID || ! standalone)
        return;

    const auto path = tree.getProperty (property, "").toString();

    if (! isLoadablePath (path))
        return;

    // Loaded and converted off the audio thread's lock; a file that does not load still replaces the
    // old sample, so the host's input passes through until a loadable path is set.
    auto newSample = std::make_unique<QVXInMemorySample> (mProcessorInterface->getGlobalFormatManager());
    loadAndLogFailure (*newSample, path, mProcessorInterface);

    {
        // A prepare on another thread neither converts the old sample meanwhile nor changes the rate
        // between this conversion and the swap.
        const std::lock_guard<std::mutex> conversion (conversionLock);
        convertAndLogFailure (*newSample, sampleRate.load (std::memory_order_relaxed), mProcessorInterface);

        const juce::ScopedLock lock (mProcessorInterface->getProcessor()->getCallbackLock());
        std::swap (sample, newSample);
    }

    newSample.reset();   // the old sample is freed outside the lock the audio thread takes
}

void QVXProcessorTestAudio::_generateSimpleSample (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    // A sample that could not be converted to the device's rate (or before the first prepare) stays
    // silent: played at its own rate it would sound at the wrong pitch and speed.
    if (! standalone || ! playing.load (std::memory_order_relaxed) || sample == nullptr || ! sample->isLoaded()
        || sample->getLength() <= 0 || n <= 0 || buffer.getNumChannels() < 2
        || sample->getSampleRate() != static_cast<float> (sampleRate.load (std::memory_order_relaxed)))
        return;

    const auto* left = sample->getLeft();
    const auto* right = sample->getRight();
    const auto length = sample->getLength();

    if (left == nullptr || right == nullptr)
        return;

    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    auto position = mPlaybackPosition.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        if (position >= length || position < 0)
            position = 0;

        out0[i] = left[position];
        out1[i] = right[position];
        ++position;
    }

    mPlaybackPosition.store (position, std::memory_order_relaxed);
    buffer.setNotClear();
}
