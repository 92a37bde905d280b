/*
 * Times the painting of fourteen knob containers whose parameters have just changed, next to
 * JUCE's stock rotary drawing at the same knob sizes. Both benchmarks build a Panel, allocate one
 * image per container before timing starts, and send one moving value through the whole set per
 * iteration, so the time shown is for the set while items count single knobs. The components
 * depend on a message manager, which main creates before the benchmarks run and keeps until they
 * have finished.
 */
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/controls/QVXKnobContainer.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTestSessionServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// The phaser panel's fourteen knob containers in their styles: the depth, bend, spread and feedback
// gears, the centre-frequency macro, the stereo light mini, four dark minis, the balance slider, the two
// gain sliders and dry/wet.
namespace
{
// The position in this list is also the parameter ID a container gets in Panel, so reordering the
// styles pairs them with other parameters.
const std::array<QVXParameterKnobStyle, 14> panelStyles { RotaryGear, RotaryGear, RotaryGear, RotaryGear, RotaryMacroSmall,
                                                          RotaryLightSteelMini, RotaryDarkSteelMini, RotaryDarkSteelMini,
                                                          RotaryDarkSteelMini, RotaryDarkSteelMini, SliderHorizontalLarge,
                                                          SliderHorizontalTiny, SliderHorizontalTiny, SliderHorizontalDryWet };

struct Panel
{
    Panel()
    {
        // Set before the model is built from services, so the pointer is already in place when
        // that constructor runs.
        services.globalInfo = &globalInfo;
        model = std::make_unique<QVXTestSessionServices> (services);
        for (size_t i = 0; i < panelStyles.size(); ++i)
        {
            auto container = std::make_unique<QVXKnobContainer> (&services);
            container->setKnobStyle (panelStyles[i]);
            container->setParameterID ((int) i);
            container->setBufferedToImage (false);   // a moving value paints the whole container
            containers.push_back (std::move (container));
        }
    }

    // The containers were given a pointer to services, so they go first, then the model built on
    // it. globalInfo and services are destroyed after this body has run.
    ~Panel()
    {
        containers.clear();
        model.reset();
    }

    QVXInMemoryGlobalInfo globalInfo;
    QVXTestProcessor services;
    std::unique_ptr<QVXTestSessionServices> model;
    std::vector<std::unique_ptr<QVXKnobContainer>> containers;
};

// Rounds to whole pixels, so a 75 by 90 component at scale 2 gets 150 by 180. The last argument
// clears the image to transparent. Callers must paint with the same scale, or the drawing will not
// fit the image.
juce::Image imageFor (juce::Component& component, float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                        juce::roundToInt ((float) component.getHeight() * scale), true);
}
} // namespace

// Goal on one core: all fourteen in at most 4 ms at scale 1 and 8 ms at scale 2.
static void BM_PhaserPanelKnobsValueChange (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    Panel panel;
    std::vector<juce::Image> images;
    for (auto& container : panel.containers)
        images.push_back (imageFor (*container, scale));

    float value = 0.0f;
    for (auto _ : state)
    {
        // The value moves on each pass, by 0.013 or by the wrap to 0, so no pass repaints the
        // value of the one before.
        value = value >= 0.99f ? 0.0f : value + 0.013f;
        for (size_t i = 0; i < panel.containers.size(); ++i)
        {
            auto& container = *panel.containers[i];
            // The parameter is set and the container painted by direct calls, so no repaint
            // message has to be dispatched inside the timed loop.
            container.getParameter()->setValueIgnoringListener (value, nullptr);
            juce::Graphics g (images[i]);
            g.addTransform (juce::AffineTransform::scale (scale));
            container.paintEntireComponent (g, true);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) panel.containers.size());
}
BENCHMARK (BM_PhaserPanelKnobsValueChange)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// Reference line: JUCE's own rotary slider drawn at the sizes of the fourteen knobs.
static void BM_JuceRotarySliderReference (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    Panel panel;
    juce::LookAndFeel_V4 lookAndFeel;
    // Never shown or painted itself: drawRotarySlider takes a slider argument and looks up its
    // colours there.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    std::vector<juce::Image> images;
    for (auto& container : panel.containers)
        images.push_back (imageFor (container->getKnob(), scale));

    float value = 0.0f;
    for (auto _ : state)
    {
        value = value >= 0.99f ? 0.0f : value + 0.013f;
        for (size_t i = 0; i < panel.containers.size(); ++i)
        {
            auto& knob = panel.containers[i]->getKnob();
            juce::Graphics g (images[i]);
            g.addTransform (juce::AffineTransform::scale (scale));
            // Calls the drawing routine directly with the knob's own angles, so the reference
            // holds no component traversal.
            lookAndFeel.drawRotarySlider (g, 0, 0, knob.getWidth(), knob.getHeight(), value, knob.getRotaryParameters().startAngleRadians,
                                          knob.getRotaryParameters().endAngleRadians, slider);
        }
        benchmark::ClobberMemory();
    }
    slider.setLookAndFeel (nullptr);
    state.SetItemsProcessed (state.iterations() * (int64_t) panel.containers.size());
}
BENCHMARK (BM_JuceRotarySliderReference)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;   // components need the message manager; this thread is its thread
    // Takes the flags it knows out of argv; what remains is reported as unrecognised below and
    // ends the program with 1.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
