/*
 * Keeps message presets in SQLite by filling in the hooks of the categorized storage base: table
 * names, schema, row inserts and row reads. CreateTables decides between upgrading, seeding and
 * building a new store, and a new store also takes over rows from message_presets. Statements use
 * named parameters that are bound on the shared Database() object just before each call, so
 * binding and execution must stay together. ExportToSQL goes the other way and writes both tables
 * as a script.
 */
#include "SendMessage.Presets.Storage.h"

#include "Common.AtomicFile.h"
#include "Common.DateTime.h"
#include "Common.Format.h"

#include <QFile>

namespace PresetsStorageSql
{
// Used by InsertItemRow and by the legacy migration. Its placeholders must match the names bound
// in BindPreset and MigrateLegacyPresets, so a new column has to be added in all three places.
const QString InsertPreset =
    QStringLiteral("INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order) "
                   "VALUES (:category_id, :name, :message_title, :message_text, :message_type, :display_order)");

// An SQL string literal: single quotes, inner quotes doubled, line breaks kept. SQLite ends a statement
// at a NUL byte, so a U+0000 is spliced in as char(0) and the script still runs.
QString Literal(const QString& text)
{
    QString quoted = text;
    // Quotes are doubled before the NUL replacement, because that replacement adds quotes of its
    // own which must stay single. O'Neil becomes 'O''Neil', and a, NUL, b becomes 'a' || char(0)
    // || 'b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    quoted.replace(QChar(u'\0'), QStringLiteral("' || char(0) || '"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace PresetsStorageSql

TPresetsStorage::TPresetsStorage(const QString& databasePath, const QString& defaultDataPath)
    : TBaseCategorizedStorage(databasePath, defaultDataPath)
{
}

QString TPresetsStorage::StorageModuleName() const
{
    return QStringLiteral("presets_storage");
}

int TPresetsStorage::GetSchemaVersion() const
{
    return 1;
}

QString TPresetsStorage::GetCategoriesTableName() const
{
    return QStringLiteral("preset_categories");
}

QString TPresetsStorage::GetItemsTableName() const
{
    return QStringLiteral("presets");
}

const QStringList& TPresetsStorage::SchemaStatements()
{
    // Built once, on the first call. preset_categories comes before presets, which refers to it,
    // and each index follows its table.
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS db_version (module_name TEXT PRIMARY KEY, version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS preset_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT "
                       "NOT NULL UNIQUE, image_name TEXT, display_order INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_categories_name ON preset_categories(name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_categories_display_order ON preset_categories(display_order)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS presets (id INTEGER PRIMARY KEY AUTOINCREMENT, category_id INTEGER "
                       "NOT NULL, name TEXT NOT NULL, message_title TEXT, message_text TEXT NOT NULL, message_type "
                       "INTEGER NOT NULL DEFAULT 0, display_order INTEGER NOT NULL DEFAULT 0, FOREIGN KEY "
                       "(category_id) REFERENCES preset_categories(id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_presets_category ON presets(category_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_presets_name ON presets(name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_presets_display_order ON presets(category_id, display_order)"),
    };
    return statements;
}

void TPresetsStorage::CreateTables()
{
    // A recorded version means the store was set up before: bring it up to date, then seed it if
    // it has no categories.
    if (GetDatabaseVersion() != 0)
    {
        UpgradeDatabase();
        ImportDefaultsIfEmpty();
        return;
    }
    // The tables are there but no version is recorded. The schema is left as it is, and only an
    // empty store gets the defaults.
    if (Database().TableExists(GetCategoriesTableName()))
    {
        ImportDefaultsIfEmpty();
        return;
    }
    // Schema, version, defaults and migration share one transaction, so a failure part way leaves
    // no half-built store that the next start would take for a finished one.
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't create tables")),
                     [this]
                     {
                         // Made by another program since the look above: the write lock is held now.
                         if (Database().TableExists(GetCategoriesTableName()))
                             return;
                         for (const QString& statement : SchemaStatements())
                             Database().ExecSQL(statement);
                         SetDatabaseVersion(GetSchemaVersion());
                         // The defaults go in before the migration, whose duplicate test then sees
                         // them and skips old presets that equal a default one.
                         ImportDefaultData();
                         if (Database().TableExists(QStringLiteral("message_presets")))
                             MigrateLegacyPresets();
                     });
}

void TPresetsStorage::ImportDefaultsIfEmpty()
{
    // Without the table the count below would fail, so there is nothing to seed yet.
    if (!Database().TableExists(GetCategoriesTableName()))
        return;
    const TSQLiteTable count = Database().GetTable(QStringLiteral("SELECT COUNT(*) FROM preset_categories"));
    if (!count.Eof() && count.FieldAsInteger(0) > 0)
        return;
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't import default presets")),
                     [this] { ImportDefaultData(); });
}

// Copies the rows of message_presets into one category and then drops the old table. It opens no
// transaction itself and relies on the one held by CreateTables.
void TPresetsStorage::MigrateLegacyPresets()
{
    TSQLiteDatabase& db = Database();
    // The name is looked up in the current language. A category already carrying it, for instance
    // from the defaults, is reused, since names are UNIQUE and a second insert would fail.
    const QString categoryName = TLangChanger::T(QStringLiteral("Custom Presets"));
    db.AddParamText(QStringLiteral(":name"), categoryName);
    const TSQLiteTable found = db.GetTable(QStringLiteral("SELECT id FROM preset_categories WHERE name = :name"));
    int categoryID = 0;
    if (!found.Eof())
        categoryID = int(found.FieldAsInteger(0));
    else
    {
        db.AddParamText(QStringLiteral(":name"), categoryName);
        // The high display order lists the category behind those with lower numbers.
        db.AddParamInt(QStringLiteral(":display_order"), 999);
        db.ExecSQL(
            QStringLiteral("INSERT INTO preset_categories (name, display_order) VALUES (:name, :display_order)"));
        categoryID = int(db.GetLastInsertRowID());
    }

    db.AddParamInt(QStringLiteral(":category_id"), categoryID);
    // New presets continue after the highest order in the category. MAX over no rows is NULL,
    // which COALESCE turns into -1, so an empty category starts at 0; if the highest order is 4,
    // the next preset gets 5.
    const TSQLiteTable last = db.GetTable(
        QStringLiteral("SELECT COALESCE(MAX(display_order), -1) FROM presets WHERE category_id = :category_id"));
    int displayOrder = int(last.Eof() ? -1 : last.FieldAsInteger(0)) + 1;

    // Columns are read by position: 0 name, 1 type, 2 title, 3 text.
    for (TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT name, type, title, text FROM message_presets"));
         !rows.Eof(); rows.Next())
    {
        const QString title = rows.FieldAsString(2);
        const QString text = rows.FieldAsString(3);
        db.AddParamText(QStringLiteral(":message_title"), title);
        db.AddParamText(QStringLiteral(":message_text"), text);
        // A preset counts as present when title and text match in any category; the name is not
        // compared. Rows inserted by earlier passes are counted too, so repeats within the old
        // table are copied once. Skipped rows use up no display order.
        const TSQLiteTable same = db.GetTable(QStringLiteral(
            "SELECT COUNT(*) FROM presets WHERE message_title = :message_title AND message_text = :message_text"));
        if (!same.Eof() && same.FieldAsInteger(0) > 0)
            continue;
        // The insert gets its own full set of parameters, including the title and text already
        // bound for the query above.
        db.AddParamInt(QStringLiteral(":category_id"), categoryID);
        db.AddParamText(QStringLiteral(":name"), rows.FieldAsString(0));
        db.AddParamText(QStringLiteral(":message_title"), title);
        db.AddParamText(QStringLiteral(":message_text"), text);
        db.AddParamInt(QStringLiteral(":message_type"), rows.FieldAsInteger(1));
        db.AddParamInt(QStringLiteral(":display_order"), displayOrder++);
        db.ExecSQL(PresetsStorageSql::InsertPreset);
    }
    // Dropping the table is what makes the takeover happen once. It belongs to the same
    // transaction as the copies, so a rollback brings the old rows back.
    DropTableIfExists(QStringLiteral("message_presets"));
}

int TPresetsStorage::InsertCategoryRow(const TPresetCategory& category)
{
    TSQLiteDatabase& db = Database();
    db.AddParamText(QStringLiteral(":name"), category.Name());
    db.AddParamText(QStringLiteral(":image_name"), category.ImageName());
    db.AddParamInt(QStringLiteral(":display_order"), category.DisplayOrder());
    db.ExecSQL(QStringLiteral("INSERT INTO preset_categories (name, image_name, display_order) VALUES (:name, "
                              ":image_name, :display_order)"));
    // Must follow the insert directly, because another insert on this connection would change the
    // last row ID.
    return int(db.GetLastInsertRowID());
}

// Binds every placeholder of InsertPreset. The category comes from the argument, as the item
// itself is not asked for one.
void TPresetsStorage::BindPreset(const TPreset& item, int categoryID)
{
    TSQLiteDatabase& db = Database();
    db.AddParamInt(QStringLiteral(":category_id"), categoryID);
    db.AddParamText(QStringLiteral(":name"), item.Name());
    db.AddParamText(QStringLiteral(":message_title"), item.MessageTitle());
    db.AddParamText(QStringLiteral(":message_text"), item.MessageText());
    db.AddParamInt(QStringLiteral(":message_type"), int(item.MessageType()));
    db.AddParamInt(QStringLiteral(":display_order"), item.DisplayOrder());
}

TPresetsStorage::TRowValues TPresetsStorage::ItemRowValues(const TPreset& item) const
{
    // The keys are column names of the presets table and must follow the schema. The row's id and
    // category_id are not among the values.
    return {{QStringLiteral("name"), item.Name()},
            {QStringLiteral("message_title"), item.MessageTitle()},
            {QStringLiteral("message_text"), item.MessageText()},
            {QStringLiteral("message_type"), int(item.MessageType())},
            {QStringLiteral("display_order"), item.DisplayOrder()}};
}

// Binds, inserts and reads the new ID in that order, with no other statement in between.
int TPresetsStorage::InsertItemRow(const TPreset& item, int categoryID)
{
    BindPreset(item, categoryID);
    Database().ExecSQL(PresetsStorageSql::InsertPreset);
    return int(Database().GetLastInsertRowID());
}

void TPresetsStorage::LoadItemRows(int categoryID, TItemList& items)
{
    // Bound before the loop, as the query runs once in the loop's initialiser.
    Database().AddParamInt(QStringLiteral(":category_id"), categoryID);
    for (TSQLiteTable rows = Database().GetTable(QStringLiteral(
             "SELECT id, name, message_title, message_text, message_type, display_order FROM presets WHERE "
             "category_id = :category_id ORDER BY display_order"));
         !rows.Eof(); rows.Next())
    {
        // Called for each row with the number of items loaded so far, before the next preset is
        // built.
        CheckReadStop(items.size());
        // The field numbers follow the SELECT list above, so a change in its order must be
        // repeated here. A stored type outside 0..3 loads as msgtNone.
        auto preset = std::make_unique<TPreset>(rows.FieldAsString(1), rows.FieldAsString(2), rows.FieldAsString(3),
                                                MsgTypeFromInteger(int(rows.FieldAsInteger(4))));
        preset->SetID(int(rows.FieldAsInteger(0)));
        preset->SetDisplayOrder(int(rows.FieldAsInteger(5)));
        items.push_back(std::move(preset));
    }
}

void TPresetsStorage::ExportToSQL(const QString& fileName)
{
    using PresetsStorageSql::Literal;
    TSQLiteDatabase& db = Database();
    // The whole script is collected in memory first, so a failing query leaves the target file
    // untouched.
    QStringList lines;
    lines << QStringLiteral("-- Export from Presets Database")
          << QStringLiteral("-- Generated: ") + LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << QString()
          << QStringLiteral("BEGIN TRANSACTION;") << QString() << QStringLiteral("-- Categories");
    // Categories are written before presets, because category_id in presets refers to their ids
    // and a restore with foreign keys enforced needs the parent rows first.
    for (TSQLiteTable rows = db.GetTable(QStringLiteral(
             "SELECT id, name, image_name, display_order FROM preset_categories ORDER BY display_order"));
         !rows.Eof(); rows.Next())
        lines << Format(QStringLiteral("INSERT INTO preset_categories (id, name, image_name, display_order) VALUES "
                                       "(%d, %s, %s, %d);"),
                        {rows.FieldAsInteger(0), Literal(rows.FieldAsString(1)), Literal(rows.FieldAsString(2)),
                         rows.FieldAsInteger(3)});
    lines << QString() << QStringLiteral("-- Presets");
    // SELECT * does not fix the column order in this code, so the fields are fetched by name here
    // and not by position.
    for (TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT * FROM presets ORDER BY category_id, display_order"));
         !rows.Eof(); rows.Next())
        lines << Format(QStringLiteral("INSERT INTO presets (id, category_id, name, message_title, message_text, "
                                       "message_type, display_order) VALUES (%d, %d, %s, %s, %s, %d, %d);"),
                        {rows.FieldAsInteger(QStringLiteral("id")), rows.FieldAsInteger(QStringLiteral("category_id")),
                         Literal(rows.FieldAsString(QStringLiteral("name"))),
                         Literal(rows.FieldAsString(QStringLiteral("message_title"))),
                         Literal(rows.FieldAsString(QStringLiteral("message_text"))),
                         rows.FieldAsInteger(QStringLiteral("message_type")),
                         rows.FieldAsInteger(QStringLiteral("display_order"))});
    lines << QString() << QStringLiteral("COMMIT;");

    try
    {
        // Lines end in CR LF, the last one included. Unlike the preset exchange files, the script
        // starts without a byte-order mark.
        WriteFileAtomically(fileName, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
}
