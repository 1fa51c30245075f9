#include "CommandList.Escaping.Posix.h"

#include "CommandList.Escaping.Programs.h"
#include "CommandList.Escaping.Windows.h"
#include "Common.AsciiText.h"

#include <QRegularExpression>

#include <algorithm>

namespace Escaping
{
namespace PosixRules
{
// POSIX shells. The script is read word by word: outside quotes a backslash takes the next character,
// single quotes keep everything up to the next one, double quotes keep everything but $, ` and a backslash
// before $ ` " \. A # that starts a word outside quotes starts a comment, which runs to the end of the line:
// what stands there never reaches the command. Bash, zsh and ksh also read $'...', where a backslash takes
// the next character (so \' does not end it).
//
// The grammar read is a closed list: simple commands and their words (quotes, escapes, $name parameters,
// globs, brace and tilde words), NAME=value assignments, the operators ; & | && || and line feeds, ( ) and
// { } groups, the reserved words if then else elif fi do done while until for in case esac and !, comments,
// and redirections whose target is a word. Everything else a shell may read -- command, arithmetic and
// process substitution, here-documents, $"...", function definitions, arrays, extended and qualified globs
// (a parenthesis inside a word), and the compound commands coproc, select, function, repeat and foreach --
// makes the script unknown: a construct outside the list is never read as one inside it that it resembles.
enum class TShState
{
    Bare,
    SingleQuoted,
    DoubleQuoted,
    AnsiQuoted, // $'...'
    Comment,
    Unknown // command substitution, arithmetic or a here-document: not read here
};

struct TShWord
{
    QString Text;         // as the command receives it
    bool Expands = false; // holds a parameter expansion or a glob: the command receives something else
    bool Quoted = false;  // holds a quote or an escaped character: it is no redirection's number
};

// A script read up to the placeholder: the state there and the words of the simple command it stands in.
struct TShPrefix
{
    TShState State = TShState::Bare;
    bool EscapePending = false;
    QList<TShWord> Words;  // the words before the current one
    TShWord Current;       // the word the placeholder is in, as far as it goes
    bool Redirect = false; // the current word is the target of a redirection
};

bool IsShellOperator(QChar c)
{
    switch (c.unicode())
    {
    case u';':
    case u'&':
    case u'|':
    case u'<':
    case u'>':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool IsAssignment(QStringView word)
{
    const qsizetype equals = word.indexOf(u'=');
    if (equals <= 0 || (word[0] >= u'0' && word[0] <= u'9'))
        return false;
    for (qsizetype i = 0; i < equals; ++i)
        if (!IsNameChar(word[i]))
            return false;
    return true;
}

bool IsLoneReservedWord(QStringView word)
{
    static const QStringList words{QStringLiteral("if"),    QStringLiteral("then"), QStringLiteral("else"),
                                   QStringLiteral("elif"),  QStringLiteral("do"),   QStringLiteral("while"),
                                   QStringLiteral("until"), QStringLiteral("!"),    QStringLiteral("{")};
    return words.contains(word);
}

// Words that start a compound command this reader does not follow: its words are read by rules of their own
// (coproc's command runs beside the script, select and repeat loop over a menu or a count, function and
// foreach take a body the reader would take for a plain command).
bool IsUnmodelledKeyword(QStringView word)
{
    static const QStringList words{QStringLiteral("coproc"), QStringLiteral("select"), QStringLiteral("function"),
                                   QStringLiteral("repeat"), QStringLiteral("foreach")};
    return words.contains(word);
}

// Text after the value, as far as the template goes. It may still hold the quotes of the levels around the
// script, so it is read without them: a construct outside the reader's grammar anywhere in it, quoted or
// not, refuses the script (process or arithmetic substitution, a parenthesis inside a word, an unmodelled
// compound command).
bool RestHoldsUnmodelled(QStringView rest)
{
    QString text;
    for (const QChar c : rest)
        if (c != u'\\' && c != u'\'' && c != u'"')
            text += c;
    for (qsizetype i = 1; i < text.size(); ++i)
    {
        const QChar before = text[i - 1];
        if (text[i] == u'(' && (before == u'<' || before == u'>' || before == u'(' || IsNameChar(before) ||
                                QStringView(u"@!+*?=").contains(before)))
            return true;
        if (before == u'$' && text[i] == u'[')
            return true;
    }
    static const QRegularExpression separators(QStringLiteral("[\\s;&|()<>{}`]+"));
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return IsUnmodelledKeyword(w); });
}

// A $ that expands what follows it (a name, a digit or a special parameter).
bool DollarExpands(QStringView script, qsizetype i)
{
    return i + 1 < script.size() && (IsNameChar(script[i + 1]) || QStringView(u"@*#?$!-").contains(script[i + 1]));
}

TShPrefix UnknownPrefix()
{
    TShPrefix p;
    p.State = TShState::Unknown;
    return p;
}

TShPrefix ReadShellPrefix(QStringView script, TShFlavor flavor)
{
    TShPrefix p;
    bool inWord = false;
    bool redirectNext = false;
    bool unmodelled = false;
    // Where a command's name goes: only reserved words and assignments stand before it in its command.
    const auto atCommandName = [&]
    {
        return std::all_of(p.Words.cbegin(), p.Words.cend(),
                           [](const TShWord& w)
                           { return !w.Quoted && (IsLoneReservedWord(w.Text) || IsAssignment(w.Text)); });
    };
    const auto endWord = [&]
    {
        if (inWord && !redirectNext)
        {
            if (!p.Current.Quoted && IsUnmodelledKeyword(p.Current.Text) && atCommandName())
                unmodelled = true;
            p.Words << p.Current;
        }
        else if (inWord)
            redirectNext = false;
        p.Current = {};
        inWord = false;
    };
    const auto endCommand = [&]
    {
        endWord();
        p.Words.clear();
        redirectNext = false;
    };
    const auto next = [&](qsizetype i, QChar c) { return i + 1 < script.size() && script[i + 1] == c; };
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        if (unmodelled)
            return UnknownPrefix();
        const QChar c = script[i];
        if (p.EscapePending)
        {
            p.EscapePending = false;
            if (p.State == TShState::Bare)
            {
                // A backslash before a line feed joins the lines: the word stands as it stood.
                if (c != u'\n')
                {
                    p.Current.Text += c;
                    p.Current.Quoted = true;
                    inWord = true;
                }
            }
            else if (p.State == TShState::DoubleQuoted)
            {
                if (c != u'\n')
                    p.Current.Text += QStringView(u"$`\"\\").contains(c) ? QString(c) : QString(u'\\') + c;
            }
            else // $'...': the common sequences are read as text of their own
                p.Current.Text += QStringView(u"'\"\\").contains(c) ? QString(c) : QString(u'\\') + c;
            continue;
        }
        switch (p.State)
        {
        case TShState::Bare:
            if (c == u'\\')
                p.EscapePending = true; // the escaped character decides whether a word begins
            else if (c == u'\'')
            {
                p.State = TShState::SingleQuoted;
                p.Current.Quoted = true;
                inWord = true;
            }
            else if (c == u'"')
            {
                p.State = TShState::DoubleQuoted;
                p.Current.Quoted = true;
                inWord = true;
            }
            else if (c == u'`' || (c == u'$' && (next(i, u'(') || next(i, u'{') || next(i, u'['))) ||
                     (c == u'(' && next(i, u'(')) || (c == u'<' && next(i, u'<')) ||
                     ((c == u'<' || c == u'>') && next(i, u'(')))
                return UnknownPrefix(); // substitutions, arithmetic, a here-document
            else if (c == u'$' && next(i, u'"') && flavor != TShFlavor::Plain)
                return UnknownPrefix(); // bash's translated string
            else if (c == u'(' && (inWord || !atCommandName()))
                return UnknownPrefix(); // a pattern, an array or a function's definition, not a group
            else if (c == u'$' && next(i, u'\''))
            {
                if (flavor == TShFlavor::Unsure)
                    return UnknownPrefix();
                if (flavor == TShFlavor::Ansi)
                {
                    p.State = TShState::AnsiQuoted;
                    p.Current.Quoted = true;
                    ++i;
                }
                else
                    p.Current.Text += c;
                inWord = true;
            }
            else if (c == u'<' || c == u'>' || (c == u'&' && next(i, u'>')))
            {
                // A redirection: an unquoted number right before it is its own, the word after it its target.
                const bool number = inWord && !p.Current.Text.isEmpty() && !p.Current.Quoted &&
                                    std::all_of(p.Current.Text.cbegin(), p.Current.Text.cend(),
                                                [](QChar d) { return d >= u'0' && d <= u'9'; });
                if (number)
                {
                    p.Current = {};
                    inWord = false;
                }
                else
                    endWord();
                while (i + 1 < script.size() && QStringView(u"<>&|").contains(script[i + 1]))
                    ++i;
                // Its target is a word; a parenthesis there is a process substitution or no redirection at all.
                qsizetype target = i + 1;
                while (target < script.size() && (script[target] == u' ' || script[target] == u'\t'))
                    ++target;
                if (target < script.size() && script[target] == u'(')
                    return UnknownPrefix();
                redirectNext = true;
            }
            else if (c == u'\n' || IsShellOperator(c))
                endCommand();
            else if (c == u' ' || c == u'\t')
                endWord();
            else if (c == u'#' && !inWord)
                p.State = TShState::Comment;
            else
            {
                // Globs, a home folder, bash's brace expansion: the words are known only when the line runs.
                if ((c == u'$' && DollarExpands(script, i)) || c == u'*' || c == u'?' || c == u'[' || c == u'{' ||
                    (c == u'~' && !inWord))
                    p.Current.Expands = true;
                p.Current.Text += c;
                inWord = true;
            }
            break;
        case TShState::SingleQuoted:
            if (c == u'\'')
                p.State = TShState::Bare;
            else
                p.Current.Text += c;
            break;
        case TShState::DoubleQuoted:
            if (c == u'\\')
                p.EscapePending = true;
            else if (c == u'"')
                p.State = TShState::Bare;
            else if (c == u'`' || (c == u'$' && (next(i, u'(') || next(i, u'{') || next(i, u'['))))
                return UnknownPrefix();
            else
            {
                p.Current.Expands = p.Current.Expands || (c == u'$' && DollarExpands(script, i));
                p.Current.Text += c;
            }
            break;
        case TShState::AnsiQuoted:
            if (c == u'\\')
                p.EscapePending = true;
            else if (c == u'\'')
                p.State = TShState::Bare;
            else
                p.Current.Text += c;
            break;
        case TShState::Comment:
            if (c == u'\n')
            {
                p.State = TShState::Bare;
                endCommand();
            }
            break;
        case TShState::Unknown:
            break;
        }
    }
    if (unmodelled)
        return UnknownPrefix();
    p.Redirect = redirectNext;
    return p;
}

// The text to put into a script in the given state so that the shell reads it back as it stands.
QString ShellLiteral(const QString& text, TShState state)
{
    QString result;
    switch (state)
    {
    case TShState::Bare:
        return u'\'' + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
    case TShState::SingleQuoted:
        return QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    case TShState::AnsiQuoted:
        for (const QChar c : text)
        {
            if (c == u'\\' || c == u'\'')
                result += u'\\';
            result += c;
        }
        return result;
    default:
        for (const QChar c : text)
        {
            if (c == u'$' || c == u'`' || c == u'"' || c == u'\\')
                result += u'\\';
            result += c;
        }
        return result;
    }
}

bool StartsLikeOption(const QString& text)
{
    return text.startsWith(u'-') || text.startsWith(u'+');
}

// The readers a value passes through on its way to the program that receives it, outermost first, and what
// that program reads at the value's place.
struct TShPath
{
    QList<TShState> Levels;
    bool OptionSlot = false; // the value starts a word where the program still reads its options
    QString Current;         // the word the value is in, as far as the receiving program gets it
    QStringView Rest;        // the template after the placeholder
};

constexpr int MaxShellLevels = 12;

// A parameter expansion where a command's name goes ("$x args", "; $1", "then $x"): the variable's text
// names the program that runs.
bool ExpansionAsProgram(QStringView text)
{
    const QStringView separators(u";&|({\n`");
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'$' || !(IsNameChar(text[i + 1]) || QStringView(u"{@*#?!-$").contains(text[i + 1])))
            continue;
        qsizetype start = i; // the word's start, before its opening quotes
        while (start > 0 && QStringView(u"\"'\\").contains(text[start - 1]))
            --start;
        qsizetype end = start; // the end of the word before it
        while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        if (end == 0 || separators.contains(text[end - 1]))
            return true;
        if (end == start)
            continue; // inside a word
        qsizetype begin = end;
        while (begin > 0 && !QStringView(u" \t\n;&|(){}`\"'").contains(text[begin - 1]))
            --begin;
        const QStringView previous = text.mid(begin, end - begin);
        if (IsLoneReservedWord(previous) || IsAssignment(previous))
            return true;
    }
    return false;
}

// Text a shell would evaluate when a variable holding the value stands in it: expansions that run commands
// or arithmetic (bash reads subscripts, command substitutions included, in arithmetic and in [[ ]]), a
// variable in a command's name, or a program, builtin or keyword of the table (eval, a shell, export, read,
// printf -v, test -v ...).
bool MayEvaluate(QStringView text)
{
    if (ExpansionAsProgram(text))
        return true;
    for (const QStringView construct : {QStringView(u"`"), QStringView(u"$("), QStringView(u"${"), QStringView(u"$["),
                                        QStringView(u"(("), QStringView(u"["), QStringView(u"<("), QStringView(u">(")})
        if (text.contains(construct))
            return true;
    // printf -v assigns to the variable it names; printf without it prints its words.
    if (text.contains(QLatin1String("printf")) && text.contains(QLatin1String("-v")))
        return true;
    return TextNames(text, TNameClass::AnyProgram);
}

// A pipe whose reading end is a program of the table, a compound command, an assignment, or a name a glob or
// an expansion gives: the text that flows into it may be run.
bool PipesIntoNonPlain(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'|')
            continue;
        if (i + 1 < text.size() && text[i + 1] == u'|')
        {
            ++i; // "||" is no pipe
            continue;
        }
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'&')
            ++j;
        while (j < text.size() && QStringView(u" \t\n").contains(text[j]))
            ++j;
        if (j < text.size() && QStringView(u"({!").contains(text[j]))
            return true;
        // The next word with its quotes and escapes taken away, as the shell reads it (s"h" is sh).
        QString token;
        bool single = false;
        bool dbl = false;
        for (; j < text.size(); ++j)
        {
            const QChar c = text[j];
            if (!single && !dbl && QStringView(u" \t\n;&|<>()").contains(c))
                break;
            if (!dbl && c == u'\'')
                single = !single;
            else if (!single && c == u'"')
                dbl = !dbl;
            else if (!single && c == u'\\' && j + 1 < text.size())
                token += text[++j];
            else
                token += c;
        }
        // A name a glob or an expansion gives is known only when the line runs.
        const bool expands =
            std::any_of(token.cbegin(), token.cend(), [](QChar c) { return QStringView(u"*?[{}~$`").contains(c); });
        if (expands || token.contains(u'=') || TextNames(token, TNameClass::AnyProgramOrKeyword))
            return true;
    }
    return false;
}

// After "NAME=value", does a command follow on the same line (the assignment is that command's environment)
// or does the assignment stand alone? Read from the raw template after the placeholder: the rest of the word
// (closing quotes of outer levels included), then blanks; anything but the end or an operator may start a word.
bool AssignmentStandsAlone(QStringView rest)
{
    qsizetype i = 0;
    while (i < rest.size() && !QStringView(u" \t\n;&|()").contains(rest[i]))
        ++i;
    while (i < rest.size() && (rest[i] == u' ' || rest[i] == u'\t'))
        ++i;
    return i == rest.size() || QStringView(u";&|)\n").contains(rest[i]);
}

// A value that becomes a shell variable: only one of the script's own (no upper-case letter: the shells and
// the programs they start read upper-case names, PATH, IFS, PS4, BASH_ENV, LD_PRELOAD ...), set on its own
// (not the environment of a command), and only where the script evaluates nothing, before the value (a loop
// comes back to it) or after it.
bool VariableAccepted(QStringView name, QStringView script, QStringView rest)
{
    for (const QChar c : name)
        if (c >= u'A' && c <= u'Z')
            return false;
    return AssignmentStandsAlone(rest) && !MayEvaluate(script) && !MayEvaluate(rest);
}

// A script that turns on history expansion (bash's set -H or -o histexpand, zsh's bang_hist, a change of
// the history characters): a ! in double quotes or bare text would then bring back an earlier line.
bool MayExpandHistory(QStringView script)
{
    static const QRegularExpression switchedOn(
        QStringLiteral("(?i:histexpand|bang_?hist|histchars)|\\bset\\s+[-+][A-Za-z]*H"));
    return switchedOn.match(script).hasMatch();
}

QStringList Texts(const QList<TShWord>& words)
{
    QStringList texts;
    for (const TShWord& word : words)
        texts << word.Text;
    return texts;
}

bool FollowCommand(const QList<TShWord>& argv, TShFlavor flavor, bool byShell, TShPath& path);

// The placeholder stands in a script (so far script) read by a shell of the given flavor.
bool FollowScript(const QString& script, TShFlavor flavor, TShPath& path)
{
    if (path.Levels.size() >= MaxShellLevels)
        return false;
    const TShPrefix prefix = ReadShellPrefix(script, flavor);
    // Inside a comment the value would vanish from the command: refused.
    if (prefix.EscapePending || prefix.State == TShState::Unknown || prefix.State == TShState::Comment)
        return false;
    // "$'...'" would read backslash sequences in the value.
    if (prefix.State == TShState::Bare && script.endsWith(u'$'))
        return false;
    // A script that hands text on to a reader of code refuses every value in it: a pipe into one, or output
    // written where a later command of the line may run it.
    const QString whole = script + path.Rest.toString();
    if (PipesIntoNonPlain(whole) || RestHoldsUnmodelled(path.Rest) || MayExpandHistory(whole))
        return false;
    if ((whole.contains(u'>') || whole.contains(u'|')) && TextNames(path.Rest, TNameClass::CodeReader))
        return false;
    path.Levels << prefix.State;
    path.Current = prefix.Current.Text;
    if (prefix.Redirect)
        return true;
    QList<TShWord> words = prefix.Words;
    words << prefix.Current;
    qsizetype first = 0;
    while (first + 1 < words.size() && (IsLoneReservedWord(words[first].Text) || IsAssignment(words[first].Text)))
        ++first;
    const QString& current = words.last().Text;
    if (first + 1 == words.size() && IsAssignment(current))
        return VariableAccepted(QStringView(current).left(current.indexOf(u'=')), script, path.Rest);
    const QString& program = words[first].Text;
    if (program == u"for")
        return words.size() - first > 2 && VariableAccepted(words[first + 1].Text, script, path.Rest);
    if (program == u"case")
        return words.size() - first == 2; // the word matched, not a pattern
    return FollowCommand(words.mid(first), flavor, true, path);
}

bool FollowScriptWords(const QList<TShWord>& words, TShFlavor flavor, TShPath& path)
{
    QStringList texts;
    for (const TShWord& word : words)
    {
        if (word.Expands)
            return false; // the script is what the expansion gives
        texts << word.Text;
    }
    return FollowScript(texts.join(u' '), flavor, path);
}

// The value in the word of an option, or in a new word where options are read; false when that places it
// where it would choose code or an option.
bool OptionSpotAccepted(const TParsedArguments& parsed, TShPath& path)
{
    switch (parsed.Spot)
    {
    case TValueSpot::OptionText:
        return false;
    case TValueSpot::OptionWord:
        return parsed.ValueOption.Spec.Effect == TOptionEffect::Plain;
    case TValueSpot::OptionSlot:
        path.OptionSlot = true;
        return true;
    case TValueSpot::Operand:
        break;
    }
    return true;
}

// A POSIX shell: -c makes the first operand the script and the others its $0, $1 ... (variables of it); -s
// makes every operand a variable of the script read from standard input; otherwise the first operand names
// the script file, which a value must not choose.
bool FollowShell(const TProgramRecord& shell, const QList<TShWord>& argv, TShPath& path)
{
    const QStringList words = Texts(argv);
    const TParsedArguments parsed = ReadArguments(shell, words);
    if (parsed.Unplaced || parsed.Refused)
        return false;
    // An interactive shell reads its startup files (aliases, functions) and, like -H, expands history (!) in
    // the lines it reads: neither is followed here.
    const bool histexpand =
        std::any_of(parsed.Options.cbegin(), parsed.Options.cend(),
                    [](const TParsedOption& o) { return o.Spec.Name == u"o" && MayExpandHistory(o.Word); });
    if (parsed.HasOption(u"i") || parsed.HasOption(u"H") || histexpand)
        return false;
    const bool command = parsed.HasOption(u"c");
    const bool standardInput = parsed.HasOption(u"s");
    if (parsed.Spot == TValueSpot::OptionSlot)
    {
        path.OptionSlot = true;
        return !command && standardInput;
    }
    if (parsed.Spot != TValueSpot::Operand)
        return OptionSpotAccepted(parsed, path);
    if (command)
    {
        if (parsed.OperandIndex == 0)
            return !argv.last().Expands && FollowScript(words.last(), shell.Flavor, path);
        // The value is one of the script's variables: the script must evaluate none of them and hold nothing
        // outside the grammar read here.
        const QString& script = words[parsed.Operands.first()];
        return !MayEvaluate(script) && !MayExpandHistory(script) &&
               ReadShellPrefix(script, shell.Flavor).State != TShState::Unknown;
    }
    return standardInput || parsed.OperandIndex > 0;
}

// A launcher: options, its own operands, NAME=value words (the command's environment, which a value must not
// set: the environment steers programs in ways not followed), then the command it starts.
bool FollowLauncher(const TProgramRecord& launcher, const QList<TShWord>& argv, TShFlavor flavor, TShPath& path)
{
    const QStringList words = Texts(argv);
    const TParsedArguments parsed = ReadArguments(launcher, words);
    if (parsed.Unplaced || parsed.Refused)
        return false;
    if (parsed.Spot == TValueSpot::OptionSlot)
    {
        // A new word right after the options: the launcher's operand, or else the command's name.
        path.OptionSlot = true;
        return launcher.Operands > 0;
    }
    if (parsed.Spot != TValueSpot::Operand)
        return OptionSpotAccepted(parsed, path);
    for (qsizetype i = 0; i < parsed.Operands.size(); ++i)
    {
        const qsizetype at = parsed.Operands[i];
        if (i < launcher.Operands || (launcher.Assignments && words[at].contains(u'=')))
            continue;
        return FollowCommand(argv.mid(at), flavor, false, path);
    }
    // The value is in the launcher's operand, an assignment, or the name of the program it starts.
    return parsed.OperandIndex < launcher.Operands;
}

// ssh: options, the destination, options again, then the remote command: its words joined with blanks and
// read by the remote shell.
bool FollowSsh(const TProgramRecord& ssh, const QList<TShWord>& argv, TShPath& path)
{
    const QStringList words = Texts(argv);
    const TParsedArguments parsed = ReadArguments(ssh, words);
    if (parsed.Unplaced || parsed.Refused)
        return false;
    switch (parsed.Spot)
    {
    case TValueSpot::OptionWord:
        if (parsed.ValueOption.Spec.Name == u"o")
            return !SshOptionRunsCode(parsed.ValueOption.Word);
        return OptionSpotAccepted(parsed, path);
    case TValueSpot::OptionSlot:
        // The destination, or after it the first word of the remote command.
        path.OptionSlot = true;
        return parsed.Operands.isEmpty();
    case TValueSpot::OptionText:
        return false;
    case TValueSpot::Operand:
        break;
    }
    if (parsed.OperandIndex == 0)
        return true; // the destination
    QStringList remote;
    for (qsizetype i = 1; i < parsed.Operands.size(); ++i)
        remote << words[parsed.Operands[i]];
    remote << words.last();
    return !argv.last().Expands && FollowScript(remote.join(u' '), TShFlavor::Unsure, path);
}

// su: the word of -c (or --command) is read by the user's shell, or the one -s names. The first operand is the
// user; further operands go to that shell as its own words. The last -c counts and -s may follow the value:
// either after it refuses it.
bool FollowSu(const TProgramRecord& su, const QList<TShWord>& argv, TShPath& path)
{
    if (su.ScriptChosenLater(path.Rest))
        return false;
    const QStringList words = Texts(argv);
    const TParsedArguments parsed = ReadArguments(su, words);
    if (parsed.Unplaced || parsed.Refused)
        return false;
    const TProgramRecord* shell = nullptr;
    for (const TParsedOption& option : parsed.Options)
        if (option.Spec.Effect == TOptionEffect::Shell)
            shell = FindProgram(ProgramBaseName(option.Word));
    const bool shellNamed = std::any_of(parsed.Options.cbegin(), parsed.Options.cend(),
                                        [](const TParsedOption& o) { return o.Spec.Effect == TOptionEffect::Shell; });
    path.Current = words.last();
    switch (parsed.Spot)
    {
    case TValueSpot::OptionWord:
        if (parsed.ValueOption.Spec.Effect == TOptionEffect::Script)
        {
            if (shellNamed && (!shell || shell->Role != TProgramRole::Shell))
                return false;
            return FollowScript(parsed.ValueOption.Word, shell ? shell->Flavor : TShFlavor::Unsure, path);
        }
        return OptionSpotAccepted(parsed, path);
    case TValueSpot::OptionSlot:
        path.OptionSlot = true;
        return parsed.Operands.isEmpty();
    case TValueSpot::OptionText:
        return false;
    case TValueSpot::Operand:
        break;
    }
    // Options are read anywhere before "--": a value that starts the user's name must not read as one.
    path.OptionSlot = true;
    return parsed.OperandIndex == 0;
}

// watch: the words after its options are joined and run by sh -c, or started as they are with -x.
bool FollowWatch(const TProgramRecord& watch, const QList<TShWord>& argv, TShFlavor flavor, TShPath& path)
{
    const QStringList words = Texts(argv);
    const TParsedArguments parsed = ReadArguments(watch, words);
    if (parsed.Unplaced || parsed.Refused)
        return false;
    if (parsed.Spot == TValueSpot::OptionSlot)
        return false; // the value would start the command
    if (parsed.Spot != TValueSpot::Operand)
        return OptionSpotAccepted(parsed, path);
    const qsizetype start = parsed.Operands.isEmpty() ? argv.size() - 1 : parsed.Operands.first();
    const bool exec = std::any_of(parsed.Options.cbegin(), parsed.Options.cend(),
                                  [](const TParsedOption& o) { return o.Spec.Effect == TOptionEffect::Exec; });
    return exec ? FollowCommand(argv.mid(start), flavor, false, path)
                : FollowScriptWords(argv.mid(start), TShFlavor::Unsure, path);
}

// A program the table does not hold takes its words as data, unless a word before the value names a program
// that runs a command or reads code: then the value may reach that reader by ways not followed.
bool FollowUnknownProgram(const QList<TShWord>& argv)
{
    return std::none_of(argv.cbegin() + 1, argv.cend(), [](const TShWord& w) { return NamesCodeReader(w.Text); });
}

// The placeholder is in the last word of argv (argv[0] the program): follows it into every shell script,
// launcher and remote command it reaches. byShell: a shell runs the command (its builtins count), rather than
// a launcher starting a program by its name. False when its place cannot be told.
bool FollowCommand(const QList<TShWord>& argv, TShFlavor flavor, bool byShell, TShPath& path)
{
    const qsizetype last = argv.size() - 1;
    path.Current = argv[last].Text;
    if (last == 0)
        return false; // a value must not choose the program a script runs
    if (argv[0].Expands)
        return false; // which program runs is known only when the line runs
    const TProgramRecord* record = FindProgram(ProgramBaseName(argv[0].Text));
    if (!record)
        return FollowUnknownProgram(argv);
    // Which words a program with options of its own gets is known only when the line runs.
    const bool expands = std::any_of(argv.cbegin() + 1, argv.cend() - 1, [](const TShWord& w) { return w.Expands; });
    switch (record->Role)
    {
    case TProgramRole::Plain:
        return FollowUnknownProgram(argv);
    case TProgramRole::Shell:
        return !expands && FollowShell(*record, argv, path);
    case TProgramRole::Launcher:
        return !expands && FollowLauncher(*record, argv, flavor, path);
    case TProgramRole::Ssh:
        return !expands && FollowSsh(*record, argv, path);
    case TProgramRole::Su:
        return !expands && FollowSu(*record, argv, path);
    case TProgramRole::Watch:
        return !expands && FollowWatch(*record, argv, flavor, path);
    case TProgramRole::Eval:
        return FollowScriptWords(argv.mid(argv[1].Text == u"--" && last > 1 ? 2 : 1), flavor, path);
    case TProgramRole::Busybox:
    {
        if (expands || last == 1)
            return false; // the applet's name
        // busybox's shells read options their own way; its other applets are read like the programs they
        // stand for.
        const QString applet = ProgramBaseName(argv[1].Text);
        const TProgramRecord* appletRecord = FindProgram(applet);
        if (applet == u"hush" || (appletRecord && appletRecord->Role == TProgramRole::Shell))
            return FollowShell(BusyboxShell(), argv.mid(1), path);
        return FollowCommand(argv.mid(1), flavor, false, path);
    }
    case TProgramRole::Checked:
    {
        if (expands)
            return false;
        // Its words are data once its options end, as an unknown program's are, unless its record says what
        // it makes of the place.
        const QStringList words = Texts(argv);
        const TParsedArguments parsed = ReadArguments(*record, words);
        if (parsed.Unplaced || parsed.Refused || !OptionSpotAccepted(parsed, path) || !FollowUnknownProgram(argv))
            return false;
        const TPlaceVerdict verdict =
            record->JudgePlace ? record->JudgePlace(parsed, words, path.Rest) : TPlaceVerdict::Data;
        // An option's own word is the option's, whatever it starts with.
        path.OptionSlot =
            path.OptionSlot || (verdict == TPlaceVerdict::DataNotOption && parsed.Spot != TValueSpot::OptionWord);
        return verdict != TPlaceVerdict::Refused;
    }
    case TProgramRole::Builtin:
        return !byShell && !record->ShellOnly && FollowUnknownProgram(argv);
    case TProgramRole::Runner:
    case TProgramRole::Interpreter:
        return false;
    }
    return false;
}
} // namespace PosixRules

// A POSIX shell, ssh or a launcher: the parameters are split by the Windows rules into the program's
// arguments, and the value is followed into every script it reaches; it is quoted for each of them, inner
// level first, then for the argument split.
bool EscapeForPosix(QStringView done, QStringView rest, const QString& value, const QString& programName,
                    bool followedByQuote, QString& escaped)
{
    using namespace PosixRules;
    QList<TShWord> argv(1);
    argv[0].Text = programName;
    for (const QString& argument : ArgumentsUpTo(done))
    {
        argv << TShWord();
        argv.last().Text = argument;
    }
    TShPath path;
    path.Rest = rest;
    if (!FollowCommand(argv, TShFlavor::Unsure, false, path))
        return false;
    // It would read as, or stand inside, one of the program's own switches.
    if (path.OptionSlot && (StartsLikeOption(value) || StartsLikeOption(path.Current)))
        return false;
    QString text = value;
    for (qsizetype i = path.Levels.size() - 1; i >= 0; --i)
        text = ShellLiteral(text, path.Levels[i]);
    const TArgvPrefix prefix = ScanArgvPrefix(done);
    return ArgvLiteral(done, rest, text, prefix.InsideQuotes, followedByQuote, true, escaped);
}
} // namespace Escaping
