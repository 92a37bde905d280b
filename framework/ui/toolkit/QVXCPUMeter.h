#pragma once

#include "framework/ui/toolkit/QVXComponent.h"

/** The processing-load readout: a rounded bar filled with the share of the audio callback's time
    budget in use, the percentage on top, and on a click a list of the host's sample rate, block size
    and latency. Active only while the developer feature "PROCESSOR_PROFILING" is on; it switches the
    processor's load measurement with it, and off when destroyed. Message thread. */
class QVXCPUMeter : public QVXComponent
{
public:
    explicit QVXCPUMeter (QVXProcessorInterface* processorInterface);
    ~QVXCPUMeter() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void onVBlankCallback() override;
    void messageReceived (const QVXMessage* message) override;

    /** Reads the developer setting and applies it (measurement, frame callback, repaint). */
    void applyProfilingSetting();

    /** The bar colour for a shown load v (1 = the whole budget). */
    static juce::Colour getBarColour (float load);
    /** The three lines of the information list for the processor's present values. */
    static juce::StringArray getInformationTexts (double sampleRate, int blockSize, int latencySamples);
    /** Message thread. The lines for the instance's last prepare, as its click shows them. */
    static juce::StringArray getInformationTexts (QVXProcessorInterface& instance);

    bool isProfilingOn() const noexcept { return profilingOn; }
    float getLatestLoad() const noexcept { return latestLoad; }
    float getShownLoad() const noexcept { return shownLoad; }

private:
    bool profilingOn = false;
    float latestLoad = 0.0f;
    float shownLoad = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCPUMeter)
};
