#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The fixed answers the host gets from the plug-in: name, tail, MIDI capabilities, the single
    program "None", accepted bus layouts (mono or stereo in, stereo out) and parameter ids.

    JUCE 7's VST3 wrapper finds the client extensions by a dynamic_cast on the processor, which only
    succeeds through a public base; the extensions keep the library's default answers. */
class QVXProcessorOverrides : public juce::AudioProcessor,
                              public juce::VST3ClientExtensions
{
public:
    explicit QVXProcessorOverrides (const BusesProperties& buses);
    ~QVXProcessorOverrides() override;

    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "None"; }
    void changeProgramName (int, const juce::String&) override {}

    bool getPluginHasMainInput() const override { return true; }
    juce::VST3ClientExtensions* getVST3ClientExtensions() noexcept { return this; }

    /** Mono or stereo main input, stereo main output; nothing else. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    /** The parameter's id ("QVXTovrenNode_Main_InputGain" ...); reversed and cut to 31 characters
        under AAX; the index as text for an index without a parameter. */
    juce::String getParameterID (int index) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** The rule behind getParameterID, for any wrapper type. */
    static juce::String makeParameterID (const juce::AudioProcessor& processor, int index, WrapperType wrapper);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXProcessorOverrides)
};
