#pragma once

#include <juce_core/juce_core.h>

/** Keys of the developer settings in the per-machine settings ("global.settings"). The processor reads
    them and the settings menu writes them, so they live below both. Each key's text is stored as an
    attribute name and never changes. One object each for the whole program. */
namespace QVXDeveloperSettingIDs
{
/** Developer feature, bool: the processing-load measurement and the CPU meter are on. */
inline const juce::Identifier PROCESSOR_PROFILING_ID { "PROCESSOR_PROFILING" };
/** Developer feature, bool: the standalone wrapper loops the test sample as its input. */
inline const juce::Identifier PLAY_STANDALONE_TEST_SAMPLE_ID { "PLAY_STANDALONE_TEST_SAMPLE" };
/** Setting, string: absolute path of the standalone test sample. */
inline const juce::Identifier STANDALONE_TEST_SAMPLE_PATH_ID { "STANDALONE_TEST_SAMPLE_PATH_ID" };
} // namespace QVXDeveloperSettingIDs
