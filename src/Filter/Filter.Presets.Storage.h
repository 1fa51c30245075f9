// The table "filter_presets" of the shared database: created with the built-in presets from the seed script the
// first time, then read and written one preset at a time. Every statement binds its values as parameters.
#pragma once

#include "Filter.Fields.Base.h"
#include "Filter.Presets.Model.h"
#include "SQLiteTable3.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The columns of a preset's row, as this program last read or wrote them: the base of an update that writes only
// what this program changed (another program sharing the database keeps its own edits of the other columns).
struct TFilterPresetRow
{
    TFilterType FilterType = TFilterType::ftProcess;
    QString Name;
    QString Description;
    QString QueryJson;
    int32_t DisplayOrder = 0;
    bool ShowButton = false;

    static TFilterPresetRow Of(const TFilterPreset& preset, const IFilterFieldsProvider* fields);
};

class TFilterPresetsStorage
{
public:
    // Creates the database folder when missing, opens its own connection and makes sure the table exists.
    // Raises when the database cannot be opened or the table cannot be created. lockWait, when given, is the
    // connection's wait for another program's lock from the start (see SetLockWait).
    TFilterPresetsStorage(const QString& databasePath, const QString& defaultDataPath,
                          std::function<bool(int attempt)> lockWait = {});
    ~TFilterPresetsStorage();

    const QString& DatabasePath() const { return FDatabasePath; }
    TSQLiteDatabase& Database() { return *FDatabase; }

    // The presets of one type in display order; conditions on fields the catalogue lacks are dropped. stop, when
    // given, is asked every few hundred rows: true ends the reading with an empty list.
    void LoadPresets(TFilterPresetList& list, TFilterType filterType, const IFilterFieldsProvider* fields,
                     const std::function<bool()>& stop = {});
    // How many presets of the type the table holds.
    int64_t CountPresets(TFilterType filterType);
    // Returns the new row id.
    int32_t SavePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields);
    // False when the preset has no row (another program deleted it meanwhile).
    bool UpdatePreset(const TFilterPreset& preset, const IFilterFieldsProvider* fields);
    // Writes the columns in which now differs from stored; true when there was nothing to write. False when the
    // preset has no row (another program deleted it meanwhile).
    bool UpdatePresetColumns(int32_t id, const TFilterPresetRow& now, const TFilterPresetRow& stored);
    void DeletePreset(int32_t id);
    // Writes only the preset's order column.
    void UpdatePresetOrder(int32_t id, int32_t displayOrder);
    // The presets of the type among these IDs, one by one: a reset deletes only the presets its program knows,
    // never what another program added since.
    void DeleteAllPresets(TFilterType filterType, const std::vector<int32_t>& ids);
    // While set, a statement that meets another program's lock waits as SetLockWait of the database says.
    void SetLockWait(std::function<bool(int attempt)> keepWaiting) { FDatabase->SetLockWait(std::move(keepWaiting)); }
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
