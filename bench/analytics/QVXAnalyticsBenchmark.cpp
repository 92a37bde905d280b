#include "framework/online/QVXAnalyticsManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
/** An analytics manager without services: no funnel can open, so every report stays in the atomics
    the audio thread writes. The calling thread is the message thread. */
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QVXAnalyticsManager analytics { nullptr };
};
} // namespace

// The audio thread's whole share of analytics, once per block: editor closed (0) or open (1).
static void BM_PushActiveAudioGenerated (benchmark::State& state)
{
    Instance instance;
    instance.analytics.setEditorOpen (state.range (0) != 0);

    for (auto _ : state)
        instance.analytics.pushActiveAudioGenerated (512.0f / 48000.0f);

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_PushActiveAudioGenerated)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
