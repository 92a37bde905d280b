#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/platform/QVXFallbackTypeface.h"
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

// Goal: a label's text the interface face has whole is laid out through the interface typeface,
// which falls back on other faces, within 2x of the face alone (each character is decoded once more
// and looked up in a bit map of the face's characters), and a name with a kanji (two runs, two
// faces) within 5x. Labels draw from cached images: a frame lays out a few texts at most.
static void BM_LayOutLabelText (benchmark::State& state)
{
    const auto interface = QVXInterfaceDefines::Fonts::INTER_SEMIBOLD.get();
    const auto* fallback = dynamic_cast<const QVXFallbackTypeface*> (interface.get());
    if (fallback == nullptr)
    {
        state.SkipWithError ("the interface typeface has no fallback");
        return;
    }

    const auto typeface = state.range (0) == 0 ? fallback->getPrimary().typeface : interface;
    const auto text = state.range (1) == 0 ? juce::String ("Mod Balance") : juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e J\xc3\xb6rg \xe9\x9f\xb3"));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;

    for (auto _ : state)
    {
        glyphs.clearQuick();
        offsets.clearQuick();
        typeface->getGlyphPositions (text, glyphs, offsets);
        benchmark::DoNotOptimize (offsets.getLast());
    }
    state.SetItemsProcessed (state.iterations() * text.length());
}
// Arguments: face alone (0) or the interface typeface (1); the label "Mod Balance" (0) or a name with a kanji (1).
BENCHMARK (BM_LayOutLabelText)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 });

BENCHMARK_MAIN();
