// The built-in "%send_message%" tool: opens the send-message dialog for the row's session, or for every
// session of the server on a row without a session (a computer or server row).
#pragma once

#include "CommandList.InternalHandlers.h"

class TSendMessageCommandHandler : public TBaseInternalCommandHandler
{
public:
    TInternalCommandType GetHandledType() const override { return TInternalCommandType::ictSendMessage; }
    QString GetSummaryText() const override;
    QStringList GetNeededFields() const override;
    // The session the dialog addresses: the row's, or -1 (all sessions) when the row has none.
    static int32_t TargetSession(const TCommandContext& context);

protected:
    void PerformAction(const TCommandContext& context) override;
};

void RegisterSendMessageCommandHandler();
