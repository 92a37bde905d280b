#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

/** The user's favourite preset files, read once from the file "Favorites" in the application folder
    (absolute paths separated by ";") and never written. Message thread. */
class QVXDiskPresetFavorites : public QVXProcessorAccess
{
public:
    /** Message thread. Reads the favourites file; a missing file gives an empty list and is not
        created. */
    explicit QVXDiskPresetFavorites (QVXProcessorInterface* processorInterface);

    /** The favourites file: application folder / "Favorites". */
    static juce::File getFavoritesFile();

    /** The favourite files in file order. */
    const juce::Array<juce::File>& getFavoriteFiles() const noexcept { return favorites; }
    bool isFavorite (const juce::File& file) const { return favorites.contains (file); }

    /** The files a favourites text names: each ";"-separated piece that is an absolute path, in
        order, without surrounding line breaks. Empty pieces (a trailing ";") and relative paths name no
        file and are skipped. */
    static juce::Array<juce::File> parseFavorites (const juce::String& text);

private:
    juce::Array<juce::File> favorites;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDiskPresetFavorites)
};
