#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/constants/QVXNodeDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXSafeText.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/online/QVXWebApi.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "tests/support/QVXSanitizers.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <fontconfig/fontconfig.h>
#if QVX_ADDRESS_SANITIZER
 #include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace juce
{
// JUCE's Linux message queue; declared here because the library keeps it out of its headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The harness, once made; and whether an input runs (an exit then is the target's own, which
// libFuzzer reports as a finding).
TovrenFuzzHarness* made = nullptr;
bool inputRunning = false;
bool instanceLiving = false;

/** A tree as text whatever the order of its properties, which carries no meaning (a copy of equal
    values keeps the order the tree had): its type, its properties sorted by name, then its children,
    sorted too where their order carries no meaning either. */
juce::String describeTree (const juce::ValueTree& tree, bool sortChildren = false)
{
    juce::StringArray properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        properties.add (name.toString() + "=\"" + tree[name].toString() + "\"");
    }
    properties.sort (false);

    juce::StringArray children;
    for (const auto& child : tree)
        children.add (describeTree (child, sortChildren));
    if (sortChildren)
        children.sort (false);

    return "<" + tree.getType().toString() + " " + properties.joinIntoString (" ") + ">" + children.joinIntoString ({}) + "</>";
}

/** One parameter's value in its own units, and how far apart two values may lie and still sound
    alike: a millionth of the range, since a value saved as a number and read back through the
    parameter's curve may come back a rounding step away. */
struct ParameterValue
{
    juce::String id;
    double value = 0.0, tolerance = 0.0;
};

/** What an instance holds that a user hears or sees, as its state carries it. */
struct InstanceContents
{
    /** Each section's name and text, compared as text. */
    std::vector<std::pair<juce::String, juce::String>> sections;
    std::vector<ParameterValue> parameters;

    /** Everything, values exact: what a check is remembered by. */
    juce::String toText() const
    {
        juce::String text;
        for (const auto& [name, contents] : sections)
            text << name << ":\n" << contents;
        text << "parameters:\n" << describeParameters();
        return text;
    }

    juce::String describeParameters() const
    {
        juce::String text;
        for (const auto& parameter : parameters)
            text << parameter.id << " = " << juce::String (parameter.value, 9) << "\n";
        return text;
    }

    /** The name of the first part the two differ in, and both sides of it; nothing when they agree. */
    std::optional<std::array<juce::String, 3>> findDifference (const InstanceContents& other) const
    {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i] != other.sections[i])
                return std::array<juce::String, 3> { sections[i].first, sections[i].second, other.sections[i].second };

        bool same = parameters.size() == other.parameters.size();
        for (std::size_t i = 0; same && i < parameters.size(); ++i)
            same = parameters[i].id == other.parameters[i].id
                   && std::abs (parameters[i].value - other.parameters[i].value) <= parameters[i].tolerance;

        if (! same)
            return std::array<juce::String, 3> { "parameters", describeParameters(), other.describeParameters() };

        return std::nullopt;
    }
};

InstanceContents readContents (TovrenAudioProcessor& instance)
{
    InstanceContents contents;

    // Every node of the graph: whether it plays, whether its tree says it is bypassed (a restore writes
    // the property, which a node never restored leaves out), and its other properties.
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
    contents.sections.emplace_back ("nodes", nodes);

    // The graph's own connections, in no particular order.
    contents.sections.emplace_back ("connections", describeTree (graph->getConnectionsValueTree ("Connections"), true) + "\n");

    const auto* info = instance.getPresetManagerInterface()->getCurrentPresetInfo();
    contents.sections.emplace_back ("preset record", "name \"" + info->name + "\", pack \"" + info->pack + "\", uid \"" + info->uid
                                                         + "\", file \"" + info->file.getFullPathName() + "\"\n");

    contents.sections.emplace_back ("processor settings", describeTree (instance.getProcessorSettings()->getSettingsTree()) + "\n");
    contents.sections.emplace_back ("session", describeTree (instance.getSessionInfo()->tree) + "\n");

    for (auto* hostParameter : instance.getParameters())
        if (auto* parameter = dynamic_cast<QVXParameter*> (hostParameter))
        {
            const auto& range = parameter->getCurrentMapping().range;
            const auto scale = juce::jmax (std::abs (range.start), std::abs (range.end), range.end - range.start);
            contents.parameters.push_back ({ parameter->getParameterID(), parameter->mappedValue.load(), 1.0e-6 * scale });
        }

    return contents;
}

// An exit that did not pass the wrapper (a return from main) finds the instance still there, with its
// threads running among statics being destroyed: the process ends here, with the status exit was
// given, once the support folder is gone.
void endAtOnceIfStillThere (int status, void*)
{
    if (! instanceLiving)
        return;

    made->getSupportRoot().deleteRecursively();
    std::fflush (nullptr);
    std::_Exit (status);
}

/** Loads fontconfig's configuration, as the fallback typeface's first query would, with
    LeakSanitizer told that what it allocates here is no leak. The configuration lives as long as the
    process, but a pattern of fontconfig's keeps its elements behind an offset, not a pointer (the
    layout of its cache files), so LeakSanitizer cannot reach them: the one-element pattern of the
    <rejectfont> in Debian's 70-no-bitmaps.conf (256 bytes of elements and a 32-byte value) shows as
    lost, in the leak pass libFuzzer makes after an input that kept memory and in the one at the
    process's end, once any input's text has asked fontconfig for a face. Only this first load is
    exempt: a pattern, font set or character set that a later query fails to free is still reported.
    The tests' entry point shuts fontconfig down instead, which a fuzz target cannot do between its
    leak passes. */
void loadFontconfigExemptFromLeakChecks()
{
#if QVX_ADDRESS_SANITIZER
    const __lsan::ScopedDisabler exempt;
#endif
    if (FcInit() == FcFalse)
        return;

    // A first match as the product makes it: the defaults fontconfig fills in once (languages, the
    // program's name) are made here too.
    if (auto* pattern = FcPatternCreate())
    {
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        if (auto* best = FcFontMatch (nullptr, pattern, &result))
            FcPatternDestroy (best);
        FcPatternDestroy (pattern);
    }
}

juce::String hashOf (const void* data, std::size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}
} // namespace

TovrenFuzzHarness& TovrenFuzzHarness::get()
{
    // Destroyed never: the process ends with it (endBeforeExit takes its instance first).
    if (made == nullptr)
        made = new TovrenFuzzHarness();
    return *made;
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

    loadFontconfigExemptFromLeakChecks();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    processor = std::make_unique<TovrenAudioProcessor>();
    instanceLiving = true;
    prepareReaders (*processor);

    if (on_exit (endAtOnceIfStillThere, nullptr) != 0)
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

    // The bytes of a refused newer version's state, kept for the project: no new instance may take
    // them either. What the instance holds itself is what a save after the user's next change brings.
    if (! lastHostState.empty() && saved.getSize() == lastHostState.size()
        && std::memcmp (saved.getData(), lastHostState.data(), lastHostState.size()) == 0)
    {
        const auto keptText = QVXHostStateFrame::read (saved.getData(), static_cast<int> (saved.getSize()));
        const auto keptRoot = keptText.has_value() ? QVXSafeText::parseXml (*keptText) : nullptr;
        auto reopened = std::make_unique<TovrenAudioProcessor>();
        const auto taken = keptRoot != nullptr && reopened->restoreStateFromXml (*keptRoot);
        finishInput();
        reopened.reset();

        if (taken)
        {
            std::fprintf (stderr, "==== A host state the instance refused and hands back is taken by a new instance:\n%s\n",
                          keptText->toRawUTF8());
            std::abort();
        }

        saved.reset();
        QVXHostStateFrame::write (processor->createStateText(), saved);
    }

    // The same state saved by an instance of the same contents restores as it did before.
    const auto before = readContents (*processor);
    const auto beforeText = before.toText();
    const auto checkKey = hashOf (saved.getData(), saved.getSize()) + hashOf (beforeText.toRawUTF8(), beforeText.getNumBytesAsUTF8());

    if (changeSavedStateForTesting == nullptr && checkedStates.count (checkKey) != 0)
        return;

    // The steps of setStateInformation, each of which may refuse the state without a word.
    const auto text = QVXHostStateFrame::read (saved.getData(), static_cast<int> (saved.getSize()));
    const auto fail = [&text] (const juce::String& what, const juce::String& detail)
    {
        std::fprintf (stderr, "==== The state saved after this input %s.\n%s==== The saved state:\n%s\n", what.toRawUTF8(),
                      detail.toRawUTF8(), text.value_or ("(no text)").toRawUTF8());
        std::abort();
    };

    if (! text.has_value() || text->isEmpty())
        fail ("is not read back as text", {});

    const auto root = QVXSafeText::parseXml (*text);
    if (root == nullptr)
        fail ("is not read back as XML", {});

    if (changeSavedStateForTesting != nullptr)
        changeSavedStateForTesting (*root);

    auto reopened = std::make_unique<TovrenAudioProcessor>();
    if (! reopened->restoreStateFromXml (*root))
        fail ("is refused by a new instance", {});

    const auto after = readContents (*reopened);

    // Made and destroyed on this thread, the instance's message thread; what it posted goes first.
    finishInput();
    reopened.reset();

    if (const auto difference = before.findDifference (after))
        fail ("restores the " + (*difference)[0] + " differently",
              "==== What the instance that saved it holds:\n" + (*difference)[1] + "==== What the instance that restored it holds:\n"
                  + (*difference)[2]);

    // Bounded: a long campaign checks many states, each remembered by two hashes.
    if (checkedStates.size() >= 1u << 20)
        checkedStates.clear();
    checkedStates.insert (checkKey);
}

void TovrenFuzzHarness::endBeforeExit()
{
    if (made == nullptr || made->processor == nullptr || inputRunning
        || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    // What posted messages the instance leaves go before it; its destructor stops its threads.
    made->finishInput();
    made->processor.reset();
    instanceLiving = false;
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    made->supportRoot.deleteRecursively();

    // As an application ends: the singletons JUCE deletes at shutdown, then the message manager.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    inputRunning = true;
    TovrenFuzzHarness::testOneInput (data, size);
    inputRunning = false;
    return 0;
}

// libFuzzer ends its runs with exit, which destroys the statics in the reverse order of their making:
// statics first used during the inputs would go before the instance whose threads use them (a pool
// thread met one destroyed under it, and JUCE's leak counters reported the living instance's objects
// as leaked). The instance goes first.
extern "C" [[noreturn]] void __real_exit (int status);
extern "C" [[noreturn]] void __wrap_exit (int status);

extern "C" void __wrap_exit (int status)
{
    TovrenFuzzHarness::endBeforeExit();
    __real_exit (status);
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
