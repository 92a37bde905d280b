#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The schema of the local content library (tags, favourites, and packs, pack authors and items of the
// three content kinds): one plain record per table and one table descriptor per table. It describes
// the tables only; nothing here opens, creates or queries a database. The descriptors are built once
// while the library loads; read-only afterwards, any thread may read.

/** A column's value: text, 32-bit integer, flag or bytes (the alternatives in QVXDBValueType order). */
using QVXDBValue = std::variant<std::string, std::int32_t, bool, std::vector<char>>;

enum class QVXDBValueType { text = 0, integer = 1, flag = 2, bytes = 3 };

/** What a column declares beside its type. A primary key is always declared unique as well; no
    column has both a key and a default. */
struct QVXDBConstraint
{
    enum Kind { none, primaryKeyAndUnique, withDefault };

    Kind kind = none;
    QVXDBValue defaultValue;  // meaningful only for kind == withDefault
};

/** One column: its name, the record field it reads and writes, and its constraint. The value type is
    the field's type, so the two cannot disagree. */
template <typename Record>
struct QVXDBColumn
{
    using Field = std::variant<std::string Record::*, std::int32_t Record::*, bool Record::*, std::vector<char> Record::*>;

    std::string name;
    Field field;
    QVXDBConstraint constraint;

    QVXDBValueType getType() const noexcept { return static_cast<QVXDBValueType> (field.index()); }

    /** The value this column stores for record: the mapped field, whatever its position in the record. */
    QVXDBValue read (const Record& record) const
    {
        return std::visit ([&record] (auto member) { return QVXDBValue (record.*member); }, field);
    }
};

/** One table: its name and its columns in table order. Every table keeps its row ids. */
template <typename Record>
struct QVXDBTable
{
    std::string name;
    std::vector<QVXDBColumn<Record>> columns;
    bool withoutRowId = false;

    /** The values of record in column order. */
    std::vector<QVXDBValue> makeRow (const Record& record) const
    {
        std::vector<QVXDBValue> row;
        row.reserve (columns.size());
        for (const auto& column : columns)
            row.push_back (column.read (record));
        return row;
    }
};

namespace QVXDBSchema
{
    /** A typed default, so a column's default always has the column's type. */
    template <typename Value>
    struct Default
    {
        Value value;
    };

    template <typename Value>
    Default<Value> defaultTo (Value value) { return { std::move (value) }; }

    struct PrimaryKey {};
    inline constexpr PrimaryKey primaryKey {};

    template <typename Record, typename Value>
    QVXDBColumn<Record> column (std::string name, Value Record::* field)
    {
        return { std::move (name), field, {} };
    }

    template <typename Record>
    QVXDBColumn<Record> column (std::string name, std::string Record::* field, PrimaryKey)
    {
        return { std::move (name), field, { QVXDBConstraint::primaryKeyAndUnique, {} } };
    }

    template <typename Record, typename Value>
    QVXDBColumn<Record> column (std::string name, Value Record::* field, Default<Value> fallback)
    {
        return { std::move (name), field, { QVXDBConstraint::withDefault, QVXDBValue (std::move (fallback.value)) } };
    }

    /** The empty-text default of the etag and hash columns. */
    inline Default<std::string> emptyText() { return {}; }
}

/** The content kinds with tables of their own; they only make the records of the shared layouts
    distinct types. */
enum class QVXDBContentKind { preset, sample, wavetable };

// ---------------------------------------------------------------------------------------------
// Records: one field per column, named as the column. The field order is the record's own and
// differs from the column order in the author, pack and item layouts; rows follow the columns.

struct QVXDBTag
{
    std::string uuid, name, type;
};

struct QVXDBTagging
{
    std::string tag_uuid, taggable_uuid, taggable_type;
};

struct QVXDBFavorite
{
    std::string taggable_uuid, taggable_type;
    bool needs_sync {};
};

struct QVXDBPresetContent
{
    std::string preset_uuid, preset_type, content_uuid, content_type;
};

template <QVXDBContentKind>
struct QVXDBPackAuthorRecord
{
    std::string uuid, taggable_type, name, primary_image_etag;
};

template <QVXDBContentKind>
struct QVXDBPackRecord
{
    std::string uuid, author_id, taggable_type, name, tagline, description;
    bool factory {}, default_content {};
    std::string primary_image_etag;
    bool recently_published {}, recently_updated {}, credited {};
    std::int32_t content_count {};
    std::string cval_hsh;
};

/** A preset or a sample: an item with key and tempo. */
template <QVXDBContentKind>
struct QVXDBItemRecord
{
    std::string uuid, pack_id, taggable_type, name, display_name;
    std::int32_t key_root {}, key_mode {}, bpm {};
    std::vector<char> thumbnail_levels;
    bool factory {}, downloaded {};
    std::string path, primary_asset_etag, preview_asset_etag;
    bool recently_published {}, credited {};
    std::string cval_hsh;
};

/** The item layout without key and tempo, the thumbnail declared after the path. */
struct QVXDBWavetable
{
    std::string uuid, pack_id, taggable_type, name, display_name;
    bool factory {}, downloaded {};
    std::string path;
    std::vector<char> thumbnail_levels;
    std::string primary_asset_etag, preview_asset_etag;
    bool recently_published {}, credited {};
    std::string cval_hsh;
};

using QVXDBPresetPackAuthor = QVXDBPackAuthorRecord<QVXDBContentKind::preset>;
using QVXDBSamplePackAuthor = QVXDBPackAuthorRecord<QVXDBContentKind::sample>;
using QVXDBWavetablePackAuthor = QVXDBPackAuthorRecord<QVXDBContentKind::wavetable>;
using QVXDBPresetPack = QVXDBPackRecord<QVXDBContentKind::preset>;
using QVXDBSamplePack = QVXDBPackRecord<QVXDBContentKind::sample>;
using QVXDBWavetablePack = QVXDBPackRecord<QVXDBContentKind::wavetable>;
using QVXDBPreset = QVXDBItemRecord<QVXDBContentKind::preset>;
using QVXDBSample = QVXDBItemRecord<QVXDBContentKind::sample>;

// ---------------------------------------------------------------------------------------------
// The layouts several tables share.

namespace QVXDBSchema
{
    template <typename Record>
    QVXDBTable<Record> packAuthorTable (std::string name)
    {
        return { std::move (name),
                 { column ("uuid", &Record::uuid, primaryKey),
                   column ("name", &Record::name),
                   column ("taggable_type", &Record::taggable_type),
                   column ("primary_image_etag", &Record::primary_image_etag, emptyText()) } };
    }

    template <typename Record>
    QVXDBTable<Record> packTable (std::string name)
    {
        return { std::move (name),
                 { column ("uuid", &Record::uuid, primaryKey),
                   column ("author_id", &Record::author_id),
                   column ("name", &Record::name),
                   column ("tagline", &Record::tagline),
                   column ("description", &Record::description),
                   column ("taggable_type", &Record::taggable_type),
                   column ("factory", &Record::factory),
                   column ("default_content", &Record::default_content, defaultTo (false)),
                   column ("primary_image_etag", &Record::primary_image_etag, emptyText()),
                   column ("recently_published", &Record::recently_published, defaultTo (false)),
                   column ("recently_updated", &Record::recently_updated, defaultTo (false)),
                   column ("credited", &Record::credited, defaultTo (false)),
                   column ("content_count", &Record::content_count, defaultTo<std::int32_t> (-1)),
                   column ("cval_hsh", &Record::cval_hsh, emptyText()) } };
    }

    /** The item layout; without key and tempo it is the wavetable's ("key_root", "key_mode" and
        "bpm" left out, every other column in the same order). */
    template <typename Record, bool withKeyAndTempo>
    QVXDBTable<Record> itemTable (std::string name)
    {
        std::vector<QVXDBColumn<Record>> columns { column ("uuid", &Record::uuid, primaryKey),
                                                   column ("taggable_type", &Record::taggable_type),
                                                   column ("pack_id", &Record::pack_id),
                                                   column ("name", &Record::name),
                                                   column ("display_name", &Record::display_name) };
        if constexpr (withKeyAndTempo)
        {
            columns.push_back (column ("key_root", &Record::key_root));
            columns.push_back (column ("key_mode", &Record::key_mode));
            columns.push_back (column ("bpm", &Record::bpm));
        }

        for (auto&& next : { column ("thumbnail_levels", &Record::thumbnail_levels),
                             column ("factory", &Record::factory),
                             column ("downloaded", &Record::downloaded),
                             column ("path", &Record::path),
                             column ("primary_asset_etag", &Record::primary_asset_etag, emptyText()),
                             column ("preview_asset_etag", &Record::preview_asset_etag, emptyText()),
                             column ("recently_published", &Record::recently_published, defaultTo (false)),
                             column ("credited", &Record::credited, defaultTo (false)),
                             column ("cval_hsh", &Record::cval_hsh, emptyText()) })
            columns.push_back (next);

        return { std::move (name), std::move (columns) };
    }
}

// ---------------------------------------------------------------------------------------------
// The thirteen tables. Only the "uuid" columns are keys: "tagging", "favorite" and "preset_content"
// have none, so the schema does not keep identical rows out of them.

inline const QVXDBTable<QVXDBTag> tag_table {
    "tag",
    { QVXDBSchema::column ("uuid", &QVXDBTag::uuid, QVXDBSchema::primaryKey),
      QVXDBSchema::column ("name", &QVXDBTag::name),
      QVXDBSchema::column ("type", &QVXDBTag::type) }
};

inline const QVXDBTable<QVXDBTagging> tagging_table {
    "tagging",
    { QVXDBSchema::column ("tag_uuid", &QVXDBTagging::tag_uuid),
      QVXDBSchema::column ("taggable_uuid", &QVXDBTagging::taggable_uuid),
      QVXDBSchema::column ("taggable_type", &QVXDBTagging::taggable_type) }
};

inline const QVXDBTable<QVXDBPresetPackAuthor> preset_pack_author_table = QVXDBSchema::packAuthorTable<QVXDBPresetPackAuthor> ("preset_pack_author");
inline const QVXDBTable<QVXDBPresetPack> preset_pack_table = QVXDBSchema::packTable<QVXDBPresetPack> ("preset_pack");
inline const QVXDBTable<QVXDBPreset> preset_table = QVXDBSchema::itemTable<QVXDBPreset, true> ("preset");

/** The only flag whose default is true is "needs_sync". */
inline const QVXDBTable<QVXDBFavorite> favorite_table {
    "favorite",
    { QVXDBSchema::column ("taggable_uuid", &QVXDBFavorite::taggable_uuid),
      QVXDBSchema::column ("taggable_type", &QVXDBFavorite::taggable_type),
      QVXDBSchema::column ("needs_sync", &QVXDBFavorite::needs_sync, QVXDBSchema::defaultTo (true)) }
};

inline const QVXDBTable<QVXDBPresetContent> preset_content_table {
    "preset_content",
    { QVXDBSchema::column ("preset_uuid", &QVXDBPresetContent::preset_uuid),
      QVXDBSchema::column ("preset_type", &QVXDBPresetContent::preset_type),
      QVXDBSchema::column ("content_uuid", &QVXDBPresetContent::content_uuid),
      QVXDBSchema::column ("content_type", &QVXDBPresetContent::content_type) }
};

inline const QVXDBTable<QVXDBSamplePackAuthor> sample_pack_author_table = QVXDBSchema::packAuthorTable<QVXDBSamplePackAuthor> ("sample_pack_author");
inline const QVXDBTable<QVXDBSamplePack> sample_pack_table = QVXDBSchema::packTable<QVXDBSamplePack> ("sample_pack");
inline const QVXDBTable<QVXDBSample> sample_table = QVXDBSchema::itemTable<QVXDBSample, true> ("sample");

inline const QVXDBTable<QVXDBWavetablePackAuthor> wavetable_pack_author_table = QVXDBSchema::packAuthorTable<QVXDBWavetablePackAuthor> ("wavetable_pack_author");
inline const QVXDBTable<QVXDBWavetablePack> wavetable_pack_table = QVXDBSchema::packTable<QVXDBWavetablePack> ("wavetable_pack");

inline const QVXDBTable<QVXDBWavetable> wavetable_table = QVXDBSchema::itemTable<QVXDBWavetable, false> ("wavetable");
