// The one object through which the program works on the administrator's computer list: it owns the
// list model and its tree binding, knows the current list file and whether there are unsaved
// changes, opens, saves, imports and exports list files, and tells its subscribers about every
// change. Everything modal goes through the prompt service. Main thread only.
#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Common.Exception.h"
#include "ComputerList.Model.h"
#include "ComputerList.Types.h"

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

    std::unique_ptr<TComputerList> FComputerList;
    std::unique_ptr<TComputerListTreeView> FTreeView;
    QString FFilename;
    std::atomic<int32_t> FModified{0};
    std::atomic<int32_t> FCheckedStateChanged{0};
    bool FSupportsAltCreds;
    const TNamedImageList* FImageList;
    int32_t FBatchUpdateCount = 0;
};
