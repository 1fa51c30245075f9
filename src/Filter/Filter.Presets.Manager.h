// The presets of one list in memory, in display order, with every change written through to the database; the
// exchange file "filter_presets.json", the restore of the built-in presets and the display of their names.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.ProgressWindow.h"
#include "Filter.Fields.Base.h"
#include "Filter.Presets.Model.h"
#include "Filter.Presets.Storage.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

enum class TPresetImportAction
{
    piaSkip,    // keep the existing preset, ignore the imported one
    piaReplace, // delete the existing preset, add the imported one
    piaRename,  // add the imported one under a free name
};

struct TPresetImportStatistics
{
    int32_t TotalInFile = 0;
    int32_t Imported = 0;
    int32_t Skipped = 0;
    int32_t Replaced = 0;
    int32_t Renamed = 0;
    int32_t Errors = 0;

    void Clear() { *this = TPresetImportStatistics(); }
};

// The end of an import on a worker that was not cancelled: whether it was completed, and its counts. The list
// has been changed and announced by then; the reason of a failure is in LastImportError.
using TPresetImportDone = std::function<void(bool completed, const TPresetImportStatistics& statistics)>;

struct TPresetImportResult;

// Turns a stored preset text into the text shown; installed once at start-up (see WTS.Filter.Presets.Localization).
using TPresetTextLocalizer = std::function<QString(const QString&)>;
void SetPresetTextLocalizer(TPresetTextLocalizer localizer);

class TFilterPresetsManager
{
public:
    // What an import needs of the list, taken on the main thread for a worker.
    struct TImportSnapshot;

    TFilterPresetsManager(TFilterType filterType, IFilterFieldsProviderPtr fields);
    // Cancels a running import and waits for its worker (which rolls its transaction back).
    ~TFilterPresetsManager();
    TFilterPresetsManager(const TFilterPresetsManager&) = delete;
    TFilterPresetsManager& operator=(const TFilterPresetsManager&) = delete;

    // Opens (or keeps) the storage and loads the presets; a list found empty gets the built-in presets from the
    // seed script. A failure is logged and leaves the manager working without a database. Raises nothing.
    void InitializeWithDatabase(const QString& databasePath, const QString& defaultDataPath);
    // The same for a list of up to LoadOnCallerLimit presets. A longer one is read on a worker of the action pool
    // with a connection of its own, so that the window's start does not wait for it: meanwhile the list is empty
    // and Loading() is true; then the list takes the presets in one step and the change is told. Changes made
    // meanwhile are kept (the list is then read again). Raises nothing.
    void StartInitializeWithDatabase(const QString& databasePath, const QString& defaultDataPath);
    bool Loading() const { return FLoadSource != nullptr; }
    static constexpr int64_t LoadOnCallerLimit = 5000;
    // No database, no presets.
    void Initialize();
    // Reads the list again from the database (only with a storage); a failure is logged and swallowed.
    void Reload();

    // Raises EArgumentException for an empty name or a name in use (ASCII case ignored).
    TFilterPreset* AddPreset(const QString& name, const QString& description, const TFilterQuery& query);
    // Writes the preset as it is (under a new ID when its row was deleted meanwhile by another program sharing
    // the database); name uniqueness is the caller's check.
    void UpdatePreset(TFilterPreset* preset);
    // Deletes the row, then frees the preset.
    void DeletePreset(TFilterPreset* preset);

    TFilterPreset* GetPresetByID(int32_t id) const { return FPresets.FindByID(id); }
    TFilterPreset* GetPresetByName(const QString& name) const { return FPresets.FindByName(name); }
    int GetPresetIndex(const TFilterPreset* preset) const { return FPresets.IndexOf(preset); }
    int GetPresetCount() const { return FPresets.Count(); }
    bool PresetNameExists(const QString& name) const { return FPresets.FindByName(name) != nullptr; }
    bool PresetNameExists(const QString& name, int32_t excludedID) const;
    // The base name when free, otherwise "%s (%d)" with the first free number from 2.
    QString GenerateUniqueName(const QString& baseName) const;

    void SwapPresetOrder(TFilterPreset* preset, TFilterPreset* neighbour);
    void MovePresetUp(TFilterPreset* preset);
    void MovePresetDown(TFilterPreset* preset);
    // Moves the preset and numbers every preset's DisplayOrder by its position, in one transaction.
    void MovePresetToPosition(TFilterPreset* preset, int position);

    // A JSON array of the presets with their stored queries; raises when the file cannot be written.
    void ExportToFile(const QString& fileName);
    // True when the file held an array and its import was completed (and committed when there is a database),
    // on the calling thread. The file is read a preset at a time and every look-up goes through a hash, so the
    // time grows with the presets in the file and the list, not with their product. A failed import changes
    // nothing, in the list or the database.
    bool ImportFromFile(const QString& fileName, TPresetImportAction action, TPresetImportStatistics& statistics);
    // The same on a worker of the action pool, with its own connection to the database, behind a progress window
    // whose Cancel cancels it: returns at once; the window shows the progress and a wait for another program's
    // write, and at the end the list changes in one step and onDone runs on the main thread. Nothing when an
    // import runs already.
    void StartImportFromFile(const QString& fileName, TPresetImportAction action, TPresetImportDone onDone);
    // From StartImportFromFile until its end was handed over or it was cancelled.
    bool IsImportRunning() const { return FImportSource != nullptr; }
    // Stops a running import: its transaction is rolled back, the list stays as it was, onDone is not called.
    void CancelImport();
    // Waits until the worker of the last import has ended (after a cancel: until its rollback is done).
    void WaitForImport();
    // Why the last import failed, in words for the user (a file that cannot be read or parsed, or the
    // database's own error, a full disk say); empty after one that succeeded.
    const QString& LastImportError() const { return FLastImportError; }
    // The last import failed because the file is not JSON or not an array of presets.
    bool LastImportFailedOnFormat() const { return FLastImportFailedOnFormat; }
    // Puts the built-in presets back, after removing every preset of this list that this program read or wrote
    // unless keepUserPresets (presets another program sharing the database added since stay).
    void ResetToDefaults(bool keepUserPresets);

    static QString GetLocalizedPresetName(const QString& name);
    static QString GetLocalizedPresetDescription(const QString& description);
    // The translation of the text when it is exactly one of the known texts; otherwise the text.
    static QString LocalizeBuiltInString(const QString& text, const QStringList& knownTexts);

    const TFilterPresetList& Presets() const { return FPresets; }
    TFilterType FilterType() const { return FFilterType; }
    const IFilterFieldsProviderPtr& FieldsProvider() const { return FFieldsProvider; }
    bool Initialized() const { return FInitialized; }
    bool HasStorage() const { return FStorage != nullptr; }
    TFilterPresetsStorage* Storage() const { return FStorage.get(); }

    // Raised after every change of the list (sender: the manager).
    std::function<void(TFilterPresetsManager* sender)> OnPresetsChanged;

private:
    void LoadFromStorage();
    void PrepareLoadedPresets();
    void RecalculateNextID();
    void DoPresetsChanged();
    // Runs work in one transaction of the storage; a failure rolls back, is logged with the translated format
    // and raised again.
    void RunInTransaction(const QString& failureFormat, const std::function<void()>& work);
    TImportSnapshot TakeImportSnapshot(const QString& fileName, TPresetImportAction action) const;
    // Takes a finished import's presets into the list and announces the change; returns whether it completed.
    bool ApplyImport(TPresetImportResult& result);
    // Writes the order column of the given presets (only that column: another program's edits of the same
    // presets stay), in one transaction.
    void StoreOrder(const std::vector<const TFilterPreset*>& moved);

    // Writes the preset's row: the columns that differ from what this program stored, or the whole row when it
    // stored none; a row another program deleted meanwhile is stored anew.
    void WritePreset(TFilterPreset& preset);
    void NoteStored(const TFilterPreset& preset);

    TFilterPresetList FPresets;
    std::unique_ptr<TFilterPresetsStorage> FStorage;
    // Preset ID -> its row as this program last read or wrote it.
    std::unordered_map<int32_t, TFilterPresetRow> FStored;
    QString FDefaultDataPath;
    QString FLastImportError;
    bool FLastImportFailedOnFormat = false;
    // The running import: its cancellation and its worker; results come back guarded by the context.
    std::shared_ptr<ICancellationTokenSource> FImportSource;
    std::unique_ptr<IProgressWindow> FImportWindow;
    QFuture<void> FImportTask;
    // The running read of a long list (StartInitializeWithDatabase), cancelled when the manager goes.
    std::shared_ptr<ICancellationTokenSource> FLoadSource;
    QFuture<void> FLoadTask;
    // Counts the changes told, so that a read on a worker knows whether the list changed meanwhile.
    int FChanges = 0;
    std::unique_ptr<QObject> FContext;
    TFilterType FFilterType;
    IFilterFieldsProviderPtr FFieldsProvider;
    int32_t FNextID = 1;
    bool FInitialized = false;
};
