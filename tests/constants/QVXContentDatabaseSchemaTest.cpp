/*
 * Pins the content database tables twice, by their shape and by the rows they build. The layouts
 * list the expected columns, and expectTable compares a table with its layout position by
 * position, so moving a column fails as surely as renaming one. The row test passes records to
 * makeRow and compares the values that come out. The two orders really differ: a wavetable record
 * holds its thumbnail bytes as the ninth field, after the path, while the row has them sixth,
 * after the display name. Tables of one family share an expectation, so changing a single pack
 * table means splitting packLayout.
 */
#include "framework/constants/QVXContentDatabaseSchema.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = QVXDBConstraint::Kind;
    using Type = QVXDBValueType;

    // One expected column. Kind::none is the default and is compared like the other kinds, so an
    // entry listed without a kind demands a column without a constraint.
    struct ExpectedColumn
    {
        const char* name;
        Type type;
        Kind kind = Kind::none;
        // Compared just for Kind::withDefault; for the other kinds its value plays no part in the
        // test.
        QVXDBValue fallback {};
    };

    using Layout = std::vector<ExpectedColumn>;

    // Made from a std::string so that the expected default is a text value. The etag and cval_hsh
    // columns below share it.
    const QVXDBValue noText { std::string() };

    const Layout tagLayout { { "uuid", Type::text, Kind::primaryKeyAndUnique }, { "name", Type::text }, { "type", Type::text } };

    const Layout taggingLayout { { "tag_uuid", Type::text }, { "taggable_uuid", Type::text }, { "taggable_type", Type::text } };

    // needs_sync defaults to true, whereas the other flags with a default in these layouts start
    // as false.
    const Layout favoriteLayout { { "taggable_uuid", Type::text }, { "taggable_type", Type::text },
                                  { "needs_sync", Type::flag, Kind::withDefault, true } };

    const Layout presetContentLayout { { "preset_uuid", Type::text }, { "preset_type", Type::text },
                                       { "content_uuid", Type::text }, { "content_type", Type::text } };

    const Layout authorLayout { { "uuid", Type::text, Kind::primaryKeyAndUnique }, { "name", Type::text },
                                { "taggable_type", Type::text }, { "primary_image_etag", Type::text, Kind::withDefault, noText } };

    // content_count defaults to -1 rather than 0, so a pack stored without a count stays distinct
    // from one stored with a count of zero. The factory flag has no default, unlike the flags
    // after it.
    const Layout packLayout { { "uuid", Type::text, Kind::primaryKeyAndUnique },
                              { "author_id", Type::text },
                              { "name", Type::text },
                              { "tagline", Type::text },
                              { "description", Type::text },
                              { "taggable_type", Type::text },
                              { "factory", Type::flag },
                              { "default_content", Type::flag, Kind::withDefault, false },
                              { "primary_image_etag", Type::text, Kind::withDefault, noText },
                              { "recently_published", Type::flag, Kind::withDefault, false },
                              { "recently_updated", Type::flag, Kind::withDefault, false },
                              { "credited", Type::flag, Kind::withDefault, false },
                              { "content_count", Type::integer, Kind::withDefault, std::int32_t (-1) },
                              { "cval_hsh", Type::text, Kind::withDefault, noText } };

    // Seventeen columns, used for presets and samples and also the source of wavetableLayout. A
    // column added here is expected in the wavetable table too, unless its name is filtered out
    // there.
    const Layout itemLayout { { "uuid", Type::text, Kind::primaryKeyAndUnique },
                              { "taggable_type", Type::text },
                              { "pack_id", Type::text },
                              { "name", Type::text },
                              { "display_name", Type::text },
                              { "key_root", Type::integer },
                              { "key_mode", Type::integer },
                              { "bpm", Type::integer },
                              { "thumbnail_levels", Type::bytes },
                              { "factory", Type::flag },
                              { "downloaded", Type::flag },
                              { "path", Type::text },
                              { "primary_asset_etag", Type::text, Kind::withDefault, noText },
                              { "preview_asset_etag", Type::text, Kind::withDefault, noText },
                              { "recently_published", Type::flag, Kind::withDefault, false },
                              { "credited", Type::flag, Kind::withDefault, false },
                              { "cval_hsh", Type::text, Kind::withDefault, noText } };

    // The item layout without "key_root", "key_mode" and "bpm", the rest in the same order.
    Layout wavetableLayout()
    {
        Layout layout;
        // Column names are const char*, so each is wrapped in a std::string to compare text rather
        // than addresses. Dropping three of the seventeen entries leaves fourteen, and
        // thumbnail_levels moves from index 8 to index 5.
        for (const auto& column : itemLayout)
            if (std::string (column.name) != "key_root" && std::string (column.name) != "key_mode" && std::string (column.name) != "bpm")
                layout.push_back (column);
        return layout;
    }

    // A template because the tables differ in their record type, while the column data checked
    // here is read the same way for each of them.
    template <typename Record>
    void expectTable (const QVXDBTable<Record>& table, const char* name, const Layout& layout)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (table.name, name);
        EXPECT_FALSE (table.withoutRowId);
        // A failed ASSERT returns from expectTable alone, so the caller goes on to its next table.
        // It has to come before the loop, which indexes table.columns by the layout's size and
        // would run past the end of a shorter table.
        ASSERT_EQ (table.columns.size(), layout.size());

        for (size_t i = 0; i < layout.size(); ++i)
        {
            // Nests inside the trace of the table name, so a failure reports both the table and
            // the column.
            SCOPED_TRACE (layout[i].name);
            const auto& column = table.columns[i];
            EXPECT_EQ (column.name, layout[i].name);
            EXPECT_EQ (column.getType(), layout[i].type);
            EXPECT_EQ (column.constraint.kind, layout[i].kind);
            // A column that should have no default is already caught by the kind check above, so
            // the value matters just here.
            if (layout[i].kind == Kind::withDefault)
            {
                EXPECT_EQ (column.constraint.defaultValue, layout[i].fallback);
            }
        }
    }

    using Row = std::vector<QVXDBValue>;
    using Bytes = std::vector<char>;
}

TEST (QVXContentDatabaseSchemaTest, ThirteenTablesWithTheirColumnsTypesAndConstraints)
{
    expectTable (tag_table, "tag", tagLayout);
    expectTable (tagging_table, "tagging", taggingLayout);
    expectTable (favorite_table, "favorite", favoriteLayout);
    expectTable (preset_content_table, "preset_content", presetContentLayout);
    expectTable (preset_pack_author_table, "preset_pack_author", authorLayout);
    expectTable (sample_pack_author_table, "sample_pack_author", authorLayout);
    expectTable (wavetable_pack_author_table, "wavetable_pack_author", authorLayout);
    expectTable (preset_pack_table, "preset_pack", packLayout);
    expectTable (sample_pack_table, "sample_pack", packLayout);
    expectTable (wavetable_pack_table, "wavetable_pack", packLayout);
    expectTable (preset_table, "preset", itemLayout);
    expectTable (sample_table, "sample", itemLayout);
    expectTable (wavetable_table, "wavetable", wavetableLayout());
    // Checks the derived layout against a fixed position: with the three columns gone, the bytes
    // come right after display_name at index 4.
    EXPECT_EQ (wavetable_table.columns[5].name, "thumbnail_levels");
}

// Records are filled in their own field order; the rows must come out in column order. Where the
// two orders differ a row built by field position would put values under the wrong column.
TEST (QVXContentDatabaseSchemaTest, RowsFollowEachColumnsFieldNotTheFieldPosition)
{
    // In these four tables the record order and the column order agree, so the rows repeat the
    // input.
    EXPECT_EQ (tag_table.makeRow ({ "t-1", "Bright", "mood" }), (Row { "t-1", "Bright", "mood" }));
    EXPECT_EQ (tagging_table.makeRow ({ "t-1", "p-7", "preset" }), (Row { "t-1", "p-7", "preset" }));
    EXPECT_EQ (favorite_table.makeRow ({ "p-7", "preset", true }), (Row { "p-7", "preset", true }));
    EXPECT_EQ (preset_content_table.makeRow ({ "p-7", "preset", "s-3", "sample" }), (Row { "p-7", "preset", "s-3", "sample" }));

    // uuid, taggable_type, name, primary_image_etag
    const Row authorRow { "a-1", "Ana", "author", "etag-a" };
    // The second field, "author", lands in the third column, and the third field, "Ana", in the
    // second.
    EXPECT_EQ (preset_pack_author_table.makeRow ({ "a-1", "author", "Ana", "etag-a" }), authorRow);
    EXPECT_EQ (sample_pack_author_table.makeRow ({ "a-1", "author", "Ana", "etag-a" }), authorRow);
    EXPECT_EQ (wavetable_pack_author_table.makeRow ({ "a-1", "author", "Ana", "etag-a" }), authorRow);

    // uuid, author_id, taggable_type, name, tagline, description, factory, default_content,
    // primary_image_etag, recently_published, recently_updated, credited, content_count, cval_hsh
    const Row packRow { "k-1", "a-1", "Pack", "Line", "About", "pack", true, false, "etag-k", true, false, true, std::int32_t (42), "h" };
    // The third field, "pack", moves to the sixth column, and "Pack", "Line" and "About" each move
    // forward by one. The two spellings differ in case so that an exchange of name and
    // taggable_type shows, and neighbouring flags alternate for the same reason.
    EXPECT_EQ (preset_pack_table.makeRow ({ "k-1", "a-1", "pack", "Pack", "Line", "About", true, false, "etag-k", true, false, true, 42, "h" }), packRow);
    EXPECT_EQ (sample_pack_table.makeRow ({ "k-1", "a-1", "pack", "Pack", "Line", "About", true, false, "etag-k", true, false, true, 42, "h" }), packRow);
    EXPECT_EQ (wavetable_pack_table.makeRow ({ "k-1", "a-1", "pack", "Pack", "Line", "About", true, false, "etag-k", true, false, true, 42, "h" }), packRow);

    // uuid, pack_id, taggable_type, name, display_name, key_root, key_mode, bpm, thumbnail_levels,
    // factory, downloaded, path, primary_asset_etag, preview_asset_etag, recently_published, credited, cval_hsh
    const Row itemRow { "i-1", "item", "k-1", "Name", "Shown", std::int32_t (9), std::int32_t (1), std::int32_t (120),
                        Bytes { 1, 2, 3 }, true, false, "/p", "etag-1", "etag-2", false, true, "h" };
    // Fields two and three change places: "item" comes second in the row and "k-1" third. The
    // values 9, 1 and 120 differ, so a mix-up among key_root, key_mode and bpm cannot pass.
    EXPECT_EQ (preset_table.makeRow ({ "i-1", "k-1", "item", "Name", "Shown", 9, 1, 120, { 1, 2, 3 }, true, false, "/p", "etag-1", "etag-2", false, true, "h" }), itemRow);
    EXPECT_EQ (sample_table.makeRow ({ "i-1", "k-1", "item", "Name", "Shown", 9, 1, 120, { 1, 2, 3 }, true, false, "/p", "etag-1", "etag-2", false, true, "h" }), itemRow);

    // uuid, pack_id, taggable_type, name, display_name, factory, downloaded, path, thumbnail_levels,
    // primary_asset_etag, preview_asset_etag, recently_published, credited, cval_hsh
    EXPECT_EQ (wavetable_table.makeRow ({ "w-1", "k-1", "item", "Name", "Shown", true, false, "/w", { 4, 5 }, "etag-1", "etag-2", false, true, "h" }),
               (Row { "w-1", "item", "k-1", "Name", "Shown", Bytes { 4, 5 }, true, false, "/w", "etag-1", "etag-2", false, true, "h" }));
}
