/*
 * Keeps one handler per built-in command type in a process-wide map and runs it on the calling
 * thread, on a worker with a bounded wait, or on a worker with a callback. All three ways first
 * resolve the handler through RunnableHandler, so a missing or disabled one is refused before any
 * work starts. The registry's lock guards the map and each base handler's own lock guards its
 * settings; neither is held while a handler runs.
 */
#include "CommandList.InternalHandlers.h"

#include "Common.Format.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>

void TBaseInternalCommandHandler::Execute(const TCommandContext& context)
{
    // The callback is copied out under the lock and called after its release. A dialog that stays
    // open therefore does not block the setters, and the callback may change this handler's
    // settings without locking the mutex twice.
    const TShowDialogProc showDialog = GetShowDialog();
    if (showDialog)
        showDialog(context);
    else
        ShowOwnDialog(context);
}

TShowDialogProc TBaseInternalCommandHandler::GetShowDialog() const
{
    std::lock_guard guard(FLock);
    return FShowDialog;
}
void TBaseInternalCommandHandler::SetShowDialog(TShowDialogProc value)
{
    std::lock_guard guard(FLock);
    FShowDialog = std::move(value);
}
int TBaseInternalCommandHandler::GetDefaultAction() const
{
    std::lock_guard guard(FLock);
    return FDefaultAction;
}
void TBaseInternalCommandHandler::SetDefaultAction(int value)
{
    std::lock_guard guard(FLock);
    FDefaultAction = value;
}
bool TBaseInternalCommandHandler::GetEnabled() const
{
    std::lock_guard guard(FLock);
    return FEnabled;
}
void TBaseInternalCommandHandler::SetEnabled(bool value)
{
    std::lock_guard guard(FLock);
    FEnabled = value;
}
QString TBaseInternalCommandHandler::GetSummaryText() const
{
    return InternalCommandType::ToFileName(GetHandledType());
}
QStringList TBaseInternalCommandHandler::GetNeededFields() const
{
    return {QStringLiteral("ComputerName")};
}
bool TBaseInternalCommandHandler::CanExecute(const TCommandContext& context) const
{
    return !context.GetTargetHost().isEmpty();
}

TInternalCommandRegistry& TInternalCommandRegistry::Instance()
{
    // Never destroyed: handlers registered at start stay for the process's lifetime.
    static auto* const instance = new TInternalCommandRegistry();
    return *instance;
}

void TInternalCommandRegistry::RegisterHandler(const IInternalCommandHandlerPtr& handler)
{
    if (!handler)
        throw EArgumentNilException(TLangChanger::T(QStringLiteral("Handler cannot be nil")));
    std::lock_guard guard(FLock);
    // Indexing inserts a new type or overwrites the old entry. A run that already fetched the old
    // handler keeps it alive through its own shared pointer.
    FHandlers[handler->GetHandledType()] = handler;
}

void TInternalCommandRegistry::UnregisterHandler(TInternalCommandType type)
{
    std::lock_guard guard(FLock);
    // An absent type is ignored, and a run in progress finishes on the reference it holds.
    FHandlers.erase(type);
}

IInternalCommandHandlerPtr TInternalCommandRegistry::GetHandler(TInternalCommandType type) const
{
    std::lock_guard guard(FLock);
    const auto it = FHandlers.find(type);
    return it == FHandlers.end() ? nullptr : it->second;
}

bool TInternalCommandRegistry::HasHandler(TInternalCommandType type) const
{
    return GetHandler(type) != nullptr;
}

// Exactly one of the two results is meaningful: a handler with refusal left untouched, or null
// with refusal filled in. The callers decide whether the refusal is thrown or handed to a
// callback.
IInternalCommandHandlerPtr TInternalCommandRegistry::RunnableHandler(TInternalCommandType type, QString& refusal) const
{
    IInternalCommandHandlerPtr handler = GetHandler(type);
    const QString text = InternalCommandType::ToFileName(type);
    if (!handler)
        refusal = Format(TLangChanger::T(QStringLiteral("No handler registered for internal command: %s")), {text});
    else if (!handler->GetEnabled())
        refusal = Format(TLangChanger::T(QStringLiteral("Handler for internal command is disabled: %s")), {text});
    else
        return handler;
    return nullptr;
}

void TInternalCommandRegistry::ExecuteCommand(TInternalCommandType type, const TCommandContext& context)
{
    QString refusal;
    const IInternalCommandHandlerPtr handler = RunnableHandler(type, refusal);
    if (!handler)
        throw Exception(refusal);
    // Runs with no registry lock held, so the handler may call the registry itself; what it throws
    // reaches the caller unchanged.
    handler->Execute(context);
}

bool TInternalCommandRegistry::CanExecuteCommand(TInternalCommandType type, const TCommandContext& context) const
{
    const IInternalCommandHandlerPtr handler = GetHandler(type);
    // Goes further than RunnableHandler by also asking the handler about the context; under the
    // base rule an empty target host gives false.
    return handler && handler->GetEnabled() && handler->CanExecute(context);
}

void TInternalCommandRegistry::EnableHandler(TInternalCommandType type)
{
    // A type without a handler is ignored. The flag lives in the handler, not in the registry, so
    // a replacement brings its own state.
    if (const IInternalCommandHandlerPtr handler = GetHandler(type))
        handler->SetEnabled(true);
}

void TInternalCommandRegistry::DisableHandler(TInternalCommandType type)
{
    if (const IInternalCommandHandlerPtr handler = GetHandler(type))
        handler->SetEnabled(false);
}

bool TInternalCommandRegistry::IsHandlerEnabled(TInternalCommandType type) const
{
    const IInternalCommandHandlerPtr handler = GetHandler(type);
    return handler && handler->GetEnabled();
}

QList<TInternalCommandType> TInternalCommandRegistry::GetRegisteredHandlers() const
{
    std::lock_guard guard(FLock);
    QList<TInternalCommandType> types;
    // The map is sorted by key, so the types come out in enum order whatever the order of
    // registration.
    for (const auto& entry : FHandlers)
        types << entry.first;
    return types;
}

QList<TInternalCommandType> TInternalCommandRegistry::GetEnabledHandlers() const
{
    std::lock_guard guard(FLock);
    QList<TInternalCommandType> types;
    for (const auto& [type, handler] : FHandlers)
        if (handler->GetEnabled())
            types << type;
    return types;
}

void TInternalCommandRegistry::ExecuteCommandWithTimeout(TInternalCommandType type, const TCommandContext& context,
                                                         int timeoutMs)
{
    QString refusal;
    const IInternalCommandHandlerPtr handler = RunnableHandler(type, refusal);
    if (!handler)
        throw Exception(refusal);
    // Shared with the task, which may outlive this call after a time-out.
    struct TState
    {
        std::mutex Lock;
        std::condition_variable Done;
        // The condition that is waited for: it lets a task that ends before the wait begins still
        // be noticed, and makes a spurious wake-up harmless.
        bool Finished = false;
        std::exception_ptr Error;
    };
    auto state = std::make_shared<TState>();
    StartOnPool(ActionPool(),
                [state, handler, context]
                {
                    // The exception is carried over to the waiting thread instead of leaving the
                    // task, where the caller could not catch it.
                    std::exception_ptr error;
                    try
                    {
                        handler->Execute(context);
                    }
                    catch (...)
                    {
                        error = std::current_exception();
                    }
                    std::lock_guard guard(state->Lock);
                    state->Error = error;
                    state->Finished = true;
                    state->Done.notify_all();
                });
    std::unique_lock lock(state->Lock);
    // Gives false only if Finished is still unset after timeoutMs, and any delay before the task
    // starts counts too. With 100 ms and a handler that needs 300 ms, the caller gets the time-out
    // while the task goes on and later writes its result to the shared state.
    if (!state->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->Finished; }))
        throw ECommandTimeoutException(
            Format(TLangChanger::T(QStringLiteral("Command execution timed out after %d ms: %s")),
                   {timeoutMs, InternalCommandType::ToFileName(type)}));
    // Reached only once the task has finished, so Error is final here.
    if (state->Error)
        std::rethrow_exception(state->Error);
}

void TInternalCommandRegistry::ExecuteCommandAsync(TInternalCommandType type, const TCommandContext& context,
                                                   const TCommandAsyncCallback& callback)
{
    QString refusal;
    const IInternalCommandHandlerPtr handler = RunnableHandler(type, refusal);
    if (!handler)
    {
        // A refusal is reported directly on the calling thread, before this method returns.
        if (callback)
            callback(false, refusal);
        return;
    }
    StartOnPool(ActionPool(),
                [handler, context, callback]
                {
                    bool success = true;
                    QString message;
                    try
                    {
                        handler->Execute(context);
                    }
                    catch (const std::exception& e)
                    {
                        success = false;
                        message = ExceptionMessage(e);
                    }
                    catch (...)
                    {
                        // Something thrown that is not a std::exception has no text to offer, so
                        // the callback gets false with an empty message.
                        success = false;
                    }
                    // Without a callback the outcome is dropped, error text included.
                    if (callback)
                        RunOnMain(QCoreApplication::instance(),
                                  [callback, success, message] { callback(success, message); });
                });
}
