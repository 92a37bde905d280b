#include "product/TovrenAudioProcessor.h"

// The one symbol every plug-in wrapper asks for.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrenAudioProcessor();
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
