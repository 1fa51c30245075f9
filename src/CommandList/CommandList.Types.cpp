/*
 * Converts the tool enumerations between ordinal, stored key and translated caption, and builds,
 * merges, checks and serialises the row values a tool runs for. Three enumerations share the
 * templates in CommandTypesDetail, where a table row's index is the enumerator's value, so table
 * order and enum order must change together. Unrecognised text or ordinals fall back to the zero
 * enumerator instead of failing. The parameter list and JSON carry six context fields, while
 * IsEmpty, Merge and ToString cover all twelve, so a new field has to be added to those by hand.
 */
#include "CommandList.Types.h"

#include "Common.AsciiText.h"
#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"
#include "Serializers.JsonDocument.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <array>

namespace CommandTypesDetail
{
// Key is the stored form that IndexOfKey compares; Caption is the source text, translated when a
// caption is asked for, not when the table is built.
struct TEnumText
{
    const char* Key;
    const char* Caption;
};

// The first row doubles as the default: text such as "server" matches no key and reads back as
// computer.
constexpr std::array<TEnumText, 3> LevelTexts{
    {{"computer", LANG_TEXT("Computer")}, {"session", LANG_TEXT("Session")}, {"process", LANG_TEXT("Process")}}};
constexpr std::array<TEnumText, 3> MultiTargetTexts{{{"ask", LANG_TEXT("Ask each time")},
                                                     {"all", LANG_TEXT("Run for every selected row")},
                                                     {"focused", LANG_TEXT("Run for the focused row only")}}};
// Rows follow TShellOperation: soPrint is 2, so "print" must stay third.
constexpr std::array<TEnumText, 5> OperationTexts{{{"open", LANG_TEXT("Open")},
                                                   {"runas", LANG_TEXT("Run as Administrator")},
                                                   {"print", LANG_TEXT("Print")},
                                                   {"explore", LANG_TEXT("Explore")},
                                                   {"edit", LANG_TEXT("Edit")}}};

// Ignores ASCII case, so "RunAs" in OperationTexts gives 1. Unknown or empty text gives 0, which a
// caller cannot tell from a stored first key.
template <size_t N> int IndexOfKey(const std::array<TEnumText, N>& texts, const QString& text)
{
    for (size_t i = 0; i < N; ++i)
        if (SameTextAscii(text, QString::fromLatin1(texts[i].Key)))
            return int(i);
    return 0;
}

// Keeps table lookups and enum casts within the table: with N = 3, ordinal 2 stays 2, while 3 and
// -1 become 0.
template <size_t N> int InRange(int ordinal)
{
    return ordinal >= 0 && ordinal < int(N) ? ordinal : 0;
}

template <size_t N> QString Key(const std::array<TEnumText, N>& texts, int ordinal)
{
    return QString::fromLatin1(texts[size_t(InRange<N>(ordinal))].Key);
}

template <size_t N> QString Caption(const std::array<TEnumText, N>& texts, int ordinal)
{
    return TLangChanger::T(QString::fromLatin1(texts[size_t(InRange<N>(ordinal))].Caption));
}

// These select an internal command instead of standing for a row value, so they are not in
// KnownPlaceholders; ValidatePlaceholders accepts them separately.
const QString ShutdownMarker = QStringLiteral("%shutdown%");
const QString SendMessageMarker = QStringLiteral("%send_message%");

// Only the first six fields have a parameter and JSON form.
const std::array<const char*, 6> ParamKeys{"%computer_name%", "%computer_ip%", "%user_name%",
                                           "%user_password%", "%path%",        "%session_id%"};
} // namespace CommandTypesDetail

using namespace CommandTypesDetail;

TCommandLevel CommandLevel::FromText(const QString& text)
{
    return TCommandLevel(IndexOfKey(LevelTexts, text));
}
QString CommandLevel::ToText(TCommandLevel value)
{
    return Key(LevelTexts, int(value));
}
QString CommandLevel::Caption(TCommandLevel value)
{
    return CommandTypesDetail::Caption(LevelTexts, int(value));
}
TCommandLevel CommandLevel::FromOrdinal(int ordinal)
{
    return TCommandLevel(InRange<LevelTexts.size()>(ordinal));
}

TCommandMultiTarget CommandMultiTarget::FromText(const QString& text)
{
    return TCommandMultiTarget(IndexOfKey(MultiTargetTexts, text));
}
QString CommandMultiTarget::ToText(TCommandMultiTarget value)
{
    return Key(MultiTargetTexts, int(value));
}
QString CommandMultiTarget::Caption(TCommandMultiTarget value)
{
    return CommandTypesDetail::Caption(MultiTargetTexts, int(value));
}
TCommandMultiTarget CommandMultiTarget::FromOrdinal(int ordinal)
{
    return TCommandMultiTarget(InRange<MultiTargetTexts.size()>(ordinal));
}

TShellOperation ShellOperation::FromText(const QString& text)
{
    return TShellOperation(IndexOfKey(OperationTexts, text));
}
QString ShellOperation::ToVerb(TShellOperation value)
{
    return Key(OperationTexts, int(value));
}
QString ShellOperation::Caption(TShellOperation value)
{
    return CommandTypesDetail::Caption(OperationTexts, int(value));
}
TShellOperation ShellOperation::FromOrdinal(int ordinal)
{
    return TShellOperation(InRange<OperationTexts.size()>(ordinal));
}

// Compares the whole text, so a marker with anything around it, such as "%shutdown% /r", is
// ictNone.
TInternalCommandType InternalCommandType::FromFileName(const QString& text)
{
    if (SameTextAscii(text, ShutdownMarker))
        return TInternalCommandType::ictShutdown;
    if (SameTextAscii(text, SendMessageMarker))
        return TInternalCommandType::ictSendMessage;
    return TInternalCommandType::ictNone;
}
QString InternalCommandType::ToFileName(TInternalCommandType value)
{
    switch (value)
    {
    case TInternalCommandType::ictShutdown:
        return ShutdownMarker;
    case TInternalCommandType::ictSendMessage:
        return SendMessageMarker;
    // ictNone has no marker: "notepad.exe" converted to a type and back gives an empty string, so
    // a caller has to keep the file name itself.
    default:
        return {};
    }
}
TInternalCommandType InternalCommandType::FromOrdinal(int ordinal)
{
    // The upper bound is written out, not taken from a table size; a new enumerator needs it
    // raised, or its ordinal reads back as ictNone.
    return ordinal >= 0 && ordinal <= 2 ? TInternalCommandType(ordinal) : TInternalCommandType::ictNone;
}

const QStringList& KnownPlaceholders()
{
    // Built on the first call and shared afterwards. The order differs from ParamKeys, with
    // %session_id% before %path% here, so the two lists cannot be indexed alike.
    static const QStringList placeholders{QStringLiteral("%computer_name%"), QStringLiteral("%computer_ip%"),
                                          QStringLiteral("%user_name%"),     QStringLiteral("%user_password%"),
                                          QStringLiteral("%session_id%"),    QStringLiteral("%path%"),
                                          QStringLiteral("%session_user%"),  QStringLiteral("%session_domain%"),
                                          QStringLiteral("%client_name%"),   QStringLiteral("%client_ip%"),
                                          QStringLiteral("%pid%"),           QStringLiteral("%process_name%")};
    return placeholders;
}

TCommandContext TCommandContext::Create(const QString& computerName)
{
    TCommandContext context;
    context.ComputerName = computerName;
    return context;
}

TCommandContext TCommandContext::Create(const QString& computerName, const QString& userName, const QString& password)
{
    TCommandContext context = Create(computerName);
    context.UserName = userName;
    context.UserPassword = password;
    return context;
}

TCommandContext TCommandContext::CreateForSession(const QString& serverName, uint32_t sessionID)
{
    TCommandContext context = Create(serverName);
    context.SessionID = sessionID;
    return context;
}

bool TCommandContext::IsEmpty() const
{
    return ComputerName.isEmpty() && ComputerIP.isEmpty() && UserName.isEmpty() && UserPassword.isEmpty() &&
           Path.isEmpty() && SessionID == 0 && SessionUser.isEmpty() && SessionDomain.isEmpty() &&
           ClientName.isEmpty() && ClientIP.isEmpty() && ProcessID == 0 && ProcessName.isEmpty();
}

bool TCommandContext::Validate(QString& error) const
{
    // The result is read from error, so text left in it by the caller would otherwise make a valid
    // context fail.
    error.clear();
    // An address alone is enough as a target. One message at most is reported, the missing target
    // taking precedence over a password without a user name.
    if (ComputerName.isEmpty() && ComputerIP.isEmpty())
        error = TLangChanger::T(QStringLiteral("Target computer is not specified"));
    else if (!UserPassword.isEmpty() && UserName.isEmpty())
        error = TLangChanger::T(QStringLiteral("Username is required when password is specified"));
    return error.isEmpty();
}

TCommandContext TCommandContext::Merge(const TCommandContext& other) const
{
    TCommandContext result = *this;
    // Empty or zero in other means "not set", so a merge cannot clear a field: an other holding
    // just a user name replaces the name and keeps the password already here.
    const auto take = [](QString& field, const QString& value)
    {
        if (!value.isEmpty())
            field = value;
    };
    take(result.ComputerName, other.ComputerName);
    take(result.ComputerIP, other.ComputerIP);
    take(result.UserName, other.UserName);
    take(result.UserPassword, other.UserPassword);
    take(result.Path, other.Path);
    if (other.SessionID != 0)
        result.SessionID = other.SessionID;
    take(result.SessionUser, other.SessionUser);
    take(result.SessionDomain, other.SessionDomain);
    take(result.ClientName, other.ClientName);
    take(result.ClientIP, other.ClientIP);
    if (other.ProcessID != 0)
        result.ProcessID = other.ProcessID;
    take(result.ProcessName, other.ProcessName);
    return result;
}

bool TCommandContext::ValidatePlaceholders(const QString& templ, QStringList& invalidPlaceholders)
{
    // A name starts with a letter or underscore, so "50%" and "%1%" are plain text. Matches do not
    // overlap: "%foo%pid%" yields %foo%, and the remaining "pid%" has no opening percent sign.
    static const QRegularExpression pattern(QStringLiteral("%[a-zA-Z_][a-zA-Z0-9_]*%"));
    invalidPlaceholders.clear();
    for (auto it = pattern.globalMatch(templ); it.hasNext();)
    {
        const QString match = it.next().captured(0);
        const bool known = std::any_of(KnownPlaceholders().begin(), KnownPlaceholders().end(),
                                       [&](const QString& p) { return SameTextAscii(p, match); }) ||
                           InternalCommandType::FromFileName(match) != TInternalCommandType::ictNone;
        // The known test ignores case but contains does not: %PID% is accepted, while %foo% and
        // %FOO% are reported as two entries.
        if (!known && !invalidPlaceholders.contains(match))
            invalidPlaceholders.append(match);
    }
    return invalidPlaceholders.isEmpty();
}

TCommandParams TCommandContext::ToParams() const
{
    TCommandParams params;
    // Must stay in ParamKeys order, since the loop pairs the two by index. Session 0 becomes an
    // empty string and is skipped like any other unset field.
    const QString values[] = {ComputerName, ComputerIP, UserName,
                              UserPassword, Path,       SessionID ? QString::number(SessionID) : QString()};
    for (size_t i = 0; i < ParamKeys.size(); ++i)
        if (!values[i].isEmpty())
            params.append({QString::fromLatin1(ParamKeys[i]), values[i]});
    return params;
}

TCommandContext TCommandContext::FromParams(const TCommandParams& params)
{
    TCommandContext context;
    QString* fields[] = {&context.ComputerName, &context.ComputerIP, &context.UserName, &context.UserPassword,
                         &context.Path};
    // Unknown keys are ignored. When a key occurs twice the later pair wins, even if its value is
    // empty.
    for (const auto& [key, value] : params)
        for (size_t i = 0; i < ParamKeys.size(); ++i)
        {
            if (!SameTextAscii(key, QString::fromLatin1(ParamKeys[i])))
                continue;
            // The first five keys are text fields reached through the pointer array; the sixth,
            // the session id, has to be parsed.
            if (i < 5)
                *fields[i] = value;
            else
            {
                bool ok = false;
                const uint32_t id = value.toUInt(&ok);
                // Text that is no unsigned 32-bit number, such as "abc" or "4294967296", means no
                // session and also overrides an earlier valid pair.
                context.SessionID = ok ? id : 0;
            }
        }
    return context;
}

QString TCommandContext::ToJSON() const
{
    TJsonValue root = TJsonValue::Object();
    const auto add = [&](const char* key, const QString& value)
    {
        if (!value.isEmpty())
            root.Add(QString::fromLatin1(key), value);
    };
    add("computerName", ComputerName);
    add("computerIP", ComputerIP);
    add("userName", UserName);
    // An empty password stays empty and is left out, so the output still tells whether one was
    // set.
    add("userPassword", UserPassword.isEmpty() ? QString() : PasswordMask());
    add("path", Path);
    if (SessionID != 0)
        root.Add(QStringLiteral("sessionID"), SessionID);
    TJsonWriteOptions options;
    options.IndentWidth = 0;
    options.EscapeNonAscii = true;
    return JsonToString(root, options);
}

TCommandContext TCommandContext::FromJSON(const QString& json)
{
    TCommandContext context;
    if (json.trimmed().isEmpty())
        return context;
    const QJsonValue document = ParseJsonOrNull(json.toUtf8());
    // Blank, unparsable or non-object input all end in an empty context, with no error reported to
    // the caller.
    if (!document.isObject())
        return context;
    const QJsonObject root = document.toObject();
    // A missing key or a value that is not a string gives an empty string, so a numeric userName
    // is dropped, not converted.
    const auto text = [&](const char* key) { return root.value(QLatin1String(key)).toString(); };
    context.ComputerName = text("computerName");
    context.ComputerIP = text("computerIP");
    context.UserName = text("userName");
    context.UserPassword = text("userPassword");
    context.Path = text("path");
    const QJsonValue id = root.value(QStringLiteral("sessionID"));
    // JSON numbers arrive as doubles. The range tests come first so that the integer conversions
    // stay within their types, and the last test rejects fractions: 3 is taken, while 3.5, -1 and
    // 4294967296 leave SessionID at 0.
    if (id.isDouble() && id.toDouble() >= 0 && id.toDouble() <= 4294967295.0 && id.toDouble() == qint64(id.toDouble()))
        context.SessionID = uint32_t(id.toDouble());
    return context;
}

QString TCommandContext::ToString() const
{
    QStringList parts;
    const auto add = [&](const char* label, const QString& value)
    {
        if (!value.isEmpty())
            parts << QString::fromLatin1(label) + value;
    };
    add("ComputerName=", ComputerName);
    add("ComputerIP=", ComputerIP);
    add("UserName=", UserName);
    // Fixed text, so neither the password nor its length reaches the output.
    if (!UserPassword.isEmpty())
        parts << QStringLiteral("UserPassword=***");
    add("Path=", Path);
    if (SessionID != 0)
        parts << QStringLiteral("SessionID=") + QString::number(SessionID);
    add("SessionUser=", SessionUser);
    add("SessionDomain=", SessionDomain);
    add("ClientName=", ClientName);
    add("ClientIP=", ClientIP);
    if (ProcessID != 0)
        parts << QStringLiteral("ProcessID=") + QString::number(ProcessID);
    add("ProcessName=", ProcessName);
    // Happens exactly when IsEmpty() is true, as both test the same twelve fields.
    if (parts.isEmpty())
        return QStringLiteral("TCommandContext(Empty)");
    return QStringLiteral("TCommandContext(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
