// The user actions: each is a session action under its own key (and so its own title and audit records).
#pragma once

#include "WTSActions.Action.Session.h"

// Logging off and resetting a user both run TResetSessionAction::DoExecute and so LogoffSession;
// the key is what tells them apart.
class TLogOffUserAction : public TResetSessionAction
{
public:
    using TResetSessionAction::TResetSessionAction;
    QString Key() const override { return QStringLiteral("logoff-user"); }
};

// Inherits the disconnect unchanged, so the user's programs keep running.
class TDisconnectUserAction : public TDisconnectSessionAction
{
public:
    using TDisconnectSessionAction::TDisconnectSessionAction;
    QString Key() const override { return QStringLiteral("disconnect-user"); }
};

class TResetUserAction : public TResetSessionAction
{
public:
    using TResetSessionAction::TResetSessionAction;
    QString Key() const override { return QStringLiteral("reset-user"); }
};

// The inherited constructor takes the message parameters as well.
class TSendMessageToUserAction : public TSendMessageToSessionAction
{
public:
    using TSendMessageToSessionAction::TSendMessageToSessionAction;
    QString Key() const override { return QStringLiteral("send-message-user"); }
};

// Like its base, it logs an error and returns false.
class TShadowUserAction : public TShadowSessionAction
{
public:
    using TShadowSessionAction::TShadowSessionAction;
    QString Key() const override { return QStringLiteral("shadow-user"); }
};

// Shares the credential bookkeeping of the session connect, so overlapping connects of both kinds
// to one server end in a single restore.
class TConnectToUserAction : public TConnectToSessionAction
{
public:
    using TConnectToSessionAction::TConnectToSessionAction;
    QString Key() const override { return QStringLiteral("connect-user"); }
};
