/*
 * Stores filter presets as rows of one SQLite table, with the query kept as JSON text. The
 * constructor opens the database and makes sure that the table exists, running the seed script
 * only when it creates the table, so the other methods can rely on it. Statements take their
 * values as named parameters set on the shared connection just before they run. Failed loads and
 * writes are logged with a translated message and thrown again. The methods that write presets
 * open no transaction, so a caller whose writes must succeed or fail together has to wrap them in
 * one.
 */
#include "Filter.Presets.Storage.h"

#include "Common.Format.h"
#include "Filter.Engine.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace FilterPresetsStorage
{
const QString LogCategory = QStringLiteral("FilterPresetsStorage");
// The SQL texts below spell the table name out, so changing this constant alone does not rename
// the table.
const QString TableName = QStringLiteral("filter_presets");
} // namespace FilterPresetsStorage

// The values are filled in by position, so their order must follow the members of the row type.
// The ID is not among them. The query goes in as JSON text, which lets UpdatePresetColumns find a
// changed query by comparing two strings.
TFilterPresetRow TFilterPresetRow::Of(const TFilterPreset& preset, const IFilterFieldsProvider* fields)
{
    return {preset.FilterType,   preset.Name,      preset.Description, FilterQueryToJSON(preset.Query, fields),
            preset.DisplayOrder, preset.ShowButton};
}

TFilterPresetsStorage::TFilterPresetsStorage(const QString& databasePath, const QString& defaultDataPath,
                                             std::function<bool(int attempt)> lockWait)
    : FDatabasePath(databasePath), FDefaultDataPath(defaultDataPath)
{
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    FDatabase = std::make_unique<TSQLiteDatabase>(databasePath);
    // Set before EnsureTable, which may already have to wait for another program's lock when it
    // creates the table or the index.
    if (lockWait)
        FDatabase->SetLockWait(std::move(lockWait));
    EnsureTable();
}

TFilterPresetsStorage::~TFilterPresetsStorage() = default;

bool TFilterPresetsStorage::TransactionOpen() const
{
    // SQLite switches autocommit off for as long as a transaction is open, so 0 means that one is
    // running. A missing handle counts as no transaction.
    return FDatabase->Handle() && sqlite3_get_autocommit(FDatabase->Handle()) == 0;
}

void TFilterPresetsStorage::EnsureTable()
{
    const QString& table = FilterPresetsStorage::TableName;
    if (FDatabase->TableExists(table))
    {
        LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Table %s already exists"), {table});
        // A table that lacks this index gets it here. SQLite refuses a unique index when two rows
        // already share a type and a name; that must not stop the start, so the failure is only
        // logged and the table is used without the index.
        try
        {
            FDatabase->ExecSQL(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_filter_presets_type_name "
                                              "ON filter_presets(preset_type, name)"));
        }
        catch (const ESQLiteException& e)
        {
            LogDebug(FilterPresetsStorage::LogCategory,
                     QStringLiteral("Unique index already exists or migration skipped: %s"), {e.Message()});
        }
        return;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Creating table %s"), {table});
    // SQLite rolls back table creation like any other change. Table, indexes and seed data
    // therefore appear together or not at all, and after a failed seed script the next start finds
    // no table and tries again.
    FDatabase->BeginTransaction();
    try
    {
        // Another program starting at the same time may have made the table since the look above; the
        // transaction holds the write lock, so what it finds now stays so until it commits.
        if (!FDatabase->TableExists(table))
        {
            // AUTOINCREMENT keeps SQLite from giving the ID of a deleted row to a new one, so an
            // ID that a program still holds does not come to mean another preset. UNIQUE compares
            // names exactly: "Disk" and "disk" may both be stored here, although FindByName treats
            // them as the same name.
            FDatabase->ExecSQL(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS filter_presets (id INTEGER PRIMARY KEY AUTOINCREMENT, preset_type TEXT "
                "NOT NULL DEFAULT 'process', name TEXT NOT NULL, description TEXT, query_json TEXT NOT NULL, "
                "display_order INTEGER NOT NULL DEFAULT 0, show_button INTEGER NOT NULL DEFAULT 0, "
                "UNIQUE(preset_type, name))"));
            FDatabase->ExecSQL(
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_filter_presets_type ON filter_presets(preset_type)"));
            FDatabase->ExecSQL(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_filter_presets_order ON filter_presets(preset_type, display_order)"));
            // Runs inside the branch that created the table, so a table that another program has
            // just made and filled is not seeded twice.
            ImportDefaultData();
        }
        // Also reached when the table turned out to exist; the commit then only ends the
        // transaction and releases its lock.
        FDatabase->Commit();
        LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Table %s created successfully"), {table});
    }
    catch (const std::exception& e)
    {
        FDatabase->Rollback();
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't create table %s: %s")),
                 {table, ExceptionMessage(e)});
        // Leaves the constructor as well, so no storage object exists without its table.
        throw;
    }
}

void TFilterPresetsStorage::ImportDefaultData()
{
    // A missing seed file is not an error: the new table simply stays empty. A file that exists
    // but cannot be read or run does fail, and undoes the table creation in EnsureTable.
    if (FDefaultDataPath.isEmpty() || !QFileInfo::exists(FDefaultDataPath))
    {
        LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("No default data file to import"));
        return;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Importing default data from %s"), {FDefaultDataPath});
    try
    {
        QFile file(FDefaultDataPath);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString());
        QString script = QString::fromUtf8(file.readAll());
        // Removes a leading byte order mark, so that the script begins with its first statement.
        if (script.startsWith(QChar(0xFEFF)))
            script.remove(0, 1);
        if (!script.trimmed().isEmpty())
        {
            FDatabase->ExecScript(script);
            LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Default data imported successfully"));
        }
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't import default data: %s")),
                 {ExceptionMessage(e)});
        throw;
    }
}

int64_t TFilterPresetsStorage::CountPresets(TFilterType filterType)
{
    FDatabase->AddParamText(QStringLiteral(":preset_type"), FilterTypeToID(filterType));
    return FDatabase->GetTable(QStringLiteral("SELECT COUNT(*) FROM filter_presets WHERE preset_type = :preset_type"))
        .FieldAsInteger(0);
}

// Fills the list with the presets of one type, replacing what it held. Being stopped is not
// reported as a failure: the method returns normally with an empty list, which looks the same as a
// type without presets, so the caller has to ask its own stop condition which of the two happened.
void TFilterPresetsStorage::LoadPresets(TFilterPresetList& list, TFilterType filterType,
                                        const IFilterFieldsProvider* fields, const std::function<bool()>& stop)
{
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Loading presets for type: %s"),
             {FilterTypeToID(filterType)});
    list.Clear();
    // The query's sort and rows stop too when told, not only the presets made of them.
    FDatabase->SetStopCheck(stop);
    // The connection outlives this call, so the check is taken off on every way out, exceptions
    // included; otherwise a later statement could be stopped by a condition meant for this load.
    const auto noStopCheck = qScopeGuard([this] { FDatabase->SetStopCheck({}); });
    try
    {
        FDatabase->AddParamText(QStringLiteral(":preset_type"), FilterTypeToID(filterType));
        TSQLiteTable rows = FDatabase->GetTable(QStringLiteral(
            "SELECT id, preset_type, name, description, query_json, display_order, show_button FROM filter_presets "
            "WHERE preset_type = :preset_type ORDER BY display_order ASC"));
        for (int row = 0; !rows.Eof(); rows.Next(), ++row)
        {
            // Asked at rows 0, 256, 512 and so on, which keeps the cost of the check small beside
            // the parsing of the JSON.
            if (stop && row % 256 == 0 && stop())
            {
                list.Clear();
                return;
            }
            auto preset = std::make_unique<TFilterPreset>();
            // The field numbers 0 to 6 follow the column order of the SELECT above, so the two
            // must be changed together.
            preset->ID = int32_t(rows.FieldAsInteger(0));
            preset->FilterType = FilterTypeFromID(rows.FieldAsString(1));
            preset->Name = rows.FieldAsString(2);
            preset->Description = rows.FieldAsString(3);
            // Conditions on unknown fields are missing only from the preset in memory; the stored
            // JSON keeps them until the query is written back.
            int dropped = 0;
            preset->Query = FilterQueryFromJSON(rows.FieldAsString(4), fields, &dropped);
            if (dropped > 0)
                LogWarning(FilterPresetsStorage::LogCategory,
                           QStringLiteral("Preset %s: %d conditions on unknown fields were left out"),
                           {preset->Name, dropped});
            preset->DisplayOrder = int32_t(rows.FieldAsInteger(5));
            preset->ShowButton = rows.FieldAsInteger(6) != 0;
            list.Add(std::move(preset));
        }
    }
    catch (const std::exception& e)
    {
        // Stopping a running query surfaces as an exception, so the stop condition is asked first
        // to tell a requested stop from a real error. After a real error the list keeps the
        // presets added before it.
        if (stop && stop())
        {
            list.Clear(); // told to stop while the query ran
            return;
        }
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't load presets: %s")),
                 {ExceptionMessage(e)});
        throw;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Loaded %d presets"), {list.Count()});
}

// Sets the six parameters that INSERT and the full UPDATE have in common. The ID is left out
// because SQLite assigns it on insert; UpdatePreset adds it itself.
void TFilterPresetsStorage::BindPreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields)
{
    FDatabase->AddParamText(QStringLiteral(":preset_type"), FilterTypeToID(preset.FilterType));
    FDatabase->AddParamText(QStringLiteral(":name"), preset.Name);
    FDatabase->AddParamText(QStringLiteral(":description"), preset.Description);
    FDatabase->AddParamText(QStringLiteral(":query_json"), FilterQueryToJSON(preset.Query, fields));
    FDatabase->AddParamInt(QStringLiteral(":display_order"), preset.DisplayOrder);
    FDatabase->AddParamInt(QStringLiteral(":show_button"), preset.ShowButton ? 1 : 0);
}

// Inserts a new row whatever ID the preset carries, and returns the ID that SQLite assigned. The
// preset is not changed, so the caller has to store the new ID in it. A name already used within
// the type breaks the UNIQUE rule and throws.
int32_t TFilterPresetsStorage::SavePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields)
{
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Saving preset: %s"), {preset.Name});
    int32_t id = 0;
    try
    {
        BindPreset(preset, fields);
        FDatabase->ExecSQL(QStringLiteral(
            "INSERT INTO filter_presets (preset_type, name, description, query_json, display_order, show_button) "
            "VALUES (:preset_type, :name, :description, :query_json, :display_order, :show_button)"));
        id = int32_t(FDatabase->GetLastInsertRowID());
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't save preset %s: %s")),
                 {preset.Name, ExceptionMessage(e)});
        throw;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Preset saved with ID: %d"), {id});
    return id;
}

bool TFilterPresetsStorage::UpdatePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields)
{
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Updating preset ID %d: %s"), {preset.ID, preset.Name});
    try
    {
        BindPreset(preset, fields);
        FDatabase->AddParamInt(QStringLiteral(":id"), preset.ID);
        FDatabase->ExecSQL(QStringLiteral(
            "UPDATE filter_presets SET preset_type = :preset_type, name = :name, description = :description, "
            "query_json = :query_json, display_order = :display_order, show_button = :show_button WHERE id = :id"));
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't update preset %s: %s")),
                 {preset.Name, ExceptionMessage(e)});
        throw;
    }
    // SQLite counts a matched row as changed even when its values stay the same, so zero means
    // that no row has this ID, not that there was nothing to change.
    const bool updated = FDatabase->GetLastChangedRows() > 0;
    LogDebug(FilterPresetsStorage::LogCategory,
             updated ? QStringLiteral("Preset updated successfully") : QStringLiteral("Preset has no row to update"));
    return updated;
}

// Writes only the columns in which the two rows differ, so that another program's changes to the
// other columns survive. With a display order of 3 stored and 5 now, and all else equal, the
// statement is "UPDATE filter_presets SET display_order = :display_order WHERE id = :id". False
// means that the row is gone.
bool TFilterPresetsStorage::UpdatePresetColumns(int32_t id, const TFilterPresetRow& now, const TFilterPresetRow& stored)
{
    QStringList assignments;
    // The parameters are built up piece by piece here, so leftovers from before must not mix with
    // them.
    FDatabase->ParamsClear();
    // Adds the assignment and its parameter together, so each placeholder in the statement has a
    // value. Only the fixed column names become part of the SQL text; the values are bound. A null
    // and an empty QString compare equal, so going from one to the other writes nothing.
    const auto text = [&](const char* column, const QString& value, const QString& before)
    {
        if (value == before)
            return;
        const QString name = QString::fromLatin1(column);
        assignments << name + QStringLiteral(" = :") + name;
        FDatabase->AddParamText(u':' + name, value);
    };
    const auto number = [&](const char* column, qint64 value, qint64 before)
    {
        if (value == before)
            return;
        const QString name = QString::fromLatin1(column);
        assignments << name + QStringLiteral(" = :") + name;
        FDatabase->AddParamInt(u':' + name, value);
    };
    text("preset_type", FilterTypeToID(now.FilterType), FilterTypeToID(stored.FilterType));
    text("name", now.Name, stored.Name);
    text("description", now.Description, stored.Description);
    text("query_json", now.QueryJson, stored.QueryJson);
    number("display_order", now.DisplayOrder, stored.DisplayOrder);
    number("show_button", now.ShowButton ? 1 : 0, stored.ShowButton ? 1 : 0);
    // Without a difference no statement runs, so true here does not show that the row still
    // exists.
    if (assignments.isEmpty())
    {
        FDatabase->ParamsClear();
        return true;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Updating preset ID %d: %s"), {id, now.Name});
    try
    {
        FDatabase->AddParamInt(QStringLiteral(":id"), id);
        FDatabase->ExecSQL(QStringLiteral("UPDATE filter_presets SET ") + assignments.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE id = :id"));
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't update preset %s: %s")),
                 {now.Name, ExceptionMessage(e)});
        throw;
    }
    return FDatabase->GetLastChangedRows() > 0;
}

// An ID without a row deletes nothing and is not an error, so a preset that another program has
// already deleted can be deleted again.
void TFilterPresetsStorage::DeletePreset(int32_t id)
{
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Deleting preset ID: %d"), {id});
    try
    {
        FDatabase->AddParamInt(QStringLiteral(":id"), id);
        FDatabase->ExecSQL(QStringLiteral("DELETE FROM filter_presets WHERE id = :id"));
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't delete preset: %s")),
                 {ExceptionMessage(e)});
        throw;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Preset deleted successfully"));
}

// Writes the order column alone and does not report whether the row existed. The error message
// names the ID because the preset's name is not at hand here.
void TFilterPresetsStorage::UpdatePresetOrder(int32_t id, int32_t displayOrder)
{
    try
    {
        FDatabase->AddParamInt(QStringLiteral(":display_order"), displayOrder);
        FDatabase->AddParamInt(QStringLiteral(":id"), id);
        FDatabase->ExecSQL(QStringLiteral("UPDATE filter_presets SET display_order = :display_order WHERE id = :id"));
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't update preset %s: %s")),
                 {QString::number(id), ExceptionMessage(e)});
        throw;
    }
}

// Deletes just the listed IDs, and only where the row has the given type; other rows of that type
// stay. An empty list runs no statement. If one delete fails, the earlier ones remain unless the
// caller's transaction rolls them back.
void TFilterPresetsStorage::DeleteAllPresets(TFilterType filterType, const std::vector<int32_t>& ids)
{
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("Deleting all presets for type: %s"),
             {FilterTypeToID(filterType)});
    try
    {
        for (const int32_t id : ids)
        {
            // Both parameters are set again for each statement, the unchanged type included.
            FDatabase->AddParamText(QStringLiteral(":preset_type"), FilterTypeToID(filterType));
            FDatabase->AddParamInt(QStringLiteral(":id"), id);
            FDatabase->ExecSQL(
                QStringLiteral("DELETE FROM filter_presets WHERE preset_type = :preset_type AND id = :id"));
        }
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsStorage::LogCategory, TLangChanger::T(QStringLiteral("Couldn't delete presets: %s")),
                 {ExceptionMessage(e)});
        throw;
    }
    LogDebug(FilterPresetsStorage::LogCategory, QStringLiteral("All presets deleted successfully"));
}
