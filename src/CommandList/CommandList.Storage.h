// The user tools in the shared database: tables command_categories and commands, module "commands_storage"
// at schema version 3 in db_version. A new store gets the seed script and the seven built-in session and
// process tools; version 1 gains the level and multi-target columns, versions below 3 the built-in tools.
#pragma once

#include "CategorizedItems.Storage.h"
#include "CommandList.Model.h"

class TCommandsStorage : public TBaseCategorizedStorage<TCommand, TCommandCategory, TCommandCategories>
{
public:
    // Open with TCategorizedStorageBase::Open<TCommandsStorage>(databasePath, seedPath).
    TCommandsStorage(const QString& databasePath, const QString& defaultDataPath);

    QString StorageModuleName() const override;
    int GetSchemaVersion() const override;
    QString GetCategoriesTableName() const override;
    QString GetItemsTableName() const override;
    void ImportDefaultData() override;
    // An SQL script (UTF-8 with byte-order mark, CR LF) that restores the same rows, ids kept.
    void ExportToSQL(const QString& fileName) override;

    // The eight schema statements of a new store, in the order they run.
    static const QStringList& SchemaStatements();

protected:
    void CreateTables() override;
    void MigrateSchema(int fromVersion, int toVersion) override;
    int InsertCategoryRow(const TCommandCategory& category) override;
    int InsertItemRow(const TCommand& item, int categoryID) override;
    void LoadItemRows(int categoryID, TItemList& items) override;
    TRowValues ItemRowValues(const TCommand& item) const override;

private:
    // Only the tools table is ever looked at; the table name is never taken from outside.
    bool CommandsColumnExists(const QString& column);
    int EnsureCategory(const QString& name);
    void SeedLevelDefaults();
    void CreateSchema();
    void BindCommand(const TCommand& item, int categoryID);
};
