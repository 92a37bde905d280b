#pragma once

#include <juce_core/juce_core.h>

// Tooltip texts of the framework's other effect modules. No control of this product shows them.
//
// One text per control, keyed by the constant's name. A text carries its own layout, drawn unchanged:
// a title line, an empty line, then the body, whose paragraphs are separated by one empty line. Bullet
// items start with QVXSpecialCharacters::BulletPoint; their continuation lines start with the
// three-space Indent. Spaces before a line break and a final line break belong to the text.
//
// Each text is defined once, in the source file of the same name, and built while the library loads;
// read-only afterwards, so any thread may read it without a lock.

/** The simple effect modules (chorus, distortion, delay, shifter, compressor, equalizer, reverb,
    filter) and the five controls every one of them has. The Description entries are one paragraph without a title. */
namespace QVXSimpleEffectTooltips
{
    extern const juce::String InputGain;
    extern const juce::String OutputGain;
    extern const juce::String Mix;
    extern const juce::String Bypass;
    extern const juce::String SettingsDropdown;
    extern const juce::String ChorusDescription;
    extern const juce::String ChorusVoiceCount;
    extern const juce::String ChorusSizeNorm;
    extern const juce::String ChorusFeedbackNorm;
    extern const juce::String ChorusWidth;
    extern const juce::String ChorusRate;
    extern const juce::String DistortionDescription;
    extern const juce::String DriveDb;
    extern const juce::String CrushNorm;
    extern const juce::String BiasNorm;
    extern const juce::String Tone;
    extern const juce::String CrushFilterFrequency;
    extern const juce::String CrushFilterBandWidth;
    extern const juce::String DelayDescription;
    extern const juce::String DelayTime;
    extern const juce::String DelayTimeMapping;
    extern const juce::String DelayFeedbackNorm;
    extern const juce::String DelayWidth;
    extern const juce::String DelayFilterFrequency;
    extern const juce::String DelayFilterBandWidth;
    extern const juce::String DelayDuckDepth;
    extern const juce::String DelayDuckTime;
    extern const juce::String ShifterDescription;
    extern const juce::String ShifterMode;
    extern const juce::String ShifterFrequency;
    extern const juce::String ShifterFrequencyMapping;
    extern const juce::String ShifterFeedback;
    extern const juce::String ShifterFM;
    extern const juce::String ShifterPhase;
    extern const juce::String CompressorDescription;
    extern const juce::String CompressorAttackSec;
    extern const juce::String CompressorReleaseSec;
    extern const juce::String CompressorDepth;
    extern const juce::String CompressorCrossover;
    extern const juce::String CompressorBand;
    extern const juce::String CompressorBandGain;
    extern const juce::String CompressorNumberOfBands;
    extern const juce::String EqDescription;
    extern const juce::String EqSoloModeActive;
    extern const juce::String EqAdaptiveQActive;
    extern const juce::String EqFilterBypass;
    extern const juce::String EqFilterType;
    extern const juce::String EqFilterFreq;
    extern const juce::String EqFilterQ;
    extern const juce::String EqFilterGain;
    extern const juce::String ReverbDescription;
    extern const juce::String ReverbFilterFrequency;
    extern const juce::String ReverbFilterWidth;
    extern const juce::String ReverbSize;
    extern const juce::String ReverbDecay;
    extern const juce::String ReverbModulation;
    extern const juce::String ReverbDuckDepth;
    extern const juce::String ReverbDuckTime;
    extern const juce::String FilterDescription;
    extern const juce::String FilterOrder;
    extern const juce::String FilterCutoff;
    extern const juce::String FilterResonanceNorm;
    extern const juce::String FilterSpread;
    extern const juce::String FilterMorph;
} // namespace QVXSimpleEffectTooltips

/** The distortion panel: input, tone strip, two-sided distortion, feedback, filter and crossover bands. */
namespace QVXZorrelTooltips
{
    extern const juce::String InputDrive;
    extern const juce::String DriveBoost;
    extern const juce::String AutoGain;
    extern const juce::String Trim;
    extern const juce::String Squash;
    extern const juce::String OutputGain;
    extern const juce::String GlobalDryWet;
    extern const juce::String LimiterActive;
    extern const juce::String ToneActive;
    extern const juce::String ToneBassBoost;
    extern const juce::String ToneResonance;
    extern const juce::String ToneFrequency;
    extern const juce::String ToneFrequencyTune;
    extern const juce::String ToneDamping;
    extern const juce::String BlendAmount;
    extern const juce::String Stages;
    extern const juce::String TwoStage;
    extern const juce::String PositiveShape;
    extern const juce::String NegativeShape;
    extern const juce::String ShapeLink;
    extern const juce::String NegativeDistortionType;
    extern const juce::String PositiveDistortionType;
    extern const juce::String BlendMode;
    extern const juce::String StereoRoutingMode;
    extern const juce::String RandomizeParameters;
    extern const juce::String FeedbackBypass;
    extern const juce::String DelaySync;
    extern const juce::String FeedbackAmount;
    extern const juce::String FrequencyPitchSnap;
    extern const juce::String FeedbackSpread;
    extern const juce::String FeedbackFrequency;
    extern const juce::String FeedbackMix;
    extern const juce::String FeedbackDistort;
    extern const juce::String FeedbackMode;
    extern const juce::String FeedbackLowpass;
    extern const juce::String FeedbackHighpass;
    extern const juce::String FilterSpread;
    extern const juce::String FilterRouting;
    extern const juce::String FilterType;
    extern const juce::String CutoffRange;
    extern const juce::String CutoffPitchSnap;
    extern const juce::String FilterBypass;
    extern const juce::String FilterMix;
    extern const juce::String FilterCutoff;
    extern const juce::String FilterMorph;
    extern const juce::String FilterResonance;
    extern const juce::String FilterAmpMod;
    extern const juce::String LowCrossover;
    extern const juce::String HighCrossover;
    extern const juce::String LowBandGain;
    extern const juce::String MidBandGain;
    extern const juce::String HighBandGain;
    extern const juce::String MultibandActive;
    extern const juce::String MultibandDistortion;
    extern const juce::String MultibandFeedback;
    extern const juce::String MultibandFilter;
    extern const juce::String Refilter;
    extern const juce::String RackRefilter;
    extern const juce::String RackSoloBand;
    extern const juce::String SoloBand;
    extern const juce::String MultibandLock;
} // namespace QVXZorrelTooltips
