#include "product/TovrenAudioProcessor.h"

// The one symbol every plug-in wrapper asks for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrenAudioProcessor();
}
