#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Storage the audio thread will write, written whole ahead of it, by the thread that prepares (the
    audio thread kept out meanwhile). A page the process never wrote (fresh from the system, as JUCE's
    buffers take it when they are marked clear: zeroed by calloc, never touched) or one a fork
    write-protected since it was written faults where the audio thread writes it first, and the fault
    waits for the process's memory map, behind any fork or mapping in progress. */
namespace QVXPrefault
{
    /** Zeroes every channel whole, whatever the buffer's clear mark says (its clear() skips a buffer
        marked clear); the buffer ends clear. */
    template <typename Sample>
    void audioBuffer (juce::AudioBuffer<Sample>& buffer) noexcept
    {
        buffer.setNotClear();
        buffer.clear();
    }

    /** Reserves room for bytes of events (allocates) and zeroes the room beyond the events the buffer
        holds, which stay as they are. */
    void midiBuffer (juce::MidiBuffer& buffer, int bytes);

    /** Zeroes bytes of storage with writes no compiler leaves out (explicit_bzero). A plain fill of
        zeros into storage just taken from calloc, which the compiler knows to be zero already, is
        dropped as it optimises (gcc 12 at -O2 drops it), and the pages stay unwritten. */
    void zeroes (void* data, size_t bytes) noexcept;
}
