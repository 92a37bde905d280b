#pragma once

#include <juce_core/juce_core.h>

// Tooltip texts of the framework's instrument modules: sound sources, arpeggiator, chord generator,
// voicing, content browser, the vocal resynthesis instrument and the modulators. No control of this
// product shows them. The sample player's play-head mode names are QVXPlayheadModeString in
// QVXGeneratorStrings.h.
//
// One text per control, keyed by the constant's name. A text carries its own layout, drawn unchanged:
// a title line, an empty line, then the body, whose paragraphs are separated by one empty line. Bullet
// items start with QVXSpecialCharacters::BulletPoint; their continuation lines start with the
// three-space Indent. Spaces before a line break and a final line break belong to the text.
//
// Each text is defined once, in the source file of the same name, and built while the library loads;
// read-only afterwards, so any thread may read it without a lock.

/** The AM/FM modulation type of a sound source; TypeSampler is Type with the sampler's note appended. */
namespace QVXAMFMTooltips
{
    extern const juce::String Type;
    extern const juce::String TypeSampler;
} // namespace QVXAMFMTooltips

/** The granular sound source. */
namespace QVXGranularSamplerTooltips
{
    extern const juce::String StartPosition;
    extern const juce::String ScrubSpeed;
    extern const juce::String ScrubSpeedSync;
    extern const juce::String Offset;
    extern const juce::String OffsetLink;
    extern const juce::String Rate;
    extern const juce::String RateMode;
    extern const juce::String Span;
    extern const juce::String SpanBipolar;
    extern const juce::String Spray;
    extern const juce::String GrainSize;
    extern const juce::String WindowShape;
    extern const juce::String WindowSkew;
    extern const juce::String NumLayers;
    extern const juce::String LayerMode;
    extern const juce::String Punch;
    extern const juce::String GrainDirectionMode;
    extern const juce::String BrowseIcon;
} // namespace QVXGranularSamplerTooltips

/** The sampler sound source. */
namespace QVXSamplerTooltips
{
    extern const juce::String WarpMode;
    extern const juce::String FadeIn;
    extern const juce::String FadeOut;
    extern const juce::String Crossfade;
    extern const juce::String StartPhase;
    extern const juce::String EndPhase;
    extern const juce::String LoopStartPhase;
    extern const juce::String LockPhases;
    extern const juce::String FlexSpeed;
    extern const juce::String FlexSpeedMode;
    extern const juce::String FlexProcessingMode;
    extern const juce::String FlexSourceBPM;
    extern const juce::String RandomSprayAmount;
} // namespace QVXSamplerTooltips

/** The controls every sound source shares. */
namespace QVXSharedEngineTooltips
{
    extern const juce::String EngineSolo;
    extern const juce::String EngineDirectOut;
    extern const juce::String EngineOutputLevel;
    extern const juce::String Octave;
    extern const juce::String Semitone;
    extern const juce::String FreeTuningNote;
    extern const juce::String TuningRatio;
    extern const juce::String ScaleTuningOffset;
    extern const juce::String TuningMode;
    extern const juce::String Pitch;
    extern const juce::String FineTune;
    extern const juce::String Pan;
    extern const juce::String Level;
    extern const juce::String OscPhase;
    extern const juce::String OscRandomPhase;
    extern const juce::String SamplerRootNote;
    extern const juce::String SamplerReverse;
    extern const juce::String SamplerGain;
    extern const juce::String FilterMode;
    extern const juce::String FilterCutoff;
    extern const juce::String UnisonVoices;
    extern const juce::String UnisonDetune;
    extern const juce::String UnisonWidth;
} // namespace QVXSharedEngineTooltips

/** The additive sub oscillator. */
namespace QVXSmartSubTooltips
{
    extern const juce::String OscConfig;
    extern const juce::String Width;
    extern const juce::String SpectrumType;
    extern const juce::String Spectrum;
    extern const juce::String DriveType;
    extern const juce::String Drive;
    extern const juce::String PunchAmount;
    extern const juce::String PunchDecay;
    extern const juce::String DetuneAmount;
    extern const juce::String DetuneRate;
    extern const juce::String DirectOut;
    extern const juce::String SubRangeActive;
    extern const juce::String SubRangeWrapNote;
    extern const juce::String NumPartials;
    extern const juce::String AlwaysMono;
} // namespace QVXSmartSubTooltips

/** The wavetable oscillator and its import options. */
namespace QVXWavetableTooltips
{
    extern const juce::String WavetablePosition;
    extern const juce::String TimeWarpMode;
    extern const juce::String WavetableTimeWarp;
    extern const juce::String SpectralWarpMode;
    extern const juce::String WavetableSpectralWarp;
    extern const juce::String InterpolateFrames;
    extern const juce::String WindowShape;
    extern const juce::String FundamentalActive;
    extern const juce::String SlicingMenu;
    extern const juce::String BrowseWavetables;
    extern const juce::String ImportInstrument;
    extern const juce::String ImportSynth;
    extern const juce::String ImportExistingWavetable;
    extern const juce::String ImportWithPitch;
    extern const juce::String ImportWithPitchTextEditor;
} // namespace QVXWavetableTooltips

/** The arpeggiator. */
namespace QVXArpeggiatorTooltips
{
    extern const juce::String Arpeggiator;
    extern const juce::String PatternType;
    extern const juce::String Oneshot;
    extern const juce::String StepCount;
    extern const juce::String Shift;
    extern const juce::String AlternateShiftMode;
    extern const juce::String Offset;
    extern const juce::String StepMode;
    extern const juce::String NoteLength;
    extern const juce::String Rate;
    extern const juce::String RateSync;
    extern const juce::String SkipAmount;
    extern const juce::String Swing;
    extern const juce::String RhythmStart;
    extern const juce::String ExpCurve;
} // namespace QVXArpeggiatorTooltips

/** The chord generator; the note-dropping and note-adding options (DropRoot to AddNinthBelow) are
    titles alone. */
namespace QVXChordGenTooltips
{
    extern const juce::String Chord;
    extern const juce::String ChordPreset;
    extern const juce::String ChordScaleDegree;
    extern const juce::String ChordType;
    extern const juce::String VoicingType;
    extern const juce::String Strum;
    extern const juce::String RandomizeChord;
    extern const juce::String DropRoot;
    extern const juce::String DropThird;
    extern const juce::String DropFifth;
    extern const juce::String AddSeventh;
    extern const juce::String AddNinth;
    extern const juce::String AddRootAbove;
    extern const juce::String AddThirdAbove;
    extern const juce::String AddFifthAbove;
    extern const juce::String AddSeventhAbove;
    extern const juce::String AddNinthAbove;
    extern const juce::String AddRootBelow;
    extern const juce::String AddThirdBelow;
    extern const juce::String AddFifthBelow;
    extern const juce::String AddSeventhBelow;
    extern const juce::String AddNinthBelow;
} // namespace QVXChordGenTooltips

/** The instrument's voicing and key. */
namespace QVXVoicingTooltips
{
    extern const juce::String ScaleRoot;
    extern const juce::String ScaleType;
    extern const juce::String ScaleLock;
    extern const juce::String GlobalPitch;
    extern const juce::String Glide;
    extern const juce::String MaxNumVoices;
    extern const juce::String LegatoMode;
} // namespace QVXVoicingTooltips

/** The content browser; CloudStatus is a title alone. */
namespace QVXStreamTooltips
{
    extern const juce::String CloudMode;
    extern const juce::String CloudStatus;
    extern const juce::String UserContent;
    extern const juce::String Favorites;
    extern const juce::String Downloads;
    extern const juce::String Owned;
} // namespace QVXStreamTooltips

/** The vocal resynthesis instrument. */
namespace QVXSolvaneTooltips
{
    extern const juce::String DryPitchCorrectionActive;
    extern const juce::String GlobalOutput;
    extern const juce::String GlobalDryWet;
    extern const juce::String GlobalSynthMode;
    extern const juce::String InputGain;
    extern const juce::String InputGate;
    extern const juce::String InputGateSpeed;
    extern const juce::String PitchDetectorRange;
    extern const juce::String ReferenceFrequency;
    extern const juce::String ScaleRoot;
    extern const juce::String ScaleType;
    extern const juce::String KeyboardLock;
    extern const juce::String CharacterMode;
    extern const juce::String ResynthShape;
    extern const juce::String ResynthColor;
    extern const juce::String ResynthWidth;
    extern const juce::String ResynthDetune;
    extern const juce::String ResynthBreath;
    extern const juce::String ResynthResolution;
    extern const juce::String ResynthFormant;
    extern const juce::String ResynthBlur;
    extern const juce::String ResynthPitch;
    extern const juce::String IntervalHoldActive;
    extern const juce::String Freeze;
    extern const juce::String FreezeRate;
    extern const juce::String FreezeRetrigger;
    extern const juce::String FreezeRetriggerSync;
    extern const juce::String RetuneDisplay;
    extern const juce::String RetuneAmount;
    extern const juce::String RetuneSpeed;
    extern const juce::String RetuneGlideActive;
    extern const juce::String RetuneGlideTime;
    extern const juce::String VoiceInterval;
    extern const juce::String VoiceOctave;
    extern const juce::String VoiceFixedTuning;
    extern const juce::String VoicePan;
    extern const juce::String VoiceLevel;
    extern const juce::String SpectrumDisplay;
    extern const juce::String SpectrumRandomize;
    extern const juce::String SpectrumSettings;
    extern const juce::String SpectrumShift;
    extern const juce::String SpectrumScale;
    extern const juce::String SpectrumTilt;
    extern const juce::String SpectrumEqActive;
} // namespace QVXSolvaneTooltips

/** The envelope modulator. */
namespace QVXADSRTooltips
{
    extern const juce::String EnvelopeMode;
    extern const juce::String EnvelopeSync;
    extern const juce::String Attack;
    extern const juce::String Hold;
    extern const juce::String Decay;
    extern const juce::String Sustain;
    extern const juce::String Release;
    extern const juce::String TimeScale;
    extern const juce::String AutoTimeScale;
} // namespace QVXADSRTooltips

/** The curve-sequencer modulator and its editor. */
namespace QVXCurveTooltips
{
    extern const juce::String Description;
    extern const juce::String MainEditor;
    extern const juce::String Rate;
    extern const juce::String RateSync;
    extern const juce::String Retrigger;
    extern const juce::String Randomize;
    extern const juce::String SavePreset;
    extern const juce::String OpenView;
    extern const juce::String Slope;
    extern const juce::String InvertShape;
    extern const juce::String HorizontalDivs;
    extern const juce::String VerticalDivs;
    extern const juce::String Clear;
    extern const juce::String SnapToGrid;
    extern const juce::String Undo;
    extern const juce::String Redo;
} // namespace QVXCurveTooltips

/** The envelope-follower modulator. */
namespace QVXEnvelopeFollowerTooltips
{
    extern const juce::String Description;
    extern const juce::String InvertLevel;
    extern const juce::String Attack;
    extern const juce::String AttackSync;
    extern const juce::String Release;
    extern const juce::String ReleaseSync;
    extern const juce::String Sync;
    extern const juce::String Gain;
    extern const juce::String Source;
} // namespace QVXEnvelopeFollowerTooltips

/** The key modulator. */
namespace QVXKeyModTooltips
{
    extern const juce::String InputMin;
    extern const juce::String InputMax;
    extern const juce::String OutputMin;
    extern const juce::String OutputMax;
    extern const juce::String MPEStandardMode;
} // namespace QVXKeyModTooltips
