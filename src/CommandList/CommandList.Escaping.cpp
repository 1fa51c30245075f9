#include "CommandList.Escaping.h"

#include "CommandList.Escaping.Posix.h"
#include "CommandList.Escaping.Programs.h"
#include "CommandList.Escaping.Windows.h"
#include "Common.AsciiText.h"

#include <QRegularExpression>

namespace
{
// The words of cmd's and PowerShell's commands that run what follows them: cmd's start, call (which reads its
// line once more) and for /f's command; PowerShell's call operators and the cmdlets and methods that start a
// program or a file's handler, or make code of a string. (Invoke-Command and the job cmdlets run script blocks
// the template writes; a value there is a string.) Compared as Windows compares names.
bool IsWindowsRunnerWord(QStringView word, TShellKind kind)
{
    static const QStringList cmdWords{QStringLiteral("start"), QStringLiteral("call"), QStringLiteral("for")};
    static const QStringList powerShellWords{QStringLiteral("&"),
                                             QStringLiteral("."),
                                             QStringLiteral("start"),
                                             QStringLiteral("start-process"),
                                             QStringLiteral("saps"),
                                             QStringLiteral("invoke-item"),
                                             QStringLiteral("ii"),
                                             QStringLiteral("invoke-wmimethod"),
                                             QStringLiteral("invoke-cimmethod"),
                                             QStringLiteral("scriptblock"),
                                             QStringLiteral("create")};
    const QStringList& words = kind == TShellKind::skCmd ? cmdWords : powerShellWords;
    return words.contains(LowerAscii(word)) || words.contains(Escaping::WindowsFileName(word));
}

// Any word before the value, split further at blanks and the operators of cmd and PowerShell, that is a runner.
bool RunnerWordBefore(const QStringList& arguments, TShellKind kind)
{
    static const QRegularExpression separators(QStringLiteral("[\\s;|()&{}\\[\\]^'\"<>,=]+"));
    for (const QString& argument : arguments)
    {
        if (argument.contains(u'&') && kind == TShellKind::skPowerShell)
            return true; // the call operator, or an operator PowerShell reads either way
        for (const QString& piece : argument.split(separators, Qt::SkipEmptyParts))
            if (IsWindowsRunnerWord(piece, kind))
                return true;
    }
    return false;
}

// After the placeholder: any backslashes, then a double quote.
bool IsFollowedByQuote(const QString& templ, int end)
{
    int i = end;
    while (i < templ.size() && templ[i] == u'\\')
        ++i;
    return i < templ.size() && templ[i] == u'"';
}
} // namespace

TToolProgram DetectToolProgram(const QString& fileName)
{
    // Windows finds the same file whatever the letter case, with trailing dots and blanks and with "::$DATA".
    const QString resolved = Escaping::WindowsFileName(fileName);
    const qsizetype cut = std::max(resolved.lastIndexOf(u'\\'), resolved.lastIndexOf(u':'));
    const QString name = resolved.mid(cut + 1);
    if (name == QLatin1String("powershell.exe") || name == QLatin1String("powershell") ||
        name == QLatin1String("pwsh.exe") || name == QLatin1String("pwsh"))
        return {TShellKind::skPowerShell, name};
    if (name == QLatin1String("cmd.exe") || name == QLatin1String("cmd"))
        return {TShellKind::skCmd, name};
    const QString posix = Escaping::ProgramBaseName(name);
    const Escaping::TProgramRecord* record = Escaping::FindProgram(posix);
    // A shell builtin is no program a tool can start: the name is an ordinary program's.
    if (!record || record->ShellOnly)
        return {TShellKind::skOther, posix};
    switch (record->Role)
    {
    case Escaping::TProgramRole::Shell:
        // A shell started as a Windows program (bash.exe) is WSL's launcher: it hands its command line to a
        // Linux shell by rules of its own.
        if (name.endsWith(QLatin1String(".exe")))
            return {TShellKind::skLauncher, QStringLiteral("wsl")};
        return {TShellKind::skPosixShell, posix};
    case Escaping::TProgramRole::Ssh:
        return {TShellKind::skSsh, posix};
    case Escaping::TProgramRole::Checked:
        // Its options and words are read by its record (printf's refused option is only the builtin's).
        return {record->BuiltinOptionsOnly ? TShellKind::skOther : TShellKind::skLauncher, posix};
    case Escaping::TProgramRole::Plain:
    case Escaping::TProgramRole::Builtin:
        return {TShellKind::skOther, posix};
    default:
        // Launchers, su, watch and busybox are followed; runners and interpreters refuse every value.
        return {TShellKind::skLauncher, posix};
    }
}

TShellKind DetectShellKind(const QString& fileName)
{
    return DetectToolProgram(fileName).Kind;
}

bool EscapePlaceholderValue(const QString& templ, int position, int length, const QString& value, TShellKind kind,
                            QString& escaped)
{
    return EscapePlaceholderValueAfter(templ.left(position - 1), templ, position, length, value, kind, escaped);
}

bool EscapePlaceholderValueAfter(const QString& done, const QString& templ, int position, int length,
                                 const QString& value, TShellKind kind, QString& escaped)
{
    return EscapePlaceholderValueAfter(done, templ, position, length, value, TToolProgram{kind, {}}, escaped);
}

bool EscapePlaceholderValueAfter(const QString& done, const QString& templ, int position, int length,
                                 const QString& value, const TToolProgram& program, QString& escaped)
{
    using namespace Escaping;
    escaped = value;
    if (program.Kind == TShellKind::skNone)
        return true;
    if (HasUnsafeChars(value))
        return false;
    const int start = position - 1;
    const int end = start + length;
    const bool followedByQuote = IsFollowedByQuote(templ, end);
    const QStringView rest = QStringView(templ).mid(end);
    // A program the escaper does not model (the tool's own, cmd's command, PowerShell's) takes its words as
    // data, unless a word of the template before the value names a program that runs a command or reads code.
    if (program.Kind == TShellKind::skOther || program.Kind == TShellKind::skCmd ||
        program.Kind == TShellKind::skPowerShell)
    {
        const QStringList words = ArgumentsUpTo(QStringView(templ).left(start));
        if (std::any_of(words.cbegin(), words.cend(), [](const QString& word) { return NamesCodeReader(word); }))
            return false;
        if (program.Kind != TShellKind::skOther && RunnerWordBefore(words, program.Kind))
            return false;
    }
    switch (program.Kind)
    {
    case TShellKind::skCmd:
        return EscapeForCmd(done, templ, start, end, value, followedByQuote, escaped);
    case TShellKind::skPowerShell:
        return EscapeForPowerShell(done, rest, value, program.Name.startsWith(QLatin1String("pwsh")), followedByQuote,
                                   escaped);
    case TShellKind::skPosixShell:
    case TShellKind::skSsh:
    case TShellKind::skLauncher:
    {
        // A launcher's name is needed to read its options; a shell or ssh known by its kind alone is read as sh
        // or ssh.
        if (program.Kind == TShellKind::skLauncher && program.Name.isEmpty())
            return false;
        QString name = program.Name;
        if (name.isEmpty())
            name = program.Kind == TShellKind::skSsh ? QStringLiteral("ssh") : QStringLiteral("sh");
        return EscapeForPosix(done, rest, value, name, followedByQuote, escaped);
    }
    default:
        return EscapeForArgv(done, rest, value, followedByQuote, escaped);
    }
}
