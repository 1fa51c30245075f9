// Reference readers of a tool's command line, one per kind of program, written from the programs' documented
// rules and independent of the escaping code they check: the C runtime's argument split (backslashes before a
// quote, "" inside quotes as a literal quote), the command interpreter's /c line (the quote removal of its
// rule 2, carets, operators and %variables%), PowerShell's -Command words, and POSIX shell words (the -c
// script, or ssh's remote command) with each program's options read as its own parser reads them. Words that
// a reader not followed takes as code (an interpreter's or a runner's words, a shell's script file, a variable
// the script evaluates, an environment assignment, a pipe into a shell) are marked as code.
//
// Check() is the splitting oracle: each value substituted must come out whole, as exactly the piece the
// template meant for it, and never as or inside an operator, an expansion or code. Shared by the unit tests
// and the tool-expansion fuzz target.
#pragma once

#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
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
    // Any /v switch but exactly /v:off switches it on (the last one counts).
    const QString pre = line.left(switchEnd).toLower();
    const qsizetype v = pre.lastIndexOf(QStringLiteral("/v"));
    static const QRegularExpression off(QStringLiteral("^/v:off(?:[ \t/]|$)"));
    if (v >= 0 && !off.match(pre.mid(v)).hasMatch())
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
// \t read as line feed and tab); without, $ stands as itself before the quotes. Process substitution <(...)
// and >(...) is a file name whose content the list inside writes (whatever reads that file may run it), and
// bash's $[...] is arithmetic (whose subscripts run command substitutions, quoted or not): each is one
// token, the text inside as code. Nothing when the script holds a construct read here no further (a
// here-document, an unclosed substitution).
// The index of the bracket that closes the one before `from` (nested pairs, quotes and escapes skipped over),
// or -1.
inline qsizetype ClosingIndex(const QString& script, qsizetype from, QChar open, QChar close)
{
    int depth = 1;
    QChar quote;
    for (qsizetype i = from; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (c == u'\\' && quote != u'\'')
            ++i;
        else if (!quote.isNull())
        {
            if (c == quote)
                quote = QChar();
        }
        else if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return i;
    }
    return -1;
}

inline std::optional<QStringList> ShellWords(const QString& script, bool ansi = false)
{
    if (script.contains(QStringLiteral("<<")))
        return std::nullopt;
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false; // the word holds a quote or an escape: it is no redirection's number
    int state = 0;       // 0 bare, 1 single, 2 double, 3 $'...'
    const auto flush = [&]
    {
        if (inWord)
            words << word;
        word.clear();
        inWord = false;
        quoted = false;
    };
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (state != 0 || c == u'\\' || c == u'\'' || c == u'"')
            quoted = quoted || state != 0 || c != u'\\' || i + 1 == script.size() || script[i + 1] != u'\n';
        const bool processSubstitution =
            state == 0 && (c == u'<' || c == u'>') && i + 1 < script.size() && script[i + 1] == u'(';
        const bool oldArithmetic =
            (state == 0 || state == 2) && c == u'$' && i + 1 < script.size() && script[i + 1] == u'[';
        if (processSubstitution || oldArithmetic)
        {
            const qsizetype close = ClosingIndex(script, i + 2, script[i + 1], oldArithmetic ? u']' : u')');
            if (close < 0)
                return std::nullopt;
            const QString kind = processSubstitution ? QStringLiteral("PROCSUB") : QStringLiteral("ARITH");
            const bool inDoubleQuotes = state == 2;
            flush();
            words << Special(kind, script.mid(i + 2, close - i - 2));
            i = close;
            if (inDoubleQuotes)
                inWord = true; // the quotes go on after it
            continue;
        }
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
                bool digits = inWord && !word.isEmpty() && !quoted;
                for (const QChar d : word)
                    digits = digits && d.isDigit();
                if ((c == u'<' || c == u'>') && digits)
                {
                    words << Special(QStringLiteral("IO"), word);
                    word.clear();
                    inWord = false;
                    quoted = false;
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

inline std::optional<QStringList> ReadCommand(QStringList words, bool ansi, int depth, bool byShell);

// A token that stands where its text is code for a reader not modelled: a value there runs.
inline QString Code(const QString& text)
{
    return Special(QStringLiteral("CODE"), text);
}

inline QStringList AllCode(const QStringList& words)
{
    QStringList result;
    for (const QString& word : words)
        result << (IsSpecial(word) ? word : Code(word));
    return result;
}

// The last part of a program's name as the readers below know it: no folder, ASCII lower case, no ".exe", no
// version digits (python3.11).
inline QString BaseName(QString word, bool windowsPath = false)
{
    word = word.mid(std::max(word.lastIndexOf(u'/'), windowsPath ? word.lastIndexOf(u'\\') : -1) + 1).toLower();
    if (word.endsWith(QLatin1String(".exe")))
        word.chop(4);
    while (word.size() > 1 && (word.back().isDigit() || word.back() == u'.'))
        word.chop(1);
    return word;
}

inline const QStringList& ShellNames()
{
    static const QStringList names{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                   QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                   QStringLiteral("ash")};
    return names;
}

// Programs that run a command or read code in ways these readers do not follow: interpreters of other
// languages, and runners (find -exec, flock, chroot ...).
inline bool IsCodeProgram(const QString& name)
{
    static const QStringList names{
        QStringLiteral("python"), QStringLiteral("perl"),    QStringLiteral("ruby"),     QStringLiteral("node"),
        QStringLiteral("php"),    QStringLiteral("awk"),     QStringLiteral("gawk"),     QStringLiteral("mawk"),
        QStringLiteral("sed"),    QStringLiteral("lua"),     QStringLiteral("tclsh"),    QStringLiteral("fish"),
        QStringLiteral("csh"),    QStringLiteral("tcsh"),    QStringLiteral("pwsh"),     QStringLiteral("powershell"),
        QStringLiteral("cmd"),    QStringLiteral("expect"),  QStringLiteral("find"),     QStringLiteral("flock"),
        QStringLiteral("chroot"), QStringLiteral("unshare"), QStringLiteral("nsenter"),  QStringLiteral("ionice"),
        QStringLiteral("chrt"),   QStringLiteral("taskset"), QStringLiteral("strace"),   QStringLiteral("screen"),
        QStringLiteral("tmux"),   QStringLiteral("script"),  QStringLiteral("parallel"), QStringLiteral("runuser"),
        QStringLiteral("sg")};
    return names.contains(name);
}

// Shell builtins that evaluate their words' text (arithmetic, subscripts, variable names) or change what later
// commands run.
inline bool IsEvaluatingBuiltin(const QString& name)
{
    static const QStringList names{
        QStringLiteral("let"),     QStringLiteral("declare"),  QStringLiteral("typeset"),   QStringLiteral("local"),
        QStringLiteral("export"),  QStringLiteral("readonly"), QStringLiteral("read"),      QStringLiteral("mapfile"),
        QStringLiteral("[["),      QStringLiteral("test"),     QStringLiteral("["),         QStringLiteral("source"),
        QStringLiteral("."),       QStringLiteral("trap"),     QStringLiteral("alias"),     QStringLiteral("unset"),
        QStringLiteral("getopts"), QStringLiteral("wait"),     QStringLiteral("readarray"), QStringLiteral("cd"),
        QStringLiteral("hash"),    QStringLiteral("enable")};
    return names.contains(name);
}

// Options as a program's parser reads them. Short: getopt letters, ":" a word, "::" an attached word only.
// Long: names, "=" a word, "?" an attached word only. Refused: the letters and names that hand the command to
// something not followed. Style: getopt_long (abbreviations), none (a long option is an error), bash (whole
// names before the short ones), busybox (every long option is skipped).
struct TOracleOptions
{
    QString Short;
    QStringList Long;
    QString Refused;
    QStringList RefusedLong;
    enum
    {
        GetoptLong,
        NoLong,
        BashLong,
        SkipLong
    } Style = GetoptLong;
    bool Permute = false;
    bool Plus = false;
    bool DashEnds = false;
    bool DashOption = false;
    bool Numeric = false;
    bool Restart = false; // ssh: options again after the first operand
};

struct TOracleOption
{
    QString Name;      // the letter or the long name
    qsizetype At = -1; // the index of the word that holds its word (its own when attached), -1 without one
    QString Text;      // its word
};

struct TOracleParse
{
    bool Unplaced = false;
    bool Refused = false;
    QList<qsizetype> Operands;
    QList<TOracleOption> Options;
};

inline TOracleParse ParseOptions(const QStringList& words, const TOracleOptions& spec)
{
    TOracleParse parse;
    bool over = false;
    bool shortSeen = false;
    for (qsizetype i = 1; i < words.size(); ++i)
    {
        const QString& a = words[i];
        const bool plus = spec.Plus && a.size() > 1 && a[0] == u'+';
        if (a == QLatin1String("-") && (spec.DashEnds || spec.DashOption))
        {
            over = over || spec.DashEnds;
            continue;
        }
        if (over || a.size() < 2 || (a[0] != u'-' && !plus))
        {
            parse.Operands << i;
            if (!spec.Permute && !(spec.Restart && parse.Operands.size() == 1))
                over = true;
            continue;
        }
        if (a == QLatin1String("--"))
        {
            over = true;
            continue;
        }
        static const QRegularExpression number(QStringLiteral("^-[-+]?[0-9]+$"));
        if (spec.Numeric && number.match(a).hasMatch())
            continue;
        if (a.startsWith(QLatin1String("--")))
        {
            if (spec.Style == TOracleOptions::SkipLong)
                continue;
            if (spec.Style == TOracleOptions::NoLong || (spec.Style == TOracleOptions::BashLong && shortSeen))
            {
                parse.Unplaced = true;
                return parse;
            }
            const qsizetype eq = a.indexOf(u'=');
            const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
            const auto bare = [](const QString& option)
            { return option.endsWith(u'=') || option.endsWith(u'?') ? option.chopped(1) : option; };
            QStringList matches;
            for (const QString& option : spec.Long)
            {
                if (bare(option) == name)
                {
                    matches = {option};
                    break;
                }
                if (spec.Style == TOracleOptions::GetoptLong && bare(option).startsWith(name))
                    matches << option;
            }
            const bool takes = matches.size() == 1 && bare(matches[0]) != matches[0];
            if (matches.size() != 1 || (eq >= 0 && (spec.Style == TOracleOptions::BashLong || !takes)))
            {
                parse.Unplaced = true;
                return parse;
            }
            const QString option = bare(matches[0]);
            parse.Refused = parse.Refused || spec.RefusedLong.contains(option);
            if (eq >= 0)
                parse.Options << TOracleOption{option, i, a.mid(eq + 1)};
            else if (matches[0].endsWith(u'=') && i + 1 < words.size())
                parse.Options << TOracleOption{option, i + 1, words[i + 1]}, ++i;
            else
                parse.Options << TOracleOption{option, -1, {}};
            continue;
        }
        shortSeen = true;
        QList<QString> next; // the shells: each letter with a word takes the next word, and the cluster reads on
        for (qsizetype j = 1; j < a.size(); ++j)
        {
            const qsizetype at = spec.Short.indexOf(a[j]);
            if (at < 0 || a[j] == u':')
            {
                parse.Unplaced = true;
                return parse;
            }
            parse.Refused = parse.Refused || spec.Refused.contains(a[j]);
            const bool required = at + 1 < spec.Short.size() && spec.Short[at + 1] == u':';
            const bool optional = required && at + 2 < spec.Short.size() && spec.Short[at + 2] == u':';
            if (!required)
                parse.Options << TOracleOption{QString(a[j]), -1, {}};
            else if (spec.Plus)
                next << QString(a[j]);
            else if (j + 1 < a.size())
                parse.Options << TOracleOption{QString(a[j]), i, a.mid(j + 1)};
            else if (!optional && i + 1 < words.size())
                parse.Options << TOracleOption{QString(a[j]), i + 1, words[i + 1]}, ++i;
            else
                parse.Options << TOracleOption{QString(a[j]), -1, {}};
            if (required && !spec.Plus)
                break;
        }
        for (const QString& letter : next)
        {
            if (i + 1 < words.size())
                parse.Options << TOracleOption{letter, i + 1, words[i + 1]}, ++i;
            else
                parse.Options << TOracleOption{letter, -1, {}};
        }
    }
    return parse;
}

inline bool HasOption(const TOracleParse& parse, const QString& name)
{
    return std::any_of(parse.Options.cbegin(), parse.Options.cend(), [&](const auto& o) { return o.Name == name; });
}

// A script evaluates the text of its variables: eval, a shell or an interpreter, an evaluating builtin, or an
// expansion that reads arithmetic or runs a command.
inline bool ScriptEvaluates(const QString& script)
{
    for (const char* construct : {"`", "$(", "${", "$[", "((", "[[", "<(", ">("})
        if (script.contains(QLatin1String(construct)))
            return true;
    static const QRegularExpression separators(QStringLiteral("[\\s;&|()'\"]+"));
    for (const QString& piece : script.split(separators, Qt::SkipEmptyParts))
    {
        const QString name = BaseName(piece);
        if (name == QLatin1String("eval") || ShellNames().contains(name) || IsCodeProgram(name) ||
            IsEvaluatingBuiltin(name) || (name == QLatin1String("printf") && script.contains(QLatin1String("-v"))))
            return true;
    }
    return false;
}

// A script read word by word, each simple command's words then read by ReadCommand: reserved words and
// variable assignments before the program, and redirections with their targets, are kept apart. A value in a
// variable is code where the script may run it; a pipe into a reader of code makes the whole script code.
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
    const bool evaluates = ScriptEvaluates(script);
    QStringList result;
    QStringList command;
    QStringList aside;
    bool pipesIntoCode = false;
    bool afterPipe = false;
    const auto finish = [&]() -> bool
    {
        qsizetype first = 0;
        while (first < command.size() &&
               (reserved.contains(command[first]) || assignment.match(command[first]).hasMatch()))
            ++first;
        if (afterPipe && first < command.size())
        {
            const QString name = BaseName(command[first]);
            pipesIntoCode = pipesIntoCode || first > 0 || name == QLatin1String("eval") ||
                            ShellNames().contains(name) || IsCodeProgram(name) || IsEvaluatingBuiltin(name) ||
                            command[first].contains(Expansion().at(0)) || name == QLatin1String("xargs") ||
                            name == QLatin1String("while");
        }
        afterPipe = false;
        // Assignments: the environment of the command after them, or variables of the script.
        QStringList assignments = command.mid(0, first);
        for (QString& word : assignments)
        {
            if (!assignment.match(word).hasMatch())
                continue;
            const QString name = word.left(word.indexOf(u'='));
            if (first < command.size() || evaluates || name != name.toLower())
                word = Code(word);
        }
        const std::optional<QStringList> read = ReadCommand(command.mid(first), ansi, depth, true);
        if (!read)
            return false;
        result << assignments << *read << aside;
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
            // A single "|" (not "||") pipes into the next command.
            const bool pipe = op && opChar == u'|' && !(i + 1 < tokens->size() && tokens->at(i + 1) == token) &&
                              !(i > 0 && tokens->at(i - 1) == token);
            afterPipe = pipe;
            continue;
        }
        command << token;
    }
    if (!finish())
        return std::nullopt;
    return pipesIntoCode ? AllCode(result) : result;
}

inline bool AnsiShell(const QString& name)
{
    return name == QLatin1String("bash") || name == QLatin1String("zsh") || name == QLatin1String("ksh") ||
           name == QLatin1String("mksh");
}

// The option readers of the programs followed, written from their manuals and --help.
inline TOracleOptions ShellOptions(const QString& name, bool busybox)
{
    TOracleOptions o;
    o.Plus = true;
    o.DashEnds = true;
    o.Short = name == QLatin1String("bash") ? QStringLiteral("abefhkmnptuvxBCEHPTilrsDco:O:")
                                            : QStringLiteral("abefhkmnptuvxBCEHPTIVilrsDco:O:");
    o.Style = busybox                         ? TOracleOptions::SkipLong
              : name == QLatin1String("bash") ? TOracleOptions::BashLong
                                              : TOracleOptions::NoLong;
    o.Long = {QStringLiteral("rcfile="),    QStringLiteral("init-file="), QStringLiteral("login"),
              QStringLiteral("noprofile"),  QStringLiteral("norc"),       QStringLiteral("posix"),
              QStringLiteral("restricted"), QStringLiteral("verbose"),    QStringLiteral("noediting")};
    return o;
}

inline std::optional<TOracleOptions> LauncherOptions(const QString& name)
{
    TOracleOptions o;
    const auto longs = [](const char* text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
    if (name == QLatin1String("env"))
    {
        o.Short = QStringLiteral("iu:C:S:v0");
        o.Refused = QStringLiteral("S");
        o.Long = longs("ignore-environment null unset= chdir= split-string= block-signal? default-signal? "
                       "ignore-signal? list-signal-handling debug");
        o.RefusedLong = {QStringLiteral("split-string")};
        o.DashOption = true;
    }
    else if (name == QLatin1String("sudo"))
    {
        o.Short = QStringLiteral("Aa:BbC:c:D:Eeg:Hh::iKklNnPp:R:r:SsT:t:U:u:Vv");
        o.Refused = QStringLiteral("sieh");
        o.Long = longs("askpass auth-type= background bell close-from= login-class= chdir= preserve-env? edit group= "
                       "set-home help host= login remove-timestamp reset-timestamp list non-interactive "
                       "preserve-groups prompt= chroot= role= stdin shell type= command-timeout= other-user= user= "
                       "version validate");
        o.RefusedLong = {QStringLiteral("shell"), QStringLiteral("login"), QStringLiteral("edit"),
                         QStringLiteral("host")};
    }
    else if (name == QLatin1String("doas"))
        o.Short = QStringLiteral("a:C:Lnsu:"), o.Refused = QStringLiteral("s"), o.Style = TOracleOptions::NoLong;
    else if (name == QLatin1String("timeout"))
        o.Short = QStringLiteral("k:s:v"), o.Long = longs("foreground kill-after= preserve-status signal= verbose");
    else if (name == QLatin1String("nohup"))
        o.Long = longs("help version");
    else if (name == QLatin1String("nice"))
        o.Short = QStringLiteral("n:"), o.Long = longs("adjustment="), o.Numeric = true;
    else if (name == QLatin1String("stdbuf"))
        o.Short = QStringLiteral("i:o:e:"), o.Long = longs("input= output= error=");
    else if (name == QLatin1String("xargs"))
    {
        o.Short = QStringLiteral("0a:E:e::I:i::L:l::n:oprs:txP:d:");
        o.Refused = QStringLiteral("Ii");
        o.Long = longs("null arg-file= delimiter= eof? replace? max-lines= max-args= open-tty max-procs= "
                       "interactive no-run-if-empty max-chars= verbose show-limits exit process-slot-var=");
        o.RefusedLong = {QStringLiteral("replace")};
    }
    else if (name == QLatin1String("setsid"))
        o.Short = QStringLiteral("cfw"), o.Long = longs("ctty fork wait");
    else if (name == QLatin1String("time"))
        o.Short = QStringLiteral("agqvVo:f:p"), o.Long = longs("append format= output= portability quiet verbose");
    else if (name == QLatin1String("exec"))
        o.Short = QStringLiteral("cla:"), o.Style = TOracleOptions::NoLong;
    else if (name == QLatin1String("command"))
        o.Short = QStringLiteral("pVv"), o.Style = TOracleOptions::NoLong;
    else if (name == QLatin1String("builtin"))
        o.Style = TOracleOptions::NoLong;
    else
        return std::nullopt;
    return o;
}

// A POSIX shell: -c makes the first operand the script and the others its variables ($0, $1 ...); without
// -c or -s the first operand names the script file, which a value must not choose.
inline std::optional<QStringList> ReadShell(QStringList words, const TOracleOptions& options, bool ansi, int depth)
{
    const TOracleParse parse = ParseOptions(words, options);
    if (parse.Unplaced)
        return std::nullopt; // the shell refuses to start
    for (const TOracleOption& option : parse.Options)
        if ((option.Name == QLatin1String("rcfile") || option.Name == QLatin1String("init-file")) && option.At > 0)
            words[option.At] = Code(words[option.At]);
    if (parse.Operands.isEmpty())
        return words;
    const qsizetype first = parse.Operands.first();
    if (HasOption(parse, QStringLiteral("c")))
    {
        if (ScriptEvaluates(words[first]))
            for (qsizetype i = first + 1; i < words.size(); ++i)
                words[i] = Code(words[i]);
        const std::optional<QStringList> inner = ReadScript(words[first], ansi, depth + 1);
        if (!inner)
            return std::nullopt;
        return words.mid(0, first) + QStringList{Special(QStringLiteral("SCRIPT"))} + *inner + words.mid(first + 1);
    }
    if (!HasOption(parse, QStringLiteral("s")))
        words[first] = Code(words[first]); // the script file
    return words;
}

// The words of one command (words[0] the program) with every argument that another level reads as a script
// replaced by a marker and that script's words, read by the same rules; words a reader not modelled takes as
// code are marked so. byShell: the shell runs the command (its builtins count), rather than a launcher.
inline std::optional<QStringList> ReadCommand(QStringList words, bool ansi, int depth, bool byShell)
{
    if (words.isEmpty() || words[0].contains(Expansion().at(0)))
        return words;
    const QString name = BaseName(words[0]);
    const auto script = [&](qsizetype at, const QString& text, bool ansiLevel, const QString& kind,
                            qsizetype end) -> std::optional<QStringList>
    {
        const std::optional<QStringList> inner = ReadScript(text, ansiLevel, depth + 1);
        if (!inner)
            return std::nullopt;
        return words.mid(0, at) + QStringList{Special(kind)} + *inner + words.mid(end);
    };
    const auto command = [&](qsizetype at) -> std::optional<QStringList>
    {
        const std::optional<QStringList> rest = ReadCommand(words.mid(at), ansi, depth + 1, false);
        return rest ? std::optional<QStringList>(words.mid(0, at) + *rest) : std::nullopt;
    };
    const auto codeFrom = [&](qsizetype at) { return words.mid(0, at) + AllCode(words.mid(at)); };
    if (ShellNames().contains(name))
        return ReadShell(words, ShellOptions(name, false), AnsiShell(name), depth);
    if (name == QLatin1String("ssh"))
    {
        TOracleOptions o;
        o.Short = QStringLiteral("46AaCfGgKkMNnqsTtVvXxYyB:b:c:D:E:e:F:I:i:J:L:l:m:O:o:p:Q:R:S:W:w:");
        o.Style = TOracleOptions::NoLong;
        o.Restart = true;
        const TOracleParse parse = ParseOptions(words, o);
        if (parse.Unplaced)
            return std::nullopt;
        static const QRegularExpression codeKey(
            QStringLiteral("^\\s*(proxycommand|localcommand|remotecommand|knownhostscommand|pkcs11provider|"
                           "securitykeyprovider|proxyjump)\\s*[=\\s]"),
            QRegularExpression::CaseInsensitiveOption);
        for (const TOracleOption& option : parse.Options)
            if (option.At > 0 && (QStringLiteral("FIJ").contains(option.Name) ||
                                  (option.Name == QLatin1String("o") && codeKey.match(option.Text).hasMatch())))
                words[option.At] = Code(words[option.At]);
        if (parse.Operands.size() < 2)
            return words;
        const qsizetype at = parse.Operands[1];
        return script(at, words.mid(at).join(u' '), false, QStringLiteral("SSH"), words.size());
    }
    if (name == QLatin1String("watch") || name == QLatin1String("eval"))
    {
        qsizetype at = 1;
        bool exec = false;
        if (name == QLatin1String("watch"))
        {
            TOracleOptions o;
            o.Short = QStringLiteral("bced::ghq:n:prtwvx");
            o.Long = QString::fromLatin1("beep color differences? errexit chgexit equexit= interval= precise no-title "
                                         "no-wrap exec")
                         .split(u' ');
            const TOracleParse parse = ParseOptions(words, o);
            if (parse.Unplaced)
                return std::nullopt;
            if (parse.Operands.isEmpty())
                return words;
            at = parse.Operands.first();
            exec = HasOption(parse, QStringLiteral("x")) || HasOption(parse, QStringLiteral("exec"));
        }
        else if (words.size() > 1 && words[1] == QLatin1String("--"))
            at = 2;
        if (at >= words.size())
            return words;
        if (exec)
            return command(at);
        return script(at, words.mid(at).join(u' '), name == QLatin1String("eval") && ansi, name.toUpper(),
                      words.size());
    }
    if (name == QLatin1String("su"))
    {
        TOracleOptions o;
        o.Short = QStringLiteral("c:fg:G:lmpPs:hVw:");
        o.Long = QString::fromLatin1("command= session-command= fast group= supp-group= login preserve-environment "
                                     "pty shell= whitelist-environment=")
                     .split(u' ');
        o.Permute = true;
        o.DashOption = true;
        const TOracleParse parse = ParseOptions(words, o);
        if (parse.Unplaced)
            return std::nullopt;
        const TOracleOption* commandOption = nullptr;
        bool ansiShell = false;
        bool posixShell = true;
        for (const TOracleOption& option : parse.Options)
        {
            if (option.Name == QLatin1String("c") || option.Name == QLatin1String("command") ||
                option.Name == QLatin1String("session-command"))
                commandOption = &option;
            if (option.Name == QLatin1String("s") || option.Name == QLatin1String("shell"))
            {
                ansiShell = AnsiShell(BaseName(option.Text));
                posixShell = ShellNames().contains(BaseName(option.Text));
            }
        }
        // The shell's own words: everything after the user.
        for (qsizetype i = 1; i < parse.Operands.size(); ++i)
            words[parse.Operands[i]] = Code(words[parse.Operands[i]]);
        if (!commandOption || commandOption->At < 0)
            return words;
        const qsizetype at = commandOption->At;
        if (!posixShell)
        {
            words[at] = Code(words[at]); // a command for a shell not modelled
            return words;
        }
        // An attached command stays in its option's word: read it as the script of that word.
        const std::optional<QStringList> inner = ReadScript(commandOption->Text, ansiShell, depth + 1);
        if (!inner)
            return std::nullopt;
        return words.mid(0, at) + QStringList{Special(QStringLiteral("SU"))} + *inner + words.mid(at + 1);
    }
    if (name == QLatin1String("busybox") && words.size() > 1)
    {
        const QString applet = BaseName(words[1]);
        std::optional<QStringList> read;
        if (ShellNames().contains(applet) || applet == QLatin1String("hush"))
            read = ReadShell(words.mid(1), ShellOptions(applet, true), false, depth + 1);
        else
            read = ReadCommand(words.mid(1), ansi, depth + 1, false);
        return read ? std::optional<QStringList>(QStringList{words[0]} + *read) : std::nullopt;
    }
    if (const std::optional<TOracleOptions> options = LauncherOptions(name))
    {
        const TOracleParse parse = ParseOptions(words, *options);
        if (parse.Unplaced)
            return std::nullopt;
        if (parse.Refused)
        {
            // The command goes to something not followed: its words, and the word of the option that sends it.
            for (const TOracleOption& option : parse.Options)
                if (option.At > 0 &&
                    (options->Refused.contains(option.Name) || options->RefusedLong.contains(option.Name)))
                    words[option.At] = Code(words[option.At]);
            return parse.Operands.isEmpty() ? words : codeFrom(parse.Operands.first());
        }
        int operands = name == QLatin1String("timeout") ? 1 : 0;
        for (const qsizetype at : parse.Operands)
        {
            if (operands-- > 0)
                continue;
            if ((name == QLatin1String("env") || name == QLatin1String("sudo")) && words[at].contains(u'='))
            {
                words[at] = Code(words[at]); // the started program's environment
                continue;
            }
            return command(at);
        }
        return words;
    }
    if (IsCodeProgram(name) || (byShell && IsEvaluatingBuiltin(name)))
        return codeFrom(1);
    if (byShell && name == QLatin1String("printf") && words.size() > 1 && words[1].startsWith(QLatin1String("-v")))
        return codeFrom(1);
    // Any other program: data, unless a word names a program that runs a command or reads code; the words after
    // it may be code, and so may the rest of that word when the name stands before the value in it.
    const auto isMarker = [](QChar c) { return c.unicode() >= 0xE100 && c.unicode() < 0xE200; };
    const auto names = [&](const QString& text)
    {
        // A name the template gives: a value's text (a marker) never names the reader.
        if (std::any_of(text.cbegin(), text.cend(), isMarker))
            return false;
        const QString base = BaseName(text.trimmed(), true);
        return ShellNames().contains(base) || IsCodeProgram(base) || base == QLatin1String("eval") ||
               base == QLatin1String("env") || base == QLatin1String("sudo") || base == QLatin1String("xargs");
    };
    // A piece handed on as a command ("sh -c ..."): its first part is the program; followed by prose it is
    // compared with its case, followed by an option without.
    const auto firstNames = [&](const QString& piece)
    {
        const QString trimmed = piece.trimmed();
        if (!trimmed.contains(u' '))
            return false;
        const QString first = trimmed.section(u' ', 0, 0);
        const bool option = trimmed.section(u' ', 1).trimmed().startsWith(u'-');
        return names(first) && (option || first == first.toLower());
    };
    for (qsizetype i = 1; i < words.size(); ++i)
    {
        const QString& word = words[i];
        const qsizetype marker = std::find_if(word.cbegin(), word.cend(), isMarker) - word.cbegin();
        const qsizetype eq = word.indexOf(u'=');
        for (const qsizetype start : {qsizetype(0), eq + 1})
        {
            if (start > 0 && eq < 0)
                continue;
            const QString piece = word.mid(start);
            if (names(piece) || firstNames(piece))
                return codeFrom(start < marker ? i : i + 1);
        }
    }
    return words;
}

// sh -c SCRIPT (and the other shells by the program's name), ssh's remote command, or a launcher's command:
// the arguments, every script among them read.
inline std::optional<QStringList> PosixProgram(const QString& name, const QString& line)
{
    return ReadCommand(QStringList{name} + Argv(line), false, 0, false);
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
        // Any other program: its arguments, code from a word that names a reader of code on.
        return ReadCommand(QStringList{base.isEmpty() ? QStringLiteral("prog") : base} + Argv(line), false, 0, false);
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
    // Where code stands is read from the template (a value's own text never names a program there); the
    // words themselves are compared without that mark.
    const auto plain = [](const QString& token)
    { return token.startsWith(Code(QString())) ? token.mid(Code(QString()).size()) : token; };
    QStringList expected;
    for (QString token : *meant)
    {
        for (int i = 0; i < values.size(); ++i)
            if (token.contains(Marker(i)))
            {
                if (IsSpecial(token) && !token.startsWith(Special(QStringLiteral("PRE"))))
                    return QStringLiteral("a value stands in an operator, an expansion or code: ") + token;
                token.replace(Marker(i), values[i]);
            }
        expected << plain(token);
    }
    QStringList received;
    for (const QString& token : *got)
        received << plain(token);
    if (expected != received)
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
    // Text that holds the readers' own private marks cannot be told from them.
    const auto marked = [](const QString& text)
    {
        return std::any_of(text.cbegin(), text.cend(),
                           [](QChar c) { return c.unicode() >= 0xE0FE && c.unicode() < 0xE200; });
    };
    if (marked(templ) || std::any_of(values.cbegin(), values.cend(), marked))
        return {};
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
            QStringLiteral("dash"),     QStringLiteral("ssh"),     QStringLiteral("env"),
            QStringLiteral("sudo"),     QStringLiteral("doas"),    QStringLiteral("timeout"),
            QStringLiteral("nohup"),    QStringLiteral("nice"),    QStringLiteral("stdbuf"),
            QStringLiteral("xargs"),    QStringLiteral("su"),      QStringLiteral("watch"),
            QStringLiteral("busybox"),  QStringLiteral("setpriv"), QStringLiteral("find")};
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
