/*
 * Writes one log record per administrative action, naming the operator, the target, the outcome
 * and the duration. WriteAuditRecord states these twice: as data fields with fixed words for the
 * result, and as a sentence that goes through the translator. The factory functions of
 * TAuditTarget set its Kind, which decides both the extra data fields and the wording of the
 * target. The operator name is looked up on first use and kept under a mutex, and
 * SetAuditOperatorName can replace it.
 */
#include "Logging.Audit.h"

#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace LoggingAudit
{
struct TActionCaption
{
    const char16_t* Key;
    const char16_t* Caption;
};

// Key is matched exactly against the action key. An action without an entry is still recorded,
// with its key standing in for the caption.
constexpr TActionCaption ActionCaptions[] = {
    {u"end-task", LANG_TEXT(u"End task")},
    {u"disconnect-session", LANG_TEXT(u"Disconnect session")},
    {u"reset-session", LANG_TEXT(u"Reset session")},
    {u"send-message-session", LANG_TEXT(u"Send message to session")},
    {u"shadow-session", LANG_TEXT(u"Shadow session")},
    {u"connect-session", LANG_TEXT(u"Connect to session")},
    {u"logoff-user", LANG_TEXT(u"Log off user")},
    {u"disconnect-user", LANG_TEXT(u"Disconnect user")},
    {u"reset-user", LANG_TEXT(u"Reset user session")},
    {u"send-message-user", LANG_TEXT(u"Send message to user")},
    {u"shadow-user", LANG_TEXT(u"Shadow user")},
    {u"connect-user", LANG_TEXT(u"Connect to user")},
    {u"restart-server", LANG_TEXT(u"Restart server")},
    {u"shutdown-server", LANG_TEXT(u"Shut down server")},
    {u"logoff-users", LANG_TEXT(u"Log off users")},
    {u"send-message-all", LANG_TEXT(u"Send message to all users")},
    {u"disconnect-all", LANG_TEXT(u"Disconnect all users")},
    {u"logoff-disconnected", LANG_TEXT(u"Log off disconnected users")},
    {u"logoff-idle", LANG_TEXT(u"Log off idle users")},
    {u"disconnect-idle", LANG_TEXT(u"Disconnect idle users")},
    {u"remote-desktop", LANG_TEXT(u"Connect with Remote Desktop")},
    {u"enable-rdp", LANG_TEXT(u"Enable Remote Desktop")},
    {u"disable-rdp", LANG_TEXT(u"Disable Remote Desktop")},
    {u"delete-profile", LANG_TEXT(u"Delete user profile")},
    {u"set-remote-control", LANG_TEXT(u"Set remote control level")},
    {u"run-command", LANG_TEXT(u"Run command")},
};

// The account of the process's effective user from the user database, growing the buffer once
// when the system asks for more room.
QString PasswordDatabaseName()
{
    // sysconf gives -1 when the system states no limit; the buffer then starts at 1024 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 1024);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer grows fourfold, for example from 1024 to 4096 bytes. A second ERANGE ends the
        // loop and yields an empty name.
        if (error == ERANGE)
        {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        // getpwuid_r also returns 0 when the user has no entry, so found has to be tested as well.
        // The name points into buffer and is copied before that is freed.
        if (error == 0 && found && found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        break;
    }
    return QString();
}

// The login name of the session, when the user database knows no name for the process.
QString SessionLoginName()
{
    char name[257] = {};
    if (getlogin_r(name, sizeof(name)) == 0)
        return QString::fromLocal8Bit(name);
    return QString();
}

// The result is empty when both sources fail.
QString ReadOperatorName()
{
    const QString name = PasswordDatabaseName();
    return name.isEmpty() ? SessionLoginName() : name;
}

std::mutex OperatorLock;
// No value means not looked up yet; an empty string is a finished lookup that found nothing and is
// not repeated.
std::optional<QString> Operator;
} // namespace LoggingAudit

TAuditTarget TAuditTarget::OfServer(const QString& server, const QString& detail)
{
    TAuditTarget target;
    target.Kind = TAuditTargetKind::atServer;
    target.Server = server;
    target.Detail = detail;
    return target;
}

TAuditTarget TAuditTarget::OfSession(const QString& server, uint32_t sessionId, const QString& userName)
{
    TAuditTarget target;
    target.Kind = TAuditTargetKind::atSession;
    target.Server = server;
    target.ID = sessionId;
    target.Name = userName;
    return target;
}

TAuditTarget TAuditTarget::OfProcess(const QString& server, uint32_t processId, const QString& processName)
{
    TAuditTarget target;
    target.Kind = TAuditTargetKind::atProcess;
    target.Server = server;
    target.ID = processId;
    target.Name = processName;
    return target;
}

// The owner goes into Name, and ID keeps its default because a profile record does not use it.
TAuditTarget TAuditTarget::OfProfile(const QString& server, const QString& owner)
{
    TAuditTarget target;
    target.Kind = TAuditTargetKind::atProfile;
    target.Server = server;
    target.Name = owner;
    return target;
}

QString TAuditTarget::ToText() const
{
    return ToLangText().Text();
}

// For session 3 of "anna" on "srv1" this gives "anna (session 3) on srv1", and without a name
// "Session 3 on srv1". The argument order differs between the two forms.
TLangText TAuditTarget::ToLangText() const
{
    TLangText text;
    switch (Kind)
    {
    case TAuditTargetKind::atSession:
        text = Name.isEmpty() ? TLangText("Session %d on %s", {ID, Server})
                              : TLangText("%s (session %d) on %s", {Name, ID, Server});
        break;
    case TAuditTargetKind::atProcess:
        text = Name.isEmpty() ? TLangText("PID %d on %s", {ID, Server})
                              : TLangText("%s (PID %d) on %s", {Name, ID, Server});
        break;
    case TAuditTargetKind::atProfile:
        text = TLangText("Profile of %s on %s", {Name, Server});
        break;
    default:
        text = TLangText::Plain(Server);
        break;
    }
    // The text built so far goes in as an argument, not as part of the format, so a "%" in a name
    // or in the detail is not read as a placeholder.
    if (!Detail.isEmpty())
        text = TLangText::Plain(QStringLiteral("%s (%s)"), {text, Detail});
    return text;
}

// These words fill the "result" field and do not pass through the translator, so they stay the
// same in every interface language. A value outside the listed cases reads as "failed".
QString AuditResultWord(TAuditResult result)
{
    switch (result)
    {
    case TAuditResult::arSucceeded:
        return QStringLiteral("succeeded");
    case TAuditResult::arPartlyFailed:
        return QStringLiteral("partly-failed");
    case TAuditResult::arNothingToDo:
        return QStringLiteral("nothing-to-do");
    default:
        return QStringLiteral("failed");
    }
}

QString AuditActionCaption(const QString& actionKey)
{
    return AuditActionCaptionText(actionKey).Text();
}

TLangText AuditActionCaptionText(const QString& actionKey)
{
    for (const auto& entry : LoggingAudit::ActionCaptions)
        if (actionKey == QStringView(entry.Key))
            return TLangText(Utf16Text(entry.Caption));
    return TLangText::Plain(actionKey);
}

// The lock is held during the first lookup, so a second thread waits for the result instead of
// looking it up again. The caller gets its own copy.
QString AuditOperatorName()
{
    std::lock_guard guard(LoggingAudit::OperatorLock);
    if (!LoggingAudit::Operator)
        LoggingAudit::Operator = LoggingAudit::ReadOperatorName();
    return *LoggingAudit::Operator;
}

QString SetAuditOperatorName(const QString& name)
{
    std::lock_guard guard(LoggingAudit::OperatorLock);
    // Without a cached name the real one is read, so the caller can hand the returned value back
    // later to restore it. ReadOperatorName is called directly because AuditOperatorName would
    // lock the same non-recursive mutex again.
    QString previous = LoggingAudit::Operator ? *LoggingAudit::Operator : LoggingAudit::ReadOperatorName();
    LoggingAudit::Operator = name;
    return previous;
}

void WriteAuditRecord(const QString& actionKey, const TAuditTarget& target, TAuditResult result, int32_t durationMs)
{
    // Read once, so that the data field and the sentence name the same operator even if it is
    // replaced meanwhile.
    const QString operatorName = AuditOperatorName();
    TLogData data{{QStringLiteral("operator"), operatorName},
                  {QStringLiteral("action"), actionKey},
                  {QStringLiteral("server"), target.Server},
                  {QStringLiteral("result"), AuditResultWord(result)},
                  {QStringLiteral("duration_ms"), QString::number(durationMs)}};
    // Adds the fields that only this kind of target has. A session without a user name still gets
    // its "user" field, left empty, while a server target needs nothing beyond the "server" field
    // above.
    switch (target.Kind)
    {
    case TAuditTargetKind::atSession:
        data.append({QStringLiteral("session_id"), QString::number(target.ID)});
        data.append({QStringLiteral("user"), target.Name});
        break;
    case TAuditTargetKind::atProcess:
        data.append({QStringLiteral("pid"), QString::number(target.ID)});
        data.append({QStringLiteral("process"), target.Name});
        break;
    case TAuditTargetKind::atProfile:
        data.append({QStringLiteral("profile"), target.Name});
        break;
    default:
        break;
    }
    if (!target.Detail.isEmpty())
        data.append({QStringLiteral("detail"), target.Detail});

    QString sentence;
    TLogLevel level;
    // Partial and complete failures are logged as warnings, the other two outcomes as information.
    // Each sentence takes the same three arguments in the same order (action, operator, target),
    // so the single call below serves them all; a new sentence must keep to that.
    switch (result)
    {
    case TAuditResult::arSucceeded:
        sentence = LANG_TEXT(QStringLiteral("Action succeeded: %s. Operator: %s, Target: %s"));
        level = TLogLevel::llInfo;
        break;
    case TAuditResult::arPartlyFailed:
        sentence = LANG_TEXT(QStringLiteral("Action partly failed: %s. Operator: %s, Target: %s"));
        level = TLogLevel::llWarning;
        break;
    case TAuditResult::arNothingToDo:
        sentence = LANG_TEXT(QStringLiteral("Action found nothing to do: %s. Operator: %s, Target: %s"));
        level = TLogLevel::llInfo;
        break;
    default:
        sentence = LANG_TEXT(QStringLiteral("Action failed: %s. Operator: %s, Target: %s"));
        level = TLogLevel::llWarning;
        break;
    }
    // The texts go in as arguments, so a "%" in a server name, user or detail is written as it is.
    LogWithData(level, QStringLiteral("Audit"), TLangChanger::T(sentence), data,
                {AuditActionCaption(actionKey), operatorName, target.ToText()});
}

// Covers plain success or failure only; a partly failed action or one that found nothing to do has
// to use the overload with TAuditResult.
void WriteAuditRecord(const QString& actionKey, const TAuditTarget& target, bool succeeded, int32_t durationMs)
{
    WriteAuditRecord(actionKey, target, succeeded ? TAuditResult::arSucceeded : TAuditResult::arFailed, durationMs);
}
