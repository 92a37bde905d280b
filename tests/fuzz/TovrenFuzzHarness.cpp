#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXSafeText.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/online/QVXWebApi.h"
#include "framework/processor/QVXHostStateFrame.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace juce
{
// JUCE's Linux message queue; declared here because the library keeps it out of its headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** A tree as text whatever the order of its properties, which carries no meaning (a copy of equal
    values keeps the order the tree had): its type, its properties sorted by name, then its children. */
juce::String describeTree (const juce::ValueTree& tree)
{
    juce::StringArray properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        properties.add (name.toString() + "=\"" + tree[name].toString() + "\"");
    }
    properties.sort (false);

    auto text = "<" + tree.getType().toString() + " " + properties.joinIntoString (" ") + ">";
    for (const auto& child : tree)
        text << describeTree (child);
    return text + "</>";
}

// Registered once the instance exists, so exit runs it before it destroys the statics made until
// then: the instance's threads still run and would meet those statics destroyed under them (and its
// destructor, run there, sends a last event over the network). So the process ends here, instance and
// all, with the status exit was given. Leaks are libFuzzer's per-input checks, not the exit's.
void endAtOnce (int status, void* supportRoot)
{
    static_cast<const juce::File*> (supportRoot)->deleteRecursively();
    std::fflush (nullptr);
    std::_Exit (status);
}
} // namespace

TovrenFuzzHarness& TovrenFuzzHarness::get()
{
    // Never destroyed: the process ends in endAtOnce.
    static auto* instance = new TovrenFuzzHarness();
    return *instance;
}

TovrenFuzzHarness::TovrenFuzzHarness()
{
    // A folder of this process's own: libFuzzer's fork mode runs several processes on one folder
    // named by the caller, and an input written by one must not be read by another.
    const auto given = juce::SystemStats::getEnvironmentVariable ("QUORVEL_SUPPORT_DIR", {});
    const auto parent = given.isNotEmpty() ? juce::File (given) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    supportRoot = parent.getChildFile ("tovren-fuzz-" + juce::String (getpid()));
    supportRoot.deleteRecursively();   // left by an earlier process of the same id that crashed
    if (! supportRoot.createDirectory().wasOk())
        std::abort();
    setenv ("QUORVEL_SUPPORT_DIR", supportRoot.getFullPathName().toRawUTF8(), 1);

    const juce::String nowhere ("http://127.0.0.1:9");
    if (! QVXWebApi::overrideBaseAddresses (QVXWebApi::BaseAddresses { nowhere, nowhere, nowhere, nowhere }))
        std::abort();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    processor = std::make_unique<TovrenAudioProcessor>();
    prepareReaders (*processor);

    if (on_exit (endAtOnce, &supportRoot) != 0)
        std::abort();
}

void TovrenFuzzHarness::finishInput()
{
    // Bounded: a message that posts another must not keep one input running for ever.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }

    if (auto* issues = processor->getActionableIssueManager())
        for (const auto& notice : issues->getAllIssues())
            issues->popActionableIssue (notice);
}

void TovrenFuzzHarness::checkSavedStateRestores()
{
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    if (saved == lastCheckedState)
        return;

    // The steps of setStateInformation, each of which may refuse the state without a word.
    const auto text = QVXHostStateFrame::read (saved.getData(), static_cast<int> (saved.getSize()));
    const auto fail = [&text] (const char* what, const juce::String& detail)
    {
        std::fprintf (stderr, "==== The state saved after this input %s.\n%s==== The saved state:\n%s\n", what,
                      detail.toRawUTF8(), text.value_or ("(no text)").toRawUTF8());
        std::abort();
    };

    if (! text.has_value() || text->isEmpty())
        fail ("is not read back as text", {});

    const auto root = QVXSafeText::parseXml (*text);
    if (root == nullptr)
        fail ("is not read back as XML", {});

    auto reopened = std::make_unique<TovrenAudioProcessor>();
    if (! reopened->restoreStateFromXml (*root))
        fail ("is refused by a new instance", {});

    // Every node of the graph: whether it plays, whether its tree says it is bypassed (a restore writes
    // the property, which a node never restored leaves out), and its other properties.
    const auto describe = [] (TovrenAudioProcessor& instance)
    {
        auto* graph = instance.getAudioGraphManagerInterface();
        juce::String nodes;
        for (auto* node : graph->getNodeProcessors())
        {
            auto properties = node->getPropertyTree().createCopy();
            properties.removeProperty (QVXNodeBasePropertyIdentifiers[0], nullptr);
            nodes << node->getNodeID() << (node->bypassed.load() ? " bypassed" : " playing")
                  << (graph->getNodeBypassed (node->getNodeID()) ? ", tree says bypassed " : ", tree says playing ")
                  << describeTree (properties) << "\n";
        }
        return nodes;
    };

    const auto before = describe (*processor);
    const auto after = describe (*reopened);

    // Made and destroyed on this thread, the instance's message thread; what it posted goes first.
    finishInput();
    reopened.reset();

    if (before != after)
        fail ("restores the nodes differently", "==== The nodes that saved it:\n" + before + "==== The nodes restored:\n" + after);

    lastCheckedState = saved;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& fuzz = TovrenFuzzHarness::get();

    const auto seedFolder = juce::SystemStats::getEnvironmentVariable ("TOVREN_FUZZ_WRITE_SEEDS", {});
    if (seedFolder.isNotEmpty())
    {
        TovrenFuzzHarness::writeSeeds (fuzz.getProcessor(), juce::File (seedFolder));
        std::exit (0);
    }

    return 0;
}

void TovrenFuzzHarness::writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                                   const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock seed (&selector, 1);
    seed.append (bytes.getData(), bytes.getSize());

    if (! folder.createDirectory().wasOk() || ! folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize()))
    {
        std::fprintf (stderr, "cannot write the seed %s in %s\n", name.toRawUTF8(), folder.getFullPathName().toRawUTF8());
        std::exit (1);
    }
}

void TovrenFuzzHarness::writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                                   const juce::String& text)
{
    writeSeed (folder, name, selector, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
