/*
 * Opens the shut-down dialog for a row's host with the row's user name and password, and registers
 * the handler that does so.
 */
#include "CommandList.InternalHandlers.Shutdown.h"

#include "CommandList.Dialogs.Shutdown.h"
#include "LangChanger.Core.h"

QString TShutdownCommandHandler::GetSummaryText() const
{
    return TLangChanger::T(QStringLiteral("Shut down, restart, or log off remote computer"));
}

QStringList TShutdownCommandHandler::GetNeededFields() const
{
    return {QStringLiteral("ComputerName"), QStringLiteral("UserName"), QStringLiteral("UserPassword")};
}

void TShutdownCommandHandler::PerformAction(const TCommandContext& context)
{
    // The default action is read at each run, so a change applies from the next dialog on.
    ShowComputerShutdownDialog(context.GetTargetHost(), context.UserName, context.UserPassword, GetDefaultAction());
}

void RegisterShutdownCommandHandler()
{
    GetInternalCommandRegistry().RegisterHandler(std::make_shared<TShutdownCommandHandler>());
}
