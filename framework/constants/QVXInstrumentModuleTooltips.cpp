/*
 * Builds the help texts for the instrument's sound sources, note handling, resynthesis and
 * modulation panels as constant strings, one namespace per panel or shared group. Plain texts are
 * adjacent literals that the compiler merges into one before the juce::String is constructed,
 * while texts with symbols start from a juce::String and append piece by piece. There are no
 * functions and nothing changes after load, so the one order to keep inside the file is that of
 * Type before TypeSampler. Short names such as Rate, Attack and ScaleRoot recur with different
 * wording, so a text is identified only together with its namespace. Many bodies mention another
 * control by its displayed title, which ties their wording together.
 */
#include "framework/constants/QVXInstrumentModuleTooltips.h"

#include "framework/constants/QVXSpecialCharacters.h"

// Texts holding a symbol are joined from their pieces here, at load. The symbols are inline variables
// included above these definitions, so each is built before the first text that uses it.

namespace QVXAMFMTooltips
{
    // The lines are broken by hand at no more than 37 characters, which keeps the text itself
    // narrow. It ends without a line break, and TypeSampler relies on that: it appends two breaks
    // of its own, giving exactly one empty line between the paragraphs. A break added at the end
    // here would widen that gap.
    const juce::String Type { "Modulation Type\n\n"
                              "Choose between through-zero frequency\n"
                              "modulation and a unique flavor of\n"
                              "amplitude modulation." };

    // Starts with the whole of Type, defined above in this file and so built first.
    const juce::String TypeSampler {
        Type
        + "\n\n"
          "Note that the sampler does not support\n"
          "AM/FM when in Flex mode."
    };
} // namespace QVXAMFMTooltips

namespace QVXGranularSamplerTooltips
{
    // The body is a single unbroken line, so its wrapping is left to whatever draws it, unlike the
    // bulleted texts with their breaks set by hand. The displayed title is just "Position", which
    // WavetablePosition uses as well, so look a text up by its constant and not by its title.
    const juce::String StartPosition { "Position\n\n"
                                       "Set the point in the sample where the grains are read." };

    // The percentage is relative to the original timing: at 200% a two-second sample passes in one
    // second, at 50% it takes four, and at 0% the position stands still. The text names 0% as the
    // lower end and gives no upper limit, so it says nothing that depends on the top of the range.
    const juce::String ScrubSpeed { "Speed\n\n"
                                    "Set the playback speed for the sample.\n\n"
                                    "A value of 100% will preserve the original timing. Higher values will play the sample faster, and lower values will play it slower, all the way down to 0%, where the playback will freeze." };

    const juce::String ScrubSpeedSync { "Speed Sync\n\n"
                                        "When active, the playback speed is synced to the current BPM." };

    const juce::String Offset { "STEREO Offset\n\n"
                                "Set how far apart in the sample the left and right channels read their grains, for a wider stereo image." };

    // The constant says Link but the text describes tempo sync, not a link between the two
    // channels. Expressed as a division, the offset follows the tempo: a quarter note is 500 ms at
    // 120 BPM and 1000 ms at 60 BPM.
    const juce::String OffsetLink { "Offset Sync\n\n"
                                    "When active, the stereo offset is set as a division of the current BPM." };

    // No unit is given because it changes with the mode: RateMode below describes seconds, a
    // division of the tempo, or a semitone offset from the played note. Wording that names one
    // unit here would be wrong in the other two modes.
    const juce::String Rate { "Rate\n\n"
                              "Set how often new grains start. How the rate is set depends on Rate Mode." };

    // Items with more than one line are broken by hand and each continuation line starts with
    // Indent, because an automatic wrap would restart at the left edge under the bullet. After
    // rewording an item, set its breaks again and keep the two line breaks that separate it from
    // the next item. Symbols come from QVXSpecialCharacters since juce::String expects plain char
    // literals to be ASCII.
    const juce::String RateMode {
        juce::String ("Rate Mode\n\n")
        + QVXSpecialCharacters::BulletPoint + " Free: Set the rate in seconds.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sync: Set the rate as a division of the current BPM. This is\n"
        + QVXSpecialCharacters::Indent + "useful for synced looping and stutter-like effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Key: In this mode, the grain rate will track currently playing\n"
        + QVXSpecialCharacters::Indent + "notes with a semitone offset determined by Rate. This can\n"
        + QVXSpecialCharacters::Indent + "be used to preserve the tonality of the sample as you play\n"
        + QVXSpecialCharacters::Indent + "different notes."
    };

    const juce::String Span { "Layer Span\n\n"
                              "Set how far apart in the sample the grain layers read." };

    // This text covers direction only; the distance between the layers is described by Span above.
    // With the option off the layers spread to one side of the play position, with it on they lie
    // on both sides.
    const juce::String SpanBipolar { "Bipolar Span\n\n"
                                     "When active, the layers spread both before and after the play position instead of in one direction." };

    // The variation here is applied per grain, so it goes on while a note is held.
    // RandomSprayAmount in QVXSamplerTooltips sounds alike but describes one random offset per
    // played note.
    const juce::String Spray { "Spray\n\n"
                               "Add random variation to the position in the sample where each grain starts." };

    const juce::String GrainSize { "Grain Size\n\n"
                                   "Set the length of each grain." };

    const juce::String WindowShape { "Grain Shape\n\n"
                                     "Adjust the fade shape of each grain, from soft and smooth to sharp and percussive." };

    // The title extends that of WindowShape, "Grain Shape", so the two should be renamed together.
    // Shape describes how soft or sharp the fade is, skew where its peak lies within the grain.
    // The WindowShape of QVXWavetableTooltips is a separate text about waveform cycles.
    const juce::String WindowSkew { "Grain Shape Skew\n\n"
                                    "Move the peak of the grain shape toward the start or the end of the grain." };

    const juce::String NumLayers { "Grain Layers\n\n"
                                   "Set how many grains play at the same time." };

    const juce::String LayerMode { "Layer Pattern\n\n"
                                   "Choose the pattern in which the grain layers are triggered." };

    const juce::String Punch { "Punch\n\n"
                               "Emphasize the start of each grain for a more percussive sound." };

    // The three choices are named in the same order as the entries of
    // QVXGrainOscGrainDirectionStrings: forwards, backwards, random. A direction added to that
    // list has to be added to this sentence too.
    const juce::String GrainDirectionMode { "Grain Direction\n\n"
                                            "Choose whether grains play forwards, backwards, or in a random direction." };

    // The closing note follows the last bullet's literal without a plus sign: adjacent literals
    // are merged before any operator applies, so the two breaks ending the bullet also separate it
    // from the note. A symbol placed between them would need plus signs on both sides. The product
    // name is written directly into the text in two places here and again in BrowseWavetables and
    // MaxNumVoices, so changing it means editing each text.
    const juce::String BrowseIcon {
        juce::String ("Sample Import\n\n"
                      "Click here to browse your computer for samples and import them into Vantor.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Import Sample: This option can be used to import file(s)\n"
        + QVXSpecialCharacters::Indent + "and load a single audio file into the sampler.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Import Pack: This option can be used to import entire\n"
        + QVXSpecialCharacters::Indent + "folder(s) of samples as pack(s) that will be available inside\n"
        + QVXSpecialCharacters::Indent + "of Vantor.\n\n"
                                         "Note that it is also possible to drag and drop files or folders onto the waveform display to import them."
    };
} // namespace QVXGranularSamplerTooltips

namespace QVXSamplerTooltips
{
    // The mode names given here are used elsewhere without explanation: TypeSampler, FlexSpeed and
    // FlexSourceBPM all refer to Flex mode. Renaming a mode means changing those texts as well.
    // The remark about unison belongs to Repitch only.
    const juce::String WarpMode {
        juce::String ("Warp Mode\n\n"
                      "Choose between two sampling modes, each with a different set of features.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Repitch: In this mode, the speed of samples changes as\n"
        + QVXSpecialCharacters::Indent + "their pitch changes, similar to classic samplers. Unison\n"
        + QVXSpecialCharacters::Indent + "controls are also available in this mode, allowing for densely\n"
        + QVXSpecialCharacters::Indent + "layered samples.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Flex: This mode utilizes a high-quality time-stretching\n"
        + QVXSpecialCharacters::Indent + "algorithm to maintain the original sample's timing,\n"
        + QVXSpecialCharacters::Indent + "regardless of pitch. This time stretching can be manipulated\n"
        + QVXSpecialCharacters::Indent + "to produce a variety of interesting effects."
    };

    const juce::String FadeIn { "Fade In\n\n"
                                "Set the length of the fade at the start of the sample." };

    const juce::String FadeOut { "Fade Out\n\n"
                                 "Set the length of the fade at the end of the sample." };

    // This fade belongs to the loop point, where playback jumps from End back to Loop Start.
    // FadeIn and FadeOut above describe the outer edges of the sample instead, so the three
    // lengths are not interchangeable.
    const juce::String Crossfade { "Crossfade\n\n"
                                   "Set the length of the crossfade at the loop point, smoothing the jump from the end back to the loop start." };

    const juce::String StartPhase { "Start\n\n"
                                    "Set the point in the sample where playback begins." };

    const juce::String EndPhase { "End\n\n"
                                  "Set the point in the sample where playback ends or loops back." };

    const juce::String LoopStartPhase { "Loop Start\n\n"
                                        "Set the point in the sample that playback returns to when it loops." };

    // Both controls are called by their displayed titles, Start and Loop Start, which come from
    // StartPhase and LoopStartPhase. A new title for either one has to be repeated in this
    // sentence.
    const juce::String LockPhases { "Start Link\n\n"
                                    "When active, Loop Start moves together with Start." };

    const juce::String FlexSpeed { "Flex Speed\n\n"
                                   "Set the playback speed of the sample in Flex mode, independent of its pitch." };

    // "Speed" inside the second item means the control titled Flex Speed, described just above.
    // Free allows values in between, while Ratio restricts the control to whole ratios, so the
    // same knob is read differently in the two modes.
    const juce::String FlexSpeedMode {
        juce::String ("Speed Mode\n\n")
        + QVXSpecialCharacters::BulletPoint + " Free: This mode allows you to freely adjust the speed,\n"
        + QVXSpecialCharacters::Indent + "creating totally fluid time-stretching effects.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Ratio: In this mode, Speed will be locked to a whole ratio,\n"
        + QVXSpecialCharacters::Indent + "allowing for quick and precise time stretching."
    };

    const juce::String FlexProcessingMode { "Source Material\n\n"
                                            "Choose the type of material in the sample, so the time-stretching algorithm can best preserve its character." };

    // The entered tempo is the reference for the stretch: a loop marked as 140 BPM and played in a
    // 70 BPM project has to last twice as long to stay in time. A wrong value therefore gives a
    // wrong playback speed even when the project tempo is right.
    const juce::String FlexSourceBPM { "Source BPM\n\n"
                                       "Set the tempo of the sample, so Flex mode can play it in time with the current BPM." };

    // The offset is drawn once per played note and moves the start point described by StartPhase.
    // The per-grain counterpart is Spray in QVXGranularSamplerTooltips.
    const juce::String RandomSprayAmount { "Random Start\n\n"
                                           "Add a random offset to the start point each time a note is played." };
} // namespace QVXSamplerTooltips

namespace QVXSharedEngineTooltips
{
    const juce::String EngineSolo { "Solo\n\n"
                                    "When active, only this sound source is heard." };

    // The same sentence, with the sub oscillator as its subject, stands in
    // QVXSmartSubTooltips::DirectOut. They are separate strings, so a change to how the bypass is
    // described has to be made in both.
    const juce::String EngineDirectOut { "Direct Out\n\n"
                                         "When active, this sound source bypasses the Effects rack and goes straight to the output." };

    // Three texts in this namespace describe a gain, and what tells them apart is the place in the
    // signal path: SamplerGain acts before the rest of the sound source, Level is its volume, and
    // this one comes after all processing. Keep that position in the wording, as the controls
    // would otherwise read the same.
    const juce::String EngineOutputLevel { "Engine Output Level\n\n"
                                           "Adjust the output level of this sound source after all of its processing." };

    const juce::String Octave { "Octave\n\n"
                                "Transpose the sound source in octaves." };

    // One step of Octave equals twelve steps here, so one octave up and twelve semitones down
    // cancel out. Pitch further below also works in semitones but moves continuously.
    const juce::String Semitone { "Semitone\n\n"
                                  "Transpose the sound source in semitones." };

    // This text and the two after it each belong to one choice of TuningMode: Fixed, Ratio and
    // Scale. They quote the mode names, so the names must stay the same in all four texts.
    const juce::String FreeTuningNote { "Fixed Note\n\n"
                                        "Set the note that the sound source plays when Tuning Mode is Fixed." };

    // Multiplying the frequency makes equal ratio steps unequal in pitch. From a base of 110 Hz,
    // multiplying by 2 gives 220 Hz, one octave up, multiplying by 3 gives 330 Hz, and dividing by
    // 2 gives 55 Hz.
    const juce::String TuningRatio { "Tuning Ratio\n\n"
                                     "Set the whole number ratio that multiplies or divides the base frequency when Tuning Mode is Ratio." };

    const juce::String ScaleTuningOffset { "Scale Tuning Offset\n\n"
                                           "Set how many scale steps above or below the root note the sound source plays when Tuning Mode is Scale." };

    // The items differ in what the played key does. Key follows it, Fixed ignores both key and
    // scale, Ratio scales the base frequency, and Scale ignores the key but moves when the scale
    // changes. The last two sentences of the Scale item matter most to a user, since the keyboard
    // seems to have no effect there.
    const juce::String TuningMode {
        juce::String ("Tuning Mode\n\n"
                      "Select how you want to tune the sound source. Each mode provides a unique function:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Key: Standard key tracking behavior with variable semitone\n"
        + QVXSpecialCharacters::Indent + "offset.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Fixed: Tune the sound source to an individual note,\n"
        + QVXSpecialCharacters::Indent + "regardless of the notes played on the keyboard or the\n"
        + QVXSpecialCharacters::Indent + "currently selected scale.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Ratio: Shift the tuning up or down by multiplying or dividing\n"
        + QVXSpecialCharacters::Indent + "the base frequency by a whole number ratio. This is\n"
        + QVXSpecialCharacters::Indent + "particularly useful for FM synthesis and creating sounds\n"
        + QVXSpecialCharacters::Indent + "based on the harmonic series.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Scale: Lock the tuning to the root note of the currently\n"
        + QVXSpecialCharacters::Indent + "selected scale. Notes on the keyboard will be ignored, and\n"
        + QVXSpecialCharacters::Indent + "the tuning will be transposed when the scale changes."
    };

    const juce::String Pitch { "Pitch\n\n"
                               "Adjust the pitch of the sound source continuously, in semitones." };

    // A cent is a hundredth of a semitone, so 50 cents here equal 0.5 on the semitone scale of
    // Pitch above. The two texts differ mainly in that unit, which is why both name it.
    const juce::String FineTune { "Fine Tune\n\n"
                                  "Adjust the pitch of the sound source in cents." };

    const juce::String Pan { "Pan\n\n"
                             "Set the position of the sound source in the stereo field." };

    const juce::String Level { "Level\n\n"
                               "Adjust the volume of the sound source." };

    const juce::String OscPhase { "Oscillator Phase\n\n"
                                  "Set the point in the waveform where the oscillator starts when a new voice starts." };

    // This works together with OscPhase above, which sets the fixed starting point. At 0% a new
    // voice starts there each time; with more randomization, stacked unison voices start at
    // different points of the waveform and no longer reinforce each other in step.
    const juce::String OscRandomPhase { "Random Phase\n\n"
                                        "Adjust the amount of randomization applied to the oscillator's phase when a new voice starts.\n\n"
                                        "If you want the oscillator phase to always start at the same point, set it to 0%.\n\n"
                                        "Phase randomization is helpful when using unison because it spreads the unison voices and creates a more diffused sound." };

    // Other keys are pitched relative to this note. With the root at C3, playing C3 gives the
    // original pitch and C4 one octave higher, which in the Repitch mode of WarpMode also means
    // twice the playback speed.
    const juce::String SamplerRootNote { "Root Note\n\n"
                                         "Set the note at which the sample plays at its original pitch." };

    const juce::String SamplerReverse { "Sample Reverse\n\n"
                                        "When active, the sample plays backwards." };

    const juce::String SamplerGain { "Sample Gain\n\n"
                                     "Adjust the level of the sample before it reaches the rest of the sound source." };

    // The filter types are introduced by "such as", so the sentence stays true when the list of
    // modes grows. It is an example, not a complete list to keep in step with the menu.
    const juce::String FilterMode { "Filter Mode\n\n"
                                    "Choose the type of the sound source's filter, such as low-pass, band-pass, or high-pass." };

    const juce::String FilterCutoff { "Filter Cutoff\n\n"
                                      "Set the cutoff frequency of the sound source's filter." };

    // These are voices stacked within one note. The limit on voices played at the same time is a
    // different setting, described by MaxNumVoices in QVXVoicingTooltips, so the word "voices"
    // needs its context in both texts.
    const juce::String UnisonVoices { "Unison Voices\n\n"
                                      "Set the number of stacked voices played for each note." };

    const juce::String UnisonDetune { "Unison Detune\n\n"
                                      "Adjust how far the unison voices are detuned from each other." };

    const juce::String UnisonWidth { "Unison Width\n\n"
                                     "Set how widely the unison voices spread across the stereo field." };
} // namespace QVXSharedEngineTooltips

namespace QVXSmartSubTooltips
{
    // The shapes mentioned correspond to entries of QVXSmartSubConfigStrings, such as Smooth, Soft
    // Saw and Stacked Square. The sentence describes the range of that list and does not name its
    // two Multi entries.
    const juce::String OscConfig { "Sub Waveform\n\n"
                                   "Choose the waveform of the sub oscillator, from the pure Smooth shape to soft and stacked saw and square shapes." };

    const juce::String Width { "Width\n\n"
                               "Adjust the width of the selected waveform, changing its harmonic content." };

    // The constants say Spectrum while the titles say Spectra. Spectrum below refers to "Spectra
    // Mode", the title set here, so the two texts have to keep the same term.
    const juce::String SpectrumType { "Spectra Mode\n\n"
                                      "Choose how Spectra shapes the balance of the sub oscillator's partials." };

    const juce::String Spectrum { "Spectra\n\n"
                                  "Adjust the balance of the partials in the selected Spectra Mode." };

    const juce::String DriveType { "Drive Type\n\n"
                                   "Choose the type of saturation applied to the sub oscillator." };

    const juce::String Drive { "Drive Amount\n\n"
                               "Adjust how much saturation is applied to the sub oscillator." };

    // The constants of this pair say Punch, but both titles say Knock. They describe a pitch
    // envelope at the start of a note, unlike QVXGranularSamplerTooltips::Punch, which emphasizes
    // the start of each grain. A search for the displayed word will not lead to the constant's
    // name.
    const juce::String PunchAmount { "Knock Amount\n\n"
                                     "Set the depth of the pitch envelope that adds a knock to the start of each note." };

    const juce::String PunchDecay { "Knock Decay\n\n"
                                    "Set how quickly the knock's pitch envelope falls back to the played note." };

    const juce::String DetuneAmount { "Detune\n\n"
                                      "Adjust how far the sub oscillator drifts from the played note." };

    // The rate has meaning only with some detune set: DetuneAmount above gives the distance from
    // the played note, this one the speed at which it varies. The title says modulation, not rate,
    // so the body has to mention speed.
    const juce::String DetuneRate { "Detune Modulation\n\n"
                                    "Set the speed of the modulation applied to the detune." };

    const juce::String DirectOut { "Direct Out\n\n"
                                   "When active, the sub oscillator bypasses the Effects rack and goes straight to the output." };

    // The displayed name of this feature is Sub Lock, and the next text uses it in lower case as
    // "sub lock". The constants use SubRange for both, so a renamed feature has to be changed in
    // two texts.
    const juce::String SubRangeActive { "Sub Lock\n\n"
                                        "When enabled, the sub oscillator will be forced to play within a one-octave range.\n\n"
                                        "This can be used in a variety of creative ways, particularly when combined with other engine modules." };

    // The chosen note is the bottom of a range of twelve semitones. Starting at C it runs up to B,
    // so a played C one octave higher returns to the bottom C. Starting at F it runs up to E, and
    // a played E then sounds at the top of the range, not just below F.
    const juce::String SubRangeWrapNote { "Sub Lock Range\n\n"
                                          "Set the lowest note that can be played when sub lock is active.\n\n"
                                          "For example, if you set the range to start with C, all notes will be transposed to the same octave, and C will be the lowest available note." };

    const juce::String NumPartials { "Partials\n\n"
                                     "Set the number of partials that the sub oscillator generates." };

    // The phrase "whatever the voice count" points to MaxNumVoices in QVXVoicingTooltips. With
    // eight voices allowed, a chord can still be played by the other sound sources while the sub
    // oscillator stays on one note.
    const juce::String AlwaysMono { "Monophonic Mode\n\n"
                                    "When active, the sub oscillator always plays one voice at a time, whatever the voice count." };
} // namespace QVXSmartSubTooltips

namespace QVXWavetableTooltips
{
    const juce::String WavetablePosition { "Position\n\n"
                                           "Set which frame of the wavetable the oscillator plays." };

    // The word Warp is easy to mix up here. The two TimeWarp constants carry the title "Wave
    // Effect" and concern the shape of the waveform; the two SpectralWarp constants below carry
    // the title "Warp Effect" and concern its harmonics. So the displayed "Warp Effect" does not
    // lead to the TimeWarp texts.
    const juce::String TimeWarpMode { "Wave Effect Type\n\n"
                                      "Choose the effect applied to the shape of the waveform." };

    const juce::String WavetableTimeWarp { "Wave Effect Amount\n\n"
                                           "Adjust how much the wave effect changes the waveform." };

    const juce::String SpectralWarpMode { "Warp Effect Type\n\n"
                                          "Choose the effect applied to the harmonics of the waveform." };

    const juce::String WavetableSpectralWarp { "Warp Effect Amount\n\n"
                                               "Adjust how much the warp effect changes the harmonics." };

    // "Position" is the displayed title of WavetablePosition above. The blend shows between two
    // frames: with it on, a position halfway between frames 3 and 4 gives a mixture of both.
    const juce::String InterpolateFrames { "Wavetable Blend\n\n"
                                           "When active, the oscillator blends smoothly between neighboring frames as Position moves." };

    const juce::String WindowShape { "Waveform Fade\n\n"
                                     "Fade the edges of each waveform cycle, softening clicks and harsh harmonics." };

    // The body describes the disabled state, whereas most switch texts in this namespace and its
    // neighbours say what happens when active. The constant is named for the active state, in
    // which the fundamental is kept, so the meaning must not be turned round when the sentence is
    // adapted.
    const juce::String FundamentalActive { "Fundamental\n\n"
                                           "When disabled, the fundamental of the waveform is removed, leaving only its higher harmonics." };

    const juce::String SlicingMenu { "Slicing Options\n\n"
                                     "Choose how an imported audio file is sliced into wavetable frames." };

    // The final paragraph names the area "Import Existing Wavetable", which is the title of
    // ImportExistingWavetable below, so both must change together. As in the sampler's BrowseIcon,
    // that paragraph is merged with the last bullet's literal and needs no plus sign.
    const juce::String BrowseWavetables {
        juce::String ("Wavetable Import\n\n"
                      "Click here to browse your computer for wavetables and import them into Vantor.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Import Wavetable: This option can be used to import\n"
        + QVXSpecialCharacters::Indent + "file(s) and load a single wavetable into the oscillator.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Import Pack: This option can be used to import entire\n"
        + QVXSpecialCharacters::Indent + "folder(s) of wavetables as pack(s) that will be available\n"
        + QVXSpecialCharacters::Indent + "inside of Vantor.\n\n"
                                         "Note that it is also possible to drag and drop files or folders onto the oscillator, on the Import Existing Wavetable area, to import them."
    };

    const juce::String ImportInstrument { "Slice Instrument\n\n"
                                          "Import a recording of an acoustic instrument and slice it into a wavetable that follows its detected pitch." };

    const juce::String ImportSynth { "Slice Synth\n\n"
                                     "Import a recording of a synthesizer and slice it into a wavetable that follows its detected pitch." };

    const juce::String ImportExistingWavetable { "Import Existing Wavetable\n\n"
                                                 "Import a file that is already a wavetable, keeping its frames as they are." };

    // The import texts differ in where the pitch comes from. ImportInstrument and ImportSynth
    // speak of a detected pitch, this one of a pitch the user enters, and ImportExistingWavetable
    // keeps the frames and needs no slicing.
    const juce::String ImportWithPitch { "Slice With Pitch\n\n"
                                         "Import an audio file and slice it at a pitch you enter instead of a detected one." };

    // The examples show a natural, a flat and a sharp note and a negative octave, written with
    // plain "b" and "#" as in the note lists of QVXWaveSlicer_Helpers. With A4 as MIDI note 69,
    // Gb2 is note 42 and F#-1 is note 6. The body is split by one line break, so the examples
    // follow directly on their own line.
    const juce::String ImportWithPitchTextEditor { "Enter MIDI Note\n\n"
                                                   "Enter the note played in the audio file (note + octave). \n"
                                                   "Such as: A4, Gb2 or F#-1." };
} // namespace QVXWavetableTooltips

namespace QVXArpeggiatorTooltips
{
    const juce::String Arpeggiator { "Arpeggiator\n\n"
                                     "Play the notes you hold one after another in a rhythmic pattern." };

    // Two texts here speak of a pattern. This one is about when steps sound; StepMode below,
    // titled "Note Pattern", is about the order in which the held notes are used. Both titles need
    // their first word to remain distinct.
    const juce::String PatternType { "Rhythmic Pattern\n\n"
                                     "Choose the rhythmic pattern in which the arpeggiator plays its steps." };

    const juce::String Oneshot { "One-Shot Mode\n\n"
                                 "When active, the arpeggiator plays its pattern once for each note instead of looping it." };

    const juce::String StepCount { "Steps\n\n"
                                   "Set the number of steps in the pattern." };

    const juce::String Shift { "Shift\n\n"
                               "Set how far the pattern moves up or down each time it repeats." };

    // The text depends on Shift above, which sets how far the pattern moves on each repeat. This
    // switch affects only the direction of that movement, so it describes nothing of its own when
    // the shift is zero.
    const juce::String AlternateShiftMode { "Alternate Steps\n\n"
                                            "When active, the shift changes direction on every other repeat." };

    const juce::String Offset { "Step Offset\n\n"
                                "Move the start of the pattern by a number of steps." };

    const juce::String StepMode { "Note Pattern\n\n"
                                  "Choose the order in which the held notes are played, such as up, down, or random." };

    // The length is relative, so it follows the rate. With steps of 250 ms, a length of one half
    // sounds for 125 ms; when the rate doubles and steps last 125 ms, the same setting gives 62.5
    // ms.
    const juce::String NoteLength { "Step Length\n\n"
                                    "Set how long each note sounds, relative to the length of a step." };

    const juce::String Rate { "Rate\n\n"
                              "Set the speed of the arpeggiator." };

    const juce::String RateSync { "Rate Sync\n\n"
                                  "When active, the rate is set as a division of the current BPM." };

    // The value is a chance and not a fixed pattern. At 25%, a run of 16 steps loses four on
    // average, but a particular run may lose more, fewer or none.
    const juce::String SkipAmount { "Skip\n\n"
                                    "Set the chance that a step is skipped, adding variation to the pattern." };

    const juce::String Swing { "Swing\n\n"
                               "Delay every other step to give the pattern a shuffled feel." };

    // Offset above moves the start of the pattern by a number of steps, while this text gives the
    // step at which the rhythmic pattern begins, the one chosen with PatternType. The word
    // "rhythmic" carries the difference and should stay in the sentence.
    const juce::String RhythmStart { "Rhythm Start\n\n"
                                     "Set the step at which the rhythmic pattern begins." };

    const juce::String ExpCurve { "Exponential Curve\n\n"
                                  "Bend the timing of the steps so the pattern speeds up or slows down as it plays." };
} // namespace QVXArpeggiatorTooltips

namespace QVXChordGenTooltips
{
    const juce::String Chord { "Chord Generator\n\n"
                               "Play a full chord from a single note. The chord is built from the selected scale, chord type, and voicing." };

    // A preset holds one chord per scale note, which is why the number seven appears: it fits
    // scales of seven notes, such as major and minor. The text stresses that the chords follow the
    // selected key, so the same preset sounds at another pitch after the key changes.
    const juce::String ChordPreset { "Chord Set Preset\n\n"
                                     "Each preset consists of seven chords, one for each note in the currently selected scale. \n\n"
                                     "These chords will automatically snap to the key to the right of the keyboard, making it easy to match them to your track." };

    const juce::String ChordScaleDegree { "Scale Degree\n\n"
                                          "Choose the degree of the current scale on which the chord is built." };

    // The numbers count steps of the scale from the chord's root, starting at 1. In C major on the
    // first degree, Natural gives C, E, G, Sus Low gives C, D, G and Sus High gives C, F, G. Only
    // the middle note differs among the three.
    const juce::String ChordType {
        juce::String ("Chord Type\n\n"
                      "Choose one of three base chord types on\n"
                      "which the rest of the chord will be built.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Natural: A basic triad chord consisting\n"
        + QVXSpecialCharacters::Indent + "of intervals 1, 3, and 5.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sus Low: A suspended chord consisting\n"
        + QVXSpecialCharacters::Indent + "of intervals 1, 2, and 5.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Sus High: A suspended chord consisting\n"
        + QVXSpecialCharacters::Indent + "of intervals 1, 4, and 5."
    };

    // The voicing comes after the notes have been chosen, so it works on the result of the base
    // type and the drop and add switches listed below. An inversion of C, E, G moves the lowest
    // note up an octave, giving E, G, C.
    const juce::String VoicingType {
        juce::String ("Chord Voicing\n\n"
                      "Choose an additional voicing option to be applied after adding or subtracting notes from the chord.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Inversions: Standard inversion options that can be used to\n"
        + QVXSpecialCharacters::Indent + "create smoother chord progressions.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Creative: These are unique voicing options that can\n"
        + QVXSpecialCharacters::Indent + "produce massive stacked chords or spread out the notes\n"
        + QVXSpecialCharacters::Indent + "across multiple octaves."
    };

    const juce::String Strum { "Strum\n\n"
                               "Spread the notes of the chord over time, like strumming a guitar." };

    const juce::String RandomizeChord { "Randomize Chord\n\n"
                                        "Generate a random chord from the current scale." };

    // From here to the end of the namespace the texts are titles only, with no empty line and no
    // body. If one of them gets an explanation, it needs the two line breaks after the title that
    // the longer texts have.
    const juce::String DropRoot { "Drop Root" };

    const juce::String DropThird { "Drop Third" };

    const juce::String DropFifth { "Drop Fifth" };

    const juce::String AddSeventh { "Add Seventh" };

    const juce::String AddNinth { "Add Ninth" };

    // The five names ending in Above and the five ending in Below cover the same chord notes:
    // root, third, fifth, seventh and ninth. A new chord note therefore needs a text in both
    // groups to keep them matching.
    const juce::String AddRootAbove { "Add Root Above" };

    const juce::String AddThirdAbove { "Add Third Above" };

    const juce::String AddFifthAbove { "Add Fifth Above" };

    const juce::String AddSeventhAbove { "Add Seventh Above" };

    const juce::String AddNinthAbove { "Add Ninth Above" };

    const juce::String AddRootBelow { "Add Root Below" };

    const juce::String AddThirdBelow { "Add Third Below" };

    const juce::String AddFifthBelow { "Add Fifth Below" };

    const juce::String AddSeventhBelow { "Add Seventh Below" };

    const juce::String AddNinthBelow { "Add Ninth Below" };
} // namespace QVXChordGenTooltips

namespace QVXVoicingTooltips
{
    const juce::String ScaleRoot { "Scale Root\n\n"
                                   "Set the root note of the current scale." };

    // The scale serves two purposes named in this sentence: harmonization, and the Scale choice of
    // QVXSharedEngineTooltips::TuningMode. Changing it can therefore alter a sound source's pitch
    // even when the same keys are played.
    const juce::String ScaleType { "Scale\n\n"
                                   "Choose the scale used for harmonization and scale-based tuning." };

    const juce::String ScaleLock { "Scale Lock\n\n"
                                   "When active, notes played on the keyboard snap to the current scale." };

    const juce::String GlobalPitch { "Global Pitch\n\n"
                                     "Transpose the entire instrument." };

    const juce::String Glide { "Glide\n\n"
                               "Set how long the pitch takes to slide from one note to the next." };

    // With a limit of four voices, a fifth held note causes the oldest one to be deactivated. A
    // limit of one is described as monophonic mode rather than as a small polyphonic limit, which
    // is the setting where gliding from note to note is easiest to hear.
    const juce::String MaxNumVoices { "Voices\n\n"
                                      "Set the maximum number of voices that can be played at the same time.\n\n"
                                      "If the maximum number of voices is exceeded, the oldest voices will be deactivated. Vantor will operate in monophonic mode when the voice count is set to one." };

    // Two effects are joined in one sentence: the pitch glides between overlapping notes, and the
    // envelopes carry on. Glide above sets how long the slide takes. Notes that do not overlap are
    // outside this description.
    const juce::String LegatoMode { "Legato Mode\n\n"
                                    "When active, overlapping notes glide into each other without restarting the envelopes." };
} // namespace QVXVoicingTooltips

namespace QVXStreamTooltips
{
    // This switch widens what the browser lists, whereas the texts from UserContent to Owned each
    // describe a filter that narrows it, starting with "Show only". Keeping that contrast in the
    // wording tells the user which controls add entries and which remove them.
    const juce::String CloudMode { "Cloud Mode\n\n"
                                   "When active, the browser also lists content available in the cloud, not only content on your computer." };

    const juce::String CloudStatus { "Cloud Status" };

    const juce::String UserContent { "User Content\n\n"
                                     "Show only content that you have created or imported." };

    const juce::String Favorites { "Favorites\n\n"
                                   "Show only content that you have marked as a favorite." };

    const juce::String Downloads { "Downloads\n\n"
                                   "Show only content that has been downloaded to your computer." };

    const juce::String Owned { "Owned\n\n"
                               "Show only content that you own." };
} // namespace QVXStreamTooltips

namespace QVXSolvaneTooltips
{
    // This concerns the unprocessed part of the mix set by GlobalDryWet below. It therefore
    // matters only while some dry signal is audible; with a fully wet mix, switching it makes no
    // difference to the output.
    const juce::String DryPitchCorrectionActive { "Dry Retuning\n\n"
                                                  "When active, the pitch correction is also applied to the dry signal." };

    const juce::String GlobalOutput { "Output Gain\n\n"
                                      "Adjust the level at the very end of Solvane's processing chain." };

    const juce::String GlobalDryWet { "Dry Wet\n\n"
                                      "Adjust the balance between the resynthesized wet signal and the unprocessed dry signal." };

    // The first two modes differ only in where the permitted notes come from: the keyboard panel
    // or incoming MIDI. The third takes its pitch straight from MIDI and skips retuning and
    // harmonization, and the fourth shapes the sidechain signal in place of the internal engine.
    // The root note and scale type are mentioned in the first three items, since users need to
    // know where they still count.
    const juce::String GlobalSynthMode {
        juce::String ("Global Mode\n\n"
                      "Configure how the resynthesis engine operates and how it responds to additional inputs such as MIDI and sidechain audio.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Pitch Track: Resynthesizes the input using automatic pitch\n"
        + QVXSpecialCharacters::Indent + "detection and retunes it to the scale defined by the currently\n"
        + QVXSpecialCharacters::Indent + "selected notes on the keyboard panel. The selected root note\n"
        + QVXSpecialCharacters::Indent + "and scale type influence harmonization.\n\n"
        + QVXSpecialCharacters::BulletPoint + " MIDI Track: Works the same way as Pitch Track mode, but the\n"
        + QVXSpecialCharacters::Indent + "available notes for retuning are defined by MIDI notes sent\n"
        + QVXSpecialCharacters::Indent + "to Solvane. The selected root note and scale type influence\n"
        + QVXSpecialCharacters::Indent + "harmonization.\n\n"
        + QVXSpecialCharacters::BulletPoint + " MIDI Instrument: Uses MIDI notes sent to Solvane to set pitch\n"
        + QVXSpecialCharacters::Indent + "directly, similar to playing a standard MIDI instrument.\n"
        + QVXSpecialCharacters::Indent + "This mode bypasses all retuning and harmonization, including\n"
        + QVXSpecialCharacters::Indent + "the selected root note and scale type.\n\n"
        + QVXSpecialCharacters::BulletPoint + " External: Applies vocal modeling to the sidechain input\n"
        + QVXSpecialCharacters::Indent + "instead of using the internal resynthesis engine. This\n"
        + QVXSpecialCharacters::Indent + "operates like a traditional vocoder and is ideal for\n"
        + QVXSpecialCharacters::Indent + "processing external audio sources."
    };

    // The gain comes ahead of both the detector and the engine, so raising it changes what is
    // tracked as well as what is heard. GlobalOutput above acts at the other end and leaves the
    // tracking alone.
    const juce::String InputGain { "Input Gain\n\n"
                                   "Adjust the level of the input before it reaches the pitch detector and the resynthesis engine." };

    const juce::String InputGate { "Input Gate\n\n"
                                   "Set the level below which the input is silenced, keeping noise and bleed out of the resynthesis." };

    const juce::String InputGateSpeed { "Gate Speed\n\n"
                                        "Set how quickly the input gate opens and closes." };

    // Lower ranges cost more latency because a detector has to see at least a full cycle: 50 Hz
    // takes 20 ms per cycle, 500 Hz only 2 ms. The last paragraph ties this control to
    // KeyboardLock below, so the range is kept together with the keyboard panel when a preset
    // loads. The purple mark is part of the wording and has to match the colour on screen.
    const juce::String PitchDetectorRange { "Pitch Detector Range\n\n"
                                            "Set the operating range of the pitch detector. This determines the range of notes that can be tracked, and matching it to your input can reduce pitch flutter and other tracking artifacts.\n\n"
                                            "This also affects detection latency: lower ranges require more latency, while higher ranges require less.\n\n"
                                            "The currently suggested range is indicated in purple.\n\n"
                                            "This is included when locking the keyboard panel." };

    // Other notes move in proportion with A4. Raising it from 440 Hz to 442 Hz moves A3 from 220
    // Hz to 221 Hz and lifts the whole tuning by about 8 cents.
    const juce::String ReferenceFrequency { "Reference Frequency\n\n"
                                            "Set the frequency of the note A4 that all tuning refers to, such as 440 Hz." };

    const juce::String ScaleRoot { "Scale Root\n\n"
                                   "Set the root note of the scale used for retuning and harmonization." };

    const juce::String ScaleType { "Scale Type\n\n"
                                   "Choose the scale used for retuning and harmonization." };

    const juce::String KeyboardLock { "Preset Locking\n\n"
                                      "When active, the keyboard panel keeps its settings when a new preset is loaded." };

    const juce::String CharacterMode { "Resynth Character\n\n"
                                       "Choose the character of the resynthesis engine, which sets the overall sound of the resynthesized voice." };

    const juce::String ResynthShape { "Resynth Shape\n\n"
                                      "Adjust the waveform used by the resynthesis engine, from smooth to bright and buzzy." };

    const juce::String ResynthColor { "Resynth Color\n\n"
                                      "Adjust the tonal color of the resynthesized signal, from dark to bright." };

    // The last sentence fixes the order of two stereo controls: the widening comes first, then the
    // position set by VoicePan. Each voice is thus panned as an already widened signal.
    const juce::String ResynthWidth { "Resynth Width\n\n"
                                      "Set the stereo width of the resynthesis engine.\n\n"
                                      "0% produces a mono signal, while 100% produces an extra-wide stereo image. This widening occurs before any per-voice panning." };

    const juce::String ResynthDetune { "Resynth Detune\n\n"
                                       "Detune the resynthesized voices against each other for a thicker sound." };

    // The percentage moves between noise and the tuned signal, and only in unpitched sections.
    // Pitched singing is not what this setting describes, so its effect is heard mainly on breaths
    // and consonants.
    const juce::String ResynthBreath { "Resynth Breath\n\n"
                                       "Set the amount of noise injected into the resynthesized signal during unpitched sections such as breaths and plosives. At 100%, only noise is used, producing the most realistic effect. At 0%, no noise is added; only the tuned signal is used, resulting in a more synthetic sound." };

    const juce::String ResynthResolution { "Resynth Resolution\n\n"
                                           "Controls the fidelity and detail of the vocal model.\n\n"
                                           "At 100%, the original spectral envelope is reproduced almost perfectly; at 0%, the output sounds more like a synthesizer than a vocal. 50% is a good starting point for sounds reminiscent of classic vocoders." };

    // Formants are the resonances that give a voice its character, and shifting them leaves the
    // note alone. ResynthPitch below is the opposite case, a transposition of the signal, so the
    // two texts must keep pitch and formant apart.
    const juce::String ResynthFormant { "Resynth Formant\n\n"
                                        "Shift the formants of the resynthesized voice up or down without changing its pitch." };

    // The held state at 100% comes from smearing over time, so it is approached gradually as the
    // value rises. Freeze below describes a switch that captures one envelope and holds it.
    const juce::String ResynthBlur { "Resynth Blur\n\n"
                                     "Adjust how much smearing is applied to the spectral envelope over time.\n\n"
                                     "The effect is similar to time stretching, but low and high frequencies smear differently. At 100%, the envelope is essentially held. At 0-50%, it often sounds more organic and can create a unique doubling effect when blended with the dry signal." };

    const juce::String ResynthPitch { "Resynth Pitch\n\n"
                                      "Transpose the resynthesized signal." };

    const juce::String IntervalHoldActive { "Pitch Hold\n\n"
                                            "When active, each voice keeps its current note instead of following the input pitch." };

    const juce::String Freeze { "Resynth Freeze\n\n"
                                "When active, the current spectral envelope is captured and held." };

    // Four texts form a chain here. Freeze captures an envelope, FreezeRetrigger makes the capture
    // repeat, this one sets how often, and FreezeRetriggerSync turns the rate into a division of
    // the tempo. At 120 BPM, a division of an eighth note means a new capture every 250 ms. The
    // titles "Freeze Retrigger" and "Freeze Rate" are quoted among them and must stay the same.
    const juce::String FreezeRate { "Freeze Rate\n\n"
                                    "Set how often the frozen envelope is captured again while Freeze Retrigger is active." };

    const juce::String FreezeRetrigger { "Freeze Retrigger\n\n"
                                         "When active, Freeze captures a new envelope at the Freeze Rate." };

    const juce::String FreezeRetriggerSync { "Freeze Retrigger Sync\n\n"
                                             "When active, Freeze Rate is set as a division of the current BPM." };

    // The plus-minus sign falls in the middle of a sentence, so the text is cut around it. The
    // first part ends with a space and the second starts directly with the number, which leaves no
    // gap between sign and number. One hundred cents is one semitone, so the display spans a
    // semitone to each side of the target.
    const juce::String RetuneDisplay {
        juce::String ("Retune Display\n\n"
                      "View the current retuned note after pitch correction has been applied.\n\n"
                      "The center shows the current note name. On either side, indicators show how far the note is from the target pitch within a ")
        + QVXSpecialCharacters::PlusMinusSign + "100-cent range. Use this to visualize how the retune controls affect the sound."
    };

    // The amount is applied first and the result is then smoothed by Retune Speed. That order
    // explains the last sentence: when the pull is slow, a note may end before the correction has
    // arrived, whatever amount was set.
    const juce::String RetuneAmount { "Retune Amount\n\n"
                                      "Set how much pitch correction is applied.\n\n"
                                      "At 100%, notes are corrected to their target pitch. At 0%, there is no correction, and the original pitch passes through. The applied amount is then smoothed by Retune Speed, so Retune Amount will have little effect at slower speed settings." };

    const juce::String RetuneSpeed { "Retune Speed\n\n"
                                     "Set how quickly notes are pulled to their target pitch.\n\n"
                                     "Fast speeds produce hard, robotic tuning, while slow speeds sound more natural." };

    // The title "Retune Glide" is also the beginning of the next title, "Retune Glide Time", which
    // this body quotes. The switch enables the glide and the time sets its length; at 0 ms the
    // jump between notes is immediate even with the switch on.
    const juce::String RetuneGlideActive { "Retune Glide\n\n"
                                           "When active, the retuned pitch glides from one note to the next over the Retune Glide Time." };

    const juce::String RetuneGlideTime { "Retune Glide Time\n\n"
                                         "Adjust how quickly one pitch glides to another whenever the note changes, similar to glide controls on synthesizers.\n\n"
                                         "0 ms produces hard-tuning, while higher values create intense portamento effects." };

    // Scale steps are not a fixed number of semitones. In C major, two steps above a tracked C is
    // E, four semitones up, while two steps above a tracked D is F, only three semitones up.
    const juce::String VoiceInterval { "Voice Interval\n\n"
                                       "Set the interval, in scale steps, between this voice and the tracked note." };

    const juce::String VoiceOctave { "Voice Octave\n\n"
                                     "Transpose this voice in octaves." };

    // Both items fit on one line, so they have no Indent lines and are separated by a single line
    // break. The second item ends with two breaks, which set off the closing paragraph merged into
    // the same literal. "Track" here is a choice per voice and distinct from the Pitch Track and
    // MIDI Track modes of GlobalSynthMode.
    const juce::String VoiceFixedTuning {
        juce::String ("Tuning Mode\n\n"
                      "Each voice can use one of two tuning modes.\n\n")
        + QVXSpecialCharacters::BulletPoint + " Track: The tuning controls remain relative to the pitch tracking.\n"
        + QVXSpecialCharacters::BulletPoint + " Fixed: Locks the voice to a fixed note, ignoring pitch tracking.\n\n"
                                              "Fixed tuning is useful for creating static notes and chords, which can then be modulated to build sequences independent of the input pitch."
    };

    const juce::String VoicePan { "Voice Pan\n\n"
                                  "Set the position of this voice in the stereo field." };

    const juce::String VoiceLevel { "Voice Level\n\n"
                                    "Adjust the volume of this voice." };

    const juce::String SpectrumDisplay { "Resynth Response\n\n"
                                         "View and edit the response of the spectrum filter applied to the resynthesized signal." };

    const juce::String SpectrumRandomize { "Spectrum Randomize\n\n"
                                           "Generate a random response for the spectrum filter." };

    const juce::String SpectrumSettings { "Spectrum Settings\n\n"
                                          "Show options for the spectrum filter." };

    const juce::String SpectrumShift { "Spectrum Shift\n\n"
                                       "Shift the response of the spectrum filter up or down in frequency." };

    // The value scales the gain changes drawn in the filter and not the level of the signal. A
    // flat response therefore stays flat at 200%, and at 0% a strongly shaped one acts as if it
    // were flat.
    const juce::String SpectrumScale { "Spectrum Scale\n\n"
                                       "Control the intensity of the filter's gain changes.\n\n"
                                       "At 0%, the filter has no effect, while at 200%, it exaggerates the response, pushing it toward extremes." };

    const juce::String SpectrumTilt { "Spectrum Tilt\n\n"
                                      "Tilt the response of the spectrum filter toward the low or the high frequencies." };

    // The constant is named for the state in which the filter works, the title for the one in
    // which it is skipped. The body spells out what off means, so the reader does not have to
    // guess which way the control points. Keep that sentence if the title changes.
    const juce::String SpectrumEqActive { "Spectrum Bypass\n\n"
                                          "Turn the spectrum filter on or off. When it is off, the resynthesized signal passes through unfiltered." };
} // namespace QVXSolvaneTooltips

namespace QVXADSRTooltips
{
    // The modes differ in which stages run. Standard waits at the sustain level until the note
    // ends, One-Shot passes straight through the stages, and Loop repeats attack, hold and decay,
    // leaving out sustain and release. The quotation marks in the last item are escaped because
    // they are part of the displayed text.
    const juce::String EnvelopeMode {
        juce::String ("Envelope Mode\n\n"
                      "Choose between three modes for how the envelope behaves:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Standard: This mode provides classic envelope behavior\n"
        + QVXSpecialCharacters::Indent + "that tracks the note on, off, and sustain.\n\n"
        + QVXSpecialCharacters::BulletPoint + " One-Shot: In this mode, the envelope will always play\n"
        + QVXSpecialCharacters::Indent + "straight through each stage. This is excellent for percussive\n"
        + QVXSpecialCharacters::Indent + "sounds and for modulating the position of a one-shot\n"
        + QVXSpecialCharacters::Indent + "sample or wavetable.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Loop: In this mode, the envelope will loop through the\n"
        + QVXSpecialCharacters::Indent + "attack, hold, and decay stages. This can be used to create\n"
        + QVXSpecialCharacters::Indent + "\"function generator\" signals, similar to those found in many\n"
        + QVXSpecialCharacters::Indent + "modular synths."
    };

    const juce::String EnvelopeSync { "Envelope Sync\n\n"
                                      "When active, the envelope times are set as divisions of the current BPM." };

    const juce::String Attack { "Attack Time\n\n"
                                "Set how long the envelope takes to rise from zero to its peak." };

    const juce::String Hold { "Hold Time\n\n"
                              "Set how long the envelope stays at its peak before it decays." };

    const juce::String Decay { "Decay Time\n\n"
                               "Set how long the envelope takes to fall from its peak to the sustain level." };

    // Sustain is a level, unlike Attack, Hold, Decay and Release, which are times and say so in
    // their titles. EnvelopeSync therefore does not concern it: only the times can be set as
    // divisions of the tempo.
    const juce::String Sustain { "Sustain Level\n\n"
                                 "Set the level that the envelope holds while the note is held." };

    const juce::String Release { "Release Time\n\n"
                                 "Set how long the envelope takes to fall to zero after the note is released." };

    const juce::String TimeScale { "Time Scale\n\n"
                                   "Set the length of time shown across the envelope display." };

    // TimeScale above sets the displayed length by hand; this switch lets the display fit itself
    // to the envelope. Both concern the drawing only, so neither text should suggest that the
    // envelope gets faster or slower.
    const juce::String AutoTimeScale { "Automatic Time Scale\n\n"
                                       "When active, the time scale adjusts automatically to fit the whole envelope." };
} // namespace QVXADSRTooltips

namespace QVXCurveTooltips
{
    // The two behaviours in this sentence return in Retrigger below: the looping ones are its Off
    // and Blue items, playing once per note is Orange. "Curve Rate" is the title of Rate in this
    // namespace, so a new title has to be carried over here and into RateSync.
    const juce::String Description { "Curve Sequencer\n\n"
                                     "Draw a custom modulation shape that repeats at the Curve Rate or plays once for each note." };

    // The five key commands fit on one line each, so no Indent is used, and an empty line
    // separates them. Shift appears in two of them with different results: dragging a point moves
    // it off the grid that SnapToGrid describes, while clicking a line straightens it.
    const juce::String MainEditor {
        juce::String ("Curve Editor\n\n"
                      "Use the curve editor to create a custom modulation signal.\n\n"
                      "When the mouse tool is selected, you can click and drag to select multiple points.\n\n"
                      "Additionally, the following key commands are available:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Move Off Grid: Hold down shift while dragging on a point.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Straighten Curve: Shift-click on a line or selection.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Move Segment: Command-click and drag on a line.\n\n"
        + QVXSpecialCharacters::BulletPoint + " DELETE SELECTION: Press \"delete\" on your keyboard.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Delete Point: Double-click on an existing point."
    };

    const juce::String Rate { "Curve Rate\n\n"
                              "Set how fast the curve plays." };

    const juce::String RateSync { "Rate Sync\n\n"
                                  "When active, Curve Rate is set as a division of the current BPM." };

    // Two choices are named by the colour of the control, so this text is right only while the
    // control uses those colours for those states. Blue restarts the loop at each note and keeps
    // it looping; Orange restarts it and stops at the end of one pass.
    const juce::String Retrigger {
        juce::String ("MIDI Retrigger\n\n"
                      "Choose how the Curve reacts to incoming MIDI signals:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Off: Standard looping Curve with no retriggering.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Blue: Incoming MIDI notes retrigger the looping Curve.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Orange: Incoming MIDI notes retrigger the Curve as a \n"
        + QVXSpecialCharacters::Indent + "one-shot envelope."
    };

    // The eight shapes stand under three headings. Each heading is merged with the literal before
    // it: the two breaks ending that literal make the empty line, and the heading's own single
    // break puts its first bullet directly beneath. A new shape belongs inside its group, and the
    // last item of a group must keep its two breaks.
    const juce::String Randomize {
        juce::String ("Randomize Curve\n\n"
                      "Generate different types of modulation shapes.\n\n")
        + QVXSpecialCharacters::LightIcon + " Right-click to select a specific randomization type.\n\n"
                                            "Try changing the Curve's grid sizes to adjust how the shapes are generated.\n\n"
                                            "LFO\n"
        + QVXSpecialCharacters::BulletPoint + " Smooth: Shapes that are similar to sine waves.\n"
        + QVXSpecialCharacters::BulletPoint + " Linear: Shapes that are similar to triangle waves.\n"
        + QVXSpecialCharacters::BulletPoint + " Chaos: Complex shapes that are not always on the grid.\n\n"
                                              "Sequenced\n"
        + QVXSpecialCharacters::BulletPoint + " Steps: Step sequencer patterns.\n"
        + QVXSpecialCharacters::BulletPoint + " Segments: A combination of steps and linear ramps.\n"
        + QVXSpecialCharacters::BulletPoint + " Gates: Sequences for turning signals on and off.\n\n"
                                              "Ramps\n"
        + QVXSpecialCharacters::BulletPoint + " Ramp Down: Stab and downward sweeping shapes.\n"
        + QVXSpecialCharacters::BulletPoint + " Ramp Up: Pumping and upward sweeping shapes."
    };

    const juce::String SavePreset { "Save Curve Preset\n\n"
                                    "Save the current curve as a preset." };

    const juce::String OpenView { "Open Curve View\n\n"
                                  "Open the curve editor in a larger view." };

    // Slope and InvertShape affect what the shape tools draw next, according to their wording, and
    // say nothing about points already in the curve. Both therefore name the tools rather than the
    // curve.
    const juce::String Slope { "Shape Tool Slope\n\n"
                               "Adjust the steepness of the shapes drawn by the shape tools." };

    const juce::String InvertShape { "Invert Shape Tools\n\n"
                                     "When active, the shape tools draw their shapes upside down." };

    // Examples for the three kinds are 4 and 8 for Standard, 3 and 6 for Triplet, and 5 and 7 for
    // Odd. Since 6 can also be divided by two, the Standard item describes the plain halving grids
    // and the Triplet item takes the multiples of three. The grid also influences the shapes made
    // by Randomize.
    const juce::String HorizontalDivs {
        juce::String ("Horizontal Grid Division\n\n"
                      "Choose how the Curve Editor is rhythmically divided:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Standard: Grid divisions that are divisible by two.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Triplet: Grid divisions that fit onto a triplet grid.\n\n"
        + QVXSpecialCharacters::BulletPoint + " Odd: Grid divisions that do not fit on a standard or \n"
        + QVXSpecialCharacters::Indent + "triplet grid."
    };

    const juce::String VerticalDivs { "Vertical Grid Division\n\n"
                                      "Choose how many divisions the vertical grid of the Curve Editor has." };

    const juce::String Clear { "Clear Curve\n\n"
                               "Remove every point, resetting the curve to a flat line." };

    const juce::String SnapToGrid { "Snap To Grid\n\n"
                                    "When active, points snap to the grid as you drag them." };

    const juce::String Undo { "Undo\n\n"
                              "Undo the last change to the curve." };

    // The wording sets the order of use: there is something to redo only after an undo. Undo above
    // refers to changes to the curve, and this text in turn refers to what that one reversed.
    const juce::String Redo { "Redo\n\n"
                              "Redo the last change that was undone." };
} // namespace QVXCurveTooltips

namespace QVXEnvelopeFollowerTooltips
{
    const juce::String Description { "Envelope Follower\n\n"
                                     "Turn the level of a sound source into a modulation signal that follows its loudness." };

    // The inversion turns the usual relation round: a loud source gives a low modulation value and
    // silence a high one. This is the shape needed for ducking, where a louder source should turn
    // something else down.
    const juce::String InvertLevel { "Invert Level\n\n"
                                     "When active, the envelope is inverted, so a louder source lowers the modulation." };

    const juce::String Attack { "Attack Time\n\n"
                                "Set how quickly the envelope rises when the level increases." };

    const juce::String AttackSync { "Attack Sync\n\n"
                                    "When active, Attack Time is set as a division of the current BPM." };

    const juce::String Release { "Release Time\n\n"
                                 "Set how quickly the envelope falls when the level drops." };

    const juce::String ReleaseSync { "Release Sync\n\n"
                                     "When active, Release Time is set as a division of the current BPM." };

    // Sync stands for both times at once, while AttackSync and ReleaseSync above describe one
    // each. The three texts quote the titles "Attack Time" and "Release Time", so these have to
    // match Attack and Release in this namespace.
    const juce::String Sync { "Follower Sync\n\n"
                              "When active, both Attack Time and Release Time are set as divisions of the current BPM." };

    // The gain is applied ahead of the follower, so it changes how strongly the envelope reacts
    // and not how loud the source sounds. A quiet source can be boosted here without altering the
    // mix.
    const juce::String Gain { "Envelope Gain\n\n"
                              "Boost or cut the level going into the follower, making the envelope more or less sensitive." };

    // The options differ by where the signal is taken. Turning down a module's Level lowers the
    // envelope with a Post Level source and leaves it unchanged with a Pre Level source. Engine
    // Out is taken before the Effects rack, so effects do not influence it. The option names are
    // quoted from the menu and have to match its entries.
    const juce::String Source { "Follower Source\n\n"
                                "Choose which sound source(s) the envelope should follow.\n\n"
                                "The Engine Out option will use the final polyphonic output of all sound sources after they are summed, but before they pass through the Effects rack.\n\n"
                                "Individual sound source options can be used to create dynamic effects between modules. The Post Level options include the gain from the module's Level control, while the Pre Level options do not.\n\n"
                                "A Sidechain option is also available for utilizing the plugin's sidechain input." };
} // namespace QVXEnvelopeFollowerTooltips

namespace QVXKeyModTooltips
{
    const juce::String InputMin { "Input Min\n\n"
                                  "Set the lowest input value, such as a note or a velocity, that the key modulator responds to." };

    const juce::String InputMax { "Input Max\n\n"
                                  "Set the highest input value, such as a note or a velocity, that the key modulator responds to." };

    // The two output texts are defined through the input texts by title. With Input Min at note 36
    // and Output Min at 0.2, note 36 produces 0.2; Output Max applies in the same way at Input
    // Max. Renaming an input title means changing the output text that quotes it.
    const juce::String OutputMin { "Output Min\n\n"
                                   "Set the modulation level produced at Input Min." };

    const juce::String OutputMax { "Output Max\n\n"
                                   "Set the modulation level produced at Input Max." };

    // Each item gives only sample controls after "such as", so new controls need no change here.
    // The closing paragraph is merged with the last item's literal, whose two breaks set it apart,
    // and it presents the choice as a recommendation, since either kind of controller can be used
    // in both modes.
    const juce::String MPEStandardMode {
        juce::String ("Key Mod Mode\n\n"
                      "Choose between Standard and MPE keyboard modes:\n\n")
        + QVXSpecialCharacters::BulletPoint + " Standard: Classic MIDI keyboard controls, such as\n"
        + QVXSpecialCharacters::Indent + "velocity and mod wheel.\n\n"
        + QVXSpecialCharacters::BulletPoint + " MPE: All the available polyphonic expression values, such as\n"
        + QVXSpecialCharacters::Indent + "glide and pressure\n\n"
                                         "Although it is possible to use an MPE controller in Standard mode and vice versa, it is recommended that you adjust this setting to match your controller to make the most of the available controls."
    };
} // namespace QVXKeyModTooltips
