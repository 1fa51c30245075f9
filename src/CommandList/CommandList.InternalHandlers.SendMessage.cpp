/*
 * Opens the send-message dialog for a row's host and session, turning session 0 into -1 on the
 * way, and puts the handler that does so into the process-wide registry.
 */
#include "CommandList.InternalHandlers.SendMessage.h"

#include "LangChanger.Core.h"
#include "SendMessage.Dialogs.SendTo.h"

QString TSendMessageCommandHandler::GetSummaryText() const
{
    return TLangChanger::T(QStringLiteral("Send message to user session"));
}

QStringList TSendMessageCommandHandler::GetNeededFields() const
{
    return {QStringLiteral("ComputerName"), QStringLiteral("SessionID")};
}

int32_t TSendMessageCommandHandler::TargetSession(const TCommandContext& context)
{
    // Session 0 is the services session, which shows no messages: a row without a session means the server.
    return context.SessionID == 0 ? -1 : int32_t(context.SessionID);
}

void TSendMessageCommandHandler::PerformAction(const TCommandContext& context)
{
    ShowSendMessageToDialog(context.GetTargetHost(), TargetSession(context));
}

void RegisterSendMessageCommandHandler()
{
    // Calling this again installs a fresh handler, so a show-dialog callback or disabled state set
    // on the earlier one is lost.
    GetInternalCommandRegistry().RegisterHandler(std::make_shared<TSendMessageCommandHandler>());
}
