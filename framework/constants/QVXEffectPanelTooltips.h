#pragma once

#include <juce_core/juce_core.h>

// Tooltip texts of the effect panel, its top bar and the modulation controls of every knob. A comment
// names the control of the phaser window that shows an entry; the others are kept for the framework's
// other panels.
//
// One text per control, keyed by the constant's name. A text carries its own layout, drawn unchanged:
// a title line, an empty line, then the body, whose paragraphs are separated by one empty line. Bullet
// items start with QVXSpecialCharacters::BulletPoint; their continuation lines start with the
// three-space Indent. Spaces before a line break and a final line break belong to the text.
//
// Each text is defined once, in the source file of the same name, and built while the library loads;
// read-only afterwards, so any thread may read it without a lock.

/** The phaser's own controls. */
namespace QVXTovrenTooltips
{
    extern const juce::String Notches;  // number-of-notches slider
    extern const juce::String PhaserMode;  // phaser-mode dropdown
    extern const juce::String CenterFreq;  // Center knob (CenterFreq)
    extern const juce::String Bend;  // Bend knob (Bend)
    extern const juce::String CenterSpread;  // Spread knob (parameter Spread, not CenterSpread)
    extern const juce::String Balance;  // Mod Balance knob (ModBalance)
    extern const juce::String StereoAmount;  // Stereo knob (parameter CenterSpread)
    extern const juce::String Feedback;  // Feedback knob (Feedback)
    extern const juce::String CrossFeedback;  // cross-feedback button
} // namespace QVXTovrenTooltips

/** Controls every effect panel shares: gains, mix, input send, limiter, the LFO panel's stereo and
    bypass controls, the rack and auto-duck controls. The toolkit adds getModDepthTooltip to this namespace. */
namespace QVXSharedEffectTooltips
{
    extern const juce::String ModBypass;  // LFO panel's modulation bypass button
    extern const juce::String ModStereoRandom;  // LFO panel's stereo-randomize button
    extern const juce::String ModStereoOffset;  // LFO panel's stereo-offset knob
    extern const juce::String RackBypass;
    extern const juce::String RackEffectBypass;
    extern const juce::String RackEffectSelector;
    extern const juce::String EffectDryWet;  // Dry/Wet knob (DryWet)
    extern const juce::String EffectInputGain;  // input gain knob (InputGain)
    extern const juce::String EffectInputSend;  // input send button
    extern const juce::String EffectOutputGain;  // output gain knob (OutputGain)
    extern const juce::String SoftClipLimiterButton;  // output limiter's three-state button
    extern const juce::String AutoDuckAmount;
    extern const juce::String AutoDuckRelease;
} // namespace QVXSharedEffectTooltips

/** The morphing LFO's controls. */
namespace QVXMorphingLFOTooltips
{
    extern const juce::String Description;
    extern const juce::String Rate;  // LFO rate knob
    extern const juce::String RateSync;  // button labelled "Sync"
    extern const juce::String Retrigger;
    extern const juce::String Shape;  // LFO shape knob
    extern const juce::String Snap;  // button labelled "Snap"
    extern const juce::String Randomize;  // LFO randomize knob
    extern const juce::String RateMapping;
    extern const juce::String Phase;
    extern const juce::String Fade;
} // namespace QVXMorphingLFOTooltips

/** The top bar. Preset bars of sub-preset panels show SaveSubPreset and RandomSubPreset in place of
    SavePreset and RandomPreset. */
namespace QVXGlobalTooltips
{
    extern const juce::String TooltipMode;  // tooltip switch
    extern const juce::String SavePreset;  // save button
    extern const juce::String SaveSubPreset;  // save button of a sub-preset panel (type 1)
    extern const juce::String RandomPreset;  // random-preset button
    extern const juce::String RandomSubPreset;  // random-preset button of a sub-preset panel (type 1)
    extern const juce::String ZorrelBrowsingMode;
} // namespace QVXGlobalTooltips

/** The modulation controls every knob carries. The modulation slider shows ModSliderDepthMod while it
    stands for a depth-modulation assignment, otherwise ModSliderDepth. */
namespace QVXSharedModTooltips
{
    extern const juce::String ModSliderDepth;  // modulation slider
    extern const juce::String ModSliderDepthMod;  // modulation slider of a depth-modulation assignment
    extern const juce::String ModConnectionDropdown;  // modulation-assignment dropdown
    extern const juce::String ModType;
    extern const juce::String ModDragSource;
    extern const juce::String LevelBipolar;
    extern const juce::String LevelUnipolar;
    extern const juce::String TriggerMode;
} // namespace QVXSharedModTooltips
