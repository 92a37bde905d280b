#pragma once

#include "product/TovrenAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

/** What every fuzz target runs against: one product instance, made on first use on the calling
    thread, which becomes its message thread (libFuzzer calls every input on one thread). Its support
    folder is a fresh one of the process's own, inside the folder QUORVEL_SUPPORT_DIR names (else the
    temporary folder), never the user's own, and deleted when the process ends; its web API points at
    127.0.0.1, where nothing answers on port 9.

    The process's end: the targets are linked with exit wrapped (-Wl,--wrap=exit), so that an exit
    outside an input first destroys the instance, stopping its threads, and shuts JUCE down as an
    application does, before exit destroys the statics the instance's threads use. */
class TovrenFuzzHarness
{
public:
    /** The instance, made on first use. */
    static TovrenFuzzHarness& get();

    TovrenAudioProcessor& getProcessor() noexcept { return *processor; }
    const juce::File& getSupportRoot() const noexcept { return supportRoot; }

    /** Delivers the bus posts and notices an input queued, then dismisses every queued notice, as a
        user would: they would otherwise pile up from one input to the next. */
    void finishInput();

    /** What the instance accepted, its saved state brings back: the host state it saves now is
        restored in a new instance, as a host reopening the project does. The restore must be accepted,
        and the two instances must then agree on what the state carries that a user hears or sees:
        every node's properties and whether it plays, every parameter's value (in its own units, to a
        millionth of its range), the graph's connections, the preset's record (name, pack, uid and
        file), the processor settings and the session's values.
        Ends the process with both sides printed (a finding) when they do not. A saved state already
        checked against the same instance contents is not checked again.
        An instance that refused a newer version's host state hands that state back, byte for byte,
        until the user changes it: then the handed-back bytes must be refused by a new instance too,
        and the instance's own state is what is checked. */
    void checkSavedStateRestores();

    /** The host state an input gives the instance (what it may hand back unread). */
    void noteHostState (const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        lastHostState.assign (bytes, bytes + size);
    }

    /** Test seam: when set, changes the saved state after it is read back as XML and before the new
        instance restores it, as a fault in saving would. */
    std::function<void (juce::XmlElement& savedState)> changeSavedStateForTesting;

    /** Defined by each target: runs one input (libFuzzer's entry point, the harness's, calls it). */
    static void testOneInput (const std::uint8_t* data, std::size_t size);

    /** Defined by each target: writes its seeds into the folder, made by the product's own writers
        where the product writes such files. LLVMFuzzerInitialize (the harness's) makes the instance
        and, in seed-maker mode (TOVREN_FUZZ_WRITE_SEEDS names a folder), calls this and ends. */
    static void writeSeeds (TovrenAudioProcessor& instance, const juce::File& folder);

    /** Defined by each target: pays once, before the first input, what its readers pay only the first
        time they run (JUCE's scan of the system's fonts, say: seconds under the sanitizers on a busy
        machine), so the hang limit measures each input alone. Called when the instance is made. */
    static void prepareReaders (TovrenAudioProcessor& instance);

    /** Writes one seed: the selector byte, then the bytes. Ends the process when it cannot. */
    static void writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                           const juce::MemoryBlock& bytes);
    /** The same with the text's UTF-8 as the bytes. */
    static void writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                           const juce::String& text);

    /** Longer inputs are skipped: every file and answer the product reads is far smaller. */
    static constexpr std::size_t maxInputBytes = 1 << 20;

    /** Called by the wrapped exit: destroys the instance and shuts JUCE down, on the instance's
        thread and outside an input; does nothing otherwise, or when there is no instance. */
    static void endBeforeExit();

private:
    TovrenFuzzHarness();

    juce::File supportRoot;
    std::unique_ptr<TovrenAudioProcessor> processor;
    // A plain vector: the harness outlives JUCE's leak check at exit.
    std::vector<std::uint8_t> lastHostState;
    // What was checked: the saved state and the contents of the instance that saved it, hashed.
    std::set<juce::String> checkedStates;
};

// The entry points libFuzzer calls: once before the first input, then once per input.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
