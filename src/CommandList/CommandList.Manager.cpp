/*
 * Runs tools for one or more row contexts and keeps a bounded history of the runs. A menu click
 * collects the selected rows, settles whether one or all are meant, and ends, like a start by name
 * or ID, in ExecuteWithHistory, which validates, runs, logs, records and notifies. The
 * asynchronous path makes the same checks on a worker and answers through a callback. Both paths
 * write to one history guarded by FHistoryLock. The remaining methods tie the collection to its
 * storage, serializers and dialogs.
 */
#include "CommandList.Manager.h"

#include "CommandList.Dialogs.Manage.h"
#include "CommandList.Exceptions.h"
#include "CommandList.Storage.h"
#include "Common.AsciiText.h"
#include "Common.DateTime.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.EventBoundary.h"
#include "Common.Format.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"

#include <QElapsedTimer>
#include <QThreadPool>

namespace CommandsManagerDetail
{
const QString Category = QStringLiteral("CommandList");
} // namespace CommandsManagerDetail

using CommandsManagerDetail::Category;

TCommandExecutionRecord TCommandExecutionRecord::CreateSuccess(const QString& commandName, int commandID,
                                                               const TCommandContext& context, int64_t durationMs)
{
    // The time stamp is taken when the record is made, which the callers here do after the run, so
    // the start lies about durationMs earlier.
    return TCommandExecutionRecord{commandName, commandID, context, LocalNow(), true, QString(), durationMs};
}

TCommandExecutionRecord TCommandExecutionRecord::CreateFailure(const QString& commandName, int commandID,
                                                               const TCommandContext& context,
                                                               const QString& errorMessage, int64_t durationMs)
{
    return TCommandExecutionRecord{commandName, commandID, context, LocalNow(), false, errorMessage, durationMs};
}

TCommandsManager::TCommandsManager(const QString& databasePath, const QString& defaultDataPath)
{
    LogDebug(Category, QStringLiteral("Creating CommandsManager, database: %s"), {databasePath});
    RegisterCommandSerializers();
    SetStorage(TCategorizedStorageBase::Open<TCommandsStorage>(databasePath, defaultDataPath));
    FExecutor = std::make_unique<TCommandExecutor>();
    // A menu click ends in the program's exception display (logged, then shown) like any other handler.
    MenuBuilder()->OnItemClick = [this](TCategorizedMenuBuilderBase*, TCommand* command)
    { CallAtEventBoundary(nullptr, [&] { HandleCommandClick(command); }); };
    // The hook is looked up at each check, so it may be assigned after construction; until then
    // each tool counts as enabled.
    MenuBuilder()->OnCheckItemEnabled = [this](TCategorizedMenuBuilderBase*, TCommand* command)
    { return OnCheckCommandEnabled ? OnCheckCommandEnabled(this, command) : true; };
    StartLoadFromDatabase();
    SubscribeLanguageChange(TLanguageChangeNotify(this, &TCommandsManager::LanguageChanged));
    LogDebug(Category, QStringLiteral("CommandsManager created successfully"));
}

TCommandsManager::~TCommandsManager()
{
    LogDebug(Category, QStringLiteral("Destroying CommandsManager"));
    // Must name the same object and method as the subscription in the constructor, or a later
    // language change would still call this manager after its end.
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TCommandsManager::LanguageChanged));
    FCallbackContext.reset();
}

std::unique_ptr<TCommandsManager::TStorage> TCommandsManager::OpenReader() const
{
    // Opens another storage object on the same two paths instead of lending out the manager's own;
    // the caller owns it.
    return TCategorizedStorageBase::Open<TCommandsStorage>(Storage()->DatabasePath(), Storage()->DefaultDataPath());
}

void TCommandsManager::LanguageChanged()
{
    UpdateAllTrackedMenus();
}

void TCommandsManager::RunCommand(TCommand* command)
{
    // Takes the same way as a menu click, including the question about several rows, but without
    // the click's event boundary, so exceptions reach the caller.
    HandleCommandClick(command);
}

TCommand* TCommandsManager::FindCommandByName(const QString& name) const
{
    return Categories().FindItemByName(name);
}

TCommand* TCommandsManager::FindCommandByID(int id) const
{
    return Categories().FindItemByID(id);
}

QList<TCommand*> TCommandsManager::GetCommandsByCategory(const QString& categoryName) const
{
    // The pointers are borrowed from the collection and hold only while it keeps those tools. An
    // unknown category gives an empty list, not an error.
    QList<TCommand*> commands;
    if (const TCommandCategory* category = Categories().FindCategoryByName(categoryName))
        for (const auto& command : category->Items())
            commands << command.get();
    return commands;
}

QList<TCommand*> TCommandsManager::GetAllCommands() const
{
    // Borrowed pointers again, category by category in the collection's own order.
    QList<TCommand*> commands;
    for (const auto& category : Categories())
        for (const auto& command : category->Items())
            commands << command.get();
    return commands;
}

void TCommandsManager::ExecuteCommandByName(const QString& name, const TCommandContext& context)
{
    // Completes the load begun in the constructor before the lookup, so that a tool not yet loaded
    // is not reported as missing.
    FinishLoading();
    TCommand* command = FindCommandByName(name);
    if (!command)
        throw ECommandNotFoundException(name);
    ExecuteWithHistory(command, context);
}

void TCommandsManager::ExecuteCommandByID(int id, const TCommandContext& context)
{
    FinishLoading();
    TCommand* command = FindCommandByID(id);
    if (!command)
        throw ECommandNotFoundException(int32_t(id));
    ExecuteWithHistory(command, context);
}

TCommandContext TCommandsManager::RequestContext()
{
    // A missing callback is no error: the run goes on with a default-constructed context.
    if (OnGetCommandContext)
    {
        LogDebug(Category, QStringLiteral("Getting command context via OnGetCommandContext"));
        return OnGetCommandContext(this);
    }
    LogDebug(Category, QStringLiteral("No context callback assigned, using empty context"));
    return {};
}

void TCommandsManager::HandleCommandClick(TCommand* command)
{
    if (!command)
    {
        // A click without a tool is only logged, whereas ExecuteWithHistory throws on null.
        LogWarning(Category, TLangChanger::T(QStringLiteral("Command click ignored: command is nil")));
        return;
    }
    LogDebug(Category, QStringLiteral("Command clicked: %s"), {command->Name()});
    const QList<TCommandContext> contexts =
        OnGetCommandContexts ? OnGetCommandContexts(this) : QList<TCommandContext>();
    // With no row or a single one there is nothing to ask, and the context comes from
    // RequestContext instead of the list, so a manager with only OnGetCommandContext assigned
    // works too. A list of 1 goes this way; a list of 3 goes on to ChooseRunScope.
    if (contexts.size() < 2)
    {
        ExecuteWithHistory(command, RequestContext());
        return;
    }
    const auto [go, allRows] = ChooseRunScope(*command, int(contexts.size()));
    if (!go)
        return;
    // The single run takes the first context, so OnGetCommandContexts has to put the focused row
    // at the head of its list.
    if (allRows)
        ExecuteForAll(*command, contexts);
    else
        ExecuteWithHistory(command, contexts.first());
}

// The first value of the pair tells whether to run at all, the second whether to run for each
// selected row. A choice stored in the tool answers at once; otherwise the user is asked, and the
// answer may be stored for the next time.
std::pair<bool, bool> TCommandsManager::ChooseRunScope(TCommand& command, int count)
{
    if (command.MultiTarget() == TCommandMultiTarget::mtAll)
        return {true, true};
    if (command.MultiTarget() == TCommandMultiTarget::mtFocused)
        return {true, false};
    TTaskPrompt prompt;
    prompt.SetTitle(
        Format(TLangChanger::T(QStringLiteral("Run \"%s\" for %d selected rows?")), {command.Name(), count}));
    prompt.SetIcon(TTaskPromptIcon::tpiNone);
    prompt.SetCommonButtons(pbYes | pbNo | pbCancel);
    prompt.SetButtonCaption(pbYes, Format(TLangChanger::T(QStringLiteral("Run for all (%d)")), {count}));
    prompt.SetButtonCaption(pbNo, TLangChanger::T(QStringLiteral("Run for focused row")));
    // Makes the narrower choice the default, so confirming without reading runs the tool for one
    // row, not for the whole selection.
    prompt.SetDefaultButton(pbNo);
    prompt.SetVerificationText(TLangChanger::T(QStringLiteral("Remember my choice")));
    const int answer = prompt.Execute();
    // Any answer other than the two run buttons starts nothing, and a ticked box is then ignored,
    // so cancelling never stores a choice.
    if (answer != mrYes && answer != mrNo)
        return {false, false};
    const bool allRows = answer == mrYes;
    if (prompt.VerificationChecked())
    {
        // Stored in this one tool and saved before the run starts, so the choice stays even if the
        // run then fails.
        command.SetMultiTarget(allRows ? TCommandMultiTarget::mtAll : TCommandMultiTarget::mtFocused);
        SaveToDatabase();
    }
    return {true, allRows};
}

void TCommandsManager::ExecuteForAll(TCommand& command, const QList<TCommandContext>& contexts)
{
    int failures = 0;
    QString firstError;
    for (const TCommandContext& context : contexts)
    {
        // Caught row by row, so one unreachable host does not keep the tool from the rows after
        // it. Each failed run has already been logged by ExecuteWithHistory if it got as far as
        // the executor.
        try
        {
            ExecuteWithHistory(&command, context);
        }
        catch (const std::exception& e)
        {
            // The old value of the counter is compared, so just the first failure supplies the
            // text while each one is counted. If rows 2 and 4 of 5 fail, the result is "2 of 5
            // runs failed" with the error of row 2.
            if (failures++ == 0)
                firstError = ExceptionMessage(e);
        }
    }
    // Thrown after the last row. Host and system code stay empty and 0, because the summary may
    // stand for several hosts with different errors.
    if (failures > 0)
        throw ECommandExecutionException(
            Format(TLangChanger::T(QStringLiteral("%d of %d runs failed. The first error: %s")),
                   {failures, int(contexts.size()), firstError}),
            command.Name(), QString(), 0);
}

// Runs one tool for one context on the calling thread. A refusal by the checks before the
// stopwatch starts is thrown without a history record or OnCommandRun; from the executor call on,
// success and failure are both recorded and announced. The order matters: the record is added
// before the hook is called, so a hook that reads the history finds this run in it.
void TCommandsManager::ExecuteWithHistory(TCommand* command, const TCommandContext& context)
{
    if (!command)
        throw ECommandValidationException::CreateWithField(TLangChanger::T(QStringLiteral("Command is nil")),
                                                           QStringLiteral("Command"));
    if (!FExecutor)
        throw ECommandException(TLangChanger::T(QStringLiteral("Command executor is not initialized")));
    QString error;
    // Validate fills in the error text that the exception then carries.
    if (!command->Validate(error))
        throw ECommandValidationException::CreateWithContext(error, command->Name(), QStringLiteral("Validation"));
    if (!FExecutor->CanExecute(command))
    {
        error = FExecutor->GetExecutionError(command);
        LogWarning(Category, TLangChanger::T(QStringLiteral("Can't execute command \"%s\": %s")),
                   {command->Name(), error});
        throw ECommandExecutionException(error, command->Name(), context.GetTargetHost(), 0);
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    LogDebug(Category, QStringLiteral("Executing command: %s, target: %s"), {command->Name(), context.GetTargetHost()});
    // Kept before the run: a handler may change the collection (and free the tool) while it shows a dialog.
    const QString name = command->Name();
    const int id = command->ID();
    const TCommand snapshot = *command;
    try
    {
        FExecutor->Execute(command, context);
    }
    catch (const std::exception& e)
    {
        // Read before anything else, so the time spent on logging and recording does not count as
        // run time.
        const int64_t elapsed = stopwatch.elapsed();
        const QString message = ExceptionMessage(e);
        LogError(Category, TLangChanger::T(QStringLiteral("Couldn't execute command \"%s\": %s")), {name, message});
        AddHistoryRecord(TCommandExecutionRecord::CreateFailure(name, id, context, message, elapsed));
        // Gets the copy made before the run, as the tool itself may be gone by now.
        if (OnCommandRun)
            OnCommandRun(this, snapshot, context, false, elapsed);
        // Whatever was thrown leaves here as ECommandExecutionException, with the name and host
        // added. The system code survives only if the original was of that type: a refused start
        // with code 5 keeps 5, while another std::exception gives 0.
        int32_t systemError = 0;
        if (const auto* execution = dynamic_cast<const ECommandExecutionException*>(&e))
            systemError = execution->SystemErrorCode();
        throw ECommandExecutionException(message, name, context.GetTargetHost(), systemError);
    }
    const int64_t elapsed = stopwatch.elapsed();
    LogInfo(Category, TLangChanger::T(QStringLiteral("Command executed successfully: %s (duration: %d ms)")),
            {name, elapsed});
    AddHistoryRecord(TCommandExecutionRecord::CreateSuccess(name, id, context, elapsed));
    if (OnCommandRun)
        OnCommandRun(this, snapshot, context, true, elapsed);
}

void TCommandsManager::AddHistoryRecord(const TCommandExecutionRecord& record)
{
    std::lock_guard guard(FHistoryLock);
    // Newest first, so trimming takes the oldest from the end. With a limit of 3 and C, B, A held,
    // adding D gives D, C, B, A and then drops A.
    FExecutionHistory.prepend(record);
    // A loop rather than a single removal, so a limit that has been lowered by more than one takes
    // full effect at the next record.
    while (FExecutionHistory.size() > FMaxHistorySize)
        FExecutionHistory.removeLast();
}

void TCommandsManager::LogExecution(const TCommandExecutionRecord& record)
{
    LogDebug(Category, QStringLiteral("LogExecution: manual log for \"%s\", success=%s"),
             {record.CommandName, record.Success ? QStringLiteral("True") : QStringLiteral("False")});
    // Nothing is run here: the caller's record is stored as given and falls under the same size
    // limit as those of real runs.
    AddHistoryRecord(record);
}

QList<TCommandExecutionRecord> TCommandsManager::GetExecutionHistory(int limit) const
{
    std::lock_guard guard(FHistoryLock);
    const int count = int(FExecutionHistory.size());
    // Zero, a negative limit or one above the count means the whole history. With 10 records, a
    // limit of 3 gives the 3 newest, while 0 and 25 both give 10.
    const int n = limit <= 0 || limit > count ? count : limit;
    LogDebug(Category, QStringLiteral("GetExecutionHistory: returning %d of %d records"), {n, count});
    // The caller gets a list of its own, which it can read without the lock while new runs are
    // being recorded.
    return FExecutionHistory.mid(0, n);
}

void TCommandsManager::ClearExecutionHistory()
{
    std::lock_guard guard(FHistoryLock);
    FExecutionHistory.clear();
    LogDebug(Category, QStringLiteral("ClearExecutionHistory: history cleared"));
}

int TCommandsManager::GetExecutionHistoryCount() const
{
    std::lock_guard guard(FHistoryLock);
    return int(FExecutionHistory.size());
}

void TCommandsManager::ExecuteCommandAsync(TCommand* command, const TCommandContext& context,
                                           const TCommandExecutionCallback& callback)
{
    // Null is answered through the callback, on the calling thread and before this method returns;
    // nothing is thrown.
    if (!command)
    {
        if (callback)
            callback(false, TLangChanger::T(QStringLiteral("Command is nil")));
        return;
    }
    LogDebug(Category, QStringLiteral("ExecuteCommandAsync: starting async execution of \"%s\""), {command->Name()});
    QObject* callbackContext = FCallbackContext.get();
    StartOnPool(
        ActionPool(),
        [this, command, context, callback, callbackContext, name = command->Name(), id = command->ID()]
        {
            QElapsedTimer stopwatch;
            stopwatch.start();
            bool success = false;
            QString message;
            try
            {
                // These checks throw into the handler below, so a refusal here is logged and
                // recorded as a failed run, unlike in ExecuteWithHistory, where it leaves no
                // record.
                if (!FExecutor)
                    throw ECommandException(TLangChanger::T(QStringLiteral("Command executor is not initialized")));
                QString error;
                if (!command->Validate(error))
                    throw ECommandValidationException::CreateWithContext(error, name, QStringLiteral("Validation"));
                if (!FExecutor->CanExecute(command))
                    throw ECommandExecutionException(FExecutor->GetExecutionError(command), name,
                                                     context.GetTargetHost(), 0);
                LogDebug(Category, QStringLiteral("ExecuteCommandAsync: executing \"%s\", target: %s"),
                         {name, context.GetTargetHost()});
                // The run gets an executor of its own because the strategies inside one keep their
                // last error as a member, which runs on several threads would otherwise share.
                // FExecutor serves only for the checks above.
                TCommandExecutor executor;
                executor.Execute(command, context);
                LogInfo(Category,
                        TLangChanger::T(QStringLiteral("Command executed successfully (async): %s (duration: %d ms)")),
                        {name, stopwatch.elapsed()});
                AddHistoryRecord(TCommandExecutionRecord::CreateSuccess(name, id, context, stopwatch.elapsed()));
                success = true;
            }
            catch (const std::exception& e)
            {
                // The exception ends here as text, since no caller is waiting to catch it; the
                // callback and the history both get this message.
                message = ExceptionMessage(e);
                LogError(Category, TLangChanger::T(QStringLiteral("Couldn't execute command (async) \"%s\": %s")),
                         {name, message});
                AddHistoryRecord(
                    TCommandExecutionRecord::CreateFailure(name, id, context, message, stopwatch.elapsed()));
            }
            // On success the message is empty, so the callback should judge by the flag and not by
            // the text.
            if (callback)
                RunOnMain(callbackContext, [callback, success, message] { callback(success, message); });
        });
}

QString TCommandsManager::FormatImportSummary(const TCategorizedImportStats& stats) const
{
    // The text is translated before the number goes in, so the English format is the lookup key
    // and a translation has to keep its %d.
    const auto line = [](const char* format, int32_t value)
    { return Format(TLangChanger::T(QString::fromLatin1(format)), {value}); };
    // The empty string gives a blank line between the heading and the counts.
    return QStringList{TLangChanger::T(QStringLiteral("Import completed successfully!")),
                       QString(),
                       line("Commands added: %d", stats.ItemsAdded),
                       line("Duplicate commands skipped: %d", stats.DuplicatesSkipped),
                       line("Invalid commands skipped: %d", stats.InvalidSkipped),
                       line("New command categories added: %d", stats.CategoriesAdded),
                       line("Existing command categories used: %d", stats.CategoriesReused)}
        .join(QStringLiteral("\r\n"));
}

QString TCommandsManager::GetFileFilter(TSerializerMode mode) const
{
    return TCommandSerializers::GetFileDialogFilter(mode);
}

bool TCommandsManager::SupportsExtension(const QString& extension, TSerializerMode mode) const
{
    return TCommandSerializers::IsExtensionSupported(extension, mode);
}

TCommandsManager::TSerializerPtr TCommandsManager::CreateSerializer(const QString& fileName) const
{
    return TCommandSerializers::CreateSerializerByExtension(fileName);
}

QString TCommandsManager::GetImportDialogTitle() const
{
    return TLangChanger::T(QStringLiteral("Import tools"));
}

QString TCommandsManager::GetExportDialogTitle() const
{
    return TLangChanger::T(QStringLiteral("Export tools"));
}

QString TCommandsManager::GetDefaultExportFileName() const
{
    // Neither translated nor given an extension, unlike the dialog titles, which go through
    // translation.
    return QStringLiteral("tools_export");
}

bool TCommandsManager::ShowManageDialog(TCommandCategories& categories, QObject* imageList)
{
    // Edits the categories passed in, which need not be the manager's own collection.
    return ShowCommandTreeManager(categories, imageList);
}
