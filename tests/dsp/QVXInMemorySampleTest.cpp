/*
 * Checks loading WAV files, plain or scrambled, into memory, the codes and reasons a failed load
 * gives, and the conversion of loaded audio to another rate. The tests write generated audio or
 * damaged bytes into the fixture's folder, load them through its format manager, and compare
 * lengths, rates, channel pointers and samples. The yardstick is the plain twin of a scrambled
 * file, the buffer as it was before a call, or the sine the generator wrote. A load has to succeed
 * before resampleInternal will do anything, so conversion tests assert loadFile first. Refused
 * calls must leave the old audio where it was.
 */
#include "framework/dsp/QVXInMemorySample.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include "tests/dsp/QVXSampleTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

using namespace QVXSampleTestFiles;

namespace
{
// Googletest builds a new fixture for each test, so no files or formats carry over. The samples
// are locals of the test bodies and hold a pointer to the manager, which outlives them because
// fixture members go after the body has ended.
class QVXInMemorySampleTest : public testing::Test
{
protected:
    // The depth is fixed at 24 bits; tests that need another one call makeWav and folder.write
    // themselves. Zero frames is a valid request and gives a file that loads as an empty sample.
    juce::File writeWav (const juce::String& name, int channels, int frames, double rate = 44100.0)
    {
        return folder.write (name, makeWav (channels, frames, rate, 24));
    }

    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
};

// Takes a copy, so the values outlive a later load or conversion and vectors can be compared by
// content instead of by address. The count must not exceed the samples the pointer covers.
std::vector<float> copyOf (const float* samples, int count)
{
    return std::vector<float> (samples, samples + count);
}
} // namespace

TEST_F (QVXInMemorySampleTest, ScrambledFileLoadsIdenticallyToThePlainFile)
{
    const auto plain = makeWav (2, 5000, 48000.0, 16);
    QVXInMemorySample plainSample (&manager), scrambledSample (&manager);

    // Both files come from the same bytes, so the decoded floats have to match exactly and no
    // tolerance is needed.
    ASSERT_EQ (plainSample.loadFile (folder.write ("take.wav", plain)), 0);
    ASSERT_EQ (scrambledSample.loadFile (folder.write ("take.qv_wav", scramble (plain))), 0);

    EXPECT_TRUE (scrambledSample.isLoaded());
    EXPECT_EQ (scrambledSample.getLength(), 5000);
    EXPECT_EQ (scrambledSample.getNumChannels(), 2);
    EXPECT_EQ (scrambledSample.getSampleRate(), 48000.0f);
    EXPECT_EQ (copyOf (scrambledSample.getLeft(), 5000), copyOf (plainSample.getLeft(), 5000));
    EXPECT_EQ (copyOf (scrambledSample.getRight(), 5000), copyOf (plainSample.getRight(), 5000));
    // The equalities above would also hold if both loads gave silence or one channel twice. The
    // generator gives each channel its own tone, so a difference between left and right rules that
    // out.
    EXPECT_NE (copyOf (scrambledSample.getLeft(), 5000), copyOf (scrambledSample.getRight(), 5000));
}

TEST_F (QVXInMemorySampleTest, FailedLoadsGiveTheirResultCodes)
{
    folder.folder.getChildFile ("folder.wav").createDirectory();   // exists, but no stream opens on it
    const auto plain = makeWav (1, 1000, 44100.0, 16);
    // Created with no content: the file exists and its extension is known, so the failure has to
    // come from the decoder (4) and not from the path (2).
    const auto emptyFile = folder.folder.getChildFile ("empty.qv_mp3");
    ASSERT_TRUE (emptyFile.create());
    // Twenty bytes of a plain WAV cover the 12-byte RIFF header and the 8-byte head of one chunk,
    // but none of its body. The cut file therefore gets past the header check and fails in
    // libsndfile, unlike plain.qv_wav below, which fails the header check itself.
    auto truncated = scramble (plain);
    truncated.setSize (20);

    // The reason names each refusing format and what it found wrong.
    struct Case { juce::File file; int code; const char* reason; };
    // The codes follow how far a load gets: 2 when the path holds nothing, 3 when no format takes
    // the extension, 4 when a format takes the file but cannot open it. A missing .wav gives 2
    // although its extension is known.
    const Case cases[] = {
        { juce::File(), 2, "nothing exists at the path" },
        { folder.folder.getChildFile ("missing.wav"), 2, "nothing exists at the path" },
        { folder.write ("notes.txt", juce::MemoryBlock ("just text", 9)), 3, "no audio format reads \".txt\" files" },
        { folder.write ("broken.wav", juce::MemoryBlock ("RIFF....WAVEnothing", 19)), 4, "WAV file: libsndfile: " },
        { folder.write ("cut.qv_wav", truncated), 4, "Quorvel Wav: libsndfile: " },
        { folder.write ("plain.qv_wav", plain), 4, "Quorvel Wav: no RIFF or RF64 header of type WAVE" },
        { emptyFile, 4, "Quorvel Mp3: libmpg123: " },
        { folder.folder.getChildFile ("folder.wav"), 4, "WAV file: cannot be opened as a file (a folder)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        // A new sample for each case, so neither the loaded state nor the error text of an earlier
        // case can satisfy the checks.
        QVXInMemorySample sample (&manager);
        EXPECT_EQ (sample.loadFile (c.file), c.code);
        EXPECT_FALSE (sample.isLoaded());
        // Compares the start alone, because after some prefixes the decoding library's own wording
        // follows.
        EXPECT_TRUE (sample.getLoadError().startsWith (c.reason)) << sample.getLoadError();
    }
}

// The content is no WAV file either, which elsewhere gives code 4, so this also shows that code 1
// takes precedence over it.
TEST_F (QVXInMemorySampleTest, ReadOnlyUnreadableFileGivesCodeOne)
{
    // As root the permission bits are ignored: test as an unprivileged user in a child process.
    const auto file = folder.write ("locked.wav", juce::MemoryBlock ("not a wave file", 15));
    ASSERT_TRUE (file.setReadOnly (true));
    // The unprivileged child must be able to enter the folder. Without search permission for other
    // users the file could look missing and give code 2 instead of 1.
    folder.folder.setExecutePermission (true);
    ::chmod (folder.folder.getFullPathName().toRawUTF8(), 0755);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The group has to go first, since after setuid the process no longer has the right to
        // change it. Exit status 100 lies outside the load codes 0 to 4, so a failed drop of
        // privileges cannot pass for a load result.
        if (::getuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (100);

        // The load code travels back as the exit status, which keeps 8 bits, enough for these
        // codes. Leaving through _exit skips the destructors and googletest's own ending, which
        // belong to the parent; a normal return would run them in both processes.
        QVXInMemorySample sample (&manager);
        ::_exit (sample.loadFile (file));
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The status carries an exit code only after a normal exit, so a child killed by a signal
    // fails here and is not read as a code.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
}

TEST_F (QVXInMemorySampleTest, FailedLoadKeepsTheOldBufferButMarksTheSampleNotLoaded)
{
    QVXInMemorySample sample (&manager);
    ASSERT_EQ (sample.loadFile (writeWav ("good.wav", 1, 800)), 0);
    // A copy and not the pointer, which would compare the buffer with itself after the failed
    // loads.
    const auto before = copyOf (sample.getLeft(), 800);

    // Two different refusals in a row, codes 2 and 3, on the same sample: the second starts from a
    // sample already marked as not loaded and must still leave the audio alone.
    for (const auto& file : { folder.folder.getChildFile ("missing.wav"),
                              folder.write ("notes.txt", juce::MemoryBlock ("x", 1)) })
    {
        EXPECT_NE (sample.loadFile (file), 0);
        EXPECT_FALSE (sample.isLoaded());
        EXPECT_EQ (copyOf (sample.getLeft(), 800), before);
    }

    EXPECT_FALSE (sample.resampleInternal (48000.0f));   // refused while not loaded
    EXPECT_EQ (sample.getLength(), 800);
    EXPECT_EQ (sample.getSampleRate(), 44100.0f);
}

TEST_F (QVXInMemorySampleTest, ChannelPointersFollowTheChannelCount)
{
    // A separate right channel exists for exactly two channels. Mono and four-channel samples give
    // the first channel on both sides.
    struct Case { int channels; bool rightIsSecondChannel; };

    for (const auto& c : { Case { 1, false }, Case { 2, true }, Case { 4, false } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels");
        QVXInMemorySample sample (&manager);
        // The rounds reuse one file name, so the test relies on write replacing what the round
        // before left there.
        ASSERT_EQ (sample.loadFile (writeWav ("c.wav", c.channels, 300)), 0);
        const auto* buffer = sample.getBuffer();

        EXPECT_EQ (sample.getLeft(), buffer->getReadPointer (0));
        EXPECT_EQ (sample.getRight(), c.rightIsSecondChannel ? buffer->getReadPointer (1) : buffer->getReadPointer (0));
    }
}

TEST_F (QVXInMemorySampleTest, ResamplingGivesTheCeilingLengthAndRefusesNoOps)
{
    // Whether the sample is then at the target rate, and if not, a part of why.
    struct Case { int frames; float target; int expectedLength; float expectedRate; bool atTarget; const char* reason; };
    // The new length is the frame count times target over source rate, rounded up: 44100 * 48000 /
    // 44100 is exactly 48000, while 100 frames give 108.84 and so 109. At 1e15 Hz the result would
    // be about 2.3e13 frames, far beyond an int, and at 1e38 Hz the product 1000 * 1e38 no longer
    // fits a float, yet the refusal must still name the length as its reason.
    const Case cases[] = {
        { 44100, 48000.0f, 48000, 48000.0f, true, "" },
        { 100, 48000.0f, 109, 48000.0f, true, "" },       // ceil (108.84)
        { 1000, 44100.0f, 1000, 44100.0f, true, "" },     // same rate: unchanged
        { 1000, 0.0f, 1000, 44100.0f, false, "0 Hz is no sample rate" },
        { 1000, -8000.0f, 1000, 44100.0f, false, "-8000 Hz is no sample rate" },
        // More samples than a sample may hold (and than an int counts).
        { 1000, 1.0e15f, 1000, 44100.0f, false, "converted from 44100 Hz to 1e+15 Hz it would be too long: 2 channels of " },
        { 1000, 1.0e38f, 1000, 44100.0f, false, "converted from 44100 Hz to 1e+38 Hz it would be too long: 2 channels of " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames to " << c.target);
        QVXInMemorySample sample (&manager);
        ASSERT_EQ (sample.loadFile (writeWav ("r.wav", 2, c.frames)), 0);
        const auto* leftBefore = sample.getLeft();

        juce::String whyNot;
        EXPECT_EQ (sample.resampleInternal (c.target, whyNot), c.atTarget);
        EXPECT_TRUE (c.atTarget ? whyNot.isEmpty() : whyNot.contains (c.reason)) << whyNot;
        EXPECT_EQ (sample.getLength(), c.expectedLength);
        EXPECT_EQ (sample.getSampleRate(), c.expectedRate);
        EXPECT_EQ (sample.getBuffer()->getNumSamples(), c.expectedLength);

        // An expected rate of 44100 covers both the same-rate request and the refusals. In these
        // cases the buffer must not even be reallocated, so the address is compared; after a real
        // conversion it may change.
        if (c.expectedRate == 44100.0f)
        {
            EXPECT_EQ (sample.getLeft(), leftBefore);
        }
    }
}

TEST_F (QVXInMemorySampleTest, AConversionPastTheCapSaysWhyAndLeavesTheSampleAsItWas)
{
    // 1.4 million frames at 1 kHz: 96 times as many at 96 kHz, past the cap. (The processor's test-audio
    // tests convert such a sample later to a rate it fits.)
    QVXInMemorySample sample (&manager);
    ASSERT_EQ (sample.loadFile (folder.write ("long.wav", makeWav (1, 1400000, 1000.0, 16))), 0);
    const auto* leftBefore = sample.getLeft();

    juce::String whyNot;
    EXPECT_FALSE (sample.resampleInternal (96000.0f, whyNot));
    // 1400000 * 96 is 134400000, and the cap of 134217728 is 2 to the 27th, so this request is
    // over by 182272. With one channel, frames and samples are the same number.
    EXPECT_EQ (whyNot, "converted from 1000 Hz to 96000 Hz it would be too long: 1 channels of 134400000 frames, "
                       "more than 134217728 samples");
    EXPECT_EQ (sample.getSampleRate(), 1000.0f);
    EXPECT_EQ (sample.getLength(), 1400000);
    EXPECT_EQ (sample.getLeft(), leftBefore);
}

TEST_F (QVXInMemorySampleTest, AnEmptySampleIsAtEveryRateAndAnUnloadedOneAtNone)
{
    QVXInMemorySample empty (&manager);
    // With no frames there is nothing to filter, so the conversion succeeds and just the rate
    // changes. Without a load the same call is refused, which keeps "empty" and "not loaded"
    // apart.
    ASSERT_EQ (empty.loadFile (writeWav ("empty.wav", 2, 0)), 0);
    juce::String whyNot;
    EXPECT_TRUE (empty.resampleInternal (96000.0f, whyNot));
    EXPECT_EQ (empty.getSampleRate(), 96000.0f);
    EXPECT_EQ (empty.getLength(), 0);

    QVXInMemorySample unloaded (&manager);
    EXPECT_FALSE (unloaded.resampleInternal (96000.0f, whyNot));
    EXPECT_EQ (whyNot, "no sample is loaded");
}

TEST_F (QVXInMemorySampleTest, ResampledStereoIsTheSameToneAtTheNewRate)
{
    QVXInMemorySample sample (&manager);
    // Written at 32 bits because the rounding of a 16-bit file, up to about 1.5e-5, would by
    // itself break the 1e-6 bound below.
    ASSERT_EQ (sample.loadFile (folder.write ("tone.wav", makeWav (2, 44100, 44100.0, 32))), 0);
    sample.resampleInternal (48000.0f);

    // Channel c holds a sine of 200 (c + 1) Hz at amplitude 0.5.
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = channel == 0 ? sample.getLeft() : sample.getRight();
        double worst = 0.0;

        // Leaves out 1000 frames at either end of the 48000, where the resampling filter reaches
        // past the audio. The sine is computed for time i / 48000, so a delay added by the
        // conversion would fail as surely as a wrong level.
        for (int i = 1000; i < 47000; ++i)
            worst = std::max (worst, std::fabs (samples[i] - 0.5 * std::sin (2.0 * M_PI * 200.0 * (channel + 1) * i / 48000.0)));

        EXPECT_LT (worst, 1.0e-6) << "channel " << channel;
    }
}

TEST_F (QVXInMemorySampleTest, FourChannelSampleConvertsOnlyItsFirstChannel)
{
    QVXInMemorySample sample (&manager);
    ASSERT_EQ (sample.loadFile (writeWav ("quad.wav", 4, 4410)), 0);
    sample.resampleInternal (48000.0f);

    EXPECT_EQ (sample.getLength(), 4800);
    EXPECT_EQ (sample.getRight(), sample.getLeft());
    // Frame 2400 is the middle, 0.05 s in, which is ten whole cycles of 200 Hz. The sine crosses
    // zero steeply there: a shift of one frame would change the value by about 0.013, far over the
    // tolerance.
    EXPECT_NEAR (sample.getLeft()[2400], 0.5 * std::sin (2.0 * M_PI * 200.0 * 2400 / 48000.0), 1.0e-5);
}

TEST_F (QVXInMemorySampleTest, SecondConversionStartsFromTheFirstResult)
{
    QVXInMemorySample sample (&manager);
    ASSERT_EQ (sample.loadFile (writeWav ("twice.wav", 1, 44100)), 0);
    const auto original = copyOf (sample.getLeft(), 44100);

    sample.resampleInternal (48000.0f);
    sample.resampleInternal (44100.0f);

    ASSERT_EQ (sample.getLength(), 44100);
    const auto result = copyOf (sample.getLeft(), 44100);
    EXPECT_NE (result, original);   // filtered twice, not reloaded

    // The ends are left out as they are shaped by the filter's edges. Steps of 97 frames land on
    // different points of the 220.5-frame period, so a sparse check still covers the whole wave.
    for (int i = 1000; i < 43000; i += 97)
        EXPECT_NEAR (result[static_cast<std::size_t> (i)], original[static_cast<std::size_t> (i)], 1.0e-5) << i;
}

TEST_F (QVXInMemorySampleTest, ScrambledFileCutInsideItsDataLoadsWhatIsThere)
{
    const auto plain = makeWav (1, 2000, 44100.0, 16);
    auto cut = scramble (plain);
    // At 16 bits mono, 1000 bytes are 500 frames, so about 1500 of the 2000 remain. The checks
    // below stop at 1400 and resume at 1600, which leaves 100 frames of margin on both sides of
    // the cut.
    cut.setSize (plain.getSize() - 1000);   // the header still promises all 2000 frames

    QVXInMemorySample whole (&manager), damaged (&manager);
    ASSERT_EQ (whole.loadFile (folder.write ("whole.wav", plain)), 0);
    ASSERT_EQ (damaged.loadFile (folder.write ("cut.qv_wav", cut)), 0);

    // The frames before the cut are intact; the missing ones read as silence.
    EXPECT_EQ (copyOf (damaged.getLeft(), 1400), copyOf (whole.getLeft(), 1400));

    for (int i = 1600; i < damaged.getLength(); ++i)
        ASSERT_EQ (damaged.getLeft()[i], 0.0f) << i;
}
