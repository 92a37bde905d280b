#pragma once

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXParameterManager.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManager.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXPlainTestNode.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

/** What happened during a test, in order, as short texts ("post PRESET_LOAD_STARTED", "fade out",
    "rebuild off" ...). Written and read on the message thread only. */
using QVXEventLog = std::vector<std::string>;

/** The plug-in's audio processor as far as the parameters need one: it owns them. */
class QVXPresetsTestHost : public QVXPlainTestProcessor
{
public:
    // JUCE starts a processor with a rate and block size of zero; these are the values the
    // environment's graph is given too.
    QVXPresetsTestHost() { setRateAndBufferSizeDetails (44100.0, 512); }
};

/** The phaser node's stand-in: two user properties ("PhaserMode" default 0, "Notches" default 4) and
    hooks that write to the event log, noting whether processing was suspended at the time. */
class QVXPresetsTestNode : public QVXPlainTestNode
{
public:
    // Sets the properties through _setDefaults() and not through initUserDefinedProperties(), so
    // that building the node does not write "node init properties" to the log.
    QVXPresetsTestNode (QVXProcessorInterface* processorInterface, QVXEventLog& eventLog)
        : QVXPlainTestNode (processorInterface, getStereoBuses(), 3, 0, "QVXTovrenNode_Main",
                            QVXParameters::NumParameters),
          log (eventLog)
    {
        _setDefaults();
    }

    // Leaves the buffer as it came. Declaring this overload hides the base's others, and the using
    // line brings them back.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QVXProcessorNodeBase::processBlock;

    void prepareStateInformation() override { log.push_back ("node prepare state"); }
    void stateInformationAboutToChange() override { log.push_back (_suspendedText ("node about to change")); }
    void stateInformationUpdated (bool isHostState) override
    {
        // A host state applied while the node is suspended logs "node updated host (suspended)"; a
        // preset applied while it runs logs "node updated preset".
        log.push_back (_suspendedText (std::string ("node updated ") + (isHostState ? "host" : "preset")));
    }
    void reset() override
    {
        // Logged before the base's reset runs, so the entry shows the suspension as the caller
        // left it and stands ahead of whatever the reset itself causes.
        log.push_back (_suspendedText ("node reset"));
        QVXProcessorNodeBase::reset();
    }
    void initUserDefinedProperties() override
    {
        log.push_back (_suspendedText ("node init properties"));
        _setDefaults();
    }

private:
    void _setDefaults()
    {
        // Without an undo manager (nullptr) these writes cannot be undone. They overwrite what is
        // there, so a later initUserDefinedProperties() brings back 0 and 4 after a load has
        // changed them.
        getPropertyTree().setProperty ("PhaserMode", 0, nullptr);
        getPropertyTree().setProperty ("Notches", 4, nullptr);
    }

    std::string _suspendedText (std::string text) const
    {
        return text + (isSuspended() ? " (suspended)" : "");
    }

    QVXEventLog& log;
};

/** The bus: records every post ("post ID" or "post ID value1") and can call back while the poster
    waits, as a synchronous listener would. */
class QVXRecordingBus : public QVXMessageManagerInterface
{
public:
    explicit QVXRecordingBus (QVXEventLog& eventLog) : log (eventLog) {}

    // Only the id and value1 reach the log; the other values are dropped. The entry is written
    // before onPost runs, so whatever the callback logs comes after the post that caused it, and
    // the poster continues only when the callback has returned.
    void postMessage (juce::String id, juce::var value1, juce::var, juce::var, juce::var) override
    {
        auto text = "post " + id.toStdString();
        // Booleans are taken first because a juce::var holding true turns into the text "1". So
        // true gives "post ID true", 3 gives "post ID 3", and a void value gives "post ID" with no
        // space at the end.
        if (value1.isBool())
            text += static_cast<bool> (value1) ? " true" : " false";
        else if (! value1.isVoid())
            text += " " + value1.toString().toStdString();
        log.push_back (text);
        if (onPost != nullptr)
            onPost (id);
    }

    void postMessageIgnoringListener (QVXMessageListener*, juce::String id, juce::var value1, juce::var value2,
                                      juce::var value3, juce::var value4) override
    {
        // Registered listeners are not kept, so there is none to leave out: this logs and calls
        // onPost just as an ordinary post does.
        postMessage (id, value1, value2, value3, value4);
    }

    void addMessageListener (juce::String, QVXMessageListener*) override {}
    void removeMessageListener (juce::String, QVXMessageListener*) override {}

    // Empty unless a test sets it, and then skipped. It runs on the poster's thread, inside the
    // post.
    std::function<void (const juce::String&)> onPost;

private:
    QVXEventLog& log;
};

/** Analytics: records session events ("analytics 5"). */
class QVXRecordingAnalytics : public QVXAnalyticsManagerInterface
{
public:
    explicit QVXRecordingAnalytics (QVXEventLog& eventLog) : log (eventLog) {}

    void sendEvent (juce::StringRef, QVXJsonWrap) override {}
    // A new empty object on each call: what setCacheValue() is given is dropped, so it cannot be
    // read back here.
    nlohmann::json getCache() override { return nlohmann::json::object(); }
    void completeSessionFunnel (QVXFunnelCompletion) override {}
    // Writes the enumerator's number, so the expected texts depend on the order and values of
    // QVXEventType.
    void pushSessionEvent (QVXEventType type) override { log.push_back ("analytics " + std::to_string (type)); }
    void pushClickEvent (juce::StringRef, QVXJsonWrap) override {}
    void pushActiveAudioGenerated (float) override {}
    void pushEditEvent (QVXCreationEditType) override {}
    void setEditorOpen (bool) override {}
    void setCacheValue (const std::string&, nlohmann::json) override {}

private:
    QVXEventLog& log;
};

/** The graph manager with the calls a state load makes written to the event log first. */
class QVXRecordingGraphManager : public QVXAudioGraphManagerInterface
{
public:
    QVXRecordingGraphManager (QVXAudioGraphManager& realGraph, QVXEventLog& eventLog) : graph (realGraph), log (eventLog) {}

    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override { return graph.getNodeProcessor (nodeId); }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return graph.getNodeProcessors(); }
    // The entry names the two nodes only: a stereo connection from node 1 to node 3 logs "connect
    // 1 3", whatever its channels.
    void createAndAddConnection (int s, int sc, int d, int dc, bool stereo) override
    {
        log.push_back ("connect " + std::to_string (s) + " " + std::to_string (d));
        graph.createAndAddConnection (s, sc, d, dc, stereo);
    }
    void findAndRemoveConnection (int s, int sc, int d, int dc, bool stereo) override { graph.findAndRemoveConnection (s, sc, d, dc, stereo); }
    bool connectionExists (int s, int sc, int d, int dc) override { return graph.connectionExists (s, sc, d, dc); }
    bool sourceHasConnectionToDestination (int s, int d) override { return graph.sourceHasConnectionToDestination (s, d); }
    bool destinationContainsAnyConnections (int n, int c) override { return graph.destinationContainsAnyConnections (n, c); }
    void removeAllConnectionsToDestination (int d, int dc) override { graph.removeAllConnectionsToDestination (d, dc); }
    int getSourceNodeToDestination (int d, int dc) override { return graph.getSourceNodeToDestination (d, dc); }
    void setNodeBypassed (int nodeId, bool bypassed) override { graph.setNodeBypassed (nodeId, bypassed); }
    void setNodeSuspended (int nodeId, bool suspended) override { graph.setNodeSuspended (nodeId, suspended); }
    bool getNodeBypassed (int nodeId) override { return graph.getNodeBypassed (nodeId); }
    QVXProcessorGroup* getProcessorGroup (int index) override { return graph.getProcessorGroup (index); }
    QVXProcessorGroupBank* getProcessorGroupBank (int index) override { return graph.getProcessorGroupBank (index); }
    juce::ValueTree getConnectionsValueTree (juce::String treeType) override { return graph.getConnectionsValueTree (treeType); }
    // Logs the number of children the tree has on arrival, so a tree with two gives "set
    // connections 2" and an empty or invalid one "set connections 0".
    void setConnectionsValueTree (juce::ValueTree tree) override
    {
        log.push_back ("set connections " + std::to_string (tree.getNumChildren()));
        graph.setConnectionsValueTree (tree);
    }
    void setRebuildGraphOnChange (bool rebuild) override
    {
        // Written before the switch is passed on, so entries that come from a rebuild it sets off
        // follow "rebuild on".
        log.push_back (rebuild ? "rebuild on" : "rebuild off");
        graph.setRebuildGraphOnChange (rebuild);
    }
    void resetGraph() override
    {
        log.push_back ("reset graph");
        graph.resetGraph();
    }
    void prepareNode (int nodeId) override { graph.prepareNode (nodeId); }
    void releaseNode (int nodeId) override { graph.releaseNode (nodeId); }
    bool isGraphPrepared() override { return graph.isGraphPrepared(); }
    void rebuildGraph() override { graph.rebuildGraph(); }
    void notifyLatencyChangeInGraphNode() override { graph.notifyLatencyChangeInGraphNode(); }
    bool didAnyNodeLatencyChanged() override { return graph.didAnyNodeLatencyChanged(); }
    void addGraphListener (GraphListener* listener) override { graph.addGraphListener (listener); }
    void removeGraphListener (GraphListener* listener) override { graph.removeGraphListener (listener); }

private:
    QVXAudioGraphManager& graph;
    QVXEventLog& log;
};

/** The parameter manager with state applications written to the event log first. */
class QVXRecordingParameterManager : public QVXParameterManagerInterface
{
public:
    QVXRecordingParameterManager (QVXParameterManager& realManager, QVXEventLog& eventLog) : manager (realManager), log (eventLog) {}

    QVXParameter* getParameterForID (int index) override { return manager.getParameterForID (index); }
    float getLiveParameterValue (int index) override { return manager.getLiveParameterValue (index); }
    float getLiveParameterMappedValue (int index) override { return manager.getLiveParameterMappedValue (index); }
    QVXParameter* getParameterForIdString (juce::String id) override { return manager.getParameterForIdString (id); }
    juce::ValueTree getParameterValueTree() override { return manager.getParameterValueTree(); }
    juce::ValueTree getParameterSubPresetValueTree (int nodeId) override { return manager.getParameterSubPresetValueTree (nodeId); }
    void setParameterValueTree (juce::ValueTree tree, bool hostState) override
    {
        // The text tells a host's state from a preset, and stands before any entry that applying
        // the values causes.
        log.push_back (std::string ("set parameters ") + (hostState ? "host" : "preset"));
        manager.setParameterValueTree (tree, hostState);
    }
    void setParameterSubPresetValueTree (juce::ValueTree tree, int nodeId) override
    {
        log.push_back ("set sub-preset parameters " + std::to_string (nodeId));
        manager.setParameterSubPresetValueTree (tree, nodeId);
    }
    // Hands out the real manager's own tree by reference, so changes made through it pass this
    // recorder by without an entry.
    juce::ValueTree& getNodeValueTree (int nodeId) override { return manager.getNodeValueTree (nodeId); }

private:
    QVXParameterManager& manager;
    QVXEventLog& log;
};

/** One instance's worth of preset services on a temporary support folder, built and destroyed on
    the message thread: the product graph (1 audio in, 2 MIDI in, 3 the test node with the 14
    parameters bound, 4 audio out, 5 MIDI out; stereo 1 -> 3 -> 4), real parameter manager, session
    info, processor settings, issue queue and preset manager, a recording bus, and fades that write
    to the event log. Build it with make() from the test thread. */
struct QVXPresetsTestEnvironment : private juce::ValueTree::Listener
{
    static std::unique_ptr<QVXPresetsTestEnvironment> make()
    {
        std::unique_ptr<QVXPresetsTestEnvironment> environment;
        // The constructor is private, which rules out std::make_unique. The lambda fills a local
        // by reference, so run() must have finished it before the return below.
        QVXTestMessageThread::get().run ([&] { environment.reset (new QVXPresetsTestEnvironment()); });
        return environment;
    }

    /** Destroys the environment on the message thread. */
    static void destroy (std::unique_ptr<QVXPresetsTestEnvironment>& environment)
    {
        // Leaves the caller's pointer null, so a second call, or the pointer going out of scope on
        // the test thread, destroys nothing more.
        QVXTestMessageThread::get().run ([&] { environment.reset(); });
    }

    ~QVXPresetsTestEnvironment() override
    {
        // The listener goes first, while the settings tree still exists. After that each pointer
        // in services is cleared just before its object is destroyed, so code that runs during the
        // teardown finds null there. The preset manager, built last, goes first, and the graph,
        // whose node was handed parameter pointers, goes before the parameter manager.
        settings->getSettingsTree().removeListener (this);
        services.presetManager = nullptr;
        presetManager.reset();
        services.actionableIssueManager = nullptr;
        issues.reset();
        services.audioGraphManager = nullptr;
        graph.reset();
        services.parameterManager = nullptr;
        parameterManager.reset();
        services.processorSettings = nullptr;
        settings.reset();
        services.sessionInfo = nullptr;
        sessionInfo.reset();
    }

    // These shortcuts dereference without a check. The constructor creates presetManager last, so
    // a callback that runs while the environment is still being built must not use them.
    QVXPresetActions& actions() { return *presetManager->getPresetActions(); }
    QVXSubPresetActions& subPresets() { return *presetManager->getSubPresetActions(); }
    QVXCurrentPresetInfo& info() { return *presetManager->getCurrentPresetInfo(); }
    QVXParameter& parameter (int index) { return *parameterManager->getParameterForID (index); }

    /** The state the host-state writer saves: "Meta" with VERSION and "App_State" with the sections. */
    juce::ValueTree makeState (const juce::String& version = "1.3.0")
    {
        juce::ValueTree state ("Tovren");
        state.appendChild (juce::ValueTree ("Meta").setProperty ("VERSION", version, nullptr), nullptr);
        juce::ValueTree appState ("App_State");
        // A ValueTree can have only one parent, so each section is copied: the live trees stay
        // where they are, and later changes to them do not reach the state returned.
        for (const auto section : { PresetSection::Parameters, PresetSection::NodeProperties, PresetSection::Connections,
                                    PresetSection::ProcessorGroupStates, PresetSection::ProcessorGroupBankStates,
                                    PresetSection::GlobalProperties })
            appState.appendChild (actions()._getPresetSection (section).createCopy(), nullptr);
        state.appendChild (appState, nullptr);
        return state;
    }

    /** The texts of the issue queue: "message | sub-message", oldest first. */
    std::vector<std::string> issueTexts()
    {
        std::vector<std::string> texts;
        // An issue without a sub-message still gets the separator, as in "message | ".
        for (const auto& issue : issues->getAllIssues())
            texts.push_back ((issue->getMessageToUser() + " | " + issue->getSubMessageToUser()).toStdString());
        return texts;
    }

    /** The event log without the issue queue's own posts. */
    QVXEventLog presetEvents() const
    {
        QVXEventLog filtered;
        for (const auto& event : log)
            if (event.find ("ACTIONABLE_ISSUE") == std::string::npos)
                filtered.push_back (event);
        return filtered;
    }

    // Members are built in this order and destroyed in reverse: the folder and the log come first
    // because those below use them, and the host outlives the managers that work with its
    // parameters.
    QVXTemporarySupportFolder supportFolder;
    QVXEventLog log;
    QVXPresetsTestHost host;   // owns the parameters
    QVXTestProcessor services;
    QVXRecordingBus bus { log };
    QVXRecordingAnalytics analytics { log };
    std::unique_ptr<QVXSessionInfo> sessionInfo;
    std::unique_ptr<QVXProcessorSettings> settings;
    std::unique_ptr<QVXParameterManager> parameterManager;
    std::unique_ptr<QVXRecordingParameterManager> recordingParameters;
    std::unique_ptr<QVXAudioGraphManager> graph;
    std::unique_ptr<QVXRecordingGraphManager> recordingGraph;
    std::unique_ptr<QVXActionableIssueManager> issues;
    std::unique_ptr<QVXPresetManager> presetManager;
    // Owned by the graph, which took the unique_ptr: not to be used once the graph has dropped
    // node 3.
    QVXPresetsTestNode* node = nullptr;

private:
    QVXPresetsTestEnvironment()
    {
        // Host, bus and analytics are registered before any object below is given services, so its
        // constructor already finds them there.
        services.processor = &host;
        services.messageManager = &bus;
        services.analyticsManager = &analytics;
        // Both lambdas hold this, so the environment has to stay where it was built. They log and
        // return at once, with no fade to wait for.
        services.onWaitForFadeout = [this] { log.push_back ("fade out"); };
        services.onFadeIn = [this] { log.push_back ("fade in"); };

        sessionInfo = std::make_unique<QVXSessionInfo> (&services);
        services.sessionInfo = sessionInfo.get();
        settings = std::make_unique<QVXProcessorSettings> (&services);
        services.processorSettings = settings.get();
        // Listening starts once the settings are built, so the values their constructor sets leave
        // no entries.
        settings->getSettingsTree().addListener (this);
        issues = std::make_unique<QVXActionableIssueManager> (&services);
        services.actionableIssueManager = issues.get();

        graph = std::make_unique<QVXAudioGraphManager> (&services);
        recordingGraph = std::make_unique<QVXRecordingGraphManager> (*graph, log);
        // Services hands out the recorder, while the wiring below calls graph itself: "connect"
        // and "rebuild" entries therefore come from the code under test and not from this setup.
        services.audioGraphManager = recordingGraph.get();

        parameterManager = std::make_unique<QVXParameterManager> (&services);
        recordingParameters = std::make_unique<QVXRecordingParameterManager> (*parameterManager, log);
        services.parameterManager = recordingParameters.get();

        using IO = Quorvel::AudioProcessorGraph::AudioGraphIOProcessor;
        graph->setPlayConfigDetails (2, 2, 44100.0, 512);
        graph->clear();
        graph->addNode (std::make_unique<IO> (IO::audioInputNode), 1);
        graph->addNode (std::make_unique<IO> (IO::midiInputNode), 2);
        auto nodeToAdd = std::make_unique<QVXPresetsTestNode> (&services, log);
        // Taken before the move, which leaves nodeToAdd null.
        node = nodeToAdd.get();
        graph->addNode (std::move (nodeToAdd), 3);
        graph->addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
        graph->addNode (std::make_unique<IO> (IO::midiOutputNode), 5);
        // Binds by the same index on both sides, so the parameter manager and the node must both
        // exist by now.
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
            node->getParameterHandler().setParameterPointer (i, parameterManager->getParameterForID (i));

        graph->setNodeBypassed (3, false);
        // Rebuilding stays off until both connections are in, so the graph is not rebuilt with
        // only half of its path wired.
        graph->setRebuildGraphOnChange (false);
        graph->createAndAddConnection (1, 0, 3, 0, true);
        graph->createAndAddConnection (3, 0, 4, 0, true);
        graph->setRebuildGraphOnChange (true);

        // Comes last because it is given services, where the other managers are now registered.
        presetManager = std::make_unique<QVXPresetManager> (&services);
        services.presetManager = presetManager.get();
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // JUCE reports changes in child trees here too, and a setProperty() that leaves the value
        // as it was reports nothing. Unlike on the bus, true appears as "1"; a removed property
        // gives an empty value.
        log.push_back ("setting " + property.toString().toStdString() + " " + tree[property].toString().toStdString());
    }
};
