/*
 * Supplies the help texts for the controls of the effect modules, split into one namespace for the
 * simple effects and one for Zorrel. A control's text is a title line, a blank line and then the
 * body; the eight constants ending in Description are one paragraph without a title. No text reads
 * another one, so their order inside a namespace is free. Several do quote another control's title
 * or option names as plain words, which the compiler cannot check, so a renamed title has to be
 * searched for in the whole file. They are built at load in an order unspecified against other
 * source units, so static initialisers elsewhere must not read them.
 */
#include "framework/constants/QVXEffectModuleTooltips.h"

#include "framework/constants/QVXSpecialCharacters.h"

// Texts holding a symbol are joined from their pieces here, at load. The symbols are inline variables
// included above these definitions, so each is built before the first text that uses it.

namespace QVXSimpleEffectTooltips
{
    // Adjacent literals are merged by the compiler into one before the constructor sees them, so
    // splitting the source line adds nothing to the text; the line breaks come from \n alone. Keep
    // the literals plain ASCII: juce::String's constructor from const char* expects that and
    // asserts on higher bytes in debug builds, which is why symbols are joined in from
    // QVXSpecialCharacters. This text and the next four say "the effect" and name no particular
    // one, so they fit any module.
    const juce::String InputGain { "Input Gain\n\n"
                                   "Adjust the level of the signal going into the effect." };

    // QVXZorrelTooltips has an OutputGain too, with a different text. The same goes for
    // FilterCutoff, FilterMorph and FilterSpread, so code that opens both namespaces with
    // using-directives must still qualify these four names or the lookup is ambiguous.
    const juce::String OutputGain { "Output Gain\n\n"
                                    "Adjust the level of the signal coming out of the effect." };

    // The last paragraph fixes the direction of the scale: 0% is fully dry and 100% fully wet. A
    // control that ran the other way could not share this text.
    const juce::String Mix { "Effect Mix\n\n"
                             "Adjust the balance between the dry (unprocessed) signal and the wet (processed) signal.\n\n"
                             "At 0%, only the dry signal passes through. At 100%, only the wet signal is heard." };

    // "When active" refers to the bypass and not to the effect: switched on means unprocessed
    // sound. EqFilterBypass, FeedbackBypass and FilterBypass use the same polarity, while names
    // ending in Active describe switches that turn something on.
    const juce::String Bypass { "Effect Bypass\n\n"
                                "When active, the effect is bypassed and the signal passes through unprocessed." };

    // The explicit juce::String in front makes the whole chain a string join, evaluated left to
    // right; two bare literals cannot be added with +. Each bullet ends in one \n except the last,
    // so the text has no empty line at its end: title, blank, sentence, blank and six bullets make
    // 10 lines. A bullet added at the end needs a \n put on the one before it.
    const juce::String SettingsDropdown {
        juce::String ("Effect Dropdown\n\n"
                      "View key effect slot options and load or save presets.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Factory: Browse factory presets created by our team.\n"
        + QVXSpecialCharacters::BulletPoint + " User: Access the Default preset and other presets you have saved.\n"
        + QVXSpecialCharacters::BulletPoint + " Save Preset: Save the current settings as a new preset.\n"
        + QVXSpecialCharacters::BulletPoint + " Show Presets: Reveal the effect's preset folder on your computer.\n"
        + QVXSpecialCharacters::BulletPoint + " Swap Effect: Replace the current effect with another effect type.\n"
        + QVXSpecialCharacters::BulletPoint + " Remove Effect: Delete the loaded effect, clearing its settings."
    };

    // Like the other Description texts this has no title and no line break, so it wraps only where
    // the display wraps it. The voice limit of 4 is written out here and again in
    // ChorusVoiceCount; change both together.
    const juce::String ChorusDescription { "Chorus creates lush unison effects by layering up to 4 time and pitch-modulated copies of the input, mimicking multi-voice ensembles to add density and stereo width. It ranges from smooth and natural to over-the-top detuned feedback." };

    const juce::String ChorusVoiceCount { "Voices\n\n"
                                          "Set the number of time and pitch-modulated copies of the input, from 1 to 4.\n\n"
                                          "More voices create a denser ensemble." };

    // The title carries the control's label, Size, while the body explains it as delay time. No
    // milliseconds are quoted, so the text stays true if the range of the control changes.
    const juce::String ChorusSizeNorm { "Size\n\n"
                                        "Adjust the delay time of the chorus voices.\n\n"
                                        "Short times produce a tight shimmer, while longer times create deeper detuning." };

    // The title "Feedback" also heads DelayFeedbackNorm and ShifterFeedback, but the bodies differ
    // because feedback sounds different in each effect. Searching for the title alone finds
    // several texts, so check the constant's name before editing.
    const juce::String ChorusFeedbackNorm { "Feedback\n\n"
                                            "Adjust how much of the chorus output is fed back into the voices.\n\n"
                                            "Higher values add metallic resonance for over-the-top detuned effects." };

    // Names both ends of the scale, mono at 0% and the full field at 100%. DelayWidth makes no
    // such promise, so the two are not interchangeable.
    const juce::String ChorusWidth { "Width\n\n"
                                     "Set the stereo spread of the chorus voices.\n\n"
                                     "At 0%, the chorus is mono. At 100%, the voices spread across the full stereo field." };

    const juce::String ChorusRate { "Rate\n\n"
                                    "Adjust the speed of the modulation applied to the chorus voices." };

    // The closing words about a filter on the crushed signal refer to the controls explained in
    // CrushFilterFrequency and CrushFilterBandWidth. The filter is described as acting on the
    // crushed signal, not on the whole output, and all three texts have to agree on that.
    const juce::String DistortionDescription { "Distortion adds harmonics and grit to the input, from gentle warmth to heavy saturation. Drive, bit crushing, and bias shape its character, while a filter on the crushed signal tames or focuses the result." };

    const juce::String DriveDb { "Drive\n\n"
                                 "Adjust the gain driving the distortion, in dB.\n\n"
                                 "Higher values produce more harmonics and saturation." };

    // One control stands for two reductions here, bit depth and sample rate. In Zorrel's
    // distortion type texts these are two separate options, so the wording cannot be carried over.
    const juce::String CrushNorm { "Crush\n\n"
                                   "Adjust the amount of bit depth and sample rate reduction applied to the signal." };

    // A curve that treats both signs alike adds odd harmonics; shifting the signal first breaks
    // that symmetry and brings in even ones. With clipping at -1 and +1 and a shift of 0.5, an
    // input of +0.8 becomes 1.3 and is cut to 1, while -0.8 becomes -0.3 and passes untouched.
    const juce::String BiasNorm { "Bias\n\n"
                                  "Shift the signal before it is distorted, making the distortion asymmetric.\n\n"
                                  "This adds even harmonics and a grittier character." };

    const juce::String Tone { "Tone\n\n"
                              "Adjust the brightness of the distorted signal." };

    // Frequency and bandwidth texts come in pairs, here and for the delay and reverb filters: the
    // first names the center, the second how much around it gets through. "Center" fits a filter
    // with a pass band; a plain low-pass would need "cutoff" instead.
    const juce::String CrushFilterFrequency { "Crush Filter Frequency\n\n"
                                              "Set the center frequency of the filter applied to the crushed signal." };

    const juce::String CrushFilterBandWidth { "Crush Filter Bandwidth\n\n"
                                              "Set how wide a range of frequencies the crush filter lets through." };

    const juce::String DelayDescription { "Delay repeats the input after a set time, free or synced to the BPM. Feedback creates trailing echoes, a filter shapes their tone, and ducking keeps them clear of the dry signal while it plays." };

    const juce::String DelayTime { "Delay Time\n\n"
                                   "Set the time between the input and its first echo." };

    // In the BPM mode a setting means a note length, so its time moves with the tempo: a quarter
    // note lasts 60000 / 120 = 500 ms at 120 BPM and 60000 / 90, about 667 ms, at 90 BPM. In the
    // free mode the milliseconds stay put. The body quotes the title of DelayTime.
    const juce::String DelayTimeMapping { "Delay Time Mode\n\n"
                                          "Choose whether Delay Time is set freely in milliseconds or as a division of the current BPM." };

    const juce::String DelayFeedbackNorm { "Feedback\n\n"
                                           "Adjust how much of the delayed signal is fed back into the delay.\n\n"
                                           "Higher values produce longer trails of echoes." };

    const juce::String DelayWidth { "Width\n\n"
                                    "Set the stereo spread of the echoes." };

    const juce::String DelayFilterFrequency { "Filter Frequency\n\n"
                                              "Set the center frequency of the filter applied to the echoes." };

    // The last sentence holds because a filter in the feedback path acts again on a signal that it
    // has already filtered. It would be untrue for a filter placed once after the delay, so keep
    // the sentence tied to that routing.
    const juce::String DelayFilterBandWidth { "Filter Bandwidth\n\n"
                                              "Set how wide a range of frequencies the echo filter lets through.\n\n"
                                              "Narrow settings make each repeat thinner." };

    // ReverbDuckDepth is the same text with "the reverb" in place of "the delayed signal". Edit
    // the two together so that the same control reads alike in both effects. 0% is the value that
    // switches ducking off.
    const juce::String DelayDuckDepth { "Ducking Depth\n\n"
                                        "Adjust how much ducking is applied to the delayed signal.\n\n"
                                        "0% results in no ducking." };

    // Describes the recovery alone, the time back to full level once the input is quiet, and says
    // nothing of how fast the level drops. ReverbDuckTime follows the same wording.
    const juce::String DelayDuckTime { "Ducking Time\n\n"
                                       "Set how quickly the delayed signal returns to its full level after the input falls quiet." };

    const juce::String ShifterDescription { "Shifter moves the frequencies of the input with frequency shifting, ring modulation, or amplitude modulation, producing anything from subtle barber-pole phasing to metallic, inharmonic tones." };

    // The literals without a + between them are one operand, so a bullet and its continuation
    // lines form a single piece. Their \n are fixed breaks and the three leading spaces line the
    // text up behind the bullet; after a change of wording, move the breaks by hand. Freq Shift
    // takes 5 lines, Ring Mod and Amp Mod 6 each, with a blank line between the modes. The names
    // Freq Shift, Ring Mod and Amp Mod are the vocabulary of the other shifter texts.
    const juce::String ShifterMode {
        juce::String ("Shift Mode\n\n"
                      "Selects the type of processing applied to the signal.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Freq Shift: Applies linear frequency shifting to the signal. At higher\n"
                                              "   shift amounts, it moves the sound up or down in frequency and\n"
                                              "   alters harmonic relationships, often producing inharmonic results.\n"
                                              "   At lower amounts, mixing with the dry signal can create\n"
                                              "   barber-pole phasing.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Ring Mod: Multiplies the input signal by a sine oscillator, generating\n"
                                              "   sidebands above and below the original frequencies. At higher\n"
                                              "   frequencies, this produces complex, often inharmonic tones useful\n"
                                              "   for metallic or bell-like effects. At lower frequencies, it can produce\n"
                                              "   tremolo or auto-panning, though amplitude modulation is often\n"
                                              "   better suited for these tasks.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Amp Mod: Modulates the signal's amplitude with an internal\n"
                                              "   oscillator, generating sidebands above and below the original\n"
                                              "   frequencies while preserving more of the original input than ring\n"
                                              "   modulation. At higher frequencies, it produces rich harmonic\n"
                                              "   effects. At lower frequencies, it can create tremolo or\n"
                                              "   auto-panning."
    };

    // One text covers two meanings, depending on the mode. As a shift of 30 Hz it moves partials
    // at 100, 200 and 300 Hz to 130, 230 and 330 Hz, which are no longer multiples of one base,
    // hence the inharmonic sound. As a 30 Hz ring modulator on a 200 Hz tone it gives 170 and 230
    // Hz, the difference and the sum.
    const juce::String ShifterFrequency { "Shift Frequency\n\n"
                                          "Set the amount of frequency shift, or the frequency of the internal oscillator in the modulation modes." };

    // The free unit is Hz here and not milliseconds as in DelayTimeMapping, since this control
    // sets a frequency and not a time. The body quotes the title of ShifterFrequency.
    const juce::String ShifterFrequencyMapping { "Frequency Mode\n\n"
                                                 "Choose whether Shift Frequency is set freely in Hz or as a division of the current BPM." };

    // The offsets add up with the passes: with a shift of 30 Hz, a 100 Hz tone returns at 130,
    // then 160, then 190 Hz. That is why the result climbs or falls instead of repeating like an
    // echo.
    const juce::String ShifterFeedback { "Feedback\n\n"
                                         "Adjust how much of the shifted signal is fed back into the shifter.\n\n"
                                         "Each pass through the feedback shifts the signal further, creating cascading, spiraling effects." };

    const juce::String ShifterFM { "FM Amount\n\n"
                                   "Adjust the amount of frequency modulation applied to the shifter's oscillator, adding rougher and more complex sidebands." };

    // "Amp Mod" is the option name from ShifterMode, repeated as plain text; rename it in both
    // places. An offset between the channels makes one side loud while the other is soft, which is
    // heard as panning.
    const juce::String ShifterPhase { "Stereo Phase\n\n"
                                      "Set the phase offset between the left and right oscillators.\n\n"
                                      "An offset creates stereo movement, such as auto-panning in Amp Mod mode." };

    // The limit of 3 bands is written here and again as the last option of
    // CompressorNumberOfBands, so a change to the number of bands touches both.
    const juce::String CompressorDescription { "Compressor is a flexible dynamics processor for single or multi-band operation. With up to 3 bands of upward and downward compression, it provides precise control across the spectrum, from subtle enhancement to over-the-top effects." };

    const juce::String CompressorAttackSec { "Attack\n\n"
                                             "Set how quickly the compressor responds when the signal rises." };

    const juce::String CompressorReleaseSec { "Release\n\n"
                                              "Set how quickly the compressor recovers when the signal falls." };

    // This is the one text that quotes a percentage above 100, so it fits a control whose scale
    // runs to 200%. Depth is described as a common factor over the per-band settings, not as a
    // replacement for them.
    const juce::String CompressorDepth { "Depth\n\n"
                                         "Scales the intensity of compression across all bands. \n\n"
                                         "0% applies no compression; 200% exaggerates the per-band settings. This can be thought of as increasing or decreasing the ratio of all compressors at the same time." };

    // The plural is deliberate, as one text serves however many split points there are: n bands
    // need n - 1 crossovers, so none for 1-Band, one for 2-Band and two for 3-Band.
    const juce::String CompressorCrossover { "Crossover\n\n"
                                             "Set the frequencies at which the signal is split into bands." };

    // "This band" keeps the text free of a band's name, so the same constant can serve the low,
    // mid and high band. CompressorBandGain is worded the same way.
    const juce::String CompressorBand { "Compression Band\n\n"
                                        "Adjust the thresholds of this band's upward and downward compression." };

    const juce::String CompressorBandGain { "Band Gain\n\n"
                                            "Adjust the output level of this band after compression." };

    // Built like SettingsDropdown, with a single \n between the options and none after the last.
    // The option names have to match those shown in the selector, since the reader finds the
    // explanation by them.
    const juce::String CompressorNumberOfBands {
        juce::String ("Bands\n\n"
                      "Selects the number of compression bands.\n\n")
        + QVXSpecialCharacters::BulletPoint + " 1-Band: Traditional full-spectrum compression.\n"
        + QVXSpecialCharacters::BulletPoint + " 2-Band: Splits the signal into low and high bands.\n"
        + QVXSpecialCharacters::BulletPoint + " 3-Band: Splits the signal into low, mid, and high bands."
    };

    const juce::String EqDescription { "Equalizer shapes the tone of the input with a set of filter bands, each with its own type, frequency, Q, and gain. Solo a band to hear exactly which frequencies it affects." };

    // The equalizer's per-band texts speak of "the selected band", because one set of controls is
    // described for whichever band is selected. Solo changes what is heard and is described as an
    // aid for finding a band's range, not as a processing setting.
    const juce::String EqSoloModeActive { "Solo Mode\n\n"
                                          "When active, only the frequencies around the selected band are heard, making it easier to find what the band affects." };

    // "Narrows" is about the width of the band. In the terms of EqFilterQ, where higher values
    // affect a narrower range, the Q figure goes up as the gain does.
    const juce::String EqAdaptiveQActive { "Adaptive Q\n\n"
                                           "When active, the Q of a band narrows as its gain increases, keeping large boosts and cuts focused." };

    // Covers one band, whereas Bypass above covers the whole effect. Both can apply to the
    // equalizer, so the title says "Band Bypass" to keep them apart.
    const juce::String EqFilterBypass { "Band Bypass\n\n"
                                        "When active, the selected band is bypassed and has no effect on the signal." };

    const juce::String EqFilterType { "Filter Type\n\n"
                                      "Choose the shape of the selected band, such as bell, shelf, or cut." };

    // "Center or corner" covers the filter shapes of EqFilterType in one text: a bell has a
    // center, while a shelf or cut has a corner where its slope begins.
    const juce::String EqFilterFreq { "Frequency\n\n"
                                      "Set the center or corner frequency of the selected band." };

    // Q is the center frequency divided by the bandwidth, so the number and the width run in
    // opposite directions: at 1000 Hz, a Q of 2 spans 500 Hz and a Q of 4 spans 250 Hz. The second
    // sentence is there because readers tend to expect a larger width from a larger value.
    const juce::String EqFilterQ { "Q\n\n"
                                   "Set the width of the selected band.\n\n"
                                   "Higher values affect a narrower range of frequencies." };

    const juce::String EqFilterGain { "Gain\n\n"
                                      "Adjust how much the selected band boosts or cuts, in dB." };

    const juce::String ReverbDescription { "Reverb places the input in a simulated space, from small rooms to vast halls. Size, decay, and modulation shape the space, a filter sets its tone, and ducking keeps the tail clear of the dry signal." };

    const juce::String ReverbFilterFrequency { "Filter Frequency\n\n"
                                               "Set the center frequency of the filter applied to the reverb." };

    // The title is "Filter Width" here but "Filter Bandwidth" for the delay, although the bodies
    // explain the same thing. The title follows this effect's own label, so do not merge the two
    // constants.
    const juce::String ReverbFilterWidth { "Filter Width\n\n"
                                           "Set how wide a range of frequencies the reverb filter lets through." };

    // Size and Decay are kept apart on purpose: this one is about the spacing of the reflections,
    // ReverbDecay about how long the tail lasts. A large space with a short tail is therefore a
    // valid setting.
    const juce::String ReverbSize { "Size\n\n"
                                    "Adjust the size of the simulated space.\n\n"
                                    "Larger sizes spread the reflections further apart." };

    const juce::String ReverbDecay { "Decay\n\n"
                                     "Set how long the reverb tail takes to fade away." };

    const juce::String ReverbModulation { "Modulation\n\n"
                                          "Adjust the amount of movement in the reverb tail.\n\n"
                                          "Modulation softens metallic ringing and adds a lush, chorus-like quality." };

    // Twin of DelayDuckDepth. The body names the reverb and not the input, since ducking lowers
    // the wet signal and leaves the dry one alone.
    const juce::String ReverbDuckDepth { "Ducking Depth\n\n"
                                         "Adjust how much ducking is applied to the reverb.\n\n"
                                         "0% results in no ducking." };

    const juce::String ReverbDuckTime { "Ducking Time\n\n"
                                        "Set how quickly the reverb returns to its full level after the input falls quiet." };

    // The slopes 12 and 24 dB/octave appear here and as the two options of FilterOrder; keep the
    // figures in step.
    const juce::String FilterDescription { "Filter shapes the input with a resonant filter that morphs between types, with a 12 or 24 dB/octave slope. Spread offsets the cutoff between the stereo channels for a wider sound." };

    // The slope counts per doubling of frequency. For a low-pass at 1 kHz, 4 kHz lies two octaves
    // up and is lowered by about 24 dB at 12 dB/octave, or about 48 dB at 24 dB/octave.
    const juce::String FilterOrder {
        juce::String ("Filter Order\n\n"
                      "Choose how quickly frequencies are attenuated past the cutoff.\n\n")
        + QVXSpecialCharacters::BulletPoint + " 12 dB/octave: Produces a gentler roll-off for a more subtle effect.\n"
        + QVXSpecialCharacters::BulletPoint + " 24 dB/octave: Creates a steeper roll-off for tighter control."
    };

    const juce::String FilterCutoff { "Cutoff\n\n"
                                      "Set the frequency at which the filter starts attenuating the signal." };

    // States that 0% gives no peak at all, which FilterResonance in QVXZorrelTooltips does not
    // claim. Keep the promise out of that text unless its control behaves the same way.
    const juce::String FilterResonanceNorm { "Resonance\n\n"
                                             "Sets the level of the peak at the cutoff frequency.\n\n"
                                             "0% produces no peak; higher values create an intensely resonant peak." };

    // The body is word for word that of FilterSpread in QVXZorrelTooltips; only the titles differ,
    // "Spread" against "Filter Spread". A correction to one belongs in the other as well.
    const juce::String FilterSpread { "Spread\n\n"
                                      "Offset the cutoff of the left and right channels in opposite directions, creating a wider stereo image." };

    const juce::String FilterMorph { "Morph\n\n"
                                     "Morph the filter smoothly between its types, such as low-pass, band-pass, and high-pass." };
} // namespace QVXSimpleEffectTooltips

namespace QVXZorrelTooltips
{
    // DriveBoost and AutoGain quote the title "Input Drive" in their bodies, so a new label for
    // this control has to be carried into both.
    const juce::String InputDrive { "Input Drive\n\n"
                                    "Adjust the gain driving the signal into the distortion.\n\n"
                                    "Higher values produce heavier distortion." };

    const juce::String DriveBoost { "Drive Boost\n\n"
                                    "When active, Input Drive receives an extra boost for more extreme distortion." };

    // The compensation follows Input Drive, not the other level controls. Its purpose is a fair
    // comparison: without it the louder setting tends to sound better simply for being louder.
    const juce::String AutoGain { "Auto Gain\n\n"
                                  "When active, the output level is compensated as Input Drive changes, so settings can be compared at a similar loudness." };

    // The level texts describe places in the signal path: Trim lies before the drive stage, Squash
    // before the distortion and OutputGain at the very end. Moving a stage in the processing means
    // rewording the text that names its place.
    const juce::String Trim { "Trim\n\n"
                              "Adjust the level of the input before it reaches the drive stage." };

    const juce::String Squash { "Squash\n\n"
                                "Adjust the amount of compression applied before the distortion, bringing out quiet details and sustain." };

    const juce::String OutputGain { "Output Gain\n\n"
                                    "Adjust the level at the very end of Zorrel's processing chain." };

    const juce::String GlobalDryWet { "Dry Wet\n\n"
                                      "Adjust the balance between the processed wet signal and the unprocessed dry signal." };

    // The name reads like an on/off switch, but the text explains three states: Off, Purple and
    // Orange. The escaped quotes around glue are part of the text. Blank lines part the states
    // here, hence the \n\n after the first two and nothing after the last.
    const juce::String LimiterActive {
        juce::String ("Output Limiter\n\n"
                      "Enable a soft clipping \"glue\" limiter that prevents output levels above 0 dB:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Off: The limiter is disabled.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Purple: Gentle limiting and saturation. This style is useful \n"
                                              "   for preventing overs while maintaining a smoother sound.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Orange: Punchy soft clipping. This style is great for more \n"
                                              "   aggressive sounds."
    };

    // The switch for the controls explained in the Tone texts that follow. It places the strip
    // ahead of the distortion, so a boost here changes how hard those frequencies are distorted
    // and not just how loud they are.
    const juce::String ToneActive { "Tone Strip\n\n"
                                    "Enable the tone strip, which shapes the frequency balance of the signal before it is distorted." };

    const juce::String ToneBassBoost { "Bass Boost\n\n"
                                       "Boost the low frequencies going into the distortion for a fuller, heavier sound." };

    const juce::String ToneResonance { "Tone Resonance\n\n"
                                       "Adjust the height of the resonant peak at the tone strip's frequency." };

    const juce::String ToneFrequency { "Tone Frequency\n\n"
                                       "Set the frequency that the tone strip emphasizes." };

    // Snapping leaves gaps on the scale. In standard tuning the notes next to each other at A are
    // 440 Hz and about 466.2 Hz, so a value such as 450 Hz cannot be held while this is on. The
    // body quotes the title of ToneFrequency.
    const juce::String ToneFrequencyTune { "Tone Frequency Tune\n\n"
                                           "When active, Tone Frequency snaps to musical notes instead of moving freely in Hz." };

    const juce::String ToneDamping { "Tone Damping\n\n"
                                     "Soften the high frequencies of the tone strip for a darker, smoother sound." };

    // "Positive" and "negative" stand for the two halves of the waveform throughout this
    // namespace, top and bottom, as the shape and type texts spell out. They do not mean more or
    // less distortion.
    const juce::String BlendAmount { "Blend\n\n"
                                     "Adjust the balance between the positive and negative distortions." };

    // Describes a count, while TwoStage describes a switch for one further stage. The two are
    // worded separately because "how many times" makes no sense for a control with two positions.
    const juce::String Stages { "Stages\n\n"
                                "Set how many times the signal passes through the distortion.\n\n"
                                "More stages produce denser, more saturated results." };

    const juce::String TwoStage { "Two Stage\n\n"
                                  "When active, the signal passes through a second distortion stage for denser saturation." };

    const juce::String PositiveShape { "Positive Shape\n\n"
                                       "Adjust the shape of the distortion applied to the top part of the waveform." };

    const juce::String NegativeShape { "Negative Shape\n\n"
                                       "Adjust the shape of the distortion applied to the bottom part of the waveform." };

    // Quotes the titles of PositiveShape and NegativeShape, so all three change together when a
    // label does.
    const juce::String ShapeLink { "Shape Link\n\n"
                                   "When active, Positive Shape and Negative Shape move together." };

    // Continuation lines begin with the Indent symbol here instead of three typed spaces, so each
    // is an operand of its own and needs its +. Bit Depth has two such lines and the other four
    // options one. The text matches PositiveDistortionType except for the title and the word
    // "bottom", so an option added or reworded here has to be changed there too.
    const juce::String NegativeDistortionType {
        juce::String ("Negative Distortion Type\n\n"
                      "Select the effect to be applied to the bottom part of the waveform:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Waveshape: Soft clipping and similar distortions that\n"
        + QVXSpecialCharacters::Indent + "create a saturated or over-driven sound.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Wavefold: Wave folding distortions that result in a\n"
        + QVXSpecialCharacters::Indent + "harmonically complex signal.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Noise: Distortions that dynamically generate noise and\n"
        + QVXSpecialCharacters::Indent + "saturate the signal.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Bit Depth: Effects that reduce the signal's dynamic\n"
        + QVXSpecialCharacters::Indent + "resolution, resulting in bright harmonics and amplitude\n"
        + QVXSpecialCharacters::Indent + "effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sample Rate: Distortions that reduce a signal's frequency\n"
        + QVXSpecialCharacters::Indent + "resolution, leading to aliasing and inharmonic effects."
    };

    // Twin of NegativeDistortionType for the upper half, differing in the title and the word
    // "top". The option list is written out twice, as neither constant is built from the other.
    const juce::String PositiveDistortionType {
        juce::String ("Positive Distortion Type\n\n"
                      "Select the effect to be applied to the top part of the waveform:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Waveshape: Soft clipping and similar distortions that\n"
        + QVXSpecialCharacters::Indent + "create a saturated or over-driven sound.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Wavefold: Wave folding distortions that result in a\n"
        + QVXSpecialCharacters::Indent + "harmonically complex signal.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Noise: Distortions that dynamically generate noise and\n"
        + QVXSpecialCharacters::Indent + "saturate the signal.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Bit Depth: Effects that reduce the signal's dynamic\n"
        + QVXSpecialCharacters::Indent + "resolution, resulting in bright harmonics and amplitude\n"
        + QVXSpecialCharacters::Indent + "effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sample Rate: Distortions that reduce a signal's frequency\n"
        + QVXSpecialCharacters::Indent + "resolution, leading to aliasing and inharmonic effects."
    };

    // Explains how the two halves are joined, whereas BlendAmount sets the balance between them.
    // The abrupt change in Hard mode is the reason for its brighter sound, since a sharp corner in
    // a waveform adds high harmonics.
    const juce::String BlendMode {
        juce::String ("Blend Mode\n\n"
                      "Choose between two methods for combining the positive and negative distortions:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Hard: Sum the positive and negative waveforms together,\n"
        + QVXSpecialCharacters::Indent + "with an immediate cut between the two waveforms. This\n"
        + QVXSpecialCharacters::Indent + "usually sounds brighter with more definition between\n"
        + QVXSpecialCharacters::Indent + "the two distortion types.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Smooth: Smoothly interpolate between the positive and\n"
        + QVXSpecialCharacters::Indent + "negative waveforms. This typically results in a warmer\n"
        + QVXSpecialCharacters::Indent + "sound with less definition between the two distortion types."
    };

    // Mid is what both channels share and side is where they differ; commonly M = (L + R) / 2 and
    // S = (L - R) / 2, so L = 0.8 and R = 0.4 give M = 0.6 and S = 0.2. The last two modes process
    // one of these and leave the other as it was, which differs from muting it.
    const juce::String StereoRoutingMode {
        juce::String ("Stereo Routing Mode\n\n"
                      "Select how the distortion engine processes stereo signals:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Stereo: Normal stereo operation.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Wide: Creates mono compatible stereo width by inverting \n"
                                              "   the multi-polar processing on the right channel.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Mid Side: Processes both the mid and side signals.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Mid: Processes the mid signal and bypasses the side.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sides: Processes the stereo sides and bypasses the mid."
    };

    // Two bullet lists with plain paragraphs between them. A paragraph has no symbol of its own,
    // so it hangs on the literal before it: "These parameters will not be affected" is part of the
    // Modulators operand. To add a bullet after Modulators, split that operand first. Smart
    // Randomize covers distortion, feedback and filter but not the modulators. The second list
    // quotes titles such as Feedback Distort and Filter Routing, so it has to follow any change to
    // those labels or to what is randomized.
    const juce::String RandomizeParameters {
        juce::String ("Randomize Parameters\n\n"
                      "Generate \"intelligent\" random settings for most of Zorrel's parameters.\n\n")
        + QVXSpecialCharacters::WarningIcon + " Be sure to save your current preset before randomizing.\n\n"
                                              "Randomization is excellent for creating variations of a preset and finding inspiring settings quickly in a new patch.\n\n"
                                              "Right-click to select which part of Zorrel you would like to randomize:\n\n"
        + QVXSpecialCharacters::BulletPoint + " Smart Randomize: Randomize the Distortion, Feedback,\n"
                                              "   and Filter.\n"
        + QVXSpecialCharacters::BulletPoint + " Distortion: Randomize the Distortion module.\n"
        + QVXSpecialCharacters::BulletPoint + " Feedback: Randomize the Feedback module.\n"
        + QVXSpecialCharacters::BulletPoint + " Filter: Randomize the Filter module.\n"
        + QVXSpecialCharacters::BulletPoint + " Modulators: Randomize all Modulators.\n\n"
                                              "These parameters will not be affected. Help guide the randomization by setting them manually:\n\n"
        + QVXSpecialCharacters::BulletPoint + " All Drive and Output Controls\n"
        + QVXSpecialCharacters::BulletPoint + " All Multi-Band Controls\n"
        + QVXSpecialCharacters::BulletPoint + " Feedback Frequency Range\n"
        + QVXSpecialCharacters::BulletPoint + " Feedback Distort\n"
        + QVXSpecialCharacters::BulletPoint + " Filter Cutoff Range\n"
        + QVXSpecialCharacters::BulletPoint + " Filter Routing\n"
        + QVXSpecialCharacters::BulletPoint + " Pitch Snap Settings\n"
        + QVXSpecialCharacters::BulletPoint + " Modulator Rate Syncs\n"
        + QVXSpecialCharacters::BulletPoint + " Curve Shapes\n\n"
        + QVXSpecialCharacters::LightIcon + " You can Lock most parameters to prevent them from \n"
                                            "     being randomized."
    };

    const juce::String FeedbackBypass { "Feedback Bypass\n\n"
                                        "When active, the feedback section is bypassed." };

    // The constant's name and its title differ: what the reader sees is "Feedback Frequency
    // Range", and FeedbackFrequency and RandomizeParameters refer to it by that title. Tuned heads
    // the first three options and Timed the other five. The headings carry no bullet and sit at
    // the end of the operand before them, so "Timed" is part of the Comb piece and must stay
    // behind it.
    const juce::String DelaySync {
        juce::String ("Feedback Frequency Range\n\n"
                      "Select how Frequency is mapped:\n\n"
                      "Tuned\n")
        + QVXSpecialCharacters::BulletPoint + " MIDI: The feedback's frequency tracks MIDI notes sent \n"
                                              "   to Zorrel, and Frequency transposes these notes in \n"
                                              "   semitones.\n"
        + QVXSpecialCharacters::BulletPoint + " Tune: Set Frequency to specific notes.\n"
        + QVXSpecialCharacters::BulletPoint + " Comb: Set Frequency in Hz for comb filter effects.\n\n"
                                              "Timed\n"
        + QVXSpecialCharacters::BulletPoint + " Free: Set Frequency in milliseconds, covering standard \n"
                                              "   delay ranges.\n"
        + QVXSpecialCharacters::BulletPoint + " Sync: Set Frequency to all types of BPM synced values.\n"
        + QVXSpecialCharacters::BulletPoint + " Norm: Set Frequency to \"standard\" BPM synced values.\n"
        + QVXSpecialCharacters::BulletPoint + " Trip: Set Frequency to triplet BPM synced values.\n"
        + QVXSpecialCharacters::BulletPoint + " Dot: Set Frequency to dotted BPM synced values.\n\n"
        + QVXSpecialCharacters::LightIcon + " In general, Tuned ranges are for resonator, flanger, and \n"
                                            "    chorus effects, while Timed ranges are for delay and \n"
                                            "    echo effects."
    };

    // "Tuned" is the group heading from DelaySync. The amount has a sign: below zero the signal
    // returns inverted, and the strength grows with the distance from zero in either direction.
    // Lines after LightIcon are indented by four spaces here, one more than those after a bullet.
    const juce::String FeedbackAmount {
        juce::String ("Feedback Amount\n\n"
                      "Adjust how much of the signal is fed back into itself.\n\n"
                      "Negative values invert the feedback signal, which is most noticeable with Tuned feedback frequencies.\n\n")
        + QVXSpecialCharacters::LightIcon + " Try assigning the Follow modulator to Feedback to keep \n"
                                            "    extreme settings under control."
    };

    // With no note selected there is nothing to snap to, and the text defines that case as free
    // movement, not as silence or a fixed note. The 12 buttons are the semitones of one octave.
    // MIDI and Tune are option names from DelaySync. CutoffPitchSnap is the same text with Cutoff
    // in place of Frequency, so edit both.
    const juce::String FrequencyPitchSnap { "Frequency Pitch Snap\n\n"
                                            "Open the Frequency Pitch Snap view.\n\n"
                                            "This is only available when Frequency is in MIDI and Tune modes.\n\n"
                                            "Here, you can create scales by selecting which notes Frequency will snap to. With all 12 pitch selection buttons off, any modulation sent to Frequency will move freely between notes." };

    const juce::String FeedbackSpread { "Feedback Spread\n\n"
                                        "Offset the feedback frequency of the left and right channels for a wider stereo sound." };

    // Gives no unit, because the range chosen in DelaySync decides whether the value reads as
    // semitones, a note, Hz, milliseconds or a synced length.
    const juce::String FeedbackFrequency { "Feedback Frequency\n\n"
                                           "Set the frequency of the feedback, mapped as selected in Feedback Frequency Range." };

    const juce::String FeedbackMix { "Feedback Mix\n\n"
                                     "Adjust the balance between the signal with and without feedback." };

    // The distortion lies inside the loop in this description, so it acts once more on each pass;
    // that is why the saturation grows from repeat to repeat instead of being the same on all of
    // them.
    const juce::String FeedbackDistort { "Feedback Distort\n\n"
                                         "When active, the fed-back signal passes through the distortion again, so each repeat grows more saturated." };

    const juce::String FeedbackMode { "Feedback Mode\n\n"
                                      "Choose how the fed-back signal is processed before it returns to the start of the feedback loop." };

    // The low-pass and high-pass texts are a pair: this one sets the upper edge of what survives
    // in the loop and FeedbackHighpass the lower edge. As both filters lie inside the loop, the
    // third repeat has been through them three times, hence "each repeat" in both.
    const juce::String FeedbackLowpass { "Feedback Lowpass\n\n"
                                         "Set the cutoff of the low-pass filter inside the feedback loop.\n\n"
                                         "Lower values darken each repeat." };

    const juce::String FeedbackHighpass { "Feedback Highpass\n\n"
                                          "Set the cutoff of the high-pass filter inside the feedback loop.\n\n"
                                          "Higher values thin out each repeat." };

    const juce::String FilterSpread { "Filter Spread\n\n"
                                      "Offset the cutoff of the left and right channels in opposite directions, creating a wider stereo image." };

    // Each arrow is an operand of its own, and the spaces on either side of it come from the
    // literals around it, so keep them when editing. Pre reads filter, distortion, feedback; Post
    // reads distortion, feedback, filter. The distortion comes before the feedback in both, and
    // only the filter changes place.
    const juce::String FilterRouting {
        juce::String ("Filter Routing\n\n"
                      "Choose if the filter comes before or after both the distortion and feedback.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Pre: Filter "
        + QVXSpecialCharacters::RightLongArrow + " Distortion "
        + QVXSpecialCharacters::RightLongArrow + " Feedback\n\n"
                                                 "   Pre is ideal for more distorted effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Post: Distortion "
        + QVXSpecialCharacters::RightLongArrow + " Feedback "
        + QVXSpecialCharacters::RightLongArrow + " Filter\n\n"
                                                 "   Post is great for filtering rich harmonics created by the \n"
                                                 "   distortion and feedback."
    };

    // The four entries are families of filters and not single shapes; FilterMorph then refers to
    // the shapes within the family chosen here. Blank lines part the entries, so a new last entry
    // needs a \n\n put on Harmonic.
    const juce::String FilterType {
        juce::String ("Filter Type\n\n"
                      "Select the type of filter:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Basic: Standard 24dB filters.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Morph: Filters that smoothly morph between types.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Peaking: Filters that use peaks and notches to create \n"
                                              "   formant and phaser effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Harmonic: Filters that are based on harmonic structures \n"
                                              "   and mathematical series."
    };

    // Shown under the title "Filter Cutoff Range", which FilterCutoff and RandomizeParameters
    // quote. CutoffPitchSnap and FilterAmpMod rely on its option names MIDI and Tune. In the MIDI
    // range the cutoff is an offset from the played note: in equal temperament, +12 semitones on a
    // 220 Hz note gives 440 Hz.
    const juce::String CutoffRange {
        juce::String ("Filter Cutoff Range\n\n"
                      "Select how Cutoff is mapped:\n\n")
        + QVXSpecialCharacters::BulletPoint + " MIDI: The filter's cutoff tracks MIDI notes sent to Zorrel, \n"
                                              "   and Cutoff transposes these notes in semitones.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Hz: Set CUTOFF in standard Hz values.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Tune: Set Cutoff to specific notes."
    };

    // Twin of FrequencyPitchSnap for the filter. Both tie the view to the MIDI and Tune ranges;
    // with the cutoff set in Hz there is no note to snap to.
    const juce::String CutoffPitchSnap { "Cutoff Pitch Snap\n\n"
                                         "Open the Cutoff Pitch Snap view.\n\n"
                                         "This is only available when Cutoff is in MIDI and Tune modes.\n\n"
                                         "Here, you can create scales by selecting which notes Cutoff will snap to. With all 12 pitch selection buttons off, any modulation sent to Cutoff will move freely between notes." };

    const juce::String FilterBypass { "Filter Bypass\n\n"
                                      "When active, the filter is bypassed." };

    const juce::String FilterMix { "Filter Mix\n\n"
                                   "Adjust the balance between the filtered and unfiltered signal." };

    const juce::String FilterCutoff { "Filter Cutoff\n\n"
                                      "Set the cutoff of the filter, mapped as selected in Filter Cutoff Range." };

    const juce::String FilterMorph { "Filter Morph\n\n"
                                     "Move the filter smoothly through the shapes of the selected filter type." };

    const juce::String FilterResonance { "Filter Resonance\n\n"
                                         "Set the level of the peak at the cutoff frequency." };

    // The modulator follows the cutoff, so the new partials move with it. With a tone at 300 Hz
    // and a cutoff of 200 Hz, modulation adds 100 and 500 Hz. This is why the hint recommends the
    // Tune and MIDI ranges: there the cutoff lands on notes, and so do the partials.
    const juce::String FilterAmpMod {
        juce::String ("Filter Amp Mod\n\n"
                      "Add audio rate amplitude modulation that follows the filter's cutoff frequency.\n\n"
                      "This is useful for creating extra harmonics and tonal content that can sound similar to frequency modulation.\n\n")
        + QVXSpecialCharacters::LightIcon + " Try combining Amp Mod with Tune and MIDI modes to\n"
                                            "    create melodic harmonics with the Cutoff!"
    };

    // Two crossovers make three bands. With the low one at 200 Hz and the high one at 2000 Hz, a
    // 100 Hz tone belongs to the low band, 1000 Hz to the mid and 5000 Hz to the high.
    const juce::String LowCrossover { "Low Crossover\n\n"
                                      "Set the frequency that divides the low and mid bands." };

    const juce::String HighCrossover { "High Crossover\n\n"
                                       "Set the frequency that divides the mid and high bands." };

    const juce::String LowBandGain { "Low Band Gain\n\n"
                                     "Adjust the level of the low band." };

    const juce::String MidBandGain { "Mid Band Gain\n\n"
                                     "Adjust the level of the mid band." };

    const juce::String HighBandGain { "High Band Gain\n\n"
                                      "Adjust the level of the high band." };

    // Splitting the signal is described here, and the next three texts choose which bands enter
    // the distortion, feedback and filter. A band left out of a stage is not described as muted.
    const juce::String MultibandActive { "Multiband\n\n"
                                         "When active, the signal is split into low, mid, and high bands, so each band can be processed on its own." };

    const juce::String MultibandDistortion { "Multiband Distortion\n\n"
                                             "Choose which bands pass through the distortion." };

    const juce::String MultibandFeedback { "Multiband Feedback\n\n"
                                           "Choose which bands pass through the feedback." };

    const juce::String MultibandFilter { "Multiband Filter\n\n"
                                         "Choose which bands pass through the filter." };

    // Distortion puts harmonics outside the band it was fed: 150 Hz in a low band that ends at 200
    // Hz gains partials at 300 and 450 Hz. The second filtering removes them, at the price of some
    // of the added brightness.
    const juce::String Refilter { "Refilter\n\n"
                                  "When active, each band is filtered again after processing, removing the frequencies that the distortion added outside the band." };

    // The same idea as Refilter at a later point, after the effects rack. The titles and bodies
    // name the place in the path because that is what tells the two switches apart.
    const juce::String RackRefilter { "Rack Refilter\n\n"
                                      "When active, each band is filtered again after the effects rack, keeping the bands apart." };

    // Listens at the rack's output, whereas SoloBand names no such point. Keep the place in this
    // text, as it is the difference between the two.
    const juce::String RackSoloBand { "Rack Solo Band\n\n"
                                      "Listen to a single band at the output of the effects rack." };

    const juce::String SoloBand { "Solo Band\n\n"
                                  "Listen to a single band on its own." };

    // Promises protection in two cases, loading a preset and randomizing. Anything else that
    // starts to overwrite the band settings has to respect the lock as well, or this text has to
    // name the exception.
    const juce::String MultibandLock { "Multiband Lock\n\n"
                                       "When active, the crossover and band settings stay unchanged when presets are loaded or parameters are randomized." };
} // namespace QVXZorrelTooltips
