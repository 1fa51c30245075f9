// The action base classes, the server-wide session sweep, the rule that protects the program's own
// session, the idle test, the outcome rule, and the launch of the Remote Desktop client.
#pragma once

#include "Logging.Audit.h"
#include "Platform.Wts.h"
#include "WTSActions.Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The log category of the actions ("WTSAction"), and a text translated for the log or the user.
QString WTSActionCategory();
QString TrAction(const char* text);

class IWTSAction
{
public:
    virtual ~IWTSAction() = default;
    virtual QString Title() const = 0;
    virtual QString ServerName() const = 0;
    virtual TAuditResult Execute() = 0;
};

// One session found by a sweep.
struct TSessionEntry
{
    uint32_t SessionID = 0;
    uint32_t State = 0; // WtsConnectState
    QString WinStationName;
    QString UserName;

    static TSessionEntry Create(uint32_t sessionId, uint32_t state, const QString& winStationName,
                                const QString& userName)
    {
        return {sessionId, state, winStationName, userName};
    }
};

using TSessionFilter = std::function<bool(const TSessionEntry&)>;
// True: done; false: failed, with the platform's last error describing why.
using TSessionOperation = std::function<bool(const TSessionEntry&)>;

// One thing to do on one server. Created by the dispatcher, run exactly once by the action manager,
// which owns it from QueueAction on.
class TWTSAction : public IWTSAction
{
public:
    explicit TWTSAction(const QString& serverName);

    QString Title() const override;
    QString ServerName() const override { return FServerName; }
    // Opens the server when the action needs a handle, runs DoOutcome and closes the handle again;
    // failures are logged and answer arFailed.
    TAuditResult Execute() override;

    virtual QString Key() const = 0;
    virtual TAuditTarget Target() const;

protected:
    virtual bool DoExecute() { return false; }
    virtual TAuditResult DoOutcome();
    virtual bool NeedsServerHandle() const { return true; }

    // Runs operation on every eligible session the filter accepts (all when no filter), audits each
    // touched session, and answers by the counts. Only from DoOutcome, while the handle is open.
    TAuditResult Sweep(bool skipOwnSession, const TSessionFilter& filter, const TSessionOperation& operation);

    platform::IWtsApi& Api() const { return *FApi; }
    platform::WtsHandle ServerHandle() const { return FServerHandle; }

    QString FServerName;

private:
    std::shared_ptr<platform::IWtsApi> FApi;
    platform::WtsHandle FServerHandle = 0;
};

class TSessionAction : public TWTSAction
{
public:
    TSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName);
    TAuditTarget Target() const override;

protected:
    uint32_t FSessionID;
    QString FUserName;
};

// Lists the sessions a sweep may touch: not session 0, not listening, with a user; the program's own
// session left out (with an info line) when skipOwnSession. False when the list cannot be read.
bool ListEligibleSessions(platform::IWtsApi& api, platform::WtsHandle server, const QString& serverName,
                          bool skipOwnSession, const std::function<void(const TSessionEntry&)>& callback);

// Reads the session the program runs in from the platform. Called once at start-up (and by tests
// that change it); until then no session counts as the program's own.
void ReadOwnSession();
// The session runs on this machine and is the one the program runs in.
bool IsOwnSession(const QString& serverName, uint32_t sessionId);

// The session's last input lies whole minutes or more back (never for an unknown or future time).
bool IsSessionIdle(platform::IWtsApi& api, platform::WtsHandle server, uint32_t sessionId, int32_t minutes);

TAuditResult ResultFromCounts(int32_t done, int32_t failed);

// The platform's last error as "<text> (Error code: <hex>)"; empty for no error.
QString LastErrorText();

// --- Remote Desktop client parameters, written by the user in the classic client's form ("/w:1280")

// Splits at blanks, tabs and line breaks outside double quotes; quotes stay in the tokens.
QStringList SplitCommandLine(const QString& text);
// "/W:1280" gives "w"; a token without a leading "/" (or only "/") gives "".
QString MstscParamName(const QString& token);
bool IsAllowedMstscOption(const QString& token, const QString& name, bool forShadow);
// The extra parameters that pass the whitelist and whose names are not in base yet, joined by
// blanks; the others are logged once as ignored.
QString MergeMstscParams(const QString& extra, const QString& base, bool forShadow);

// The client program (FreeRDP's X11 client).
QString RemoteDesktopClientProgram();
// The client's arguments for accepted parameters in the classic form; parameters the client has no
// equivalent for are left out and logged.
QStringList ClientArgumentsOf(const QString& mstscParams);
// Whether a server name may go onto the client's command line: a host name or an address literal.
bool IsLaunchableServerName(const QString& serverName);
// The client's connection target: the address the program resolves the name to (the client's own
// resolver may not know the name, e.g. a farm host), with the name kept for the certificate check; the
// name alone when it is an address or does not resolve.
QStringList RemoteDesktopTargetArguments(const QString& serverName);
// Why the client ended at once, from its exit code and what it wrote (its last connection error).
QString RemoteDesktopClientFailure(int exitCode, const std::string& output);

// Starts the client with an argument vector (never a command string) and the standard input text.
// waitForIdle (connect): a start is enough. Otherwise the client must still run after 2000 ms.
// error receives the reason when the answer is false; started (when given) tells a client that ran and
// ended from one that could not be started at all.
bool LaunchRemoteDesktopClient(const QStringList& arguments, QString standardInput, bool waitForIdle, QString& error,
                               bool* started = nullptr);
