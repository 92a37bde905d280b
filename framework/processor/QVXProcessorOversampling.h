#pragma once

#include "framework/processor/QVXMidiRoadLane.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

class QVXProcessorInterface;

/** The oversampling around the graph: a 2-channel juce::dsp::Oversampling of half-band FIR stages
    (normal quality, no integer-latency compensation), the rates and sizes derived from it, and the
    MIDI road through it: events move to the oversampled time line on the way in and back on the way
    out, each shifted by the latency its direction's filters add, and an event that lands beyond the
    block, or finds no room in it, waits for a later block (QVXMidiRoadLane).
    Written by the processor's prepare while no block runs; read and written by the audio thread. The
    lanes and hostMidiCopy are the exception: reserved by the constructor, the audio thread's alone
    after it, so what they carry survives a prepare, and a block that runs while a prepare is under
    way on another thread may still deliver it (deliverCarriedMidi). */
struct QVXProcessorOversampling
{
    /** Reserves the MIDI lanes and hostMidiCopy. Allocates. */
    explicit QVXProcessorOversampling (QVXProcessorInterface* processorInterfaceToUse);

    /** Rebuilds the oversampler for `stages` 2x stages (0: a pass-through stage) and blocks of up to
        hostBlockSize samples, derives the factor, rate, block size and MIDI offsets, and reserves and
        clears the graph's MIDI buffer. The lanes keep what they carry. Allocates. */
    void prepare (int stages, double hostSampleRate, int hostBlockSize);

    /** The oversampler's latency in host samples (may be fractional); 0 before prepare. */
    double getLatencyInHostSamples() const noexcept;

    /** The latency, in samples at the stage's output rate, that the half-band filter of stage
        `stage` (from 0) adds when upsampling or when downsampling. JUCE 7 does not tell a stage's
        latency per direction, so it is read from the filter the stage is built with: a linear-phase
        FIR of order N delays by N / 2. */
    static double getStageLatency (int stage, bool upsampling);

    /** The shift, in host samples, of events entering (upsampling) or leaving (downsampling) the
        graph: each stage's latency in host samples, summed and rounded, halves away from zero. */
    static int computeMidiOffset (int stages, bool upsampling);

    /** Audio thread. Fills graphMidi with what the graph gets in a block of numHostSamples: the
        events that waited for it, then the host's, moved to the oversampled time line
        ((position + inputMidiOffset) x factor). Events beyond the block wait for a later one (see
        QVXMidiRoadLane); events before position 0 are dropped. */
    void routeMidiIntoGraph (const juce::MidiBuffer& hostMidi, int numHostSamples) noexcept;

    /** Audio thread. Adds to hostMidi, at hostPosition onwards, what the graph put out in a block of
        numHostSamples: the events that waited for it, then graphMidi's, moved back to the host's time
        line (position / factor + outputMidiOffset). hostMidi takes events only while its bytes stay
        within hostRoomBytes, storage it is known to have (growing it would allocate); the others wait
        for a later block, in order. */
    void routeMidiOutOfGraph (juce::MidiBuffer& hostMidi, int numHostSamples, int hostPosition,
                              int hostRoomBytes) noexcept;

    /** Audio thread, in a block or piece of one where the graph does not run (also while a prepare is
        under way on another thread: only the lanes and hostMidiCopy are touched). Puts every event
        the lanes carry into hostMidi at hostPosition, in order (what left the graph before what had
        not entered it yet), ahead of the host's own events, which keep their positions; hostMidi
        takes events only while its bytes stay within hostRoomBytes, and the rest, from the first that
        finds no room, waits in order for the next block with room (dropped and counted beyond the
        lane's reserve). */
    void deliverCarriedMidi (juce::MidiBuffer& hostMidi, int hostPosition, int hostRoomBytes) noexcept;

    /** Any thread. Events dropped in either direction since the last call: more waited for a later
        block than pendingMidiReserveBytes hold. */
    int takeDroppedMidiEvents() noexcept;

    QVXProcessorInterface* processorInterface = nullptr;
    int numInputChannels = 2;
    int numOutputChannels = 2;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<float*, 2> channelPointers {};
    int factor = 1;
    double oversampledSampleRate = 0.0;
    int oversampledBlockSize = 0;
    juce::MidiBuffer graphMidi;
    int inputMidiOffset = 0;      // host samples
    int outputMidiOffset = 0;     // host samples

    /** Bytes reserved in each MIDI buffer: what a block may hold without allocating. The lanes hold as
        much as the graph's buffer, so whatever one block passes on can wait. hostMidiCopy holds twice
        the largest room a plug-in wrapper reserves in the host's buffer. */
    static constexpr int graphMidiReserveBytes = 4096;
    static constexpr int pendingMidiReserveBytes = graphMidiReserveBytes;
    static constexpr int hostMidiCopyReserveBytes = 16384;

    QVXMidiRoadLane inputLane { pendingMidiReserveBytes };    // host to graph
    QVXMidiRoadLane outputLane { pendingMidiReserveBytes };   // graph to host
    juce::MidiBuffer hostMidiCopy;   // deliverCarriedMidi rebuilds the host's buffer in it
    int laneFactor = 1;              // the factor the lanes' pending times were counted with
};
