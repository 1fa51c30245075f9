// The object the program talks to for one kind of categorized items: it owns the live collection, the menu
// builder and the storage its subclass opens, keeps the menus it was given up to date and carries out the four
// management commands: import with a merge by category name, export, reset to the default data, and editing
// the whole collection in the manage dialog.
//
// A subclass opens its storage and hands it over with SetStorage, sets the builder's OnItemClick and
// OnCheckItemEnabled, and answers the file formats, dialog texts, import summary and manage dialog.
#pragma once

#include "CategorizedItems.MenuBuilder.h"
#include "CategorizedItems.Model.h"
#include "CategorizedItems.Serializers.h"
#include "CategorizedItems.Storage.h"
#include "Common.CancellationToken.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.ProgressWindow.h"
#include "Common.Prompts.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"

#include <QDialog>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace CategorizedItems
{
// The file's extension with its dot, in lower case.
QString LowerExtension(const QString& fileName);
[[noreturn]] void RaiseUnsupportedFormat(const QString& extension);
void ShowImportSummary(const QString& text);
bool AskResetToDefaults();
// Shows "<caption>: <message>" in an error box.
void ShowOperationFailed(const QString& caption, const std::exception& e);
void ShowExportCompleted();
void LogImportCancelled(const QString& fileName);
void LogReadingOnWorker(int64_t items);
void LogReadFailed(const QString& error);
} // namespace CategorizedItems

template <typename TItem, typename TCategory, typename TCategories, typename TMenuBuilder> class TBaseCategorizedManager
{
public:
    using TStorage = TBaseCategorizedStorage<TItem, TCategory, TCategories>;
    using TSerializerPtr = std::shared_ptr<ICategoriesSerializer<TCategories>>;
    using TItemsChangedEvent = std::function<void(TBaseCategorizedManager* sender)>;

    TBaseCategorizedManager()
        : FCategories(std::make_unique<TCategories>()), FMenuBuilder(std::make_unique<TMenuBuilder>())
    {
        FMenuBuilder->OnImportClick = [this](TCategorizedMenuBuilderBase*) { DoImportClick(); };
        FMenuBuilder->OnExportClick = [this](TCategorizedMenuBuilderBase*) { DoExportClick(); };
        FMenuBuilder->OnManageCategoriesClick = [this](TCategorizedMenuBuilderBase*) { DoManageCategoriesClick(); };
        FMenuBuilder->OnResetToDefaultsClick = [this](TCategorizedMenuBuilderBase*) { ConfirmResetToDefaults(); };
    }

    // Saves when AutoSave is on and a storage is set (a failure is swallowed), then frees the builder, the
    // collection and the storage, in that order after the save.
    virtual ~TBaseCategorizedManager()
    {
        // An import still running is cancelled (its transaction rolls back) and waited for: it writes through
        // the storage, which the closing save uses next.
        CancelImport();
        WaitForImport();
        TakeFinishedImport();
        // A read still running has let nothing be changed (every change waits for it): there is nothing to save,
        // and its worker, which holds only what it reads, is told to stop and not waited for.
        const bool reading = Loading();
        CancelLoading();
        if (FAutoSave && FStorage && !reading)
        {
            try
            {
                FStorage->SaveCategoriesForTheLastTime(FCategories.get());
            }
            catch (...)
            {
            }
        }
        FPopupConnections.clear();
        FContext.reset();
        FMenuBuilder.reset();
        FCategories.reset();
        FStorage.reset();
    }

    TBaseCategorizedManager(const TBaseCategorizedManager&) = delete;
    TBaseCategorizedManager& operator=(const TBaseCategorizedManager&) = delete;

    TCategories& Categories() const { return *FCategories; }
    TMenuBuilder* MenuBuilder() const { return FMenuBuilder.get(); }
    TStorage* Storage() const { return FStorage.get(); }
    QObject* ImageList() const { return FMenuBuilder ? FMenuBuilder->ImageList() : nullptr; }
    void SetImageList(QObject* imageList)
    {
        if (FMenuBuilder)
            FMenuBuilder->SetImageList(imageList);
    }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool value) { FAutoSave = value; }

    TItemsChangedEvent OnChanged;

    // Clears the collection and loads it from the storage; does not notify. A read on a worker still running is
    // cancelled.
    void LoadFromDatabase()
    {
        RequireStorage();
        CancelLoading();
        FCategories->Clear();
        FStorage->LoadCategories(FCategories.get());
    }

    // The largest store StartLoadFromDatabase reads on the calling thread.
    static constexpr int64_t LoadOnCallerLimit = 5000;

    // Loads the collection as LoadFromDatabase does when the store holds up to LoadOnCallerLimit items, or when
    // the subclass opens no second connection (OpenReader). A larger store is read on a worker of the action pool
    // through a connection of its own, so that the caller (the window's start, a dialog opening) does not wait for
    // it: meanwhile the collection is empty and Loading() is true; then the collection takes the items in one step
    // and is notified. Whatever reads or changes the whole collection through the manager (import, export, the
    // manage dialog, reset, adding, removing, saving, running an item by name or ID) first waits for the read and
    // takes it (FinishLoading). A read that fails is logged and leaves the collection empty; the store is not
    // touched. Raises what opening the second connection raises.
    void StartLoadFromDatabase()
    {
        RequireStorage();
        CancelLoading();
        const int64_t items = FStorage->CountItemRows();
        std::unique_ptr<TStorage> reader = items > LoadOnCallerLimit ? OpenReader() : nullptr;
        if (!reader)
        {
            LoadFromDatabase();
            return;
        }
        CategorizedItems::LogReadingOnWorker(items);
        FCategories->Clear();
        FStorage->ForgetReadRows();
        auto source = std::make_shared<TCancellationTokenSource>();
        const std::shared_ptr<ICancellationToken> token = source->GetToken();
        reader->SetReadStop([token] { return token->IsCancelled(); });
        auto job = std::make_shared<TLoadJob>();
        job->Reader = std::move(reader);
        FLoadSource = source;
        FLoadJob = job;
        FLoadTask = RunOnPool(
            ActionPool(), FContext.get(), token,
            [job]
            {
                try
                {
                    job->Reader->LoadCategories(&job->Loaded);
                }
                catch (const std::exception& e)
                {
                    job->Error = ExceptionMessage(e);
                    throw;
                }
                job->Done = true;
                return true;
            },
            [this, job](std::optional<bool>, const QString&)
            {
                if (job == FLoadJob)
                    TakeLoaded();
            });
    }

    // True while a read started by StartLoadFromDatabase runs or its result waits to be taken.
    bool Loading() const { return FLoadJob != nullptr; }

    // Waits for a read started by StartLoadFromDatabase and takes its result now (notifying). Nothing when none
    // runs.
    void FinishLoading()
    {
        if (!FLoadJob)
            return;
        FLoadTask.waitForFinished();
        TakeLoaded();
    }

    void SaveToDatabase()
    {
        RequireStorage();
        FinishLoading();
        FStorage->SaveCategories(FCategories.get());
    }

    void ImportFromFile(const QString& fileName) { DoImportFromFile(fileName); }

    // The import of the Import command: the file is read, merged into a copy of the collection and (with
    // AutoSave) saved in one transaction on a worker, while a progress window with Cancel shows and the event
    // loop goes on. Returns at once; on success the live collection takes the merged copy, is notified and the
    // summary shown. While another program writes the database the save waits for it, and the window says so.
    // A cancel (the window's button, CancelImport, the manager's end) and a failed save leave the live collection
    // and the database as they were. Errors found before the work starts are raised here; later ones shown.
    void StartImportFromFile(const QString& fileName)
    {
        if (IsImportRunning())
            return;
        FinishLoading();
        WaitForImport(); // a cancelled one may still be rolling back
        if (TakeFinishedImport())
            NotifyChanged();
        CheckImportFile(fileName);
        const TSerializerPtr serializer = CreateSerializer(fileName);
        if (!serializer || !serializer->SupportsMode(TSerializerMode::smLoad))
            throw Exception(TLangChanger::T(QStringLiteral("This file format does not support import")));
        auto source = std::make_shared<TCancellationTokenSource>();
        const std::shared_ptr<ICancellationToken> token = source->GetToken();
        auto job = std::make_shared<TImportJob>();
        job->Merged.AppendClonesOf(*FCategories);
        job->Storage = FAutoSave ? FStorage.get() : nullptr;
        FImportSource = source;
        FImportJob = job;
        FImportFileName = fileName;
        FImportProgress = ShowProgressWindow(GetImportDialogTitle(), [this] { CancelImport(); });
        // Progress goes to the main thread in steps, not for every item; a cancel stops the work at the next one.
        const auto report = [this, guard = QPointer<QObject>(FContext.get()), token](int done, int total)
        {
            token->ThrowIfCancelled();
            if (done % 256 != 0 && done != total)
                return;
            RunOnMain(QCoreApplication::instance(),
                      [this, guard, token, done, total]
                      {
                          if (guard && !token->IsCancelled())
                              ReportImportProgress(done, total);
                      });
        };
        const auto waiting = [this, guard = QPointer<QObject>(FContext.get()), token]
        {
            RunOnMain(QCoreApplication::instance(),
                      [this, guard, token]
                      {
                          if (guard && !token->IsCancelled() && FImportProgress)
                              FImportProgress->SetWaiting();
                      });
        };
        FImportTask = RunOnPool(
            ActionPool(), FContext.get(), nullptr,
            [job, serializer, fileName, token, report, waiting]
            {
                serializer->SetReadCheckpoint([token] { token->ThrowIfCancelled(); });
                TCategories loaded;
                serializer->LoadFromFile(loaded, fileName);
                token->ThrowIfCancelled();
                const int loadedCount = CategorizedItems::CountItems(loaded);
                // The steps of the save are known after the merge; until then at most every item is written.
                const int estimate =
                    loadedCount + (job->Storage ? CategorizedItems::CountItems(job->Merged) + loadedCount : 0);
                CategorizedItems::MergeCategories(job->Merged, loaded, job->Stats,
                                                  [&](int merged) { report(merged, estimate); });
                int total = loadedCount;
                if (job->Storage)
                {
                    total += CategorizedItems::CountItems(job->Merged);
                    int saved = 0;
                    // Another program's long write holds the database: the import waits for it, saying so,
                    // until it is done or the user cancels.
                    TSQLiteDatabase& database = job->Storage->Database();
                    database.SetLockWait(
                        [&](int attempt)
                        {
                            if (token->IsCancelled())
                                return false;
                            if (attempt == 0)
                                waiting();
                            return true;
                        });
                    const auto restoreLockWait = qScopeGuard([&] { database.SetLockWait({}); });
                    try
                    {
                        job->Storage->SaveCategories(&job->Merged, [&] { report(loadedCount + saved++, total); });
                    }
                    catch (const std::exception&)
                    {
                        // A failed save imports nothing: the list stays as it was, in memory too.
                        token->ThrowIfCancelled();
                        throw;
                    }
                }
                // From here on the result stands (the file may already be stored): a late cancel keeps it.
                job->Done = true;
                try
                {
                    report(total, total);
                }
                catch (const EOperationCancelledException&)
                {
                }
                return true;
            },
            [this, job](std::optional<bool>, const QString& error) { FinishImport(job, error); });
    }

    // True from the start of StartImportFromFile until its result is applied, it failed or it was cancelled.
    bool IsImportRunning() const { return FImportSource != nullptr; }
    // Cancels a running import: the live collection and the database stay as they were (unless the worker had
    // already stored the result, which is then applied as usual).
    void CancelImport()
    {
        if (!FImportSource)
            return;
        FImportSource->Cancel();
        FImportSource.reset();
        FImportProgress.reset();
        CategorizedItems::LogImportCancelled(FImportFileName);
    }
    // Waits until the import's worker has ended (after a cancel: until its rollback is done).
    void WaitForImport()
    {
        if (FImportTask.isValid())
            FImportTask.waitForFinished();
    }

    // Called on the main thread as an import advances (done of total steps: the items read, then written).
    std::function<void(int done, int total)> OnImportProgress;
    void ExportToFile(const QString& fileName)
    {
        FinishLoading();
        DoExportToFile(fileName);
    }

    virtual void NotifyChanged()
    {
        if (OnChanged)
            OnChanged(this);
        UpdateAllTrackedMenus();
    }

    virtual TCategory* AddCategory(const QString& name)
    {
        FinishLoading();
        TCategory* category = FCategories->AddCategory(name);
        NotifyChanged();
        return category;
    }
    virtual bool RemoveCategory(const TCategory* category)
    {
        FinishLoading();
        const bool removed = FCategories->RemoveCategory(category);
        if (removed)
            NotifyChanged();
        return removed;
    }
    virtual bool RemoveCategory(const QString& name)
    {
        FinishLoading();
        const bool removed = FCategories->RemoveCategory(name);
        if (removed)
            NotifyChanged();
        return removed;
    }
    virtual TCategory* FindCategory(const QString& name) { return FCategories->FindCategoryByName(name); }
    virtual void ClearCategories()
    {
        FinishLoading();
        FCategories->Clear();
        NotifyChanged();
    }

    virtual void BuildPopupMenu(QMenu* popupMenu)
    {
        RequirePopup(popupMenu);
        RequireBuilder();
        FMenuBuilder->BuildPopupMenu(popupMenu, FCategories.get());
    }
    virtual void BuildMainMenu(QMenu* rootMenuItem)
    {
        RequireRoot(rootMenuItem);
        RequireBuilder();
        FMenuBuilder->BuildMenuItem(rootMenuItem, FCategories.get());
    }

    // The popup rebuilds itself each time it is about to show (only the given root entry inside it, when
    // one is given). Nothing is built now.
    virtual void SetupPopupMenu(QMenu* popupMenu, QMenu* rootMenuItem = nullptr)
    {
        RequirePopup(popupMenu);
        if (rootMenuItem)
            TCategorizedMenuBuilderBase::SetPopupRoot(popupMenu, rootMenuItem);
        if (auto it = FPopupConnections.find(popupMenu); it != FPopupConnections.end())
            QObject::disconnect(*it);
        FPopupConnections.insert(popupMenu, QObject::connect(popupMenu, &QMenu::aboutToShow, FContext.get(),
                                                             [this, popupMenu] { BuildPopupMenu(popupMenu); }));
    }

    // Tracks the root (once) and builds it; tracked roots are rebuilt on every change while they exist.
    virtual void SetupMainMenuItem(QMenu* rootMenuItem)
    {
        RequireRoot(rootMenuItem);
        if (!FTrackedMainMenuItems.contains(rootMenuItem))
            FTrackedMainMenuItems.append(rootMenuItem);
        BuildMainMenu(rootMenuItem);
    }
    virtual void RefreshMainMenu(QMenu* rootMenuItem) { BuildMainMenu(rootMenuItem); }
    virtual void ManageCategories() { EditCategories(); }

    virtual void UpdateAllTrackedMenus()
    {
        if (!FMenuBuilder || !FCategories)
            return;
        for (const QPointer<QMenu>& root : FTrackedMainMenuItems)
            if (root)
                BuildMainMenu(root);
    }

    int TrackedMainMenuItemCount() const { return int(FTrackedMainMenuItems.size()); }

    // The merge import (CategorizedItems::MergeCategories) into the live collection, on the calling thread.
    // Notifying and saving are the caller's.
    virtual bool ImportCategoriesFromFile(const QString& fileName, TCategorizedImportStats& stats)
    {
        FinishLoading();
        stats = {};
        CheckImportFile(fileName);
        const TSerializerPtr serializer = CreateSerializer(fileName);
        if (!serializer || !serializer->SupportsMode(TSerializerMode::smLoad))
            throw Exception(TLangChanger::T(QStringLiteral("This file format does not support import")));
        TCategories loaded;
        serializer->LoadFromFile(loaded, fileName);
        CategorizedItems::MergeCategories(*FCategories, loaded, stats);
        return true;
    }

protected:
    // Hands the opened storage to the manager, which keeps it until after the closing save.
    void SetStorage(std::unique_ptr<TStorage> storage) { FStorage = std::move(storage); }
    // A second connection to the storage's file, of the storage's own kind, for StartLoadFromDatabase's worker;
    // none (the default) reads every store on the calling thread.
    virtual std::unique_ptr<TStorage> OpenReader() const { return nullptr; }

    virtual void DoImportClick() { ImportWithDialog(); }
    virtual void DoExportClick() { ExportCategoriesWithDialog(); }
    virtual void DoManageCategoriesClick() { EditCategories(); }

    // After a Yes: clear, seed and the subclass's built-in rows in one transaction, then reload and notify.
    // Unsaved changes of the live collection are lost.
    virtual void ConfirmResetToDefaults()
    {
        if (!CategorizedItems::AskResetToDefaults() || !FStorage)
            return;
        FinishLoading(); // a reset deletes the rows this program read
        FStorage->ResetToDefaults();
        LoadFromDatabase();
        NotifyChanged();
    }

    virtual void ImportWithDialog()
    {
        TFileDialog dialog;
        dialog.Kind = TFileDialogKind::fdkOpen;
        dialog.Filter = GetFileFilter(TSerializerMode::smLoad);
        dialog.Title = GetImportDialogTitle();
        dialog.DefaultExt = QStringLiteral("json");
        dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, QStringLiteral("json"));
        if (!ExecuteFileDialog(dialog))
            return;
        try
        {
            StartImportFromFile(dialog.FileName);
        }
        catch (const std::exception& e)
        {
            CategorizedItems::ShowOperationFailed(TLangChanger::T(QStringLiteral("Import failed")), e);
        }
    }

    virtual void ExportCategoriesWithDialog()
    {
        TFileDialog dialog;
        dialog.Kind = TFileDialogKind::fdkSave;
        dialog.Filter = GetFileFilter(TSerializerMode::smSave);
        dialog.Title = GetExportDialogTitle();
        dialog.DefaultExt = QStringLiteral("json");
        dialog.FileName = GetDefaultExportFileName();
        dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, QStringLiteral("json"));
        dialog.OverwritePrompt = true;
        if (!ExecuteFileDialog(dialog))
            return;
        try
        {
            ExportToFile(dialog.FileName);
            CategorizedItems::ShowExportCompleted();
        }
        catch (const std::exception& e)
        {
            CategorizedItems::ShowOperationFailed(TLangChanger::T(QStringLiteral("Export failed")), e);
        }
    }

    virtual void DoImportFromFile(const QString& fileName)
    {
        TCategorizedImportStats stats;
        if (!ImportCategoriesFromFile(fileName, stats))
            return;
        NotifyChanged();
        if (FAutoSave)
            SaveToDatabase();
        CategorizedItems::ShowImportSummary(FormatImportSummary(stats));
    }

    virtual void DoExportToFile(const QString& fileName)
    {
        const QString extension = CategorizedItems::LowerExtension(fileName);
        if (!SupportsExtension(extension, TSerializerMode::smSave))
            CategorizedItems::RaiseUnsupportedFormat(extension);
        const TSerializerPtr serializer = CreateSerializer(fileName);
        if (!serializer || !serializer->SupportsMode(TSerializerMode::smSave))
            throw Exception(TLangChanger::T(QStringLiteral("This file format does not support export")));
        serializer->SaveToFile(*FCategories, fileName);
    }

    virtual QString GetFileFilter(TSerializerMode mode) const = 0;
    virtual bool SupportsExtension(const QString& extension, TSerializerMode mode) const = 0;
    virtual TSerializerPtr CreateSerializer(const QString& fileName) const = 0;
    virtual QString GetImportDialogTitle() const = 0;
    virtual QString GetExportDialogTitle() const = 0;
    virtual QString GetDefaultExportFileName() const = 0;
    virtual QString FormatImportSummary(const TCategorizedImportStats& stats) const = 0;
    // Edits the given collection modally; true when the user confirmed.
    virtual bool ShowManageDialog(TCategories& categories, QObject* imageList) = 0;

    // The manage dialog works on a copy; on OK the live collection takes the copy's categories (with their
    // IDs, so the save updates and deletes the right rows), notifies and saves when AutoSave is on.
    virtual void EditCategories()
    {
        FinishLoading();
        TCategories copy;
        copy.AppendClonesOf(*FCategories);
        if (!ShowManageDialog(copy, ImageList()))
            return;
        FCategories->Clear();
        FCategories->AppendClonesOf(copy);
        NotifyChanged();
        if (FAutoSave)
            SaveToDatabase();
    }

private:
    // A read of the whole store on a worker: its own connection, what it read and whether it ended well.
    struct TLoadJob
    {
        std::unique_ptr<TStorage> Reader;
        TCategories Loaded;
        QString Error;
        std::atomic<bool> Done{false};
    };

    // The live collection takes what the worker read (it has ended), and the storage its notes of the rows.
    void TakeLoaded()
    {
        const std::shared_ptr<TLoadJob> job = std::move(FLoadJob);
        FLoadSource.reset();
        if (!job->Done)
        {
            CategorizedItems::LogReadFailed(job->Error);
            return;
        }
        FCategories->Clear();
        FCategories->TakeAllFrom(job->Loaded);
        FStorage->TakeReadRowsFrom(*job->Reader);
        job->Reader.reset();
        NotifyChanged();
    }

    // Tells a running read to stop; its worker ends on its own and its result is dropped.
    void CancelLoading()
    {
        if (FLoadSource)
            FLoadSource->Cancel();
        FLoadSource.reset();
        FLoadJob.reset();
    }

    struct TImportJob
    {
        TCategories Merged;          // a copy of the live collection with the file merged in
        TStorage* Storage = nullptr; // saved through it when AutoSave is on
        TCategorizedImportStats Stats;
        std::atomic<bool> Done{false}; // the worker finished merging and (with a storage) saving
    };

    void CheckImportFile(const QString& fileName) const
    {
        if (!QFileInfo::exists(fileName))
            throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
        const QString extension = CategorizedItems::LowerExtension(fileName);
        if (!SupportsExtension(extension, TSerializerMode::smLoad))
            CategorizedItems::RaiseUnsupportedFormat(extension);
    }

    void ReportImportProgress(int done, int total)
    {
        if (FImportProgress)
            FImportProgress->SetProgress(done, total);
        if (OnImportProgress)
            OnImportProgress(done, total);
    }

    // Once the worker has ended: the live collection takes the merged copy of a finished import (without
    // notifying). True when it did.
    bool TakeFinishedImport()
    {
        const std::shared_ptr<TImportJob> job = std::move(FImportJob);
        if (!job || !job->Done)
            return false;
        FCategories->Clear();
        FCategories->TakeAllFrom(job->Merged);
        return true;
    }

    void FinishImport(const std::shared_ptr<TImportJob>& job, const QString& error)
    {
        if (job != FImportJob)
            return; // a newer import took over (and applied this one's result first)
        const bool cancelled = !FImportSource;
        FImportSource.reset();
        FImportProgress.reset();
        if (!TakeFinishedImport())
        {
            if (!cancelled)
                CategorizedItems::ShowOperationFailed(TLangChanger::T(QStringLiteral("Import failed")),
                                                      Exception(error));
            return;
        }
        NotifyChanged();
        if (!cancelled)
            CategorizedItems::ShowImportSummary(FormatImportSummary(job->Stats));
    }

    void RequireStorage() const
    {
        if (!FStorage)
            throw Exception(TLangChanger::T(QStringLiteral("Storage is not initialized")));
    }
    void RequireBuilder() const
    {
        if (!FMenuBuilder)
            throw Exception(TLangChanger::T(QStringLiteral("MenuBuilder is not initialized")));
    }
    static void RequirePopup(const QMenu* popupMenu)
    {
        if (!popupMenu)
            throw EArgumentNilException(TLangChanger::T(QStringLiteral("PopupMenu cannot be nil")));
    }
    static void RequireRoot(const QMenu* rootMenuItem)
    {
        if (!rootMenuItem)
            throw EArgumentNilException(TLangChanger::T(QStringLiteral("Root menu item cannot be nil")));
    }

    std::unique_ptr<TCategories> FCategories;
    std::unique_ptr<TMenuBuilder> FMenuBuilder;
    std::unique_ptr<TStorage> FStorage;
    bool FAutoSave = true;
    // Roots are held without ownership; one freed meanwhile is skipped.
    QList<QPointer<QMenu>> FTrackedMainMenuItems;
    QHash<QMenu*, QMetaObject::Connection> FPopupConnections;
    // Every popup hand-off is bound to it, so no popup calls into a freed manager.
    std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
    // The running read of the store on a worker: its cancellation, its job and its task.
    std::shared_ptr<ICancellationTokenSource> FLoadSource;
    std::shared_ptr<TLoadJob> FLoadJob;
    QFuture<void> FLoadTask;
    // The running import: its cancellation, its job (until applied), worker, progress window and file.
    std::shared_ptr<ICancellationTokenSource> FImportSource;
    std::shared_ptr<TImportJob> FImportJob;
    QFuture<void> FImportTask;
    std::unique_ptr<IProgressWindow> FImportProgress;
    QString FImportFileName;
};
