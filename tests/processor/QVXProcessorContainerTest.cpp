/*
 * Tests the plug-in processor from its construction on: its parameters, default settings, graph,
 * formats, notices, log and answers to the host, and what its start leaves on disk. Tests use the
 * fixture's processor, and where the start itself matters they first change the settings file, the
 * support root or the folders, then build another instance. Work that belongs to the message
 * thread goes through QVXTestMessageThread, whose flush lets posted messages run before results
 * are read. Log and settings checks read the real files, so the order of destroying, writing and
 * rebuilding counts. Two fork-based helpers supply the ids of an ended and a running process for
 * the clean-up test at the end.
 */
#include "tests/support/QVXProcessorFixture.h"

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/processor/QVXGlobalFormatManager.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/online/QVXRequestManager.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXParameters.h"
#include "tests/support/QVXFileSizeLimit.h"

#include <atomic>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using QVXProcessorContainerTest = QVXProcessorFixture;

namespace
{
/** The id of a process that has ended (and been reaped), checked to be free still. */
pid_t endedProcessId()
{
    // Runs more than once only if the system has already given the ended child's id to another
    // process.
    for (;;)
    {
        const auto child = ::fork();

        // _exit skips the exit handlers and stream flushing the child inherited, which would
        // otherwise run a second time for the test program.
        if (child == 0)
            ::_exit (0);

        int status = 0;

        // Without a child, or without its exit status collected, there is no id to hand out. The
        // caller checks for the text "-1".
        if (child < 0 || ::waitpid (child, &status, 0) != child)
            return -1;

        // Signal 0 delivers nothing and only asks whether the id exists. ESRCH means nobody has
        // it. Success, or another error such as a denied permission, means it is in use again, so
        // the loop tries a new child.
        if (::kill (child, 0) != 0 && errno == ESRCH)
            return child;
    }
}

/** A process that runs, doing nothing, until this object goes. */
class LiveProcess
{
public:
    // Both processes return from fork into this constructor: id is 0 in the child, the child's id
    // in the test, and negative if the fork failed.
    LiveProcess() : id (::fork())
    {
        // The child must not leave the constructor, or it would go on running the test as a second
        // copy. pause returns after a handled signal, hence the loop.
        if (id == 0)
            for (;;)
                ::pause();
    }

    // Ends the child and collects its status, so that no zombie keeps the id occupied.
    ~LiveProcess()
    {
        // After a failed fork id is -1, and kill with -1 would signal every process this user may
        // signal.
        if (id > 0)
        {
            ::kill (id, SIGKILL);
            (void) ::waitpid (id, nullptr, 0);
        }
    }

    // Positive in the test process once the fork worked. The test asserts this before it uses the
    // id in file names.
    const pid_t id;
};
} // namespace

TEST_F (QVXProcessorContainerTest, HostParametersFollowTheParameterTableAndAreBoundToTheProductNode)
{
    const auto& parameters = processor->getParameters();
    // Fatal on a mismatch, because the loop below indexes both lists up to 13.
    ASSERT_EQ (parameters.size(), 14);

    // Node 3 is the one the signal passes through: the default graph connects 1 to 3 and 3 to 4.
    auto* node = processor->getAudioGraphManagerInterface()->getNodeProcessor (3);
    ASSERT_NE (node, nullptr);
    const auto bound = node->getParameterHandler().getBoundParameters();
    ASSERT_EQ (bound.size(), 14u);

    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        const auto expectedId = QVXParameters::StringID[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expectedId);
        // Compares addresses, not values: the node must hold the very objects the host sees, in
        // the same order. The cast brings both pointers to the common base class first.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (bound[(size_t) i]), parameters[i]);
    }

    // The loop only compares the parameters with the table, so a renamed entry would pass there.
    // These literals pin the first and last ids themselves.
    EXPECT_EQ (QVXParameters::StringID[0], "QVXTovrenNode_Main_InputGain");
    EXPECT_EQ (QVXParameters::StringID[13], "QVXTovrenNode_Main_CenterSpread");
}

TEST_F (QVXProcessorContainerTest, FreshInstanceHoldsDefaultSettingsAndAnUnpreparedGraphOfFiveNodes)
{
    auto& tree = processor->getProcessorSettings()->getSettingsTree();
    EXPECT_EQ (tree.getType().toString(), "Global_Properties");
    // Together with the two lookups below, the count proves that the tree holds no further
    // property.
    EXPECT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ ((int) tree.getProperty ("OversamplingFactor"), 0);
    EXPECT_EQ ((int) tree.getProperty ("InternalBlockSize"), 5);
    EXPECT_FALSE (processor->getProcessorSettings()->oversamplingChanged.load());
    EXPECT_FALSE (processor->getProcessorSettings()->blockSizeChanged.load());

    auto* graph = processor->getAudioGraphManager();
    // Five nodes in total and a node found for each id from 1 to 5 mean that exactly these ids are
    // in use.
    ASSERT_EQ (graph->getNodes().size(), 5);
    for (int id = 1; id <= 5; ++id)
        EXPECT_NE (graph->getNodeForId ((Quorvel::AudioProcessorGraph::NodeID) id), nullptr) << id;

    // Four connections in total, and the four named below, leave no room for another: two channels
    // run from node 1 to 3 and on to 4, while nodes 2 and 5 are unconnected.
    EXPECT_EQ (graph->getConnections().size(), 4u);
    EXPECT_TRUE (graph->connectionExists (1, 0, 3, 0));
    EXPECT_TRUE (graph->connectionExists (1, 1, 3, 1));
    EXPECT_TRUE (graph->connectionExists (3, 0, 4, 0));
    EXPECT_TRUE (graph->connectionExists (3, 1, 4, 1));
    // Nothing has called prepareToPlay yet, so there is no render sequence either.
    EXPECT_FALSE (graph->isPrepared());
    EXPECT_EQ (graph->getCurrentRenderSequence(), nullptr);

    EXPECT_EQ (processor->getLastBPM(), 120.0f);
    EXPECT_FALSE (processor->didTimelineJustSkip());
    EXPECT_EQ (processor->getCurrentCPUUsage(), 0.0f);
}

TEST_F (QVXProcessorContainerTest, FormatManagerListsTheBasicFormatsThenTheScrambledOnes)
{
    // The comparison of the two string arrays depends on order, so a format registered in another
    // place fails as well as a missing one.
    auto* formats = processor->getGlobalFormatManager();
    ASSERT_NE (formats, nullptr);

    juce::StringArray names;
    for (int i = 0; i < formats->getNumKnownFormats(); ++i)
        names.add (formats->getKnownFormat (i)->getFormatName());

    // No Core Audio format on Linux: seven instead of eight.
    EXPECT_EQ (names, juce::StringArray ({ "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file",
                                           "Quorvel Wav", "Quorvel Mp3" }));
    EXPECT_EQ (formats->getDefaultFormat()->getFormatName(), "WAV file");
}

TEST_F (QVXProcessorContainerTest, ConstructionStartsNoNetworkActivityUntilTheFirstPrepare)
{
    auto* requests = dynamic_cast<QVXRequestManager*> (processor->getRequestManagerInterface());
    auto* pools = dynamic_cast<QVXThreadPoolManager*> (processor->getThreadPoolManagerInterface());
    ASSERT_NE (requests, nullptr);
    ASSERT_NE (pools, nullptr);

    // Runs what construction posted to the message thread, so that a request started from such a
    // message would be counted too.
    QVXTestMessageThread::get().flush();
    EXPECT_EQ (requests->getNumQueuedRequests(), 0);
    for (int type = 0; type < 4; ++type)
        EXPECT_FALSE (pools->hasPool (type)) << type;
}

TEST_F (QVXProcessorContainerTest, NoMissingSupportDirectoryNoticeWhenTheFolderExists)
{
    // Other notices are allowed here; only one of the NoDiskAccess type fails the test.
    auto* issues = processor->getActionableIssueManager();
    for (const auto& issue : issues->getAllIssues())
        EXPECT_EQ (dynamic_cast<QVXIssues::NoDiskAccess*> (issue.get()), nullptr);
}

TEST_F (QVXProcessorContainerTest, ASupportRootThatIsNoUsableFolderQueuesOneMissingSupportDirectoryNoticeAlone)
{
    // A regular file where the root folder would be, or on its way: nothing can make the folder, not even root.
    const auto blocker = supportFolder->getRoot().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // The first root lies below a regular file, the second is the file itself. Neither path can
    // become a directory while the file is there.
    for (const auto& root : { blocker.getChildFile ("root"), blocker })
    {
        SCOPED_TRACE (root.getFullPathName());
        QVXPlatform::setSupportRootOverride (root);
        auto second = makeProcessor();
        // Put back before the assertion, so that a failed construction does not leave the override
        // on the blocked path for the rest of the test program.
        QVXPlatform::setSupportRootOverride (supportFolder->getRoot());
        ASSERT_NE (second, nullptr);

        // The settings it could not write are told by this notice, not by one of their own.
        QVXTestMessageThread::get().flush();
        const auto issues = second->getActionableIssueManager()->getAllIssues();
        ASSERT_EQ (issues.size(), 1u);
        EXPECT_EQ (issues.front()->getMessageToUser(), "Missing support directory");
        // The start must not delete or overwrite the file that is in its way.
        EXPECT_EQ (blocker.loadFileAsString(), "x");
        destroyOnMessageThread (second);
    }
}

TEST_F (QVXProcessorContainerTest, DefaultsAnInstanceCannotStoreAsItStartsAreTold)
{
    // A file the logger's level is in already: the defaults are the only write of the start.
    const auto settingsFile = processor->getGlobalInfo()->getGlobalSettingsFile();
    // The running instance goes first, so that the next one starts from exactly the text written
    // below.
    destroyOnMessageThread (processor);
    ASSERT_TRUE (settingsFile.replaceWithText ("<GLOBAL_INFO LOG_LEVEL=\"2\"/>"));

    {
        // The limit covers construction and the flush, so a write posted to the message thread
        // meets it as well. It ends with this scope, before the results are read.
        const QVXFileSizeLimit fullDisk (16);
        processor = makeProcessor();
        ASSERT_NE (processor, nullptr);
        QVXTestMessageThread::get().flush();
    }

    const auto issues = processor->getActionableIssueManager()->getAllIssues();
    ASSERT_EQ (issues.size(), 1u);
    EXPECT_EQ (issues.front()->getMessageToUser(), "Unable to save settings");
    // The file has no TOOLTIP_STATE and the fallback passed here is false, so true can only come
    // from the default held in memory.
    EXPECT_TRUE (static_cast<bool> (processor->getGlobalInfo()->getSetting ("TOOLTIP_STATE", false)));   // in use all the same
    // A failed save must leave the former content whole, neither shortened nor emptied.
    EXPECT_EQ (settingsFile.loadFileAsString(), "<GLOBAL_INFO LOG_LEVEL=\"2\"/>");
}

TEST_F (QVXProcessorContainerTest, LogStreamRecreatesAReleasedLoggerAndDestructionWritesOneEndBanner)
{
    QVXTestMessageThread::get().run ([this]
    {
        // Releasing leaves no logger at all; the next use of the log stream makes a new one, which
        // the checks below show.
        processor->releaseLogger();
        EXPECT_EQ (processor->getLogger(), nullptr);
        processor->getLogStream() << "after release";
        EXPECT_NE (processor->getLogger(), nullptr);
    });

    // Comes before the log is read, because the second logger writes its end banner only as the
    // processor is destroyed.
    destroyOnMessageThread (processor);

    const auto log = QVXLogger::getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("after release"));
    // Two loggers lived (the first and its replacement); nothing made a third during destruction.
    EXPECT_EQ (log.indexOf ("BEGIN LOG") >= 0, true);
    // Each search resumes one character after the last hit, so every banner counts once, and -1
    // ends the loop. Two of each are expected: one pair for the released logger, one for its
    // replacement. A third BEGIN would mean that something logged during the teardown had brought
    // a logger back.
    int begins = 0, ends = 0;
    for (auto index = log.indexOf ("BEGIN LOG"); index >= 0; index = log.indexOf (index + 1, "BEGIN LOG"))
        ++begins;
    for (auto index = log.indexOf ("END LOG"); index >= 0; index = log.indexOf (index + 1, "END LOG"))
        ++ends;
    EXPECT_EQ (begins, 2);
    EXPECT_EQ (ends, 2);
}

/** The processor with its hand-off to the message thread open to the test. */
struct HandOffProbe : public TovrenAudioProcessor
{
    using QVXProcessorManagers::runOnMessageThreadAndWait;
};

TEST_F (QVXProcessorContainerTest, AJobTheMessageThreadNeverTakesUpRunsOnTheCallerAndIsLoggedAsAnError)
{
    std::unique_ptr<HandOffProbe> probe;
    QVXTestMessageThread::get().run ([&] { probe = std::make_unique<HandOffProbe>(); });

    // The message thread is held up by a job of its own until the test lets it go.
    juce::WaitableEvent held, release;
    // The 30 s limit frees the message thread even if the test never signals release.
    juce::MessageManager::callAsync ([&] { held.signal(); release.wait (30000); });
    // The hand-off may start only once the message thread is known to be stuck; otherwise it could
    // take up the job in time.
    ASSERT_TRUE (held.wait (10000));

    // Atomic because the job may run on either thread, and a second run by the late message must
    // be counted.
    std::atomic<int> runs { 0 };
    std::atomic<bool> onMessageThread { true };
    // The message thread cannot answer within the 200 ms, so the job runs on this thread before
    // the call returns.
    probe->runOnMessageThreadAndWait ([&]
    {
        ++runs;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }, 200.0);
    // Release comes before the flush: the message left over from the hand-off is handled now, so a
    // second run would show in the count below.
    release.signal();
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    EXPECT_EQ (runs.load(), 1);   // the late message finds the job taken
    EXPECT_FALSE (onMessageThread.load());
    QVXTestMessageThread::get().run ([&] { probe.reset(); });

    const auto log = QVXLogger::getLogFile().loadFileAsString();
    // The text from the phrase to the end of its line; it is empty if the phrase was never logged,
    // which fails the check below. The last check takes the other half of the same line, from the
    // previous line break up to the phrase, where the level stands.
    const auto line = log.fromFirstOccurrenceOf ("did not take up a job", true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains ("within 200 ms")) << log;
    EXPECT_TRUE (log.upToFirstOccurrenceOf ("did not take up a job", false, false).fromLastOccurrenceOf ("\n", false, false)
                     .contains ("ERROR")) << log;
}

struct LayoutCase
{
    juce::AudioChannelSet input, output;
    bool supported;
};

TEST_F (QVXProcessorContainerTest, AcceptsMonoOrStereoInAndStereoOutOnly)
{
    // Each refused row breaks one side only: stereo to mono has a valid input, and the disabled
    // and three-channel inputs have a valid output.
    const LayoutCase cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST_F (QVXProcessorContainerTest, HostFacingAnswers)
{
    EXPECT_EQ (processor->getName(), "Tovren");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    // Index 5 lies past the single program and still gets a name instead of an error.
    EXPECT_EQ (processor->getProgramName (5), "None");

    using Overrides = QVXProcessorOverrides;
    // For VST3 the id is the table's text unchanged. For AAX it is reversed and held to 31
    // characters: the first id has 28, so the substring keeps all of it, and
    // QVXTovrenNode_Main_CenterSpread has exactly 31, so it just fits.
    EXPECT_EQ (Overrides::makeParameterID (*processor, 0, juce::AudioProcessor::wrapperType_VST3),
               "QVXTovrenNode_Main_InputGain");
    EXPECT_EQ (Overrides::makeParameterID (*processor, 0, juce::AudioProcessor::wrapperType_AAX),
               juce::String ("niaGtupnI_niaM_edoNnervoTXVQ").substring (0, 31));
    EXPECT_EQ (Overrides::makeParameterID (*processor, 13, juce::AudioProcessor::wrapperType_AAX).length(), 31);
    // Indices outside 0 to 13 have no table entry and give the index itself as text, the first one
    // past the end and negative ones alike.
    EXPECT_EQ (Overrides::makeParameterID (*processor, 14, juce::AudioProcessor::wrapperType_VST3), "14");
    EXPECT_EQ (Overrides::makeParameterID (*processor, -3, juce::AudioProcessor::wrapperType_VST3), "-3");
}

TEST_F (QVXProcessorContainerTest, TypedNotANumberKeepsTheValueOfEveryParameter)
{
    // As a host's generic view hands the typed text to the wrapper's parameters, with Rate and Shape
    // in their numeric mappings (hertz and percent), not their named defaults.
    QVXTestMessageThread::get().run ([&]
    {
        auto& node = processor->getParameterManagerInterface()->getNodeValueTree (3);
        // Mapping 0 is the numeric one for both parameters. The null argument means that the
        // change is not recorded for undo.
        node.setProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier, 0, nullptr);
        node.setProperty (QVXTovrenNodeInfo::ModShapeCurrentMappingPropertyIdentifier, 0, nullptr);

        const auto& parameters = processor->getParameters();
        ASSERT_EQ (parameters.size(), 14);
        // Away from the default and from both ends of the range, where a limited NaN would land.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.3f : 0.7f);
        // Confirms that the numeric mappings are in force, so that the typed text below is read as
        // a number and not matched against names.
        EXPECT_TRUE (parameters[4]->getCurrentValueAsText().endsWith ("Hz")) << parameters[4]->getCurrentValueAsText();
        EXPECT_TRUE (parameters[6]->getCurrentValueAsText().endsWith ("%")) << parameters[6]->getCurrentValueAsText();

        for (auto* parameter : parameters)
            for (const auto* text : { "nan", "NaN", "-nan" })
            {
                SCOPED_TRACE (testing::Message() << parameter->getName (64) << " '" << text << "'");
                // Guards the next check: if value and default were equal, a NaN that falls back to
                // the default would go unnoticed. The values set above keep them apart: a default
                // of 0.5 gets 0.7, a default of 1.0 gets 0.3.
                EXPECT_NE (parameter->getValue(), parameter->getDefaultValue());
                // A host that applies the returned value then changes nothing. A NaN passed
                // through would fail as well, since it equals nothing, itself included.
                EXPECT_EQ (parameter->getValueForText (text), parameter->getValue());
            }
    });
}

TEST_F (QVXProcessorContainerTest, HostTypeIsNamedEvenWhenUnknown)
{
    // The test program is not a host the processor knows. The length check makes sure that
    // something follows the prefix.
    const auto hostType = processor->getProcessorSettings()->getHostTypeString();
    EXPECT_TRUE (hostType.startsWith ("Unknown - ")) << hostType;
    EXPECT_GT (hostType.length(), juce::String ("Unknown - ").length());
}

TEST_F (QVXProcessorContainerTest, StoredSettingsAreReadBeforeDefaultsAndBeforeTheLoggerStarts)
{
    // The global info is created (and reads the file) before anything that depends on it.
    const auto settingsFile = processor->getGlobalInfo()->getGlobalSettingsFile();
    destroyOnMessageThread (processor);
    ASSERT_TRUE (settingsFile.replaceWithText ("<GLOBAL_INFO FRAME_RATE_INDEX=\"0\" LOG_LEVEL=\"0\"/>"));

    processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    // The fallback of -1 differs from the stored 0, so 0 can only have come from the file.
    EXPECT_EQ ((int) processor->getGlobalInfo()->getSetting ("FRAME_RATE_INDEX", -1), 0);
    EXPECT_EQ ((bool) processor->getGlobalInfo()->getSetting ("TOOLTIP_STATE", false), true);   // missing: default
    EXPECT_EQ (static_cast<int> (processor->getLogger()->getLogLevel()), 0);   // the logger saw the stored level
}

TEST_F (QVXProcessorContainerTest, AnInstanceStartingRemovesTheTemporaryFilesOfEndedWritersOnly)
{
    const auto ended = juce::String (endedProcessId());
    const LiveProcess live;
    ASSERT_NE (ended, "-1");
    ASSERT_GT (live.id, 0);
    // The ended id is free again, so the system could have given it to the child forked after it.
    // The two must differ for the cases below to mean anything.
    ASSERT_NE (juce::String (live.id), ended);

    const auto app = supportFolder->getRoot().getChildFile ("Tovren");
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (1);

    struct Entry
    {
        juce::File file;
        bool old;       // untouched for a day, as a file left by a writer killed yesterday
        // The expected outcome, compared with the disk after the second instance has started.
        bool removed;
    };

    std::vector<Entry> entries;

    // Every folder the product replaces files in: the application folder (settings), the log's, the
    // update check's and each version's, and each folder a sub-preset is saved into.
    for (const auto& folder : { app, app.getChildFile ("Logs"), app.getChildFile ("Updates"), app.getChildFile ("Updates/1.4.0"),
                                app.getChildFile ("SubPresets/Tovren/User"), app.getChildFile ("SubPresets/Tovren/Bass") })
        entries.push_back ({ folder.getChildFile (".saving-" + ended + "-1.tmp"), true, true });

    // Adds a file in the application folder that must survive. It is a day old unless told
    // otherwise, so its age cannot be what saves it. The valid form is .saving-, a process id, a
    // hyphen, a number and .tmp. The malformed names below each break one part of it: with an id
    // of 123, .saving-0123-1.tmp fails only by its leading zero.
    const auto kept = [&] (const juce::String& name, bool old = true) { entries.push_back ({ app.getChildFile (name), old, false }); };
    kept (".saving-" + juce::String (live.id) + "-1.tmp");                // its writer runs
    kept (".saving-" + juce::String (::getpid()) + "-1.tmp");              // a writer of this program, a download in flight
    kept (".saving-" + ended + "-2.tmp", false);                           // just written: it may be a writer's whose id this
                                                                           // program does not see (another pid namespace)
    for (const auto& name : { ".saving-" + ended + "-1.tmp.xml", "saving-" + ended + "-1.tmp", ".saving-" + ended + ".tmp",
                              ".saving-" + ended + "-1.TMP", ".saving-0" + ended + "-1.tmp", ".saving-" + ended + "-x.tmp",
                              ".saving-" + ended + "-1-1.tmp", ".saving-" + ended + "-01.tmp", ".saving-" + ended + "-.tmp" })
        kept (name);                                                        // not the writer's names

    for (const auto& entry : entries)
    {
        // create also makes the missing parent folders, such as those of the version and the
        // sub-presets.
        ASSERT_TRUE (entry.file.create().wasOk()) << entry.file.getFullPathName();
        ASSERT_TRUE (entry.file.replaceWithText ("half a file"));

        if (entry.old)
        {
            // Must follow the write, which would set the time to now again.
            ASSERT_TRUE (entry.file.setLastModificationTime (longAgo));
        }
    }

    // A folder of such a name is not a temporary file.
    const auto folderNamedAsOne = app.getChildFile (".saving-" + ended + "-3.tmp");
    ASSERT_TRUE (folderNamedAsOne.createDirectory().wasOk());
    // Aged like the files, so that only its being a folder can keep it.
    ASSERT_TRUE (folderNamedAsOne.setLastModificationTime (longAgo));

    // Nothing is flushed or awaited before the checks, so the clean-up has to be finished when
    // makeProcessor returns.
    auto second = makeProcessor();
    ASSERT_NE (second, nullptr);

    for (const auto& entry : entries)
        EXPECT_EQ (entry.file.existsAsFile(), ! entry.removed) << entry.file.getFullPathName();

    EXPECT_TRUE (folderNamedAsOne.isDirectory());
    destroyOnMessageThread (second);
}
