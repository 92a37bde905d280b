#pragma once

#include "framework/constants/QVXSampleFormatDefines.h"

#include <juce_core/juce_core.h>

// Names of the online content service and of the local content library: the content kinds, the
// file names inside a pack, the default wavetable and the content popup's texts. Built once while the
// library loads; read-only afterwards, any thread may read.

/** The 3 content kinds, plural and capitalised (not the library's table names). */
inline const juce::StringArray QVXBackendContentTypeString { "Samples", "Wavetables", "Presets" };

namespace QVXBackendContentDefines
{
    inline const juce::String PACK_CONFIG_SLUG { "pack.json" };
    inline const juce::String PRIMARY_IMAGE_SLUG { "primary_image.png" };

    /** "preview" with the scrambled MP3 format's extension, so previews are read by that format.
        kQuorvelMp3FileExtensions is an inline variable defined above this one in every source unit
        (the include above), so it is built first. */
    inline const juce::String AUDIO_PREVIEW_FILE_SLUG { "preview" + kQuorvelMp3FileExtensions[0] };
}

/** The default wavetable: its name, its UUID inside its pack, and the older slug that named it
    before it had a UUID (not in UUID form). */
inline const juce::String DEFAULT_WAVETABLE_NAME { "Saw Square Sine" };
inline const juce::String DEFAULT_WAVETABLE_UUID { "31731208-35fa-fce8-9d01-5be16dbc5df7" };
inline const juce::String DEFAULT_WAVETABLE_PACK_ID { "bad2dc1a-9e00-0000-0000-000000000000" };
inline const juce::String LEGACY_DEFAULT_WAVETABLE_UUID { "default_wavetable_saw_square_sine" };

/** Texts of the content popup for tags and favourites. */
namespace QVXContentPopupHelpers
{
    inline const juce::String NO_TAG_OPTION { "No tag" };
    inline const juce::String ADD_TAG_STRING { "Add tag" };
    inline const juce::String FAVORITES_ID { "Favorites" };
    inline const juce::String ALL_ID { "All" };
}
