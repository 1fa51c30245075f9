// The table "filter_presets" of the shared database: created with the built-in presets from the seed script the
// first time, then read and written one preset at a time. Every statement binds its values as parameters.
#pragma once

#include "Filter.Fields.Base.h"
#include "Filter.Presets.Model.h"
#include "SQLiteTable3.h"

#include <QString>

#include <memory>

class TFilterPresetsStorage
{
public:
    // Creates the database folder when missing, opens its own connection and makes sure the table exists.
    // Raises when the database cannot be opened or the table cannot be created.
    TFilterPresetsStorage(const QString& databasePath, const QString& defaultDataPath);
    ~TFilterPresetsStorage();

    const QString& DatabasePath() const { return FDatabasePath; }
    TSQLiteDatabase& Database() { return *FDatabase; }

    // The presets of one type in display order; conditions on fields the catalogue lacks are dropped.
    void LoadPresets(TFilterPresetList& list, TFilterType filterType, const IFilterFieldsProvider* fields);
    // Returns the new row id.
    int32_t SavePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields);
    // False when the preset has no row (another program deleted it meanwhile).
    bool UpdatePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields);
    void DeletePreset(int32_t id);
    void DeleteAllPresets(TFilterType filterType);
    // Runs the seed script, when there is one; its inserts leave existing presets alone.
    void ImportDefaultData();

    void BeginTransaction() { FDatabase->BeginTransaction(); }
    void Commit() { FDatabase->Commit(); }
    void Rollback() { FDatabase->Rollback(); }
    // False once SQLite itself ended the transaction (a full disk or an I/O error roll it back at once).
    bool TransactionOpen() const;

private:
    void EnsureTable();
    void BindPreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields);

    std::unique_ptr<TSQLiteDatabase> FDatabase;
    QString FDatabasePath;
    QString FDefaultDataPath;
};
