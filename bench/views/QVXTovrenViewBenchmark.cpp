// The phaser editor's frame cost. Run under a display (xvfb-run): the editor sits in a desktop
// window so its notch display counts as showing and its analysers run. The opening and audio-thread
// costs are in QVXTovrenEditorOpenBenchmark.cpp, in the same executable.

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/ui/views/QVXEffectPanelBackplate.h"
#include "product/QVXTovrenNode.h"
#include "product/TovrenAudioProcessor.h"
#include "product/TovrenAudioProcessorEditor.h"

#include "QVXTovrenBenchRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
/** 24 notches in "Band Pass". */
struct Rig : QVXTovrenBenchRig
{
    Rig() : QVXTovrenBenchRig (true) {}
};

/** The product editor in a desktop window (so it counts as showing). */
std::unique_ptr<TovrenAudioProcessorEditor> openEditor (Rig& rig)
{
    std::unique_ptr<TovrenAudioProcessorEditor> editor (dynamic_cast<TovrenAudioProcessorEditor*> (rig.processor.createEditor()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

/** Every per-frame callback of the panel, then the full repaint, into the image at the scale. */
void frame (TovrenAudioProcessorEditor& editor, juce::Image& image, float scale)
{
    Rig::runFrameCallbacks (editor.getView());

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, false);
}

/** Times one display's own frames: its frame callback, then its drawing into an image at the
    scale, with four audio blocks (not timed) between frames. */
template <typename Display>
void timeDisplayFrames (benchmark::State& state, Rig& rig, Display& display, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) display.getWidth() * scale),
                       juce::roundToInt ((float) display.getHeight() * scale), true, juce::SoftwareImageType());
    const auto paintDisplay = [&]
    {
        display.onVBlankCallback();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paintEntireComponent (g, false);
    };
    for (int i = 0; i < 8; ++i) { rig.block(); paintDisplay(); }   // caches warm

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 4; ++i)
            rig.block();
        state.ResumeTiming();
        paintDisplay();
    }
}

/** With TOVREN_BENCH_FRAME_DIR set, the last frame is written there as a PNG, to compare by eye
    what the timed frames drew. */
void saveFrame (const juce::Image& image, float scale)
{
    const auto* folder = std::getenv ("TOVREN_BENCH_FRAME_DIR");
    if (folder == nullptr)
        return;

    const auto file = juce::File (folder).getChildFile ("editor_frame_" + juce::String (scale, 1) + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

// Goal on one core: at most 4.2 ms at scale 1.0 and 8.3 ms at 2.0, audio blocks between frames.
static void BM_EditorFrame (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    Rig rig;
    auto editor = openEditor (rig);
    auto image = Rig::makeFrameImage (scale);
    for (int i = 0; i < 8; ++i) { rig.block(); frame (*editor, image, scale); }   // caches warm

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 4; ++i)   // one 60 Hz frame of audio at 48 kHz is about 3 blocks
            rig.block();
        state.ResumeTiming();
        frame (*editor, image, scale);
    }
    saveFrame (image, scale);
    editor.reset();
}
BENCHMARK (BM_EditorFrame)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

namespace
{
/** The editor of a processor at its defaults with the LFO bypassed, on the desktop, after the
    analysers have settled: from here on nothing moves but what a frame changes. */
struct SettledEditor
{
    SettledEditor()
    {
        rig.node()->getPropertyTree().setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, true, nullptr);
        editor.reset (dynamic_cast<TovrenAudioProcessorEditor*> (rig.processor.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int i = 0; i < 8; ++i)
        {
            rig.block();
            frame (true);
        }
        // No more audio: the analysers finish what they hold and their peaks decay to the floor.
        for (int i = 0; i < 50; ++i)
        {
            juce::Thread::sleep (10);
            frame (true);
        }
    }

    /** The frame callbacks, then the window's drawing of the four meters' bounds (what their
        callbacks mark when only they move), or of the whole window. */
    void frame (bool wholeWindow)
    {
        auto& view = editor->getView();
        QVXTovrenBenchRig::runFrameCallbacks (view);

        juce::Graphics g (image);
        if (! wholeWindow)
        {
            juce::RectangleList<int> marked;
            for (juce::Component* meter : { static_cast<juce::Component*> (&view.getInputMeter()), static_cast<juce::Component*> (&view.getOutputMeter()) })
                marked.add (editor->getLocalArea (meter, meter->getLocalBounds()));
            g.reduceClipRegion (marked);
        }
        editor->paintEntireComponent (g, false);
    }

    QVXTovrenBenchRig rig;
    std::unique_ptr<TovrenAudioProcessorEditor> editor;
    juce::Image image = QVXTovrenBenchRig::makeFrameImage();
};
} // namespace

// A frame in which only the level meters move: the frame callbacks and the drawing of the meters'
// bounds. Argument 1 draws the whole window instead, as every frame did while the panel repainted
// itself whole: the reference, in the same run.
static void BM_EditorMetersOnlyFrame (benchmark::State& state)
{
    SettledEditor settled;
    auto& node = *settled.rig.node();
    const bool wholeWindow = state.range (0) != 0;
    float level = 0.25f;

    for (auto _ : state)
    {
        level = level == 0.25f ? 0.5f : 0.25f;
        for (const auto* id : { &QVXTovrenNode::INPUT_AMP_LEFT, &QVXTovrenNode::INPUT_AMP_RIGHT,
                                &QVXTovrenNode::OUTPUT_AMP_LEFT, &QVXTovrenNode::OUTPUT_AMP_RIGHT })
            node.setNodeValue (*id, level);
        settled.frame (wholeWindow);
    }
}
BENCHMARK (BM_EditorMetersOnlyFrame)->ArgName ("wholeWindow")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The notch display's own frame, the editor on the desktop and audio between frames: argument 0 with
// the LFO bypassed (the spectra move, the response curves stay), 1 with it running (both move).
static void BM_NotchDisplayFrame (benchmark::State& state)
{
    Rig rig;
    const bool lfoRunning = state.range (0) != 0;
    rig.node()->getPropertyTree().setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, ! lfoRunning, nullptr);
    auto editor = openEditor (rig);
    auto& display = editor->getView().getNotchDisplay();
    timeDisplayFrames (state, rig, display, 1.0f);
    state.counters["curveBuilds"] = display.getNumCurveBuilds();
    editor.reset();
}
BENCHMARK (BM_NotchDisplayFrame)->ArgName ("lfoRunning")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The LFO display's own frame with the LFO running: the four blocks between frames scroll both
// traces by four columns. Argument: the pixel scale in tenths (10, 20).
static void BM_LfoDisplayFrame (benchmark::State& state)
{
    Rig rig;
    auto editor = openEditor (rig);
    timeDisplayFrames (state, rig, editor->getView().getLfoPanel().getDisplay(), (float) state.range (0) / 10.0f);
    editor.reset();
}
BENCHMARK (BM_LfoDisplayFrame)->ArgName ("scaleTenths")->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

// Reference line: a frame that only fills the window and draws the backplate.
static void BM_BackplateOnlyFrame (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    QVXEffectPanelBackplate backplate (nullptr, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize);
    backplate.setBounds (0, 0, 746, 431);
    backplate.setVisible (true);
    auto image = Rig::makeFrameImage (scale);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (juce::Colours::black);
        backplate.paint (g);
    }
}
BENCHMARK (BM_BackplateOnlyFrame)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
