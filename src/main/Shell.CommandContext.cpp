/*
 * Copies the values of a selected row into the flat context a user tool runs with, and decides
 * whether a command may run for that row. The fillers nest: a process starts from its owner
 * session, and a session starts from its server, so a later step may overwrite an earlier one.
 * Fields without a source keep their defaults. The target builders pair one context with its
 * level, while the list builders make one context per row.
 */
#include "Shell.CommandContext.h"

#include "LangChanger.Core.h"
#include "WTS.Processes.h"
#include "WTS.Users.h"

void FillHostContext(TCommandContext& context, const QString& name)
{
    if (name.isEmpty())
        return;
    context.ComputerName = name;
    context.ComputerIP = name;
    context.Path = QStringLiteral("\\\\") + name;
}

void FillSessionContext(TCommandContext& context, const TWTSUser* session)
{
    if (!session)
        return;
    FillHostContext(context, session->ServerName());
    const TWTSUserData& data = session->Data();
    context.SessionID = data.SessionId;
    context.SessionUser = data.UserName;
    context.SessionDomain = data.DomainName;
    context.ClientName = data.ClientName;
    context.ClientIP = data.ClientAddress;
}

void FillProcessContext(TCommandContext& context, const TWTSProcess* process)
{
    if (!process)
        return;
    if (const TWTSUser* owner = process->OwnerSession())
        FillSessionContext(context, owner);
    // Runs after the owner's fields so that the process's own server and session id win. A process
    // without an owner session still gets its host, but no user or client fields.
    FillHostContext(context, process->ServerName());
    const TWTSProcessData& data = process->Data();
    context.SessionID = data.SessionId;
    context.ProcessID = data.ProcessId;
    context.ProcessName = data.ProcessName;
}

TToolsTarget ComputerToolsTarget(const QString& computerName)
{
    TToolsTarget target;
    FillHostContext(target.Context, computerName);
    return target;
}

TToolsTarget SessionToolsTarget(const TWTSUser* firstSelected)
{
    TToolsTarget target;
    target.Level = TCommandLevel::lvSession;
    FillSessionContext(target.Context, firstSelected);
    return target;
}

TToolsTarget ProcessToolsTarget(const TWTSProcess* firstSelected)
{
    TToolsTarget target;
    target.Level = TCommandLevel::lvProcess;
    FillProcessContext(target.Context, firstSelected);
    return target;
}

QList<TCommandContext> SessionContexts(const QList<TWTSUser*>& sessions)
{
    QList<TCommandContext> contexts;
    // A null entry still adds an empty context, so the result keeps the length and order of the
    // input.
    for (const TWTSUser* session : sessions)
        FillSessionContext(contexts.emplace_back(), session);
    return contexts;
}

QList<TCommandContext> ProcessContexts(const QList<TWTSProcess*>& processes)
{
    QList<TCommandContext> contexts;
    for (const TWTSProcess* process : processes)
        FillProcessContext(contexts.emplace_back(), process);
    return contexts;
}

QString CommandUnavailableReason(TCommandLevel commandLevel, const TToolsTarget& target,
                                 const std::function<QStringList(const TCommandContext&)>& missingPlaceholders)
{
    // The order of the tests picks the message: with nothing selected the user is asked for a
    // computer, whatever the level.
    if (target.Context.ComputerName.isEmpty())
        return TLangChanger::T(QStringLiteral("Select a computer first"));
    if (commandLevel != target.Level)
        return TLangChanger::T(QStringLiteral("This command is for another kind of row"));
    if (missingPlaceholders && !missingPlaceholders(target.Context).isEmpty())
        return TLangChanger::T(QStringLiteral("The selected row lacks a value this command needs"));
    return {};
}
