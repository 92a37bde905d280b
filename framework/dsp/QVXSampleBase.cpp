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
        loadError = "nothing exists at the path";
        return missingFile;
    }

    if (formatManager->findFormatForFileExtension (fileToLoad.getFileExtension()) == nullptr)
    {
        loaded = 0;
        loadError = "no audio format reads \"" + fileToLoad.getFileExtension() + "\" files";
        return unknownExtension;
    }

    file = fileToLoad;

    // Several formats may claim an extension: try them in registration order, and keep each one's reason
    // for refusing the file.
    std::unique_ptr<juce::AudioFormatReader> newReader;
    juce::StringArray refusals;

    for (int i = 0; i < formatManager->getNumKnownFormats() && newReader == nullptr; ++i)
    {
        auto* format = formatManager->getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        // A folder opens as a stream on some systems, and fails on the first read.
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (file.isDirectory() || ! stream->openedOk())
        {
            refusals.add (format->getFormatName() + ": cannot be opened as a file ("
                          + (file.isDirectory() ? juce::String ("a folder") : stream->getStatus().getErrorMessage()) + ")");
            continue;
        }

        juce::String whyRefused = "no reader";

        if (auto* safeFormat = dynamic_cast<QVXSafeAudioFormat*> (format))
            newReader.reset (safeFormat->createCheckedReader (stream.release(), true, whyRefused));
        else
            newReader.reset (format->createReaderFor (stream.release(), true));

        if (newReader == nullptr)
            refusals.add (format->getFormatName() + ": " + whyRefused);
    }

    loadError = refusals.joinIntoString ("; ");

    // Lengths are held in 32 bits, and the whole file is held as floats: a longer file is refused like an
    // unreadable one rather than cut, and so is one that would take more memory than the cap. A rate far
    // outside audio's is a damaged header, and converting from it would multiply the length.
    if (newReader != nullptr)
    {
        const auto frames = newReader->lengthInSamples;
        const auto channels = static_cast<juce::int64> (newReader->numChannels);
        const auto rate = newReader->sampleRate;

        if (frames < 0 || frames > std::numeric_limits<int>::max() || channels > maxSampleValues
            || frames * channels > maxSampleValues)
        {
            loadError = QVXSafeAudioFormat::describeTooLong (channels, frames);
            newReader.reset();
        }
        else if (! (rate >= minSampleRate && rate <= maxSampleRate))
        {
            loadError = "unplayable sample rate of " + juce::String (rate) + " Hz";
            newReader.reset();
        }
    }

    reader = std::move (newReader);

    if (reader == nullptr)
    {
        loaded = 0;
        return file.hasWriteAccess() ? noReader : noReaderReadOnly;
    }

    loadError.clear();
    channelCount = static_cast<int> (reader->numChannels);
    length = static_cast<int> (reader->lengthInSamples);
    sampleRate = static_cast<float> (reader->sampleRate);
    readerInitialized();
    loaded = 1;
    return loadedOk;
}
