/*
 * Runs actions against a server's sessions and prepares and starts the Remote Desktop client.
 * Execute opens a server handle when the action needs one, lets DoOutcome do the work and turns
 * exceptions into a failed result; Sweep uses that handle to apply one operation to the eligible
 * sessions, audit each attempt and fold the counts into one result. Separately, mstsc-style
 * parameters are split, filtered against a list of permitted options and translated into client
 * arguments, and a launch that fails is turned into readable text. The program's own session id is
 * cached in two atomics, so that a sweep can leave that session out.
 */
#include "WTSActions.Action.Base.h"

#include <QStringEncoder>

#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.HostNames.h"
#include "Common.OSError.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Winsock.h"
#include "Platform.Credentials.h"
#include "Platform.Errors.h"
#include "Platform.Security.h"
#include "Platform.Shell.h"
#include "Winapi.CredentialManager.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <exception>

namespace WTSActionBase
{

// Own session: the id in the low 32 bits, bit 32 set when it is known. Written at start-up only.
std::atomic<uint64_t> OwnSession{0};
// Tells "not read yet" from "read, but unknown", since OwnSession is 0 in both cases.
std::atomic<bool> OwnSessionRead{false};
// Keeps a known session 0 apart from an unknown one: a known id 5 is stored as 0x100000005, a
// known 0 as 0x100000000, an unknown id as 0.
constexpr uint64_t OwnSessionKnownBit = uint64_t(1) << 32;

bool IsSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Compared with names that MstscParamName has lower-cased, so entries must be lower case. They are
// accepted only without a value.
const QStringList AlwaysFlags{QStringLiteral("admin"),       QStringLiteral("f"),
                              QStringLiteral("fullscreen"),  QStringLiteral("public"),
                              QStringLiteral("multimon"),    QStringLiteral("restrictedadmin"),
                              QStringLiteral("remoteguard"), QStringLiteral("prompt")};
const QStringList ShadowFlags{QStringLiteral("control"), QStringLiteral("noconsentprompt")};

bool IsPositiveNumber(const QString& value)
{
    // The first character must be an ASCII digit: the conversion below would also take "+5" or
    // leading blanks, and isDigit alone accepts digits of other scripts. Overflow then fails
    // through ok, and "0" through the comparison.
    if (value.isEmpty() || !value.at(0).isDigit() || value.at(0).unicode() > '9')
        return false;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number > 0;
}

// Waits this long for a client that is not a connect: ending sooner means it failed.
constexpr uint32_t ClientEarlyExitMs = 2000;
// How long a connection's name look-up may take before the client gets the name itself.
constexpr int32_t ClientResolveMs = 5000;

// The client's exit codes for a connection that did not come about, and what they mean.
struct TClientExitReason
{
    int Code;
    const char* Text;
};
// The texts are translated when a failure is reported, not here. A code without a row gives no
// reason, and the message falls back to the exit code.
const TClientExitReason ClientExitReasons[] = {
    {1, LANG_TEXT("The server ended the connection")},
    {2, LANG_TEXT("The session was logged off")},
    {5, LANG_TEXT("Another connection replaced this one")},
    {7, LANG_TEXT("The server denied the connection")},
    {11, LANG_TEXT("The connection was closed by the user")},
    {128, LANG_TEXT("The client did not accept its parameters")},
    {131, LANG_TEXT("The connection failed")},
    {132, LANG_TEXT("Authentication failed")},
    {133, LANG_TEXT("The security negotiation with the server failed")},
    {134, LANG_TEXT("The logon failed")},
    {135, LANG_TEXT("The account is locked out")},
    {139, LANG_TEXT("The server name could not be looked up")},
    {140, LANG_TEXT("The server name was not found")},
    {141, LANG_TEXT("The server could not be reached")},
    {143, LANG_TEXT("The secure (TLS) connection to the server failed")},
    {145, LANG_TEXT("The connection was cancelled")},
    {147, LANG_TEXT("The connection to the server broke off")},
    {148, LANG_TEXT("The password has expired")},
    {149, LANG_TEXT("The password must be changed")},
    {151, LANG_TEXT("The account is disabled")},
    {154, LANG_TEXT("The user name or password is wrong")},
    {155, LANG_TEXT("Access was denied")},
    {157, LANG_TEXT("The account has expired")},
    {159, LANG_TEXT("No credentials were given")},
};

// The client's own words on why it failed: its connection error code when it names one, else its last
// error line; printable text only, at most 200 characters (it comes from another program).
QString ClientErrorDetail(const QString& output)
{
    QString found;
    QString lastError;
    for (const QString& line : output.split(u'\n'))
    {
        if (!line.contains(QStringLiteral("[ERROR]")) && !line.contains(QStringLiteral("[FATAL]")))
            continue;
        // The message starts after the log prefix: "[ERROR][x] - no route" gives "no route". A
        // line without that mark is kept whole.
        const qsizetype dash = line.indexOf(QStringLiteral("] - "));
        lastError = dash < 0 ? line : line.mid(dash + 4);
        static const QRegularExpression code(QStringLiteral("\\b(ERRCONNECT_[A-Z_]+|ERRINFO_[A-Z_]+)\\b"));
        // Later lines overwrite earlier ones, so the last code named in an error line wins.
        if (const QRegularExpressionMatch match = code.match(line); match.hasMatch())
            found = match.captured(1);
    }
    QString detail = found.isEmpty() ? lastError : found;
    // Control characters go first and the blanks at the ends next, so the limit of 200 counts text
    // that is really shown.
    detail.removeIf([](QChar c) { return !c.isPrint(); });
    return detail.trimmed().left(200);
}
} // namespace WTSActionBase

QString WTSActionCategory()
{
    return QStringLiteral("WTSAction");
}

QString TrAction(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// --- TWTSAction

TWTSAction::TWTSAction(const QString& serverName) : FServerName(serverName) {}

QString TWTSAction::Title() const
{
    return AuditActionCaption(Key());
}

TAuditTarget TWTSAction::Target() const
{
    return TAuditTarget::OfServer(FServerName);
}

// Knows only success and failure; the partial and nothing-to-do results come from
// ResultFromCounts.
TAuditResult TWTSAction::DoOutcome()
{
    return DoExecute() ? TAuditResult::arSucceeded : TAuditResult::arFailed;
}

TAuditResult TWTSAction::Execute()
{
    // Starts as failed, so the early return for a server that cannot be opened needs no assignment
    // of its own.
    TAuditResult result = TAuditResult::arFailed;
    try
    {
        if (NeedsServerHandle())
        {
            // FApi is set in this branch only, so an action that calls Sweep must answer true to
            // NeedsServerHandle.
            FApi = platform::WtsApi();
            const platform::WtsHandle handle = FApi->OpenServer(FServerName.toStdU16String());
            if (handle == 0)
            {
                LogError(WTSActionCategory(), TrAction("Couldn't connect to server %s. Action: %s. %s"),
                         {FServerName, Title(), LastErrorText()});
                return result;
            }
            FServerHandle = handle;
            // Closes the handle when DoOutcome returns and also when it throws; in that case the
            // handle is already closed and 0 when the catch block logs. It is declared after the
            // check above, so a handle of 0 is never closed.
            struct TCloser
            {
                TWTSAction& Action;
                ~TCloser()
                {
                    Action.FApi->CloseServer(Action.FServerHandle);
                    Action.FServerHandle = 0;
                }
            } closer{*this};
            result = DoOutcome();
        }
        else
        {
            result = DoOutcome();
        }
    }
    catch (const std::exception& e)
    {
        result = TAuditResult::arFailed;
        LogError(WTSActionCategory(), TrAction("Action failed on %s. Action: %s. %s"),
                 {FServerName, Title(), QString::fromUtf8(e.what())});
    }
    return result;
}

// Must run inside Execute, while FServerHandle is open. One failing session does not stop the
// others.
TAuditResult TWTSAction::Sweep(bool skipOwnSession, const TSessionFilter& filter, const TSessionOperation& operation)
{
    int32_t done = 0;
    int32_t failed = 0;
    const bool listed = ListEligibleSessions(
        *FApi, FServerHandle, FServerName, skipOwnSession,
        [&](const TSessionEntry& entry)
        {
            // An empty filter lets every listed session through. A session it turns down is
            // neither counted nor audited.
            if (filter && !filter(entry))
                return;
            const bool ok = operation(entry);
            if (ok)
                ++done;
            else
            {
                ++failed;
                // The error text is taken before the audit record is written, because calls made
                // for the record could replace the last error.
                LogError(WTSActionCategory(), TrAction("Couldn't complete \"%s\" for session %d on %s. %s"),
                         {Title(), int64_t(entry.SessionID), FServerName, LastErrorText()});
            }
            WriteAuditRecord(Key(), TAuditTarget::OfSession(FServerName, entry.SessionID, entry.UserName), ok, 0);
        });
    // The reason has been logged by ListEligibleSessions. Without this check an unreadable list
    // would count 0 and 0 and pass as nothing to do.
    if (!listed)
        return TAuditResult::arFailed;
    LogDebug(WTSActionCategory(), QStringLiteral("%s on %s: %d done, %d failed"), {Key(), FServerName, done, failed});
    return ResultFromCounts(done, failed);
}

// --- TSessionAction

TSessionAction::TSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName)
    : TWTSAction(serverName), FSessionID(sessionId), FUserName(userName)
{
}

TAuditTarget TSessionAction::Target() const
{
    return TAuditTarget::OfSession(FServerName, FSessionID, FUserName);
}

// --- Sessions

bool ListEligibleSessions(platform::IWtsApi& api, platform::WtsHandle server, const QString& serverName,
                          bool skipOwnSession, const std::function<void(const TSessionEntry&)>& callback)
{
    // The list is complete before the first callback and is not read again, so a callback may end
    // sessions without disturbing the loop, but a later entry may be gone by its turn.
    std::vector<platform::WtsSessionInfo1> sessions;
    if (!api.EnumerateSessionsEx(server, sessions))
    {
        LogError(WTSActionCategory(), TrAction("Couldn't list the sessions on %s. %s"), {serverName, LastErrorText()});
        return false;
    }
    for (const platform::WtsSessionInfo1& info : sessions)
    {
        // Leaves out session 0, which Windows keeps for services, listeners, and sessions nobody
        // is logged on to. Disconnected sessions with a user name remain eligible.
        if (info.SessionId == 0 || info.State == uint32_t(platform::WtsConnectState::Listen) || info.UserName.empty())
            continue;
        if (skipOwnSession && IsOwnSession(serverName, info.SessionId))
        {
            LogInfo(WTSActionCategory(),
                    TrAction("The session this program runs in was left out. Server: %s, SessionID: %d"),
                    {serverName, int64_t(info.SessionId)});
            continue;
        }
        callback(
            TSessionEntry::Create(info.SessionId, info.State, Utf16Text(info.SessionName), Utf16Text(info.UserName)));
    }
    // True means the list could be read, even if no session qualified and the callback never ran.
    return true;
}

void ReadOwnSession()
{
    auto security = platform::SecurityApi();
    uint32_t sessionId = 0;
    const bool known = security->ProcessIdToSessionId(security->GetCurrentProcessId(), sessionId);
    // Id and known bit go into one 64-bit store, so a reader cannot see one without the other.
    WTSActionBase::OwnSession = known ? (WTSActionBase::OwnSessionKnownBit | sessionId) : 0;
    // Set after the value: a thread that sees the flag also sees the id. Two threads arriving
    // together both read and store the id of the same process.
    WTSActionBase::OwnSessionRead = true;
}

bool IsOwnSession(const QString& serverName, uint32_t sessionId)
{
    if (!WTSActionBase::OwnSessionRead)
        ReadOwnSession();
    const uint64_t own = WTSActionBase::OwnSession;
    // Session ids are unique only within one server, so the host must match too. The cast drops
    // the known bit, 0x100000005 becoming 5, and the host name is looked at only when the id fits.
    return (own & WTSActionBase::OwnSessionKnownBit) != 0 && uint32_t(own) == sessionId && IsLocalHost(serverName);
}

// Answers false whenever the idle time cannot be told, so a session is not taken for idle on
// missing data.
bool IsSessionIdle(platform::IWtsApi& api, platform::WtsHandle server, uint32_t sessionId, int32_t minutes)
{
    platform::WtsInfo info;
    if (!api.QuerySessionInfo(server, sessionId, info))
        return false;
    const TDateTime lastInput = FileTimeToLocalDateTime(info.Times.LastInputTime);
    if (lastInput == 0)
        return false;
    const TDateTime now = Now();
    // The last input can lie ahead of this machine's time when the server's clock runs fast; that
    // counts as not idle.
    if (now < lastInput)
        return false;
    // Rounds down: 299999 ms are 4 minutes and miss a limit of 5, 300000 ms reach it.
    const int64_t wholeMinutes = MillisecondsBetween(now, lastInput) / 60000;
    return wholeMinutes >= minutes;
}

// 3 done and 1 failed is partly failed, 0 and 2 is failed, 4 and 0 is succeeded, 0 and 0 is
// nothing to do.
TAuditResult ResultFromCounts(int32_t done, int32_t failed)
{
    if (failed > 0)
        return done > 0 ? TAuditResult::arPartlyFailed : TAuditResult::arFailed;
    return done > 0 ? TAuditResult::arSucceeded : TAuditResult::arNothingToDo;
}

QString LastErrorText()
{
    // Call this directly after the failing call. The code is saved first because building the text
    // may itself change the last error.
    const uint32_t code = platform::GetLastError();
    if (code == 0)
        return QString();
    // The code is shown in hexadecimal, so 16 appears as 10.
    return Format(QStringLiteral("%s (%s: %x)"), {SystemErrorText(code), TrAction("Error code"), code});
}

// --- Client parameters

QStringList SplitCommandLine(const QString& text)
{
    QStringList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (true)
    {
        while (i < n && WTSActionBase::IsSeparator(text.at(i)))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        // Separators inside quotes do not split, and the quotes stay in the token: /g:"my gw" /f
        // gives two tokens. An unclosed quote runs to the end of the text.
        bool quoted = false;
        while (i < n && (quoted || !WTSActionBase::IsSeparator(text.at(i))))
        {
            if (text.at(i) == QLatin1Char('"'))
                quoted = !quoted;
            ++i;
        }
        tokens << text.mid(start, i - start);
    }
    return tokens;
}

// "/W:1920" gives "w". Text without a leading slash, a lone "/" and "/:5" give an empty name,
// which IsAllowedMstscOption refuses.
QString MstscParamName(const QString& token)
{
    if (token.size() <= 1 || !token.startsWith(QLatin1Char('/')))
        return QString();
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? token.mid(1) : token.mid(1, colon - 1);
    return name.toLower();
}

// name must be what MstscParamName returns for this same token. Options not listed are refused,
// among them /v, so extra parameters cannot change the target.
bool IsAllowedMstscOption(const QString& token, const QString& name, bool forShadow)
{
    if (name.isEmpty())
        return false;
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    if (colon >= 0)
    {
        const QString value = token.mid(colon + 1);
        if (name == QLatin1String("w") || name == QLatin1String("h"))
            return WTSActionBase::IsPositiveNumber(value);
        if (name == QLatin1String("g"))
        {
            QString unquoted = value;
            unquoted.remove(QLatin1Char('"'));
            // An odd number of quotes would swallow the parameters that follow when the merged
            // text is split again.
            return !unquoted.isEmpty() && value.count(QLatin1Char('"')) % 2 == 0;
        }
        // A flag with a value, such as "/admin:1", is refused as a whole instead of being cut down
        // to the flag.
        return false;
    }
    if (WTSActionBase::AlwaysFlags.contains(name))
        return true;
    return forShadow && WTSActionBase::ShadowFlags.contains(name);
}

// Returns only the accepted part of extra; base is not included and serves to find options already
// set. With base "/w:1024", extra "/f /w:800 /f" returns "/f" and reports the other two as
// ignored.
QString MergeMstscParams(const QString& extra, const QString& base, bool forShadow)
{
    QStringList present;
    for (const QString& token : SplitCommandLine(base))
        present << MstscParamName(token);
    QStringList accepted;
    QStringList rejected;
    for (const QString& token : SplitCommandLine(extra))
    {
        const QString name = MstscParamName(token);
        if (IsAllowedMstscOption(token, name, forShadow) && !present.contains(name))
        {
            // Recording the name at once makes the first of several equal options in extra win.
            present << name;
            accepted << token;
        }
        else
            rejected << token;
    }
    if (!rejected.isEmpty())
        LogWarning(WTSActionCategory(), TrAction("Ignored unknown mstsc parameters: %s"),
                   {rejected.join(QLatin1Char(' '))});
    return accepted.join(QLatin1Char(' '));
}

QString RemoteDesktopClientProgram()
{
    return QStringLiteral("xfreerdp");
}

// Translates the parameters one by one in their order. "/restrictedadmin /public /w:1280" becomes
// "/restricted-admin" and "/w:1280", while /public has no counterpart and is only logged.
QStringList ClientArgumentsOf(const QString& mstscParams)
{
    QStringList arguments;
    QStringList unmapped;
    for (const QString& token : SplitCommandLine(mstscParams))
    {
        const QString name = MstscParamName(token);
        const qsizetype colon = token.indexOf(QLatin1Char(':'));
        QString value = colon < 0 ? QString() : token.mid(colon + 1);
        value.remove(QLatin1Char('"')); // no shell in between: quotes only grouped the value
        if (name == QLatin1String("v"))
            arguments << QStringLiteral("/v:") + value;
        else if (name == QLatin1String("admin"))
            arguments << QStringLiteral("/admin");
        else if (name == QLatin1String("f") || name == QLatin1String("fullscreen"))
            arguments << QStringLiteral("/f");
        else if (name == QLatin1String("multimon"))
            arguments << QStringLiteral("/multimon");
        else if (name == QLatin1String("w") || name == QLatin1String("h") || name == QLatin1String("g"))
            arguments << QStringLiteral("/") + name + QStringLiteral(":") + value;
        else if (name == QLatin1String("restrictedadmin"))
            arguments << QStringLiteral("/restricted-admin");
        else
            unmapped << token;
    }
    if (!unmapped.isEmpty())
        LogWarning(WTSActionCategory(),
                   TrAction("The Remote Desktop client has no equivalent for these parameters: %s"),
                   {unmapped.join(QLatin1Char(' '))});
    return arguments;
}

bool IsLaunchableServerName(const QString& serverName)
{
    return IsValidHostNameOrAddress(serverName);
}

QStringList RemoteDesktopTargetArguments(const QString& serverName)
{
    if (serverName.isEmpty())
        return {};
    const QString target = QStringLiteral("/v:") + serverName;
    // An address needs no look-up and has no separate name to check the certificate against.
    if (IsIPAddress(serverName))
        return {target};
    // Blocks the calling thread for as long as the look-up takes, up to the 5000 ms limit.
    const QString address = ResolveHostToIPv4WithTimeout(serverName, WTSActionBase::ClientResolveMs);
    if (!IsValidIPv4(address))
        return {target}; // the client's own look-up then tells why
    // The client connects to the address, but the server's certificate is issued for the name, so
    // the name is passed along for the certificate check.
    return {QStringLiteral("/v:") + address, QStringLiteral("/cert:name:") + serverName};
}

QString RemoteDesktopClientFailure(int exitCode, const std::string& output)
{
    QString reason;
    for (const auto& [code, text] : WTSActionBase::ClientExitReasons)
        if (code == exitCode)
            reason = TLangChanger::T(QString::fromLatin1(text));
    const QString detail = WTSActionBase::ClientErrorDetail(QString::fromUtf8(output));
    // Part of every message. Code 131 without detail reads "The connection failed (xfreerdp exit
    // code 131)"; an unlisted code 200 with detail reads "xfreerdp exit code 200: " and the
    // detail.
    const QString exit = Format(QStringLiteral("%s exit code %d"), {RemoteDesktopClientProgram(), exitCode});
    if (reason.isEmpty())
        return detail.isEmpty() ? exit : exit + QStringLiteral(": ") + detail;
    return detail.isEmpty() ? Format(QStringLiteral("%s (%s)"), {reason, exit})
                            : Format(QStringLiteral("%s (%s: %s)"), {reason, exit, detail});
}

// error is written only when the answer is false. started is optional and tells a client that
// could not be started from one that started and ended early.
bool LaunchRemoteDesktopClient(const QStringList& arguments, QString standardInput, bool waitForIdle, QString& error,
                               bool* started)
{
    platform::ProgramLaunch launch;
    launch.Program = RemoteDesktopClientProgram().toStdString();
    // Each argument is passed on as its own item, so blanks in it need no quoting.
    for (const QString& argument : arguments)
        launch.Arguments.push_back(argument.toStdString());
    // The input may carry a password: it is encoded straight into the launch's buffer (no UTF-8 copy of
    // its own that would be freed unwiped), and every copy is overwritten once the client has it.
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace is an upper bound, so the buffer does not grow while encoding. It is cut to
    // the bytes really written afterwards; otherwise filler bytes would reach the client as input.
    launch.StandardInput.resize(size_t(encoder.requiredSpace(standardInput.size())));
    char* end = encoder.appendToBuffer(launch.StandardInput.data(), standardInput);
    launch.StandardInput.resize(size_t(end - launch.StandardInput.data()));
    WipeString(standardInput);
    const platform::ProgramLaunchResult result =
        platform::Shell()->StartProgram(launch, waitForIdle ? 0 : WTSActionBase::ClientEarlyExitMs);
    // Comes before the result is looked at, so the failure returns below also leave a wiped
    // buffer.
    platform::WipeText(launch.StandardInput);
    if (started)
        *started = result.Started;
    if (!result.Started)
    {
        // LastErrorText reads the last error, so the launch's own error code is put there first.
        platform::SetLastError(result.Error);
        error = LastErrorText();
        return false;
    }
    // An exit seen during the wait counts as a failure even with code 0, which has no listed
    // reason and is reported as the bare exit code.
    if (result.Exited)
    {
        error = RemoteDesktopClientFailure(result.ExitCode, result.Output);
        return false;
    }
    // The client was started and was not seen to end; whether its connection came about is not
    // known here.
    return true;
}
