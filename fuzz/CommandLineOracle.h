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
#include <QRegularExpression>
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
    // Variables first: the interpreter expands them before it reads anything else; with delayed expansion
    // (/v or /v:on before the switch) !name! as well.
    QList<QChar> marks{u'%'};
    const QString pre = line.left(switchEnd).toLower();
    const qsizetype v = pre.lastIndexOf(QStringLiteral("/v"));
    if (v >= 0 && !pre.mid(v).startsWith(QStringLiteral("/v:off")))
        marks << u'!';
    for (const QChar mark : marks)
        for (qsizetype i = command.indexOf(mark); i >= 0;)
        {
            const qsizetype close = command.indexOf(mark, i + 1);
            if (close < 0)
                break;
            if (close > i + 1)
                tokens << Special(QStringLiteral("VAR"), command.mid(i + 1, close - i - 1));
            i = command.indexOf(mark, close + 1);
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
// -Command (or the first non-switch argument) is joined with blanks and read as a script. pwsh takes that
// first non-switch argument for -File's.
inline QStringList PowerShell(const QString& line, bool pwsh = false)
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
            return pwsh ? arguments : arguments.mid(0, i) + PowerShellWords(arguments.mid(i).join(u' '));
    }
    return arguments;
}

// POSIX shell words: blanks part words outside quotes; a backslash takes the next character; '...' keeps
// everything; "..." keeps everything but $ and `, and a backslash there takes only $ ` " \; ; & | < > ( )
// are operators (digits right before < or > are the redirection's own), # at a word's start a comment to the
// end of the line, * ? [ globs, ~ at a word's start the home folder, $ and ` expansions. With ansi (bash, zsh,
// ksh) $'...' keeps everything up to an unescaped quote, a backslash there taking the next character (\n and
// \t read as line feed and tab); without, $ stands as itself before the quotes. Nothing when the script holds
// a construct read here no further (a here-document).
inline std::optional<QStringList> ShellWords(const QString& script, bool ansi = false)
{
    if (script.contains(QStringLiteral("<<")))
        return std::nullopt;
    QStringList words;
    QString word;
    bool inWord = false;
    int state = 0; // 0 bare, 1 single, 2 double, 3 $'...'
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
            {
                flush();
                if (c == u'\n')
                    words << Special(QStringLiteral("OP"), c);
            }
            else if (c == u'\'')
                state = 1, inWord = true;
            else if (c == u'"')
                state = 2, inWord = true;
            else if (ansi && c == u'$' && i + 1 < script.size() && script[i + 1] == u'\'')
                state = 3, inWord = true, ++i;
            else if (QStringLiteral(";&|<>()").contains(c))
            {
                bool digits = inWord && !word.isEmpty();
                for (const QChar d : word)
                    digits = digits && d.isDigit();
                if ((c == u'<' || c == u'>') && digits)
                {
                    words << Special(QStringLiteral("IO"), word);
                    word.clear();
                    inWord = false;
                }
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
                i = lineEnd - 1;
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
        else if (state == 3)
        {
            if (c == u'\\' && i + 1 < script.size())
            {
                const QChar e = script[++i];
                word += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            }
            else if (c == u'\'')
                state = 0;
            else
                word += c;
        }
        else
        {
            if (c == u'\\' && i + 1 < script.size() && QStringLiteral("$`\"\\\n").contains(script[i + 1]))
            {
                if (script[++i] != u'\n')
                    word += script[i];
            }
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

inline std::optional<QStringList> ReadCommand(QStringList words, bool ansi, int depth);

// A script read word by word, each simple command's words then read by ReadCommand: reserved words and
// variable assignments before the program, and redirections with their targets, are kept apart.
inline std::optional<QStringList> ReadScript(const QString& script, bool ansi, int depth)
{
    if (depth > 12 || script.contains(Expansion().at(0)))
        return std::nullopt; // too deep, or the script is what an expansion of the outer shell gives
    const std::optional<QStringList> tokens = ShellWords(script, ansi);
    if (!tokens)
        return std::nullopt;
    static const QStringList reserved{QStringLiteral("if"),    QStringLiteral("then"), QStringLiteral("else"),
                                      QStringLiteral("elif"),  QStringLiteral("do"),   QStringLiteral("while"),
                                      QStringLiteral("until"), QStringLiteral("!"),    Expansion(u'{')};
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    QStringList result;
    QStringList command;
    QStringList aside;
    const auto finish = [&]() -> bool
    {
        qsizetype first = 0;
        while (first < command.size() &&
               (reserved.contains(command[first]) || assignment.match(command[first]).hasMatch()))
            ++first;
        const std::optional<QStringList> read = ReadCommand(command.mid(first), ansi, depth);
        if (!read)
            return false;
        result << command.mid(0, first) << *read << aside;
        command.clear();
        aside.clear();
        return true;
    };
    for (qsizetype i = 0; i < tokens->size(); ++i)
    {
        const QString& token = tokens->at(i);
        const bool op = token.startsWith(Special(QStringLiteral("OP")));
        const QChar opChar = op ? token.back() : QChar();
        const bool nextIsRedirect =
            i + 1 < tokens->size() && (tokens->at(i + 1) == Special(QStringLiteral("OP"), QStringLiteral(">")));
        if (token.startsWith(Special(QStringLiteral("IO"))) || (op && (opChar == u'<' || opChar == u'>')) ||
            (op && opChar == u'&' && nextIsRedirect))
        {
            // A redirection: its operators, then its target.
            aside << token;
            while (i + 1 < tokens->size() && tokens->at(i + 1).startsWith(Special(QStringLiteral("OP"))) &&
                   QStringLiteral("<>&|").contains(tokens->at(i + 1).back()))
                aside << tokens->at(++i);
            if (i + 1 < tokens->size() && !IsSpecial(tokens->at(i + 1)))
                aside << tokens->at(++i);
            continue;
        }
        if (IsSpecial(token))
        {
            if (!finish())
                return std::nullopt;
            result << token;
            continue;
        }
        command << token;
    }
    if (!finish())
        return std::nullopt;
    return result;
}

inline bool AnsiShell(const QString& name)
{
    return name == QLatin1String("bash") || name == QLatin1String("zsh") || name == QLatin1String("ksh") ||
           name == QLatin1String("mksh");
}

// Launchers: the options that take an argument (short letters, long names), the operands before the program
// and whether NAME=value words come first.
struct TOracleLauncher
{
    const char* Name;
    const char* Short;
    QStringList Long;
    int Operands;
    bool Assignments;
};

inline const TOracleLauncher* OracleLauncher(const QString& name)
{
    static const TOracleLauncher launchers[] = {
        {"env",
         "uCS",
         {QStringLiteral("--unset"), QStringLiteral("--chdir"), QStringLiteral("--split-string")},
         0,
         true},
        {"sudo",
         "CDghpRrtTUu",
         {QStringLiteral("--close-from"), QStringLiteral("--chdir"), QStringLiteral("--group"),
          QStringLiteral("--prompt"), QStringLiteral("--chroot"), QStringLiteral("--role"), QStringLiteral("--type"),
          QStringLiteral("--command-timeout"), QStringLiteral("--other-user"), QStringLiteral("--user"),
          QStringLiteral("--host")},
         0,
         true},
        {"doas", "aCu", {}, 0, false},
        {"timeout", "ks", {QStringLiteral("--kill-after"), QStringLiteral("--signal")}, 1, false},
        {"nohup", "", {}, 0, false},
        {"nice", "n", {QStringLiteral("--adjustment")}, 0, false},
        {"stdbuf", "ioe", {QStringLiteral("--input"), QStringLiteral("--output"), QStringLiteral("--error")}, 0, false},
        {"xargs",
         "adELnPsI",
         {QStringLiteral("--arg-file"), QStringLiteral("--delimiter"), QStringLiteral("--max-args"),
          QStringLiteral("--max-procs"), QStringLiteral("--max-chars"), QStringLiteral("--process-slot-var")},
         0,
         false},
        {"setsid", "", {}, 0, false},
        {"time", "fo", {QStringLiteral("--format"), QStringLiteral("--output")}, 0, false},
        {"exec", "a", {}, 0, false},
        {"command", "", {}, 0, false},
        {"builtin", "", {}, 0, false},
    };
    for (const TOracleLauncher& launcher : launchers)
        if (name == QLatin1String(launcher.Name))
            return &launcher;
    return nullptr;
}

// The words of one command (words[0] the program) with every argument that another level reads as a script
// replaced by a marker and that script's words, read by the same rules.
inline std::optional<QStringList> ReadCommand(QStringList words, bool ansi, int depth)
{
    if (words.isEmpty() || words[0].contains(Expansion().at(0)))
        return words;
    const QString name = words[0].mid(words[0].lastIndexOf(u'/') + 1);
    const auto script = [&](qsizetype at, const QString& text, bool ansiLevel, const QString& kind,
                            qsizetype end) -> std::optional<QStringList>
    {
        const std::optional<QStringList> inner = ReadScript(text, ansiLevel, depth + 1);
        if (!inner)
            return std::nullopt;
        return words.mid(0, at) + QStringList{Special(kind)} + *inner + words.mid(end);
    };
    static const QStringList shells{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                    QStringLiteral("ash")};
    if (shells.contains(name))
    {
        bool hasC = false;
        for (qsizetype i = 1; i < words.size(); ++i)
        {
            const QString& a = words[i];
            if (a == QLatin1String("--") || a == QLatin1String("-"))
                return hasC && i + 1 < words.size()
                           ? script(i + 1, words[i + 1], AnsiShell(name), QStringLiteral("SCRIPT"), i + 2)
                           : words;
            if (a.size() > 1 && (a[0] == u'-' || a[0] == u'+'))
            {
                if (a == QLatin1String("--rcfile") || a == QLatin1String("--init-file"))
                    ++i;
                else if (!a.startsWith(QLatin1String("--")))
                {
                    hasC = hasC || (a[0] == u'-' && a.mid(1).contains(u'c'));
                    if (a.endsWith(u'o') || a.endsWith(u'O'))
                        ++i;
                }
                continue;
            }
            return hasC ? script(i, a, AnsiShell(name), QStringLiteral("SCRIPT"), i + 1) : words;
        }
        return words;
    }
    if (name == QLatin1String("ssh") || name == QLatin1String("watch") || name == QLatin1String("eval"))
    {
        // ssh: options (some with an argument), the destination, then the remote command; watch: options,
        // then the command for sh -c (or, with -x, to start as it is); eval: the words.
        const QString withArgument =
            name == QLatin1String("ssh") ? QStringLiteral("BbcDEeFIiJLlmOopQRSWw") : QStringLiteral("nq");
        bool exec = false;
        qsizetype i = 1;
        for (; name != QLatin1String("eval") && i < words.size(); ++i)
        {
            const QString& a = words[i];
            if (a == QLatin1String("--"))
            {
                ++i;
                break;
            }
            if (name == QLatin1String("watch") && a.startsWith(QLatin1String("--")))
            {
                exec = exec || a == QLatin1String("--exec");
                i += a == QLatin1String("--interval") || a == QLatin1String("--equexit") ? 1 : 0;
                continue;
            }
            if (a.size() < 2 || a[0] != u'-')
                break;
            for (qsizetype j = 1; j < a.size(); ++j)
            {
                exec = exec || (name == QLatin1String("watch") && a[j] == u'x');
                if (withArgument.contains(a[j]))
                {
                    i += j + 1 == a.size() ? 1 : 0;
                    break;
                }
                if (name == QLatin1String("watch") && a[j] == u'd')
                    break;
            }
        }
        if (name == QLatin1String("eval") && i < words.size() && words[i] == QLatin1String("--"))
            ++i;
        if (name == QLatin1String("ssh"))
            ++i; // the destination
        if (i >= words.size())
            return words;
        if (exec)
        {
            const std::optional<QStringList> rest = ReadCommand(words.mid(i), ansi, depth + 1);
            return rest ? std::optional<QStringList>(words.mid(0, i) + *rest) : std::nullopt;
        }
        return script(i, words.mid(i).join(u' '), name == QLatin1String("eval") && ansi, name.toUpper(), words.size());
    }
    if (name == QLatin1String("su"))
    {
        // Options anywhere before "--"; the last -c (or --command) gives the command.
        bool ansiShell = false;
        qsizetype at = -1;
        QString command;
        for (qsizetype i = 1; i < words.size(); ++i)
        {
            const QString& a = words[i];
            if (a == QLatin1String("--"))
                break;
            if (a == QLatin1String("--command") || a == QLatin1String("--session-command"))
            {
                if (i + 1 < words.size())
                    at = ++i, command = words[i];
                continue;
            }
            if (a.startsWith(QLatin1String("--command=")) || a.startsWith(QLatin1String("--session-command=")))
            {
                at = i, command = a.mid(a.indexOf(u'=') + 1);
                continue;
            }
            if (a == QLatin1String("--shell") || a.startsWith(QLatin1String("--shell=")))
            {
                const QString shell = a.contains(u'=') ? a.mid(8) : i + 1 < words.size() ? words[++i] : QString();
                ansiShell = AnsiShell(shell.mid(shell.lastIndexOf(u'/') + 1));
                continue;
            }
            if (a.startsWith(QLatin1String("--")) || !a.startsWith(u'-'))
            {
                i += a == QLatin1String("--group") || a == QLatin1String("--supp-group") ||
                             a == QLatin1String("--whitelist-environment")
                         ? 1
                         : 0;
                continue;
            }
            for (qsizetype j = 1; j < a.size(); ++j)
            {
                if (a[j] == u'c')
                {
                    if (j + 1 < a.size())
                        at = i, command = a.mid(j + 1);
                    else if (i + 1 < words.size())
                        at = ++i, command = words[i];
                    break;
                }
                if (QStringLiteral("sgGw").contains(a[j]))
                {
                    const QString argument = j + 1 < a.size()       ? a.mid(j + 1)
                                             : i + 1 < words.size() ? words[++i]
                                                                    : QString();
                    if (a[j] == u's')
                        ansiShell = AnsiShell(argument.mid(argument.lastIndexOf(u'/') + 1));
                    break;
                }
            }
        }
        return at < 0 ? words : script(at, command, ansiShell, QStringLiteral("SU"), at + 1);
    }
    if (name == QLatin1String("busybox") && words.size() > 1)
    {
        QStringList rest = words.mid(1);
        if (shells.contains(rest[0]) || rest[0] == QLatin1String("hush"))
            rest[0] = QStringLiteral("ash");
        const std::optional<QStringList> read = ReadCommand(rest, ansi, depth + 1);
        return read ? std::optional<QStringList>(QStringList{words[0]} + *read) : std::nullopt;
    }
    if (const TOracleLauncher* launcher = OracleLauncher(name))
    {
        int operands = launcher->Operands;
        bool optionsOver = false;
        for (qsizetype i = 1; i < words.size(); ++i)
        {
            const QString& a = words[i];
            if (!optionsOver && a == QLatin1String("--"))
            {
                optionsOver = true;
                continue;
            }
            if (!optionsOver && a.startsWith(QLatin1String("--")))
            {
                i += launcher->Long.contains(a) ? 1 : 0;
                continue;
            }
            if (!optionsOver && a.startsWith(u'-'))
            {
                for (qsizetype j = 1; j < a.size(); ++j)
                    if (QString::fromLatin1(launcher->Short).contains(a[j]))
                    {
                        i += j + 1 == a.size() ? 1 : 0;
                        break;
                    }
                continue;
            }
            optionsOver = true;
            if (launcher->Assignments && a.contains(u'='))
                continue;
            if (operands-- > 0)
                continue;
            const std::optional<QStringList> rest = ReadCommand(words.mid(i), ansi, depth + 1);
            return rest ? std::optional<QStringList>(words.mid(0, i) + *rest) : std::nullopt;
        }
    }
    return words;
}

// sh -c SCRIPT (and the other shells by the program's name), ssh's remote command, or a launcher's command:
// the arguments, every script among them read.
inline std::optional<QStringList> PosixProgram(const QString& name, const QString& line)
{
    return ReadCommand(QStringList{name} + Argv(line), false, 0);
}

inline std::optional<QStringList> PosixShell(const QString& line)
{
    return PosixProgram(QStringLiteral("sh"), line);
}

inline std::optional<QStringList> Ssh(const QString& line)
{
    return PosixProgram(QStringLiteral("ssh"), line);
}

// What the program reads from the line; nothing when the reader cannot tell. name is the program's file name
// (its last part), which launchers need and which tells bash from sh and pwsh from powershell.exe.
inline std::optional<QStringList> Read(TShellKind kind, const QString& line, const QString& name = QString())
{
    const QString base = name.mid(name.lastIndexOf(u'/') + 1).toLower();
    switch (kind)
    {
    case TShellKind::skCmd:
        return Cmd(line);
    case TShellKind::skPowerShell:
        return PowerShell(line, base.startsWith(QLatin1String("pwsh")));
    case TShellKind::skPosixShell:
        return PosixProgram(base.isEmpty() ? QStringLiteral("sh") : base, line);
    case TShellKind::skSsh:
        return Ssh(line);
    case TShellKind::skLauncher:
        if (base.isEmpty())
            return std::nullopt;
        return PosixProgram(base, line);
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
inline QString Check(TShellKind kind, const QString& lineWithMarkers, const QStringList& values, const QString& line,
                     const QString& name = QString())
{
    const std::optional<QStringList> meant = Read(kind, lineWithMarkers, name);
    const std::optional<QStringList> got = Read(kind, line, name);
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
inline QString CheckTool(TShellKind kind, const QString& templ, const QStringList& values, bool* refused = nullptr,
                         const QString& name = QString())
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
        line = TParameterSubstitutor::Substitute(templ, context, {}, TToolProgram{kind, name});
    }
    catch (const EParameterSubstitutionException&)
    {
        if (refused)
            *refused = true;
        return {};
    }
    const QString withMarkers = TParameterSubstitutor::Substitute(templ, markers, {}, TShellKind::skNone);
    const QString verdict = Check(kind, withMarkers, values, line, name);
    return verdict.isEmpty() ? verdict : verdict + QStringLiteral(" in line ") + line;
}

// Each kind of program, and the programs whose name changes the reading: bash's $'...', pwsh's positional
// script and the launchers.
inline QStringList Programs()
{
    return {QStringLiteral("prog.exe"), QStringLiteral("cmd.exe"), QStringLiteral("powershell.exe"),
            QStringLiteral("pwsh"),     QStringLiteral("/bin/sh"), QStringLiteral("bash"),
            QStringLiteral("ssh"),      QStringLiteral("env"),     QStringLiteral("sudo"),
            QStringLiteral("doas"),     QStringLiteral("timeout"), QStringLiteral("nohup"),
            QStringLiteral("nice"),     QStringLiteral("stdbuf"),  QStringLiteral("xargs"),
            QStringLiteral("su"),       QStringLiteral("watch"),   QStringLiteral("busybox")};
}

// CheckTool for every program of Programs(): empty when the line reads as meant for each, else the first
// verdict with the program's name.
inline QString CheckEveryProgram(const QString& templ, const QStringList& values)
{
    for (const QString& program : Programs())
    {
        const TToolProgram target = DetectToolProgram(program);
        const QString verdict = CheckTool(target.Kind, templ, values, nullptr, target.Name);
        if (!verdict.isEmpty())
            return program + QStringLiteral(": ") + verdict;
    }
    return {};
}
} // namespace CommandLineOracle
