#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace tovren_bench
{

// Times one call per iteration and counts itemsPerCall samples for each; the output array is kept
// alive so the optimiser cannot drop the call.
template <typename Call>
void timeCalls (benchmark::State& state, const float* output, int itemsPerCall, Call&& call)
{
    for (auto _ : state)
    {
        call();
        benchmark::DoNotOptimize (output);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * itemsPerCall);
}

} // namespace tovren_bench
