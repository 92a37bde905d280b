/*
 * Checks that favourites and preset tags are read from disk as expected, and that the preset
 * manager brings these parts together. Each test makes its temporary support folder first and puts
 * any files it needs there. Only then does it build the test processor and the object under test,
 * since the expectations concern what that object finds on disk at that point. Damaged, missing
 * and oddly spelled input is covered as well as the ordinary kind.
 */
#include "framework/core/QVXFolderManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXDiskPresetFavorites.h"
#include "framework/graph/QVXDiskPresetTags.h"
#include "framework/graph/QVXPresetManager.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Makes missing parent folders first, so callers can name nested paths. A failed write is reported
// but does not stop the caller, which still gets the file back.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// An empty argument gives a preset without a Meta element.
juce::String presetWithMeta (const juce::String& metaElement)
{
    return "<?xml version=\"1.0\"?>\n<Tovren>" + metaElement + "<App_State/></Tovren>\n";
}

// Standard strings let the result be compared directly with the lists in the case tables.
std::vector<std::string> toStrings (const juce::StringArray& array)
{
    std::vector<std::string> strings;
    for (const auto& s : array)
        strings.push_back (s.toStdString());
    return strings;
}
} // namespace

TEST (QVXPresetManagerTest, ReadsFavouritesInFileOrderSkippingPiecesThatNameNoFile)
{
    struct Case { const char* text; std::vector<std::string> expected; };
    // The third text splits into a path, an empty piece, a path and a lone line break, and only
    // the two paths remain. The order is that of the file, not alphabetical.
    const std::vector<Case> cases {
        { "/presets/b.xml;/presets/a.xml", { "/presets/b.xml", "/presets/a.xml" } },
        { "/presets/one pad.xml", { "/presets/one pad.xml" } },
        { "/presets/a.xml;;/presets/b.xml;\n", { "/presets/a.xml", "/presets/b.xml" } },   // empty pieces, final line break
        { "relative/a.xml;/presets/a.xml", { "/presets/a.xml" } },                       // not an absolute path
        { "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A new folder for each case, so no favourites file carries over from the case before.
        QVXTemporarySupportFolder folder;
        writeFile (QVXDiskPresetFavorites::getFavoritesFile(), c.text);
        QVXTestProcessor services;
        QVXDiskPresetFavorites favorites (&services);

        std::vector<std::string> paths;
        for (const auto& file : favorites.getFavoriteFiles())
            paths.push_back (file.getFullPathName().toStdString());
        EXPECT_EQ (paths, c.expected);
    }
}

TEST (QVXPresetManagerTest, RefusesAFavouritesFileHoldingAnOverlongSequence)
{
    // A zero in two bytes: JUCE's string class counted this path by its characters and copied it by
    // its bytes, writing past the copy's storage when the path became a file. Found by the fuzzer.
    QVXTemporarySupportFolder folder;
    // The literal is split because a hex escape takes in every hex digit that follows: the C of
    // "Channee" would otherwise become part of \x80.
    const std::string bytes ("//io\xc0\x80" "Channee;/presets/a.xml");
    const auto file = QVXDiskPresetFavorites::getFavoritesFile();
    file.getParentDirectory().createDirectory();
    // Written as raw bytes so the malformed sequence reaches the disk unchanged, without passing
    // through juce::String.
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    QVXTestProcessor services;
    QVXDiskPresetFavorites favorites (&services);

    // The well-formed second path is dropped too: one bad sequence refuses the whole file.
    EXPECT_TRUE (favorites.getFavoriteFiles().isEmpty());
}

TEST (QVXPresetManagerTest, MissingFavouritesFileGivesNoFavouritesAndIsNotCreated)
{
    QVXTemporarySupportFolder folder;
    QVXTestProcessor services;
    QVXDiskPresetFavorites favorites (&services);

    EXPECT_TRUE (favorites.getFavoriteFiles().isEmpty());
    // Reading must leave the disk as it was, so a missing file stays missing.
    EXPECT_FALSE (QVXDiskPresetFavorites::getFavoritesFile().exists());
}

TEST (QVXPresetManagerTest, IndexesTheTagsOfEveryPresetFileInThePresetFolders)
{
    struct Case { const char* relativePath; juce::String content; std::vector<std::string> tags; };
    // Tags come back in upper case, and "favorites" is left out in either case. The element name
    // matches as Meta or meta, but the attribute must be TAGS: a Meta with only lower-case tags
    // gives the single tag ERROR. The truncated case loses the closing root tag, the line break
    // and the "/>" of App_State, 12 characters together.
    const std::vector<Case> cases {
        { "Factory/pad.xml", presetWithMeta ("<Meta TAGS=\"Pad;favorites;Dark\"/>"), { "PAD", "DARK" } },
        { "Factory/only favourites.xml", presetWithMeta ("<Meta TAGS=\"favorites;FAVORITES\"/>"), {} },
        { "Factory/lower meta.xml", presetWithMeta ("<meta TAGS=\"Wide\"/>"), { "WIDE" } },
        { "Factory/lower tags.xml", presetWithMeta ("<Meta tags=\"Wide\"/>"), { "ERROR" } },
        { "Factory/empty tags.xml", presetWithMeta ("<Meta TAGS=\"\"/>"), {} },
        { "Factory/no meta.xml", presetWithMeta (""), {} },
        { "Factory/Deep/Deeper/nested.xml", presetWithMeta ("<Meta TAGS=\"Bass\"/>"), { "BASS" } },
        { "User/not xml.xml", "this is not XML at all", {} },
        { "User/truncated.xml", presetWithMeta ("<Meta TAGS=\"Pad\"/>").dropLastCharacters (12), {} },
        { "User/empty.xml", "", {} },
    };

    QVXTemporarySupportFolder folder;
    const auto presets = QVXFolderManager::getPresetsFolder();
    for (const auto& c : cases)
        writeFile (presets.getChildFile (c.relativePath), c.content);
    // Only files inside a preset folder are presets; a stray file in the root is not scanned.
    const auto stray = writeFile (presets.getChildFile ("stray.xml"), presetWithMeta ("<Meta TAGS=\"Stray\"/>"));

    QVXTestProcessor services;
    QVXDiskPresetTags tags (&services);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.relativePath);
        const auto file = presets.getChildFile (c.relativePath);
        // A file without usable tags still has an entry, so an empty list alone does not tell a
        // scanned file from an unknown one.
        EXPECT_TRUE (tags.hasEntryForFile (file));
        EXPECT_EQ (toStrings (tags.getTagsForFile (file)), c.tags);
    }

    EXPECT_FALSE (tags.hasEntryForFile (stray));
    // Equal sizes show that nothing beyond the listed cases was indexed.
    EXPECT_EQ (tags.getTagMap().size(), cases.size());
}

TEST (QVXPresetManagerTest, MissingPresetFoldersGiveAnEmptyIndex)
{
    QVXTemporarySupportFolder folder;
    QVXTestProcessor services;
    QVXDiskPresetTags tags (&services);

    EXPECT_TRUE (tags.getTagMap().empty());
    // Asking for a file the index does not hold gives an empty list.
    EXPECT_TRUE (tags.getTagsForFile (folder.getRoot().getChildFile ("x.xml")).isEmpty());
}

TEST (QVXPresetManagerTest, OwnsEveryPartAndStartsWithTheDefaultPresetRecord)
{
    QVXTemporarySupportFolder folder;
    writeFile (QVXFolderManager::getPresetsFolder().getChildFile ("Factory/a.xml"), presetWithMeta ("<Meta TAGS=\"Pad\"/>"));
    // The test never creates this favourite; it counts all the same, because the path is absolute.
    writeFile (QVXDiskPresetFavorites::getFavoritesFile(), "/x/a.xml");
    QVXTestProcessor services;

    // The manager is built, used and destroyed inside the lambda, so its whole life is spent on
    // the message thread.
    QVXTestMessageThread::get().run ([&]
    {
        QVXPresetManager manager (&services);
        QVXPresetManagerInterface& presets = manager;

        // These assertions guard the dereferences below. A failing one returns from the lambda
        // only, not from the test body.
        ASSERT_NE (presets.getPresetActions(), nullptr);
        ASSERT_NE (presets.getSubPresetActions(), nullptr);
        ASSERT_NE (presets.getPresetPacks(), nullptr);
        ASSERT_NE (presets.getPresetTags(), nullptr);
        ASSERT_NE (presets.getPresetFavorites(), nullptr);
        ASSERT_NE (presets.getCurrentPresetInfo(), nullptr);

        // One preset and one favourite were written above, so a count of one shows that each part
        // read its own data.
        EXPECT_EQ (presets.getPresetTags()->getTagMap().size(), 1u);
        EXPECT_EQ (presets.getPresetFavorites()->getFavoriteFiles().size(), 1);

        const auto& info = *presets.getCurrentPresetInfo();
        // Before a preset is loaded the record already exists: it has a name and version but no
        // file, and is marked as not loaded.
        EXPECT_EQ (info.file, juce::File());
        EXPECT_EQ (info.name, "Default");
        EXPECT_EQ (info.uid, "NA");
        EXPECT_EQ (info.pack, "");
        EXPECT_EQ (info.version, "1.3.0");
        EXPECT_FALSE (info.loaded);
    });
}
