#pragma once

#include <juce_core/juce_core.h>

/** Words the text-case helpers write exactly as listed here, whatever case they had: matched ignoring
    case against whole space-separated pieces. No two entries are equal ignoring case, so the first
    match is the only one. Read-only after load; any thread. */
inline const juce::StringArray QVXTextCaseSpecialWords {
    "dB", "Hz", "kHz", "ADSR", "LFO", "SFX", "FX", "FM", "EQ", "AM",
    "EFX", "HP", "BP", "LP", "HPF", "BPF", "LPF", "WT", "MP3", "OTT",
    "MIDI", "BPM", "KBD", "PB", "MW", "PWM", "LR", "MS", "UI", "DC"
};
