// Reference readers of a tool's command line, one per kind of program, written from the programs' documented
// rules and independent of the escaping code they check: the C runtime's argument split (backslashes before a
// quote, "" inside quotes as a literal quote), the command interpreter's /c line (the quote removal of its
// rule 2, carets, operators and %variables%), PowerShell's -Command words, and POSIX shell words (the -c
// script, or ssh's remote command).
//
// Check() is the splitting oracle: each value substituted must come out whole, as exactly the piece the
// template meant for it, and never as or inside an operator or an expansion. Shared by the unit tests and the
// tool-expansion fuzz target.
#pragma once

#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CommandLineOracle
{
// A token that is no plain argument text: an operator, a variable, text before cmd's switch.
inline QString Special(const QString& kind, const QString& text = QString())
{
    return QChar(0xE0FF) + kind + u':' + text;
}

// A character inside a word that the program expands ($, globs, ...).
inline QString Expansion(QChar c = QChar())
{
    return QString(QChar(0xE0FE)) + c;
}

inline bool IsSpecial(const QString& token)
{
    return token.startsWith(QChar(0xE0FF));
}

// The C runtime's rules (as CommandLineToArgvW for all but the program name): blanks part arguments outside
// quotes; 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a literal
// quote; "" inside quotes is a literal quote (and quoting goes on).
inline QStringList Argv(const QString& line)
{
    QStringList arguments;
    QString current;
    bool any = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size();)
    {
        const QChar c = line[i];
        if (!quoted && (c == u' ' || c == u'\t'))
        {
            if (any)
                arguments << current;
            current.clear();
            any = false;
            ++i;
            continue;
        }
        any = true;
        if (c == u'\\')
        {
            qsizetype n = 0;
            while (i + n < line.size() && line[i + n] == u'\\')
                ++n;
            if (i + n < line.size() && line[i + n] == u'"')
            {
                current += QString(n / 2, u'\\');
                if (n % 2)
                {
                    current += u'"';
                    i += n + 1;
                }
                else
                    i += n; // the quote is read next
            }
            else
            {
                current += QString(n, u'\\');
                i += n;
            }
            continue;
        }
        if (c == u'"')
        {
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"')
            {
                current += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (any)
        arguments << current;
    return arguments;
}

// cmd.exe /c: the first /c, /k or /r switch starts the command (what stands before it is the interpreter's
// own); a command starting with a quote loses it and the line's last quote (rule 2; rule 1 keeps them only for
// a quoted program name without specials, which reads the same here); outside quotes a caret takes the next
// character and & | < > ( ) are operators; %name% expands anywhere. Each command goes to its program, which
// splits it by the C runtime's rules.
inline QStringList Cmd(const QString& line)
{
    QStringList tokens;
    qsizetype switchEnd = -1;
    for (qsizetype i = 0; i + 1 < line.size(); ++i)
        if (line[i] == u'/' && QStringLiteral("ckrCKR").contains(line[i + 1]))
        {
            switchEnd = i + 2;
            break;
        }
    if (switchEnd < 0)
        return {Special(QStringLiteral("PRE"), line)};
    tokens << Special(QStringLiteral("PRE"), line.left(switchEnd));
    QString command = line.mid(switchEnd);
    qsizetype first = 0;
    while (first < command.size() && (command[first] == u' ' || command[first] == u'\t'))
        ++first;
    if (first < command.size() && command[first] == u'"')
    {
        const qsizetype last = command.lastIndexOf(u'"');
        if (last > first)
            command.remove(last, 1);
        command.remove(first, 1);
    }
    // Variables first: the interpreter expands them before it reads anything else.
    for (qsizetype i = command.indexOf(u'%'); i >= 0;)
    {
        const qsizetype close = command.indexOf(u'%', i + 1);
        if (close < 0)
            break;
        if (close > i + 1)
            tokens << Special(QStringLiteral("VAR"), command.mid(i + 1, close - i - 1));
        i = command.indexOf(u'%', close + 1);
    }
    QString segment;
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i)
    {
        const QChar c = command[i];
        if (c == u'"')
        {
            quoted = !quoted;
            segment += c;
        }
        else if (!quoted && c == u'^')
        {
            if (i + 1 < command.size())
                segment += command[++i];
        }
        else if (!quoted && QStringLiteral("&|<>()").contains(c))
        {
            tokens << Argv(segment) << Special(QStringLiteral("OP"), c);
            segment.clear();
        }
        else
            segment += c;
    }
    tokens << Argv(segment);
    return tokens;
}

// PowerShell words of a script: blanks part words outside quotes, quotes of every kind join, a backtick takes
// the next character, '' inside single quotes is one quote, operator characters outside quotes stand alone,
// $ expands outside single quotes, and "--%" stops the parsing.
inline QStringList PowerShellWords(const QString& script)
{
    const auto single = [](QChar c) { return c == u'\'' || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B); };
    const auto dbl = [](QChar c) { return c == u'"' || (c.unicode() >= 0x201C && c.unicode() <= 0x201E); };
    QStringList words;
    QString word;
    bool inWord = false;
    int state = 0; // 0 bare, 1 single, 2 double
    const auto flush = [&]
    {
        if (inWord)
            words << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (state == 0)
        {
            if (c == u'`' && i + 1 < script.size())
            {
                word += script[++i];
                inWord = true;
            }
            else if (c.isSpace())
                flush();
            else if (single(c))
                state = 1, inWord = true;
            else if (dbl(c))
                state = 2, inWord = true;
            else if (QStringLiteral("#$&(),;<>@{}|%`").contains(c))
            {
                flush();
                words << Special(QStringLiteral("OP"), c);
            }
            else
                word += c, inWord = true;
        }
        else if (state == 1)
        {
            if (single(c))
            {
                if (i + 1 < script.size() && single(script[i + 1]))
                    word += script[++i];
                else
                    state = 0;
            }
            else
                word += c;
        }
        else
        {
            if (c == u'`' && i + 1 < script.size())
                word += script[++i];
            else if (c == u'$')
                word += Expansion();
            else if (dbl(c))
                state = 0;
            else
                word += c;
        }
    }
    flush();
    return words;
}

// powershell.exe: with -File before any -Command the arguments stay as they are; otherwise what follows
// -Command (or the first non-switch argument) is joined with blanks and read as a script.
inline QStringList PowerShell(const QString& line)
{
    QStringList arguments = Argv(line);
    static const QStringList withArgument{QStringLiteral("-executionpolicy"),
                                          QStringLiteral("-ep"),
                                          QStringLiteral("-ex"),
                                          QStringLiteral("-windowstyle"),
                                          QStringLiteral("-w"),
                                          QStringLiteral("-inputformat"),
                                          QStringLiteral("-outputformat"),
                                          QStringLiteral("-version"),
                                          QStringLiteral("-workingdirectory"),
                                          QStringLiteral("-wd"),
                                          QStringLiteral("-configurationname")};
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString lower = arguments[i].toLower();
        if (lower == QLatin1String("-file"))
            return arguments;
        if (withArgument.contains(lower))
        {
            ++i;
            continue;
        }
        if (lower == QLatin1String("-command") || lower == QLatin1String("-c"))
            return arguments.mid(0, i + 1) + PowerShellWords(arguments.mid(i + 1).join(u' '));
        // The first argument that is no switch starts the command, and everything after it belongs to it.
        if (!lower.startsWith(u'-') && !lower.startsWith(u'/'))
            return arguments.mid(0, i) + PowerShellWords(arguments.mid(i).join(u' '));
    }
    return arguments;
}

// POSIX shell words: blanks part words outside quotes; a backslash takes the next character; '...' keeps
// everything; "..." keeps everything but $ and `, and a backslash there takes only $ ` " \; ; & | < > ( )
// are operators, # at a word's start a comment to the end of the line, * ? [ globs, ~ at a word's start the home
// folder, $ and ` expansions. Nothing when the script holds a construct read here no further (a here-document).
inline std::optional<QStringList> ShellWords(const QString& script)
{
    if (script.contains(QStringLiteral("<<")))
        return std::nullopt;
    QStringList words;
    QString word;
    bool inWord = false;
    int state = 0; // 0 bare, 1 single, 2 double
    const auto flush = [&]
    {
        if (inWord)
            words << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (state == 0)
        {
            if (c == u'\\')
            {
                // A backslash before a line feed joins the lines and leaves no character.
                if (i + 1 < script.size() && script[i + 1] == u'\n')
                    ++i;
                else
                {
                    if (i + 1 < script.size())
                        word += script[++i];
                    inWord = true;
                }
            }
            else if (c == u' ' || c == u'\t' || c == u'\n')
                flush();
            else if (c == u'\'')
                state = 1, inWord = true;
            else if (c == u'"')
                state = 2, inWord = true;
            else if (QStringLiteral(";&|<>()").contains(c))
            {
                flush();
                words << Special(QStringLiteral("OP"), c);
            }
            else if (c == u'#' && !inWord)
            {
                // To the end of the line; the line feed then parts words as ever.
                const qsizetype lineEnd = script.indexOf(u'\n', i);
                words << Special(QStringLiteral("COMMENT"), script.mid(i, lineEnd < 0 ? -1 : lineEnd - i));
                if (lineEnd < 0)
                    break;
                i = lineEnd;
            }
            else if (QStringLiteral("*?[$`{}").contains(c) || (c == u'~' && !inWord))
            {
                word += Expansion(c);
                inWord = true;
            }
            else
                word += c, inWord = true;
        }
        else if (state == 1)
        {
            if (c == u'\'')
                state = 0;
            else
                word += c;
        }
        else
        {
            if (c == u'\\' && i + 1 < script.size() && QStringLiteral("$`\"\\\n").contains(script[i + 1]))
                word += script[++i];
            else if (c == u'$' || c == u'`')
                word += Expansion(c);
            else if (c == u'"')
                state = 0;
            else
                word += c;
        }
    }
    flush();
    return words;
}

// sh -c SCRIPT: the first operand after an option cluster holding c is read as a script.
inline std::optional<QStringList> PosixShell(const QString& line)
{
    const QStringList arguments = Argv(line);
    bool hasC = false;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& a = arguments[i];
        if (a == QLatin1String("--") || a == QLatin1String("-"))
        {
            if (!hasC)
                return arguments;
            if (i + 1 >= arguments.size())
                return arguments;
            const std::optional<QStringList> words = ShellWords(arguments[i + 1]);
            if (!words)
                return std::nullopt;
            return arguments.mid(0, i + 1) + QStringList{Special(QStringLiteral("SCRIPT"))} + *words +
                   arguments.mid(i + 2);
        }
        if (a.size() > 1 && (a[0] == u'-' || a[0] == u'+'))
        {
            if (a.startsWith(QLatin1String("--")))
            {
                if (a == QLatin1String("--rcfile") || a == QLatin1String("--init-file"))
                    ++i;
                continue;
            }
            hasC = hasC || (a[0] == u'-' && a.mid(1).contains(u'c'));
            if (a.endsWith(u'o') || a.endsWith(u'O'))
                ++i;
            continue;
        }
        if (!hasC)
            return arguments;
        const std::optional<QStringList> words = ShellWords(a);
        if (!words)
            return std::nullopt;
        return arguments.mid(0, i) + QStringList{Special(QStringLiteral("SCRIPT"))} + *words + arguments.mid(i + 1);
    }
    return arguments;
}

// ssh [options] destination command...: the words after the destination are joined with blanks and read by
// the remote shell.
inline std::optional<QStringList> Ssh(const QString& line)
{
    const QStringList arguments = Argv(line);
    const QString withArgument = QStringLiteral("BbcDEeFIiJLlmOopQRSWw");
    bool optionsOver = false;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& a = arguments[i];
        if (!optionsOver && a == QLatin1String("--"))
        {
            optionsOver = true;
            continue;
        }
        if (!optionsOver && a.size() > 1 && a[0] == u'-')
        {
            for (qsizetype j = 1; j < a.size(); ++j)
                if (withArgument.contains(a[j]))
                {
                    if (j + 1 == a.size())
                        ++i;
                    break;
                }
            continue;
        }
        const std::optional<QStringList> words = ShellWords(arguments.mid(i + 1).join(u' '));
        if (!words)
            return std::nullopt;
        return arguments.mid(0, i + 1) + QStringList{Special(QStringLiteral("REMOTE"))} + *words;
    }
    return arguments;
}

// What the program reads from the line; nothing when the reader cannot tell.
inline std::optional<QStringList> Read(TShellKind kind, const QString& line)
{
    switch (kind)
    {
    case TShellKind::skCmd:
        return Cmd(line);
    case TShellKind::skPowerShell:
        return PowerShell(line);
    case TShellKind::skPosixShell:
        return PosixShell(line);
    case TShellKind::skSsh:
        return Ssh(line);
    default:
        return Argv(line);
    }
}

// A marker for the i-th value: one private-use character, plain text to every reader.
inline QChar Marker(int i)
{
    return QChar(char16_t(0xE100 + i));
}

// The verdict on one substitution. lineWithMarkers is the template with each substituted placeholder
// replaced by Marker(i); values[i] is the value that went there; line is the substituted, escaped result.
// Empty when the line reads as meant; otherwise what went wrong.
inline QString Check(TShellKind kind, const QString& lineWithMarkers, const QStringList& values, const QString& line)
{
    const std::optional<QStringList> meant = Read(kind, lineWithMarkers);
    const std::optional<QStringList> got = Read(kind, line);
    if (!meant || !got)
        return {};
    QStringList expected;
    for (QString token : *meant)
    {
        for (int i = 0; i < values.size(); ++i)
            if (token.contains(Marker(i)))
            {
                if (IsSpecial(token) && !token.startsWith(Special(QStringLiteral("PRE"))))
                    return QStringLiteral("a value stands in an operator or expansion: ") + token;
                token.replace(Marker(i), values[i]);
            }
        expected << token;
    }
    if (expected != *got)
        return QStringLiteral("meant [") + expected.join(QStringLiteral("] [")) + QStringLiteral("] got [") +
               got->join(QStringLiteral("] [")) + u']';
    return {};
}
// The ten text fields of a row, in this order, as a tool's placeholders name them.
inline QList<QString TCommandContext::*> TextFields()
{
    return {&TCommandContext::ComputerName,  &TCommandContext::ComputerIP, &TCommandContext::UserName,
            &TCommandContext::UserPassword,  &TCommandContext::Path,       &TCommandContext::SessionUser,
            &TCommandContext::SessionDomain, &TCommandContext::ClientName, &TCommandContext::ClientIP,
            &TCommandContext::ProcessName};
}

// Substitutes the values (one per text field, empty: absent) into the parameter template for the kind of
// program and checks the line. Empty when the line reads as meant or the substitution refused a value
// (refused then tells so); otherwise what went wrong, with the line.
inline QString CheckTool(TShellKind kind, const QString& templ, const QStringList& values, bool* refused = nullptr)
{
    const QList<QString TCommandContext::*> fields = TextFields();
    TCommandContext context;
    TCommandContext markers;
    for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i)
        if (!values[i].isEmpty())
        {
            context.*fields[i] = values[i];
            markers.*fields[i] = Marker(int(i));
        }
    if (refused)
        *refused = false;
    QString line;
    try
    {
        line = TParameterSubstitutor::Substitute(templ, context, {}, kind);
    }
    catch (const EParameterSubstitutionException&)
    {
        if (refused)
            *refused = true;
        return {};
    }
    const QString withMarkers = TParameterSubstitutor::Substitute(templ, markers, {}, TShellKind::skNone);
    const QString verdict = Check(kind, withMarkers, values, line);
    return verdict.isEmpty() ? verdict : verdict + QStringLiteral(" in line ") + line;
}
} // namespace CommandLineOracle
