#pragma once

#include "product/TovrenAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/** What every fuzz target runs against: one product instance, made on first use on the calling
    thread, which becomes its message thread (libFuzzer calls every input on one thread). Its support
    folder is a fresh one of the process's own, inside the folder QUORVEL_SUPPORT_DIR names (else the
    temporary folder), never the user's own, and deleted at exit; its web API points at 127.0.0.1,
    where nothing answers on port 9. The process ends without destroying it (see the source). */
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
        restored in a new instance, as a host reopening the project does, and the restore must be
        accepted and leave every node with the same properties, bypassed or playing alike.
        Ends the process with both sides printed (a finding) when it does not. A saved state that is
        byte for byte the one checked last is not checked again. */
    void checkSavedStateRestores();

    /** Defined by each target: writes its seeds into the folder, made by the product's own writers
        where the product writes such files. LLVMFuzzerInitialize (the harness's) makes the instance
        and, in seed-maker mode (TOVREN_FUZZ_WRITE_SEEDS names a folder), calls this and ends. */
    static void writeSeeds (TovrenAudioProcessor& instance, const juce::File& folder);

    /** Defined by each target: pays once, before the first input, what its readers pay only the first
        time they run (JUCE's scan of the system's fonts, say: seconds under the sanitizers on a busy
        machine), so the hang limit measures each input alone. Called when the instance is made, before
        the exit handler is registered: the statics made on the way are then never destroyed while the
        instance's threads run. */
    static void prepareReaders (TovrenAudioProcessor& instance);

    /** Writes one seed: the selector byte, then the bytes. Ends the process when it cannot. */
    static void writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                           const juce::MemoryBlock& bytes);
    /** The same with the text's UTF-8 as the bytes. */
    static void writeSeed (const juce::File& folder, const juce::String& name, std::uint8_t selector,
                           const juce::String& text);

    /** Longer inputs are skipped: every file and answer the product reads is far smaller. */
    static constexpr std::size_t maxInputBytes = 1 << 20;

private:
    TovrenFuzzHarness();

    juce::File supportRoot;
    std::unique_ptr<TovrenAudioProcessor> processor;
    juce::MemoryBlock lastCheckedState;
};

// The entry points libFuzzer calls: once before the first input (the harness's), then once per
// input (each target's).
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
