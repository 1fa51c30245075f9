/*
 * Carries out operations on one session through the shared API object or, for a connect, through
 * the Remote Desktop client. A connect stores a temporary credential for the server: Take first
 * saves what was stored before, then the credential is written and the client launched, then
 * Release is called. TCredentialRestores counts overlapping connects per target and puts the saved
 * credential back when the last one has released, at once or from a timer thread. FLock guards its
 * pending entries and timers, and each successful Take needs one Release.
 */
#include "WTSActions.Action.Session.h"

#include <algorithm>

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"

#include <QList>

namespace WTSActionSession
{

// How long the temporary credential stays after the client started.
constexpr uint32_t RestoreDelayMs = 15000;
} // namespace WTSActionSession

// --- Single-session calls

bool TDisconnectSessionAction::DoExecute()
{
    if (Api().DisconnectSession(ServerHandle(), FSessionID, false))
    {
        // Names and ids go in as arguments, so a % in a user name stays out of the format string.
        // The id is widened to int64_t, which holds every uint32_t value.
        LogInfo(WTSActionCategory(), TrAction("Session disconnected on %s. Action: %s, User: %s, SessionID: %d"),
                {FServerName, Title(), FUserName, int64_t(FSessionID)});
        return true;
    }
    LogError(WTSActionCategory(),
             TrAction("Couldn't disconnect session on %s. Action: %s, User: %s, SessionID: %d. %s"),
             {FServerName, Title(), FUserName, int64_t(FSessionID), LastErrorText()});
    return false;
}

// Ends the session through LogoffSession, where a disconnect would leave its programs running.
bool TResetSessionAction::DoExecute()
{
    if (Api().LogoffSession(ServerHandle(), FSessionID, false))
    {
        LogInfo(WTSActionCategory(), TrAction("Session reset on %s. Action: %s, User: %s, SessionID: %d"),
                {FServerName, Title(), FUserName, int64_t(FSessionID)});
        return true;
    }
    LogError(WTSActionCategory(), TrAction("Couldn't reset session on %s. Action: %s, User: %s, SessionID: %d. %s"),
             {FServerName, Title(), FUserName, int64_t(FSessionID), LastErrorText()});
    return false;
}

TSendMessageToSessionAction::TSendMessageToSessionAction(const QString& serverName, uint32_t sessionId,
                                                         const QString& userName, const TMessageParams& message)
    : TSessionAction(serverName, sessionId, userName), FMessage(message)
{
}

bool TSendMessageToSessionAction::DoExecute()
{
    // The call needs a place for the answer, but nothing here reads it: a true result says nothing
    // about what the user chose.
    uint32_t response = 0;
    const bool sent = Api().SendMessage(
        ServerHandle(), FSessionID, FMessage.Title.toStdU16String(), MessageTextForSession(FMessage.Text),
        MsgTypeToMessageBoxStyle(FMessage.MessageType), uint32_t(FMessage.Timeout), response, false);
    if (!sent)
    {
        LogError(WTSActionCategory(), TrAction("Couldn't send message on %s. Action: %s. %s"),
                 {FServerName, Title(), LastErrorText()});
        return false;
    }
    // Without a user name the record gets a text of its own, so no empty User field appears.
    if (!FUserName.isEmpty())
        LogInfo(WTSActionCategory(), TrAction("Message sent to user on %s. Action: %s, User: %s, SessionID: %d"),
                {FServerName, Title(), FUserName, int64_t(FSessionID)});
    else
        LogInfo(WTSActionCategory(), TrAction("Message sent on %s. Action: %s, SessionID: %d"),
                {FServerName, Title(), int64_t(FSessionID)});
    return true;
}

// --- Shadow

TShadowSessionAction::TShadowSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName,
                                           const TShadowParams& params)
    : TSessionAction(serverName, sessionId, userName), FParams(params)
{
}

// Session 3 on SRV1 with control and without the consent prompt gives "/shadow:3 /v:SRV1 /control
// /noConsentPrompt", followed by the extra parameters if there are some. View mode adds no switch.
QString TShadowSessionAction::ShadowArguments() const
{
    QString arguments = Format(QStringLiteral("/shadow:%d /v:%s"), {int64_t(FSessionID), FServerName});
    if (FParams.Mode == TShadowMode::smControl)
        arguments += QStringLiteral(" /control");
    if (!FParams.ConsentPrompt)
        arguments += QStringLiteral(" /noConsentPrompt");
    const QString extra = MergeMstscParams(FParams.ExtraParams, arguments, true);
    if (!extra.isEmpty())
        arguments += QLatin1Char(' ') + extra;
    return arguments;
}

bool TShadowSessionAction::DoExecute()
{
    // No API call failed here, so the last %s takes a fixed explanation in place of
    // LastErrorText().
    LogError(WTSActionCategory(), TrAction("Couldn't start shadow on %s. Action: %s, SessionID: %d. %s"),
             {FServerName, Title(), int64_t(FSessionID),
              TrAction("The Remote Desktop client on this system cannot shadow another session.")});
    return false;
}

// --- Connect

TConnectToSessionAction::TConnectToSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName,
                                                 const TConnectParams& params)
    : TSessionAction(serverName, sessionId, userName), FParams(params)
{
}

// DoExecute wipes the password after a launch attempt; this covers its earlier returns and an
// action that was not run.
TConnectToSessionAction::~TConnectToSessionAction()
{
    WipeString(FParams.Password);
}

bool TConnectToSessionAction::DoExecute()
{
    // Checked before a credential is touched, so a refused name leaves nothing to undo.
    if (!IsLaunchableServerName(FServerName))
    {
        LogError(WTSActionCategory(),
                 TrAction("Couldn't connect to user on %s. Action: %s, User: %s, SessionID: %d. %s"),
                 {FServerName, Title(), FUserName, int64_t(FSessionID),
                  TrAction("The server name is not a valid host name.")});
        return false;
    }
    // A NUL would end the client's "/u:" argument early and a line break forge a second input line: a
    // user name with control characters never reaches the client.
    if (std::any_of(FUserName.cbegin(), FUserName.cend(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
    {
        LogError(WTSActionCategory(),
                 TrAction("Couldn't connect to user on %s. Action: %s, User: %s, SessionID: %d. %s"),
                 {FServerName, Title(), FUserName, int64_t(FSessionID),
                  TrAction("The user name contains control characters.")});
        return false;
    }
    QString display = FParams.UseMultimon ? QStringLiteral("/multimon") : QString();
    const QString extra =
        MergeMstscParams(FParams.ExtraParams, QStringLiteral("/v:") + FServerName + QLatin1Char(' ') + display, false);
    // Without /multimon, display is empty and the joined text would start with a space; trimmed()
    // drops it.
    if (!extra.isEmpty())
        display = QString(display + QLatin1Char(' ') + extra).trimmed();

    const QString target = RemoteDesktopCredentialTarget(FServerName);
    // Take has to come before the write below: later it would read the temporary credential as the
    // user's own. From here on each way out calls Release once, or the target would stay pending
    // until Close.
    if (!CredentialRestores().Take(target))
        return false;
    if (!WriteGenericCredential(target, FUserName, FParams.Password, TCredentialPersistence::cpSession))
    {
        // Logged before Release, whose restore makes system calls that could replace the error
        // reported here.
        LogError(WTSActionCategory(), TrAction("Couldn't store the credential for %s. Action: %s, User: %s. %s"),
                 {FServerName, Title(), FUserName, LastErrorText()});
        CredentialRestores().Release(target, 0);
        return false;
    }
    QStringList arguments = RemoteDesktopTargetArguments(FServerName);
    arguments << ClientArgumentsOf(display);
    arguments << QStringLiteral("/u:") + FUserName << QStringLiteral("/from-stdin");
    QString error;
    // The client reads the password from its standard input, never from its command line.
    QString input;
    // Room for the password and the line break, so the appends don't reallocate and leave a copy
    // of the password in freed memory.
    input.reserve(FParams.Password.size() + 1);
    input.append(FParams.Password).append(QLatin1Char('\n'));
    const bool launched = LaunchRemoteDesktopClient(arguments, std::move(input), true, error);
    WipeString(FParams.Password);
    // A client that has just started may still need the stored credential, so success delays the
    // restore. A failed launch asks for no delay, though an overlapping connect can still hold the
    // restore back.
    CredentialRestores().Release(target, launched ? WTSActionSession::RestoreDelayMs : 0);
    if (launched)
    {
        LogInfo(WTSActionCategory(), TrAction("Connected to user on %s. Action: %s, User: %s, SessionID: %d"),
                {FServerName, Title(), FUserName, int64_t(FSessionID)});
        return true;
    }
    LogError(WTSActionCategory(), TrAction("Couldn't connect to user on %s. Action: %s, User: %s, SessionID: %d. %s"),
             {FServerName, Title(), FUserName, int64_t(FSessionID), error});
    return false;
}

QString RemoteDesktopCredentialTarget(const QString& serverName)
{
    return QStringLiteral("TERMSRV/") + serverName;
}

// --- TCredentialRestores

TCredentialRestores::TCredentialRestores() : FSignal(TClockSignal::Create()) {}

// Close also joins the timer thread; destroying a std::thread that is still joinable would end the
// program.
TCredentialRestores::~TCredentialRestores()
{
    Close();
}

// The first Take saves the target's credential. Later ones find the entry and raise InFlight
// without reading again, because the store may hold the temporary credential by then. Keys are in
// lower case, so SRV1 and srv1 share one entry.
bool TCredentialRestores::Take(const QString& target)
{
    std::lock_guard guard(FLock);
    if (FClosed)
        return false;
    const QString key = target.toLower();
    auto found = FPending.find(key);
    if (found == FPending.end())
    {
        TPendingCredential pending;
        pending.Target = target;
        // False here makes RestoreNow delete the temporary credential instead of writing an old
        // one back.
        pending.HadSaved = ReadCredential(target, pending.Saved, 1);
        found = FPending.insert(key, pending);
        pending.Saved.SecureClear();
    }
    ++found->InFlight;
    found->TimerId = 0; // a restore armed earlier finds itself stale when it fires
    return true;
}

// Gives back one Take. The longest delay among overlapping connects wins: if one releases with
// 15000 and the last with 0, the restore waits 15000 ms from the last release.
void TCredentialRestores::Release(const QString& target, uint32_t delayMs)
{
    std::lock_guard guard(FLock);
    const QString key = target.toLower();
    auto found = FPending.find(key);
    if (FClosed || found == FPending.end())
        return;
    --found->InFlight;
    found->DelayMs = std::max(found->DelayMs, delayMs);
    if (found->InFlight > 0)
        return;
    if (found->DelayMs != 0)
    {
        // Ids start at 1, so 0 stays free for "no armed restore", and a timer from an earlier
        // round doesn't match a newer one.
        const uint64_t id = FNextTimerId++;
        FTimers.emplace(TickCount() + found->DelayMs, TRestoreTimer{key, id});
        found->TimerId = id;
        found->DelayMs = 0;
        if (!FTimerThread.joinable())
            FTimerThread = std::thread([this] { RunTimers(); });
        // Wakes the thread, which may be asleep until a later deadline or without one.
        FSignal->Notify();
        return;
    }
    RestoreNow(key);
}

// FLock must be held; Release, TimerFired and Close all hold it.
void TCredentialRestores::RestoreNow(const QString& key)
{
    auto found = FPending.find(key);
    if (found == FPending.end())
        return;
    // If nothing was stored before, a credential that is already gone counts as restored.
    // GetLastError is asked straight after the failed delete, before another call can change it.
    bool restored;
    if (found->HadSaved)
        restored = WriteCredential(found->Saved);
    else
        restored = DeleteCredential(found->Target, 1) || platform::GetLastError() == platform::ERROR_NOT_FOUND;
    if (!restored)
        LogWarning(WTSActionCategory(), TrAction("Couldn't put back the Remote Desktop credential for %s. %s"),
                   {found->Target, LastErrorText()});
    found->Saved.SecureClear();
    FPending.erase(found);
}

// Take doesn't remove an armed timer, so the id decides. A connect released at 0 s arms id 1 for
// 15 s; a second Take at 5 s sets TimerId to 0; at 15 s timer 1 finds no match and the target
// stays pending.
void TCredentialRestores::TimerFired(const TRestoreTimer& timer)
{
    if (FClosed)
        return;
    auto found = FPending.find(timer.Target);
    if (found != FPending.end() && found->TimerId == timer.Id)
        RestoreNow(timer.Target);
}

void TCredentialRestores::RunTimers()
{
    std::unique_lock lock(FLock);
    while (!FStopTimers)
    {
        const uint64_t now = TickCount();
        while (!FTimers.empty() && FTimers.begin()->first <= now)
        {
            // Copied, because the erase destroys the element.
            const TRestoreTimer timer = FTimers.begin()->second;
            FTimers.erase(FTimers.begin());
            TimerFired(timer);
        }
        const uint64_t deadline = FTimers.empty() ? NoClockDeadline : FTimers.begin()->first;
        // Read under the lock: a Release that adds an earlier timer between the unlock and the
        // wait changes the generation, so the wait returns instead of sleeping until the old
        // deadline.
        const uint64_t seen = FSignal->Generation();
        lock.unlock();
        FSignal->WaitForChange(
            seen, [this] { return FStopTimers.load(); }, deadline);
        lock.lock();
    }
}

void TCredentialRestores::Close()
{
    {
        std::lock_guard guard(FLock);
        if (!FClosed)
        {
            FClosed = true;
            // A list of its own, because RestoreNow erases from FPending during the loop.
            const QList<QString> keys = FPending.keys();
            for (const QString& key : keys)
                RestoreNow(key);
            FTimers.clear();
        }
        FStopTimers = true;
    }
    FSignal->WakeAll();
    // Done outside the lock: RunTimers needs FLock to leave its loop, so a join under it would
    // hang. The id check keeps the thread from joining itself.
    if (FTimerThread.joinable() && FTimerThread.get_id() != std::this_thread::get_id())
        FTimerThread.join();
}

int TCredentialRestores::PendingCount() const
{
    std::lock_guard guard(FLock);
    return int(FPending.size());
}

TCredentialRestores& CredentialRestores()
{
    static TCredentialRestores restores;
    return restores;
}
