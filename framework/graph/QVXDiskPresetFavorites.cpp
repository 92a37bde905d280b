#include "framework/graph/QVXDiskPresetFavorites.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXSafeText.h"

QVXDiskPresetFavorites::QVXDiskPresetFavorites (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
    const auto file = getFavoritesFile();
    if (file.existsAsFile())
        favorites = parseFavorites (QVXSafeText::loadFile (file).value_or (juce::String()));
}

juce::File QVXDiskPresetFavorites::getFavoritesFile()
{
    return QVXFolderManager::getAppFolder().getChildFile ("Favorites");
}

juce::Array<juce::File> QVXDiskPresetFavorites::parseFavorites (const juce::String& text)
{
    juce::Array<juce::File> files;
    juce::StringArray pieces;
    pieces.addTokens (text, ";", {});

    for (auto piece : pieces)
    {
        // A text editor may leave a line break at the end of the file: it is no part of a path.
        piece = piece.trimCharactersAtStart ("\r\n").trimCharactersAtEnd ("\r\n");

        // juce::File asserts on relative paths; a hand-edited file may hold anything.
        if (piece.isNotEmpty() && juce::File::isAbsolutePath (piece))
            files.add (juce::File (piece));
    }

    return files;
}
