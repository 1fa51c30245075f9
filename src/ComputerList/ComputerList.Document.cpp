/*
 * Holds the tree of groups and computers and carries out its loading, saving, import, editing and
 * reachability marks. Files go through a serializer chosen by extension and are read into a
 * separate list, which is then adopted as the model or, for an import, copied into it item by
 * item. Edits raise the modified flag; a finished load, save or reset lowers it, so those steps
 * come last. Status results find their computers through a name index that is rebuilt when the
 * list's structure version changes.
 */
#include "ComputerList.Document.h"

#include "Common.AsciiText.h"
#include "Common.DataFolder.h"
#include "Common.Format.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Settings.h"
#include "ComputerList.StatusRefresh.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace ComputerListDocument
{
const QString LogCategory = QStringLiteral("ComputerListController");

QString T(const QString& text)
{
    return TLangChanger::T(text);
}

// Works on the common item type, so the list itself, its groups and its computers are all handled
// by the same copy.
void CopyCredentials(const TComputerListItem& source, TComputerListItem& target)
{
    // The mode first: any mode but Specified clears the user name and password.
    target.SetUserConnectAs(source.UserConnectAs());
    target.SetUserName(source.UserName());
    target.SetUserPassword(source.UserPassword());
}

// Walks depth first, in child order. With checkedOnly the test is made on computers alone: the
// check state of a group is not looked at, so an unchecked group still yields the checked
// computers inside it.
void CollectComputers(const TGroupObject& group, bool checkedOnly, QList<TComputerObject*>& list)
{
    for (TComputerListItem* child : group)
    {
        if (child->ItemType() == TComputerListItemType::itComputer)
        {
            if (!checkedOnly || child->Checked())
                list.append(static_cast<TComputerObject*>(child));
        }
        else
            CollectComputers(static_cast<const TGroupObject&>(*child), checkedOnly, list);
    }
}

// Puts an item ahead of its children, so a group "A" holding "PC1" and a group "B" with "PC2"
// gives A, PC1, B, PC2.
void AppendWithDescendants(TComputerListItem* item, QList<TComputerListItem*>& list)
{
    list.append(item);
    if (item->ItemType() != TComputerListItemType::itComputer)
        for (TComputerListItem* child : static_cast<const TGroupObject&>(*item))
            AppendWithDescendants(child, list);
}
} // namespace ComputerListDocument

TComputerListDocument::TComputerListDocument(bool supportsAltCreds)
    : FComputerList(std::make_unique<TComputerList>()), FSupportsAltCreds(supportsAltCreds)
{
    // Created in the body, when the list already exists, because it receives a reference to this
    // document.
    FStatusRefresh = std::make_unique<TComputerListStatusRefresh>(*this);
}

TComputerListDocument::~TComputerListDocument()
{
    // The refresh goes first: no pass may apply its results to a list that is going.
    FStatusRefresh.reset();
    FComputerList.reset();
}

// --- Files

TListLoadDamage ReadListFileInto(TComputerList& list, const QString& fileName, bool supportsAltCreds,
                                 TListLoadWatch watch)
{
    // The same serializer must live through the load, since it is asked afterwards what it could
    // not read. Callers here pass a list of their own and not the model, so a load that throws
    // leaves the model as it was.
    const auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(fileName);
    serializer->SetLoadWatch(std::move(watch));
    serializer->LoadFromFile(&list, fileName, supportsAltCreds);
    return serializer->LoadDamage();
}

// The new list starts with the model's own connection settings. What the reader does not set
// therefore keeps its present value when AdoptListFile copies the settings back.
std::unique_ptr<TComputerList> TComputerListDocument::NewListForReading() const
{
    auto list = std::make_unique<TComputerList>();
    ComputerListDocument::CopyCredentials(*FComputerList, *list);
    return list;
}

std::unique_ptr<TComputerList> TComputerListDocument::ReadListFile(const QString& fileName) const
{
    std::unique_ptr<TComputerList> loaded = NewListForReading();
    ReadListFileInto(*loaded, fileName, FSupportsAltCreds, {});
    return loaded;
}

// Makes a list that was already read the content of the document. It neither stops the status
// refresh nor empties the model itself: LoadFromFile calls Clear for that first. The loaded list
// gives up its children here, so it is of no further use to the caller as a copy.
void TComputerListDocument::AdoptListFile(TComputerList& loaded, const QString& fileName, const TListLoadDamage& damage)
{
    // Remembers which file had unreadable lines, for SaveAs to check. An undamaged load resets the
    // mark left by an earlier file.
    FSkippedLinesFile = damage.Any() ? fileName : QString();
    ComputerListDocument::CopyCredentials(loaded, *FComputerList);
    FComputerList->TakeChildrenFrom(loaded);
    LogDebug(ComputerListDocument::LogCategory, QStringLiteral("File loaded. Computers in model: %d"),
             {FComputerList->ChildCount()});
    FFilename = fileName;
    // Has to follow Clear, which marks the document as modified; otherwise a freshly opened file
    // would count as changed.
    SetModified(false);
    SetCheckedStateChanged(false);
    StoreDefaultHostsFile(fileName);
}

void TComputerListDocument::LoadFromFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // Reading is finished before Clear runs, so a file that fails to load leaves the current list,
    // file name and flags untouched. The new list must also be made before Clear, as it takes its
    // connection settings from the model.
    std::unique_ptr<TComputerList> loaded = NewListForReading();
    const TListLoadDamage damage = ReadListFileInto(*loaded, fileName, FSupportsAltCreds, {});
    Clear();
    AdoptListFile(*loaded, fileName, damage);
}

// Finds a name not yet in use, because QFile::copy does not overwrite. For "list.xml" it tries
// "list.xml.damaged", then "list.xml.damaged-2", "list.xml.damaged-3" and so on, so earlier copies
// are kept.
QString TComputerListDocument::DamagedCopyName(const QString& fileName)
{
    QString name = fileName + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = fileName + QStringLiteral(".damaged-") + QString::number(n);
    return name;
}

void TComputerListDocument::SaveAs(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    LogInfo(ComputerListDocument::LogCategory,
            ComputerListDocument::T(QStringLiteral("Saving computer list to file: %s")), {fileName});
    // Comes before the folder is created and the old file copied: if the check throws, nothing on
    // disk has been changed yet.
    CheckDataFileWritable(fileName);
    // For a bare file name path() gives ".", which exists, so no folder is created.
    const QString folder = QFileInfo(fileName).path();
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
    // The lines the reader skipped are in the file only: it is kept as it was before the list is written over it.
    const bool overSkippedLines =
        !FSkippedLinesFile.isEmpty() && QFileInfo::exists(FSkippedLinesFile) &&
        QFileInfo(fileName).absoluteFilePath() == QFileInfo(FSkippedLinesFile).absoluteFilePath();
    if (overSkippedLines)
    {
        const QString copy = DamagedCopyName(fileName);
        QFile original(fileName);
        // The save is given up when the copy fails, since writing on would destroy the skipped
        // lines for good.
        if (!original.copy(copy))
            throw Exception(
                Format(ComputerListDocument::T(QStringLiteral("Couldn't keep \"%s\" as it was read in \"%s\": %s")),
                       {QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(copy), original.errorString()}));
        LogWarning(ComputerListDocument::LogCategory,
                   QStringLiteral("\"%s\" had lines that could not be read; the file as it was is kept as \"%s\""),
                   {fileName, copy});
    }
    TComputerListSerializerFactory::CreateSerializerByExtension(fileName)->SaveToFile(FComputerList.get(), fileName,
                                                                                      FSupportsAltCreds);
    // The file just written no longer holds skipped lines, so the next save needs no copy. After a
    // save under another name the mark stays: the damaged file is still there, and a later save
    // back over it must keep a copy first.
    if (overSkippedLines)
        FSkippedLinesFile.clear();
    // Reached only when the write did not throw. After a failed save the document keeps its former
    // name and stays marked as modified.
    FFilename = fileName;
    StoreDefaultHostsFile(fileName);
    SetModified(false);
    SetCheckedStateChanged(false);
}

// Writes the list without making the target the document's file: the name, the modified flag and
// the skipped-lines mark stay as they are.
void TComputerListDocument::ExportTo(const QString& fileName) const
{
    CheckDataFileWritable(fileName);
    TComputerListSerializerFactory::CreateSerializerByExtension(fileName)->SaveToFile(FComputerList.get(), fileName,
                                                                                      FSupportsAltCreds);
}

void TComputerListDocument::New()
{
    // Without this, a new list saved under the old file's name would still be treated as the
    // damaged one that was read.
    FSkippedLinesFile.clear();
    Clear();
    FFilename.clear();
    SetModified(false);
    SetCheckedStateChanged(false);
}

// Empties the list but keeps the file name. It leaves the document marked as modified, so New and
// LoadFromFile reset the flag afterwards.
void TComputerListDocument::Clear()
{
    // The refresh is stopped while the items still exist, so no pass goes on for computers that
    // are about to be removed.
    FStatusRefresh->StopUpdate();
    FComputerList->Clear();
    SetModified(true);
}

// --- Import

// The names already in the list an import adds to, for its merge: whether a computer of a name is below a
// group and which group of a name a search from a group finds first, without a walk of the whole list for
// every item of the file.
class TComputerListDocument::TImportIndex
{
public:
    TImportIndex(TComputerList& list, bool merge) : FList(list), FMerge(merge)
    {
        // Without merging no lookup is made, so the walk over the list is spared and both tables
        // stay empty.
        if (merge)
            Index(list);
    }

    bool Merge() const { return FMerge; }

    // As FindComputerByName (case-insensitive, recursive) from the group finds one.
    bool HasComputerBelow(const QString& name, const TGroupObject& group) const
    {
        for (const TComputerObject* computer : FComputers.value(LowerAscii(name)))
            if (IsBelow(*computer, group))
                return true;
        return false;
    }

    // As FindGroupByName (case-insensitive, recursive) from the group finds it: of several candidates the
    // search decides, in its own order.
    TGroupObject* FindGroupBelow(const QString& name, const TGroupObject& group) const
    {
        TGroupObject* found = nullptr;
        for (TGroupObject* candidate : FGroups.value(LowerAscii(name)))
            if (IsBelow(*candidate, group))
            {
                // One candidate below the group is the answer without a search. With a second one
                // the order matters: the table lists groups as they were indexed or added, which
                // need not be the order the search visits them in, so the search is run after all.
                if (found)
                    return FList.FindGroupByName(name, &group, false, true);
                found = candidate;
            }
        return found;
    }

    // Must be called for each item put into the list during a merge. It lets later items of the
    // same file find earlier ones: a file with "PC1" twice in one group adds it once and counts
    // one duplicate.
    void Added(TComputerListItem* item)
    {
        if (!FMerge)
            return;
        if (item->ItemType() == TComputerListItemType::itComputer)
            FComputers[LowerAscii(item->Name())].append(static_cast<TComputerObject*>(item));
        else
            FGroups[LowerAscii(item->Name())].append(static_cast<TGroupObject*>(item));
    }

private:
    // Starts at the item's parent, so a group is not below itself, and climbs until it meets the
    // group or runs out of parents.
    static bool IsBelow(const TComputerListItem& item, const TGroupObject& group)
    {
        for (const TComputerListItem* parent = item.Parent(); parent; parent = parent->Parent())
            if (parent == &group)
                return true;
        return false;
    }

    void Index(const TGroupObject& group)
    {
        for (TComputerListItem* child : group)
        {
            Added(child);
            if (child->ItemType() != TComputerListItemType::itComputer)
                Index(static_cast<const TGroupObject&>(*child));
        }
    }

    TComputerList& FList;
    bool FMerge;
    // Keys are names passed through LowerAscii, and lookups must do the same. A key holds a list
    // because a name may occur in several groups. The pointers own nothing: the index is valid
    // only while no item is removed from the list, which holds for the single ImportInto call it
    // lives in.
    QHash<QString, QList<TComputerObject*>> FComputers;
    QHash<QString, QList<TGroupObject*>> FGroups;
};

// Checks what can be known without reading the file. A folder is refused like a missing file, as
// isFile() is false for both.
void TComputerListDocument::CheckImportFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
    {
        LogError(ComputerListDocument::LogCategory,
                 ComputerListDocument::T(QStringLiteral("Import failed: file not found: %s")), {fileName});
        throw EComputerListControllerError(
            Format(ComputerListDocument::T(QStringLiteral("File not found: %s")), {fileName}));
    }
    try
    {
        // The serializer is dropped at once; creating it is the test, as an unsupported extension
        // makes the factory throw.
        TComputerListSerializerFactory::CreateSerializerByExtension(fileName);
    }
    catch (const std::exception&)
    {
        LogError(ComputerListDocument::LogCategory,
                 ComputerListDocument::T(QStringLiteral("Import failed: unsupported file format: %s")), {fileName});
        throw;
    }
}

// Works from its arguments alone and fills a new list, leaving the model out of it. The list does
// not start with the document's connection settings, unlike one from NewListForReading.
TListFileContent TComputerListDocument::ReadImportFile(const QString& fileName, bool supportsAltCreds,
                                                       TListLoadWatch watch)
{
    TListFileContent content{std::make_unique<TComputerList>(), {}};
    try
    {
        // Handlers are tried in order, so the one for cancellation stands first: a cancelled read
        // is passed on without being logged as a failed import.
        content.Damage = ReadListFileInto(*content.List, fileName, supportsAltCreds, std::move(watch));
    }
    catch (const EOperationCancelledException&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListDocument::LogCategory,
                 ComputerListDocument::T(QStringLiteral("Import failed: error reading file \"%s\": %s")),
                 {fileName, ExceptionMessage(error)});
        throw;
    }
    return content;
}

TImportStats TComputerListDocument::Import(const QString& fileName, TImportMode mode)
{
    LogDebug(ComputerListDocument::LogCategory,
             QStringLiteral("Importing computer list from file: %s (clear: %d, merge: %d)"),
             {fileName, int(mode == TImportMode::imReplace), int(mode == TImportMode::imAddNewOnly)});
    CheckImportFile(fileName);
    const TListFileContent content = ReadImportFile(fileName, FSupportsAltCreds, {});
    return ImportList(*content.List, mode);
}

// Only imAddNewOnly merges; a replacement keeps repeated names from the file as they are. The
// source list's own connection settings are not taken over, only those of the groups and computers
// in it.
TImportStats TComputerListDocument::ImportList(const TComputerList& source, TImportMode mode)
{
    const bool merge = mode == TImportMode::imAddNewOnly;
    // A replacement is built beside the model and swapped in only once it is complete; added items go
    // straight into the model.
    TImportStats stats;
    if (mode == TImportMode::imReplace)
    {
        TComputerList replacement;
        stats = ImportInto(source, replacement, merge);
        // Reached only after the replacement was built without an exception, so a failed import
        // leaves the old items in place.
        FComputerList->Clear();
        FComputerList->TakeChildrenFrom(replacement);
    }
    else
        stats = ImportInto(source, *FComputerList, merge);
    SetModified(true);
    LogInfo(
        ComputerListDocument::LogCategory,
        ComputerListDocument::T(QStringLiteral(
            "Computer list imported successfully: added %d computers, %d groups, skipped %d duplicates, %d invalid")),
        {stats.ComputersAdded, stats.GroupsAdded, stats.DuplicatesSkipped, stats.InvalidSkipped});
    return stats;
}

TImportStats TComputerListDocument::ImportInto(const TComputerList& source, TComputerList& list, bool merge)
{
    TImportStats stats;
    try
    {
        TImportIndex index(list, merge);
        ImportChildren(source, list, index, stats);
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListDocument::LogCategory,
                 ComputerListDocument::T(QStringLiteral("Import failed: error processing data: %s")),
                 {ExceptionMessage(error)});
        // Items added before the failure stay in the model, so it has to count as changed. A
        // failed replacement was built in another list, and the comparison keeps the flag as it
        // was.
        if (&list == FComputerList.get() && stats.ComputersAdded + stats.GroupsAdded > 0)
            SetModified(true);
        throw;
    }
    return stats;
}

void TComputerListDocument::ImportChildren(const TGroupObject& source, TGroupObject& destination, TImportIndex& index,
                                           TImportStats& stats)
{
    for (const TComputerListItem* child : source)
    {
        switch (child->ItemType())
        {
        case TComputerListItemType::itGroup:
        {
            const auto& group = static_cast<const TGroupObject&>(*child);
            // A null result means the group was refused, and its whole content is left out with
            // it: a group with an invalid name and five computers adds one to InvalidSkipped, not
            // six.
            if (TGroupObject* imported = ImportGroup(group, destination, index, stats))
                ImportChildren(group, *imported, index, stats);
            break;
        }
        case TComputerListItemType::itComputer:
            ImportComputer(static_cast<const TComputerObject&>(*child), destination, index, stats);
            break;
        case TComputerListItemType::itComputerList:
            break;
        }
    }
}

TGroupObject* TComputerListDocument::ImportGroup(const TGroupObject& source, TGroupObject& destination,
                                                 TImportIndex& index, TImportStats& stats)
{
    // The search covers all levels below the destination, so a top-level "Lab" in the file can
    // merge into an existing "Site/Lab". The group found keeps its own description, notes and
    // connection settings; only the children are brought in. A match comes before the name check,
    // so a group already present is used whatever its name.
    if (index.Merge())
        if (TGroupObject* existing = index.FindGroupBelow(source.Name(), destination))
        {
            ++stats.GroupsMerged;
            return existing;
        }
    if (!TComputerList::IsValidGroupName(source.Name()))
    {
        ++stats.InvalidSkipped;
        return nullptr;
    }
    auto group = std::make_unique<TGroupObject>(source.Name(), source.Description());
    group->SetImageName(source.ImageName());
    group->SetNotes(source.Notes());
    ComputerListDocument::CopyCredentials(source, *group);
    ++stats.GroupsAdded;
    auto* added = static_cast<TGroupObject*>(destination.AddChild(std::move(group)));
    // Registered before its children are imported, so a later group of the same name can merge
    // into it.
    index.Added(added);
    return added;
}

void TComputerListDocument::ImportComputer(const TComputerObject& source, TGroupObject& destination,
                                           TImportIndex& index, TImportStats& stats)
{
    if (!TComputerList::IsValidComputerName(source.Name()))
    {
        ++stats.InvalidSkipped;
        LogDebug(ComputerListDocument::LogCategory, QStringLiteral("Skipped invalid computer name: %s"),
                 {source.Name()});
        return;
    }
    // Only the destination and what lies below it count. "PC1" already in group "A" does not stop
    // a "PC1" coming into group "B", but it does stop one coming in at the root, since "A" is
    // below the root.
    if (index.Merge() && index.HasComputerBelow(source.Name(), destination))
    {
        ++stats.DuplicatesSkipped;
        return;
    }
    auto computer = std::make_unique<TComputerObject>(source.Name(), source.Description());
    computer->SetImageName(source.ImageName());
    computer->SetNotes(source.Notes());
    ComputerListDocument::CopyCredentials(source, *computer);
    computer->SetChecked(source.Checked());
    computer->SetIsOnline(source.IsOnline());
    computer->SetIsConnected(source.IsConnected());
    computer->SetFavorite(source.Favorite());
    index.Added(destination.AddChild(std::move(computer)));
    ++stats.ComputersAdded;
}

// --- Editing

TComputerListItem* TComputerListDocument::AddItem(std::unique_ptr<TComputerListItem> item, TGroupObject* group)
{
    // A null group stands for the root. Ownership passes to the group, and the returned pointer is
    // for use only.
    TComputerListItem* added = (group ? group : FComputerList.get())->AddChild(std::move(item));
    SetModified(true);
    return added;
}

bool TComputerListDocument::MoveItem(TComputerListItem* item, TGroupObject* newParent)
{
    if (!item || item == newParent)
        return false;
    // A computer has no subtree, so only groups need the walk. Moving "A" into "A/B" climbs from B
    // to A and stops there; without it the branch would be cut from the root and hang below
    // itself.
    if (item->ItemType() == TComputerListItemType::itGroup && newParent)
        for (const TComputerListItem* parent = newParent; parent; parent = parent->Parent())
            if (parent == item)
                return false; // not into itself or its own subtree
    // A null target stands for the root but is not the root object: an item already at the root is
    // taken out and appended again.
    if (newParent == item->Parent())
        return false;
    auto* oldParent = static_cast<TGroupObject*>(item->Parent());
    if (!oldParent)
        return false;
    TGroupObject* target = newParent ? newParent : FComputerList.get();
    // The extracted item is handed straight to the new parent, so it keeps its address and
    // pointers to it stay valid.
    target->AddChild(oldParent->ExtractChild(item));
    SetModified(true);
    return true;
}

void TComputerListDocument::RemoveItem(TComputerListItem* item)
{
    // An item without a parent is in no group that could remove it, so the call does nothing and
    // the modified flag stays as it was.
    if (!item || !item->Parent())
        return;
    static_cast<TGroupObject*>(item->Parent())->RemoveChild(item);
    SetModified(true);
}

QList<TComputerObject*> TComputerListDocument::GetAllComputers() const
{
    QList<TComputerObject*> list;
    ComputerListDocument::CollectComputers(*FComputerList, false, list);
    return list;
}

QList<TComputerObject*> TComputerListDocument::GetCheckedComputers() const
{
    QList<TComputerObject*> list;
    ComputerListDocument::CollectComputers(*FComputerList, true, list);
    return list;
}

QList<TGroupObject*> TComputerListDocument::GetAllGroups() const
{
    QList<TGroupObject*> list;
    FComputerList->GetGroupList(list);
    return list;
}

QList<TComputerListItem*> TComputerListDocument::WithDescendants(TComputerListItem* item)
{
    QList<TComputerListItem*> list;
    if (item)
        ComputerListDocument::AppendWithDescendants(item, list);
    return list;
}

// --- Reachability marks

QStringList TComputerListDocument::GetUniqueComputerNames() const
{
    QSet<QString> seen;
    QStringList names;
    for (TComputerObject* computer : GetAllComputers())
    {
        const QString name = LowerAscii(computer->Name());
        if (!seen.contains(name))
        {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}

const QHash<QString, QList<TComputerObject*>>& TComputerListDocument::ComputersByName()
{
    // FIndexBuilt forces the first build, when the stored version says nothing yet. After that the
    // table is trusted as long as the version is equal, so a change to items or names that left
    // the version alone would leave old keys or pointers here.
    if (!FIndexBuilt || FIndexVersion != FComputerList->StructureVersion())
    {
        FComputersByName.clear();
        for (TComputerObject* computer : GetAllComputers())
            FComputersByName[LowerAscii(computer->Name())].append(computer);
        FIndexVersion = FComputerList->StructureVersion();
        FIndexBuilt = true;
    }
    return FComputersByName;
}

// Returns just the computers whose mark changed. With two computers named "PC1", one online and
// one offline, a status "pc1 offline" changes and returns the first alone. Names no longer in the
// list are passed over, since computers may have been removed since the check began. It does not
// call SetModified: reachability is not treated as an edit.
QList<TComputerObject*> TComputerListDocument::ApplyStatuses(const QList<TComputerStatus>& statuses)
{
    const auto word = [](bool online) { return online ? QStringLiteral("online") : QStringLiteral("offline"); };
    const QHash<QString, QList<TComputerObject*>>& index = ComputersByName();
    QList<TComputerObject*> changed;
    for (const TComputerStatus& status : statuses)
    {
        const auto found = index.constFind(LowerAscii(status.Name));
        if (found == index.cend())
            continue;
        for (TComputerObject* computer : *found)
        {
            if (computer->IsOnline() == status.IsOnline)
                continue;
            LogDebug(ComputerListDocument::LogCategory, QStringLiteral("\"%s\" status changed: %s -> %s"),
                     {computer->Name(), word(computer->IsOnline()), word(status.IsOnline)});
            computer->SetIsOnline(status.IsOnline);
            changed.append(computer);
        }
    }
    return changed;
}
