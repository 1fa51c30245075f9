// The message presets in the shared database: tables preset_categories and presets, module "presets_storage"
// version 1 in db_version, an empty store filled from the seed script, and the presets of the older
// single-table layout (message_presets) taken over once.
#pragma once

#include "CategorizedItems.Storage.h"
#include "SendMessage.Presets.Model.h"

class TPresetsStorage : public TBaseCategorizedStorage<TPreset, TPresetCategory, TPresetCategories>
{
public:
    // Open with TCategorizedStorageBase::Open<TPresetsStorage>(databasePath, seedPath).
    TPresetsStorage(const QString& databasePath, const QString& defaultDataPath);

    QString StorageModuleName() const override;
    int GetSchemaVersion() const override;
    QString GetCategoriesTableName() const override;
    QString GetItemsTableName() const override;
    // An SQL script that restores the same rows (ids kept) into empty tables.
    void ExportToSQL(const QString& fileName) override;

    // The schema statements of a new store, in the order they run.
    static const QStringList& SchemaStatements();

protected:
    void CreateTables() override;
    int InsertCategoryRow(const TPresetCategory& category) override;
    int InsertItemRow(const TPreset& item, int categoryID) override;
    void LoadItemRows(int categoryID, TItemList& items) override;
    TRowValues ItemRowValues(const TPreset& item) const override;

private:
    // Seeds the store in its own transaction when it has no category.
    void ImportDefaultsIfEmpty();
    void MigrateLegacyPresets();
    void BindPreset(const TPreset& item, int categoryID);
};
