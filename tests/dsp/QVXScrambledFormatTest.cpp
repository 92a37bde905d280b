/*
 * Checks that scrambled audio reads back as its plain original, from the single byte stream up to
 * whole files. The helpers build a plain file in memory, scramble a copy and write both to a
 * temporary folder. One format manager then opens both, and the plain reader's output serves as
 * the reference for the scrambled one. Further tests cover what the formats refuse: writing,
 * foreign extensions, content that does not match its extension, and input that is no audio at
 * all. The last of these also settles who owns the source stream after a failure.
 */
#include "framework/dsp/QVXCipherStreamInput.h"
#include "framework/dsp/QVXQuorvelMP3Format.h"
#include "framework/dsp/QVXQuorvelWavFormat.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include "tests/dsp/QVXSampleTestFiles.h"
#include "tests/support/QVXTestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QVXSampleTestFiles;

namespace
{
juce::MemoryBlock makeBytes (int count)
{
    juce::MemoryBlock block (static_cast<std::size_t> (count));
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (42);

    for (int i = 0; i < count; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = static_cast<juce::uint8> (random.nextInt (256));

    return block;
}

/** Reads every sample of a reader as float. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    // The length is narrowed from 64 bits to int, which suits only short files like the ones made
    // here.
    juce::AudioBuffer<float> audio (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (QVXCipherStreamInputTest, ReadsUnscrambledBytesFromAnyPosition)
{
    const auto plain = makeBytes (1000);
    const auto scrambled = scramble (plain);

    struct Case { int position, count, expected; };
    // The last case asks for 64 bytes at 990 of 1000, so only 10 are left to deliver.
    const Case cases[] = {
        { 0, 33, 33 },      // word-wide steps and the byte-wise tail
        { 333, 100, 100 },  // odd position after a seek
        { 7, 1, 1 },
        { 990, 64, 10 },    // short count at the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " bytes from " << c.position);
        // The memory stream reads the scrambled block in place without a copy, so the block must
        // outlive it.
        QVXCipherStreamInput stream (new juce::MemoryInputStream (scrambled, false), true);
        ASSERT_TRUE (stream.setPosition (c.position));
        EXPECT_EQ (stream.getPosition(), c.position);
        EXPECT_EQ (stream.getTotalLength(), 1000);

        std::vector<juce::uint8> buffer (static_cast<std::size_t> (c.count));
        ASSERT_EQ (stream.read (buffer.data(), c.count), c.expected);
        // Compares only the bytes that were delivered; after a short read the rest of the buffer
        // is not part of the result.
        EXPECT_EQ (std::memcmp (buffer.data(), static_cast<const juce::uint8*> (plain.getData()) + c.position,
                                static_cast<std::size_t> (c.expected)), 0);
    }
}

TEST (QVXCipherStreamInputTest, EmptyReadsLeaveTheBufferUntouched)
{
    const auto scrambled = scramble (makeBytes (16));
    QVXCipherStreamInput stream (new juce::MemoryInputStream (scrambled, false), true);
    // The fill value makes a stray write visible, both for a count of zero with data still ahead
    // and for a read at the end.
    std::vector<juce::uint8> buffer (8, 0x55);

    EXPECT_EQ (stream.read (buffer.data(), 0), 0);
    // Position 16 equals the length: seeking right behind the last byte succeeds, and only the
    // read that follows comes back empty.
    ASSERT_TRUE (stream.setPosition (16));
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_EQ (stream.read (buffer.data(), 8), 0);
    EXPECT_EQ (buffer, std::vector<juce::uint8> (8, 0x55));
}

TEST (QVXScrambledFormatTest, FormatsAreReadOnlyAndClaimOnlyTheirExtensions)
{
    QVXQuorvelWavFormat wav;
    QVXQuorvelMP3Format mp3;

    EXPECT_EQ (wav.getFormatName(), "Quorvel Wav");
    EXPECT_EQ (mp3.getFormatName(), "Quorvel Mp3");
    EXPECT_TRUE (wav.canHandleFile (juce::File ("/x/a.qv_wav")));
    // The upper-case name shows that the extension is matched without regard to case.
    EXPECT_TRUE (wav.canHandleFile (juce::File ("/x/a.QV_TABLE")));
    EXPECT_FALSE (wav.canHandleFile (juce::File ("/x/a.wav")));
    EXPECT_TRUE (mp3.canHandleFile (juce::File ("/x/a.qv_mp3")));
    EXPECT_FALSE (mp3.canHandleFile (juce::File ("/x/a.mp3")));
    EXPECT_EQ (wav.getPossibleBitDepths(), juce::Array<int> ({ 8, 16, 24, 32 }));
    EXPECT_EQ (wav.getPossibleSampleRates().size(), 14);
    EXPECT_TRUE (mp3.getPossibleSampleRates().isEmpty());

    juce::MemoryBlock sink;

    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&mp3) })
    {
        // A raw pointer, because a writer that was created would take over the stream, while a
        // refusal leaves it to be deleted here.
        auto* stream = new juce::MemoryOutputStream (sink, false);
        EXPECT_EQ (format->createWriterFor (stream, 44100.0, 2, 16, {}, 0), nullptr);
        delete stream;   // a refused writer leaves the stream with the caller
    }
}

TEST (QVXScrambledFormatTest, ScrambledWavReadsExactlyAsThePlainFile)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;

    struct Case { int channels, frames, bits; const char* extension; };
    const Case cases[] = { { 2, 3000, 16, ".qv_wav" }, { 1, 2048, 24, ".qv_table" }, { 2, 1000, 32, ".qv_wav" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.bits << " bits, " << c.extension);
        const auto plain = makeWav (c.channels, c.frames, 48000.0, c.bits);
        // Each case writes plain.wav anew. The readers are declared inside the loop, so those of
        // the previous case are closed by then.
        const auto plainFile = folder.write ("plain.wav", plain);
        const auto scrambledFile = folder.write (juce::String ("scrambled") + c.extension, scramble (plain));

        std::unique_ptr<juce::AudioFormatReader> plainReader (manager.createReaderFor (plainFile));
        std::unique_ptr<juce::AudioFormatReader> scrambledReader (manager.createReaderFor (scrambledFile));
        ASSERT_NE (plainReader, nullptr);
        ASSERT_NE (scrambledReader, nullptr);
        // The name is that of the ordinary WAV reader, not "Quorvel Wav": the scrambled format
        // only unscrambles the bytes and leaves the parsing to the normal decoder.
        EXPECT_EQ (scrambledReader->getFormatName(), "WAV file");
        EXPECT_EQ (scrambledReader->sampleRate, 48000.0);
        EXPECT_EQ (scrambledReader->bitsPerSample, static_cast<unsigned int> (c.bits));
        // The reference is the decoded plain file rather than the computed sine, so rounding to
        // the file's bit depth affects both sides alike and needs no tolerance.
        EXPECT_TRUE (qvxSameSamples (readAll (*plainReader), readAll (*scrambledReader)));
    }
}

TEST (QVXScrambledFormatTest, ScrambledMp3DecodesAsThePlainFile)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;

    // 40 frames of 417 bytes, 16680 bytes in all. They decode to silence, so channel count, length
    // and rate are what show that the frame headers came through.
    const auto plain = makeSilentMp3 (40);
    std::unique_ptr<juce::AudioFormatReader> plainReader (manager.createReaderFor (folder.write ("plain.mp3", plain)));
    std::unique_ptr<juce::AudioFormatReader> scrambledReader (
        manager.createReaderFor (folder.write ("scrambled.qv_mp3", scramble (plain))));

    ASSERT_NE (plainReader, nullptr);
    ASSERT_NE (scrambledReader, nullptr);
    EXPECT_EQ (scrambledReader->numChannels, plainReader->numChannels);
    EXPECT_EQ (scrambledReader->lengthInSamples, plainReader->lengthInSamples);
    EXPECT_EQ (scrambledReader->sampleRate, 44100.0);
    EXPECT_TRUE (qvxSameSamples (readAll (*plainReader), readAll (*scrambledReader)));
}

TEST (QVXScrambledFormatTest, FilesUnderTheWrongExtensionDoNotOpen)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
    const auto plain = makeWav (1, 500, 44100.0, 16);

    // Exclusive or is its own inverse, so unscrambling a plain file scrambles it. Either way round
    // the WAV decoder meets a header it does not recognise, and the manager returns no reader.
    std::unique_ptr<juce::AudioFormatReader> plainAsScrambled (manager.createReaderFor (folder.write ("a.qv_wav", plain)));
    std::unique_ptr<juce::AudioFormatReader> scrambledAsPlain (manager.createReaderFor (folder.write ("b.wav", scramble (plain))));

    EXPECT_EQ (plainAsScrambled, nullptr);
    EXPECT_EQ (scrambledAsPlain, nullptr);
}

TEST (QVXScrambledFormatTest, FailedOpeningDeletesTheSourceOnlyWhenAskedTo)
{
    // Once unscrambled, these are the random bytes of makeBytes, which hold no WAV header, so
    // opening fails in the decoder rather than at the extension.
    const auto garbage = scramble (makeBytes (200));
    QVXQuorvelWavFormat format;

    // Kept by the caller: still usable afterwards (ASan reports a use after free otherwise).
    auto kept = std::make_unique<juce::MemoryInputStream> (garbage, false);
    // The false flag leaves ownership with the unique_ptr; a deletion inside the call would also
    // free the stream twice at the end of the test.
    EXPECT_EQ (format.createReaderFor (kept.get(), false), nullptr);
    EXPECT_EQ (kept->getTotalLength(), 200);

    // Given up: deleted by the failure (the leak check reports it otherwise).
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream (garbage, false), true), nullptr);
}
