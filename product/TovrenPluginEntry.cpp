#include "product/TovrenPluginEntry.h"

#include "product/TovrenAudioProcessor.h"

#include <utility>

namespace
{
// A plain pointer, never owned here: wrappers make their processor on the thread that asks for it.
thread_local juce::AudioProcessor* processorCreatedOnThisThread = nullptr;
}

// The one symbol every plug-in wrapper asks for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TovrenAudioProcessor();
    processorCreatedOnThisThread = processor;
    return processor;
}

juce::AudioProcessor* tovrenTakeProcessorCreatedOnThisThread() noexcept
{
    return std::exchange (processorCreatedOnThisThread, nullptr);
}

#if JucePlugin_Build_AU
 #include <AudioUnit/AudioUnit.h>

// The factory named in the Audio Unit's Info.plist; JUCE's AU wrapper supplies JuceAUFactory and
// keeps the state under its "jucePluginState" key.
extern "C" void* JuceAUFactory (const AudioComponentDescription* description);

extern "C" __attribute__ ((visibility ("default"))) void* TovrenAUFactory (const AudioComponentDescription* description)
{
    return JuceAUFactory (description);
}
#endif
