#include "framework/ui/toolkit/QVXNewShadows.h"
#include "framework/ui/toolkit/QVXStackBlur.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Editor-sized work: the editor's design size is 746 x 431.
namespace
{
constexpr int editorWidth = 746, editorHeight = 431;

juce::Path editorPanel()
{
    juce::Path path;
    path.addRoundedRectangle (juce::Rectangle<float> (static_cast<float> (editorWidth), static_cast<float> (editorHeight)).reduced (24.0f), 8.0f);
    return path;
}

juce::Image editorMask()
{
    juce::Image mask (juce::Image::SingleChannel, editorWidth, editorHeight, true);
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);
    g.fillPath (editorPanel());
    return mask;
}

void setPixelRate (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * editorWidth * editorHeight);
}
} // namespace

// Goal: the cost does not grow with the radius (32 within 1.2x of 2).
static void BM_StackBlurEditorMask (benchmark::State& state)
{
    auto mask = editorMask();
    for (auto _ : state)
    {
        QVXStackBlur::applyStackBlurBW (mask, static_cast<unsigned int> (state.range (0)));
        benchmark::ClobberMemory();
    }
    setPixelRate (state);
}
BENCHMARK (BM_StackBlurEditorMask)->Arg (2)->Arg (11)->Arg (32)->Unit (benchmark::kMicrosecond);

// Goal: preset 10 (two drop layers, radius 11) rebuilt every time in at most half the time of JUCE's
// one-layer drop shadow below, on the same path and image.
static void BM_ShadowPreset10Rebuilt (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, editorWidth, editorHeight, true);
    juce::Graphics g (image);
    const auto path = editorPanel();
    QVXNewShadows shadows;
    shadows.setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (10));

    for (auto _ : state)
    {
        shadows.invalidateCache();
        shadows.renderForPath (g, image.getBounds(), path);
        benchmark::ClobberMemory();
    }
    setPixelRate (state);
}
BENCHMARK (BM_ShadowPreset10Rebuilt)->Unit (benchmark::kMicrosecond);

static void BM_JuceDropShadowOneLayer (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, editorWidth, editorHeight, true);
    juce::Graphics g (image);
    const auto path = editorPanel();
    const juce::DropShadow shadow (juce::Colour (0xCC434B55), 11, { -4, -4 });

    for (auto _ : state)
    {
        shadow.drawForPath (g, path);
        benchmark::ClobberMemory();
    }
    setPixelRate (state);
}
BENCHMARK (BM_JuceDropShadowOneLayer)->Unit (benchmark::kMicrosecond);

// Goal: a render from a valid cache within 1.5x of one drawImageAt of an editor-sized image.
static void BM_ShadowPreset10Cached (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, editorWidth, editorHeight, true);
    juce::Graphics g (image);
    const auto path = editorPanel();
    QVXNewShadows shadows;
    shadows.setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (10));
    shadows.renderForPath (g, image.getBounds(), path);

    for (auto _ : state)
    {
        shadows.renderForPath (g, image.getBounds(), path);
        benchmark::ClobberMemory();
    }
    setPixelRate (state);
}
BENCHMARK (BM_ShadowPreset10Cached)->Unit (benchmark::kMicrosecond);

static void BM_DrawImageAtEditorSized (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, editorWidth, editorHeight, true);
    juce::Graphics g (image);
    QVXNewShadows shadows;
    shadows.setShadowMode (static_cast<QVXNewShadows::QVXNewShadowsMode> (10));
    shadows.renderForPath (g, image.getBounds(), editorPanel());
    const auto source = shadows.getCachedImage().createCopy();   // the same pixels the cached render draws

    for (auto _ : state)
    {
        g.drawImageAt (source, 0, 0);
        benchmark::ClobberMemory();
    }
    setPixelRate (state);
}
BENCHMARK (BM_DrawImageAtEditorSized)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
