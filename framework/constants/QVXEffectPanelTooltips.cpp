/*
 * Defines the wording of the tooltips for a phaser, a morphing LFO, the shared effect and rack
 * controls, the preset controls and the modulation sliders, as constant juce::String objects
 * grouped by namespace. There is no logic: the constants are built from top to bottom during load,
 * and callers then read them by name. Most are a single literal, because the compiler merges
 * neighbouring quoted pieces before the constructor runs; texts with a symbol are appended at run
 * time with +. C++ fixes no order between source files here, so a global elsewhere must not copy
 * one of these texts during its own initialisation.
 */
#include "framework/constants/QVXEffectPanelTooltips.h"

#include "framework/constants/QVXSpecialCharacters.h"

// Texts holding a symbol are joined from their pieces here, at load. The symbols are inline variables
// included above these definitions, so each is built before the first text that uses it.

namespace QVXTovrenTooltips
{
    // A const at namespace scope is private to its source file unless an earlier declaration makes
    // it extern. If a name or namespace here no longer matches its extern declaration, this file
    // can still compile, and the mismatch shows up only when users of the text are linked. The
    // single \n inside the sentence is a forced line break within one paragraph, while \n\n starts
    // a new one, so rewording means placing that break again by hand.
    const juce::String Notches { "Notches\n\n"
                                 "Set the number of notches that the\n"
                                 "phaser will create in the frequency spectrum." };

    const juce::String PhaserMode { "Phaser Mode\n\n"
                                    "Choose from a variety of phaser modes, including classic phasing, unique filtering, and all-pass dispersion." };

    const juce::String CenterFreq { "Center Frequency\n\n"
                                    "Set the center frequency of the\n"
                                    "phaser's notches and filters." };

    // There are no commas between the quoted pieces, so they form one constructor argument. Each
    // paragraph except the last has to carry its own \n\n; without it the next sentence would run
    // straight on with no space.
    const juce::String Bend { "Bend\n\n"
                              "Shift the phaser's notches closer together on either the low or high end of the spectrum.\n\n"
                              "This control really shines when using the phaser's filter modes." };

    const juce::String CenterSpread { "Center Spread\n\n"
                                      "Adjust the spacing between the phaser's notches in the frequency spectrum.\n\n"
                                      "Higher values will increase the distance between the notches, while lower values will decrease it." };

    // The body refers to three other controls by short names. Two of them have longer titles in
    // their own tooltips, Center Frequency and Center Spread, so a search for the full title will
    // not find this mention.
    const juce::String Balance { "Mod Balance\n\n"
                                 "Adjust the amount of internal modulation sent to Bend, Center, and Spread." };

    const juce::String StereoAmount { "Stereo\n\n"
                                      "Set the amount of frequency offset between the two phaser channels." };

    const juce::String Feedback { "Feedback\n\n"
                                  "Adjust the amount of feedback (resonance) that will be applied to the phaser." };

    // Refers to other controls by their labels in capitals. These are plain words inside the
    // literal, with no link to StereoAmount or any other constant, so renaming a control means
    // editing this text as well.
    const juce::String CrossFeedback { "Cross-Feedback\n\n"
                                       "When activated, the feedback will use a stereo cross configuration, where the left channel feeds into the right channel and vice versa.\n\n"
                                       "Try combining this with STEREO and OFFSET to create some wild feedback sounds." };
} // namespace QVXTovrenTooltips

namespace QVXSharedEffectTooltips
{
    // A title alone, with no empty line and no body. Code that splits a tooltip at the first empty
    // line must accept finding none.
    const juce::String ModBypass { "Modulation Bypass" };

    const juce::String ModStereoRandom { "Stereo Randomize\n\n"
                                         "When active, separate randomization will be applied to each of the LFO's stereo channels, resulting in a wider effect." };

    // The leading juce::String makes each following + a string append, evaluated left to right.
    // Literals bring their own spaces: "0", the degree symbol and " will result" join without a
    // gap before the symbol, while " 180" leaves one space after the plus-minus sign. The pieces
    // on the first three lines merge into one literal before anything is appended.
    const juce::String ModStereoOffset {
        juce::String ("Stereo Offset\n\n"
                      "Set the phase offset between the stereo outputs of the LFO.\n\n"
                      "A phase shift of 0")
        + QVXSpecialCharacters::DegreesSymbol + " will result in a mono signal, while a phase shift of "
        + QVXSpecialCharacters::PlusMinusSign + " 180"
        + QVXSpecialCharacters::DegreesSymbol + " will produce perfectly out-of-phase waveforms. A 90"
        + QVXSpecialCharacters::DegreesSymbol + " offset is often desired resulting in a \"quadrature\" phase."
    };

    const juce::String RackBypass { "Rack Bypass\n\n"
                                    "When active, the entire effects rack is bypassed and the signal passes through every slot unprocessed." };

    const juce::String RackEffectBypass { "Effect Bypass\n\n"
                                          "When active, this effect is bypassed and the signal passes through its slot unprocessed. The effect keeps its settings." };

    const juce::String RackEffectSelector { "Effect Selector\n\n"
                                            "Choose which effect is loaded into this slot of the effects rack." };

    const juce::String EffectDryWet { "Dry Wet\n\n"
                                      "Adjust the balance between the processed wet\n"
                                      "signal and the unprocessed dry signal." };

    const juce::String EffectInputGain { "Input Gain\n\n"
                                         "Adjust the gain being sent into the effect." };

    // Only meaningful together with EffectInputGain: this switch decides whether that gain also
    // reaches the dry signal, so the two texts should be changed together.
    const juce::String EffectInputSend { "Input Send Mode\n\n"
                                         "When active, the Input gain will only affect the signal that is being sent into the effect, leaving the dry signal unaffected.\n\n"
                                         "Try combining this with automation or modulation to send only certain parts of your input through the effect." };

    const juce::String EffectOutputGain { "Output Gain\n\n"
                                          "Adjust the gain at the very end of the effect's processing chain. This can be useful for compensating for gain changes or creative effects." };

    // Each list item is one symbol plus one literal; the two quoted lines of an item merge before
    // the + is applied. The three spaces after the \n are typed in by hand to line the second line
    // up with the words after the bullet. Each item but the last ends in \n\n, which puts an empty
    // line between items. The states are named by colour, so the wording holds only while the
    // button shows those colours.
    const juce::String SoftClipLimiterButton {
        juce::String ("Soft Clip Limiter\n\n"
                      "Enable a soft clipping \"glue\" limiter that prevents output levels above 0 dB:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Off: The limiter is disabled.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Purple: Gentle limiting and saturation. This style is useful \n"
                                              "   for preventing overs while maintaining a smoother sound.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Orange: Punchy soft clipping. This style is great for more \n"
                                              "   aggressive sounds."
    };

    const juce::String AutoDuckAmount { "Auto Duck Amount\n\n"
                                        "Adjust how much the wet signal is lowered while the input is playing.\n\n"
                                        "Higher values keep the effect out of the way of the dry signal and let it swell back in during pauses." };

    const juce::String AutoDuckRelease { "Auto Duck Release\n\n"
                                         "Set how quickly the wet signal returns to its full level after the input falls quiet." };
} // namespace QVXSharedEffectTooltips

namespace QVXMorphingLFOTooltips
{
    // Unlike the Description entries of QVXSimpleEffectTooltips, this one starts with a title and
    // an empty line. It names the four shapes in the same order as Shape, so a change to the set
    // of shapes touches both texts.
    const juce::String Description { "Morphing LFO\n\n"
                                     "A low-frequency oscillator that morphs continuously between sine, triangle, downward ramp, and square shapes to modulate the effect." };

    const juce::String Rate { "LFO Rate\n\n"
                              "Adjust the LFO Rate." };

    const juce::String RateSync { "Rate Sync\n\n"
                                  "Enable BPM sync for the LFO Rate." };

    const juce::String Retrigger { "LFO Retrigger\n\n"
                                   "When active, each incoming MIDI note restarts the LFO from its start phase." };

    // The second paragraph depends on the Snap control: the same shapes are separate choices with
    // Snap on and points of a continuous range with it off. Snap describes this from its own side,
    // so keep the two in agreement.
    const juce::String Shape { "LFO Shape\n\n"
                               "Choose from sine, triangle, downward ramp, or square LFO shapes.\n\n"
                               "With Snap off, these shapes can be continuously morphed." };

    const juce::String Snap { "Shape Snap\n\n"
                              "Enable snapping between LFO shapes.\n\n"
                              "When disabled, the LFO shapes are continuously morphed." };

    const juce::String Randomize { "LFO Randomize\n\n"
                                   "Adjust the amount of LFO randomization.\n\n"
                                   "Note that each waveform randomizes in a unique way." };

    const juce::String RateMapping { "Rate Mode\n\n"
                                     "Choose whether the LFO Rate is set freely in Hz or as a division of the current BPM." };

    // Describes the start phase that the Retrigger text mentions. Fade is likewise counted from a
    // retrigger, so these three texts rely on the same meaning of that word.
    const juce::String Phase { "LFO Phase\n\n"
                               "Set the point in the LFO's cycle at which it starts when it is retriggered." };

    const juce::String Fade { "LFO Fade\n\n"
                              "Set how long the LFO takes to fade in to its full depth after it is retriggered." };
} // namespace QVXMorphingLFOTooltips

namespace QVXGlobalTooltips
{
    const juce::String TooltipMode { "Tooltip Mode\n\n"
                                     "When active, hovering over a control will display its tooltip." };

    const juce::String SavePreset { "Save Preset\n\n"
                                    "Save the current settings as a preset in the User folder." };

    const juce::String SaveSubPreset { "Save Subpreset\n\n"
                                       "Save the current settings as a subpreset in the User folder." };

    // The first piece ends in \n\n, so the icon opens a paragraph of its own. The result is title,
    // empty line, sentence, empty line, then icon, space and reminder.
    const juce::String RandomPreset {
        juce::String ("Random Preset\n\n"
                      "Randomly select a preset from the entire preset library.\n\n")
        + QVXSpecialCharacters::WarningIcon + " Be sure to save your current preset before randomizing."
    };

    // Differs from RandomPreset in its title and in drawing from the effect's library instead of
    // the entire one. The reminder is a separate copy, so a new wording has to be entered in both.
    const juce::String RandomSubPreset {
        juce::String ("Random Subpreset\n\n"
                      "Randomly select a preset from the effect's preset library.\n\n")
        + QVXSpecialCharacters::WarningIcon + " Be sure to save your current preset before randomizing."
    };

    const juce::String ZorrelBrowsingMode { "Browsing Mode\n\n"
                                            "Choose which presets the preset browser lists: complete Zorrel presets or the subpresets of a single effect." };
} // namespace QVXGlobalTooltips

namespace QVXSharedModTooltips
{
    // The last paragraph is repeated word for word in ModSliderDepthMod and must be edited in both
    // places. This text ends with a line break while the other does not, so comparing or measuring
    // the two has to allow for it.
    const juce::String ModSliderDepth { "Modulation Slider\n\n"
                                        "Adjust how much modulation is applied to the parameter by dragging the circular slider.\n\n"
                                        "Right-click to show options for bipolar modulation and update the modulation assignment.\n\n"
                                        "Drop another modulator onto this slider to modulate its depth.\n\n"
                                        "Depth modulation is the process of using a second modulator to affect the level of the first modulator. So, if you assign an LFO to a parameter and then drop a Macro onto the modulation slider, the Macro will now control how much modulation the LFO applies to the parameter.\n" };

    // Covers the case where a second modulator is already assigned, so dragging changes the depth
    // modulation and the shift key is needed to reach the original amount. The right-click
    // sentence closes this text but comes second in ModSliderDepth.
    const juce::String ModSliderDepthMod { "Depth Modulation Slider\n\n"
                                           "Adjust the amount of depth modulation being applied to the primary modulator by dragging the circular slider.\n\n"
                                           "Depth modulation is the process of using a second modulator to affect the level of the first modulator. So, if you assign an LFO to a parameter and then drop a Macro onto the modulation slider, the Macro will now control how much modulation the LFO applies to the parameter.\n\n"
                                           "To adjust the original modulation as if there were no depth modulation assigned, hold down the shift key and drag the modulation slider.\n\n"
                                           "Right-click to show options for bipolar modulation and update the modulation assignment." };

    const juce::String ModConnectionDropdown { "View Modulation Connections" };

    const juce::String ModType { "Modulator Type\n\n"
                                 "The kind of modulator assigned to this parameter, such as an LFO, an envelope, or a macro." };

    const juce::String ModDragSource { "Modulation Drag Source\n\n"
                                       "Drag this handle onto a control to assign the modulator to that control's parameter." };

    // Forms a pair with LevelUnipolar: here the set value is the middle of the movement, there it
    // is the starting point.
    const juce::String LevelBipolar { "Bipolar Modulation\n\n"
                                      "When active, the modulation moves the parameter both above and below its set value." };

    const juce::String LevelUnipolar { "Unipolar Modulation\n\n"
                                       "When active, the modulation moves the parameter in one direction only, starting from its set value." };

    const juce::String TriggerMode { "Trigger Mode\n\n"
                                     "Choose how the modulator restarts: running freely, or retriggered by each incoming MIDI note." };
} // namespace QVXSharedModTooltips
