/*
 * Each test builds a processor whose settings file names a generated WAV, prepares it, runs its
 * test-sample player over blocks prefilled with a known value and compares the output sample by
 * sample. The settings file and the wrapper type must be in place before the processor is
 * constructed, because the sample is already loaded at construction; later changes go through the
 * global settings on the message thread. The playback position is shared by the whole process, so
 * it is reset before each test and then carries over between blocks and instances.
 */
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLogger.h"
#include "framework/dsp/QVXInMemorySample.h"
#include "framework/processor/QVXProcessorTestAudio.h"

#include <atomic>
#include <thread>

namespace
{
// Shorter than two blocks of 512, so the second block has to wrap, and small enough that the
// largest frame value, 999 / 1024, stays below full scale.
constexpr int sampleFrames = 1000;

/** Frame i holds i / 1024 on the left and its negation on the right, exactly, so a played block tells
    which frames it came from. */
float frameValue (int frame) { return (float) frame / 1024.0f; }

// The file is written as 32-bit float, which keeps i / 1024 exact and lets the tests compare with
// equality. A failed assertion here leaves only this helper, not the test that called it.
void writeIndexWav (const juce::File& file, double rate, int frames = sampleFrames)
{
    juce::AudioBuffer<float> data (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        data.setSample (0, i, frameValue (i));
        data.setSample (1, i, -frameValue (i));
    }

    // A FileOutputStream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream; destroying it on return completes the header and closes the
    // file, so a caller can load the file at once.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (data, 0, frames));
}

/** Checks that both channels hold frames first, first + 1, ... of the looped sample. */
void expectFrames (const juce::AudioBuffer<float>& block, int blockStart, int count, int firstFrame)
{
    for (int i = 0; i < count; ++i)
    {
        // The frame number does not wrap at the end of the sample. A range that crosses the loop
        // point therefore needs two calls, one for each side.
        const auto frame = firstFrame + i;
        ASSERT_EQ (block.getSample (0, blockStart + i), frameValue (frame)) << "at block sample " << blockStart + i;
        ASSERT_EQ (block.getSample (1, blockStart + i), -frameValue (frame)) << "at block sample " << blockStart + i;
    }
}

// The fill value stands for the host's input: a block that still holds it was left alone, while a
// cleared or overwritten one shows up.
juce::AudioBuffer<float> filledBlock (int numSamples, float value)
{
    juce::AudioBuffer<float> block (2, numSamples);
    // A new AudioBuffer has undefined contents, so both channels are filled before use.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), value, numSamples);
    return block;
}
} // namespace

/** A processor built as in the standalone wrapper (unless a test picks another), with developer
    features on, the test-sample feature on and the path naming a 44.1 kHz index sample. */
class QVXProcessorTestAudioTest : public QVXProcessorFixture
{
protected:
    // No processor is made here. Each test calls build once it has decided on wrapper, settings
    // and sample file.
    void SetUp() override
    {
        // The wrapper type is a static that outlives the test, so it is saved here for TearDown to
        // restore.
        previousWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        supportFolder = std::make_unique<QVXTemporarySupportFolder>();
        samplesFolder = supportFolder->getRoot().getChildFile ("samples");
        ASSERT_TRUE (samplesFolder.createDirectory());
        sampleFile = samplesFolder.getChildFile ("index.wav");
        writeIndexWav (sampleFile, 44100.0);
        // The position survives its processor. Without the reset, a test could start at the frame
        // where an earlier one stopped and its expected frames would be shifted.
        QVXProcessorTestAudio::resetPlaybackPosition();
    }

    void TearDown() override
    {
        // The base teardown runs first, so it still sees the wrapper type the test chose.
        QVXProcessorFixture::TearDown();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousWrapper;
    }

    // Developer mode is an attribute of the root, the feature switch one of a child element. An
    // empty path writes no path attribute at all, rather than an empty one.
    void writeSettings (bool devMode, bool feature, const juce::String& path)
    {
        juce::XmlElement root ("GLOBAL_INFO");
        root.setAttribute (QVXGlobalInfoDefines::DEV_FEATURES_MODE, devMode ? 1 : 0);
        if (path.isNotEmpty())
            root.setAttribute (QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID, path);
        auto* features = root.createNewChildElement (QVXGlobalInfoDefines::DEV_FEATURES_VALUE_TREE.toString());
        features->setAttribute (QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID, feature ? 1 : 0);

        auto file = supportFolder->getRoot().getChildFile ("Tovren").getChildFile ("global.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    void build (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone,
                bool devMode = true, bool feature = true, bool withPath = true)
    {
        // Settings and wrapper type come before makeProcessor: written afterwards, they would miss
        // the load that happens during construction.
        writeSettings (devMode, feature, withPath ? sampleFile.getFullPathName() : juce::String());
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
        processor = makeProcessor();
        ASSERT_NE (processor, nullptr);
    }

    // Needs a processor from build; the reference must not be kept across a rebuild or
    // destruction.
    QVXProcessorTestAudio& player() { return *processor->getTestAudio(); }

    // Callers inspect the player right after this returns, so they depend on the change having
    // been carried out on the message thread by then.
    void setPath (const juce::String& path)
    {
        QVXTestMessageThread::get().run ([this, path]
            { processor->getGlobalInfo()->setSetting (QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID, path); });
    }

    void setFeature (bool on)
    {
        QVXTestMessageThread::get().run ([this, on]
            { processor->getGlobalInfo()->setDevFeatureValue (QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID, on); });
    }

    /** Runs the player alone on a block (as the audio road does, under the callback lock). */
    void generate (juce::AudioBuffer<float>& block)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        player()._generateSimpleSample (block);
    }

    juce::AudioProcessor::WrapperType previousWrapper = juce::AudioProcessor::wrapperType_Undefined;
    juce::File samplesFolder, sampleFile;
};

// Feature, developer mode and path are all set as for playback, which leaves the wrapper type as
// the only reason for the player to stay idle.
TEST_F (QVXProcessorTestAudioTest, OutsideTheStandaloneWrapperNothingIsLoadedOrChanged)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_AudioUnit, juce::AudioProcessor::wrapperType_VST3,
                                juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        build (wrapper);
        processor->prepareToPlay (44100.0, 512);
        setPath (sampleFile.getFullPathName());

        EXPECT_FALSE (player().isStandalone());
        EXPECT_EQ (player().getSample(), nullptr);

        auto block = filledBlock (512, 0.25f);
        generate (block);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.25f);
        // The magnitude is only a peak, so a sample pulled towards zero could hide behind it. An
        // equal minimum and maximum prove that every sample on this channel is still 0.25.
        EXPECT_EQ (block.findMinMax (1, 0, 512), juce::Range<float> (0.25f, 0.25f));
        EXPECT_EQ (QVXProcessorTestAudio::getPlaybackPosition(), 0);

        // Each wrapper type gets a processor of its own, since the type is set before
        // construction.
        destroyOnMessageThread (processor);
    }
}

TEST_F (QVXProcessorTestAudioTest, LoopsThe1000FrameSampleAcrossBlocksOf512)
{
    build();
    // This is the file's own rate, so no conversion alters the frames and exact comparison is
    // possible.
    processor->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (player().isPlaying());
    ASSERT_NE (player().getSample(), nullptr);
    ASSERT_TRUE (player().getSample()->isLoaded());
    ASSERT_EQ (player().getSample()->getLength(), sampleFrames);

    auto first = filledBlock (512, 0.5f);
    generate (first);
    expectFrames (first, 0, 512, 0);

    auto second = filledBlock (512, 0.5f);
    generate (second);
    // The first block used frames 0 to 511, leaving 1000 - 512 = 488. The other 24 samples start
    // again at frame 0, so the next position is 24.
    expectFrames (second, 0, 488, 512);
    expectFrames (second, 488, 24, 0);
    EXPECT_EQ (QVXProcessorTestAudio::getPlaybackPosition(), 24);

    // The position belongs to the process: another standalone instance carries on from it.
    auto twin = makeProcessor();
    twin->prepareToPlay (44100.0, 512);
    auto third = filledBlock (100, 0.5f);
    {
        // The generate helper reaches only the fixture's processor, so the twin's lock is taken by
        // hand.
        const juce::ScopedLock lock (twin->getCallbackLock());
        twin->getTestAudio()->_generateSimpleSample (third);
    }
    expectFrames (third, 0, 100, 24);
    destroyOnMessageThread (twin);
}

TEST_F (QVXProcessorTestAudioTest, TurningTheFeatureOffAndOnResumesWhereItStopped)
{
    build();
    processor->prepareToPlay (44100.0, 512);

    auto block = filledBlock (300, 0.0f);
    generate (block);
    expectFrames (block, 0, 300, 0);

    setFeature (false);
    EXPECT_FALSE (player().isPlaying());
    auto silentHost = filledBlock (300, 0.0f);
    generate (silentHost);
    EXPECT_EQ (silentHost.getMagnitude (0, 300), 0.0f);   // the host's input passes untouched

    setFeature (true);
    EXPECT_TRUE (player().isPlaying());
    auto resumed = filledBlock (300, 0.0f);
    generate (resumed);
    // Frame 300 shows that the position stood still while the feature was off: had the silent
    // block advanced it, this would begin at 600, and a restart would begin at 0.
    expectFrames (resumed, 0, 300, 300);
}

TEST_F (QVXProcessorTestAudioTest, FeatureIsOffUnlessDeveloperFeaturesAreOn)
{
    build (juce::AudioProcessor::wrapperType_Standalone, false, true);
    processor->prepareToPlay (44100.0, 512);

    EXPECT_FALSE (player().isPlaying());
    auto block = filledBlock (64, 0.0f);
    generate (block);
    // Frame 0 is itself zero, but 64 played frames would reach 63 / 1024, so a zero peak does rule
    // out playback.
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST_F (QVXProcessorTestAudioTest, PathSetBeforeTheFirstPrepareLoadsAtTheFileRateAndConvertsOnPrepare)
{
    const auto file48k = samplesFolder.getChildFile ("index48k.wav");
    writeIndexWav (file48k, 48000.0);
    // Without a path in the settings, the sample can come only from the setPath call below.
    build (juce::AudioProcessor::wrapperType_Standalone, true, true, false);

    setPath (file48k.getFullPathName());
    const QVXInMemorySample* loaded = player().getSample();
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (loaded->isLoaded());
    // No prepare has given a target rate yet, so the sample keeps the rate of its file.
    EXPECT_EQ (loaded->getSampleRate(), 48000.0f);
    EXPECT_EQ (loaded->getLength(), sampleFrames);

    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (player().getSample(), loaded);   // converted in place
    EXPECT_EQ (loaded->getSampleRate(), 44100.0f);
    // The exact quotient is 918.75, and the partial last frame is rounded up.
    EXPECT_EQ (loaded->getLength(), 919);        // ceil (1000 * 44100 / 48000)

    // A later path change converts at once to the prepared rate.
    setPath (file48k.getFullPathName());
    EXPECT_EQ (player().getSample()->getSampleRate(), 44100.0f);
    EXPECT_EQ (player().getSample()->getLength(), 919);
}

TEST_F (QVXProcessorTestAudioTest, TheSampleIsReadAtConstructionAndPrepareOnlyConvertsIt)
{
    build();
    const QVXInMemorySample* loaded = player().getSample();
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (loaded->isLoaded());
    EXPECT_EQ (loaded->getSampleRate(), 44100.0f);

    // Gone from disk before the first prepare: a prepare that read the file would find nothing.
    ASSERT_TRUE (sampleFile.deleteFile());
    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (player().getSample(), loaded);
    EXPECT_TRUE (loaded->isLoaded());
    EXPECT_EQ (loaded->getSampleRate(), 48000.0f);
    // The exact quotient is about 1088.4, again rounded up.
    EXPECT_EQ (loaded->getLength(), 1089);   // ceil (1000 * 48000 / 44100)
}

TEST_F (QVXProcessorTestAudioTest, PathsThatNameNoFileKeepTheOldSampleAndAnUnreadableFileStopsPlayback)
{
    const auto notAudio = samplesFolder.getChildFile ("notes.wav");
    // The extension is that of a WAV, so the refusal has to come from the contents.
    ASSERT_TRUE (notAudio.replaceWithText ("not a wave file"));

    struct PathCase
    {
        const char* what;
        juce::String path;
        bool keepsOldSample;
    };

    // The relative path uses the name of a file that does exist in the samples folder, which shows
    // that a bare name is not looked up there.
    const PathCase cases[] = {
        { "a folder", samplesFolder.getFullPathName(), true },
        { "nothing", samplesFolder.getChildFile ("missing.wav").getFullPathName(), true },
        { "an empty path", {}, true },
        { "a relative path", "index.wav", true },
        { "a file no format reads", notAudio.getFullPathName(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from a new processor with the good sample loaded, so no case depends
        // on the one before.
        build();
        processor->prepareToPlay (44100.0, 512);
        const auto* before = player().getSample();
        ASSERT_TRUE (before != nullptr && before->isLoaded());

        setPath (c.path);

        if (c.keepsOldSample)
        {
            EXPECT_EQ (player().getSample(), before);
            EXPECT_TRUE (player().getSample()->isLoaded());
        }
        else
        {
            // After a failed read the player holds a new sample object that is not loaded. A
            // non-null pointer alone therefore does not mean there is something to play.
            ASSERT_NE (player().getSample(), nullptr);
            EXPECT_NE (player().getSample(), before);
            EXPECT_FALSE (player().getSample()->isLoaded());

            auto block = filledBlock (64, 0.25f);
            generate (block);
            EXPECT_EQ (block.findMinMax (0, 0, 64), juce::Range<float> (0.25f, 0.25f));

            // The log says which file and why.
            const auto log = QVXLogger::getLogFile().loadFileAsString();
            // The search runs from the end of the log, so it picks the latest refusal, and the cut
            // at the line break keeps later messages out of the comparison.
            const auto line = log.fromLastOccurrenceOf ("Test sample not loaded from", true, false)
                                  .upToFirstOccurrenceOf ("\n", false, false);
            EXPECT_TRUE (line.contains ("\"" + c.path + "\": WAV file: no RIFF or RF64 header")) << log;
            // Dropping the message and all after it, then all up to the last line break, leaves
            // the start of that same line, where the level stands.
            EXPECT_TRUE (log.upToLastOccurrenceOf ("Test sample not loaded from", false, false)
                             .fromLastOccurrenceOf ("\n", false, false).contains ("WARN")) << log;
        }

        destroyOnMessageThread (processor);
    }
}

TEST_F (QVXProcessorTestAudioTest, TheSampleReplacesSilentHostInputAndComesOutThroughTheEffect)
{
    build();
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> silent (2, 44100);
    silent.clear();

    // This goes through the whole processor, not the player alone. With silent input, sound on
    // both channels can come only from the sample.
    const auto played = render (*processor, silent, { 512 });
    EXPECT_GT (played.getMagnitude (0, 0, played.getNumSamples()), 0.01f);
    EXPECT_GT (played.getMagnitude (1, 0, played.getNumSamples()), 0.01f);

    setFeature (false);
    // One second is rendered and only its last 4096 frames are checked, which gives the tail 40004
    // frames, about 0.9 s, to fade.
    const auto quiet = render (*processor, silent, { 512 });
    // Once the effect's tail has died away the silent host input comes out again.
    EXPECT_LT (quiet.getMagnitude (quiet.getNumSamples() - 4096, 4096), 1.0e-4f);
}

TEST_F (QVXProcessorTestAudioTest, PathChangesWhileTheAudioThreadPlaysAreSafe)
{
    const auto other = samplesFolder.getChildFile ("short.wav");
    // The different length, 300 against 1000 frames, tells at the end which sample is in place.
    writeIndexWav (other, 44100.0, 300);
    build();
    processor->prepareToPlay (44100.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // The lambda uses the locals above by reference, so the thread has to be joined before they go
    // out of scope.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        while (! stop.load())
        {
            // The block still holds the previous output, which would otherwise be fed back as
            // input.
            block.clear();
            hostBlock (*processor, block);
            ++blocks;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        setPath ((i % 2 == 0 ? other : sampleFile).getFullPathName());
        // The count is read after the change, so the wait ends only when at least one more block
        // has finished with the new setting in place.
        const auto seen = blocks.load();
        // EXPECT rather than ASSERT: returning early would destroy a thread that is still
        // joinable, which terminates the program.
        EXPECT_TRUE (qvxWaitUntil ([&] { return blocks.load() > seen; }));
    }

    stop = true;
    audio.join();
    // The last round, i = 19, is odd and so selects the 1000-frame sample.
    EXPECT_EQ (player().getSample()->getLength(), sampleFrames);
}

TEST_F (QVXProcessorTestAudioTest, ASampleTooLongAtTheDeviceRateIsRefusedWithItsReasonAndNeverPlaysAtAnotherRate)
{
    // At 1 kHz, the lowest rate a sample may have, a 96 kHz device multiplies the length by 96: these
    // 1,400,000 mono frames would be 134,400,000 samples there, past the cap of 2^27 (as 13 minutes of
    // 44.1 kHz stereo would be); at 2 kHz, 2,800,000, a conversion the sanitizer build makes in seconds.
    constexpr int longFrames = 1400000;
    // Replacing the fixture's file before build makes the settings name the long sample.
    sampleFile = samplesFolder.getChildFile ("long.wav");
    {
        // The inner scope ends before build, so the writer has closed the file when the processor
        // reads it, and the large buffer is freed.
        juce::AudioBuffer<float> data (1, longFrames);
        for (int i = 0; i < longFrames; ++i)
            data.setSample (0, i, 0.5f * std::sin (0.001f * static_cast<float> (i)));

        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (sampleFile), 1000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (data, 0, longFrames));
    }

    build();
    const QVXInMemorySample* sample = player().getSample();
    ASSERT_TRUE (sample != nullptr && sample->isLoaded());
    ASSERT_EQ (sample->getLength(), longFrames);

    // The standalone wrapper prepares at the device's rate: the sample cannot be converted to it.
    processor->prepareToPlay (96000.0, 512);
    // isPlaying still reports true although this sample cannot be heard, so it must not be taken
    // as proof of output.
    ASSERT_TRUE (player().isPlaying());
    // A refused conversion leaves the object, its rate and its length as they were, which is what
    // allows the later prepare to succeed.
    EXPECT_EQ (player().getSample(), sample);
    EXPECT_EQ (sample->getSampleRate(), 1000.0f);
    EXPECT_EQ (sample->getLength(), longFrames);

    // Refused with the reason in the log, at WARN.
    const auto log = QVXLogger::getLogFile().loadFileAsString();
    const auto line = log.fromLastOccurrenceOf ("Test sample \"" + sampleFile.getFullPathName() + "\" not played", true, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains ("converted from 1000 Hz to 96000 Hz it would be too long: 1 channels of 134400000 frames, "
                                "more than 134217728 samples")) << log;
    // Cutting at the complete message leaves the beginning of its own line, so a WARN from another
    // entry cannot satisfy the check.
    EXPECT_TRUE (log.upToLastOccurrenceOf (line, false, false).fromLastOccurrenceOf ("\n", false, false).contains ("WARN"))
        << log;

    // Never played at its own rate: the host's input passes through.
    auto block = filledBlock (512, 0.25f);
    generate (block);
    EXPECT_EQ (block.findMinMax (0, 0, 512), juce::Range<float> (0.25f, 0.25f));
    EXPECT_EQ (block.findMinMax (1, 0, 512), juce::Range<float> (0.25f, 0.25f));
    // The position does not move while the sample is refused, so the playback below starts at
    // frame 0 and can be compared index by index.
    EXPECT_EQ (QVXProcessorTestAudio::getPlaybackPosition(), 0);

    // A later prepare at a rate it fits converts it, and it plays at that rate.
    processor->prepareToPlay (2000.0, 512);
    EXPECT_EQ (player().getSample(), sample);
    EXPECT_EQ (sample->getSampleRate(), 2000.0f);
    // Going from 1000 to 2000 Hz doubles the mono length to 2,800,000 frames, well below the cap.
    EXPECT_EQ (sample->getLength(), 2 * longFrames);

    auto played = filledBlock (512, 0.25f);
    generate (played);
    for (int i = 0; i < 512; ++i)
    {
        // Both outputs are compared with the left channel because the file is mono and its one
        // channel feeds both sides.
        ASSERT_EQ (played.getSample (0, i), sample->getLeft()[i]) << i;
        ASSERT_EQ (played.getSample (1, i), sample->getLeft()[i]) << i;
    }
    // Confirms that the host's constant input was really replaced.
    EXPECT_NE (played.findMinMax (0, 0, 512), juce::Range<float> (0.25f, 0.25f));
}
