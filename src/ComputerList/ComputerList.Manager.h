// The one object through which the program works on the administrator's computer list: it owns the
// list model and its tree binding, knows the current list file and whether there are unsaved
// changes, opens, saves, imports and exports list files, and tells its subscribers about every
// change. Everything modal goes through the prompt service. Main thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Common.CancellationToken.h"
#include "Common.Defaults.h"
#include "Common.Exception.h"
#include "ComputerList.Model.h"
#include "ComputerList.Options.h"
#include "ComputerList.Types.h"

class QObject;
class QTimer;
class TComputerListTreeView;
class TListTree;
class TNamedImageList;

// A failed file operation of the controller, with a message ready to be shown.
KORVANE_DECLARE_EXCEPTION(EComputerListControllerError, Exception)

struct TImportStats
{
    int32_t ComputersAdded = 0;
    int32_t DuplicatesSkipped = 0;
    int32_t InvalidSkipped = 0;
    int32_t GroupsAdded = 0;
    int32_t GroupsMerged = 0;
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

    TComputerList* ComputerList() const { return FComputerList.get(); }
    TComputerListTreeView* TreeView() const { return FTreeView.get(); }
    const TNamedImageList* ImageList() const { return FImageList; }
    const QString& FileName() const { return FFilename; }
    bool Modified() const { return FModified.load() != 0; }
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
    void SaveAs(const QString& fileName);
    // Saves to the current file, or asks for one.
    void Save();

    // The dialog operations answer True when the operation was carried out; failures are logged and
    // thrown again as EComputerListControllerError with a translated message.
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

    // --- Status refresh: whether each computer answers on the network. The checks run on the shared
    // thread pool on copies of the names; their results are applied here, on the main thread.

    // The periodic refresh. An interval of 0 never fires, whether enabled or not.
    bool IsAutoUpdateEnabled() const { return FAutoUpdateEnabled; }
    void SetIsAutoUpdateEnabled(bool value);
    uint32_t AutoUpdateInterval() const { return FAutoUpdateInterval; }
    void SetAutoUpdateInterval(uint32_t value);
    // How a computer is checked; a pass keeps the values it started with.
    TCheckStateType CheckState() const { return FCheckState; }
    void SetCheckState(TCheckStateType value) { FCheckState = value; }
    int32_t CheckTimeout() const { return FCheckTimeout; }
    void SetCheckTimeout(int32_t value) { FCheckTimeout = value; }
    int32_t CheckTCPPort() const { return FCheckTCPPort; }
    void SetCheckTCPPort(int32_t value) { FCheckTCPPort = value; }
    // Starts a refresh pass of every computer now, unless one is still under way.
    void Update();
    // A one-off check of the given names (after computers were added or renamed); it supersedes the
    // previous one-off check and leaves the periodic pass alone. No started or completed events.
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
    // After an item was moved.
    TItemNotifyEvent OnItemChanged;
    TItemCheckedChangeEvent OnItemCheckedChange;
    TItemCheckingEvent OnItemChecking;
    TItemExpandedChangeEvent OnItemExpandedChange;

private:
    enum class TImportMode
    {
        imAddNewOnly,
        imReplace,
        imImportAll
    };

    void DoChanged();
    void DoCleared();
    void DoItemChanged(TComputerListItem* item);
    void DoItemCheckedChange(TComputerListItem* item, bool checked);
    void SetModified(bool value);
    void SetCheckedStateChanged(bool value);
    bool GetCheckedStateChanged() const;

    void TreeItemCheckedChange(TComputerListItem* item, bool checked);
    void TreeItemChecking(TComputerListItem* item, Qt::CheckState& newState, bool& allowed);
    void TreeItemExpandedChange(TComputerListItem* item, bool expanded);
    void ReloadTree();

    static QString BuildListFileFilter();
    static bool ShowImportModePrompt(TImportMode& mode);
    bool ImportComputerList(const QString& fileName, bool clear, bool merge, TImportStats& stats);
    void ImportChildren(const TGroupObject& source, TGroupObject& destination, TComputerList& list, bool merge,
                        TImportStats& stats);
    TGroupObject* ImportGroup(const TGroupObject& source, TGroupObject& destination, TComputerList& list, bool merge,
                              TImportStats& stats);
    void ImportComputer(const TComputerObject& source, TGroupObject& destination, TComputerList& list, bool merge,
                        TImportStats& stats);
    static QString FormatImportResult(const TImportStats& stats);

    // --- Status refresh
    struct TStatusCheckParams
    {
        TCheckStateType State;
        int32_t Timeout;
        int32_t Port;
    };
    class TMainThreadQueue;

    void UpdateComputerList();
    QStringList GetUniqueComputerNames() const;
    // On a pool thread: checks the names in parallel and queues each result unless the token was
    // cancelled. Touches nothing of the controller there.
    static void RunStatusCheck(const QStringList& names, const TStatusCheckParams& params,
                               const std::shared_ptr<ICancellationToken>& token, TMainThreadQueue& queue,
                               TComputerListController* controller);
    static bool CheckComputerStatus(const QString& name, const TStatusCheckParams& params);
    // The pass's task is still busy, or its completion has not been raised yet.
    bool IsUpdateRunning() const;
    void StopUpdate();
    void DoAutoUpdateStarted();
    void DoAutoUpdateCompleted();
    void ArmAutoUpdateTimer();
    // Destruction: no pass goes on, and no queued result reaches a freed controller.
    void ShutDownStatusRefresh();
    static void ForEachComputer(const TGroupObject& group, const std::function<void(TComputerObject&)>& action);

    std::unique_ptr<TComputerList> FComputerList;
    std::unique_ptr<TComputerListTreeView> FTreeView;
    QString FFilename;
    std::atomic<int32_t> FModified{0};
    std::atomic<int32_t> FCheckedStateChanged{0};
    bool FSupportsAltCreds;
    const TNamedImageList* FImageList;
    int32_t FBatchUpdateCount = 0;

    // --- Status refresh
    TSerialOperationManager FOperationManager;   // the periodic pass
    TSerialOperationManager FStatusCheckManager; // one-off checks
    QFuture<void> FUpdateTask;
    bool FAutoUpdateCompletionOwed = false;
    std::unique_ptr<QTimer> FAutoUpdateTimer;
    bool FAutoUpdateEnabled = false;
    uint32_t FAutoUpdateInterval = 0;
    TCheckStateType FCheckState = TCheckStateType::cstPing;
    int32_t FCheckTimeout = 300;
    int32_t FCheckTCPPort = 139;
    // Results reach the main thread through this; the context object bounds their lifetime.
    std::unique_ptr<QObject> FQueueContext;
    std::shared_ptr<TMainThreadQueue> FMainThreadQueue;
};
