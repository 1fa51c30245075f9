// Built-in tools ("%shutdown%", "%send_message%") run through handlers registered per command type in one
// process-wide registry; the handlers register themselves when their units start.
#pragma once

#include "CommandList.Types.h"
#include "Common.Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

using TShowDialogProc = std::function<void(const TCommandContext& context)>;
using TCommandAsyncCallback = std::function<void(bool success, const QString& errorMessage)>;

KORVANE_DECLARE_EXCEPTION(ECommandTimeoutException, Exception)

class IInternalCommandHandler
{
public:
    virtual ~IInternalCommandHandler() = default;
    virtual TInternalCommandType GetHandledType() const = 0;
    virtual bool CanExecute(const TCommandContext& context) const = 0;
    virtual void Execute(const TCommandContext& context) = 0;
    virtual TShowDialogProc GetShowDialog() const = 0;
    virtual void SetShowDialog(TShowDialogProc value) = 0;
    virtual int GetDefaultAction() const = 0;
    virtual void SetDefaultAction(int value) = 0;
    virtual bool GetEnabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual QString GetSummaryText() const = 0;
    virtual QStringList GetNeededFields() const = 0;
};

using IInternalCommandHandlerPtr = std::shared_ptr<IInternalCommandHandler>;

class TBaseInternalCommandHandler : public IInternalCommandHandler
{
public:
    // With a show-dialog callback that replaces the handler's own action; otherwise ShowOwnDialog.
    void Execute(const TCommandContext& context) final;
    TShowDialogProc GetShowDialog() const final;
    void SetShowDialog(TShowDialogProc value) final;
    int GetDefaultAction() const final;
    void SetDefaultAction(int value) final;
    bool GetEnabled() const final;
    void SetEnabled(bool value) final;

    QString GetSummaryText() const override;
    QStringList GetNeededFields() const override;
    // The context names a target host.
    bool CanExecute(const TCommandContext& context) const override;

protected:
    virtual void PerformAction(const TCommandContext& context) = 0;
    virtual void ShowOwnDialog(const TCommandContext& context) { PerformAction(context); }

private:
    mutable std::mutex FLock;
    TShowDialogProc FShowDialog;
    int FDefaultAction = 0;
    bool FEnabled = true;
};

class TInternalCommandRegistry
{
public:
    static TInternalCommandRegistry& Instance();

    // Replaces a handler of the same type; null raises EArgumentNilException.
    void RegisterHandler(const IInternalCommandHandlerPtr& handler);
    void UnregisterHandler(TInternalCommandType type);
    IInternalCommandHandlerPtr GetHandler(TInternalCommandType type) const;
    bool HasHandler(TInternalCommandType type) const;

    // Runs the handler on the calling thread; no handler or a disabled one raises.
    void ExecuteCommand(TInternalCommandType type, const TCommandContext& context);
    bool CanExecuteCommand(TInternalCommandType type, const TCommandContext& context) const;

    void EnableHandler(TInternalCommandType type);
    void DisableHandler(TInternalCommandType type);
    bool IsHandlerEnabled(TInternalCommandType type) const;
    QList<TInternalCommandType> GetRegisteredHandlers() const;
    QList<TInternalCommandType> GetEnabledHandlers() const;

    // Runs the handler on a worker and waits at most timeoutMs; a late handler keeps running after
    // ECommandTimeoutException, its state shared with the task.
    void ExecuteCommandWithTimeout(TInternalCommandType type, const TCommandContext& context, int timeoutMs);
    // Runs the handler on a worker; the callback runs on the main thread.
    void ExecuteCommandAsync(TInternalCommandType type, const TCommandContext& context,
                             const TCommandAsyncCallback& callback);

private:
    TInternalCommandRegistry() = default;
    // The handler, or the message why it cannot run.
    IInternalCommandHandlerPtr RunnableHandler(TInternalCommandType type, QString& refusal) const;

    mutable std::mutex FLock;
    std::map<TInternalCommandType, IInternalCommandHandlerPtr> FHandlers;
};

inline TInternalCommandRegistry& GetInternalCommandRegistry()
{
    return TInternalCommandRegistry::Instance();
}
