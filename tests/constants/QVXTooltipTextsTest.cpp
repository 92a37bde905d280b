/*
 * Checks the wording, layout and symbols of the tooltip texts by their UTF-8 bytes. Two sources
 * feed the tests: fullTexts() spells selected texts out whole, and allTables() from the test
 * support lists entries with their key, text, form and optional title. forEachEntry walks those
 * tables and hands each entry to a test's lambda, while linesOf and the small string helpers cut
 * the bytes up for the layout checks. The address of a juce::String stands for the text's
 * identity, both in the duplicate checks and in exceptions such as the hint indents. The tests
 * share no changing state, so they can run in any order.
 */
#include "framework/constants/QVXEffectModuleTooltips.h"
#include "framework/constants/QVXEffectPanelTooltips.h"
#include "framework/constants/QVXInstrumentModuleTooltips.h"
#include "framework/constants/QVXSpecialCharacters.h"

#include "tests/constants/QVXConstantsTestHelpers.h"
#include "tests/support/QVXTooltipTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace QVXConstantsTest;
using namespace QVXTooltipTables;

namespace
{
    // One text and the exact bytes it must hold. The struct refers to the shared constant by
    // address, so the test can compare its content and also notice the same constant listed under
    // two names.
    struct FullText
    {
        // Serves only as the trace label of a failure. It is typed by hand beside the address, so
        // the two have to be changed together, or a failure would point to another constant.
        const char* name;
        // Not owned. Holding the address rather than a copy means the text is read when the test
        // runs, not when the list is built, and it gives the duplicate check something to compare.
        const juce::String* text;
        // A std::string rather than a plain literal, because the entries with symbols are joined
        // at run time from typed parts and the symbol strings.
        std::string expected;   // UTF-8 bytes; typed spaces where the text has an indent
    };

    /** Every text that is fixed word for word, joined texts spelled out whole. */
    const std::vector<FullText>& fullTexts()
    {
        // Built on the first call, which comes from a running test, so the symbol strings are
        // ready whatever the order of static initialisation was; later calls return the same list.
        // Adjacent literals are pasted together by the compiler before any + is applied, so a
        // title and the paragraphs typed below it form one piece, and the symbols are joined on
        // after it. Continuation lines are typed with real spaces, so a change to the shared
        // indent constant shows up here as a difference.
        static const std::vector<FullText> texts {
            { "QVXTovrenTooltips::Notches", &QVXTovrenTooltips::Notches,
              "Notches\n\n"
              "Set the number of notches that the\n"
              "phaser will create in the frequency spectrum." },
            { "QVXTovrenTooltips::PhaserMode", &QVXTovrenTooltips::PhaserMode,
              "Phaser Mode\n\n"
              "Choose from a variety of phaser modes, including classic phasing, unique filtering, and all-pass dispersion." },
            { "QVXTovrenTooltips::CenterFreq", &QVXTovrenTooltips::CenterFreq,
              "Center Frequency\n\n"
              "Set the center frequency of the\n"
              "phaser's notches and filters." },
            { "QVXTovrenTooltips::Bend", &QVXTovrenTooltips::Bend,
              "Bend\n\n"
              "Shift the phaser's notches closer together on either the low or high end of the spectrum.\n\n"
              "This control really shines when using the phaser's filter modes." },
            { "QVXTovrenTooltips::CenterSpread", &QVXTovrenTooltips::CenterSpread,
              "Center Spread\n\n"
              "Adjust the spacing between the phaser's notches in the frequency spectrum.\n\n"
              "Higher values will increase the distance between the notches, while lower values will decrease it." },
            { "QVXTovrenTooltips::Balance", &QVXTovrenTooltips::Balance,
              "Mod Balance\n\n"
              "Adjust the amount of internal modulation sent to Bend, Center, and Spread." },
            { "QVXTovrenTooltips::StereoAmount", &QVXTovrenTooltips::StereoAmount,
              "Stereo\n\n"
              "Set the amount of frequency offset between the two phaser channels." },
            { "QVXTovrenTooltips::Feedback", &QVXTovrenTooltips::Feedback,
              "Feedback\n\n"
              "Adjust the amount of feedback (resonance) that will be applied to the phaser." },
            { "QVXTovrenTooltips::CrossFeedback", &QVXTovrenTooltips::CrossFeedback,
              "Cross-Feedback\n\n"
              "When activated, the feedback will use a stereo cross configuration, where the left channel feeds into the right channel and vice versa.\n\n"
              "Try combining this with STEREO and OFFSET to create some wild feedback sounds." },
            { "QVXSharedEffectTooltips::ModBypass", &QVXSharedEffectTooltips::ModBypass,
              "Modulation Bypass" },
            { "QVXSharedEffectTooltips::ModStereoRandom", &QVXSharedEffectTooltips::ModStereoRandom,
              "Stereo Randomize\n\n"
              "When active, separate randomization will be applied to each of the LFO's stereo channels, resulting in a wider effect." },
            { "QVXSharedEffectTooltips::ModStereoOffset", &QVXSharedEffectTooltips::ModStereoOffset,
              std::string ("Stereo Offset\n\n"
                           "Set the phase offset between the stereo outputs of the LFO.\n\n"
                           "A phase shift of 0") + degrees + " will result in a mono signal, while a phase shift of " + plusMinus + " 180" + degrees + " will produce perfectly out-of-phase waveforms. A 90" + degrees + " offset is often desired resulting in a \"quadrature\" phase." },
            { "QVXSharedEffectTooltips::EffectDryWet", &QVXSharedEffectTooltips::EffectDryWet,
              "Dry Wet\n\n"
              "Adjust the balance between the processed wet\n"
              "signal and the unprocessed dry signal." },
            { "QVXSharedEffectTooltips::EffectInputGain", &QVXSharedEffectTooltips::EffectInputGain,
              "Input Gain\n\n"
              "Adjust the gain being sent into the effect." },
            { "QVXSharedEffectTooltips::EffectInputSend", &QVXSharedEffectTooltips::EffectInputSend,
              "Input Send Mode\n\n"
              "When active, the Input gain will only affect the signal that is being sent into the effect, leaving the dry signal unaffected.\n\n"
              "Try combining this with automation or modulation to send only certain parts of your input through the effect." },
            { "QVXSharedEffectTooltips::EffectOutputGain", &QVXSharedEffectTooltips::EffectOutputGain,
              "Output Gain\n\n"
              "Adjust the gain at the very end of the effect's processing chain. This can be useful for compensating for gain changes or creative effects." },
            { "QVXSharedEffectTooltips::SoftClipLimiterButton", &QVXSharedEffectTooltips::SoftClipLimiterButton,
              std::string ("Soft Clip Limiter\n\n"
                           "Enable a soft clipping \"glue\" limiter that prevents output levels above 0 dB:\n\n") + bullet + " Off: The limiter is disabled.\n\n" + bullet + " Purple: Gentle limiting and saturation. This style is useful \n"
                  "   for preventing overs while maintaining a smoother sound.\n\n" + bullet + " Orange: Punchy soft clipping. This style is great for more \n"
                  "   aggressive sounds." },
            { "QVXMorphingLFOTooltips::Rate", &QVXMorphingLFOTooltips::Rate,
              "LFO Rate\n\n"
              "Adjust the LFO Rate." },
            { "QVXMorphingLFOTooltips::RateSync", &QVXMorphingLFOTooltips::RateSync,
              "Rate Sync\n\n"
              "Enable BPM sync for the LFO Rate." },
            { "QVXMorphingLFOTooltips::Shape", &QVXMorphingLFOTooltips::Shape,
              "LFO Shape\n\n"
              "Choose from sine, triangle, downward ramp, or square LFO shapes.\n\n"
              "With Snap off, these shapes can be continuously morphed." },
            { "QVXMorphingLFOTooltips::Snap", &QVXMorphingLFOTooltips::Snap,
              "Shape Snap\n\n"
              "Enable snapping between LFO shapes.\n\n"
              "When disabled, the LFO shapes are continuously morphed." },
            { "QVXMorphingLFOTooltips::Randomize", &QVXMorphingLFOTooltips::Randomize,
              "LFO Randomize\n\n"
              "Adjust the amount of LFO randomization.\n\n"
              "Note that each waveform randomizes in a unique way." },
            { "QVXGlobalTooltips::TooltipMode", &QVXGlobalTooltips::TooltipMode,
              "Tooltip Mode\n\n"
              "When active, hovering over a control will display its tooltip." },
            { "QVXGlobalTooltips::SavePreset", &QVXGlobalTooltips::SavePreset,
              "Save Preset\n\n"
              "Save the current settings as a preset in the User folder." },
            { "QVXGlobalTooltips::SaveSubPreset", &QVXGlobalTooltips::SaveSubPreset,
              "Save Subpreset\n\n"
              "Save the current settings as a subpreset in the User folder." },
            { "QVXGlobalTooltips::RandomPreset", &QVXGlobalTooltips::RandomPreset,
              std::string ("Random Preset\n\n"
                           "Randomly select a preset from the entire preset library.\n\n") + warningIcon + " Be sure to save your current preset before randomizing." },
            { "QVXGlobalTooltips::RandomSubPreset", &QVXGlobalTooltips::RandomSubPreset,
              std::string ("Random Subpreset\n\n"
                           "Randomly select a preset from the effect's preset library.\n\n") + warningIcon + " Be sure to save your current preset before randomizing." },
            { "QVXSharedModTooltips::ModSliderDepth", &QVXSharedModTooltips::ModSliderDepth,
              "Modulation Slider\n\n"
              "Adjust how much modulation is applied to the parameter by dragging the circular slider.\n\n"
              "Right-click to show options for bipolar modulation and update the modulation assignment.\n\n"
              "Drop another modulator onto this slider to modulate its depth.\n\n"
              "Depth modulation is the process of using a second modulator to affect the level of the first modulator. So, if you assign an LFO to a parameter and then drop a Macro onto the modulation slider, the Macro will now control how much modulation the LFO applies to the parameter.\n" },
            { "QVXSharedModTooltips::ModSliderDepthMod", &QVXSharedModTooltips::ModSliderDepthMod,
              "Depth Modulation Slider\n\n"
              "Adjust the amount of depth modulation being applied to the primary modulator by dragging the circular slider.\n\n"
              "Depth modulation is the process of using a second modulator to affect the level of the first modulator. So, if you assign an LFO to a parameter and then drop a Macro onto the modulation slider, the Macro will now control how much modulation the LFO applies to the parameter.\n\n"
              "To adjust the original modulation as if there were no depth modulation assigned, hold down the shift key and drag the modulation slider.\n\n"
              "Right-click to show options for bipolar modulation and update the modulation assignment." },
            { "QVXSharedModTooltips::ModConnectionDropdown", &QVXSharedModTooltips::ModConnectionDropdown,
              "View Modulation Connections" },
            { "QVXSimpleEffectTooltips::Mix", &QVXSimpleEffectTooltips::Mix,
              "Effect Mix\n\n"
              "Adjust the balance between the dry (unprocessed) signal and the wet (processed) signal.\n\n"
              "At 0%, only the dry signal passes through. At 100%, only the wet signal is heard." },
            { "QVXSimpleEffectTooltips::SettingsDropdown", &QVXSimpleEffectTooltips::SettingsDropdown,
              std::string ("Effect Dropdown\n\n"
                           "View key effect slot options and load or save presets.\n\n") + bullet + " Factory: Browse factory presets created by our team.\n" + bullet + " User: Access the Default preset and other presets you have saved.\n" + bullet + " Save Preset: Save the current settings as a new preset.\n" + bullet + " Show Presets: Reveal the effect's preset folder on your computer.\n" + bullet + " Swap Effect: Replace the current effect with another effect type.\n" + bullet + " Remove Effect: Delete the loaded effect, clearing its settings." },
            { "QVXSimpleEffectTooltips::ChorusDescription", &QVXSimpleEffectTooltips::ChorusDescription,
              "Chorus creates lush unison effects by layering up to 4 time and pitch-modulated copies of the input, mimicking multi-voice ensembles to add density and stereo width. It ranges from smooth and natural to over-the-top detuned feedback." },
            { "QVXSimpleEffectTooltips::DelayDuckDepth", &QVXSimpleEffectTooltips::DelayDuckDepth,
              "Ducking Depth\n\n"
              "Adjust how much ducking is applied to the delayed signal.\n\n"
              "0% results in no ducking." },
            { "QVXSimpleEffectTooltips::ShifterMode", &QVXSimpleEffectTooltips::ShifterMode,
              std::string ("Shift Mode\n\n"
                           "Selects the type of processing applied to the signal.\n\n") + bullet + " Freq Shift: Applies linear frequency shifting to the signal. At higher\n"
                  "   shift amounts, it moves the sound up or down in frequency and\n"
                  "   alters harmonic relationships, often producing inharmonic results.\n"
                  "   At lower amounts, mixing with the dry signal can create\n"
                  "   barber-pole phasing.\n\n" + bullet + " Ring Mod: Multiplies the input signal by a sine oscillator, generating\n"
                  "   sidebands above and below the original frequencies. At higher\n"
                  "   frequencies, this produces complex, often inharmonic tones useful\n"
                  "   for metallic or bell-like effects. At lower frequencies, it can produce\n"
                  "   tremolo or auto-panning, though amplitude modulation is often\n"
                  "   better suited for these tasks.\n\n" + bullet + " Amp Mod: Modulates the signal's amplitude with an internal\n"
                  "   oscillator, generating sidebands above and below the original\n"
                  "   frequencies while preserving more of the original input than ring\n"
                  "   modulation. At higher frequencies, it produces rich harmonic\n"
                  "   effects. At lower frequencies, it can create tremolo or\n"
                  "   auto-panning." },
            { "QVXSimpleEffectTooltips::CompressorDescription", &QVXSimpleEffectTooltips::CompressorDescription,
              "Compressor is a flexible dynamics processor for single or multi-band operation. With up to 3 bands of upward and downward compression, it provides precise control across the spectrum, from subtle enhancement to over-the-top effects." },
            { "QVXSimpleEffectTooltips::CompressorDepth", &QVXSimpleEffectTooltips::CompressorDepth,
              "Depth\n\n"
              "Scales the intensity of compression across all bands. \n\n"
              "0% applies no compression; 200% exaggerates the per-band settings. This can be thought of as increasing or decreasing the ratio of all compressors at the same time." },
            { "QVXSimpleEffectTooltips::CompressorNumberOfBands", &QVXSimpleEffectTooltips::CompressorNumberOfBands,
              std::string ("Bands\n\n"
                           "Selects the number of compression bands.\n\n") + bullet + " 1-Band: Traditional full-spectrum compression.\n" + bullet + " 2-Band: Splits the signal into low and high bands.\n" + bullet + " 3-Band: Splits the signal into low, mid, and high bands." },
            { "QVXSimpleEffectTooltips::ReverbDuckDepth", &QVXSimpleEffectTooltips::ReverbDuckDepth,
              "Ducking Depth\n\n"
              "Adjust how much ducking is applied to the reverb.\n\n"
              "0% results in no ducking." },
            { "QVXSimpleEffectTooltips::FilterOrder", &QVXSimpleEffectTooltips::FilterOrder,
              std::string ("Filter Order\n\n"
                           "Choose how quickly frequencies are attenuated past the cutoff.\n\n") + bullet + " 12 dB/octave: Produces a gentler roll-off for a more subtle effect.\n" + bullet + " 24 dB/octave: Creates a steeper roll-off for tighter control." },
            { "QVXSimpleEffectTooltips::FilterResonanceNorm", &QVXSimpleEffectTooltips::FilterResonanceNorm,
              "Resonance\n\n"
              "Sets the level of the peak at the cutoff frequency.\n\n"
              "0% produces no peak; higher values create an intensely resonant peak." },
            { "QVXZorrelTooltips::LimiterActive", &QVXZorrelTooltips::LimiterActive,
              std::string ("Output Limiter\n\n"
                           "Enable a soft clipping \"glue\" limiter that prevents output levels above 0 dB:\n\n") + bullet + " Off: The limiter is disabled.\n\n" + bullet + " Purple: Gentle limiting and saturation. This style is useful \n"
                  "   for preventing overs while maintaining a smoother sound.\n\n" + bullet + " Orange: Punchy soft clipping. This style is great for more \n"
                  "   aggressive sounds." },
            { "QVXZorrelTooltips::NegativeDistortionType", &QVXZorrelTooltips::NegativeDistortionType,
              std::string ("Negative Distortion Type\n\n"
                           "Select the effect to be applied to the bottom part of the waveform:\n\n") + bullet + " Waveshape: Soft clipping and similar distortions that\n"
                  "   create a saturated or over-driven sound.\n\n" + bullet + " Wavefold: Wave folding distortions that result in a\n"
                  "   harmonically complex signal.\n\n" + bullet + " Noise: Distortions that dynamically generate noise and\n"
                  "   saturate the signal.\n\n" + bullet + " Bit Depth: Effects that reduce the signal's dynamic\n"
                  "   resolution, resulting in bright harmonics and amplitude\n"
                  "   effects.\n\n" + bullet + " Sample Rate: Distortions that reduce a signal's frequency\n"
                  "   resolution, leading to aliasing and inharmonic effects." },
            { "QVXZorrelTooltips::PositiveDistortionType", &QVXZorrelTooltips::PositiveDistortionType,
              std::string ("Positive Distortion Type\n\n"
                           "Select the effect to be applied to the top part of the waveform:\n\n") + bullet + " Waveshape: Soft clipping and similar distortions that\n"
                  "   create a saturated or over-driven sound.\n\n" + bullet + " Wavefold: Wave folding distortions that result in a\n"
                  "   harmonically complex signal.\n\n" + bullet + " Noise: Distortions that dynamically generate noise and\n"
                  "   saturate the signal.\n\n" + bullet + " Bit Depth: Effects that reduce the signal's dynamic\n"
                  "   resolution, resulting in bright harmonics and amplitude\n"
                  "   effects.\n\n" + bullet + " Sample Rate: Distortions that reduce a signal's frequency\n"
                  "   resolution, leading to aliasing and inharmonic effects." },
            { "QVXZorrelTooltips::BlendMode", &QVXZorrelTooltips::BlendMode,
              std::string ("Blend Mode\n\n"
                           "Choose between two methods for combining the positive and negative distortions:\n\n") + bullet + " Hard: Sum the positive and negative waveforms together,\n"
                  "   with an immediate cut between the two waveforms. This\n"
                  "   usually sounds brighter with more definition between\n"
                  "   the two distortion types.\n\n" + bullet + " Smooth: Smoothly interpolate between the positive and\n"
                  "   negative waveforms. This typically results in a warmer\n"
                  "   sound with less definition between the two distortion types." },
            { "QVXZorrelTooltips::StereoRoutingMode", &QVXZorrelTooltips::StereoRoutingMode,
              std::string ("Stereo Routing Mode\n\n"
                           "Select how the distortion engine processes stereo signals:\n\n") + bullet + " Stereo: Normal stereo operation.\n\n" + bullet + " Wide: Creates mono compatible stereo width by inverting \n"
                  "   the multi-polar processing on the right channel.\n\n" + bullet + " Mid Side: Processes both the mid and side signals.\n\n" + bullet + " Mid: Processes the mid signal and bypasses the side.\n\n" + bullet + " Sides: Processes the stereo sides and bypasses the mid." },
            { "QVXZorrelTooltips::RandomizeParameters", &QVXZorrelTooltips::RandomizeParameters,
              std::string ("Randomize Parameters\n\n"
                           "Generate \"intelligent\" random settings for most of Zorrel's parameters.\n\n") + warningIcon + " Be sure to save your current preset before randomizing.\n\n"
                  "Randomization is excellent for creating variations of a preset and finding inspiring settings quickly in a new patch.\n\n"
                  "Right-click to select which part of Zorrel you would like to randomize:\n\n" + bullet + " Smart Randomize: Randomize the Distortion, Feedback,\n"
                  "   and Filter.\n" + bullet + " Distortion: Randomize the Distortion module.\n" + bullet + " Feedback: Randomize the Feedback module.\n" + bullet + " Filter: Randomize the Filter module.\n" + bullet + " Modulators: Randomize all Modulators.\n\n"
                  "These parameters will not be affected. Help guide the randomization by setting them manually:\n\n" + bullet + " All Drive and Output Controls\n" + bullet + " All Multi-Band Controls\n" + bullet + " Feedback Frequency Range\n" + bullet + " Feedback Distort\n" + bullet + " Filter Cutoff Range\n" + bullet + " Filter Routing\n" + bullet + " Pitch Snap Settings\n" + bullet + " Modulator Rate Syncs\n" + bullet + " Curve Shapes\n\n" + lightIcon + " You can Lock most parameters to prevent them from \n"
                  "     being randomized." },
            { "QVXZorrelTooltips::DelaySync", &QVXZorrelTooltips::DelaySync,
              std::string ("Feedback Frequency Range\n\n"
                           "Select how Frequency is mapped:\n\n"
                           "Tuned\n") + bullet + " MIDI: The feedback's frequency tracks MIDI notes sent \n"
                  "   to Zorrel, and Frequency transposes these notes in \n"
                  "   semitones.\n" + bullet + " Tune: Set Frequency to specific notes.\n" + bullet + " Comb: Set Frequency in Hz for comb filter effects.\n\n"
                  "Timed\n" + bullet + " Free: Set Frequency in milliseconds, covering standard \n"
                  "   delay ranges.\n" + bullet + " Sync: Set Frequency to all types of BPM synced values.\n" + bullet + " Norm: Set Frequency to \"standard\" BPM synced values.\n" + bullet + " Trip: Set Frequency to triplet BPM synced values.\n" + bullet + " Dot: Set Frequency to dotted BPM synced values.\n\n" + lightIcon + " In general, Tuned ranges are for resonator, flanger, and \n"
                  "    chorus effects, while Timed ranges are for delay and \n"
                  "    echo effects." },
            { "QVXZorrelTooltips::FeedbackAmount", &QVXZorrelTooltips::FeedbackAmount,
              std::string ("Feedback Amount\n\n"
                           "Adjust how much of the signal is fed back into itself.\n\n"
                           "Negative values invert the feedback signal, which is most noticeable with Tuned feedback frequencies.\n\n") + lightIcon + " Try assigning the Follow modulator to Feedback to keep \n"
                  "    extreme settings under control." },
            { "QVXZorrelTooltips::FrequencyPitchSnap", &QVXZorrelTooltips::FrequencyPitchSnap,
              "Frequency Pitch Snap\n\n"
              "Open the Frequency Pitch Snap view.\n\n"
              "This is only available when Frequency is in MIDI and Tune modes.\n\n"
              "Here, you can create scales by selecting which notes Frequency will snap to. With all 12 pitch selection buttons off, any modulation sent to Frequency will move freely between notes." },
            { "QVXZorrelTooltips::FilterRouting", &QVXZorrelTooltips::FilterRouting,
              std::string ("Filter Routing\n\n"
                           "Choose if the filter comes before or after both the distortion and feedback.\n\n") + bullet + " Pre: Filter " + rightLongArrow + " Distortion " + rightLongArrow + " Feedback\n\n"
                  "   Pre is ideal for more distorted effects.\n\n" + bullet + " Post: Distortion " + rightLongArrow + " Feedback " + rightLongArrow + " Filter\n\n"
                  "   Post is great for filtering rich harmonics created by the \n"
                  "   distortion and feedback." },
            { "QVXZorrelTooltips::FilterType", &QVXZorrelTooltips::FilterType,
              std::string ("Filter Type\n\n"
                           "Select the type of filter:\n\n") + bullet + " Basic: Standard 24dB filters.\n\n" + bullet + " Morph: Filters that smoothly morph between types.\n\n" + bullet + " Peaking: Filters that use peaks and notches to create \n"
                  "   formant and phaser effects.\n\n" + bullet + " Harmonic: Filters that are based on harmonic structures \n"
                  "   and mathematical series." },
            { "QVXZorrelTooltips::CutoffRange", &QVXZorrelTooltips::CutoffRange,
              std::string ("Filter Cutoff Range\n\n"
                           "Select how Cutoff is mapped:\n\n") + bullet + " MIDI: The filter's cutoff tracks MIDI notes sent to Zorrel, \n"
                  "   and Cutoff transposes these notes in semitones.\n\n" + bullet + " Hz: Set CUTOFF in standard Hz values.\n\n" + bullet + " Tune: Set Cutoff to specific notes." },
            { "QVXZorrelTooltips::CutoffPitchSnap", &QVXZorrelTooltips::CutoffPitchSnap,
              "Cutoff Pitch Snap\n\n"
              "Open the Cutoff Pitch Snap view.\n\n"
              "This is only available when Cutoff is in MIDI and Tune modes.\n\n"
              "Here, you can create scales by selecting which notes Cutoff will snap to. With all 12 pitch selection buttons off, any modulation sent to Cutoff will move freely between notes." },
            { "QVXZorrelTooltips::FilterAmpMod", &QVXZorrelTooltips::FilterAmpMod,
              std::string ("Filter Amp Mod\n\n"
                           "Add audio rate amplitude modulation that follows the filter's cutoff frequency.\n\n"
                           "This is useful for creating extra harmonics and tonal content that can sound similar to frequency modulation.\n\n") + lightIcon + " Try combining Amp Mod with Tune and MIDI modes to\n"
                  "    create melodic harmonics with the Cutoff!" },
            { "QVXAMFMTooltips::Type", &QVXAMFMTooltips::Type,
              "Modulation Type\n\n"
              "Choose between through-zero frequency\n"
              "modulation and a unique flavor of\n"
              "amplitude modulation." },
            { "QVXAMFMTooltips::TypeSampler", &QVXAMFMTooltips::TypeSampler,
              "Modulation Type\n\n"
              "Choose between through-zero frequency\n"
              "modulation and a unique flavor of\n"
              "amplitude modulation.\n\n"
              "Note that the sampler does not support\n"
              "AM/FM when in Flex mode." },
            { "QVXGranularSamplerTooltips::ScrubSpeed", &QVXGranularSamplerTooltips::ScrubSpeed,
              "Speed\n\n"
              "Set the playback speed for the sample.\n\n"
              "A value of 100% will preserve the original timing. Higher values will play the sample faster, and lower values will play it slower, all the way down to 0%, where the playback will freeze." },
            { "QVXGranularSamplerTooltips::RateMode", &QVXGranularSamplerTooltips::RateMode,
              std::string ("Rate Mode\n\n") + bullet + " Free: Set the rate in seconds.\n\n" + bullet + " Sync: Set the rate as a division of the current BPM. This is\n"
                  "   useful for synced looping and stutter-like effects.\n\n" + bullet + " Key: In this mode, the grain rate will track currently playing\n"
                  "   notes with a semitone offset determined by Rate. This can\n"
                  "   be used to preserve the tonality of the sample as you play\n"
                  "   different notes." },
            { "QVXGranularSamplerTooltips::BrowseIcon", &QVXGranularSamplerTooltips::BrowseIcon,
              std::string ("Sample Import\n\n"
                           "Click here to browse your computer for samples and import them into Vantor.\n\n") + bullet + " Import Sample: This option can be used to import file(s)\n"
                  "   and load a single audio file into the sampler.\n\n" + bullet + " Import Pack: This option can be used to import entire\n"
                  "   folder(s) of samples as pack(s) that will be available inside\n"
                  "   of Vantor.\n\n"
                  "Note that it is also possible to drag and drop files or folders onto the waveform display to import them." },
            { "QVXSamplerTooltips::WarpMode", &QVXSamplerTooltips::WarpMode,
              std::string ("Warp Mode\n\n"
                           "Choose between two sampling modes, each with a different set of features.\n\n") + bullet + " Repitch: In this mode, the speed of samples changes as\n"
                  "   their pitch changes, similar to classic samplers. Unison\n"
                  "   controls are also available in this mode, allowing for densely\n"
                  "   layered samples.\n\n" + bullet + " Flex: This mode utilizes a high-quality time-stretching\n"
                  "   algorithm to maintain the original sample's timing,\n"
                  "   regardless of pitch. This time stretching can be manipulated\n"
                  "   to produce a variety of interesting effects." },
            { "QVXSamplerTooltips::FlexSpeedMode", &QVXSamplerTooltips::FlexSpeedMode,
              std::string ("Speed Mode\n\n") + bullet + " Free: This mode allows you to freely adjust the speed,\n"
                  "   creating totally fluid time-stretching effects.\n\n" + bullet + " Ratio: In this mode, Speed will be locked to a whole ratio,\n"
                  "   allowing for quick and precise time stretching." },
            { "QVXSharedEngineTooltips::TuningMode", &QVXSharedEngineTooltips::TuningMode,
              std::string ("Tuning Mode\n\n"
                           "Select how you want to tune the sound source. Each mode provides a unique function:\n\n") + bullet + " Key: Standard key tracking behavior with variable semitone\n"
                  "   offset.\n\n" + bullet + " Fixed: Tune the sound source to an individual note,\n"
                  "   regardless of the notes played on the keyboard or the\n"
                  "   currently selected scale.\n\n" + bullet + " Ratio: Shift the tuning up or down by multiplying or dividing\n"
                  "   the base frequency by a whole number ratio. This is\n"
                  "   particularly useful for FM synthesis and creating sounds\n"
                  "   based on the harmonic series.\n\n" + bullet + " Scale: Lock the tuning to the root note of the currently\n"
                  "   selected scale. Notes on the keyboard will be ignored, and\n"
                  "   the tuning will be transposed when the scale changes." },
            { "QVXSharedEngineTooltips::OscRandomPhase", &QVXSharedEngineTooltips::OscRandomPhase,
              "Random Phase\n\n"
              "Adjust the amount of randomization applied to the oscillator's phase when a new voice starts.\n\n"
              "If you want the oscillator phase to always start at the same point, set it to 0%.\n\n"
              "Phase randomization is helpful when using unison because it spreads the unison voices and creates a more diffused sound." },
            { "QVXSmartSubTooltips::SubRangeActive", &QVXSmartSubTooltips::SubRangeActive,
              "Sub Lock\n\n"
              "When enabled, the sub oscillator will be forced to play within a one-octave range.\n\n"
              "This can be used in a variety of creative ways, particularly when combined with other engine modules." },
            { "QVXSmartSubTooltips::SubRangeWrapNote", &QVXSmartSubTooltips::SubRangeWrapNote,
              "Sub Lock Range\n\n"
              "Set the lowest note that can be played when sub lock is active.\n\n"
              "For example, if you set the range to start with C, all notes will be transposed to the same octave, and C will be the lowest available note." },
            { "QVXWavetableTooltips::BrowseWavetables", &QVXWavetableTooltips::BrowseWavetables,
              std::string ("Wavetable Import\n\n"
                           "Click here to browse your computer for wavetables and import them into Vantor.\n\n") + bullet + " Import Wavetable: This option can be used to import\n"
                  "   file(s) and load a single wavetable into the oscillator.\n\n" + bullet + " Import Pack: This option can be used to import entire\n"
                  "   folder(s) of wavetables as pack(s) that will be available\n"
                  "   inside of Vantor.\n\n"
                  "Note that it is also possible to drag and drop files or folders onto the oscillator, on the Import Existing Wavetable area, to import them." },
            { "QVXWavetableTooltips::ImportWithPitchTextEditor", &QVXWavetableTooltips::ImportWithPitchTextEditor,
              "Enter MIDI Note\n\n"
              "Enter the note played in the audio file (note + octave). \n"
              "Such as: A4, Gb2 or F#-1." },
            { "QVXChordGenTooltips::ChordPreset", &QVXChordGenTooltips::ChordPreset,
              "Chord Set Preset\n\n"
              "Each preset consists of seven chords, one for each note in the currently selected scale. \n\n"
              "These chords will automatically snap to the key to the right of the keyboard, making it easy to match them to your track." },
            { "QVXChordGenTooltips::ChordType", &QVXChordGenTooltips::ChordType,
              std::string ("Chord Type\n\n"
                           "Choose one of three base chord types on\n"
                           "which the rest of the chord will be built.\n\n") + bullet + " Natural: A basic triad chord consisting\n"
                  "   of intervals 1, 3, and 5.\n\n" + bullet + " Sus Low: A suspended chord consisting\n"
                  "   of intervals 1, 2, and 5.\n\n" + bullet + " Sus High: A suspended chord consisting\n"
                  "   of intervals 1, 4, and 5." },
            { "QVXChordGenTooltips::VoicingType", &QVXChordGenTooltips::VoicingType,
              std::string ("Chord Voicing\n\n"
                           "Choose an additional voicing option to be applied after adding or subtracting notes from the chord.\n\n") + bullet + " Inversions: Standard inversion options that can be used to\n"
                  "   create smoother chord progressions.\n\n" + bullet + " Creative: These are unique voicing options that can\n"
                  "   produce massive stacked chords or spread out the notes\n"
                  "   across multiple octaves." },
            { "QVXChordGenTooltips::DropRoot", &QVXChordGenTooltips::DropRoot,
              "Drop Root" },
            { "QVXChordGenTooltips::DropThird", &QVXChordGenTooltips::DropThird,
              "Drop Third" },
            { "QVXChordGenTooltips::DropFifth", &QVXChordGenTooltips::DropFifth,
              "Drop Fifth" },
            { "QVXChordGenTooltips::AddSeventh", &QVXChordGenTooltips::AddSeventh,
              "Add Seventh" },
            { "QVXChordGenTooltips::AddNinth", &QVXChordGenTooltips::AddNinth,
              "Add Ninth" },
            { "QVXChordGenTooltips::AddRootAbove", &QVXChordGenTooltips::AddRootAbove,
              "Add Root Above" },
            { "QVXChordGenTooltips::AddThirdAbove", &QVXChordGenTooltips::AddThirdAbove,
              "Add Third Above" },
            { "QVXChordGenTooltips::AddFifthAbove", &QVXChordGenTooltips::AddFifthAbove,
              "Add Fifth Above" },
            { "QVXChordGenTooltips::AddSeventhAbove", &QVXChordGenTooltips::AddSeventhAbove,
              "Add Seventh Above" },
            { "QVXChordGenTooltips::AddNinthAbove", &QVXChordGenTooltips::AddNinthAbove,
              "Add Ninth Above" },
            { "QVXChordGenTooltips::AddRootBelow", &QVXChordGenTooltips::AddRootBelow,
              "Add Root Below" },
            { "QVXChordGenTooltips::AddThirdBelow", &QVXChordGenTooltips::AddThirdBelow,
              "Add Third Below" },
            { "QVXChordGenTooltips::AddFifthBelow", &QVXChordGenTooltips::AddFifthBelow,
              "Add Fifth Below" },
            { "QVXChordGenTooltips::AddSeventhBelow", &QVXChordGenTooltips::AddSeventhBelow,
              "Add Seventh Below" },
            { "QVXChordGenTooltips::AddNinthBelow", &QVXChordGenTooltips::AddNinthBelow,
              "Add Ninth Below" },
            { "QVXVoicingTooltips::MaxNumVoices", &QVXVoicingTooltips::MaxNumVoices,
              "Voices\n\n"
              "Set the maximum number of voices that can be played at the same time.\n\n"
              "If the maximum number of voices is exceeded, the oldest voices will be deactivated. Vantor will operate in monophonic mode when the voice count is set to one." },
            { "QVXStreamTooltips::CloudStatus", &QVXStreamTooltips::CloudStatus,
              "Cloud Status" },
            { "QVXSolvaneTooltips::GlobalSynthMode", &QVXSolvaneTooltips::GlobalSynthMode,
              std::string ("Global Mode\n\n"
                           "Configure how the resynthesis engine operates and how it responds to additional inputs such as MIDI and sidechain audio.\n\n") + bullet + " Pitch Track: Resynthesizes the input using automatic pitch\n"
                  "   detection and retunes it to the scale defined by the currently\n"
                  "   selected notes on the keyboard panel. The selected root note\n"
                  "   and scale type influence harmonization.\n\n" + bullet + " MIDI Track: Works the same way as Pitch Track mode, but the\n"
                  "   available notes for retuning are defined by MIDI notes sent\n"
                  "   to Solvane. The selected root note and scale type influence\n"
                  "   harmonization.\n\n" + bullet + " MIDI Instrument: Uses MIDI notes sent to Solvane to set pitch\n"
                  "   directly, similar to playing a standard MIDI instrument.\n"
                  "   This mode bypasses all retuning and harmonization, including\n"
                  "   the selected root note and scale type.\n\n" + bullet + " External: Applies vocal modeling to the sidechain input\n"
                  "   instead of using the internal resynthesis engine. This\n"
                  "   operates like a traditional vocoder and is ideal for\n"
                  "   processing external audio sources." },
            { "QVXSolvaneTooltips::PitchDetectorRange", &QVXSolvaneTooltips::PitchDetectorRange,
              "Pitch Detector Range\n\n"
              "Set the operating range of the pitch detector. This determines the range of notes that can be tracked, and matching it to your input can reduce pitch flutter and other tracking artifacts.\n\n"
              "This also affects detection latency: lower ranges require more latency, while higher ranges require less.\n\n"
              "The currently suggested range is indicated in purple.\n\n"
              "This is included when locking the keyboard panel." },
            { "QVXSolvaneTooltips::ResynthWidth", &QVXSolvaneTooltips::ResynthWidth,
              "Resynth Width\n\n"
              "Set the stereo width of the resynthesis engine.\n\n"
              "0% produces a mono signal, while 100% produces an extra-wide stereo image. This widening occurs before any per-voice panning." },
            { "QVXSolvaneTooltips::ResynthBreath", &QVXSolvaneTooltips::ResynthBreath,
              "Resynth Breath\n\n"
              "Set the amount of noise injected into the resynthesized signal during unpitched sections such as breaths and plosives. At 100%, only noise is used, producing the most realistic effect. At 0%, no noise is added; only the tuned signal is used, resulting in a more synthetic sound." },
            { "QVXSolvaneTooltips::ResynthResolution", &QVXSolvaneTooltips::ResynthResolution,
              "Resynth Resolution\n\n"
              "Controls the fidelity and detail of the vocal model.\n\n"
              "At 100%, the original spectral envelope is reproduced almost perfectly; at 0%, the output sounds more like a synthesizer than a vocal. 50% is a good starting point for sounds reminiscent of classic vocoders." },
            { "QVXSolvaneTooltips::ResynthBlur", &QVXSolvaneTooltips::ResynthBlur,
              "Resynth Blur\n\n"
              "Adjust how much smearing is applied to the spectral envelope over time.\n\n"
              "The effect is similar to time stretching, but low and high frequencies smear differently. At 100%, the envelope is essentially held. At 0-50%, it often sounds more organic and can create a unique doubling effect when blended with the dry signal." },
            { "QVXSolvaneTooltips::RetuneDisplay", &QVXSolvaneTooltips::RetuneDisplay,
              std::string ("Retune Display\n\n"
                           "View the current retuned note after pitch correction has been applied.\n\n"
                           "The center shows the current note name. On either side, indicators show how far the note is from the target pitch within a ") + plusMinus + "100-cent range. Use this to visualize how the retune controls affect the sound." },
            { "QVXSolvaneTooltips::RetuneAmount", &QVXSolvaneTooltips::RetuneAmount,
              "Retune Amount\n\n"
              "Set how much pitch correction is applied.\n\n"
              "At 100%, notes are corrected to their target pitch. At 0%, there is no correction, and the original pitch passes through. The applied amount is then smoothed by Retune Speed, so Retune Amount will have little effect at slower speed settings." },
            { "QVXSolvaneTooltips::RetuneGlideTime", &QVXSolvaneTooltips::RetuneGlideTime,
              "Retune Glide Time\n\n"
              "Adjust how quickly one pitch glides to another whenever the note changes, similar to glide controls on synthesizers.\n\n"
              "0 ms produces hard-tuning, while higher values create intense portamento effects." },
            { "QVXSolvaneTooltips::VoiceFixedTuning", &QVXSolvaneTooltips::VoiceFixedTuning,
              std::string ("Tuning Mode\n\n"
                           "Each voice can use one of two tuning modes.\n\n") + bullet + " Track: The tuning controls remain relative to the pitch tracking.\n" + bullet + " Fixed: Locks the voice to a fixed note, ignoring pitch tracking.\n\n"
                  "Fixed tuning is useful for creating static notes and chords, which can then be modulated to build sequences independent of the input pitch." },
            { "QVXSolvaneTooltips::SpectrumScale", &QVXSolvaneTooltips::SpectrumScale,
              "Spectrum Scale\n\n"
              "Control the intensity of the filter's gain changes.\n\n"
              "At 0%, the filter has no effect, while at 200%, it exaggerates the response, pushing it toward extremes." },
            { "QVXADSRTooltips::EnvelopeMode", &QVXADSRTooltips::EnvelopeMode,
              std::string ("Envelope Mode\n\n"
                           "Choose between three modes for how the envelope behaves:\n\n") + bullet + " Standard: This mode provides classic envelope behavior\n"
                  "   that tracks the note on, off, and sustain.\n\n" + bullet + " One-Shot: In this mode, the envelope will always play\n"
                  "   straight through each stage. This is excellent for percussive\n"
                  "   sounds and for modulating the position of a one-shot\n"
                  "   sample or wavetable.\n\n" + bullet + " Loop: In this mode, the envelope will loop through the\n"
                  "   attack, hold, and decay stages. This can be used to create\n"
                  "   \"function generator\" signals, similar to those found in many\n"
                  "   modular synths." },
            { "QVXCurveTooltips::MainEditor", &QVXCurveTooltips::MainEditor,
              std::string ("Curve Editor\n\n"
                           "Use the curve editor to create a custom modulation signal.\n\n"
                           "When the mouse tool is selected, you can click and drag to select multiple points.\n\n"
                           "Additionally, the following key commands are available:\n\n") + bullet + " Move Off Grid: Hold down shift while dragging on a point.\n\n" + bullet + " Straighten Curve: Shift-click on a line or selection.\n\n" + bullet + " Move Segment: Command-click and drag on a line.\n\n" + bullet + " DELETE SELECTION: Press \"delete\" on your keyboard.\n\n" + bullet + " Delete Point: Double-click on an existing point." },
            { "QVXCurveTooltips::Retrigger", &QVXCurveTooltips::Retrigger,
              std::string ("MIDI Retrigger\n\n"
                           "Choose how the Curve reacts to incoming MIDI signals:\n\n") + bullet + " Off: Standard looping Curve with no retriggering.\n\n" + bullet + " Blue: Incoming MIDI notes retrigger the looping Curve.\n\n" + bullet + " Orange: Incoming MIDI notes retrigger the Curve as a \n"
                  "   one-shot envelope." },
            { "QVXCurveTooltips::Randomize", &QVXCurveTooltips::Randomize,
              std::string ("Randomize Curve\n\n"
                           "Generate different types of modulation shapes.\n\n") + lightIcon + " Right-click to select a specific randomization type.\n\n"
                  "Try changing the Curve's grid sizes to adjust how the shapes are generated.\n\n"
                  "LFO\n" + bullet + " Smooth: Shapes that are similar to sine waves.\n" + bullet + " Linear: Shapes that are similar to triangle waves.\n" + bullet + " Chaos: Complex shapes that are not always on the grid.\n\n"
                  "Sequenced\n" + bullet + " Steps: Step sequencer patterns.\n" + bullet + " Segments: A combination of steps and linear ramps.\n" + bullet + " Gates: Sequences for turning signals on and off.\n\n"
                  "Ramps\n" + bullet + " Ramp Down: Stab and downward sweeping shapes.\n" + bullet + " Ramp Up: Pumping and upward sweeping shapes." },
            { "QVXCurveTooltips::HorizontalDivs", &QVXCurveTooltips::HorizontalDivs,
              std::string ("Horizontal Grid Division\n\n"
                           "Choose how the Curve Editor is rhythmically divided:\n\n") + bullet + " Standard: Grid divisions that are divisible by two.\n\n" + bullet + " Triplet: Grid divisions that fit onto a triplet grid.\n\n" + bullet + " Odd: Grid divisions that do not fit on a standard or \n"
                  "   triplet grid." },
            { "QVXEnvelopeFollowerTooltips::Source", &QVXEnvelopeFollowerTooltips::Source,
              "Follower Source\n\n"
              "Choose which sound source(s) the envelope should follow.\n\n"
              "The Engine Out option will use the final polyphonic output of all sound sources after they are summed, but before they pass through the Effects rack.\n\n"
              "Individual sound source options can be used to create dynamic effects between modules. The Post Level options include the gain from the module's Level control, while the Pre Level options do not.\n\n"
              "A Sidechain option is also available for utilizing the plugin's sidechain input." },
            { "QVXKeyModTooltips::MPEStandardMode", &QVXKeyModTooltips::MPEStandardMode,
              std::string ("Key Mod Mode\n\n"
                           "Choose between Standard and MPE keyboard modes:\n\n") + bullet + " Standard: Classic MIDI keyboard controls, such as\n"
                  "   velocity and mod wheel.\n\n" + bullet + " MPE: All the available polyphonic expression values, such as\n"
                  "   glide and pressure\n\n"
                  "Although it is possible to use an MPE controller in Standard mode and vice versa, it is recommended that you adjust this setting to match your controller to make the most of the available controls." },
        };
        return texts;
    }

    // Joins the table's name and the entry's key the way the constant is written in code, for
    // example QVXCurveTooltips::Retrigger. The result is a trace label and also the value compared
    // with the names listed in the test for spaces before a break, so a change of format here
    // needs the same change there.
    std::string qualifiedName (const Table& table, const Entry& entry)
    {
        return std::string (table.name) + "::" + entry.key;
    }

    // Splits a text at its line breaks and drops the breaks. A text with n breaks gives n + 1
    // lines: "Bend\n\nShift" gives "Bend", "" and "Shift". A final break gives an empty last line,
    // and an empty text gives one empty line. The result therefore holds at least one line, which
    // lets callers take front() without asking first.
    std::vector<std::string> linesOf (const juce::String& text)
    {
        std::vector<std::string> lines;
        std::string line;
        // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80
        // or above, so none of them can be mistaken for a line break.
        for (const char c : bytesOf (text))
        {
            if (c == '\n')
            {
                lines.push_back (line);
                // Without this the next line would begin with the whole of the one just stored.
                line.clear();
            }
            else
            {
                line += c;
            }
        }
        // The last line has no break after it, so the loop has not stored it yet. For a text that
        // ends in a break this adds the empty remainder.
        lines.push_back (line);
        return lines;
    }

    // Tells whether the text begins with the prefix, byte for byte. compare clamps the length to
    // what the text holds, so a text shorter than the prefix simply differs and nothing is thrown.
    // That allows an opener to be passed in while it is still empty.
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    // Counts the occurrences that do not overlap: "aa" is found once in "aaa". The part must not
    // be empty, because the search moves on by its size and would stay in one place if that were
    // zero.
    int countOf (const std::string& text, const std::string& part)
    {
        int count = 0;
        // Each search resumes right behind the last hit. After a hit at the very end the start
        // position equals the text's length, which find accepts and answers with npos, so the loop
        // ends there.
        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
            ++count;
        return count;
    }

    // Measures the indent of a line in spaces: "   for preventing overs" gives 3 and a line at the
    // left edge gives 0. Only the space character counts, so a line that began with a tab would
    // measure 0.
    int leadingSpaces (const std::string& line)
    {
        // A line made of spaces alone has no other character to find; its whole length is then the
        // indent, where casting npos to int would give a meaningless number. An empty line takes
        // the same branch and gives 0.
        return (int) (line.find_first_not_of (' ') == std::string::npos ? line.size() : line.find_first_not_of (' '));
    }

    // Calls visit once for each entry of each table, in table order, which spares the tests the
    // nested loops. visit takes the table and the entry, and it must return void if it uses ASSERT
    // macros, since those return from the function they stand in. That return leaves only the
    // lambda, so one broken entry ends its own visit and the walk goes on to the next.
    template <typename Visit>
    void forEachEntry (Visit&& visit)
    {
        for (const auto& table : allTables())
            for (const auto& entry : table.entries)
            {
                // Names the entry in any failure raised inside visit, where the message itself may
                // show no more than a byte or a number. The trace ends with the loop body, so it
                // does not carry over to the next entry.
                SCOPED_TRACE (qualifiedName (table, entry));
                // Called as a plain lvalue and not forwarded, since the same visitor is needed
                // again for the next entry.
                visit (table, entry);
            }
    }
}

// Ties the shared indent constant to the width that the other tests take for granted: the spaces
// typed in fullTexts() and the 3 expected below a bullet. If the constant is changed deliberately,
// those have to change with it.
TEST (QVXTooltipTextsTest, IndentIsThreeSpaces)
{
    // The typed continuation lines of the limiter's text and every joined indent must line up.
    EXPECT_EQ (bytesOf (QVXSpecialCharacters::Indent), "   ");
}

// Compares each text in fullTexts() with its shared constant as bytes, so a changed space, break,
// quote or symbol fails even where both would look alike on screen. Rewording a tooltip that is
// listed there needs the same edit in the list.
TEST (QVXTooltipTextsTest, EveryTextGivenInFullMatchesByteForByte)
{
    // Holds addresses, not names: a row copied for a new text is caught if its label was changed
    // but its pointer was not.
    std::set<const juce::String*> seen;
    for (const auto& fullText : fullTexts())
    {
        SCOPED_TRACE (fullText.name);
        // second is false when the address was already in the set. The check is not fatal, so the
        // wording is still compared afterwards.
        EXPECT_TRUE (seen.insert (fullText.text).second) << "listed twice";
        EXPECT_EQ (bytesOf (*fullText.text), fullText.expected);
    }
}

// Guards the tables that the layout tests walk. The number of entries must match the figure each
// table carries, keys are unique within their table, and objects and texts are unique across all
// tables. Without this a dropped entry would simply not be visited by forEachEntry, and the layout
// tests would pass all the same.
TEST (QVXTooltipTextsTest, EveryTableHoldsItsKeysEachWithATextOfItsOwn)
{
    // Lives outside the table loop, so a constant listed in two different tables is caught as well
    // as one listed twice in the same table.
    std::set<const juce::String*> objects;
    // Compares content where the set above compares addresses: two separate constants with the
    // same bytes collide here although they are different objects.
    std::set<std::string> texts;
    int total = 0;
    for (const auto& table : allTables())
    {
        SCOPED_TRACE (table.name);
        // The table carries its own figure for how many entries it should have, so a mismatch
        // means that one of the two was changed without the other. Not fatal, so the entries are
        // still checked one by one.
        EXPECT_EQ ((int) table.entries.size(), table.keyCount);
        // Made anew for each table, because a key has to be unique only there:
        // QVXMorphingLFOTooltips and QVXCurveTooltips both have a Randomize.
        std::set<std::string> keys;
        for (const auto& entry : table.entries)
        {
            EXPECT_TRUE (keys.insert (entry.key).second) << entry.key;
            // Catches two keys that point at the same constant, such as a copied row in which only
            // the key was changed. That row fails the text check below too; a failure there alone
            // means two constants with equal wording.
            EXPECT_TRUE (objects.insert (entry.text).second) << entry.key;
            // A text copied under a second key is a slip: every control says something of its own.
            EXPECT_TRUE (texts.insert (bytesOf (*entry.text)).second) << entry.key << " repeats another text";
        }
        total += (int) table.entries.size();
    }
    // A table left out of allTables() would go unseen by the tests that walk it, so the number of
    // tables is fixed along with the number of entries.
    EXPECT_EQ (allTables().size(), 22u);
    // The sum is 390. Its first part, 46, is also the number that
    // NoModuleTableRepeatsATextOfThePhaserWindow expects from the phaser window's tables. A text
    // added to one of those tables therefore changes the figure in both tests, besides the table's
    // keyCount.
    EXPECT_EQ (total, 46 + 125 + 219);
}

// Checks the shape that an entry's form promises, then the rules common to all forms. The form
// selects the branch, and the title adds an exact first line where the table gives one. The form
// is taken from the table and not worked out from the text, so a tooltip that gains or loses its
// body needs its form changed as well.
TEST (QVXTooltipTextsTest, EveryEntryIsATitleAnEmptyLineAndABodyExceptTheNamedForms)
{
    forEachEntry ([] (const Table&, const Entry& entry)
    {
        // The text is kept in two shapes: the whole bytes for rules about its end and about breaks
        // in a row, and the lines for rules about title and body.
        const auto bytes = bytesOf (*entry.text);
        const auto lines = linesOf (*entry.text);
        // An empty text ends its visit here. linesOf would still return one line for it, but that
        // line would have no last byte for the checks below to read.
        ASSERT_FALSE (bytes.empty());
        const auto& first = lines.front();

        // A null title means that the table does not fix the first line; the entry is then held to
        // the rules of its form alone.
        if (entry.title != nullptr)
        {
            // Compares the whole first line, so a title with an added word or a space at its end
            // fails too.
            EXPECT_EQ (first, entry.title);
        }

        // There is no default branch, so compilers that warn about unhandled enumerators point
        // here when a form is added. Until it has a case of its own, an entry of that form would
        // meet only the checks before and after the switch.
        switch (entry.form)
        {
            // A bare label such as "Drop Root": one line, no body, and no full stop at its end.
            case Form::TitleOnly:
                EXPECT_EQ (lines.size(), 1u);
                EXPECT_NE (first.back(), '.');
                break;

            // One paragraph without a title or a break, such as the Chorus description. Its full
            // stop is what sets it apart from a bare label, which must not have one.
            case Form::Untitled:
                EXPECT_EQ (lines.size(), 1u);
                EXPECT_EQ (first.back(), '.');
                // Counted in bytes. The bound is twice the 40 that a title may have below, so a
                // valid title entered under this form cannot pass.
                EXPECT_GT (first.size(), 80u) << "a description is a paragraph, not a title";
                break;

            case Form::Titled:
            {
                // Fatal, because lines[1] and lines[2] are read below. The shortest valid text has
                // exactly three lines: "LFO Rate\n\nAdjust the LFO Rate." splits into title, empty
                // line and body.
                ASSERT_GE (lines.size(), 3u);
                EXPECT_FALSE (first.empty());
                EXPECT_NE (first.front(), ' ');
                EXPECT_NE (first.back(), ' ');
                EXPECT_NE (first.back(), '.') << "a title is no sentence";
                // Counts bytes and not characters, so a symbol outside ASCII would use up more
                // than one of the 40.
                EXPECT_LE (first.size(), 40u);
                // Together with the next two checks this sets the gap at exactly one empty line:
                // the second line is empty, the third is not, and the body begins at the left
                // edge, not with an indent.
                EXPECT_TRUE (lines[1].empty());
                EXPECT_FALSE (lines[2].empty());
                EXPECT_NE (lines[2].front(), ' ');

                // Ends with a full sentence; the one final line break is the modulation slider's.
                const auto last = bytes.back() == '\n' ? bytes[bytes.size() - 2] : bytes.back();
                // last looks past a single final break, so the modulation slider's text, which
                // ends in ".\n", is judged by its full stop. With two breaks at the end, last
                // would be a break itself and the check would fail. The exclamation mark is needed
                // for the Filter Amp Mod text, which ends in "with the Cutoff!".
                EXPECT_TRUE (last == '.' || last == '!') << "ends with '" << last << "'";
                break;
            }
        }

        // Three breaks in a row would show as two empty lines. The rule stands after the switch
        // and so holds for each form.
        EXPECT_EQ (bytes.find ("\n\n\n"), std::string::npos) << "paragraphs are separated by one empty line";
        // The layout is built from spaces and "\n" alone. A tab would have no fixed width beside
        // the typed indents, and a carriage return, as in a Windows line ending, would stay
        // attached to the end of its line in linesOf.
        EXPECT_EQ (bytes.find_first_of ("\t\r"), std::string::npos);
    });
}

// Holds the irregular white space in place from both sides: a text outside the list must not gain
// a space before a break, and a listed one must not lose all of its own. The spaces are part of
// the stored wording, so they are pinned here and not trimmed before comparing.
TEST (QVXTooltipTextsTest, OnlyTheNamedTextsEndWithALineBreakOrKeepASpaceBeforeOne)
{
    // The names are written as qualifiedName builds them. A text that gets its first space before
    // a break has to be entered here, and one that loses its last has to be struck out. In
    // CompressorDepth, for example, the space stands after "across all bands.".
    const std::set<std::string> withSpaceBeforeBreak {
        "QVXSharedEffectTooltips::SoftClipLimiterButton", "QVXSimpleEffectTooltips::CompressorDepth",
        "QVXZorrelTooltips::LimiterActive", "QVXZorrelTooltips::StereoRoutingMode",
        "QVXZorrelTooltips::RandomizeParameters", "QVXZorrelTooltips::DelaySync", "QVXZorrelTooltips::FeedbackAmount",
        "QVXZorrelTooltips::FilterRouting", "QVXZorrelTooltips::FilterType", "QVXZorrelTooltips::CutoffRange",
        "QVXWavetableTooltips::ImportWithPitchTextEditor", "QVXChordGenTooltips::ChordPreset",
        "QVXCurveTooltips::Retrigger", "QVXCurveTooltips::HorizontalDivs"
    };

    // Filled during the walk and compared once at the end. Both sides are sorted sets, so the
    // order of the tables has no effect on the result.
    std::set<std::string> found;
    // Captures by reference, because the visits have to add to the one set above.
    forEachEntry ([&] (const Table& table, const Entry& entry)
    {
        const auto bytes = bytesOf (*entry.text);
        // A single hit is enough to enter the text, and how many such spaces it holds is not
        // counted here. A line made of spaces alone would be caught by the same search.
        if (bytes.find (" \n") != std::string::npos)
            found.insert (qualifiedName (table, entry));

        // This check and the two after it allow no exception: a text may neither begin nor end
        // with a space, nor begin with a break.
        EXPECT_NE (bytes.front(), ' ');
        EXPECT_NE (bytes.front(), '\n');
        EXPECT_NE (bytes.back(), ' ');
        // The exception is tied to the address of the constant, so it covers this one object and
        // no other text with a similar ending.
        if (entry.text != &QVXSharedModTooltips::ModSliderDepth)
        {
            EXPECT_NE (bytes.back(), '\n');
        }
    });

    // Equality works in both directions, so a name missing from the list and a name left in it by
    // mistake both fail. gtest prints the two sets, which shows the name that differs.
    EXPECT_EQ (found, withSpaceBeforeBreak);
    // The walk only excuses this text from the rule. This line demands the break, so removing it
    // fails as well.
    EXPECT_EQ (bytesOf (QVXSharedModTooltips::ModSliderDepth).back(), '\n');

    // The limiter keeps its two spaces, after "useful" and after "more".
    const auto limiter = bytesOf (QVXSharedEffectTooltips::SoftClipLimiterButton);
    // The three counts belong together: two spaces in all and one after each of the two words, so
    // 1 + 1 = 2 leaves no room for a third place elsewhere in the text.
    EXPECT_EQ (countOf (limiter, " \n"), 2);
    EXPECT_EQ (countOf (limiter, "useful \n"), 1);
    EXPECT_EQ (countOf (limiter, "more \n"), 1);
}

// Takes each line through three steps. Its bytes must be printable ASCII or belong to a known
// symbol. A bullet, warning or hint symbol must open the line and be followed by one space. An
// indented line must continue a bullet item or a hint by the right width, and opener remembers
// across the lines which of the two it belongs to.
TEST (QVXTooltipTextsTest, SymbolsOpenTheirLinesAndContinuationsAreIndented)
{
    // Hint lines whose continuation is typed wider than the three-space indent.
    const std::map<const juce::String*, int> hintIndent {
        { &QVXZorrelTooltips::RandomizeParameters, 5 }, { &QVXZorrelTooltips::DelaySync, 4 },
        { &QVXZorrelTooltips::FeedbackAmount, 4 }, { &QVXZorrelTooltips::FilterAmpMod, 4 }
    };
    // Lists the strings beyond printable ASCII that a text may contain. The first three mark the
    // start of a line and are checked again below, while the degree, plus-minus and arrow strings
    // may stand within one. A new symbol has to be added here before a table entry can use it.
    const std::vector<std::string> allowedSymbols { bullet, warningIcon, lightIcon, degrees, plusMinus, rightLongArrow };

    // The captured map and list are only read. opener is local to the visit, so no item runs on
    // from one entry into the next.
    forEachEntry ([&] (const Table&, const Entry& entry)
    {
        const auto lines = linesOf (*entry.text);
        // Starts out empty, so an indented line with nothing above it belongs to neither a hint
        // nor a bullet and is reported.
        std::string opener;   // the last unindented line with text: what an indented line continues

        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            SCOPED_TRACE (testing::Message() << "line " << i << ": " << line);

            // Printable ASCII or one of the symbol strings, nothing else.
            for (size_t at = 0; at < line.size();)
            {
                // The cast reads the byte as 0 to 255 whether char is signed or not. Bytes of a
                // multi-byte UTF-8 character are 0x80 or above and so fail the upper bound, as
                // does the control character 0x7f, and they go on to the symbol search.
                if ((unsigned char) line[at] >= 0x20 && (unsigned char) line[at] < 0x7f)
                {
                    // The loop header has no step of its own, because the step varies: one for an
                    // ASCII byte, the full length for a symbol.
                    ++at;
                    continue;
                }
                bool known = false;
                for (const auto& symbol : allowedSymbols)
                    if (line.compare (at, symbol.size(), symbol) == 0)
                    {
                        // Skips the whole symbol at once, so the next round begins at the first
                        // byte of a character and not in the middle of one.
                        at += symbol.size();
                        known = true;
                        // Leaves after the first match, because the position has moved and the
                        // remaining symbols would otherwise be tried against the text that
                        // follows.
                        break;
                    }
                // Has to be fatal: when nothing matched, the position has not moved, and with a
                // mere EXPECT the loop would test the same byte without end. The return ends this
                // entry's visit, so its later lines are not checked until the byte is accepted.
                ASSERT_TRUE (known) << "unexpected byte at " << at;
            }

            // A bullet, warning or hint symbol opens its line and is followed by one space and a word.
            for (const auto& symbol : { bullet, warningIcon, lightIcon })
            {
                // Finds the first occurrence in the line; the count of one required below makes it
                // the only one.
                const auto at = line.find (symbol);
                if (at == std::string::npos)
                    continue;
                // Since each of these three symbols has to stand at position 0, a line can carry
                // just one of them.
                EXPECT_EQ (at, 0u);
                EXPECT_EQ (countOf (line, symbol), 1);
                // Fatal, because the next two checks read the byte right after the symbol and the
                // one after that, and both have to exist.
                ASSERT_GT (line.size(), symbol.size() + 1);
                EXPECT_EQ (line[symbol.size()], ' ');
                // With the check above this means exactly one space: in a line such as the
                // limiter's "Off:" item, the byte after the bullet is a space and the next is 'O'.
                EXPECT_NE (line[symbol.size() + 1], ' ');
            }

            const auto indent = leadingSpaces (line);
            // Skips an empty line without touching opener, so an item can go on after a gap. In
            // the Filter Routing text the indented line "Pre is ideal for more distorted effects."
            // comes after an empty line and still belongs to the "Pre:" bullet.
            if (line.empty())
                continue;
            if (indent == 0)
            {
                // Any line at the left edge becomes the owner of the indented lines after it, with
                // or without a symbol. Plain text therefore closes the item before it, and an
                // indented line straight after plain text fails below.
                opener = line;
                continue;
            }

            // An indented line continues a bullet item by three spaces, or a hint by its typed indent.
            if (startsWith (opener, lightIcon))
            {
                // Fatal, because at() on the next line throws for a key that is not in the map. A
                // text whose hint runs on over an indented line has to be entered in hintIndent
                // with its width.
                ASSERT_EQ (hintIndent.count (entry.text), 1u) << "indented hint line";
                // The width applies to the hint alone. In the DelaySync text the lines below the
                // bullets are indented by 3 and those below the closing hint by 4; opener decides
                // which branch a line takes.
                EXPECT_EQ (indent, hintIndent.at (entry.text));
            }
            else
            {
                // Neither a warning nor a plain paragraph may have indented lines, so a bullet is
                // the one owner accepted in this branch.
                EXPECT_TRUE (startsWith (opener, bullet)) << "indented line outside a bullet item";
                // The same width that IndentIsThreeSpaces requires of the shared indent constant.
                EXPECT_EQ (indent, 3);
            }
            // The search starts behind the indent, which holds double spaces itself. Only indented
            // lines get this far; two spaces further on would suggest an indent joined to a line
            // without a break before it. The single space that some lines keep at their end
            // passes.
            EXPECT_EQ (line.find ("  ", (size_t) indent), std::string::npos) << "no indent inside a line";
        }
    });
}

// Compares texts that have to change together by deriving one from the other, without spelling the
// wording out again. If one of a pair is reworded alone, a check here fails even when its row in
// fullTexts() was updated to match.
TEST (QVXTooltipTextsTest, RelatedEntriesDifferOnlyWhereTheyShould)
{
    // Returns the text from its first break onward, the break included: "Output Limiter\n\nEnable
    // ..." becomes "\n\nEnable ...". The text must contain a break, since substr throws when it is
    // given npos.
    const auto firstLineCut = [] (const juce::String& text) { return bytesOf (text).substr (bytesOf (text).find ('\n')); };

    // The distortion panel's limiter is the shared limiter under another title.
    EXPECT_EQ (firstLineCut (QVXZorrelTooltips::LimiterActive), firstLineCut (QVXSharedEffectTooltips::SoftClipLimiterButton));
    // The comparison above leaves out the first lines, so the two titles are checked on their own.
    // The breaks in each prefix make it stand for the whole title and not just for its beginning.
    EXPECT_TRUE (startsWith (bytesOf (QVXZorrelTooltips::LimiterActive), "Output Limiter\n\n"));
    EXPECT_TRUE (startsWith (bytesOf (QVXSharedEffectTooltips::SoftClipLimiterButton), "Soft Clip Limiter\n\n"));

    // The two distortion types differ in their titles and in "top" against "bottom".
    auto negative = bytesOf (QVXZorrelTooltips::NegativeDistortionType);
    // Stays as it is and serves as the target, while the copy of the negative text is turned into
    // it step by step.
    const auto positive = bytesOf (QVXZorrelTooltips::PositiveDistortionType);
    // Fatal, because the next line overwrites the first eight bytes without looking at them;
    // "Negative" is eight letters long.
    ASSERT_TRUE (startsWith (negative, "Negative"));
    negative.replace (0, 8, "Positive");
    // Searches for "bottom part" to find the place but replaces only the six letters of "bottom":
    // "the bottom part of the waveform" becomes "the top part of the waveform". If the phrase were
    // gone, find would return npos and replace would throw, which ends the test as failed.
    negative.replace (negative.find ("bottom part"), 6, "top");
    // Holds only if those two words are the whole difference, so the descriptions of the
    // distortion types must read the same in both texts.
    EXPECT_EQ (negative, positive);

    // The sampler's modulation type is the whole general text with its note appended.
    EXPECT_EQ (bytesOf (QVXAMFMTooltips::TypeSampler),
               bytesOf (QVXAMFMTooltips::Type) + "\n\nNote that the sampler does not support\nAM/FM when in Flex mode.");

    // This text is joined from many pieces, so its symbols are counted: the degree sign stands
    // after 0, 180 and 90, the plus-minus sign only before 180.
    const auto offset = bytesOf (QVXSharedEffectTooltips::ModStereoOffset);
    EXPECT_EQ (countOf (offset, degrees), 3);
    EXPECT_EQ (countOf (offset, plusMinus), 1);

    // Goes over the addresses of the two texts, so the strings themselves are not copied into the
    // list.
    for (const auto* text : { &QVXGlobalTooltips::RandomPreset, &QVXGlobalTooltips::RandomSubPreset })
    {
        const auto bytes = bytesOf (*text);
        // The two counts work as a pair: the first allows one warning symbol in the text, and the
        // second shows that a space follows it. Either one alone would leave the other point open.
        EXPECT_EQ (countOf (bytes, warningIcon), 1);
        EXPECT_EQ (countOf (bytes, warningIcon + " "), 1);
    }

    // The Spread knob's entry is titled for the spread, the Stereo knob's for the stereo offset.
    EXPECT_TRUE (startsWith (bytesOf (QVXTovrenTooltips::CenterSpread), "Center Spread\n\n"));
    // The breaks matter here: "Stereo" alone would also accept the title "Stereo Offset", which
    // belongs to ModStereoOffset.
    EXPECT_TRUE (startsWith (bytesOf (QVXTovrenTooltips::StereoAmount), "Stereo\n\n"));
}

// Works in two passes: it first collects the texts of the phaser window's tables, then looks up
// the entries of the remaining tables among them. Collecting first makes the result independent of
// the order in which allTables() lists the tables.
TEST (QVXTooltipTextsTest, NoModuleTableRepeatsATextOfThePhaserWindow)
{
    // Holds contents and not addresses, as the question is whether wording is repeated, which two
    // separate constants can do as well.
    std::set<std::string> windowTexts;
    for (const auto& table : allTables())
        if (isPhaserWindowTable (table))
            for (const auto& entry : table.entries)
                windowTexts.insert (bytesOf (*entry.text));
    // Fatal, since with an empty set the walk below would pass without having compared anything.
    // The set drops duplicates, so 46 also means that the window's own texts all differ from one
    // another.
    ASSERT_EQ (windowTexts.size(), 46u);

    forEachEntry ([&] (const Table& table, const Entry& entry)
    {
        // The window's own tables are passed over, because each of their texts would find itself
        // in the set.
        if (! isPhaserWindowTable (table))
        {
            // Looks up the text as a whole. Entries on the two sides may share a title or a
            // sentence, as long as they differ in at least one byte.
            EXPECT_EQ (windowTexts.count (bytesOf (*entry.text)), 0u);
        }
    });
}
