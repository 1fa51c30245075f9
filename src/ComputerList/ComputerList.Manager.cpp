#include "ComputerList.Manager.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "Common.Defaults.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.TimeUtils.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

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
} // namespace ComputerListControllerUnit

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
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("ComputerList Controller created successfully"));
}

TComputerListController::~TComputerListController()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Destroying ComputerList Controller"));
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
