#include "CategorizedItems.Storage.h"

#include "Common.UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TCategorizedStorageBase::TCategorizedStorageBase(const QString& databasePath, const QString& defaultDataPath)
    : FDatabasePath(databasePath), FDefaultDataPath(defaultDataPath)
{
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
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

void TCategorizedStorageBase::RunInTransaction(const QString& context, const std::function<void()>& body,
                                               const std::function<void()>& onRollback)
{
    FDatabase->BeginTransaction();
    try
    {
        body();
        FDatabase->Commit();
    }
    catch (const std::exception& e)
    {
        FDatabase->Rollback();
        if (onRollback)
            onRollback();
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
    FDatabase->ExecScript(ReadScriptFile(path), TSQLiteDatabase::TScriptTransactions::stSkip);
}

void TCategorizedStorageBase::ImportFromSQL(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
    const QString script = ReadScriptFile(fileName);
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
    FDatabase->AddParamInt(QStringLiteral(":id"), id);
    FDatabase->ExecSQL(QStringLiteral("DELETE FROM ") + tableName + QStringLiteral(" WHERE id = :id"));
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

namespace CategorizedStorageDetail
{
void DeleteAllRows(TSQLiteDatabase& db, const QString& itemsTable, const QString& categoriesTable)
{
    db.ExecSQL(QStringLiteral("DELETE FROM ") + itemsTable);
    db.ExecSQL(QStringLiteral("DELETE FROM ") + categoriesTable);
}
} // namespace CategorizedStorageDetail

void TCategorizedStorageBase::ClearAll()
{
    RunInTransaction(
        {},
        [&] { CategorizedStorageDetail::DeleteAllRows(*FDatabase, GetItemsTableName(), GetCategoriesTableName()); });
}

void TCategorizedStorageBase::ResetToDefaults()
{
    RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't reset to defaults")),
                     [&]
                     {
                         CategorizedStorageDetail::DeleteAllRows(*FDatabase, GetItemsTableName(),
                                                                 GetCategoriesTableName());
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

void TCategorizedStorageBase::SetDatabaseVersion(int version)
{
    FDatabase->AddParamText(QStringLiteral(":module_name"), StorageModuleName());
    FDatabase->ExecSQL(QStringLiteral("DELETE FROM db_version WHERE module_name = :module_name"));
    FDatabase->AddParamText(QStringLiteral(":module_name"), StorageModuleName());
    FDatabase->AddParamInt(QStringLiteral(":version"), version);
    FDatabase->ExecSQL(QStringLiteral("INSERT INTO db_version (module_name, version) VALUES (:module_name, :version)"));
}

void TCategorizedStorageBase::MigrateSchema(int fromVersion, int toVersion)
{
    SetDatabaseVersion(toVersion);
}

void TCategorizedStorageBase::UpgradeDatabase()
{
    const int stored = GetDatabaseVersion();
    const int expected = GetSchemaVersion();
    if (stored < expected)
        RunInTransaction({}, [&] { MigrateSchema(stored, expected); });
}
