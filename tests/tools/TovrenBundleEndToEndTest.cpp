#include "product/TovrenAudioProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
struct Bundle
{
    const char* format;
    bool operator== (const Bundle& other) const { return juce::String (format) == other.format; }
};

std::ostream& operator<< (std::ostream& out, const Bundle& bundle) { return out << bundle.format; }

juce::File buildDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TOVREN_TOOLS_BUILD_DIR", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (TOVREN_TOOLS_BUILD_DIR));
}

juce::File hostExecutable() { return buildDir().getChildFile ("tools/TovrenHeadlessHost_artefacts/Release/TovrenHeadlessHost"); }
juce::File artefacts() { return buildDir().getChildFile ("Tovren_artefacts/Release"); }

struct HostRun
{
    int exitCode = -1;
    juce::String output;

    /** The value of a "key: value" line of the output. */
    juce::String value (const juce::String& key) const
    {
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + ": "))
                return line.fromFirstOccurrenceOf (": ", false, false);
        return {};
    }
};

juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::Random random (4321);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return buffer;
}
} // namespace

class TovrenBundleEndToEndTest : public testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        const juce::String format (GetParam().format);
        bundle = artefacts().getChildFile (format == "LV2" ? "LV2/Tovren.lv2" : "VST3/Tovren.vst3");

        if (! hostExecutable().existsAsFile() || ! bundle.exists())
            GTEST_SKIP() << "no Release host or bundle in " << buildDir().getFullPathName();

        supportFolder = std::make_unique<QVXTemporarySupportFolder>();
        work = supportFolder->getRoot().getChildFile ("work");
        work.createDirectory();

        // LV2 plug-ins are found by URI in LV2_PATH; a link keeps the bundle where it was built.
        const auto lv2Folder = work.getChildFile ("lv2");
        lv2Folder.createDirectory();
        bundle.createSymbolicLink (lv2Folder.getChildFile ("Tovren.lv2"), true);
        setenv ("LV2_PATH", lv2Folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            QVXTestMessageThread::get().run ([this] { processor.reset(); });
        supportFolder.reset();
    }

    HostRun runHost (juce::StringArray arguments)
    {
        const juce::String format (GetParam().format);
        juce::StringArray command { hostExecutable().getFullPathName(), "--format", format, "--plugin",
                                    format == "LV2" ? juce::String (TOVREN_LV2_URI_TEXT) : bundle.getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess process;
        HostRun result;
        if (! process.start (command))
            return result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    /** The same code in this process, for comparison. */
    TovrenAudioProcessor& directProcessor()
    {
        if (processor == nullptr)
            QVXTestMessageThread::get().run ([this] { processor = std::make_unique<TovrenAudioProcessor>(); });
        return *processor;
    }

    std::unique_ptr<QVXTemporarySupportFolder> supportFolder;
    std::unique_ptr<TovrenAudioProcessor> processor;
    juce::File bundle, work;
};

TEST_P (TovrenBundleEndToEndTest, ReportsWhatAHostNeeds)
{
    const auto run = runHost ({ "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (run.value ("name"), "Tovren");
    EXPECT_EQ (run.value ("inputs"), "2");
    EXPECT_EQ (run.value ("outputs"), "2");
    EXPECT_EQ (run.value ("tail"), "0");
    EXPECT_EQ (run.value ("programs"), "1");
    EXPECT_EQ (run.value ("program 0"), "None");
    ASSERT_EQ (run.value ("parameters"), "14");

    auto& direct = directProcessor();
    direct.prepareToPlay (44100.0, 512);
    EXPECT_EQ (run.value ("latency"), juce::String (direct.getLatencySamples()));

    for (int i = 0; i < 14; ++i)
    {
        auto* parameter = direct.getParameters()[i];
        EXPECT_EQ (run.value ("parameter " + juce::String (i)),
                   parameter->getName (256) + " = " + parameter->getCurrentValueAsText()) << i;
    }
}

TEST_P (TovrenBundleEndToEndTest, AcceptsMonoInput)
{
    const auto run = runHost ({ "--mono", "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.value ("inputs"), "1");
    EXPECT_EQ (run.value ("outputs"), "2");
}

TEST_P (TovrenBundleEndToEndTest, ProcessesAudioLikeTheProcessorItself)
{
    const auto input = makeNoise (44100);
    const auto inFile = work.getChildFile ("in.wav");
    const auto outFile = work.getChildFile ("out.wav");
    ASSERT_TRUE (writeWav (inFile, input, 44100.0));

    const auto run = runHost ({ "--block", "512", "--set", "2=0.7", "--in", inFile.getFullPathName(),
                                "--out", outFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto hosted = readWav (outFile);
    ASSERT_EQ (hosted.getNumSamples(), input.getNumSamples());

    auto& direct = directProcessor();
    QVXTestMessageThread::get().run ([&direct] { direct.getParameters()[2]->setValueNotifyingHost (0.7f); });
    direct.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, juce::jmin (512, expected.getNumSamples() - start));
        direct.processBlock (block, midi);
    }

    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (hosted.getSample (channel, i) - expected.getSample (channel, i)));

    // Release against this Debug build: the same arithmetic up to compiler reordering.
    EXPECT_LT (largest, 1.0e-3f);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
}

TEST_P (TovrenBundleEndToEndTest, StateRoundTripsAndDamagedStatesChangeNothing)
{
    const auto saved = work.getChildFile ("saved.state");
    auto run = runHost ({ "--set", "2=0.25", "--save-state", saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 9u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "VC2!");
    for (const auto* element : { "<Meta ", "<App_State>", "<SessionInfo ", "<session_preset_meta " })
        EXPECT_TRUE (text.contains (element)) << element;

    run = runHost ({ "--load-state", saved.getFullPathName(), "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto restoredDryWet = run.value ("parameter 2");

    const auto defaults = runHost ({ "--info" });
    ASSERT_NE (restoredDryWet, defaults.value ("parameter 2"));

    auto& direct = directProcessor();
    QVXTestMessageThread::get().run ([&direct] { direct.getParameters()[2]->setValueNotifyingHost (0.25f); });
    EXPECT_EQ (restoredDryWet, direct.getParameters()[2]->getName (256) + " = " + direct.getParameters()[2]->getCurrentValueAsText());

    auto write = [this] (const juce::String& name, const void* data, size_t size)
    {
        const auto file = work.getChildFile (name);
        file.replaceWithData (data, size);
        return file.getFullPathName();
    };

    auto wrongMagic = bytes;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    const auto wrongRoot = text.replace ("<Tovren>", "<Other>").replace ("</Tovren>", "</Other>");
    const auto newer = text.replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\"");
    auto frame = [] (const juce::String& xml)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const auto rootBlock = frame (wrongRoot);
    const auto newerBlock = frame (newer);

    const std::pair<juce::String, juce::String> damaged[] = {
        { "truncated", write ("truncated.state", bytes.getData(), bytes.getSize() / 2) },
        { "wrong magic", write ("magic.state", wrongMagic.getData(), wrongMagic.getSize()) },
        { "wrong root", write ("root.state", rootBlock.getData(), rootBlock.getSize()) },
        { "newer major version", write ("newer.state", newerBlock.getData(), newerBlock.getSize()) },
    };

    for (const auto& [name, path] : damaged)
    {
        SCOPED_TRACE (name);
        run = runHost ({ "--set", "2=0.25", "--load-state", path, "--info" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.value ("parameter 2"), restoredDryWet);
        EXPECT_EQ (run.value ("parameters"), "14");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, TovrenBundleEndToEndTest, testing::Values (Bundle { "LV2" }, Bundle { "VST3" }),
                          [] (const auto& info) { return std::string (info.param.format); });
