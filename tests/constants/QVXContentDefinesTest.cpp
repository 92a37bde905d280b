/*
 * Pins the fixed names of content files, the default wavetable and the popup entries as exact
 * text, so a changed constant has to be changed here as well.
 */
#include "framework/constants/QVXContentDefines.h"

#include <gtest/gtest.h>

TEST (QVXContentDefinesTest, NamesOfTheContentServiceAndTheDefaultWavetable)
{
    // StringArray equality covers order and case too, so "Samples" has to stay at index 0.
    EXPECT_EQ (QVXBackendContentTypeString, juce::StringArray ({ "Samples", "Wavetables", "Presets" }));

    EXPECT_EQ (QVXBackendContentDefines::PACK_CONFIG_SLUG, juce::String ("pack.json"));
    EXPECT_EQ (QVXBackendContentDefines::PRIMARY_IMAGE_SLUG, juce::String ("primary_image.png"));
    EXPECT_EQ (QVXBackendContentDefines::AUDIO_PREVIEW_FILE_SLUG, juce::String ("preview.qv_mp3"));   // the scrambled format's extension
    // Eight characters for "preview." and six for "qv_mp3" make fourteen.
    EXPECT_EQ (QVXBackendContentDefines::AUDIO_PREVIEW_FILE_SLUG.length(), 14);

    EXPECT_EQ (DEFAULT_WAVETABLE_NAME, juce::String ("Saw Square Sine"));
    EXPECT_EQ (DEFAULT_WAVETABLE_UUID, juce::String ("31731208-35fa-fce8-9d01-5be16dbc5df7"));
    EXPECT_EQ (DEFAULT_WAVETABLE_PACK_ID, juce::String ("bad2dc1a-9e00-0000-0000-000000000000"));
    // The legacy id is a plain name, so code that handles both ids cannot rely on the UUID form.
    EXPECT_EQ (LEGACY_DEFAULT_WAVETABLE_UUID, juce::String ("default_wavetable_saw_square_sine"));

    EXPECT_EQ (QVXContentPopupHelpers::NO_TAG_OPTION, juce::String ("No tag"));
    EXPECT_EQ (QVXContentPopupHelpers::ADD_TAG_STRING, juce::String ("Add tag"));
    EXPECT_EQ (QVXContentPopupHelpers::FAVORITES_ID, juce::String ("Favorites"));
    EXPECT_EQ (QVXContentPopupHelpers::ALL_ID, juce::String ("All"));
}
