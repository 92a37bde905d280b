#pragma once

#include "framework/ui/controls/QVXXYPad.h"
#include "framework/ui/toolkit/QVXComponent.h"
#include "product/QVXNodeFrequencyAnalyzer.h"

#include <array>
#include <vector>

class QVXFrequencyAnalyzer;
class QVXTovrenNode;

/** The phaser panel's large window: the node's input and output spectra and the magnitude response of
    its left and right all-pass chains on one logarithmic frequency axis, redrawn in the frames in
    which one of them moved. The response curves are computed again only when the node publishes
    another response.

    The node's analysers exist only while it is prepared and are replaced at every prepare, possibly on
    a host's thread. The display takes its own references to the present pair once per frame, on the
    message thread, and paints only those: a pair the node let go of stays alive until the display lets
    go of it too, on the message thread. Message thread. */
class QVXTovrenNotchDisplay : public QVXComponent
{
public:
    /** The pad over the display: Center on a three-decade logarithmic x axis, Feedback on y, Spread
        with Ctrl held. */
    class XYPad : public QVXXYPad
    {
    public:
        using QVXXYPad::QVXXYPad;

        float getXFromMappedValue (float value) const override;
        float getMappedValueFromX (float x) const override;

        /** The axis position (0..1) of a frequency within start..end, and its inverse. */
        static float getAxisPosition (float frequency, float start, float end) noexcept;
        static float getFrequencyAtPosition (float position, float start, float end) noexcept;

    private:
        float _snap (float value) const;
    };

    /** One column of the response curves: its x in pixels and the frequency (Hz) at that x. */
    struct FrequencyPoint
    {
        float x = 0.0f;
        float frequency = 0.0f;
    };

    explicit QVXTovrenNotchDisplay (QVXProcessorInterface* processorInterface);
    /** Registers as inactive with the analysers it holds. */
    ~QVXTovrenNotchDisplay() override;

    /** The node whose spectra and response are drawn (not owned; null draws only the frame). The
        node must outlive the display or be unset first. */
    void setNode (QVXTovrenNode* nodeToShow);
    QVXTovrenNode* getNode() const noexcept { return node; }

    const std::vector<FrequencyPoint>& getFrequencyPoints() const noexcept { return frequencyPoints; }
    const juce::Path& getOutline() const noexcept { return outline; }
    XYPad& getPad() noexcept { return pad; }
    /** How many times the response curves were computed: once per new response the node publishes
        (or new size or node), not once per frame. */
    int getNumCurveBuilds() const noexcept { return numCurveBuilds; }
    /** The analysers the display draws: those of the node's preparation at the last frame. */
    const QVXNodeFrequencyAnalyzer::Analyzers& getAnalyzers() const noexcept { return analyzers; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Takes the node's present analysers (none while it is not prepared). Showing: registers as
        active with both, then repaints when a spectrum, the response or the node's prepared state
        moved. Hidden: registers as inactive, no repaint. */
    void onVBlankCallback() override;

    //==============================================================================
    // Pure functions of the drawing, public for the tests.

    /** The points of a display `width` pixels wide over minHz..maxHz: about 2 (left) to 4 (right)
        per pixel on a three-decade logarithmic axis. A width of 0 or less gives none. */
    static std::vector<FrequencyPoint> makeFrequencyPoints (float width, float minHz, float maxHz);

    /** The y of a linear magnitude in a display `height` pixels high: +36 dB at the top, 0 dB at
        0.5625 of (height + 1), -28 dB and below just under the bottom edge. */
    static float getYForMagnitude (float magnitude, float height) noexcept;

private:
    void _takeAnalysers();
    void _setAnalysersActive (bool active);
    void _paintSpectra (juce::Graphics& g);
    void _paintResponse (juce::Graphics& g);
    void _buildCurves (float scale);
    /** Takes the analysers' new outlines at the scale; true when either differs from the one shown. */
    bool _takeSpectra (float scale);
    /** True when the response curves or the node's prepared state differ from what was drawn. */
    bool _responseMoved();

    juce::Path outline;
    QVXTovrenNode* node = nullptr;
    // Shared with the node: what this display registers with and paints.
    QVXNodeFrequencyAnalyzer::Analyzers analyzers;
    std::vector<FrequencyPoint> frequencyPoints;
    juce::Path leftCurve, rightCurve;
    // The analysers' outlines as drawn this frame (storage kept between frames).
    juce::Path inputSpectrum, outputSpectrum, takenSpectrum;
    float spectrumScale = 1.0f;   // the device-pixel scale the shown outlines were thinned for
    bool shownPrepared = false;
    // Which analysers the shown outlines came from (compared, never dereferenced).
    std::array<const QVXFrequencyAnalyzer*, 2> shownAnalysers {};
    // What the curves were computed from; they are kept while the node's response stays the same.
    bool curvesValid = false;
    uint32_t curveGeneration = 0;
    float curveDryWet = 0.0f;
    float curveScale = 1.0f;
    int numCurveBuilds = 0;
    XYPad pad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTovrenNotchDisplay)
};
