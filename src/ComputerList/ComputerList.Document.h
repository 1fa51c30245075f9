// The administrator's computer list without any window: the model, the file it came from and whether it
// changed since, reading and writing list files, importing another list (new computers only, everything,
// or in place of the list), the editing operations on the model and its reachability marks with their
// refresh. The UI commands (TComputerListController) put dialogs and the tree on top of it; anything else
// (a wizard applying its results, a test) works on it directly. Main thread only.
#pragma once

#include "Common.Exception.h"
#include "ComputerList.Model.h"
#include "ComputerList.Types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class TComputerListStatusRefresh;

// A failed file operation on the list, with a message ready to be shown.
KORVANE_DECLARE_EXCEPTION(EComputerListControllerError, Exception)

struct TImportStats
{
    int32_t ComputersAdded = 0;
    int32_t DuplicatesSkipped = 0;
    int32_t InvalidSkipped = 0;
    int32_t GroupsAdded = 0;
    int32_t GroupsMerged = 0;
};

enum class TImportMode
{
    imAddNewOnly, // groups of the same name are merged, computers already there skipped
    imReplace,    // the list becomes the file's
    imImportAll   // everything is added, duplicates included
};

// One answer of a reachability check, by the name that was checked.
struct TComputerStatus
{
    QString Name;
    bool IsOnline = true;
};

// A list file as read on its own: its list and what the reader skipped.
struct TListFileContent
{
    std::unique_ptr<TComputerList> List;
    TListLoadDamage Damage;
};

// Reads the file into the list (an empty one; its root's credentials stay unless the file has its own),
// watched as the watch says. It touches nothing but the list, so it may run on a worker. Serializer errors,
// limits and cancels reach the caller; the list then holds nothing of the file.
TListLoadDamage ReadListFileInto(TComputerList& list, const QString& fileName, bool supportsAltCreds,
                                 TListLoadWatch watch);

class TComputerListDocument
{
public:
    explicit TComputerListDocument(bool supportsAltCreds);
    ~TComputerListDocument();
    TComputerListDocument(const TComputerListDocument&) = delete;
    TComputerListDocument& operator=(const TComputerListDocument&) = delete;

    TComputerList* ComputerList() const { return FComputerList.get(); }
    bool SupportsAltCreds() const { return FSupportsAltCreds; }
    TComputerListStatusRefresh& StatusRefresh() const { return *FStatusRefresh; }

    const QString& FileName() const { return FFilename; }
    // The structure, a name or a description changed since the list was read or written.
    bool Modified() const { return FModified.load() != 0; }
    void SetModified(bool value) { FModified.store(value ? 1 : 0); }
    // Only check marks changed since then.
    bool CheckedStateChanged() const { return FCheckedStateChanged.load() != 0; }
    void SetCheckedStateChanged(bool value) { FCheckedStateChanged.store(value ? 1 : 0); }

    // --- Files

    // An empty list to read a file into: its root has the current root's credentials, which a file without
    // credentials of its own keeps.
    std::unique_ptr<TComputerList> NewListForReading() const;
    // Reads a list file into a list of its own (NewListForReading, ReadListFileInto). Serializer errors reach
    // the caller; the document is not touched.
    std::unique_ptr<TComputerList> ReadListFile(const QString& fileName) const;
    // Makes a list that was read the document's, with its file name: no unsaved changes, and the file
    // becomes the default list file. damage is what its reader skipped: the first save over that file keeps
    // the file as it was read beside it (DamagedCopyName), so the skipped lines are never lost.
    void AdoptListFile(TComputerList& loaded, const QString& fileName, const TListLoadDamage& damage = {});
    // ReadListFile, Clear and AdoptListFile: a file that fails to load leaves everything as it was.
    void LoadFromFile(const QString& fileName);
    // Writes the list (creating the folder), makes it the current and default file, and clears the flags.
    // Over a file whose reader skipped lines, the file as read is first copied to DamagedCopyName; when the
    // copy fails nothing is written and the error says why.
    void SaveAs(const QString& fileName);
    // Where the file as read is kept at the first save over a list file whose reader skipped lines: the file's
    // name with ".damaged", or ".damaged-2" and on when that is taken.
    static QString DamagedCopyName(const QString& fileName);
    // Writes the list to a file of any format without making it the current one.
    void ExportTo(const QString& fileName) const;
    // An empty list without a file.
    void New();
    // The list file that holds no list yet (a first start's empty default file): the list, as it is,
    // belongs to it, so Save writes there instead of asking for a name. Flags stay as they are.
    void AttachEmptyFile(const QString& fileName) { FFilename = fileName; }
    // Stops the status refresh and empties the list (an unsaved change).
    void Clear();

    // --- Import

    // Reads the file and adds its groups and computers as the mode says; invalid names are skipped and
    // counted. An unsaved change. A failure while reading leaves the list as it was; a failure while
    // adding keeps what was added before it (an unsaved change when anything was). Errors reach the caller
    // (a missing file as EComputerListControllerError).
    TImportStats Import(const QString& fileName, TImportMode mode);
    // The parts of Import, for an import whose file is read on a worker. Before it: a missing file or an
    // unknown format throws here, with its log line.
    static void CheckImportFile(const QString& fileName);
    // Reading, on any thread: the read failure's log line, then its error.
    static TListFileContent ReadImportFile(const QString& fileName, bool supportsAltCreds, TListLoadWatch watch);
    // Adding what was read, on the main thread.
    TImportStats ImportList(const TComputerList& source, TImportMode mode);

    // --- Editing

    // Appends to the group (the root when null) without a name check; an unsaved change.
    TComputerListItem* AddItem(std::unique_ptr<TComputerListItem> item, TGroupObject* group);
    // Moves an item into a group (the root when null); a group never moves into its own subtree, and an
    // item already in that group stays. True when it moved.
    bool MoveItem(TComputerListItem* item, TGroupObject* newParent);
    // Frees the item with its subtree; an unsaved change.
    void RemoveItem(TComputerListItem* item);
    // Depth first in model order: a subgroup's computers where the subgroup stands.
    QList<TComputerObject*> GetAllComputers() const;
    QList<TComputerObject*> GetCheckedComputers() const;
    // Every group below the root, a group before its subgroups.
    QList<TGroupObject*> GetAllGroups() const;
    // The item and everything below it, the item first.
    static QList<TComputerListItem*> WithDescendants(TComputerListItem* item);

    // --- Reachability marks

    // Each distinct computer name once, ASCII lower-cased, in model order.
    QStringList GetUniqueComputerNames() const;
    // Marks every computer of each answer's name (ASCII case ignored) whose mark differs. The names are
    // looked up in an index that is built once per change of the list's structure. Returns the computers
    // whose mark changed, in the order of the answers. Not an unsaved change.
    QList<TComputerObject*> ApplyStatuses(const QList<TComputerStatus>& statuses);

private:
    class TImportIndex;

    TImportStats ImportInto(const TComputerList& source, TComputerList& list, bool merge);
    void ImportChildren(const TGroupObject& source, TGroupObject& destination, TImportIndex& index,
                        TImportStats& stats);
    TGroupObject* ImportGroup(const TGroupObject& source, TGroupObject& destination, TImportIndex& index,
                              TImportStats& stats);
    void ImportComputer(const TComputerObject& source, TGroupObject& destination, TImportIndex& index,
                        TImportStats& stats);
    const QHash<QString, QList<TComputerObject*>>& ComputersByName();

    std::unique_ptr<TComputerList> FComputerList;
    std::unique_ptr<TComputerListStatusRefresh> FStatusRefresh;
    bool FSupportsAltCreds;
    QString FFilename;
    // The file this list was read from with lines skipped, until a save has kept a copy of it.
    QString FSkippedLinesFile;
    std::atomic<int32_t> FModified{0};
    std::atomic<int32_t> FCheckedStateChanged{0};
    // Lower-cased name -> the computers of that name; valid for one structure version of the list.
    QHash<QString, QList<TComputerObject*>> FComputersByName;
    uint64_t FIndexVersion = 0;
    bool FIndexBuilt = false;
};
