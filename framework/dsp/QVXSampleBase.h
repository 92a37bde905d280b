#pragma once

#include "framework/dsp/QVXSafeAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An audio file held for playback, opened through the instance's shared format manager (which includes
    the scrambled formats). Not thread-safe: one thread loads it, and its owner hands it to the audio
    thread only after loading. Owners hold and delete the concrete class. */
class QVXSampleBase
{
public:
    /** Result codes of loadFile. Callers only tell success from the rest. */
    enum LoadResult
    {
        loadedOk = 0,
        noReaderReadOnly = 1,
        missingFile = 2,
        unknownExtension = 3,
        noReader = 4
    };

    /** The format manager is borrowed and must outlive the sample. */
    explicit QVXSampleBase (juce::AudioFormatManager* formatManager);

    /** The most samples (frames times channels) a file may hold: 512 MiB as floats. The safe formats stop
        counting a length they find by decoding past it. */
    static constexpr juce::int64 maxSampleValues = QVXSafeAudioFormat::maxSampleValues;
    /** The range of sample rates a file may have, in Hz. */
    static constexpr double minSampleRate = 1000.0, maxSampleRate = 1536000.0;

    /** Opens the file and, on success, calls readerInitialized and returns 0. Otherwise marks the sample not
        loaded, says why in getLoadError() and returns: 2 for an empty path or nothing at it, 3 when no format
        lists the extension, 4 (1 when the file is not writable) when no format could read it, or it is too
        long for 32-bit lengths, holds more than maxSampleValues samples or has a rate outside minSampleRate
        to maxSampleRate. A buffer loaded before stays in
        place on 2 and 3. */
    int loadFile (const juce::File& file);

    /** Why the last load failed, one line for the log (each refusing format's name and reason); empty
        after a successful load. */
    const juce::String& getLoadError() const noexcept { return loadError; }

    int getLength() const noexcept { return length; }
    int getNumChannels() const noexcept { return channelCount; }
    float getSampleRate() const noexcept { return sampleRate; }
    const juce::File& getFile() const noexcept { return file; }
    bool isLoaded() const noexcept { return loaded != 0; }

protected:
    // Not virtual: owners delete the concrete class.
    ~QVXSampleBase();

    /** Called once per successful load, after length, channel count and rate were taken from the reader. */
    virtual void readerInitialized() = 0;

    int length = 0;
    juce::AudioFormatManager* formatManager;
    int channelCount = 0;
    float sampleRate = 0.0f;
    juce::File file;
    int loaded = 0;
    std::unique_ptr<juce::AudioFormatReader> reader;

private:
    juce::String loadError;

    JUCE_DECLARE_NON_COPYABLE (QVXSampleBase)
};
