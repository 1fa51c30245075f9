/*
 * Turns a stored tool into a started program or a call to a registered internal handler.
 * TCommandExecutor picks one of two strategies by the tool's internal type, asks its CanExecute
 * first and turns a refusal into an exception before Execute runs. For an external program,
 * Prepare fills the placeholders from the context, escapes the parameter values for the program
 * that will read them and splits the line into arguments. A second copy of the parameters, with
 * the password masked, is built alongside for the log.
 */
#include "CommandList.Executor.h"

#include "CommandList.Exceptions.h"
#include "CommandList.InternalHandlers.h"
#include "Common.AsciiText.h"
#include "Common.OSError.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"
#include "Platform.Shell.h"

#include <QHash>
#include <QRegularExpression>

namespace ExecutorDetail
{
const QString Category = QStringLiteral("CommandList");

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Only letters and underscores count as a name, so "100%" and "%1%" are plain text. Matches do not
// overlap: in "%a%path%" the first match takes "%a%", and the remaining "path%" has no opening
// percent sign and stays as text.
const QRegularExpression& PlaceholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("%([a-zA-Z_]+)%"));
    return pattern;
}

// Placeholder names (lower case, no percent signs) to the values present in the context.
QHash<QString, QString> BuildPlaceholderValues(const TCommandContext& context)
{
    QHash<QString, QString> values;
    const auto put = [&](const char* name, const QString& value)
    {
        // An empty value is left out of the table, so a known placeholder without a value is
        // treated by Substitute exactly like an unknown name.
        if (!value.isEmpty())
            values.insert(QString::fromLatin1(name), value);
    };
    put("computer_name", context.ComputerName);
    put("computer_ip", context.ComputerIP);
    put("user_name", context.UserName);
    put("user_password", context.UserPassword);
    put("path", context.Path);
    // ID 0 counts as absent: the empty string makes put skip it, and no "0" reaches a command
    // line.
    put("session_id", context.SessionID ? QString::number(context.SessionID) : QString());
    put("session_user", context.SessionUser);
    put("session_domain", context.SessionDomain);
    put("client_name", context.ClientName);
    put("client_ip", context.ClientIP);
    put("pid", context.ProcessID ? QString::number(context.ProcessID) : QString());
    put("process_name", context.ProcessName);
    return values;
}

// Numbers are digits only; every text value may come from a remote server or session and is escaped.
bool IsNumberPlaceholder(const QString& name)
{
    return name == QLatin1String("session_id") || name == QLatin1String("pid");
}

// The values a remote session chooses (as opposed to the administrator's own list and credentials).
bool IsRemoteValue(const QString& name)
{
    return name == QLatin1String("session_user") || name == QLatin1String("session_domain") ||
           name == QLatin1String("client_name") || name == QLatin1String("client_ip") ||
           name == QLatin1String("process_name");
}

// A remote value in a folder's name may name a folder within the administrator's, never another folder, a
// parent, or an option of the program that starts it. Windows also reads a name of dots only as "." or "..",
// drops a name's trailing dots and blanks ("..." and ".. " are the parent), and "C:" or "C:.." as a drive's
// current folder.
bool SafeInFileName(const QString& value)
{
    // "alice" and "a.b" pass; "alice." fails on its trailing dot, "D:tmp" on the drive prefix and
    // "a\b" on the separator test below. The leading minus is tested because the name may end up
    // where a program expects options.
    static const QRegularExpression otherFolder(QStringLiteral("^\\.+$|[. \\t]$|^[A-Za-z]:"));
    return !value.contains(u'/') && !value.contains(u'\\') && !value.startsWith(u'-') &&
           !otherFolder.match(value).hasMatch();
}

// Values that depend on the selected session, client or process. They are spelled in lower case
// with percent signs, because MissingLevelPlaceholders searches the tool's texts for them and
// strips the signs to look up the value.
const QStringList& LevelPlaceholders()
{
    static const QStringList placeholders{QStringLiteral("%session_id%"),     QStringLiteral("%session_user%"),
                                          QStringLiteral("%session_domain%"), QStringLiteral("%client_name%"),
                                          QStringLiteral("%client_ip%"),      QStringLiteral("%pid%"),
                                          QStringLiteral("%process_name%")};
    return placeholders;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}
} // namespace ExecutorDetail

using namespace ExecutorDetail;

// With the kind alone the program's name stays empty. That suits skNone; where the rules depend on
// the name, as for launchers, use the overload that takes a TToolProgram.
QString TParameterSubstitutor::Substitute(const QString& templ, const TCommandContext& context,
                                          TSubstituteOptions options, TShellKind kind, QString* masked)
{
    return Substitute(templ, context, options, TToolProgram{kind, {}}, masked);
}

// Walks the template once from left to right and builds two lines in parallel, which differ only
// where the password stands. The matches come from the template and not from the growing result,
// so a value that itself contains "%path%" is inserted as text and not expanded again. Throws
// EParameterSubstitutionException when a value is refused.
QString TParameterSubstitutor::Substitute(const QString& templ, const TCommandContext& context,
                                          TSubstituteOptions options, const TToolProgram& program, QString* masked)
{
    const TShellKind kind = program.Kind;
    // Cleared before the early return and the throws below, so the caller never keeps the masked
    // text of an earlier call.
    if (masked)
        masked->clear();
    if (templ.isEmpty())
        return {};
    const QHash<QString, QString> values = BuildPlaceholderValues(context);
    QString result;
    QString forLog;
    // Index in the template of the first character not yet copied to the result.
    qsizetype copiedUpTo = 0;
    for (auto it = PlaceholderPattern().globalMatch(templ); it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        // For "-h %path% -v" the match spans 3 to 9: this copies "-h ", copiedUpTo becomes 9, and
        // the tail " -v" is added after the loop.
        const QString between = templ.mid(copiedUpTo, match.capturedStart(0) - copiedUpTo);
        result += between;
        forLog += between;
        copiedUpTo = match.capturedEnd(0);
        // The table's keys are lower case, so "%PATH%" finds "path"; matchText keeps the original
        // spelling for messages and for text left in place.
        const QString name = LowerAscii(match.captured(1));
        const QString matchText = match.captured(0);
        const auto found = values.constFind(name);
        if (found == values.constEnd())
        {
            // Without this option the placeholder stays in the line, so text such as "%TEMP%"
            // survives unchanged.
            if (options.testFlag(TSubstituteOption::soRaiseOnUnknown))
                throw EParameterSubstitutionException(
                    Format(TLangChanger::T(QStringLiteral("Unknown placeholder: %s")), {matchText}), matchText, templ);
            result += matchText;
            forLog += matchText;
            LogDebug(Category, QStringLiteral("Unknown placeholder left as-is: %s"), {matchText});
            continue;
        }
        QString value = *found;
        // Builds the exception for the throw statements below. The message names the placeholder
        // and not its value, which could be a password.
        const auto refuse = [&]
        {
            return EParameterSubstitutionException(
                Format(TLangChanger::T(QStringLiteral("The value of %s cannot be passed to this command safely")),
                       {matchText}),
                matchText, templ);
        };
        // A remote session may not choose the program at all, whatever its value looks like; in a
        // folder it may supply only a plain name. The test runs on the raw value, before any
        // escaping.
        if (IsRemoteValue(name) && (options.testFlag(TSubstituteOption::soNamesProgram) ||
                                    (options.testFlag(TSubstituteOption::soNamesFile) && !SafeInFileName(value))))
            throw refuse();
        // File name and directory use skNone because they are not read as a command line.
        if (kind != TShellKind::skNone && !IsNumberPlaceholder(name))
        {
            // The escaping function counts positions from 1 while Qt counts from 0, hence the +1:
            // in "-h %path%" the placeholder at index 3 is passed as position 4 with length 6.
            QString escaped;
            // Escaped for the line as built so far: backslash runs and quotes of earlier values count too.
            if (!EscapePlaceholderValueAfter(result, templ, int(match.capturedStart(0)) + 1,
                                             int(match.capturedLength(0)), value, program, escaped))
                throw refuse();
            value = escaped;
        }
        // Decided by the placeholder's name, after escaping, so neither the raw nor the quoted
        // password enters the masked line or the debug message.
        const QString logged = name == QLatin1String("user_password") ? PasswordMask() : value;
        result += value;
        forLog += logged;
        LogDebug(Category, QStringLiteral("Substituted %s -> %s"), {matchText, logged});
    }
    result += templ.mid(copiedUpTo);
    forLog += templ.mid(copiedUpTo);
    // Set only on success; after a throw the caller's string is still empty.
    if (masked)
        *masked = forLog;
    return result;
}

// Checks names only, without a context, so a template can pass here and still lack a value when it
// runs. Unknown names are returned in lower case, once each, in order of first appearance: "%Foo%
// %foo%" gives just "foo".
bool TParameterSubstitutor::ValidateTemplate(const QString& templ, QStringList& unknownNames)
{
    unknownNames.clear();
    if (templ.isEmpty())
        return true;
    const QStringList supported = GetSupportedPlaceholders();
    for (auto it = PlaceholderPattern().globalMatch(templ); it.hasNext();)
    {
        const QString name = LowerAscii(it.next().captured(1));
        if (!supported.contains(name) && !unknownNames.contains(name))
            unknownNames << name;
    }
    return unknownNames.isEmpty();
}

// Must list the same names as BuildPlaceholderValues. A name added only there would be filled in
// by Substitute but reported as unknown by ValidateTemplate.
QStringList TParameterSubstitutor::GetSupportedPlaceholders()
{
    return {QStringLiteral("computer_name"), QStringLiteral("computer_ip"),
            QStringLiteral("user_name"),     QStringLiteral("user_password"),
            QStringLiteral("path"),          QStringLiteral("session_id"),
            QStringLiteral("session_user"),  QStringLiteral("session_domain"),
            QStringLiteral("client_name"),   QStringLiteral("client_ip"),
            QStringLiteral("pid"),           QStringLiteral("process_name")};
}

// Finds the session, client and process placeholders that the tool uses but the context cannot
// fill. All three texts are searched because Prepare substitutes all three, and case is ignored
// just as Substitute ignores it.
QStringList TParameterSubstitutor::MissingLevelPlaceholders(const TCommand& command, const TCommandContext& context)
{
    const QHash<QString, QString> values = BuildPlaceholderValues(context);
    QStringList missing;
    for (const QString& placeholder : LevelPlaceholders())
    {
        const bool used = ContainsTextAscii(command.FileName(), placeholder) ||
                          ContainsTextAscii(command.Parameters(), placeholder) ||
                          ContainsTextAscii(command.Directory(), placeholder);
        // Strips the percent signs for the lookup: "%pid%" has 5 characters, so mid(1, 3) gives
        // "pid".
        if (used && !values.contains(placeholder.mid(1, placeholder.size() - 2)))
            missing << placeholder;
    }
    return missing;
}

// Leaves the reason for a refusal in FLastError, which TCommandExecutor::Execute reads straight
// afterwards. The null test must stay first, since the later tests use the command.
bool TShellExecuteStrategy::CanExecute(const TCommand* command, const TCommandContext& context)
{
    FLastError.clear();
    bool result = false;
    if (!command)
        FLastError = TLangChanger::T(QStringLiteral("Command is nil"));
    else if (!command->IsValid())
        FLastError = TLangChanger::T(QStringLiteral("Command is not valid"));
    else if (InternalCommandType::IsInternal(command->InternalCommandType()))
        FLastError = TLangChanger::T(QStringLiteral("Internal command cannot be executed with ShellExecute strategy"));
    else
    {
        // Prepare does not ask for an error on unknown names, so without this test a literal
        // "%pid%" would reach the started program.
        const QStringList missing = TParameterSubstitutor::MissingLevelPlaceholders(*command, context);
        if (!missing.isEmpty())
            FLastError = Format(TLangChanger::T(QStringLiteral("The command needs a value this row cannot supply: %s")),
                                {missing.join(QStringLiteral(", "))});
        result = missing.isEmpty();
    }
    LogDebug(Category, QStringLiteral("ShellExecuteStrategy.CanExecute: result=%s, error=%s"),
             {BoolText(result), FLastError});
    return result;
}

// Used by both Execute and ExpandCommand, so the expanded text and the started program come from
// the same substitution. May throw when a value is refused, before anything has been started.
TShellStart TShellExecuteStrategy::Prepare(const TCommand& command, const TCommandContext& context)
{
    TShellStart start;
    // Must come before the parameters: a placeholder here can decide which program runs, and
    // DetectToolProgram needs the final name to choose the escaping rules.
    start.File = TParameterSubstitutor::Substitute(command.FileName(), context, TSubstituteOption::soNamesProgram,
                                                   TShellKind::skNone);
    start.Parameters = TParameterSubstitutor::Substitute(command.Parameters(), context, {},
                                                         DetectToolProgram(start.File), &start.MaskedParameters);
    // The split follows substitution, so it is the escaping that keeps a value with blanks within
    // its argument.
    start.Arguments = SplitWindowsArguments(start.Parameters);
    start.Directory = TParameterSubstitutor::Substitute(command.Directory(), context, TSubstituteOption::soNamesFile,
                                                        TShellKind::skNone);
    return start;
}

// Does not repeat the checks of CanExecute; the caller must have made them. Returns once the
// platform reports a start and throws ECommandExecutionException otherwise.
void TShellExecuteStrategy::Execute(const TCommand& command, const TCommandContext& context)
{
    FLastError.clear();
    LogDebug(Category, QStringLiteral("ShellExecuteStrategy.Execute: command=\"%s\", fileName=\"%s\""),
             {command.Name(), command.FileName()});
    const TShellStart start = Prepare(command, context);
    // Logs MaskedParameters, not Parameters or Arguments, which hold the real password.
    LogDebug(Category,
             QStringLiteral("Executing ShellExecute: operation=\"%s\", file=\"%s\", params=\"%s\", dir=\"%s\", "
                            "showMode=%d"),
             {command.Operation(), start.File, start.MaskedParameters, start.Directory, command.ShowMode()});
    platform::ShellExecuteRequest request;
    request.Verb = Utf8(command.Operation());
    request.File = Utf8(start.File);
    // Arguments are handed over one by one, as already split, instead of as one line.
    for (const QString& argument : start.Arguments)
        request.Arguments.push_back(Utf8(argument));
    request.Directory = Utf8(start.Directory);
    request.ShowMode = command.ShowMode();
    const platform::ShellExecuteResult result = platform::Shell()->ShellExecute(request);
    if (result.Started)
    {
        LogDebug(Category, QStringLiteral("ShellExecute succeeded: result=%d"), {33});
        return;
    }
    FLastError = SystemErrorText(result.Error);
    LogDebug(Category, QStringLiteral("ShellExecute failed: result=%d, error=\"%s\""), {int(result.Error), FLastError});
    // A start the shell refused is a failed run, reported with the tool, the program and the system's message.
    throw ECommandExecutionException(Format(TLangChanger::T(QStringLiteral("Couldn't start the tool \"%s\" (%s): %s")),
                                            {command.Name(), start.File, FLastError}),
                                     command.Name(), context.GetTargetHost(), int32_t(result.Error));
}

// Tests in order: a command, an internal type, a target host, a registered handler. The first
// failure sets FLastError and ends the check.
bool TInternalCommandStrategy::CanExecute(const TCommand* command, const TCommandContext& context)
{
    FLastError.clear();
    if (!command)
    {
        FLastError = TLangChanger::T(QStringLiteral("Command is nil"));
        return false;
    }
    const TInternalCommandType type = command->InternalCommandType();
    if (!InternalCommandType::IsInternal(type))
    {
        FLastError = TLangChanger::T(QStringLiteral("Not an internal command"));
        return false;
    }
    if (context.GetTargetHost().isEmpty())
    {
        FLastError = TLangChanger::T(QStringLiteral("Computer name or IP address is required"));
        return false;
    }
    // A refusal by the registry is reported as a missing handler, with the command named by its
    // internal file name.
    const bool result = GetInternalCommandRegistry().CanExecuteCommand(type, context);
    if (!result)
        FLastError = Format(TLangChanger::T(QStringLiteral("No handler registered for internal command: %s")),
                            {InternalCommandType::ToFileName(type)});
    LogDebug(Category, QStringLiteral("InternalCommandStrategy.CanExecute: command=%s, result=%s, error=%s"),
             {InternalCommandType::ToFileName(type), BoolText(result), FLastError});
    return result;
}

// Runs the handler in the calling thread's flow and records its error text, but leaves the failure
// to the caller.
void TInternalCommandStrategy::Execute(const TCommand& command, const TCommandContext& context)
{
    FLastError.clear();
    const TInternalCommandType type = command.InternalCommandType();
    LogDebug(Category, QStringLiteral("InternalCommandStrategy.Execute: command=%s, targetHost=%s"),
             {InternalCommandType::ToFileName(type), context.GetTargetHost()});
    try
    {
        GetInternalCommandRegistry().ExecuteCommand(type, context);
        LogDebug(Category, QStringLiteral("Internal command executed successfully: %s"),
                 {InternalCommandType::ToFileName(type)});
    }
    catch (const std::exception& e)
    {
        FLastError = ExceptionMessage(e);
        LogDebug(Category, QStringLiteral("Internal command execution failed: %s, error=%s"),
                 {InternalCommandType::ToFileName(type), FLastError});
        // Rethrows the same object, so callers can still catch the handler's own exception type.
        throw;
    }
}

TCommandExecutor::TCommandExecutor()
    : FShellExecuteStrategy(std::make_unique<TShellExecuteStrategy>()),
      FInternalCommandStrategy(std::make_unique<TInternalCommandStrategy>())
{
    LogDebug(Category, QStringLiteral("TCommandExecutor created"));
}

// A quick check without a context: it cannot notice a missing host, handler or placeholder value,
// so Execute may still refuse a tool that passes here.
bool TCommandExecutor::CanExecute(const TCommand* command) const
{
    const bool result = command && command->IsValid();
    LogDebug(Category, QStringLiteral("CanExecute: result=%s"), {BoolText(result)});
    return result;
}

// Covers only the reasons CanExecute above can give. A valid command gets the "unknown" text,
// which Execute uses when a strategy refuses without a reason.
QString TCommandExecutor::GetExecutionError(const TCommand* command) const
{
    if (!command)
        return TLangChanger::T(QStringLiteral("Command is nil"));
    if (!command->IsValid())
        return TLangChanger::T(QStringLiteral("Command is not valid"));
    return TLangChanger::T(QStringLiteral("<Unknown reason>"));
}

// A null command raises ECommandValidationException and a refusal by the strategy
// ECommandExecutionException; exceptions from the strategy's own Execute pass through unchanged.
void TCommandExecutor::Execute(const TCommand* command, const TCommandContext& context)
{
    if (!command)
        throw ECommandValidationException::CreateWithField(TLangChanger::T(QStringLiteral("Command cannot be nil")),
                                                           QStringLiteral("Command"));
    const bool internal = InternalCommandType::IsInternal(command->InternalCommandType());
    LogDebug(Category, QStringLiteral("Execute: command=\"%s\", isInternal=%s"), {command->Name(), BoolText(internal)});
    ICommandExecutionStrategy& strategy = internal ? *FInternalCommandStrategy : *FShellExecuteStrategy;
    if (!strategy.CanExecute(command, context))
    {
        // Read before any further call to the strategy, because its CanExecute and Execute both
        // clear the text first.
        QString reason = strategy.GetLastError();
        if (reason.isEmpty())
            reason = GetExecutionError(command);
        // Code 0 because no system call has been made yet.
        throw ECommandExecutionException(reason, command->Name(), context.GetTargetHost(), 0);
    }
    strategy.Execute(*command, context);
}

// Returns the real line, password included, so callers must not log it; only the masked twin goes
// to the log here. It skips CanExecute, so placeholders without a value stay in the text, and a
// refused value throws as it would in Execute. A null command gives an empty string.
QString TCommandExecutor::ExpandCommand(const TCommand* command, const TCommandContext& context) const
{
    if (!command)
        return {};
    LogDebug(Category, QStringLiteral("ExpandCommand: command=\"%s\""), {command->Name()});
    if (InternalCommandType::IsInternal(command->InternalCommandType()))
    {
        LogDebug(Category, QStringLiteral("ExpandCommand: internal command result=\"%s\""), {command->FileName()});
        // An internal command has no command line, so its stored name is returned without
        // substitution.
        return command->FileName();
    }
    const TShellStart start = TShellExecuteStrategy::Prepare(*command, context);
    // The blank is added only when parameters follow: "ping" and "-t srv" give "ping -t srv",
    // while "ping" alone stays "ping".
    QString result = start.Parameters.isEmpty() ? start.File : start.File + u' ' + start.Parameters;
    const QString masked = start.MaskedParameters.isEmpty() ? start.File : start.File + u' ' + start.MaskedParameters;
    LogDebug(Category, QStringLiteral("ExpandCommand: result=\"%s\""), {masked});
    return result;
}

// Runs a handler by type when there is no stored tool. It bypasses the strategy, so it tests the
// host itself, and a missing host raises ECommandValidationException here, where Execute would
// raise ECommandExecutionException.
void TCommandExecutor::ExecuteInternal(TInternalCommandType type, const TCommandContext& context)
{
    LogDebug(Category, QStringLiteral("ExecuteInternal: command=%s, targetHost=%s"),
             {InternalCommandType::ToFileName(type), context.GetTargetHost()});
    if (context.GetTargetHost().isEmpty())
        throw ECommandValidationException::CreateWithField(
            TLangChanger::T(QStringLiteral("Computer name or IP address is required")), QStringLiteral("TargetHost"));
    GetInternalCommandRegistry().ExecuteCommand(type, context);
}
