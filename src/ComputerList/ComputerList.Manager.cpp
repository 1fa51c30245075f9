/*
 * Joins the computer list document, its optional tree and the dialogs into the controller behind
 * the list's commands. Edits go to the model first, then to the tree, then to the change flags and
 * events, while clicks in the tree come back through the TreeItem handlers into the model.
 * FBatchUpdateCount holds back change events while many items change. Files are opened and
 * imported by one worker read at a time: StartReading begins it, and FinishReading or CancelLoad
 * ends it on the main thread. A controller made without a tree still edits, loads and saves.
 */
#include "ComputerList.Manager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include "Common.AsciiText.h"
#include "Common.CancellationToken.h"
#include "Common.Defaults.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.RunOnPool.h"
#include "Common.StrUtils.h"
#include "Common.TimeUtils.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Dialogs.AddMultipleComputers.h"
#include "ComputerList.Dialogs.BulkOperations.h"
#include "ComputerList.Dialogs.ComputerEdit.h"
#include "ComputerList.Dialogs.GroupEdit.h"
#include "ComputerList.Dialogs.Wizard.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Settings.h"
#include "ComputerList.StatusRefresh.h"
#include "ComputerList.TreeView.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Tree.ListTree.h"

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
    // The name carries no extension; the dialogs pass DefaultExt beside it. The timestamp makes
    // suggestions from different moments differ.
    return Format(QStringLiteral("computer_list_%s"), {FileNameTimestamp()});
}

// The controller's handler of the options manager's OnOptionsChanged; it says whose it is.
struct TOptionsSubscription
{
    // A named type rather than a lambda, so that ShutDownStatusRefresh can get it back with
    // target() and compare its controller with itself.
    TComputerListController* Controller;
    void operator()(const TComputerListOptions& options) const { Controller->ApplyListOptions(options); }
};
} // namespace ComputerListControllerUnit

// Builds the warning about lines the reader skipped, or an empty string when there were none, so
// callers can test damage.Any() or simply append the result. listOfTheFile says that the list now
// belongs to this file, which adds the sentence about the copy kept at the next save.
QString FormatLoadDamage(const QString& fileName, const TListLoadDamage& damage, bool listOfTheFile)
{
    using ComputerListControllerUnit::T;
    if (!damage.Any())
        return QString();
    const QString file = QDir::toNativeSeparators(fileName);
    QString text =
        damage.SkippedLines == 1
            ? Format(T(QStringLiteral("Line %d of \"%s\" was skipped: it is not valid text (broken UTF-8 or UTF-16) "
                                      "or holds a character no computer name can have, such as NUL or a second "
                                      "byte-order mark.")),
                     {damage.FirstSkippedLine, file})
            : Format(T(QStringLiteral("%d lines of \"%s\" were skipped, the first is line %d: they are not valid "
                                      "text (broken UTF-8 or UTF-16) or hold characters no computer name can have, "
                                      "such as NUL or a second byte-order mark.")),
                     {damage.SkippedLines, file, damage.FirstSkippedLine});
    // An import passes false here: its file is not the one the list is saved to, so no copy of it
    // will be made. DamagedCopyName gets the name as it came, and the result alone is turned to
    // native separators for display.
    if (listOfTheFile)
        text += QStringLiteral(" ") +
                Format(T(QStringLiteral("When the list is saved to it, the file as it was read is kept as \"%s\".")),
                       {QDir::toNativeSeparators(TComputerListDocument::DamagedCopyName(fileName))});
    return text;
}

// The tree and its image list belong to the caller. With a null tree no view is made, and the
// methods that need one test FTreeView. FLoadContext exists before the body runs, since later
// reads are tied to it.
TComputerListController::TComputerListController(TListTree* tree, const TNamedImageList* imageList, bool allowDragDrop,
                                                 bool supportsAltCreds)
    : FLoadContext(std::make_unique<QObject>()), FSupportsAltCreds(supportsAltCreds), FImageList(imageList)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Creating ComputerList Controller"));
    // The document comes first: the tree view is built on its list, and StatusRefresh() reaches
    // through it.
    FDocument = std::make_unique<TComputerListDocument>(supportsAltCreds);
    if (tree)
    {
        FTreeView = std::make_unique<TComputerListTreeView>(tree, ComputerList(), imageList, false, allowDragDrop);
        // The four handlers capture this, so the view must be gone before the controller is; the
        // destructor resets it itself.
        FTreeView->OnItemCheckedChange = [this](TComputerListItem* item, bool checked)
        { TreeItemCheckedChange(item, checked); };
        FTreeView->OnItemChecking = [this](TComputerListItem* item, Qt::CheckState& newState, bool& allowed)
        { TreeItemChecking(item, newState, allowed); };
        FTreeView->OnItemExpandedChange = [this](TComputerListItem* item, bool expanded)
        { TreeItemExpandedChange(item, expanded); };
        FTreeView->OnDragDrop = [this](const QList<TComputerListItem*>& items, TGroupObject* target)
        { MoveItems(items, target); };
    }
    // Whatever the set-up did to the list, a new controller starts without unsaved changes.
    SetModified(false);
    TComputerListStatusRefresh& refresh = StatusRefresh();
    // The forwarders look at the controller's own event when they fire, so a subscriber may be set
    // or removed at any later time without touching the refresh.
    refresh.OnAutoUpdateStarted = [this]
    {
        if (OnAutoUpdateStarted)
            OnAutoUpdateStarted(this);
    };
    refresh.OnAutoUpdateCompleted = [this]
    {
        if (OnAutoUpdateCompleted)
            OnAutoUpdateCompleted(this);
    };
    refresh.OnStatusesChanged = [this](const QList<TComputerObject*>& changed) { ShowStatuses(changed); };
    // The manager has a single handler slot: a controller made later takes it over from an earlier
    // one. That is why the destructor checks whose handler it finds before clearing it.
    ComputerListManager().OnOptionsChanged = ComputerListControllerUnit::TOptionsSubscription{this};
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("ComputerList Controller created successfully"));
}

TComputerListController::~TComputerListController()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Destroying ComputerList Controller"));
    // A load still running stops at its next check; nothing of it reaches the list, and its end is not told.
    FLoadDone = nullptr;
    // With FLoadDone already empty, this signals the worker and closes the progress window without
    // calling anyone back.
    CancelLoad();
    // The worker's progress callback holds this and the bare pointer of FLoadContext, so the
    // worker must have ended before either goes away. This blocks until the reader notices the
    // cancel.
    WaitForReading();
    FLoadContext.reset();
    // Needs the document, which owns the refresh, and so must run before FDocument is reset.
    ShutDownStatusRefresh();
    // The binding goes first: the tree outlives both and must not keep nodes of a freed list.
    FTreeView.reset();
    FDocument.reset();
}

// Without a tree the filter reads as empty and a new filter text is dropped, because the text is
// kept by the view and not here.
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
    // The value is not remembered when there is no tree; ApplyListOptions may therefore call this
    // on any controller.
    if (FTreeView)
        FTreeView->SetOnlineFirst(value);
}

// Calls nest and must be paired with EndBatchUpdate, best through a scope guard, since a count
// left above zero would silence DoChanged for good.
void TComputerListController::BeginBatchUpdate()
{
    ++FBatchUpdateCount;
}

// The outermost end brings the tree and the subscribers up to date once. After two nested begins
// the count is 2: the first end lowers it to 1 and does nothing more, the second reaches 0 and
// reloads. An end without a begin keeps the count at 0 and still reloads.
void TComputerListController::EndBatchUpdate()
{
    if (FBatchUpdateCount > 0)
        --FBatchUpdateCount;
    if (FBatchUpdateCount == 0)
    {
        // The tree is rebuilt before OnChanged is raised, so a subscriber that looks at the tree
        // finds the new model in it.
        ReloadTree();
        DoChanged();
    }
}

// Silent during a batch; whoever raised the count must call this after lowering it. The subscriber
// hears of the change before the tree is refreshed.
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

// Writes a click's result into the model. Group items are ignored, as the stored mark belongs to
// computers. During a batch the mark and the flag are still set and just the outgoing event is
// held back, so the model does not fall behind the tree.
void TComputerListController::TreeItemCheckedChange(TComputerListItem* item, bool checked)
{
    if (!item || item->ItemType() != TComputerListItemType::itComputer)
        return;
    item->SetChecked(checked);
    SetCheckedStateChanged(true);
    if (FBatchUpdateCount == 0)
        DoItemCheckedChange(item, checked);
}

// Asks the subscriber before a computer's mark changes. Both newState and allowed are references,
// so the subscriber can alter the new state or refuse it. A batch does not suppress this question.
void TComputerListController::TreeItemChecking(TComputerListItem* item, Qt::CheckState& newState, bool& allowed)
{
    if (item && item->ItemType() == TComputerListItemType::itComputer && OnItemChecking)
        OnItemChecking(item, newState, allowed);
}

// Keeps the expanded state in the group object, from which a later reload can take it. Neither
// change flag is set here, so opening a group does not lead to a question about saving.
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

// Empties the tree and the model and raises OnCleared, not OnChanged. Callers that fill the list
// afterwards follow with ReloadTree and DoChanged. The document treats clearing as an unsaved
// change, so a caller that loads a file must adopt it after this call.
void TComputerListController::Clear()
{
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Clearing computer list")));
    // The refresh is stopped before computers are freed, so that no pass is under way for items
    // that are going away.
    StatusRefresh().StopUpdate();
    if (FTreeView)
    {
        // The counter is raised by hand and not through BeginBatchUpdate: its counterpart would
        // reload the tree and raise OnChanged, which is not wanted in the middle of clearing.
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        // The nodes go before the items they point to, which the document frees below.
        FTreeView->Clear();
    }
    FDocument->Clear();
    DoCleared();
}

// The blocking way to open a file, on the calling thread; StartLoadFromFile does the same with a
// worker. An empty name is ignored. Reading errors reach the caller.
void TComputerListController::LoadFromFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Loading computer list from file: %s")), {fileName});
    // The file goes into a list of its own; the current list is replaced only once it loaded.
    std::unique_ptr<TComputerList> loaded = FDocument->NewListForReading();
    // An exception here leaves the list, the tree and the flags as they were, because nothing has
    // been cleared yet. The empty watch means neither progress nor cancelling.
    const TListLoadDamage damage = ReadListFileInto(*loaded, fileName, FSupportsAltCreds, {});
    Clear();
    // Must follow Clear, which marks the list as changed; adopting the file resets the flags and
    // sets the file name.
    FDocument->AdoptListFile(*loaded, fileName, damage);
    ReloadTree();
    DoChanged();
}

// Returns once the worker has been started. The current list stays in use until the callback below
// runs on the main thread, and a failed or cancelled read leaves it alone. Throws when another
// read is under way; in that case done is not called.
void TComputerListController::StartLoadFromFile(const QString& fileName, TListLoadDone done)
{
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Loading computer list from file: %s")), {fileName});
    StartReading(
        fileName, false, ComputerListControllerUnit::T(QStringLiteral("Open computer list")),
        [this, fileName](TListFileContent& content, TListLoadResult&)
        {
            Clear();
            FDocument->AdoptListFile(*content.List, fileName, content.Damage);
            ReloadTree();
            DoChanged();
        },
        std::move(done));
}

// Checks the file first, then reads it on a worker and adds its content on the main thread. Errors
// of the check and of a second read at the same time are thrown here; later ones arrive through
// done.
void TComputerListController::StartImport(const QString& fileName, TImportMode mode, TListLoadDone done)
{
    // The two numbers encode the mode: imReplace logs clear 1 and merge 0, imAddNewOnly logs 0 and
    // 1, imImportAll logs 0 and 0.
    LogDebug(ComputerListControllerUnit::LogCategory,
             QStringLiteral("Importing computer list from file: %s (clear: %d, merge: %d)"),
             {fileName, int(mode == TImportMode::imReplace), int(mode == TImportMode::imAddNewOnly)});
    TComputerListDocument::CheckImportFile(fileName);
    StartReading(
        fileName, true, ComputerListControllerUnit::T(QStringLiteral("Import computer list")),
        [this, mode](TListFileContent& content, TListLoadResult& result)
        {
            // Whatever happened, the tree shows the model again afterwards, also on failure.
            auto reload = qScopeGuard(
                [this]
                {
                    // The tree is reloaded before a failure leaves this callback, so FinishReading
                    // reports the error with the tree already showing what was added up to then.
                    ReloadTree();
                    DoChanged();
                });
            result.Stats = FDocument->ImportList(*content.List, mode);
        },
        std::move(done));
}

// Starts the one read that may run at a time. The worker fills content alone; apply then gets it
// on the main thread and puts it into the document, and done hears the outcome. The import flag
// decides who makes the target list and which reader is used.
void TComputerListController::StartReading(const QString& fileName, bool import, const QString& title,
                                           std::function<void(TListFileContent&, TListLoadResult&)> apply,
                                           TListLoadDone done)
{
    // Tested before a field is touched, so a refused start leaves the running read and its
    // progress window intact.
    if (IsLoading())
        throw EComputerListControllerError(
            ComputerListControllerUnit::T(QStringLiteral("Another computer list is being read")));
    // A cancelled read gives up its fields at once, but its worker may still be on the way out.
    // Waiting here keeps two workers from overlapping.
    WaitForReading();
    auto source = std::make_shared<TCancellationTokenSource>();
    const std::shared_ptr<ICancellationToken> token = source->GetToken();
    // The content is the worker's until its end is handed to the main thread.
    auto content = std::make_shared<TListFileContent>();
    // A list to be opened needs the current root's credentials, so it is made here, on the main
    // thread, before the worker starts. An import gets its list from ReadImportFile.
    if (!import)
        content->List = FDocument->NewListForReading();
    // From here on CancelLoad has something to cancel. FinishReading and CancelLoad both clear
    // these fields, so whichever comes first ends the read.
    FLoadSource = source;
    FLoadContent = content;
    FLoadApply = std::move(apply);
    FLoadDone = std::move(done);
    FLoadFileName = fileName;
    FLoadIsImport = import;
    // Over the list's window, also while it is not shown yet (the list opened at start).
    QWidget* owner = FTreeView ? FTreeView->Tree()->window() : QApplication::activeWindow();
    // Cancelling in the window leads to CancelLoad, the same path that the destructor takes.
    FLoadProgress = new TProgressWindow(
        owner, title,
        Format(ComputerListControllerUnit::T(QStringLiteral("Reading \"%s\"")), {QDir::toNativeSeparators(fileName)}),
        [this] { CancelLoad(); }, std::chrono::milliseconds(300));

    // The watch is handed to the reader and used on the worker; the token lets the reader notice a
    // cancel between its steps.
    TListLoadWatch watch;
    watch.Token = token;
    // About a hundred steps for the whole file, each handed to the main thread.
    watch.OnProgress = [this, context = FLoadContext.get(), token](int64_t done, int64_t total)
    {
        // OnProgress is called on the worker and may not touch the window, so each step is passed
        // on to the main thread.
        RunOnMain(context,
                  [this, token, done, total]
                  {
                      // A step queued before a cancel can arrive after it. The token belongs to
                      // this one read, so a late step cannot move the progress bar of the next
                      // one.
                      if (!token->IsCancelled() && FLoadProgress)
                          FLoadProgress->SetProgress(done, total);
                  });
    };
    // Copied so that the reading closure captures no controller: the worker then uses just its own
    // copies and the shared content.
    const bool supportsAltCreds = FSupportsAltCreds;
    // The lambda is mutable because the watch is moved on into the reader. Its true says nothing
    // more than that reading ended; the list and the damage travel in content, and a failure comes
    // to the completion as a text, which is empty on success.
    FLoadTask = RunOnPool(
        ActionPool(), FLoadContext.get(), token,
        [content, fileName, import, supportsAltCreds, watch = std::move(watch)]() mutable
        {
            if (import)
                *content = TComputerListDocument::ReadImportFile(fileName, supportsAltCreds, std::move(watch));
            else
                content->Damage = ReadListFileInto(*content->List, fileName, supportsAltCreds, std::move(watch));
            return true;
        },
        [this](std::optional<bool>, const QString& error) { FinishReading(error); });
}

// Ends a read on the main thread: an empty error means that content is complete. Must not run for
// a read that CancelLoad has ended, since content and apply are gone by then.
void TComputerListController::FinishReading(const QString& error)
{
    // The fields are emptied into locals before apply or done is called. The controller is then
    // free again, and done may start another read or show a prompt without meeting leftovers of
    // this one.
    const std::shared_ptr<TListFileContent> content = std::move(FLoadContent);
    const auto apply = std::exchange(FLoadApply, nullptr);
    const TListLoadDone done = std::exchange(FLoadDone, nullptr);
    FLoadSource.reset();
    // Closed before done runs, so that a message shown there does not compete with the progress
    // window.
    if (FLoadProgress)
        FLoadProgress->Finish();
    FLoadProgress = nullptr;
    TListLoadResult result;
    if (!error.isEmpty())
    {
        result.Outcome = TListLoadResult::TOutcome::loFailed;
        result.Error = error;
    }
    else
    {
        // Copied before apply, so the skipped lines are reported also when adding the content
        // fails.
        result.Damage = content->Damage;
        try
        {
            apply(*content, result);
        }
        catch (const std::exception& e)
        {
            // apply runs from a completion callback, with no caller left that could handle its
            // exception. It is therefore turned into the same failed outcome as a reading error,
            // and done has one place to look.
            result.Outcome = TListLoadResult::TOutcome::loFailed;
            result.Error = ExceptionMessage(e);
        }
    }
    if (done)
        done(result);
}

// Ends the read for the user at once, without waiting for the worker. Safe to call with no read
// under way, as the destructor does, and a nested call returns at the first test because
// FLoadSource is reset early.
void TComputerListController::CancelLoad()
{
    if (!FLoadSource)
        return;
    FLoadSource->Cancel();
    FLoadSource.reset();
    // Drops the controller's share alone; the worker's closure holds its own, so the list it is
    // still filling stays alive until it stops.
    FLoadContent.reset();
    FLoadApply = nullptr;
    if (FLoadProgress)
        FLoadProgress->Finish();
    FLoadProgress = nullptr;
    LogInfo(ComputerListControllerUnit::LogCategory, QStringLiteral("Reading %s cancelled"), {FLoadFileName});
    // Taken out of the field before the call, so that done is told once and may itself start a new
    // read.
    if (const TListLoadDone done = std::exchange(FLoadDone, nullptr))
    {
        TListLoadResult result;
        result.Outcome = TListLoadResult::TOutcome::loCancelled;
        done(result);
    }
}

// Blocks the calling thread until the last worker has left. Before the first read there is no
// valid task and nothing to wait for.
void TComputerListController::WaitForReading()
{
    if (FLoadTask.isValid())
        FLoadTask.waitForFinished();
}

// Passes errors on without logging or showing them; the dialogs and PromptSaveChanges add the
// message.
void TComputerListController::SaveAs(const QString& fileName)
{
    FDocument->SaveAs(fileName);
}

// Falls back to the dialog when the list has no file yet. A cancelled dialog is not reported, as
// there is no result, so code that must know whether the list was written calls ShowSaveDialog
// itself.
void TComputerListController::Save()
{
    if (!FileName().isEmpty())
        SaveAs(FileName());
    else
        ShowSaveDialog();
}

// Entries are pairs of caption and pattern with a bar between all parts, and the last one has no
// closing bar. FilterIndexForExtension searches this string, so a new format needs its pattern
// here to be preselected.
QString TComputerListController::BuildListFileFilter()
{
    return Format(QStringLiteral("%s (*.json)|*.json|"),
                  {ComputerListControllerUnit::T(QStringLiteral("JSON files"))}) +
           Format(QStringLiteral("%s (*.xml)|*.xml|"), {ComputerListControllerUnit::T(QStringLiteral("XML files"))}) +
           Format(QStringLiteral("%s (*.*)|*.*"), {ComputerListControllerUnit::T(QStringLiteral("All files"))});
}

// True means that reading was started, not that it succeeded; false means the user cancelled the
// question about changes or the file choice. The outcome is shown later by the callback.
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
    // Translated once and captured by value, since the callback runs after this method has
    // returned. The catch below uses the same text.
    const QString format = ComputerListControllerUnit::T(QStringLiteral("Error loading file: %s"));
    try
    {
        if (!ExecuteFileDialog(dialog))
            return false;
        const QString fileName = dialog.FileName;
        // A failed read is logged and shown, skipped lines give a warning, and a cancelled read
        // stays silent because the user asked for it.
        StartLoadFromFile(fileName,
                          [format, fileName](const TListLoadResult& result)
                          {
                              if (result.Outcome == TListLoadResult::TOutcome::loFailed)
                              {
                                  LogError(ComputerListControllerUnit::LogCategory, format, {result.Error});
                                  ShowMessagePrompt(TMessageKind::mkError, QString(), Format(format, {result.Error}));
                              }
                              else if (result.Damage.Any())
                                  ShowMessagePrompt(TMessageKind::mkWarning, QString(),
                                                    FormatLoadDamage(fileName, result.Damage, true));
                          });
        return true;
    }
    catch (const std::exception& error)
    {
        // Reached by errors from before reading starts, such as another read under way. The text
        // is wrapped so that the caller can show the message as it is.
        LogError(ComputerListControllerUnit::LogCategory, format, {ExceptionMessage(error)});
        throw EComputerListControllerError(Format(format, {ExceptionMessage(error)}));
    }
}

// Returns false when the user cancels; a failed save is thrown with a message ready to show. A
// successful save makes the chosen file the current one.
bool TComputerListController::ShowSaveDialog()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Save computer list to file"));
    dialog.Filter = BuildListFileFilter();
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FileName = QStringLiteral("computer_list");
    dialog.OverwritePrompt = true;
    if (!FileName().isEmpty())
    {
        const QFileInfo current(FileName());
        const QString name = current.fileName();
        // Takes the extension from the current name, so the dialog offers the format in use.
        // "lab.xml" has its dot at 3 and gives ".xml", then "xml". A name without a dot, or one
        // ending in a dot, leaves fewer than two characters, and json is used.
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
    // Set after both branches, because DefaultExt may have changed to the extension of the current
    // file.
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

// Writes a copy in a format of the serializer factory. Unlike ShowSaveDialog it leaves the current
// file name and the change flags alone, so unsaved changes are still unsaved afterwards. The
// suggested name is therefore a new one with a timestamp, not that of the open file.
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
        FDocument->ExportTo(dialog.FileName);
        return true;
    }
    catch (const std::exception& error)
    {
        // The log and the user get different texts for the same error: the longer one is logged,
        // the shorter one is thrown for display.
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
    // Clear empties the tree and tells OnCleared; New then detaches the list from its file. False
    // is returned before this when the user cancels the question, with the list untouched.
    Clear();
    FDocument->New();
    return true;
}

// Answers whether the caller may replace the list. False means that the user cancelled or saving
// failed, and the caller must then stop, or the changes would be lost.
bool TComputerListController::PromptSaveChanges()
{
    try
    {
        // Changed check marks alone are not worth a question: they are written to the current file
        // without asking. A list without a file has nowhere to put them, so nothing is written and
        // the caller goes on.
        if (!Modified() && GetCheckedStateChanged())
        {
            if (!FileName().isEmpty())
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
            // Calls the dialog directly and not through Save, which would hide that the user
            // cancelled; a cancelled dialog then also stops the caller.
            if (FileName().isEmpty())
                return ShowSaveDialog();
            Save();
            return true;
        case mrNo:
            return true;
        // Cancel and a closed prompt both arrive here.
        default:
            return false;
        }
    }
    catch (const std::exception& error)
    {
        ShowMessagePrompt(
            TMessageKind::mkError, QString(),
            Format(ComputerListControllerUnit::T(QStringLiteral("Couldn't save computer list to \"%s\": %s")),
                   {FileName(), ExceptionMessage(error)}));
        // The failure has been shown already, so false is enough to keep the caller from going on.
        return false;
    }
}

// True means that the import was started. Its result, with counts and skipped lines, is shown by
// the callback when the worker is done.
bool TComputerListController::ShowImportDialog()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkOpen;
    dialog.Title = ComputerListControllerUnit::T(QStringLiteral("Import computer list from file"));
    dialog.Filter = TComputerListSerializerFactory::GetFileDialogFilter(TSerializerMode::smLoad);
    dialog.DefaultExt = ComputerListControllerUnit::DefaultExtension;
    dialog.FilterIndex = FilterIndexForExtension(dialog.Filter, ComputerListControllerUnit::DefaultExtension);
    TImportMode mode = TImportMode::imAddNewOnly;
    // The order of the operands matters: the mode is asked for after a file was chosen, and
    // cancelling either step ends the import before anything is read.
    if (!ExecuteFileDialog(dialog) || !ShowImportModePrompt(mode))
        return false;
    // Logs the error and returns the text for the user, so that failures before the start and
    // failures during the read are reported alike. It captures nothing and can be copied into the
    // callback.
    const auto failed = [](const QString& message)
    {
        LogError(ComputerListControllerUnit::LogCategory,
                 ComputerListControllerUnit::T(QStringLiteral("Error importing computer list: %s")), {message});
        return Format(ComputerListControllerUnit::T(QStringLiteral("Error importing: %s")), {message});
    };
    const QString fileName = dialog.FileName;
    try
    {
        StartImport(fileName, mode,
                    [failed, fileName](const TListLoadResult& result)
                    {
                        if (result.Outcome == TListLoadResult::TOutcome::loFailed)
                            ShowMessagePrompt(TMessageKind::mkError, QString(), failed(result.Error));
                        else if (result.Outcome == TListLoadResult::TOutcome::loDone)
                        {
                            QString text = FormatImportResult(result.Stats);
                            // Passes false, because the list is not saved to the imported file and
                            // no copy of it is kept.
                            if (result.Damage.Any())
                                text += QStringLiteral("\n\n") + FormatLoadDamage(fileName, result.Damage, false);
                            ShowMessagePrompt(TMessageKind::mkNone, QString(), text);
                        }
                    });
    }
    catch (const std::exception& error)
    {
        // CheckImportFile and StartReading throw before the callback can be used; their errors
        // take this way out.
        throw EComputerListControllerError(failed(ExceptionMessage(error)));
    }
    return true;
}

// Writes mode and returns true when a link was chosen; on cancel, mode keeps the caller's value.
bool TComputerListController::ShowImportModePrompt(TImportMode& mode)
{
    TTaskPrompt prompt;
    prompt.SetCaption(ComputerListControllerUnit::T(QStringLiteral("Import")));
    prompt.SetTitle(ComputerListControllerUnit::T(QStringLiteral("How would you like to import?")));
    prompt.SetText(ComputerListControllerUnit::T(
        QStringLiteral("Choose how to handle the imported data relative to your current computer list.")));
    prompt.SetIcon(TTaskPromptIcon::tpiInformation);
    prompt.SetCommonButtons(pbCancel);
    // mrYes, mrNo and mrRetry serve as plain identifiers of the three links, without their usual
    // meaning. The switch below must match them.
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

QString TComputerListController::FormatImportResult(const TImportStats& stats)
{
    // The empty string gives the blank line under the heading. Counts of zero are shown too.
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
    // The document refuses a move into the item's own subtree or into the group it is already in;
    // no event is raised then.
    if (!FDocument->MoveItem(item, newParent))
        return;
    DoItemChanged(item);
    DoChanged();
}

// Moves several items, as after a drop in the tree, with one OnChanged at the end. OnItemChanged
// is still raised for every item that moved, since the counter does not affect it.
void TComputerListController::MoveItems(const QList<TComputerListItem*>& items, TGroupObject* newParent)
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Moving %d item(s) to new parent"),
             {int(items.size())});
    if (items.isEmpty())
        return;
    {
        // Raised directly because EndBatchUpdate would also reload the tree. The guard lowers the
        // count before DoChanged, which would otherwise return at once; inside an outer batch it
        // stays silent and the outer end reports.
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
    // Opens the target so that the moved items can be seen. The root is left out: it is the list
    // itself, and a null target also means the root.
    if (newParent && newParent != ComputerList())
        newParent->SetExpanded(true);
}

// --- Status refresh

TComputerListStatusRefresh& TComputerListController::StatusRefresh() const
{
    return FDocument->StatusRefresh();
}

bool TComputerListController::IsAutoUpdateEnabled() const
{
    return StatusRefresh().IsAutoUpdateEnabled();
}

void TComputerListController::SetIsAutoUpdateEnabled(bool value)
{
    StatusRefresh().SetIsAutoUpdateEnabled(value);
}

uint32_t TComputerListController::AutoUpdateInterval() const
{
    return StatusRefresh().AutoUpdateInterval();
}

void TComputerListController::SetAutoUpdateInterval(uint32_t value)
{
    StatusRefresh().SetAutoUpdateInterval(value);
}

TCheckStateType TComputerListController::CheckState() const
{
    return StatusRefresh().CheckState();
}

void TComputerListController::SetCheckState(TCheckStateType value)
{
    StatusRefresh().SetCheckState(value);
}

int32_t TComputerListController::CheckTimeout() const
{
    return StatusRefresh().CheckTimeout();
}

void TComputerListController::SetCheckTimeout(int32_t value)
{
    StatusRefresh().SetCheckTimeout(value);
}

int32_t TComputerListController::CheckTCPPort() const
{
    return StatusRefresh().CheckTCPPort();
}

void TComputerListController::SetCheckTCPPort(int32_t value)
{
    StatusRefresh().SetCheckTCPPort(value);
}

void TComputerListController::Update()
{
    StatusRefresh().Update();
}

void TComputerListController::UpdateComputerStatuses(const QStringList& computerNames)
{
    StatusRefresh().UpdateComputerStatuses(computerNames);
}

void TComputerListController::ApplyListOptions(const TComputerListOptions& options)
{
    // Disabling first restarts the count-down whenever options are applied.
    SetIsAutoUpdateEnabled(false);
    // The interval is changed while the timer is off, and the timer is switched on afterwards if
    // the options say so, so it starts with the new interval.
    SetAutoUpdateInterval(options.AutoUpdateInterval);
    SetIsAutoUpdateEnabled(options.AutoUpdateEnabled);
    SetOnlineFirst(options.SortOnlineFirst);
    const auto word = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    LogDebug(ComputerListControllerUnit::LogCategory,
             QStringLiteral("Options applied: AutoUpdate=%s, Interval=%d, OnlineFirst=%s"),
             {word(options.AutoUpdateEnabled), int64_t(options.AutoUpdateInterval), word(options.SortOnlineFirst)});
}

void TComputerListController::SetComputerOnlineStatus(const QString& computerName, bool isOnline)
{
    // One name can stand for several computers of the list; ApplyStatuses marks them all and
    // returns those whose mark changed, which are the ones to redraw.
    ShowStatuses(FDocument->ApplyStatuses({TComputerStatus{computerName, isOnline}}));
}

void TComputerListController::ShowStatuses(const QList<TComputerObject*>& changed)
{
    // A list of computer pointers does not convert to a list of item pointers, so it is built anew
    // from the range. An empty change costs nothing.
    if (FTreeView && !changed.isEmpty())
        FTreeView->UpdateItemStatuses(QList<TComputerListItem*>(changed.cbegin(), changed.cend()));
}

void TComputerListController::ShutDownStatusRefresh()
{
    // Only our own subscription is taken away (tests may run two controllers at once).
    const auto* subscription =
        ComputerListManager().OnOptionsChanged.target<ComputerListControllerUnit::TOptionsSubscription>();
    // target() gives null when the slot is empty or holds a handler of another type, so the test
    // also covers a slot that someone else has taken over.
    if (subscription && subscription->Controller == this)
        ComputerListManager().OnOptionsChanged = nullptr;
    TComputerListStatusRefresh& refresh = StatusRefresh();
    // Removed before the refresh is stopped: the end of the last pass no longer reaches the tree,
    // while OnAutoUpdateCompleted can still be told.
    refresh.OnStatusesChanged = nullptr;
    refresh.SetIsAutoUpdateEnabled(false);
    // A pass still under way is completed now, while the controller's events are still wired.
    refresh.StopUpdate();
    refresh.OnAutoUpdateStarted = nullptr;
    refresh.OnAutoUpdateCompleted = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Editing: queries, adding, editing and deleting items, check marks.

namespace ComputerListControllerEditing
{
// Anything that is not a computer counts, so the root passes as well, which a comparison with
// itGroup would not allow. Null gives false.
bool IsGroup(const TComputerListItem* item)
{
    return item && item->ItemType() != TComputerListItemType::itComputer;
}
} // namespace ComputerListControllerEditing

TEditDialogValues TEditDialogValues::CreateForEditComputer(const TComputerObject& computer)
{
    TEditDialogValues values;
    values.Name = computer.Name();
    // OldName keeps the name from before the dialog; ShowComputerDialog compares it with the
    // edited one to see whether the online mark must be checked again.
    values.OldName = computer.Name();
    values.Description = computer.Description();
    values.Notes = computer.Notes();
    values.UserConnectAs = computer.UserConnectAs();
    values.UserName = computer.UserName();
    values.UserPassword = computer.UserPassword();
    return values;
}

// The description is not copied: the group dialog does not edit it, and ShowGroupDialog writes
// back just the name and the credentials.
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

// Null when there is no tree, nothing has the focus or a group has it. A result that is not null
// thus proves that FTreeView exists, which ToggleFavorite relies on.
TComputerObject* TComputerListController::GetFocusedComputer() const
{
    if (!FTreeView)
        return nullptr;
    TComputerListItem* item = FTreeView->GetFocusedItem();
    return item && item->ItemType() == TComputerListItemType::itComputer ? static_cast<TComputerObject*>(item)
                                                                         : nullptr;
}

// Chooses where a new item goes: into the focused group, or beside the focused computer in its
// parent. Null stands for the root, as AddItem understands it; callers that need an object must
// replace it with ComputerList().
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
    return ComputerList()->FindComputerByName(name, parent, caseSensitive, recursive);
}

TGroupObject* TComputerListController::FindGroupByName(const QString& name, const TGroupObject* parent,
                                                       bool caseSensitive, bool recursive) const
{
    return ComputerList()->FindGroupByName(name, parent, caseSensitive, recursive);
}

int32_t TComputerListController::GetComputerCount() const
{
    // Walks the whole list and builds a temporary one at every call, so keep the number in a
    // variable when it is needed repeatedly.
    return int32_t(GetAllComputers().size());
}

QList<TComputerObject*> TComputerListController::GetAllComputers() const
{
    return FDocument->GetAllComputers();
}

QList<TComputerObject*> TComputerListController::GetCheckedComputers() const
{
    return FDocument->GetCheckedComputers();
}

QList<TGroupObject*> TComputerListController::GetAllGroups() const
{
    return FDocument->GetAllGroups();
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

// Sets one mark from code. An unchanged mark returns early, which keeps the list from being
// flagged for nothing. OnItemCheckedChange is not raised, as the caller knows what it did.
void TComputerListController::SetComputerChecked(TComputerObject* computer, bool checked)
{
    if (!computer || computer->Checked() == checked)
        return;
    if (FTreeView)
    {
        // The tree may answer with TreeItemCheckedChange; the raised count keeps that from
        // reaching the subscribers.
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->SetItemChecked(computer, checked);
    }
    // Set here as well, since without a tree no handler would carry the mark into the model.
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
    // The parent is sorted again so that the computer takes the place that belongs to its new
    // favorite mark.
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

// The common path for adding: the list takes ownership, and the returned pointer stays valid as
// long as the item is in the list. OnItemAdded is not raised here, because the dialogs still have
// to fill in notes and credentials; they raise it themselves.
TComputerListItem* TComputerListController::AddItemObject(std::unique_ptr<TComputerListItem> item, TGroupObject* group)
{
    TComputerListItem* added = FDocument->AddItem(std::move(item), group);
    if (FTreeView)
    {
        // The node is made after the model holds the item, since it refers to that object and its
        // parent.
        FTreeView->AddItemNode(added, true);
        FTreeView->SortParentNode(added);
    }
    SetModified(true);
    DoChanged();
    return added;
}

// The name is not checked on this path, so callers with names from outside must check them first,
// as AddAndCheckComputers does. A null group means the root.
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

// Does nothing when the list does not support other credentials, so the values an item already has
// are kept.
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

// Opens the dialog for the focused item, not for the whole selection. An item that is neither a
// computer nor a group is ignored.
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

// Null adds a computer, otherwise the given one is edited. The dialog works on a copy of the
// values, so cancelling leaves the model untouched. Errors are shown here and not thrown; true
// means that the change was made.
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
            // Notes and credentials are filled in before OnItemAdded, so the subscriber sees the
            // finished computer.
            added->SetNotes(values.Notes);
            ApplyCredentials(added, values.UserConnectAs, values.UserName, values.UserPassword);
            DoItemAdded(added);
        }
        // An edit writes to the item directly and not through the document, so the change is
        // flagged here.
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

// The counterpart of ShowComputerDialog for groups: null adds one under the focused group or the
// root. The dialog is told by !group whether it is for a new group. No status check follows, as
// reachability belongs to computers.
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

// Makes the check marks match the given names, adding computers that are missing. A bad name or a
// failed addition is logged and skipped, and the rest of the names still go through.
void TComputerListController::AddAndCheckComputers(const QStringList& computerNames)
{
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Adding and checking %d computer(s)")),
            {int(computerNames.size())});
    {
        // Everything up to the end of the block is shown by one reload, which also picks up the
        // marks set directly on the model below.
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        UncheckAll();
        for (const QString& name : computerNames)
        {
            // Blank entries are dropped without a log line, unlike invalid names.
            if (TrimBlanks(name).isEmpty())
                continue;
            if (!TComputerList::IsValidComputerName(name))
            {
                LogWarning(ComputerListControllerUnit::LogCategory,
                           ComputerListControllerUnit::T(QStringLiteral("Invalid computer name skipped: %s")), {name});
                continue;
            }
            // Searches the whole list and ignores letter case: "PC1" finds "pc1" in a subgroup and
            // checks that one instead of adding a second. A name given twice finds the computer
            // added the first time.
            TComputerObject* computer = ComputerList()->FindComputerByName(name, nullptr, false, true);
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
        // The batch covers the wizard's whole run, so its additions appear together when it
        // closes. The tree is reloaded after a cancel too.
        BeginBatchUpdate();
        auto end = qScopeGuard([this] { EndBatchUpdate(); });
        result = ShowImportWizard(this, names);
        // Set inside the block, so that OnChanged, raised by the guard, already finds the list
        // flagged.
        if (result)
            SetModified(true);
    }
    // After the batch, because the reload must have made the nodes on which the new marks are
    // shown.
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
        // The dialog reports deletions through DoBeforeDeleteItem, which the batch does not
        // silence, so subscribers can let go of a computer before it is freed.
        result = ShowBulkOperationsDialog(
            ComputerList(), FImageList, [this](TComputerListItem* item) { DoBeforeDeleteItem(item); }, nullptr, names);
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

// Adds the entered names to one group: the focused one, or a named group found or created below
// it. Names already there are counted as skipped and reported at the end.
void TComputerListController::BulkAddComputers()
{
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Opening bulk add computers dialog"));
    QString groupName;
    QStringList names;
    if (!ShowAddMultipleComputers(groupName, names, FImageList) || names.isEmpty())
        return;
    // The root is put in for null, since the searches and AddChild below need an actual group.
    TGroupObject* target = GetTargetGroupForAdd();
    if (!target)
        target = ComputerList();
    if (!groupName.isEmpty())
    {
        // Looks through the target's subtree without regard to case, so "lab" reuses an existing
        // "Lab" even when it is nested deeper. A new group is created directly under the target.
        if (TGroupObject* existing = ComputerList()->FindGroupByName(groupName, target, false, true))
            target = existing;
        else
        {
            // Goes straight into the model without a node; the reload at the end of the batch
            // below makes it visible, already expanded.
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
            // Duplicates are looked for under the target alone, so the same name elsewhere in the
            // list does not count. The names pc1, pc2 and PC1 for an empty group give two added
            // and one skipped, since the third finds the first.
            if (ComputerList()->FindComputerByName(name, target, false, true))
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
    // Only the added names are checked, after the reload has given them nodes.
    if (addedCount > 0)
        UpdateComputerStatuses(added);
}

// Expands the selection into the items that deleting it will free. It goes from the last entry to
// the first, but puts an item before its own descendants: for A and a group B holding b1, the
// result is B, b1, A.
QList<TComputerListItem*> TComputerListController::CollectWithDescendants(const QList<TComputerListItem*>& items)
{
    QList<TComputerListItem*> all;
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        all += TComputerListDocument::WithDescendants(items[i]);
    return all;
}

// Counts the items with their descendants, so the question shows the full extent: one selected
// group with three computers asks about 1 group and 3 computers. Anything but Yes keeps the items.
// The caller must not pass an empty list.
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

// Deletes the selection after a question. Nothing is changed until the user agrees; then
// subscribers are told, and nodes and items are removed.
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
    // Subscribers hear of every doomed computer while all of them still exist, including those
    // inside selected groups. Doing this within the removal loop would announce some after others
    // were freed.
    for (TComputerListItem* item : all)
        if (item->ItemType() == TComputerListItemType::itComputer)
            DoBeforeDeleteItem(item);
    // Goes backwards, so that a selected child listed after its group is removed before the group,
    // whose removal frees the whole subtree.
    for (qsizetype i = selected.size() - 1; i >= 0; --i)
    {
        TComputerListItem* item = selected[i];
        LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Deleting item: %s"), {item->Name()});
        // The node is deleted while its item still exists; the item must not be used after
        // RemoveItem.
        FTreeView->DeleteItemNode(item);
        FDocument->RemoveItem(item);
    }
    SetModified(true);
    DoChanged();
    LogInfo(ComputerListControllerUnit::LogCategory,
            ComputerListControllerUnit::T(QStringLiteral("Successfully deleted %d item(s)")), {int(selected.size())});
}

// Deletes one item without asking. The root has no parent and is refused, so the list itself
// cannot be deleted this way.
void TComputerListController::DeleteItem(TComputerListItem* item)
{
    if (!item || !item->Parent())
        return;
    LogDebug(ComputerListControllerUnit::LogCategory, QStringLiteral("Deleting item: %s"), {item->Name()});
    if (FTreeView)
        FTreeView->DeleteItemNode(item);
    // Every computer of a group's subtree is told too, so that no subscriber keeps a freed computer.
    for (TComputerListItem* doomed : TComputerListDocument::WithDescendants(item))
        if (doomed->ItemType() == TComputerListItemType::itComputer)
            DoBeforeDeleteItem(doomed);
    // Comes last: the loop above reads the items of the subtree, which this call frees.
    FDocument->RemoveItem(item);
    DoChanged();
}

void TComputerListController::CheckAll()
{
    if (!FTreeView)
        return;
    {
        // Holds back an OnItemCheckedChange for each computer in favor of one OnChanged. The inner
        // block matters: the guard must lower the count before DoChanged is called, which would
        // otherwise return without telling anyone.
        ++FBatchUpdateCount;
        auto lower = qScopeGuard([this] { --FBatchUpdateCount; });
        FTreeView->CheckAll();
    }
    SetCheckedStateChanged(true);
    DoChanged();
}

void TComputerListController::UncheckAll()
{
    // The marks are cleared through the tree, so without one nothing changes. Inside the batch of
    // AddAndCheckComputers the closing DoChanged stays silent, and the end of that batch reports
    // instead.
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
    // Just the flag for check marks is set, not Modified, so PromptSaveChanges saves an inverted
    // selection without asking.
    SetCheckedStateChanged(true);
    DoChanged();
}
