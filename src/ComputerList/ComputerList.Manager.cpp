#include "ComputerList.Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <mutex>

#include "Common.AsciiText.h"
#include "Common.Defaults.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.StrUtils.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Dialogs.AddMultipleComputers.h"
#include "ComputerList.Dialogs.BulkOperations.h"
#include "ComputerList.Dialogs.ComputerEdit.h"
#include "ComputerList.Dialogs.GroupEdit.h"
#include "ComputerList.Dialogs.Wizard.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.Ping.h"
#include "NetworkUtils.TCP.h"

namespace ComputerListControllerUnit
{
const QString LogCategory = QStringLiteral("ComputerListController");
const QString DefaultExtension = QStringLiteral("json");

QString T(const QString& text)
{
    return TLangChanger::T(text);
}

QString DefaultFileName()
{
    return Format(QStringLiteral("computer_list_%s"), {FileNameTimestamp()});
}

// Moves every child of source to the end of destination, in order.
void TakeChildren(TGroupObject& source, TGroupObject& destination)
{
    while (source.ChildCount() > 0)
        destination.AddChild(source.ExtractChild(source.GetChild(0)));
}

void CopyCredentials(const TComputerListItem& source, TComputerListItem& target)
{
    // The mode first: any mode but Specified clears the user name and password.
    target.SetUserConnectAs(source.UserConnectAs());
    target.SetUserName(source.UserName());
    target.SetUserPassword(source.UserPassword());
}

// The controller's handler of the options manager's OnOptionsChanged; it says whose it is.
struct TOptionsSubscription
{
    TComputerListController* Controller;
    void operator()(const TComputerListOptions& options) const { Controller->ApplyListOptions(options); }
};
} // namespace ComputerListControllerUnit

// Queues calls to the main thread for the status checks. Posting and closing share a lock, so a pool
// thread never posts to a context that is being freed; what is queued when the context goes is dropped.
class TComputerListController::TMainThreadQueue
{
public:
    explicit TMainThreadQueue(QObject* context) : FContext(context) {}

    void Post(std::function<void()> call)
    {
        std::lock_guard lock(FLock);
        if (FContext)
            QMetaObject::invokeMethod(FContext, std::move(call), Qt::QueuedConnection);
    }

    void Close()
    {
        std::lock_guard lock(FLock);
        FContext = nullptr;
    }

private:
    std::mutex FLock;
    QObject* FContext;
};

TComputerListController::TComputerListController(TListTree* tree, const TNamedImageList* imageList, bool allowDragDrop,
                                                 bool supportsAltCreds)
    : FSupportsAltCreds(supportsAltCreds), FImageList(imageList)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Creating ComputerList Controller"));
    FComputerList = std::make_unique<TComputerList>();
    if (tree)
    {
        FTreeView = std::make_unique<TComputerListTreeView>(tree, FComputerList.get(), imageList, false, allowDragDrop);
        FTreeView->OnItemCheckedChange = [this](TComputerListItem* item, bool checked)
        { TreeItemCheckedChange(item, checked); };
        FTreeView->OnItemChecking = [this](TComputerListItem* item, Qt::CheckState& newState, bool& allowed)
        { TreeItemChecking(item, newState, allowed); };
        FTreeView->OnItemExpandedChange = [this](TComputerListItem* item, bool expanded)
        { TreeItemExpandedChange(item, expanded); };
        FTreeView->OnDragDrop = [this](const QList<TComputerListItem*>& items, TGroupObject* target)
        { MoveItems(items, target); };
    }
    SetModified(false);
    FQueueContext = std::make_unique<QObject>();
    FMainThreadQueue = std::make_shared<TMainThreadQueue>(FQueueContext.get());
    FAutoUpdateTimer = std::make_unique<QTimer>();
    QObject::connect(FAutoUpdateTimer.get(), &QTimer::timeout, FQueueContext.get(), [this] { UpdateComputerList(); });
    ComputerListManager().OnOptionsChanged = ComputerListControllerUnit::TOptionsSubscription{this};
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("ComputerList Controller created successfully"));
}

TComputerListController::~TComputerListController()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Destroying ComputerList Controller"));
    ShutDownStatusRefresh();
    // The binding goes first: the tree outlives both and must not keep nodes of a freed list.
    FTreeView.reset();
    FComputerList.reset();
}

QString TComputerListController::FilterText() const
{
    return FTreeView ? FTreeView->FilterText() : QString();
}

void TComputerListController::SetFilterText(const QString& value)
{
    if (FTreeView)
        FTreeView->SetFilterText(value);
}

bool TComputerListController::OnlineFirst() const
{
    return FTreeView && FTreeView->OnlineFirst();
}

void TComputerListController::SetOnlineFirst(bool value)
{
    if (FTreeView)
        FTreeView->SetOnlineFirst(value);
}

void TComputerListController::BeginBatchUpdate()
{
    ++FBatchUpdateCount;
}

void TComputerListController::EndBatchUpdate()
{
    if (FBatchUpdateCount > 0)
        --FBatchUpdateCount;
    if (FBatchUpdateCount == 0)
    {
        ReloadTree();
        DoChanged();
    }
}

void TComputerListController::DoChanged()
{
    if (FBatchUpdateCount > 0)
        return;
    if (OnChanged)
        OnChanged(this);
    if (FTreeView)
        FTreeView->Refresh();
}

void TComputerListController::DoCleared()
{
    if (OnCleared)
        OnCleared(this);
}

void TComputerListController::DoItemChanged(TComputerListItem* item)
{
    if (OnItemChanged)
        OnItemChanged(item);
}

void TComputerListController::DoItemCheckedChange(TComputerListItem* item, bool checked)
{
    if (OnItemCheckedChange)
        OnItemCheckedChange(item, checked);
}

void TComputerListController::SetModified(bool value)
{
    FModified.exchange(value ? 1 : 0);
}

void TComputerListController::SetCheckedStateChanged(bool value)
{
    FCheckedStateChanged.exchange(value ? 1 : 0);
}

bool TComputerListController::GetCheckedStateChanged() const
{
    return FCheckedStateChanged.load() != 0;
}

void TComputerListController::TreeItemCheckedChange(TComputerListItem* item, bool checked)
{
    if (!item || item->ItemType() != TComputerListItemType::itComputer)
        return;
    item->SetChecked(checked);
    SetCheckedStateChanged(true);
    if (FBatchUpdateCount == 0)
        DoItemCheckedChange(item, checked);
}

void TComputerListController::TreeItemChecking(TComputerListItem* item, Qt::CheckState& newState, bool& allowed)
{
    if (item && item->ItemType() == TComputerListItemType::itComputer && OnItemChecking)
        OnItemChecking(item, newState, allowed);
}

void TComputerListController::TreeItemExpandedChange(TComputerListItem* item, bool expanded)
{
    if (!item || item->ItemType() != TComputerListItemType::itGroup)
        return;
    static_cast<TGroupObject*>(item)->SetExpanded(expanded);
    if (OnItemExpandedChange)
        OnItemExpandedChange(item, expanded);
}

void TComputerListController::ReloadTree()
{
    if (FTreeView)
        FTreeView->LoadTree();
}

void TComputerListController::Clear()
{
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Clearing computer list")));
    StopUpdate();
    if (FTreeView)
    {
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->Clear();
    }
    FComputerList->Clear();
    SetModified(true);
    DoCleared();
}

void TComputerListController::LoadFromFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Loading computer list from file: %s")), {fileName});
    const auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(fileName);
    // The file goes into a list of its own; the current list is replaced only once it loaded. A file
    // without credentials of its own keeps those of the current root.
    TComputerList loaded;
    ComputerListControllerUnit::CopyCredentials(*FComputerList, loaded);
    serializer->LoadFromFile(&loaded, fileName, FSupportsAltCreds);

    Clear();
    ComputerListControllerUnit::CopyCredentials(loaded, *FComputerList);
    ComputerListControllerUnit::TakeChildren(loaded, *FComputerList);
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("File loaded. Computers in model: %d"),
             {FComputerList->ChildCount()});
    ReloadTree();
    DoChanged();
    FFilename = fileName;
    SetModified(false);
    SetCheckedStateChanged(false);
    StoreDefaultHostsFile(fileName);
}

void TComputerListController::SaveAs(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Saving computer list to file: %s")), {fileName});
    const QString folder = QFileInfo(fileName).path();
    if (!folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
    TComputerListSerializerFactory::CreateSerializerByExtension(fileName)->SaveToFile(FComputerList.get(), fileName,
                                                                                      FSupportsAltCreds);
    FFilename = fileName;
    StoreDefaultHostsFile(fileName);
    SetModified(false);
    SetCheckedStateChanged(false);
}

void TComputerListController::Save()
{
    if (!FFilename.isEmpty())
        SaveAs(FFilename);
    else
        ShowSaveDialog();
}

QString TComputerListController::BuildListFileFilter()
{
    return Format(QStringLiteral("%s (*.json)|*.json|"),
                  {ComputerListControllerUnit::T(QStringLiteral("JSON files"))}) +
           Format(QStringLiteral("%s (*.xml)|*.xml|"), {ComputerListControllerUnit::T(QStringLiteral("XML files"))}) +
           Format(QStringLiteral("%s (*.*)|*.*"), {ComputerListControllerUnit::T(QStringLiteral("All files"))});
}

bool TComputerListController::ShowOpenDialog()
{
    if (!PromptSaveChanges())
        return false;
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkOpen;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Load computer list from file"));
    dialog.Filter = BuildListFileFilter();
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, ComputerListControllerUnit::DefaultExtension);
    try
    {
        if (!ExecuteFileDialog(dialog))
            return false;
        LoadFromFile(dialog.FileName);
        return true;
    }
    catch (const std::exception& error)
    {
        const QString format = ComputerListControllerUnit::T(QStringLiteral("Error loading file: %s"));
        LogError(ComputerListControllerUnit::LogCategory, format, {ExceptionMessage(error)});
        throw EComputerListControllerError(Format(format, {ExceptionMessage(error)}));
    }
}

bool TComputerListController::ShowSaveDialog()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Save computer list to file"));
    dialog.Filter = BuildListFileFilter();
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FileName = QStringLiteral("computer_list");
    dialog.OverwritePrompt = true;
    if (!FFilename.isEmpty())
    {
        const QFileInfo current(FFilename);
        const QString name = current.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot >= 0 ? name.mid(dot) : QString();
        dialog.DefaultExt = extension.size() >= 2 ? extension.mid(1) : ComputerListControllerUnit::DefaultExtension;
        dialog.InitialDir = current.absolutePath();
        dialog.FileName = name;
    }
    else
    {
        dialog.InitialDir = AppDataDir;
        dialog.FileName = ComputerListControllerUnit::DefaultFileName();
    }
    dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, dialog.DefaultExt);
    try
    {
        if (!ExecuteFileDialog(dialog))
            return false;
        SaveAs(dialog.FileName);
        return true;
    }
    catch (const std::exception& error)
    {
        const QString format = ComputerListControllerUnit::T(QStringLiteral("Error saving file: %s"));
        LogError(ComputerListControllerUnit::LogCategory, format, {ExceptionMessage(error)});
        throw EComputerListControllerError(Format(format, {ExceptionMessage(error)}));
    }
}

bool TComputerListController::ShowExportDialog()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Export computer list to file"));
    dialog.Filter = TComputerListSerializerFactory::GetFileDialogFilter(TSerializerMode::smSave);
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FileName = ComputerListControllerUnit::DefaultFileName();
    dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, ComputerListControllerUnit::DefaultExtension);
    dialog.OverwritePrompt = true;
    try
    {
        if (!ExecuteFileDialog(dialog))
            return false;
        TComputerListSerializerFactory::CreateSerializerByExtension(dialog.FileName)
            ->SaveToFile(FComputerList.get(), dialog.FileName, FSupportsAltCreds);
        return true;
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Error exporting computer list: %s")),
                 {ExceptionMessage(error)});
        throw EComputerListControllerError(
            Format(ComputerListControllerUnit::T(QStringLiteral("Error exporting: %s")), {ExceptionMessage(error)}));
    }
}

bool TComputerListController::ShowNewDialog()
{
    if (!PromptSaveChanges())
        return false;
    Clear();
    FFilename.clear();
    SetModified(false);
    SetCheckedStateChanged(false);
    return true;
}

bool TComputerListController::PromptSaveChanges()
{
    try
    {
        if (!Modified() && GetCheckedStateChanged())
        {
            if (!FFilename.isEmpty())
                Save();
            return true;
        }
        if (!Modified())
            return true;
        switch (ShowMessagePrompt(
            TMessageKind::mkConfirmation, QString(),
            ComputerListControllerUnit::T(QStringLiteral("The computer list has changed. Save your changes?")),
            pbYes | pbNo | pbCancel))
        {
        case mrYes:
            if (FFilename.isEmpty())
                return ShowSaveDialog();
            Save();
            return true;
        case mrNo:
            return true;
        default:
            return false;
        }
    }
    catch (const std::exception& error)
    {
        ShowMessagePrompt(
            TMessageKind::mkError, QString(),
            Format(ComputerListControllerUnit::T(QStringLiteral("Couldn't save computer list to \"%s\": %s")),
                   {FFilename, ExceptionMessage(error)}));
        return false;
    }
}

bool TComputerListController::ShowImportDialog()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkOpen;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Import computer list from file"));
    dialog.Filter = TComputerListSerializerFactory::GetFileDialogFilter(TSerializerMode::smLoad);
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, ComputerListControllerUnit::DefaultExtension);
    TImportMode mode = TImportMode::imAddNewOnly;
    if (!ExecuteFileDialog(dialog) || !ShowImportModePrompt(mode))
        return false;
    const bool clear = mode == TImportMode::imReplace;
    const bool merge = mode == TImportMode::imAddNewOnly;
    TImportStats stats;
    try
    {
        if (!ImportComputerList(dialog.FileName, clear, merge, stats))
            return false;
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Error importing computer list: %s")),
                 {ExceptionMessage(error)});
        throw EComputerListControllerError(
            Format(ComputerListControllerUnit::T(QStringLiteral("Error importing: %s")), {ExceptionMessage(error)}));
    }
    SetModified(true);
    DoChanged();
    ShowMessagePrompt(TMessageKind::mkNone, QString(), FormatImportResult(stats));
    return true;
}

bool TComputerListController::ShowImportModePrompt(TImportMode& mode)
{
    TTaskPrompt prompt;
    prompt.SetCaption(ComputerListControllerUnit::T(QStringLiteral("Import")));
    prompt.SetTitle(ComputerListControllerUnit::T(QStringLiteral("How would you like to import?")));
    prompt.SetText(ComputerListControllerUnit::T(
        QStringLiteral("Choose how to handle the imported data relative to your current computer list.")));
    prompt.SetIcon(TTaskPromptIcon::tpiInformation);
    prompt.SetCommonButtons(pbCancel);
    prompt.AddLink(ComputerListControllerUnit::T(QStringLiteral("Add new computers only")),
                   ComputerListControllerUnit::T(QStringLiteral(
                       "Keep your current list. Only computers that don't already exist will be added.")),
                   mrYes, true);
    prompt.AddLink(
        ComputerListControllerUnit::T(QStringLiteral("Replace entire list")),
        ComputerListControllerUnit::T(QStringLiteral("Clear your current list and import everything from the file.")),
        mrNo);
    prompt.AddLink(ComputerListControllerUnit::T(QStringLiteral("Import all (allow duplicates)")),
                   ComputerListControllerUnit::T(
                       QStringLiteral("Add everything from the file, even if some computers already exist.")),
                   mrRetry);
    switch (prompt.Execute())
    {
    case mrYes:
        mode = TImportMode::imAddNewOnly;
        return true;
    case mrNo:
        mode = TImportMode::imReplace;
        return true;
    case mrRetry:
        mode = TImportMode::imImportAll;
        return true;
    default:
        return false;
    }
}

bool TComputerListController::ImportComputerList(const QString& fileName, bool clear, bool merge, TImportStats& stats)
{
    stats = TImportStats();
    LogDebug(ComputerListControllerUnit::LogCategory,
             QStringLiteral("Importing computer list from file: %s (clear: %d, merge: %d)"),
             {fileName, int(clear), int(merge)});
    if (!QFileInfo(fileName).isFile())
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Import failed: file not found: %s")), {fileName});
        throw EComputerListControllerError(
            Format(ComputerListControllerUnit::T(QStringLiteral("File not found: %s")), {fileName}));
    }
    std::shared_ptr<IComputerListSerializer> serializer;
    try
    {
        serializer = TComputerListSerializerFactory::CreateSerializerByExtension(fileName);
    }
    catch (const std::exception&)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Import failed: unsupported file format: %s")),
                 {fileName});
        throw;
    }
    TComputerList source;
    try
    {
        serializer->LoadFromFile(&source, fileName, FSupportsAltCreds);
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Import failed: error reading file \"%s\": %s")),
                 {fileName, ExceptionMessage(error)});
        throw;
    }

    // A replacement is built beside the model and swapped in only once it is complete; added items go
    // straight into the model. Either way the tree shows the model again afterwards, also on failure.
    try
    {
        if (clear)
        {
            TComputerList replacement;
            ImportChildren(source, replacement, replacement, merge, stats);
            FComputerList->Clear();
            ComputerListControllerUnit::TakeChildren(replacement, *FComputerList);
        }
        else
            ImportChildren(source, *FComputerList, *FComputerList, merge, stats);
    }
    catch (const std::exception& error)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Import failed: error processing data: %s")),
                 {ExceptionMessage(error)});
        if (!clear && stats.ComputersAdded + stats.GroupsAdded > 0)
            SetModified(true);
        ReloadTree();
        DoChanged();
        throw;
    }
    ReloadTree();
    LogInfo(
        ComputerListControllerUnit::LogCategory,
        ComputerListControllerUnit::T(QStringLiteral(
            "Computer list imported successfully: added %d computers, %d groups, skipped %d duplicates, %d invalid")),
        {stats.ComputersAdded, stats.GroupsAdded, stats.DuplicatesSkipped, stats.InvalidSkipped});
    return true;
}

void TComputerListController::ImportChildren(const TGroupObject& source, TGroupObject& destination, TComputerList& list,
                                             bool merge, TImportStats& stats)
{
    for (const TComputerListItem* child : source)
    {
        switch (child->ItemType())
        {
        case TComputerListItemType::itGroup:
        {
            const auto& group = static_cast<const TGroupObject&>(*child);
            if (TGroupObject* imported = ImportGroup(group, destination, list, merge, stats))
                ImportChildren(group, *imported, list, merge, stats);
            break;
        }
        case TComputerListItemType::itComputer:
            ImportComputer(static_cast<const TComputerObject&>(*child), destination, list, merge, stats);
            break;
        case TComputerListItemType::itComputerList:
            break;
        }
    }
}

TGroupObject* TComputerListController::ImportGroup(const TGroupObject& source, TGroupObject& destination,
                                                   TComputerList& list, bool merge, TImportStats& stats)
{
    if (merge)
        if (TGroupObject* existing = list.FindGroupByName(source.Name(), &destination, false, true))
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
    ComputerListControllerUnit::CopyCredentials(source, *group);
    ++stats.GroupsAdded;
    return static_cast<TGroupObject*>(destination.AddChild(std::move(group)));
}

void TComputerListController::ImportComputer(const TComputerObject& source, TGroupObject& destination,
                                             TComputerList& list, bool merge, TImportStats& stats)
{
    if (!TComputerList::IsValidComputerName(source.Name()))
    {
        ++stats.InvalidSkipped;
        LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Skipped invalid computer name: %s"),
                 {source.Name()});
        return;
    }
    if (merge && list.FindComputerByName(source.Name(), &destination, false, true))
    {
        ++stats.DuplicatesSkipped;
        return;
    }
    auto computer = std::make_unique<TComputerObject>(source.Name(), source.Description());
    computer->SetImageName(source.ImageName());
    computer->SetNotes(source.Notes());
    ComputerListControllerUnit::CopyCredentials(source, *computer);
    computer->SetChecked(source.Checked());
    computer->SetIsOnline(source.IsOnline());
    computer->SetIsConnected(source.IsConnected());
    computer->SetFavorite(source.Favorite());
    destination.AddChild(std::move(computer));
    ++stats.ComputersAdded;
}

QString TComputerListController::FormatImportResult(const TImportStats& stats)
{
    return QStringList{
        ComputerListControllerUnit::T(QStringLiteral("Import completed:")),
        QString(),
        Format(ComputerListControllerUnit::T(QStringLiteral("Groups added: %d")), {stats.GroupsAdded}),
        Format(ComputerListControllerUnit::T(QStringLiteral("Groups merged: %d")), {stats.GroupsMerged}),
        Format(ComputerListControllerUnit::T(QStringLiteral("Computers added: %d")), {stats.ComputersAdded}),
        Format(ComputerListControllerUnit::T(QStringLiteral("Duplicates skipped: %d")), {stats.DuplicatesSkipped}),
        Format(ComputerListControllerUnit::T(QStringLiteral("Invalid items skipped: %d")), {stats.InvalidSkipped})}
        .join(u'\n');
}

void TComputerListController::MoveItem(TComputerListItem* item, TGroupObject* newParent)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Moving item to new parent"));
    if (!item || item == newParent)
        return;
    if (item->ItemType() == TComputerListItemType::itGroup && newParent)
        for (const TComputerListItem* parent = newParent; parent; parent = parent->Parent())
            if (parent == item)
                return; // not into itself or its own subtree
    // A null target stands for the root but is not the root object: an item already at the root is
    // taken out and appended again.
    if (newParent == item->Parent())
        return;
    auto* oldParent = static_cast<TGroupObject*>(item->Parent());
    if (!oldParent)
        return;
    TGroupObject* target = newParent ? newParent : FComputerList.get();
    target->AddChild(oldParent->ExtractChild(item));
    SetModified(true);
    DoItemChanged(item);
    DoChanged();
}

void TComputerListController::MoveItems(const QList<TComputerListItem*>& items, TGroupObject* newParent)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Moving %d item(s) to new parent"),
             {int(items.size())});
    if (items.isEmpty())
        return;
    {
        ++FBatchUpdateCount;
        auto end = qScopeGuard(
            [this]
            {
                if (FBatchUpdateCount > 0)
                    --FBatchUpdateCount;
                DoChanged();
            });
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (items[i])
                MoveItem(items[i], newParent);
    }
    if (newParent && newParent != FComputerList.get())
        newParent->SetExpanded(true);
}

// --- Status refresh

void TComputerListController::SetIsAutoUpdateEnabled(bool value)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Setting auto-update enabled: %d"), {int(value)});
    if (value == FAutoUpdateEnabled)
        return;
    FAutoUpdateEnabled = value;
    ArmAutoUpdateTimer();
}

void TComputerListController::SetAutoUpdateInterval(uint32_t value)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Setting auto-update interval: %d ms"),
             {int64_t(value)});
    if (value == FAutoUpdateInterval)
        return;
    FAutoUpdateInterval = value;
    ArmAutoUpdateTimer();
}

void TComputerListController::ArmAutoUpdateTimer()
{
    // A QTimer of 0 ms would fire on every turn of the event loop; here 0 means never. Arming again
    // restarts the count-down.
    if (FAutoUpdateEnabled && FAutoUpdateInterval > 0)
        FAutoUpdateTimer->start(int(std::min<uint32_t>(FAutoUpdateInterval, std::numeric_limits<int>::max())));
    else
        FAutoUpdateTimer->stop();
}

void TComputerListController::ApplyListOptions(const TComputerListOptions& options)
{
    // Disabling first restarts the count-down whenever options are applied.
    SetIsAutoUpdateEnabled(false);
    SetAutoUpdateInterval(options.AutoUpdateInterval);
    SetIsAutoUpdateEnabled(options.AutoUpdateEnabled);
    SetOnlineFirst(options.SortOnlineFirst);
    const auto word = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    LogDebug(ComputerListControllerUnit::LogCategory,
             QStringLiteral("Options applied: AutoUpdate=%s, Interval=%d, OnlineFirst=%s"),
             {word(options.AutoUpdateEnabled), int64_t(options.AutoUpdateInterval), word(options.SortOnlineFirst)});
}

void TComputerListController::Update()
{
    UpdateComputerList();
}

void TComputerListController::ForEachComputer(const TGroupObject& group,
                                              const std::function<void(TComputerObject&)>& action)
{
    for (TComputerListItem* child : group)
    {
        if (child->ItemType() == TComputerListItemType::itComputer)
            action(static_cast<TComputerObject&>(*child));
        else if (child->ItemType() == TComputerListItemType::itGroup)
            ForEachComputer(static_cast<const TGroupObject&>(*child), action);
    }
}

QStringList TComputerListController::GetUniqueComputerNames() const
{
    QSet<QString> seen;
    seen.reserve(1024);
    QStringList names;
    ForEachComputer(*FComputerList,
                    [&](TComputerObject& computer)
                    {
                        const QString name = LowerAscii(computer.Name());
                        if (!seen.contains(name))
                        {
                            seen.insert(name);
                            names << name;
                        }
                    });
    return names;
}

bool TComputerListController::IsUpdateRunning() const
{
    return IsTaskActive(FUpdateTask) || FAutoUpdateCompletionOwed;
}

void TComputerListController::DoAutoUpdateStarted()
{
    FAutoUpdateCompletionOwed = true;
    if (OnAutoUpdateStarted)
        OnAutoUpdateStarted(this);
}

void TComputerListController::DoAutoUpdateCompleted()
{
    if (!FAutoUpdateCompletionOwed)
        return;
    FAutoUpdateCompletionOwed = false;
    if (OnAutoUpdateCompleted)
        OnAutoUpdateCompleted(this);
}

void TComputerListController::UpdateComputerList()
{
    // Passes never overlap: a tick during a pass is lost.
    if (!FComputerList || IsUpdateRunning())
        return;
    const QStringList names = GetUniqueComputerNames();
    if (names.isEmpty())
        return;
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Starting update of computer statuses (computers: %d)")),
            {int(names.size())});
    DoAutoUpdateStarted();
    const std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    const TStatusCheckParams params{FCheckState, FCheckTimeout, FCheckTCPPort};
    const std::shared_ptr<TMainThreadQueue> queue = FMainThreadQueue;
    // The completion runs on the main thread; a pass stopped meanwhile was completed by StopUpdate.
    const auto complete = [this, token]
    {
        if (!token->IsCancelled())
            DoAutoUpdateCompleted();
    };
    FUpdateTask = QtConcurrent::run(
        QThreadPool::globalInstance(),
        [this, names, params, token, queue, complete]
        {
            try
            {
                RunStatusCheck(names, params, token, *queue, this);
                if (!token->IsCancelled())
                    queue->Post(complete);
            }
            catch (const EOperationCancelledException&)
            {
            }
            catch (const std::exception& error)
            {
                LogError(ComputerListControllerUnit::LogCategory,
                         ComputerListControllerUnit::T(QStringLiteral("Error updating computer statuses: %s")),
                         {ExceptionMessage(error)});
                queue->Post(complete);
            }
        });
}

void TComputerListController::StopUpdate()
{
    if (!IsUpdateRunning())
        return;
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Terminating active update task"));
    // The task is not waited for: it notices the cancellation at its next name.
    FOperationManager.CancelCurrent();
    DoAutoUpdateCompleted();
}

void TComputerListController::UpdateComputerStatuses(const QStringList& computerNames)
{
    if (computerNames.isEmpty())
        return;
    const std::shared_ptr<ICancellationToken> token = FStatusCheckManager.StartNew();
    const TStatusCheckParams params{FCheckState, FCheckTimeout, FCheckTCPPort};
    const std::shared_ptr<TMainThreadQueue> queue = FMainThreadQueue;
    // The task is not kept: nothing waits for a one-off check.
    QThreadPool::globalInstance()->start(
        [this, computerNames, params, token, queue]
        {
            try
            {
                RunStatusCheck(computerNames, params, token, *queue, this);
            }
            catch (const EOperationCancelledException&)
            {
            }
            catch (const std::exception& error)
            {
                LogError(ComputerListControllerUnit::LogCategory,
                         ComputerListControllerUnit::T(QStringLiteral("Errors during status check: %s")),
                         {ExceptionMessage(error)});
            }
        });
}

bool TComputerListController::CheckComputerStatus(const QString& name, const TStatusCheckParams& params)
{
    switch (params.State)
    {
    case TCheckStateType::cstPing:
        return IsHostReachable(name, params.Timeout);
    case TCheckStateType::cstTCPConnect:
        // A port outside the TCP range would wrap to another port: nothing can answer on it.
        return params.Port >= 1 && params.Port <= 65535 && IsPortOpen(name, uint16_t(params.Port), params.Timeout);
    case TCheckStateType::cstNone:
        break;
    }
    return true;
}

void TComputerListController::RunStatusCheck(const QStringList& names, const TStatusCheckParams& params,
                                             const std::shared_ptr<ICancellationToken>& token, TMainThreadQueue& queue,
                                             TComputerListController* controller)
{
    if (names.isEmpty())
        return;
    const auto checkOne = [&](const QString& name)
    {
        if (token->IsCancelled())
            return;
        try
        {
            const bool online = CheckComputerStatus(name, params);
            if (token->IsCancelled())
                return;
            // Dropped on arrival when the token was cancelled after it was queued.
            queue.Post(
                [controller, token, name, online]
                {
                    if (!token->IsCancelled())
                        controller->SetComputerOnlineStatus(name, online);
                });
        }
        catch (const std::exception& error)
        {
            LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Error checking status for \"%s\": %s"),
                     {name, ExceptionMessage(error)});
        }
    };
    QStringList work = names;
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), work, checkOne);
}

void TComputerListController::SetComputerOnlineStatus(const QString& computerName, bool isOnline)
{
    const auto word = [](bool online) { return online ? QStringLiteral("online") : QStringLiteral("offline"); };
    ForEachComputer(*FComputerList,
                    [&](TComputerObject& computer)
                    {
                        if (!SameTextAscii(computer.Name(), computerName) || computer.IsOnline() == isOnline)
                            return;
                        LogDebug(ComputerListControllerUnit::LogCategory,
                                 QStringLiteral("\"%s\" status changed: %s -> %s"),
                                 {computer.Name(), word(computer.IsOnline()), word(isOnline)});
                        computer.SetIsOnline(isOnline);
                        if (FTreeView)
                            FTreeView->UpdateAndSortItemNode(&computer);
                    });
}

void TComputerListController::ShutDownStatusRefresh()
{
    // Only our own subscription is taken away (tests may run two controllers at once).
    const auto* subscription =
        ComputerListManager().OnOptionsChanged.target<ComputerListControllerUnit::TOptionsSubscription>();
    if (subscription && subscription->Controller == this)
        ComputerListManager().OnOptionsChanged = nullptr;
    FAutoUpdateTimer->stop();
    StopUpdate();
    FStatusCheckManager.CancelCurrent();
    // Calls already queued run now, while the model exists (their tokens are cancelled, so they do
    // nothing); whatever a task still queues afterwards is dropped with the context.
    QCoreApplication::sendPostedEvents(FQueueContext.get(), QEvent::MetaCall);
    FMainThreadQueue->Close();
    FAutoUpdateTimer.reset();
    FQueueContext.reset();
}

// ---------------------------------------------------------------------------------------------------
// Editing: queries, adding, editing and deleting items, check marks.

namespace ComputerListControllerEditing
{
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

void AppendWithDescendants(TComputerListItem* item, QList<TComputerListItem*>& list)
{
    list.append(item);
    if (item->ItemType() != TComputerListItemType::itComputer)
        for (TComputerListItem* child : static_cast<const TGroupObject&>(*item))
            AppendWithDescendants(child, list);
}

bool IsGroup(const TComputerListItem* item)
{
    return item && item->ItemType() != TComputerListItemType::itComputer;
}
} // namespace ComputerListControllerEditing

TEditDialogValues TEditDialogValues::CreateForEditComputer(const TComputerObject& computer)
{
    TEditDialogValues values;
    values.Name = computer.Name();
    values.OldName = computer.Name();
    values.Description = computer.Description();
    values.Notes = computer.Notes();
    values.UserConnectAs = computer.UserConnectAs();
    values.UserName = computer.UserName();
    values.UserPassword = computer.UserPassword();
    return values;
}

TEditDialogValues TEditDialogValues::CreateForEditGroup(const TGroupObject& group)
{
    TEditDialogValues values;
    values.Name = group.Name();
    values.OldName = group.Name();
    values.Notes = group.Notes();
    values.UserConnectAs = group.UserConnectAs();
    values.UserName = group.UserName();
    values.UserPassword = group.UserPassword();
    return values;
}

bool TComputerListController::HasSelectedItems() const
{
    return FTreeView && FTreeView->HasSelectedItems();
}

bool TComputerListController::HasCheckedItems() const
{
    return FTreeView && FTreeView->HasCheckedItems();
}

TComputerObject* TComputerListController::GetFocusedComputer() const
{
    if (!FTreeView)
        return nullptr;
    TComputerListItem* item = FTreeView->GetFocusedItem();
    return item && item->ItemType() == TComputerListItemType::itComputer ? static_cast<TComputerObject*>(item)
                                                                         : nullptr;
}

TGroupObject* TComputerListController::GetTargetGroupForAdd() const
{
    TComputerListItem* item = FTreeView ? FTreeView->GetFocusedItem() : nullptr;
    if (!item)
        return nullptr;
    if (item->ItemType() == TComputerListItemType::itGroup)
        return static_cast<TGroupObject*>(item);
    return ComputerListControllerEditing::IsGroup(item->Parent()) ? static_cast<TGroupObject*>(item->Parent())
                                                                  : nullptr;
}

TComputerObject* TComputerListController::FindComputerByName(const QString& name, const TGroupObject* parent,
                                                             bool caseSensitive, bool recursive) const
{
    return FComputerList->FindComputerByName(name, parent, caseSensitive, recursive);
}

TGroupObject* TComputerListController::FindGroupByName(const QString& name, const TGroupObject* parent,
                                                       bool caseSensitive, bool recursive) const
{
    return FComputerList->FindGroupByName(name, parent, caseSensitive, recursive);
}

int32_t TComputerListController::GetComputerCount() const
{
    return int32_t(GetAllComputers().size());
}

QList<TComputerObject*> TComputerListController::GetAllComputers() const
{
    QList<TComputerObject*> list;
    ComputerListControllerEditing::CollectComputers(*FComputerList, false, list);
    return list;
}

QList<TComputerObject*> TComputerListController::GetCheckedComputers() const
{
    QList<TComputerObject*> list;
    ComputerListControllerEditing::CollectComputers(*FComputerList, true, list);
    return list;
}

QList<TGroupObject*> TComputerListController::GetAllGroups() const
{
    QList<TGroupObject*> list;
    FComputerList->GetGroupList(list);
    return list;
}

void TComputerListController::ExpandAll()
{
    if (FTreeView)
        FTreeView->ExpandAll();
}

void TComputerListController::CollapseAll()
{
    if (FTreeView)
        FTreeView->CollapseAll();
}

void TComputerListController::SetComputerChecked(TComputerObject* computer, bool checked)
{
    if (!computer || computer->Checked() == checked)
        return;
    if (FTreeView)
    {
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->SetItemChecked(computer, checked);
    }
    computer->SetChecked(checked);
    SetCheckedStateChanged(true);
}

void TComputerListController::ToggleFavorite()
{
    TComputerObject* computer = GetFocusedComputer();
    if (!computer)
        return;
    computer->SetFavorite(!computer->Favorite());
    FTreeView->UpdateItemNode(computer);
    FTreeView->SortParentNode(computer);
    SetModified(true);
    DoChanged();
}

void TComputerListController::DoItemAdded(TComputerListItem* item)
{
    if (OnItemAdded)
        OnItemAdded(item);
}

void TComputerListController::DoBeforeDeleteItem(TComputerListItem* item)
{
    if (OnBeforeDeleteItem)
        OnBeforeDeleteItem(item);
}

TComputerListItem* TComputerListController::AddItemObject(std::unique_ptr<TComputerListItem> item, TGroupObject* group)
{
    TComputerListItem* added = (group ? group : FComputerList.get())->AddChild(std::move(item));
    if (FTreeView)
    {
        FTreeView->AddItemNode(added, true);
        FTreeView->SortParentNode(added);
    }
    SetModified(true);
    DoChanged();
    return added;
}

TComputerObject* TComputerListController::AddComputerObject(const QString& name, const QString& description,
                                                            TGroupObject* group)
{
    auto* computer =
        static_cast<TComputerObject*>(AddItemObject(std::make_unique<TComputerObject>(name, description), group));
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Added computer: \"%s\""), {name});
    return computer;
}

TGroupObject* TComputerListController::AddGroupObject(const QString& name, const QString& description,
                                                      TGroupObject* group)
{
    auto* added = static_cast<TGroupObject*>(AddItemObject(std::make_unique<TGroupObject>(name, description), group));
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Added group: \"%s\""), {name});
    return added;
}

void TComputerListController::ApplyCredentials(TComputerListItem* item, TUserConnectAs connectAs,
                                               const QString& userName, const QString& password)
{
    if (!FSupportsAltCreds || !item)
        return;
    // The mode first: any mode but Specified clears the user name and password.
    item->SetUserConnectAs(connectAs);
    item->SetUserName(userName);
    item->SetUserPassword(password);
}

void TComputerListController::AddComputer()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Adding new computer"));
    ShowComputerDialog(nullptr);
}

void TComputerListController::AddGroup()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Adding new group"));
    ShowGroupDialog(nullptr);
}

void TComputerListController::EditSelected()
{
    TComputerListItem* item = FTreeView ? FTreeView->GetFocusedItem() : nullptr;
    if (!item)
        return;
    if (item->ItemType() == TComputerListItemType::itComputer)
        EditComputer(static_cast<TComputerObject*>(item));
    else if (item->ItemType() == TComputerListItemType::itGroup)
        EditGroup(static_cast<TGroupObject*>(item));
}

void TComputerListController::EditComputer(TComputerObject* computer)
{
    if (!computer)
        return;
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Editing computer: \"%s\""), {computer->Name()});
    ShowComputerDialog(computer);
}

void TComputerListController::EditGroup(TGroupObject* group)
{
    if (!group)
        return;
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Editing group: \"%s\""), {group->Name()});
    ShowGroupDialog(group);
}

bool TComputerListController::ShowComputerDialog(TComputerObject* computer)
{
    TEditDialogValues values =
        computer ? TEditDialogValues::CreateForEditComputer(*computer) : TEditDialogValues::CreateForAdd();
    if (!ShowComputerEditDialog(values.Name, values.Description, values.Notes, values.UserConnectAs, values.UserName,
                                values.UserPassword, FSupportsAltCreds))
        return false;
    try
    {
        if (computer)
        {
            computer->SetName(values.Name);
            computer->SetDescription(values.Description);
            computer->SetNotes(values.Notes);
            ApplyCredentials(computer, values.UserConnectAs, values.UserName, values.UserPassword);
            if (FTreeView)
                FTreeView->UpdateItemNode(computer);
            DoItemChanged(computer);
        }
        else if (TComputerObject* added = AddComputerObject(values.Name, values.Description, GetTargetGroupForAdd()))
        {
            added->SetNotes(values.Notes);
            ApplyCredentials(added, values.UserConnectAs, values.UserName, values.UserPassword);
            DoItemAdded(added);
        }
        SetModified(true);
        DoChanged();
        // A new or renamed computer gets its online mark at once; a letter-case change counts.
        if (!computer || values.Name != values.OldName)
            UpdateComputerStatuses({values.Name});
        return true;
    }
    catch (const std::exception& error)
    {
        const QString format = ComputerListControllerUnit::T(computer ? QStringLiteral("Error editing computer: %s")
                                                                      : QStringLiteral("Error adding computer: %s"));
        LogError(ComputerListControllerUnit::LogCategory, format, {ExceptionMessage(error)});
        ShowMessagePrompt(TMessageKind::mkError, QString(), Format(format, {ExceptionMessage(error)}));
        return false;
    }
}

bool TComputerListController::ShowGroupDialog(TGroupObject* group)
{
    TEditDialogValues values =
        group ? TEditDialogValues::CreateForEditGroup(*group) : TEditDialogValues::CreateForAdd();
    if (!ShowGroupEditDialog(values.Name, values.UserConnectAs, values.UserName, values.UserPassword, !group,
                             FSupportsAltCreds))
        return false;
    try
    {
        if (group)
        {
            group->SetName(values.Name);
            ApplyCredentials(group, values.UserConnectAs, values.UserName, values.UserPassword);
            if (FTreeView)
                FTreeView->UpdateItemNode(group);
            DoItemChanged(group);
        }
        else if (TGroupObject* added = AddGroupObject(values.Name, QString(), GetTargetGroupForAdd()))
        {
            ApplyCredentials(added, values.UserConnectAs, values.UserName, values.UserPassword);
            DoItemAdded(added);
        }
        SetModified(true);
        DoChanged();
        return true;
    }
    catch (const std::exception& error)
    {
        const QString format = ComputerListControllerUnit::T(group ? QStringLiteral("Error editing group: %s")
                                                                   : QStringLiteral("Error adding group: %s"));
        LogError(ComputerListControllerUnit::LogCategory, format, {ExceptionMessage(error)});
        ShowMessagePrompt(TMessageKind::mkError, QString(), Format(format, {ExceptionMessage(error)}));
        return false;
    }
}

void TComputerListController::AddAndCheckComputers(const QStringList& computerNames)
{
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Adding and checking %d computer(s)")),
            {int(computerNames.size())});
    {
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        UncheckAll();
        for (const QString& name : computerNames)
        {
            if (TrimBlanks(name).isEmpty())
                continue;
            if (!TComputerList::IsValidComputerName(name))
            {
                LogWarning(ComputerListControllerUnit::LogCategory,
                           ComputerListControllerUnit::T(QStringLiteral("Invalid computer name skipped: %s")), {name});
                continue;
            }
            TComputerObject* computer = FComputerList->FindComputerByName(name, nullptr, false, true);
            if (computer)
                LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Computer already exists: %s"),
                         {name});
            else
            {
                try
                {
                    computer = AddComputerObject(name, QString(), nullptr);
                    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Computer added: %s"), {name});
                }
                catch (const std::exception& error)
                {
                    LogError(ComputerListControllerUnit::LogCategory,
                             ComputerListControllerUnit::T(QStringLiteral("Couldn't add computer %s: %s")),
                             {name, ExceptionMessage(error)});
                    continue;
                }
            }
            computer->SetChecked(true);
        }
    }
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Finished adding and checking computers")));
}

bool TComputerListController::ShowWizardDialog()
{
    QStringList names;
    bool result = false;
    {
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        result = ShowImportWizard(this, names);
        if (result)
            SetModified(true);
    }
    if (result)
        UpdateComputerStatuses(names);
    return result;
}

bool TComputerListController::BulkOperations()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Opening bulk operations dialog"));
    QStringList names;
    bool result = false;
    {
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        result = ShowBulkOperationsDialog(
            FComputerList.get(), FImageList, [this](TComputerListItem* item) { DoBeforeDeleteItem(item); }, nullptr,
            names);
        if (result)
        {
            SetModified(true);
            LogInfo(ComputerListControllerUnit::LogCategory,
                    ComputerListControllerUnit::T(QStringLiteral("Bulk operations completed")));
        }
    }
    if (result)
        UpdateComputerStatuses(names);
    return result;
}

void TComputerListController::BulkAddComputers()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Opening bulk add computers dialog"));
    QString groupName;
    QStringList names;
    if (!ShowAddMultipleComputers(groupName, names, FImageList) || names.isEmpty())
        return;
    TGroupObject* target = GetTargetGroupForAdd();
    if (!target)
        target = FComputerList.get();
    if (!groupName.isEmpty())
    {
        if (TGroupObject* existing = FComputerList->FindGroupByName(groupName, target, false, true))
            target = existing;
        else
        {
            auto* created =
                static_cast<TGroupObject*>(target->AddChild(std::make_unique<TGroupObject>(groupName, QString())));
            created->SetExpanded(true);
            target = created;
        }
    }
    QStringList added;
    int32_t skipped = 0;
    {
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        for (const QString& name : names)
        {
            if (FComputerList->FindComputerByName(name, target, false, true))
            {
                ++skipped;
                continue;
            }
            target->AddChild(std::make_unique<TComputerObject>(name, QString()));
            added.append(name);
        }
        SetModified(true);
    }
    const int32_t addedCount = int32_t(added.size());
    if (skipped > 0)
        LogInfo(ComputerListControllerUnit::LogCategory,
                ComputerListControllerUnit::T(QStringLiteral("Bulk add completed: %d added, %d skipped (duplicates)")),
                {addedCount, skipped});
    else
        LogInfo(ComputerListControllerUnit::LogCategory,
                ComputerListControllerUnit::T(QStringLiteral("Bulk add completed: %d computers added")), {addedCount});
    if (skipped > 0)
        ShowMessagePrompt(TMessageKind::mkInformation, QString(),
                          Format(ComputerListControllerUnit::T(QStringLiteral("Added %d computer(s).")) + u'\n' +
                                     ComputerListControllerUnit::T(QStringLiteral("Skipped %d duplicate(s).")),
                                 {addedCount, skipped}));
    else if (addedCount > 0)
        ShowMessagePrompt(TMessageKind::mkInformation, QString(),
                          Format(ComputerListControllerUnit::T(QStringLiteral("Added %d computer(s).")), {addedCount}));
    if (addedCount > 0)
        UpdateComputerStatuses(added);
}

QList<TComputerListItem*> TComputerListController::CollectWithDescendants(const QList<TComputerListItem*>& items)
{
    QList<TComputerListItem*> all;
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        ComputerListControllerEditing::AppendWithDescendants(items[i], all);
    return all;
}

bool TComputerListController::ConfirmDelete(const QList<TComputerListItem*>& items)
{
    int32_t groups = 0;
    int32_t computers = 0;
    for (const TComputerListItem* item : items)
        ++(item->ItemType() == TComputerListItemType::itComputer ? computers : groups);
    QString text;
    if (groups > 0 && computers > 0)
        text = Format(ComputerListControllerUnit::T(
                          QStringLiteral("Are you sure you want to delete %d group(s) and %d computer(s)?")),
                      {groups, computers});
    else if (computers == 0)
        text = Format(ComputerListControllerUnit::T(QStringLiteral("Are you sure you want to delete %d group(s)?")),
                      {groups});
    else
        text = Format(ComputerListControllerUnit::T(QStringLiteral("Are you sure you want to delete %d computer(s)?")),
                      {computers});
    return ShowMessagePrompt(TMessageKind::mkWarning, QString(), text, pbYes | pbNo) == mrYes;
}

void TComputerListController::DeleteSelected()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Deleting selected items"));
    if (!FTreeView)
    {
        LogWarning(ComputerListControllerUnit::LogCategory,
                   ComputerListControllerUnit::T(QStringLiteral("Can't delete: TreeView not assigned")));
        return;
    }
    const QList<TComputerListItem*> selected = FTreeView->GetSortedSelectedItems();
    if (selected.isEmpty())
    {
        LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("No items selected for deletion"));
        return;
    }
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Selected %d item(s) for deletion")), {int(selected.size())});
    const QList<TComputerListItem*> all = CollectWithDescendants(selected);
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Total items including children: %d"),
             {int(all.size())});
    if (!ConfirmDelete(all))
    {
        LogInfo(ComputerListControllerUnit::LogCategory,
                ComputerListControllerUnit::T(QStringLiteral("Deletion cancelled by user")));
        return;
    }
    for (TComputerListItem* item : all)
        if (item->ItemType() == TComputerListItemType::itComputer)
            DoBeforeDeleteItem(item);
    for (qsizetype i = selected.size() - 1; i >= 0; --i)
    {
        TComputerListItem* item = selected[i];
        LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Deleting item: %s"), {item->Name()});
        FTreeView->DeleteItemNode(item);
        static_cast<TGroupObject*>(item->Parent())->RemoveChild(item);
    }
    SetModified(true);
    DoChanged();
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Successfully deleted %d item(s)")), {int(selected.size())});
}

void TComputerListController::DeleteItem(TComputerListItem* item)
{
    if (!item || !item->Parent())
        return;
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Deleting item: %s"), {item->Name()});
    if (FTreeView)
        FTreeView->DeleteItemNode(item);
    // Every computer of a group's subtree is told too, so that no subscriber keeps a freed computer.
    QList<TComputerListItem*> all;
    ComputerListControllerEditing::AppendWithDescendants(item, all);
    for (TComputerListItem* doomed : all)
        if (doomed->ItemType() == TComputerListItemType::itComputer)
            DoBeforeDeleteItem(doomed);
    static_cast<TGroupObject*>(item->Parent())->RemoveChild(item);
    SetModified(true);
    DoChanged();
}

void TComputerListController::CheckAll()
{
    if (!FTreeView)
        return;
    {
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->CheckAll();
    }
    SetCheckedStateChanged(true);
    DoChanged();
}

void TComputerListController::UncheckAll()
{
    if (!FTreeView)
        return;
    {
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->UncheckAll();
    }
    SetCheckedStateChanged(true);
    DoChanged();
}

void TComputerListController::InvertChecked()
{
    if (!FTreeView)
        return;
    {
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->InvertChecked();
    }
    SetCheckedStateChanged(true);
    DoChanged();
}
