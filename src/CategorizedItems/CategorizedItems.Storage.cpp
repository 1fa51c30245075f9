/*
 * Common SQLite storage for categorized items: it opens the database, runs scripts, writes and
 * deletes rows, and keeps a schema version for each module. The free functions compare a row's
 * current values with those last stored, giving column indexes that UpdateColumns turns into an
 * UPDATE of just those columns. Deletions, imports, resets and upgrades go through
 * RunInTransaction, while the row helpers and ImportDefaultData open no transaction and join
 * whichever one their caller has started.
 */
#include "CategorizedItems.Storage.h"

#include "Common.CancellationToken.h"
#include "Common.UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CategorizedItems
{
TStoredValues ValuesOf(const TRowValues& row)
{
    TStoredValues values;
    values.reserve(row.size());
    for (const TColumnValue& column : row)
        values.push_back(column.Value);
    return values;
}

std::vector<int> ChangedColumns(const TStoredValues& stored, const TRowValues& now)
{
    // Values are matched by position, so a stored row of another length, such as an empty one,
    // can't be compared and every column counts as changed.
    if (stored.size() != now.size())
        return AllColumns(now);
    std::vector<int> changed;
    // Stored {"A", 0} against current {"A", 3} yields {1}, the index of the second column.
    for (size_t i = 0; i < now.size(); ++i)
        if (stored[i] != now[i].Value)
            changed.push_back(int(i));
    return changed;
}

std::vector<int> AllColumns(const TRowValues& row)
{
    std::vector<int> all(row.size());
    for (size_t i = 0; i < row.size(); ++i)
        all[i] = int(i);
    return all;
}

bool EditsContent(const std::vector<int>& columns, const TRowValues& row)
{
    // A change of position alone is not an edit of content; an empty column list gives false too.
    for (const int column : columns)
        if (row[size_t(column)].Column != QLatin1String("display_order"))
            return true;
    return false;
}
} // namespace CategorizedItems

TCategorizedStorageBase::TCategorizedStorageBase(const QString& databasePath, const QString& defaultDataPath)
    : FDatabasePath(databasePath), FDefaultDataPath(defaultDataPath)
{
    // SQLite can create a missing database file but not its folder, so the folder has to exist
    // before the database is opened. mkpath also succeeds when it is already there.
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(TLangChanger::T(QStringLiteral("Couldn't create the folder")) + QStringLiteral(": ") + folder);
    FDatabase = std::make_unique<TSQLiteDatabase>(databasePath);
}

TCategorizedStorageBase::~TCategorizedStorageBase() = default;

void TCategorizedStorageBase::Initialize()
{
    BeforeCreateTables();
    CreateTables();
}

bool TCategorizedStorageBase::DatabaseExists() const
{
    return QFileInfo::exists(FDatabasePath);
}

QString TCategorizedStorageBase::ReadScriptFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString() + QStringLiteral(": ") + fileName);
    QByteArray bytes = file.readAll();
    // Drops the three-byte UTF-8 byte order mark, so the script starts with its first statement.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

void TCategorizedStorageBase::RunInTransaction(const QString& context, const std::function<void()>& body,
                                               const std::function<void()>& onRollback)
{
    // Begun outside the try: if the transaction can't start, there is nothing to roll back and
    // onRollback doesn't run.
    FDatabase->BeginTransaction();
    try
    {
        body();
        // A failing commit lands in the same handler as a failing body. onRollback runs after the
        // rollback, when the database is back in its earlier state.
        FDatabase->Commit();
    }
    catch (const std::exception& e)
    {
        FDatabase->Rollback();
        if (onRollback)
            onRollback();
        // Without a context the original exception goes on with its type intact; with one, callers
        // get a plain Exception reading "context: message". Pass an empty context where the type
        // matters to the caller.
        if (context.isEmpty())
            throw;
        throw Exception(context + QStringLiteral(": ") + ExceptionMessage(e));
    }
}

void TCategorizedStorageBase::ImportDefaultData()
{
    const QString path = FDefaultDataPath.trimmed();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Skipping the script's own BEGIN and COMMIT keeps it inside the caller's transaction, as
    // ResetToDefaults needs. A blank path or absent file means no default data and is not an
    // error.
    FDatabase->ExecScript(ReadScriptFile(path), TSQLiteDatabase::TScriptTransactions::stSkip);
}

void TCategorizedStorageBase::ImportFromSQL(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
    const QString script = ReadScriptFile(fileName);
    // Checked before the transaction begins, so a refused file never touches the database.
    if (FindUnstorableChar(script) >= 0)
        throw Exception(TLangChanger::T(QStringLiteral("The file holds a character that cannot be stored")) +
                        QStringLiteral(": ") + fileName);
    // An exported script brings its own BEGIN and COMMIT; the import's transaction stands in for them, so
    // a failing script leaves nothing behind.
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't import data")),
                     [&] { FDatabase->ExecScript(script, TSQLiteDatabase::TScriptTransactions::stSkip); });
}

void TCategorizedStorageBase::DeleteRowByID(const QString& tableName, int id)
{
    // The id is bound as a parameter, but SQL can't bind a table name, so that is joined into the
    // text and must come from code.
    FDatabase->AddParamInt(QStringLiteral(":id"), id);
    FDatabase->ExecSQL(QStringLiteral("DELETE FROM ") + tableName + QStringLiteral(" WHERE id = :id"));
}

void TCategorizedStorageBase::DeleteCategoryRowUnlessHeld(int id)
{
    // The test for remaining items is part of the DELETE, so check and removal are one step. A
    // category that still has items is kept without an error.
    FDatabase->AddParamInt(QStringLiteral(":id"), id);
    FDatabase->ExecSQL(QStringLiteral("DELETE FROM ") + GetCategoriesTableName() +
                       QStringLiteral(" WHERE id = :id AND NOT EXISTS (SELECT 1 FROM ") + GetItemsTableName() +
                       QStringLiteral(" WHERE category_id = :id)"));
}

int TCategorizedStorageBase::UpdateColumns(const QString& tableName, int id, const CategorizedItems::TRowValues& values,
                                           const std::vector<int>& columns, int categoryID)
{
    // With no column changed and no new category there is nothing to write; 1 is returned as
    // though the row had been updated, without looking whether it exists.
    if (columns.empty() && categoryID <= 0)
        return 1;
    FDatabase->ParamsClear();
    QStringList assignments;
    for (const int index : columns)
    {
        const CategorizedItems::TColumnValue& column = values[size_t(index)];
        // The column name serves as the parameter name too: "name" becomes "name = :name". Column
        // names enter the SQL text unquoted.
        const QString parameter = u':' + column.Column;
        assignments << column.Column + QStringLiteral(" = ") + parameter;
        switch (column.Value.typeId())
        {
        case QMetaType::Int:
        case QMetaType::LongLong:
            FDatabase->AddParamInt(parameter, column.Value.toLongLong());
            break;
        case QMetaType::Double:
            FDatabase->AddParamFloat(parameter, column.Value.toDouble());
            break;
        case QMetaType::QString:
            FDatabase->AddParamText(parameter, column.Value.toString());
            break;
        // Any other type, an empty variant included, is written as NULL; a new kind of column
        // value needs its own case above.
        default:
            FDatabase->AddParamNull(parameter);
            break;
        }
    }
    // Zero or a negative category leaves the item where it is.
    if (categoryID > 0)
    {
        assignments << QStringLiteral("category_id = :category_id");
        FDatabase->AddParamInt(QStringLiteral(":category_id"), categoryID);
    }
    FDatabase->AddParamInt(QStringLiteral(":id"), id);
    FDatabase->ExecSQL(QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ") +
                       assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id"));
    // 0 here means that no row has this id, which lets the caller notice a vanished row.
    return FDatabase->GetLastChangedRows();
}

void TCategorizedStorageBase::DeleteCategory(int categoryID)
{
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't delete category")),
                     [&] { DeleteRowByID(GetCategoriesTableName(), categoryID); });
}

void TCategorizedStorageBase::DeleteItem(int itemID)
{
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't delete item")),
                     [&] { DeleteRowByID(GetItemsTableName(), itemID); });
}

void TCategorizedStorageBase::ClearAll()
{
    RunInTransaction({},
                     [&]
                     {
                         // Items go first because their category_id refers to category rows.
                         FDatabase->ExecSQL(QStringLiteral("DELETE FROM ") + GetItemsTableName());
                         FDatabase->ExecSQL(QStringLiteral("DELETE FROM ") + GetCategoriesTableName());
                     });
}

void TCategorizedStorageBase::ResetToDefaults()
{
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't reset to defaults")),
                     [&]
                     {
                         // Deletion and import share one transaction, so a failing default script
                         // also brings the deleted rows back.
                         DeleteKnownRows();
                         ImportDefaultData();
                     });
}

void TCategorizedStorageBase::DropTableIfExists(const QString& tableName)
{
    if (FDatabase->TableExists(tableName))
        FDatabase->ExecSQL(QStringLiteral("DROP TABLE ") + tableName);
}

int TCategorizedStorageBase::GetDatabaseVersion()
{
    // A missing table, a missing row and a failed query all read as version 0, which
    // UpgradeDatabase takes as older than any positive schema version.
    try
    {
        if (!FDatabase->TableExists(QStringLiteral("db_version")))
            return 0;
        FDatabase->AddParamText(QStringLiteral(":module_name"), StorageModuleName());
        const TSQLiteTable rows =
            FDatabase->GetTable(QStringLiteral("SELECT version FROM db_version WHERE module_name = :module_name"));
        return rows.Eof() ? 0 : int(rows.FieldAsInteger(0));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

void TCategorizedStorageBase::SetReadStop(std::function<bool()> stop)
{
    // Copied before the move below empties the parameter; the database and CheckReadStop then both
    // consult the same condition.
    FReadStop = stop;
    FDatabase->SetStopCheck(std::move(stop));
}

void TCategorizedStorageBase::CheckReadStop(size_t count) const
{
    // Asks only at counts 0, 256, 512 and so on, keeping the callback cheap in long reads; callers
    // pass their running row count.
    if (FReadStop && count % 256 == 0 && FReadStop())
        throw EOperationCancelledException();
}

int64_t TCategorizedStorageBase::CountItemRows()
{
    const TSQLiteTable rows = FDatabase->GetTable(QStringLiteral("SELECT count(*) FROM ") + GetItemsTableName());
    return rows.Eof() ? 0 : rows.FieldAsInteger(0);
}

void TCategorizedStorageBase::SetDatabaseVersion(int version)
{
    FDatabase->AddParamText(QStringLiteral(":module_name"), StorageModuleName());
    // Deleting before inserting leaves one row per module whether or not one existed. Each
    // statement gets its own bindings, hence the repeated module name.
    FDatabase->ExecSQL(QStringLiteral("DELETE FROM db_version WHERE module_name = :module_name"));
    FDatabase->AddParamText(QStringLiteral(":module_name"), StorageModuleName());
    FDatabase->AddParamInt(QStringLiteral(":version"), version);
    FDatabase->ExecSQL(QStringLiteral("INSERT INTO db_version (module_name, version) VALUES (:module_name, :version)"));
}

void TCategorizedStorageBase::MigrateSchema(int fromVersion, int toVersion)
{
    // Alters no table; recording the new number is what stops the next UpgradeDatabase from
    // migrating again.
    SetDatabaseVersion(toVersion);
}

void TCategorizedStorageBase::UpgradeDatabase()
{
    const int stored = GetDatabaseVersion();
    const int expected = GetSchemaVersion();
    // Stored 0 with expected 2 calls MigrateSchema(0, 2); an equal or newer stored version is left
    // alone. Schema changes and version number commit together, so a failed migration is tried
    // again from the old version.
    if (stored < expected)
        RunInTransaction({}, [&] { MigrateSchema(stored, expected); });
}
