// The UI commands on the administrator's computer list: the list document (files, import, editing,
// reachability marks) bound to the computer-list tree of the main window, with the dialogs and prompts of
// every command and the events the window listens to. Everything modal goes through the prompt service.
// Main thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "Common.Defaults.h"
#include "Common.Dialogs.Progress.h"
#include "ComputerList.Document.h"
#include "ComputerList.Model.h"
#include "ComputerList.Options.h"
#include "ComputerList.Types.h"

class ICancellationTokenSource;
class TComputerListStatusRefresh;
class TComputerListTreeView;
class TListTree;
class TNamedImageList;

// The end of a list load or import that ran on a worker.
struct TListLoadResult
{
    enum class TOutcome
    {
        loDone,
        loFailed,
        loCancelled
    };
    TOutcome Outcome = TOutcome::loDone;
    QString Error;          // loFailed: what went wrong, ready to be shown
    TListLoadDamage Damage; // loDone: what the file's reader skipped
    TImportStats Stats;     // loDone of an import
};
using TListLoadDone = std::function<void(const TListLoadResult& result)>;

// What a user is told of lines a list file's reader skipped; empty when it skipped none. listOfTheFile: the list
// became the file's, and its first save there keeps the file as read beside it (an import's source is not saved to).
QString FormatLoadDamage(const QString& fileName, const TListLoadDamage& damage, bool listOfTheFile);

// The values an edit dialog works on; OldName tells a rename.
struct TEditDialogValues
{
    QString Name;
    QString OldName;
    QString Description;
    QString Notes;
    TUserConnectAs UserConnectAs = TUserConnectAs::Inherited;
    QString UserName;
    QString UserPassword;

    static TEditDialogValues CreateForAdd() { return {}; }
    static TEditDialogValues CreateForEditComputer(const TComputerObject& computer);
    // Groups have no description in their dialog.
    static TEditDialogValues CreateForEditGroup(const TGroupObject& group);
};

class TComputerListController;
using TControllerNotifyEvent = std::function<void(TComputerListController* sender)>;
using TItemNotifyEvent = std::function<void(TComputerListItem* item)>;

class TComputerListController
{
public:
    // tree may be null (no tree view); neither the tree nor the images are owned.
    TComputerListController(TListTree* tree, const TNamedImageList* imageList, bool allowDragDrop,
                            bool supportsAltCreds);
    ~TComputerListController();
    TComputerListController(const TComputerListController&) = delete;
    TComputerListController& operator=(const TComputerListController&) = delete;

    TComputerListDocument& Document() const { return *FDocument; }
    TComputerList* ComputerList() const { return FDocument->ComputerList(); }
    TComputerListTreeView* TreeView() const { return FTreeView.get(); }
    const TNamedImageList* ImageList() const { return FImageList; }
    const QString& FileName() const { return FDocument->FileName(); }
    bool Modified() const { return FDocument->Modified(); }
    // Empty and False without a tree view.
    QString FilterText() const;
    void SetFilterText(const QString& value);
    bool OnlineFirst() const;
    void SetOnlineFirst(bool value);

    // Events are silenced while a batch runs; the outermost end reloads the tree and raises OnChanged.
    void BeginBatchUpdate();
    void EndBatchUpdate();

    // Reads the file into a list of its own first: a file that fails to load leaves the current list,
    // its file name and its flags as they were. Serializer errors reach the caller.
    void LoadFromFile(const QString& fileName);
    // The same on a worker, while a progress window with Cancel shows and the event loop goes on: the list
    // and its file stay as they are until the file has loaded whole, then the list becomes the file's. done
    // runs on the main thread once it ended (loaded, failed, refused past a limit, or cancelled by the window
    // or CancelLoad), never after the controller is gone.
    void StartLoadFromFile(const QString& fileName, TListLoadDone done);
    // An import whose file is read on a worker the same way; what was read is then added as the mode says.
    // A missing file or an unknown format throws here, before anything starts.
    void StartImport(const QString& fileName, TImportMode mode, TListLoadDone done);
    // From the start of a load or import until its end.
    bool IsLoading() const { return FLoadSource != nullptr; }
    // A load that will replace the list runs: the list shown is on its way out.
    bool IsReplacingList() const { return IsLoading() && !FLoadIsImport; }
    // Ends a running load or import at once, as its Cancel does: nothing changes.
    void CancelLoad();
    // The list belongs to the named file that holds no list yet: Save writes there.
    void AttachEmptyFile(const QString& fileName) { FDocument->AttachEmptyFile(fileName); }
    void SaveAs(const QString& fileName);
    // Saves to the current file, or asks for one.
    void Save();

    // The dialog operations answer True when the operation was carried out (Open and Import: started; their
    // list is read on a worker, and their failures and results are shown when it ends); failures are logged
    // and thrown again as EComputerListControllerError with a translated message.
    bool ShowNewDialog();
    bool ShowOpenDialog();
    bool ShowSaveDialog();
    bool ShowExportDialog();
    bool ShowImportDialog();
    // True lets the caller go on: nothing to save, saved, or the user chose not to save. Check-mark
    // changes alone are saved to a named file without asking.
    bool PromptSaveChanges();
    bool CanClose() const { return !Modified(); }

    void Clear();
    void DeleteAll() { Clear(); }

    // Moves an item into a group (the root when null); a group never moves into its own subtree.
    void MoveItem(TComputerListItem* item, TGroupObject* newParent);
    // Moves the items from the last to the first, with one OnChanged at the end.
    void MoveItems(const QList<TComputerListItem*>& items, TGroupObject* newParent);

    // --- Editing: queries, adding, editing and deleting items, check marks.

    bool HasItems() const { return ComputerList()->ChildCount() > 0; }
    // From the tree view; False without one.
    bool HasSelectedItems() const;
    bool HasCheckedItems() const;
    // The focused tree item when it is a computer; null without a tree view.
    TComputerObject* GetFocusedComputer() const;
    bool HasFocusedComputer() const { return GetFocusedComputer() != nullptr; }
    // The focused group, or the group (the root included) of a focused computer; null when nothing is
    // focused, which the adding commands read as the root.
    TGroupObject* GetTargetGroupForAdd() const;
    TComputerObject* FindComputerByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                        bool recursive) const;
    TGroupObject* FindGroupByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                  bool recursive) const;
    bool ComputerExists(const QString& name) const { return ComputerList()->ComputerExists(name); }
    int32_t GetComputerCount() const;
    // Depth first in model order: a subgroup's computers where the subgroup stands.
    QList<TComputerObject*> GetAllComputers() const;
    QList<TComputerObject*> GetCheckedComputers() const;
    // Every group below the root, a group before its subgroups.
    QList<TGroupObject*> GetAllGroups() const;
    void ExpandAll();
    void CollapseAll();
    // Sets the mark in the model and in the tree without raising any event.
    void SetComputerChecked(TComputerObject* computer, bool checked);
    void ToggleFavorite();

    // Append to the group (the root when null) without a dialog, a name check or an item event.
    TComputerObject* AddComputerObject(const QString& name, const QString& description, TGroupObject* group);
    TGroupObject* AddGroupObject(const QString& name, const QString& description, TGroupObject* group);

    // The edit dialogs; failures are logged and shown, and what changed before them stays.
    void AddComputer();
    void AddGroup();
    void EditSelected();
    void EditComputer(TComputerObject* computer);
    void EditGroup(TGroupObject* group);
    // Exactly the named computers end up checked; unknown names are appended to the root.
    void AddAndCheckComputers(const QStringList& computerNames);
    // The add-multiple dialog: names from a pattern, optionally into a (new) group, duplicates skipped.
    void BulkAddComputers();
    // The discovery wizard inside one batch; the imported names are checked afterwards. True when the
    // wizard finished.
    bool ShowWizardDialog();
    // The bulk-operations dialog inside one batch; OnBeforeDeleteItem reaches every item it removes,
    // and the affected computers are checked afterwards. True when an operation was carried out.
    bool BulkOperations();
    // Asks first; OnBeforeDeleteItem reaches every computer to go before anything is freed.
    void DeleteSelected();
    // Without asking (the discovery wizard replaces computers with it).
    void DeleteItem(TComputerListItem* item);
    void CheckAll();
    void UncheckAll();
    void InvertChecked();

    // The new item, after it was created through an add dialog.
    TItemNotifyEvent OnItemAdded;
    // The item about to leave the model (computers; bulk removals also groups).
    TItemNotifyEvent OnBeforeDeleteItem;

    // --- Status refresh: whether each computer answers on the network (the document's refresh; see
    // TComputerListStatusRefresh). Changed marks reach the tree once per batch of answers.

    TComputerListStatusRefresh& StatusRefresh() const;
    bool IsAutoUpdateEnabled() const;
    void SetIsAutoUpdateEnabled(bool value);
    uint32_t AutoUpdateInterval() const;
    void SetAutoUpdateInterval(uint32_t value);
    TCheckStateType CheckState() const;
    void SetCheckState(TCheckStateType value);
    int32_t CheckTimeout() const;
    void SetCheckTimeout(int32_t value);
    int32_t CheckTCPPort() const;
    void SetCheckTCPPort(int32_t value);
    void Update();
    void UpdateComputerStatuses(const QStringList& computerNames);
    // Marks every computer of that name (ASCII case ignored) whose state differs, and re-sorts its node.
    void SetComputerOnlineStatus(const QString& computerName, bool isOnline);
    // The handler of the computer-list options' OnOptionsChanged.
    void ApplyListOptions(const TComputerListOptions& options);

    // Every pass that raised OnAutoUpdateStarted raises OnAutoUpdateCompleted once: when its results
    // are in, or at once when the pass is stopped (Clear, destruction).
    TControllerNotifyEvent OnAutoUpdateStarted;
    TControllerNotifyEvent OnAutoUpdateCompleted;

    TControllerNotifyEvent OnChanged;
    // After the model was emptied by Clear.
    TControllerNotifyEvent OnCleared;
    // After an item was moved or changed by an edit dialog.
    TItemNotifyEvent OnItemChanged;
    TItemCheckedChangeEvent OnItemCheckedChange;
    TItemCheckingEvent OnItemChecking;
    TItemExpandedChangeEvent OnItemExpandedChange;

private:
    void DoChanged();
    void DoCleared();
    void DoItemChanged(TComputerListItem* item);
    void DoItemCheckedChange(TComputerListItem* item, bool checked);
    void SetModified(bool value) { FDocument->SetModified(value); }
    void SetCheckedStateChanged(bool value) { FDocument->SetCheckedStateChanged(value); }
    bool GetCheckedStateChanged() const { return FDocument->CheckedStateChanged(); }

    void TreeItemCheckedChange(TComputerListItem* item, bool checked);
    void TreeItemChecking(TComputerListItem* item, Qt::CheckState& newState, bool& allowed);
    void TreeItemExpandedChange(TComputerListItem* item, bool expanded);
    void ReloadTree();
    // The tree shows changed reachability marks: the nodes, then each parent re-sorted once.
    void ShowStatuses(const QList<TComputerObject*>& changed);

    static QString BuildListFileFilter();
    static bool ShowImportModePrompt(TImportMode& mode);
    static QString FormatImportResult(const TImportStats& stats);
    // The common part of StartLoadFromFile and StartImport: the worker, the progress window, the end.
    void StartReading(const QString& fileName, bool import, const QString& title,
                      std::function<void(TListFileContent& content, TListLoadResult& result)> apply,
                      TListLoadDone done);
    void FinishReading(const QString& error);
    // Waits for the worker of a load that was cancelled: it ends at its next check.
    void WaitForReading();

    // --- Editing
    void DoItemAdded(TComputerListItem* item);
    void DoBeforeDeleteItem(TComputerListItem* item);
    void ApplyCredentials(TComputerListItem* item, TUserConnectAs connectAs, const QString& userName,
                          const QString& password);
    bool ShowComputerDialog(TComputerObject* computer);
    bool ShowGroupDialog(TGroupObject* group);
    TComputerListItem* AddItemObject(std::unique_ptr<TComputerListItem> item, TGroupObject* group);
    static bool ConfirmDelete(const QList<TComputerListItem*>& items);
    static QList<TComputerListItem*> CollectWithDescendants(const QList<TComputerListItem*>& items);
    // Destruction: no options subscription and no pass outlive the controller.
    void ShutDownStatusRefresh();

    // The running load or import: its cancellation, worker, progress window, what it read, and what ends it.
    std::shared_ptr<ICancellationTokenSource> FLoadSource;
    QFuture<void> FLoadTask;
    QPointer<TProgressWindow> FLoadProgress;
    std::shared_ptr<TListFileContent> FLoadContent;
    std::function<void(TListFileContent& content, TListLoadResult& result)> FLoadApply;
    TListLoadDone FLoadDone;
    QString FLoadFileName;
    bool FLoadIsImport = false;
    // Every hand-off of a load is bound to it, so none reaches a freed controller.
    std::unique_ptr<QObject> FLoadContext;

    std::unique_ptr<TComputerListDocument> FDocument;
    std::unique_ptr<TComputerListTreeView> FTreeView;
    bool FSupportsAltCreds;
    const TNamedImageList* FImageList;
    int32_t FBatchUpdateCount = 0;
};
