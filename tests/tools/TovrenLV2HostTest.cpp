// The Release LV2 bundle in a host made with lilv, as Linux hosts (Ardour, Qtractor, Audacity, jalv)
// load it: the values the host learns, the options it passes, and the description it reads. Skipped
// without the bundle of TOVREN_TOOLS_BUILD_DIR (scripts/test.sh builds it first).
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include "TovrenLV2TestHost.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr uint32_t blockSize = 512;
constexpr double sampleRate = 48000.0;

using TovrenLV2TestHost::buildDir;
using TovrenLV2TestHost::bundle;
using TovrenLV2TestHost::bundleFolder;
using TovrenLV2TestHost::UridMap;

/** The host's log, kept for the test to read. */
struct HostLog
{
    static int vprint (LV2_Log_Handle self, LV2_URID, const char* format, va_list args)
    {
        std::array<char, 2048> line {};
        const auto length = std::vsnprintf (line.data(), line.size(), format, args);
        const std::lock_guard<std::mutex> lock (static_cast<HostLog*> (self)->mutex);
        static_cast<HostLog*> (self)->text += line.data();
        return length;
    }

    static int print (LV2_Log_Handle self, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        const auto length = vprint (self, type, format, args);
        va_end (args);
        return length;
    }

    std::string read()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return text;
    }

    LV2_Log_Log feature { this, print, vprint };
    std::mutex mutex;
    std::string text;
};

/** How the host passes the block lengths: Audacity 3.2 types them atom:Int at 8 bytes. */
struct BlockLengthOptions
{
    uint32_t size;             // bytes of each block-length option
    bool withMaximum = true;
    int64_t maximum = blockSize;
    const char* maximumType = LV2_ATOM__Int;
};

std::ostream& operator<< (std::ostream& out, const BlockLengthOptions& options)
{
    return out << options.size << "-byte block lengths" << (options.withMaximum ? "" : ", no maximum")
               << ", maximum " << options.maximum << " of " << options.maximumType;
}

/** The features and options a host gives, as Audacity 3.2.4 gives them (map, unmap, options, bounded
    block length, log, worker, ...). */
class HostFeatures
{
public:
    HostFeatures (UridMap& uridMap, HostLog& log, const BlockLengthOptions& blockLengths)
        : maximumLength (blockLengths.maximum), maximumLength4 ((int32_t) blockLengths.maximum)
    {
        const auto intType = uridMap.map (LV2_ATOM__Int);
        const auto wide = blockLengths.size == 8;
        auto add = [this] (LV2_URID key, uint32_t size, LV2_URID type, const void* value)
        {
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, size, type, value });
        };
        add (uridMap.map (LV2_BUF_SIZE__minBlockLength), blockLengths.size, intType, wide ? (const void*) &minimumLength : &minimumLength4);
        if (blockLengths.withMaximum)
            add (uridMap.map (LV2_BUF_SIZE__maxBlockLength), blockLengths.size, uridMap.map (blockLengths.maximumType),
                 wide ? (const void*) &maximumLength : &maximumLength4);
        add (uridMap.map (LV2_BUF_SIZE__nominalBlockLength), blockLengths.size, intType, wide ? (const void*) &nominalLength : &nominalLength4);
        add (uridMap.map (LV2_BUF_SIZE__sequenceSize), sizeof (sequenceSize), intType, &sequenceSize);
        add (uridMap.map (LV2_PARAMETERS__sampleRate), sizeof (rate), uridMap.map (LV2_ATOM__Float), &rate);
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        featureList = { { LV2_URID__map, &uridMap.mapFeature },
                        { LV2_URID__unmap, &uridMap.unmapFeature },
                        { LV2_OPTIONS__options, options.data() },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                        { LV2_BUF_SIZE__fixedBlockLength, nullptr },
                        { LV2_LOG__log, &log.feature },
                        { LV2_WORKER__schedule, &schedule } };
        for (auto& feature : featureList)
            pointers.push_back (&feature);
        pointers.push_back (nullptr);
    }

    const LV2_Feature* const* get() const { return pointers.data(); }

    /** The samples a host's buffers hold: its maximum block length, at least the usual block. */
    uint32_t bufferLength() const { return (uint32_t) std::clamp<int64_t> (maximumLength, blockSize, 1 << 16); }

private:
    int64_t minimumLength = 1, maximumLength, nominalLength = blockSize;
    int32_t minimumLength4 = 1, maximumLength4, nominalLength4 = (int32_t) blockSize;
    int32_t sequenceSize = 8192;
    float rate = (float) sampleRate;
    LV2_Worker_Schedule schedule { nullptr, [] (LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_ERR_UNKNOWN; } };
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> pointers;
};

/** One instance with every port connected, run block by block as a host does. */
class Host
{
public:
    Host (LilvWorld* worldIn, const LilvPlugin* pluginIn, UridMap& mapIn, const HostFeatures& featuresIn)
        : world (worldIn), plugin (pluginIn), map (mapIn), features (featuresIn),
          instance (lilv_plugin_instantiate (plugin, sampleRate, features.get()))
    {
        if (instance == nullptr)
            return;

        LilvNode* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.resize (numPorts, 1.0f);   // a control input is the "enabled" one, or free-wheeling off below
        audioBuffers.resize (numPorts);

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const auto isInput = lilv_port_is_a (plugin, port, input);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (lilv_port_is_a (plugin, port, audio))
            {
                audioBuffers[index].assign (features.bufferLength(), 0.0f);
                if (isInput)
                    audioInputs.push_back (index);
                else
                    audioOutputs.push_back (index);
                lilv_instance_connect_port (instance, index, audioBuffers[index].data());
            }
            else if (lilv_port_is_a (plugin, port, atom))
            {
                lilv_instance_connect_port (instance, index, isInput ? (void*) control.data() : (void*) notify.data());
            }
            else
            {
                controls[index] = symbol == "freeWheeling" ? 0.0f : 1.0f;
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }

        lilv_node_free (audio);
        lilv_node_free (atom);
        lilv_node_free (input);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isValid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }

    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    /** A parameter change as a host's automation sends it. */
    void set (const std::string& parameterUri, float value) { toSet.emplace_back (parameterUri, value); }

    /** One block of a 440 Hz sine, with a patch:Get first when asked, and a time:Position at `frame`
        that plays (speed 1) when one is given; returns the values the plug-in announced in that block
        (parameter URI -> value). */
    std::map<std::string, float> run (bool askForValues, uint32_t numSamples = blockSize, std::optional<int64_t> frame = {})
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.data()), control.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (askForValues)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_PATCH__Get));
            lv2_atom_forge_pop (&forge, &object);
        }

        if (frame.has_value())
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, *frame);
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_pop (&forge, &object);
        }

        for (const auto& [uri, value] : toSet)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map.map (uri.c_str()));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        toSet.clear();
        lv2_atom_forge_pop (&forge, &sequence);

        // The output's capacity, as a host announces it before each run.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notify.data());
        out->atom.type = map.map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (notify.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

        for (const auto index : audioInputs)
            for (uint32_t i = 0; i < numSamples; ++i)
                audioBuffers[index][i] = 0.25f * (float) std::sin (2.0 * M_PI * 440.0 * (double) (samplesRun + i) / sampleRate);

        lilv_instance_run (instance, numSamples);
        samplesRun += numSamples;
        lastLength = numSamples;

        std::map<std::string, float> announced;
        if (out->atom.type != map.map (LV2_ATOM__Sequence))
            return announced;

        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != map.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map.map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map.map (LV2_PATCH__property), &property, map.map (LV2_PATCH__value), &value, 0);
            if (property != nullptr && value != nullptr && property->type == map.map (LV2_ATOM__URID)
                && value->type == map.map (LV2_ATOM__Float))
                announced[map.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)]
                    = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return announced;
    }

    /** The last block's output, channel after channel. */
    std::vector<float> output() const
    {
        std::vector<float> samples;
        for (const auto index : audioOutputs)
            samples.insert (samples.end(), audioBuffers[index].begin(), audioBuffers[index].begin() + lastLength);
        return samples;
    }

    /** The first output channel of the last block. */
    const std::vector<float>& firstOutput() const { return audioBuffers[audioOutputs.front()]; }

    /** Whether every output sample of the last block is finite. */
    bool outputIsFinite() const
    {
        for (const auto index : audioOutputs)
            for (const auto sample : audioBuffers[index])
                if (! std::isfinite (sample))
                    return false;
        return ! audioOutputs.empty();
    }

private:
    LilvWorld* world;
    const LilvPlugin* plugin;
    UridMap& map;
    const HostFeatures& features;
    LilvInstance* instance;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<float> controls;
    std::vector<uint64_t> control = std::vector<uint64_t> (4096), notify = std::vector<uint64_t> (8192);
    std::vector<std::pair<std::string, float>> toSet;
    uint64_t samplesRun = 0;
    uint32_t lastLength = 0;
};

class TovrenLV2HostTest : public testing::TestWithParam<BlockLengthOptions>
{
protected:
    static void SetUpTestSuite() { supportFolder = TovrenLV2TestHost::makeSupportFolder ("tovren-lv2-host"); }
    static void TearDownTestSuite() { TovrenLV2TestHost::removeSupportFolder (supportFolder); }

    void SetUp() override
    {
        if (! fs::exists (bundle() / "dsp.ttl"))
            GTEST_SKIP() << "No Release LV2 bundle at " << bundle() << " (scripts/test.sh builds it)";

        ASSERT_FALSE (supportFolder.empty()) << "no temporary support folder";
        world = lilv_world_new();
        LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle().string() + "/").c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        LilvNode* uri = lilv_new_uri (world, TOVREN_LV2_URI_TEXT);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << "the bundle names no plug-in " << TOVREN_LV2_URI_TEXT;
        _readParameters();
    }

    void TearDown() override
    {
        if (world != nullptr)
            lilv_world_free (world);
    }

    /** Every parameter the description lists (patch:writable), with its default and label. */
    void _readParameters()
    {
        lilv_plugin_get_num_ports (plugin);   // lilv reads the description (dsp.ttl) on first use
        LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
        LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
        LilvNodes* found = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);

        LILV_FOREACH (nodes, i, found)
        {
            const auto* parameter = lilv_nodes_get (found, i);
            LilvNode* name = lilv_world_get (world, parameter, label, nullptr);
            LilvNode* value = lilv_world_get (world, parameter, defaultValue, nullptr);
            const std::string parameterUri = lilv_node_as_uri (parameter);
            defaults[parameterUri] = value != nullptr ? lilv_node_as_float (value) : NAN;
            if (name != nullptr)
                byLabel[lilv_node_as_string (name)] = parameterUri;
            lilv_node_free (name);
            lilv_node_free (value);
        }

        lilv_nodes_free (found);
        lilv_node_free (writable);
        lilv_node_free (label);
        lilv_node_free (defaultValue);
    }

    /** The parameter whose label is `name`; fails the test when there is none. */
    std::string parameterNamed (const std::string& name)
    {
        const auto found = byLabel.find (name);
        EXPECT_NE (found, byLabel.end()) << "no parameter labelled " << name;
        return found != byLabel.end() ? found->second : std::string();
    }

    /** Every parameter announced, at `expected` where named there and at its default elsewhere. */
    void expectEveryValue (const std::map<std::string, float>& announced, const std::map<std::string, float>& expected = {})
    {
        std::string missing, wrong;
        for (const auto& [uri, defaultValue] : defaults)
        {
            const auto name = uri.substr (uri.rfind (':') + 1);
            const auto found = announced.find (uri);
            const auto wanted = expected.count (uri) != 0 ? expected.at (uri) : defaultValue;
            if (found == announced.end())
                missing += " " + name;
            else if (! (std::abs (found->second - wanted) <= 1.0e-5f))
                wrong += " " + name + " = " + std::to_string (found->second) + " (not " + std::to_string (wanted) + ")";
        }
        EXPECT_EQ (announced.size(), defaults.size()) << "values announced for " << announced.size() << " of "
                                                      << defaults.size() << " parameters";
        EXPECT_EQ (missing, "") << "no value announced for these";
        EXPECT_EQ (wrong, "") << "values other than the plug-in's";
    }

    static inline std::string supportFolder;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, float> defaults;
    std::map<std::string, std::string> byLabel;
    UridMap map;
    HostLog log;
};

// Every host learns every value: an instance at activation, whenever the host asks (patch:Get, as
// Qtractor asks after a restore) and after a restore reports all of them, with no change needed, and
// otherwise only what changes; blocks run whichever size the host passes the block lengths at.
TEST_P (TovrenLV2HostTest, AnnouncesEveryValueAtActivationWhenAskedAndAfterARestore)
{
    const HostFeatures features (map, log, GetParam());
    Host host (world, plugin, map, features);
    ASSERT_TRUE (host.isValid()) << "no instance; the plug-in logged: " << log.read();
    ASSERT_EQ (defaults.size(), 14u) << "the description lists " << defaults.size() << " parameters";

    host.activate();
    {
        SCOPED_TRACE ("the first block, at activation, with nothing asked");
        expectEveryValue (host.run (false));
        EXPECT_TRUE (host.outputIsFinite());
    }
    {
        SCOPED_TRACE ("a block with nothing asked");
        EXPECT_LT (host.run (false).size(), defaults.size()) << "values are announced only when needed";
        EXPECT_TRUE (host.outputIsFinite());
    }
    {
        SCOPED_TRACE ("a patch:Get later on");
        expectEveryValue (host.run (true));
    }

    const auto dryWet = parameterNamed ("Dry Wet");
    const auto feedback = parameterNamed ("Feedback");
    const std::map<std::string, float> changed { { dryWet, 0.51f }, { feedback, 1.0f } };
    for (const auto& [uri, value] : changed)
        host.set (uri, value);
    host.run (false);

    LilvState* state = lilv_state_new_from_instance (plugin, host.get(), &map.mapFeature, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                      features.get());
    ASSERT_NE (state, nullptr);

    Host restored (world, plugin, map, features);
    ASSERT_TRUE (restored.isValid());
    restored.activate();
    {
        SCOPED_TRACE ("the first block, at activation, with a patch:Get");
        expectEveryValue (restored.run (true));
    }
    restored.run (false);
    lilv_state_restore (state, restored.get(), nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.get());
    lilv_state_free (state);
    {
        SCOPED_TRACE ("the first block after a restore");
        expectEveryValue (restored.run (false), changed);
    }
    {
        SCOPED_TRACE ("a patch:Get after the restore");
        expectEveryValue (restored.run (true), changed);
        EXPECT_TRUE (restored.outputIsFinite());
    }

    // The description's one preset restores a program, which leaves the values as they are: the host
    // is told them all the same.
    LilvNode* presetUri = lilv_new_uri (world, TOVREN_LV2_URI_TEXT ":preset1");
    LilvState* preset = lilv_state_new_from_world (world, &map.mapFeature, presetUri);
    lilv_node_free (presetUri);
    ASSERT_NE (preset, nullptr) << "the description lists no preset1";
    lilv_state_restore (preset, restored.get(), nullptr, nullptr, 0, features.get());
    lilv_state_free (preset);
    {
        SCOPED_TRACE ("the first block after a preset's restore");
        expectEveryValue (restored.run (false), changed);
    }
}

INSTANTIATE_TEST_SUITE_P (BlockLengths, TovrenLV2HostTest,
                          testing::Values (BlockLengthOptions { 8 }, BlockLengthOptions { 4 }),
                          [] (const auto& testCase) { return "Size" + std::to_string (testCase.param.size); });

// A host whose maximum block length is missing or unreadable gets no instance, and its log says why.
class TovrenLV2RefusalTest : public TovrenLV2HostTest {};

TEST_P (TovrenLV2RefusalTest, RefusesAndLogsWhy)
{
    const HostFeatures features (map, log, GetParam());
    Host host (world, plugin, map, features);
    EXPECT_FALSE (host.isValid());
    EXPECT_NE (log.read().find (LV2_BUF_SIZE__maxBlockLength), std::string::npos) << "the log: " << log.read();
}

INSTANTIATE_TEST_SUITE_P (Hosts, TovrenLV2RefusalTest,
                          testing::Values (BlockLengthOptions { 8, false }, BlockLengthOptions { 4, false },
                                           BlockLengthOptions { 8, true, int64_t (1) << 40 },
                                           BlockLengthOptions { 8, true, blockSize, LV2_ATOM__String }),
                          [] (const auto& testCase)
                          {
                              const auto& options = testCase.param;
                              return std::string (! options.withMaximum ? "NoMaximum" : options.maximum > blockSize ? "HugeMaximum" : "UnreadableMaximum")
                                   + "Size" + std::to_string (options.size);
                          });

// lv2info, which reads the description as every host does, names no file as the maker's e-mail
// address (an empty foaf:mbox is the description file's own address).
TEST (TovrenLV2Description, NamesNoFileAsTheMakersAddress)
{
    if (! fs::exists (bundle() / "dsp.ttl"))
        GTEST_SKIP() << "No Release LV2 bundle at " << bundle() << " (scripts/test.sh builds it)";
    if (! fs::exists ("/usr/bin/lv2info"))
        GTEST_SKIP() << "No lv2info (Debian's lilv-utils)";

    const auto command = "LV2_PATH='" + bundleFolder().string() + "' /usr/bin/lv2info '" TOVREN_LV2_URI_TEXT "' 2>&1";
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    ASSERT_NE (pipe, nullptr);
    std::string output;
    std::array<char, 4096> chunk {};
    while (std::fgets (chunk.data(), (int) chunk.size(), pipe.get()) != nullptr)
        output += chunk.data();

    ASSERT_NE (output.find ("Name:"), std::string::npos) << "lv2info did not describe the plug-in:\n" << output;
    for (size_t start = 0; start < output.size();)
    {
        const auto end = std::min (output.find ('\n', start), output.size());
        const auto line = output.substr (start, end - start);
        if (line.find ("Email") != std::string::npos)
        {
            EXPECT_EQ (line.find ("file:"), std::string::npos) << line;
        }
        start = end + 1;
    }
}
// A host that deactivates the plug-in and activates it again (a restarted engine, a new buffer size)
// learns every value again at each activation, a value changed meanwhile included.
TEST_P (TovrenLV2HostTest, AnnouncesEveryValueAgainAtEachActivation)
{
    const HostFeatures features (map, log, GetParam());
    Host host (world, plugin, map, features);
    ASSERT_TRUE (host.isValid()) << "no instance; the plug-in logged: " << log.read();

    host.activate();
    host.run (false);
    const std::map<std::string, float> changed { { parameterNamed ("Feedback"), 1.0f } };
    for (const auto& [uri, value] : changed)
        host.set (uri, value);
    host.run (false);
    EXPECT_LT (host.run (false).size(), defaults.size()) << "values are announced only when needed";

    for (const auto activation : { 2, 3 })
    {
        SCOPED_TRACE ("the first block after activation " + std::to_string (activation));
        host.deactivate();
        host.activate();
        expectEveryValue (host.run (false), changed);
    }
}

// Audacity 3.2.4 applying the effect sends a time:Position with frame 0 and speed 1 before every block,
// of 8,192 samples and a last one shorter: a host whose position does not move gives no time to
// follow, and the plug-in plays as for a host that gives no position. A position that moves is
// followed: a loop back to its start syncs the plug-in again.
class TovrenLV2TransportTest : public TovrenLV2HostTest
{
protected:
    struct Block
    {
        uint32_t length;
        std::optional<int64_t> frame;   // none: the host sends no position
    };

    /** Each block's output, played by a new instance. */
    std::vector<std::vector<float>> render (const std::vector<Block>& blocks)
    {
        const HostFeatures features (map, log, GetParam());
        Host host (world, plugin, map, features);
        std::vector<std::vector<float>> outputs;
        EXPECT_TRUE (host.isValid()) << "no instance; the plug-in logged: " << log.read();
        if (! host.isValid())
            return outputs;

        host.activate();
        for (const auto& block : blocks)
        {
            host.run (false, block.length, block.frame);
            outputs.push_back (host.output());
        }
        return outputs;
    }

    /** The largest difference between two blocks' samples, relative to the larger block's peak. */
    static float relativeDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float difference = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            difference = std::max (difference, std::abs (a[i] - b[i]));
            peak = std::max ({ peak, std::abs (a[i]), std::abs (b[i]) });
        }
        return peak > 0.0f ? difference / peak : difference;
    }

    /** Blocks of `lengths` played with the positions `frames` gives them and played with none: each
        block's relative difference (none when either render failed). */
    std::vector<float> againstNoPosition (const std::vector<uint32_t>& lengths, const std::vector<int64_t>& frames)
    {
        std::vector<Block> positioned, unpositioned;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            positioned.push_back ({ lengths[i], frames[i] });
            unpositioned.push_back ({ lengths[i], std::nullopt });
        }

        const auto with = render (positioned), without = render (unpositioned);
        std::vector<float> differences;
        for (size_t i = 0; i < lengths.size() && with.size() == lengths.size() && without.size() == lengths.size(); ++i)
            differences.push_back (relativeDifference (with[i], without[i]));
        return differences;
    }
};

TEST_P (TovrenLV2TransportTest, APositionThatStandsStillPlaysAsNoPosition)
{
    const std::vector<uint32_t> lengths { 8192, 8192, 8192, 4368 };
    const auto differences = againstNoPosition (lengths, { 0, 0, 0, 0 });
    ASSERT_EQ (differences.size(), lengths.size());

    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ (differences[i], 0.0f) << "block " << i << " of " << lengths[i] << " samples";
}

TEST_P (TovrenLV2TransportTest, APositionThatLoopsBackSyncsAgain)
{
    const auto differences = againstNoPosition ({ 8192, 8192, 8192, 8192 }, { 0, 8192, 16384, 0 });
    ASSERT_EQ (differences.size(), 4u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (differences[i], 0.0f) << "block " << i << ", the position moving on";
    EXPECT_GT (differences[3], 0.05f) << "the loop back to 0 did not sync the plug-in again";
}

INSTANTIATE_TEST_SUITE_P (Audacity, TovrenLV2TransportTest, testing::Values (BlockLengthOptions { 8, true, 8192 }),
                          [] (const auto&) { return std::string ("Maximum8192"); });

// The restore may run beside run, as the description says to the hosts that ask (lilv's feature
// query, as jalv, Ardour and Carla ask; extension data, as JUCE 7.0.5's LV2 host asks). A host that
// does not take it up keeps its audio thread away for the restore, as LV2 asks, and passes no worker
// schedule: the restore waits for no block there. One that takes it up passes its schedule and plays
// on, and the restore fades out and back in as it does everywhere else.
class TovrenLV2RestoreTest : public TovrenLV2HostTest
{
protected:
    static double nowMs()
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** The host's audio thread: blocks in real time, each under the host's lock, the first output
        channel recorded (up to maxBlocks), until stopped. */
    struct PlayingHost
    {
        static constexpr int maxBlocks = 600;

        explicit PlayingHost (Host& hostToPlay)
            : host (hostToPlay), output ((size_t) maxBlocks * blockSize, 0.0f), announced ((size_t) maxBlocks)
        {
            thread = std::thread ([this]
            {
                auto due = nowMs();
                while (! stopRequested.load())
                {
                    std::this_thread::sleep_until (std::chrono::steady_clock::time_point (
                        std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::milli> (due))));
                    {
                        const std::lock_guard<std::mutex> held (hold);
                        const auto index = played.load();
                        lastStartMs.store (nowMs());
                        auto values = host.run (false);
                        if (index < maxBlocks)
                        {
                            std::copy (host.firstOutput().begin(), host.firstOutput().end(), output.begin() + (ptrdiff_t) index * blockSize);
                            announced[(size_t) index] = std::move (values);
                        }
                        played.store (index + 1);
                    }
                    due = std::max (due + 1000.0 * blockSize / sampleRate, nowMs() - 1000.0 * blockSize / sampleRate);
                }
            });
        }

        ~PlayingHost() { stop(); }

        void stop()
        {
            stopRequested.store (true);
            if (thread.joinable())
                thread.join();
        }

        bool waitForBlocks (int count) const
        {
            const auto deadline = nowMs() + 60000.0;
            while (played.load() < count && nowMs() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            return played.load() >= count;
        }

        /** The last sample played: under hold, or once stopped. */
        float lastSample() const { return played.load() == 0 ? 0.0f : output[(size_t) std::min (played.load(), maxBlocks) * blockSize - 1]; }

        /** The largest step from one sample to the next from sample from to sample to. */
        float largestStep (int from, int to) const
        {
            float result = 0.0f;
            for (int i = std::max (1, from + 1); i <= std::min (to, maxBlocks * (int) blockSize - 1); ++i)
                result = std::max (result, std::abs (output[(size_t) i] - output[(size_t) i - 1]));
            return result;
        }

        float peak (int from, int length) const
        {
            float result = 0.0f;
            for (int i = std::max (0, from); i < std::min (from + length, maxBlocks * (int) blockSize); ++i)
                result = std::max (result, std::abs (output[(size_t) i]));
            return result;
        }

        Host& host;
        std::vector<float> output;
        std::vector<std::map<std::string, float>> announced;   // per block: the values the plug-in announced
        std::atomic<int> played { 0 };
        std::atomic<double> lastStartMs { 0.0 };
        std::mutex hold;   // held for each block, and by a host keeping its audio thread away
        std::atomic<bool> stopRequested { false };
        std::thread thread;
    };

    /** The restore's features: the host's URI map, with its worker's schedule when it takes the
        restore up as thread-safe. */
    std::vector<const LV2_Feature*> restoreFeatures (bool withSchedule)
    {
        std::vector<const LV2_Feature*> list { &mapFeature, &unmapFeature };
        if (withSchedule)
            list.push_back (&scheduleFeature);
        list.push_back (nullptr);
        return list;
    }

    /** An instance of the plug-in playing (playing), dry, so the output is its 440 Hz input times the
        fade, and a saved state of it with Feedback at 1 (state) that a restore brings back, for
        Feedback is at 0 by then. */
    void startPlayingDry()
    {
        features = std::make_unique<HostFeatures> (map, log, BlockLengthOptions { 4 });
        host = std::make_unique<Host> (world, plugin, map, *features);
        ASSERT_TRUE (host->isValid()) << "no instance; the plug-in logged: " << log.read();
        LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
        LilvNode* dryWetNode = lilv_new_uri (world, parameterNamed ("Dry Wet").c_str());
        LilvNode* dryValue = lilv_world_get (world, dryWetNode, minimum, nullptr);
        lilv_node_free (dryWetNode);
        lilv_node_free (minimum);
        ASSERT_NE (dryValue, nullptr) << "the description gives Dry Wet no minimum";
        const auto dry = lilv_node_as_float (dryValue);
        lilv_node_free (dryValue);

        host->activate();
        host->set (parameterNamed ("Dry Wet"), dry);
        host->set (parameterNamed ("Feedback"), 1.0f);
        host->run (false);
        const auto saveFeatures = restoreFeatures (true);
        state = lilv_state_new_from_instance (plugin, host->get(), &map.mapFeature, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, saveFeatures.data());
        ASSERT_NE (state, nullptr);
        host->set (parameterNamed ("Feedback"), 0.0f);
        host->run (false);
        playing = std::make_unique<PlayingHost> (*host);
    }

    void TearDown() override
    {
        playing.reset();
        if (state != nullptr)
            lilv_state_free (state);
        host.reset();
        TovrenLV2HostTest::TearDown();
    }

    /** How long each thread of the process that bears the process's own name has waited, runnable,
        for a CPU since it started (the kernel's run delay in its schedstat), by thread id: the test's
        own threads, and the plug-in's message thread, whose name is too long for the kernel to take
        (its timer and pool threads bear their own). A thread of which the kernel keeps no such
        count is left out. */
    static std::map<std::string, double> runDelaysMs()
    {
        const auto readLine = [] (const std::filesystem::path& file)
        {
            std::string line;
            if (std::FILE* stream = std::fopen (file.c_str(), "r"))
            {
                char text[128] = {};
                if (std::fgets (text, sizeof (text), stream) != nullptr)
                    line = text;
                std::fclose (stream);
            }
            return line;
        };

        const auto processName = readLine ("/proc/self/comm");
        std::map<std::string, double> delays;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
        {
            unsigned long long runNs = 0, waitedNs = 0;
            if (readLine (task.path() / "comm") == processName
                && std::sscanf (readLine (task.path() / "schedstat").c_str(), "%llu %llu", &runNs, &waitedNs) == 2)
                delays[task.path().filename().string()] = static_cast<double> (waitedNs) / 1.0e6;
        }
        return delays;
    }

    /** How long the threads of runDelaysMs that live through both counts waited for a CPU between them. */
    static double waitedForACpuMs (const std::map<std::string, double>& before, const std::map<std::string, double>& after)
    {
        double waited = 0.0;
        for (const auto& [thread, delayMs] : after)
            if (const auto earlier = before.find (thread); earlier != before.end())
                waited += delayMs - earlier->second;
        return waited;
    }

    /** How long after the last block's start the plug-in takes its host for stopped: two blocks and
        a floor of 30 ms. */
    static double gapLimitMs() { return 2000.0 * blockSize / sampleRate + 30.0; }

    std::unique_ptr<HostFeatures> features;
    std::unique_ptr<Host> host;
    LilvState* state = nullptr;
    std::unique_ptr<PlayingHost> playing;
    LV2_Feature mapFeature { LV2_URID__map, &map.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &map.unmapFeature };
    LV2_Worker_Schedule schedule { nullptr, [] (LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_ERR_UNKNOWN; } };
    LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };
};

TEST_F (TovrenLV2RestoreTest, TheDescriptionDeclaresTheRestoreThreadSafeToLilvAndToJUCEsHost)
{
    LilvNode* threadSafeRestore = lilv_new_uri (world, LV2_STATE__threadSafeRestore);
    EXPECT_TRUE (lilv_plugin_has_feature (plugin, threadSafeRestore)) << "no lv2:optionalFeature state:threadSafeRestore";
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, threadSafeRestore)) << "no lv2:extensionData state:threadSafeRestore";
    LilvNode* stateInterface = lilv_new_uri (world, LV2_STATE__interface);
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, stateInterface));
    lilv_node_free (stateInterface);
    lilv_node_free (threadSafeRestore);
}

TEST_F (TovrenLV2RestoreTest, ARestoreWhileTheHostHoldsItsAudioThreadReturnsWithin5MsAndTheNextBlockFadesTheStateIn)
{
    // Blocks of 10.7 ms in real time; the host takes its lock after one and restores under it, with
    // no worker schedule. A restore that waited for a fade-out would hold it to the plug-in's gap
    // limit (about 40 ms here) in every round, its threads idle. The restore's own time is the time
    // it took less the time its thread and the plug-in's message thread, which it hands its work to
    // and waits for, waited for a CPU meanwhile (the kernel's count of it; both may wait at once,
    // counted twice): on a loaded machine that is most of it. A round whose restore came, or ended,
    // after the gap limit, or took over 5 ms of its own, proves nothing and is repeated (up to 10
    // rounds; the last one judges).
    startPlayingDry();
    ASSERT_FALSE (HasFatalFailure());
    const auto restoreWithoutSchedule = restoreFeatures (false);

    bool conclusive = false;
    constexpr int rounds = 10;
    for (int round = 0; round < rounds && ! conclusive; ++round)
    {
        const auto startBlock = playing->played.load();
        ASSERT_TRUE (playing->waitForBlocks (startBlock + 20)) << "the audio thread stalled";

        int restoredAt = 0;
        double restoreMs = 0.0, tookMs = 0.0, sinceLastBlockMs = 0.0;
        {
            // After a block that ended loud: a restore there that cut the output would step by the
            // output's level.
            std::unique_lock<std::mutex> held (playing->hold);
            for (int skipped = 0; std::abs (playing->lastSample()) < 0.15f && skipped < 50; ++skipped)
            {
                const auto next = playing->played.load() + 1;
                held.unlock();
                playing->waitForBlocks (next);
                held.lock();
            }
            restoredAt = playing->played.load();
            const auto startMs = nowMs();
            const auto delaysBefore = runDelaysMs();
            sinceLastBlockMs = startMs - playing->lastStartMs.load();
            lilv_state_restore (state, host->get(), nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                restoreWithoutSchedule.data());
            tookMs = nowMs() - startMs;
            restoreMs = std::max (0.0, tookMs - waitedForACpuMs (delaysBefore, runDelaysMs()));
        }
        ASSERT_TRUE (playing->waitForBlocks (restoredAt + 8)) << "the audio thread stalled";

        // A restore that ended after the gap limit had the plug-in take its host for stopped.
        const auto endedLate = sinceLastBlockMs + tookMs > gapLimitMs() - 5.0;
        if (sinceLastBlockMs > gapLimitMs() - 5.0 || ((restoreMs > 5.0 || endedLate) && round < rounds - 1))
        {
            std::printf ("round %d inconclusive: the restore came %.1f ms after the last block and took %.1f ms, %.1f of its own\n",
                         round, sinceLastBlockMs, tookMs, restoreMs);
            continue;
        }

        conclusive = true;
        std::printf ("restore: %.2f ms of its own (%.2f ms in all), %.1f ms after the last block's start\n", restoreMs, tookMs,
                     sinceLastBlockMs);
        EXPECT_LE (restoreMs, 5.0) << "the restore held the host's audio thread";
        ASSERT_LT (restoredAt + 8, PlayingHost::maxBlocks);

        // The last block before sounded in full; from the first after, the restored state starts from
        // silence and rises over the fade's 40 ms (1920 samples) to the same level, while the last
        // value played ramps out over the same length, so the output moves from one sample to the
        // next no more than the sine does; the values went out in the first run.
        const auto at = restoredAt * (int) blockSize;
        const auto lastPlayed = playing->output[(size_t) at - 1];
        const auto restoredPeak = [&] (int from, int length)
        {
            float result = 0.0f;
            for (int i = from; i < from + length; ++i)
                result = std::max (result, std::abs (playing->output[(size_t) i]
                                                     - lastPlayed * std::max (0.0f, 1.0f - (float) (i - at + 1) / 1920.0f)));
            return result;
        };
        const auto steady = playing->peak (at - (int) blockSize, (int) blockSize);
        ASSERT_GT (steady, 0.2f);
        ASSERT_GT (std::abs (lastPlayed), 0.15f) << "no block ended loud";
        EXPECT_LT (restoredPeak (at, 32), 0.05f * steady) << "the restored state came in at full level";
        EXPECT_NEAR (restoredPeak (at + 860, 200) / steady, 0.5f, 0.1f);
        EXPECT_NEAR (restoredPeak (at + 2100, 1500) / steady, 1.0f, 0.05f);
        const auto steadyStep = playing->largestStep (at - 2 * (int) blockSize, at - 1);
        const auto step = playing->largestStep (at - 1, at + 3600);
        std::printf ("largest step %.4f at and after the restore (%.4f played last), %.4f while steady\n", step,
                     lastPlayed, steadyStep);
        EXPECT_LE (step, 1.25f * steadyStep) << "the output stepped at the restore";
        {
            const std::lock_guard<std::mutex> held (playing->hold);
            const auto& values = playing->announced[(size_t) restoredAt];
            const auto feedback = values.find (parameterNamed ("Feedback"));
            ASSERT_NE (feedback, values.end()) << "the first block after the restore announced no values";
            EXPECT_NEAR (feedback->second, 1.0f, 1.0e-5f) << "not the restored state";
        }
    }
    EXPECT_TRUE (conclusive) << "in every round the restore came too late after the last block";
}

TEST_F (TovrenLV2RestoreTest, ARestoreBesideTheAudioThreadFadesOutAndBackInWhileTheHostPlays)
{
    // A host that takes the restore up as thread-safe (its worker's schedule passed) restores while
    // its audio thread plays on: the output fades out to silence within the restore, the state
    // changes there, and it fades back in, as a restore in any host does. A round in which the audio
    // thread was kept off the CPU past the plug-in's gap limit proves nothing and is repeated.
    startPlayingDry();
    ASSERT_FALSE (HasFatalFailure());
    const auto restoreWithSchedule = restoreFeatures (true);

    bool conclusive = false;
    for (int round = 0; round < 5 && ! conclusive; ++round)
    {
        const auto startBlock = playing->played.load();
        ASSERT_TRUE (playing->waitForBlocks (startBlock + 20)) << "the audio thread stalled";

        const auto startMs = nowMs();
        const auto first = playing->played.load();
        lilv_state_restore (state, host->get(), nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, restoreWithSchedule.data());
        const auto restoreMs = nowMs() - startMs;
        const auto last = playing->played.load();
        ASSERT_TRUE (playing->waitForBlocks (last + 10)) << "the audio thread stalled";
        ASSERT_LT (last + 10, PlayingHost::maxBlocks);

        // Only a gain of 0 makes an exact zero of the sine: the first one after the restore began is
        // where the fade-out ended (the next block fades in from there).
        int silenceStart = -1;
        for (int i = first * (int) blockSize; i < (last + 2) * (int) blockSize && silenceStart < 0; ++i)
            if (playing->output[(size_t) i] == 0.0f)
                silenceStart = i;

        const auto blocksMs = 1000.0 * blockSize / sampleRate;
        if (silenceStart < 0 && restoreMs - (last - first) * blocksMs > gapLimitMs())
        {
            std::printf ("round %d inconclusive: %d blocks in a restore of %.1f ms\n", round, last - first, restoreMs);
            continue;
        }

        conclusive = true;
        std::printf ("restore: %.1f ms, %d blocks played meanwhile\n", restoreMs, last - first);
        ASSERT_GE (silenceStart, 0) << "the output never went silent while the host played through the restore of "
                                    << restoreMs << " ms";
        // Faded over 40 ms (1920 samples), not cut: near full level at the fade's start, near silence
        // at its end, and back in full after the fade-in.
        const auto steady = playing->peak ((first - 1) * (int) blockSize, (int) blockSize);
        ASSERT_GT (steady, 0.2f);
        EXPECT_GT (playing->peak (silenceStart - 1920, 200), 0.85f * steady) << "the fade-out was shorter than 40 ms";
        EXPECT_LT (playing->peak (silenceStart - 32, 32), 0.05f * steady) << "the output was cut, not faded";
        // The fade-in starts with the first block after the restore returned: one kept off the CPU
        // leaves the output silent until then.
        const auto fadeInFrom = std::max (silenceStart, (last + 1) * (int) blockSize);
        EXPECT_GT (playing->peak (fadeInFrom + 2100, 1500), 0.95f * steady) << "the output never came back";
    }
    EXPECT_TRUE (conclusive) << "in every round the audio thread was kept off the CPU past the gap limit";
}
} // namespace
