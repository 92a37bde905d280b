#include "framework/dsp/QVXSampleBase.h"

#include <limits>

QVXSampleBase::QVXSampleBase (juce::AudioFormatManager* manager)
    : formatManager (manager)
{
}

QVXSampleBase::~QVXSampleBase() = default;

int QVXSampleBase::loadFile (const juce::File& fileToLoad)
{
    if (fileToLoad.getFullPathName().isEmpty() || ! fileToLoad.exists())
    {
        loaded = 0;
        return missingFile;
    }

    if (formatManager->findFormatForFileExtension (fileToLoad.getFileExtension()) == nullptr)
    {
        loaded = 0;
        return unknownExtension;
    }

    file = fileToLoad;

    // Several formats may claim an extension (".wav", ".mp3"): try them in registration order.
    std::unique_ptr<juce::AudioFormatReader> newReader;

    for (int i = 0; i < formatManager->getNumKnownFormats() && newReader == nullptr; ++i)
    {
        auto* format = formatManager->getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            continue;

        newReader.reset (format->createReaderFor (stream.release(), true));
    }

    // Lengths are held in 32 bits: a longer file is refused like an unreadable one rather than cut.
    if (newReader != nullptr && (newReader->lengthInSamples < 0
                                 || newReader->lengthInSamples > std::numeric_limits<int>::max()))
        newReader.reset();

    reader = std::move (newReader);

    if (reader == nullptr)
    {
        loaded = 0;
        return file.hasWriteAccess() ? noReader : noReaderReadOnly;
    }

    channelCount = static_cast<int> (reader->numChannels);
    length = static_cast<int> (reader->lengthInSamples);
    sampleRate = static_cast<float> (reader->sampleRate);
    readerInitialized();
    loaded = 1;
    return loadedOk;
}
