#pragma once

namespace juce
{
class AudioProcessor;
}

/** The thread that calls it. The processor `createPluginFilter` last made on this thread, handed over
    once (nullptr after that, or when it made none): the LV2 entry learns which processor the wrapper's
    instantiate built, as the wrapper keeps it to itself. */
juce::AudioProcessor* tovrenTakeProcessorCreatedOnThisThread() noexcept;
