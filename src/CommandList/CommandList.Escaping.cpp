#include "CommandList.Escaping.h"

#include "Common.AsciiText.h"

#include <QRegularExpression>

namespace Escaping
{
bool IsSingleQuoteChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0027 || (u >= 0x2018 && u <= 0x201B);
}

bool IsDoubleQuoteChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0022 || (u >= 0x201C && u <= 0x201E);
}

bool HasUnsafeChars(const QString& value)
{
    for (const QChar c : value)
        if (c.unicode() == 0x22 || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

bool HasBlanks(const QString& value)
{
    return value.contains(u' ') || value.contains(u'\t');
}

// After the placeholder: any backslashes, then a double quote.
bool IsFollowedByQuote(const QString& templ, int end)
{
    int i = end;
    while (i < templ.size() && templ[i] == u'\\')
        ++i;
    return i < templ.size() && templ[i] == u'"';
}

QString DoubleTrailingBackslashes(const QString& text)
{
    qsizetype count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == u'\\')
        ++count;
    return text + QString(count, u'\\');
}

TArgvPrefix ScanArgvPrefix(QStringView prefix)
{
    TArgvPrefix result;
    qsizetype i = 0;
    while (i < prefix.size())
    {
        if (prefix[i] == u'\\')
        {
            qsizetype n = 0;
            while (i + n < prefix.size() && prefix[i + n] == u'\\')
                ++n;
            if (i + n < prefix.size() && prefix[i + n] == u'"')
            {
                result.Emitted += QString(n / 2, u'\\');
                if (n % 2 == 1)
                {
                    result.Emitted += u'"';
                    i += n + 1;
                }
                else
                    i += n; // the quote is read as any other
            }
            else
            {
                result.Emitted += QString(n, u'\\');
                i += n;
            }
            continue;
        }
        if (prefix[i] == u'"')
        {
            // Inside quotes the C runtime reads two quotes in a row as one literal quote.
            if (result.InsideQuotes && i + 1 < prefix.size() && prefix[i + 1] == u'"')
            {
                result.Emitted += u'"';
                i += 2;
                continue;
            }
            result.InsideQuotes = !result.InsideQuotes;
        }
        else
            result.Emitted += prefix[i];
        ++i;
    }
    return result;
}

// How PowerShell reads the argument the placeholder is in: its own switches are read up to -File (the
// arguments after the script are plain strings), -Command, or the first argument that is no switch. Windows
// PowerShell reads that one and everything after it as the command; pwsh reads it as the script file, as if
// -File stood before it.
enum class TPsArgument
{
    Switches,
    FileArguments,
    Command
};

// script receives the command as far as it goes (its arguments joined with blanks, as PowerShell joins them).
TPsArgument PowerShellArgumentKind(QStringView prefix, bool positionalFile, QString& script)
{
    QStringList arguments = SplitWindowsArguments(prefix.toString() + QChar(0xE000));
    arguments.last().chop(1);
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
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
    {
        const QString folded = LowerAscii(arguments[i]);
        if (folded == QLatin1String("-file"))
            return TPsArgument::FileArguments;
        if (withArgument.contains(folded))
        {
            // The placeholder is in this switch's value: a plain argument.
            if (i + 2 == arguments.size())
                return TPsArgument::Switches;
            ++i;
        }
        else if (folded == QLatin1String("-command") || folded == QLatin1String("-c"))
        {
            script = arguments.mid(i + 1).join(u' ');
            return TPsArgument::Command;
        }
        else if (!folded.startsWith(u'-') && !folded.startsWith(u'/'))
        {
            if (positionalFile)
                return TPsArgument::FileArguments;
            script = arguments.mid(i).join(u' ');
            return TPsArgument::Command;
        }
    }
    script = arguments.last();
    const QString& current = arguments.last();
    if (!current.isEmpty() && !current.startsWith(u'-') && !current.startsWith(u'/'))
        return positionalFile ? TPsArgument::FileArguments : TPsArgument::Command;
    return TPsArgument::Switches;
}

qsizetype TrailingBackslashes(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == u'\\')
        ++count;
    return count;
}

// Text to put at the end of `done` so that the Windows argument rules read it back as it stands, inside the
// argument the placeholder is in. A text with a blank outside quotes goes into a pair of quotes of its own;
// the backslashes that `done` ends with (literal ones: no quote followed them) are doubled whenever a quote
// now follows them. With quoteAfterBackslash false a pair of quotes right after a backslash is refused, as the
// Windows tools have always done.
bool ArgvLiteral(QStringView done, QStringView rest, const QString& text, bool insideQuotes, bool followedByQuote,
                 bool quoteAfterBackslash, QString& out)
{
    const bool wrap = !insideQuotes && HasBlanks(text);
    const qsizetype before = TrailingBackslashes(done);
    QString body;
    qsizetype i = 0;
    bool quoteFirst = false; // the first quote of the result follows only backslashes of the text
    while (i < text.size())
    {
        qsizetype n = 0;
        while (i + n < text.size() && text[i + n] == u'\\')
            ++n;
        if (i + n < text.size() && text[i + n] == u'"')
        {
            quoteFirst = quoteFirst || i == 0;
            body += QString(2 * n + 1, u'\\') + u'"';
            i += n + 1;
            continue;
        }
        if (i + n == text.size())
        {
            const bool beforeQuote = wrap || followedByQuote;
            body += QString(beforeQuote ? 2 * n : n, u'\\');
            // A text of backslashes only extends the run that `done` ends with.
            if (beforeQuote && i == 0 && !wrap)
                body += QString(before, u'\\');
            break;
        }
        body += QString(n, u'\\');
        body += text[i + n];
        i += n + 1;
    }
    if (wrap)
    {
        if (before > 0 && !quoteAfterBackslash)
            return false;
        // Two quotes in a row inside quotes read as one literal quote in the C runtime's rules.
        if (done.endsWith(u'"') || rest.startsWith(u'"'))
            return false;
        out = QString(before, u'\\') + u'"' + body + u'"';
        return true;
    }
    out = quoteFirst ? QString(before, u'\\') + body : body;
    return true;
}

bool EscapeForArgv(QStringView done, QStringView rest, const QString& value, bool followedByQuote, QString& escaped)
{
    const TArgvPrefix prefix = ScanArgvPrefix(done);
    return ArgvLiteral(done, rest, value, prefix.InsideQuotes, followedByQuote, false, escaped);
}

// The Windows command interpreter. The line after the /c (or /k, /r) switch is the command; when its first
// character is a quote and the line is not one quoted program name, the interpreter removes that quote and the
// last quote of the line before it reads the rest ("rule 2"). Outside quotes the specials act unless a caret
// stands before them; percent signs expand variables everywhere. The program then splits what it gets by the
// Windows argument rules.
bool IsCmdSpecial(QChar c)
{
    switch (c.unicode())
    {
    case u'&':
    case u'(':
    case u')':
    case u'<':
    case u'>':
    case u'^':
    case u'|':
        return true;
    default:
        return false;
    }
}

// The end of the first /c, /k or /r switch of the text, or -1.
qsizetype CmdSwitchEnd(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'/')
        {
            const char16_t letter = text[i + 1].unicode() | 0x20;
            if (letter == u'c' || letter == u'k' || letter == u'r')
                return i + 2;
        }
    return -1;
}

qsizetype SkipBlanks(QStringView text, qsizetype i)
{
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return i;
}

int CmdQuoteCountStart(const QString& templ)
{
    const qsizetype switchEnd = CmdSwitchEnd(templ);
    if (switchEnd < 0)
        return 0;
    const qsizetype first = SkipBlanks(templ, switchEnd);
    return first < templ.size() && templ[first] == u'"' ? int(first + 1) : 0;
}

QString CaretSpecials(const QString& text)
{
    QString result;
    for (const QChar c : text)
    {
        if (IsCmdSpecial(c))
            result += u'^';
        result += c;
    }
    return result;
}

// Delayed expansion: /v:on, or /v alone, among the interpreter's options (the last one counts).
bool CmdDelayedExpansion(QStringView options)
{
    bool on = false;
    for (qsizetype i = 0; i + 1 < options.size(); ++i)
        if (options[i] == u'/' && (options[i + 1].unicode() | 0x20) == u'v')
        {
            const QStringView after = options.mid(i + 2);
            on = !after.startsWith(u':') || after.mid(1, 2).compare(u"on", Qt::CaseInsensitive) == 0;
        }
    return on;
}

bool EscapeForCmd(QStringView done, const QString& templ, int start, int end, const QString& value,
                  bool followedByQuote, QString& escaped)
{
    const QStringView rest = QStringView(templ).mid(end);
    // A value never holds a percent sign, and never stands between two of the template's: cmd would expand it.
    if (value.contains(u'%') || (done.contains(u'%') && rest.contains(u'%')))
        return false;
    const qsizetype switchEnd = CmdSwitchEnd(templ);
    // With delayed expansion !name! expands as %name% does, and a line holding a "!" loses its carets once
    // more, quoted or not.
    if (switchEnd >= 0 && CmdDelayedExpansion(QStringView(templ).left(switchEnd)))
    {
        if (value.contains(u'!') || (done.contains(u'!') && rest.contains(u'!')))
            return false;
        if (value.contains(u'^') && templ.mid(switchEnd).contains(u'!'))
            return false;
    }
    const qsizetype doneSwitchEnd = CmdSwitchEnd(done);
    // Before the switch (or without one) the interpreter reads its own options: only a plain word may stand
    // there, and none may make a switch (the interpreter takes the first it finds).
    if (switchEnd < 0 || start < switchEnd)
    {
        if (done.endsWith(u'/') || doneSwitchEnd >= 0)
            return false;
        for (const QChar c : value)
            if (!c.isLetterOrNumber() && c != u'.' && c != u'_' && c != u'-')
                return false;
        escaped = value;
        return true;
    }
    const bool afterSwitch = switchEnd >= 0 && start >= switchEnd;
    const qsizetype commandStart = afterSwitch ? SkipBlanks(templ, switchEnd) : -1;
    const bool ruleTwo = afterSwitch && commandStart < templ.size() && templ[commandStart] == u'"';
    const qsizetype lastQuote = templ.lastIndexOf(u'"');
    const bool afterLastQuote = ruleTwo && lastQuote < start;
    // The command as the program will get it, up to the placeholder.
    QString decoded;
    bool quoted = false;
    bool caret = false;
    if (afterSwitch)
    {
        qsizetype i = SkipBlanks(done, doneSwitchEnd);
        if (ruleTwo)
            ++i;
        const qsizetype strippedLast = afterLastQuote ? done.lastIndexOf(u'"') : -1;
        for (; i < done.size(); ++i)
        {
            const QChar c = done[i];
            if (i == strippedLast)
                continue; // gone before the interpreter reads the line
            if (caret)
            {
                decoded += c;
                caret = false;
            }
            else if (c == u'"')
            {
                quoted = !quoted;
                decoded += c;
            }
            else if (!quoted && c == u'^')
                caret = true;
            else if (!quoted && IsCmdSpecial(c))
                decoded.clear(); // an operator: the next command's program reads what follows
            else
                decoded += c;
        }
    }
    else
        decoded = done.toString();
    if (caret)
        return false;
    // A caret between the value's backslashes and a quote may or may not go before the program sees them.
    if (value.endsWith(u'\\'))
    {
        qsizetype next = 0;
        while (next < rest.size() && (rest[next] == u'\\' || rest[next] == u'^'))
            ++next;
        if (next < rest.size() && rest[next] == u'"' && rest.left(next).contains(u'^'))
            return false;
    }
    // The quote that closes a "/c "..."" line is removed: it is no quote for the program.
    if (followedByQuote && ruleTwo)
    {
        qsizetype next = end;
        while (next < templ.size() && templ[next] == u'\\')
            ++next;
        if (next == lastQuote)
            followedByQuote = false;
    }
    // The program never sees that last quote, so a quote of ours may stand right before it.
    const QStringView argvRest = ruleTwo && end == lastQuote ? QStringView() : rest;
    const TArgvPrefix argv = ScanArgvPrefix(decoded);
    if (!argv.InsideQuotes && HasBlanks(value))
    {
        // A pair of quotes of our own: not as the first or after the last quote of a rule-2 line, whose
        // quotes the interpreter would take away.
        if (afterLastQuote || (afterSwitch && !ruleTwo && start == commandStart) || rest.startsWith(u'^'))
            return false;
        QString literal;
        if (!ArgvLiteral(done, argvRest, value, false, followedByQuote, false, literal))
            return false;
        // The quotes toggle the interpreter's state too: the text between them is read in the other one.
        const QString inner = literal.mid(1, literal.size() - 2);
        escaped = u'"' + (quoted ? CaretSpecials(inner) : inner) + u'"';
        return true;
    }
    QString literal;
    if (!ArgvLiteral(done, argvRest, value, argv.InsideQuotes, followedByQuote, false, literal))
        return false;
    escaped = quoted ? literal : CaretSpecials(literal);
    return true;
}

// POSIX shells. The script is read word by word: outside quotes a backslash takes the next character,
// single quotes keep everything up to the next one, double quotes keep everything but $, ` and a backslash
// before $ ` " \. A # that starts a word outside quotes starts a comment, which runs to the end of the line:
// what stands there never reaches the command. Bash, zsh and ksh also read $'...', where a backslash takes
// the next character (so \' does not end it).
enum class TShState
{
    Bare,
    SingleQuoted,
    DoubleQuoted,
    AnsiQuoted, // $'...'
    Comment,
    Unknown // command substitution, arithmetic or a here-document: not read here
};

// How a shell reads $'...': as bash, zsh and ksh do; as dash does (a $ and then single quotes); or not known
// (sh, a remote shell or a login shell may be either), where a value after $' is refused.
enum class TShFlavor
{
    Ansi,
    Plain,
    Unsure
};

struct TShWord
{
    QString Text;         // as the command receives it
    bool Expands = false; // holds a parameter expansion or a glob: the command receives something else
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

// The arguments of `done` split by the Windows rules; the last one is the argument the placeholder is in (so
// far), empty when the placeholder starts one.
QStringList ArgumentsUpTo(QStringView done)
{
    const QChar mark(0xE000);
    QStringList arguments = SplitWindowsArguments(done.toString() + mark);
    arguments.last().chop(1);
    return arguments;
}

bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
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
    const auto endWord = [&]
    {
        if (inWord && !redirectNext)
            p.Words << p.Current;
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
                inWord = true;
            }
            else if (c == u'"')
            {
                p.State = TShState::DoubleQuoted;
                inWord = true;
            }
            else if (c == u'`' || (c == u'$' && (next(i, u'(') || next(i, u'{'))) || (c == u'(' && next(i, u'(')) ||
                     (c == u'<' && next(i, u'<')))
                return UnknownPrefix();
            else if (c == u'$' && next(i, u'\''))
            {
                if (flavor == TShFlavor::Unsure)
                    return UnknownPrefix();
                if (flavor == TShFlavor::Ansi)
                {
                    p.State = TShState::AnsiQuoted;
                    ++i;
                }
                else
                    p.Current.Text += c;
                inWord = true;
            }
            else if (c == u'<' || c == u'>' || (c == u'&' && next(i, u'>')))
            {
                // A redirection: a number right before it is its own, the word after it its target.
                const bool number = inWord && !p.Current.Text.isEmpty() &&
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
            else if (c == u'`' || (c == u'$' && (next(i, u'(') || next(i, u'{'))))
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

// Which argument the shell reads as script: the first operand after an option cluster holding "c". script
// receives the part of it before the placeholder; false when the placeholder is not in it.
bool ShellScriptArgument(const QStringList& arguments, bool& optionSlot, QString& script)
{
    bool hasC = false;
    bool optionsOver = false;
    bool skipNext = false;
    int operands = 0;
    optionSlot = false;
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k)
    {
        const QString& a = arguments[k];
        if (skipNext)
        {
            skipNext = false;
            continue;
        }
        if (!optionsOver && (a == QLatin1String("--") || a == QLatin1String("-")))
        {
            optionsOver = true;
            continue;
        }
        if (!optionsOver && a.size() > 1 && StartsLikeOption(a))
        {
            if (a.startsWith(QLatin1String("--")))
                skipNext = a == QLatin1String("--rcfile") || a == QLatin1String("--init-file");
            else
            {
                hasC = hasC || (a[0] == u'-' && a.mid(1).contains(u'c'));
                skipNext = a.endsWith(u'o') || a.endsWith(u'O');
            }
            continue;
        }
        optionsOver = true;
        ++operands;
    }
    const QString& current = arguments.last();
    if (skipNext)
        return false; // an option's own argument
    // A value that starts an argument while options are still read must not read as one.
    optionSlot = !optionsOver && current.isEmpty();
    if (!optionsOver && StartsLikeOption(current))
    {
        optionSlot = true;
        return false;
    }
    script = current;
    return hasC && operands == 0;
}

// ssh: options, the destination, then the remote command: the words are joined with blanks.
bool SshRemoteCommand(const QStringList& arguments, bool& optionSlot, QString& script)
{
    static const QString withArgument = QStringLiteral("BbcDEeFIiJLlmOopQRSWw");
    bool destination = false;
    bool optionsOver = false;
    bool skipNext = false;
    QStringList remote;
    optionSlot = false;
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k)
    {
        const QString& a = arguments[k];
        if (destination)
        {
            remote << a;
            continue;
        }
        if (skipNext)
        {
            skipNext = false;
            continue;
        }
        if (!optionsOver && a == QLatin1String("--"))
        {
            optionsOver = true;
            continue;
        }
        if (!optionsOver && a.size() > 1 && a.startsWith(u'-'))
        {
            for (qsizetype j = 1; j < a.size(); ++j)
                if (withArgument.contains(a[j]))
                {
                    skipNext = j + 1 == a.size();
                    break;
                }
            continue;
        }
        destination = true;
    }
    const QString& current = arguments.last();
    if (!destination)
    {
        // The destination or an option's argument: a value there must not read as an option.
        optionSlot = !skipNext && !optionsOver && (current.isEmpty() || current.startsWith(u'-'));
        return false;
    }
    remote << current;
    script = remote.join(u' ');
    return true;
}

// Programs that start the program their arguments name, after options of their own (getopt style: a cluster
// of letters, an argument attached or in the next word, long options with "=" or the next word) and a fixed
// number of operands. Options that hand the command to a shell or rewrite its words are not followed.
struct TLauncher
{
    QLatin1String Name;
    QLatin1String ShortWithArgument;
    QLatin1String ShortRefused;
    QStringList LongWithArgument;
    QStringList LongRefused;
    int Operands = 0;
    bool Assignments = false; // NAME=value words before the program
};

const QList<TLauncher>& Launchers()
{
    static const QList<TLauncher> launchers{
        {QLatin1String("env"),
         QLatin1String("uC"),
         QLatin1String("S"),
         {QStringLiteral("--unset"), QStringLiteral("--chdir")},
         {QStringLiteral("--split-string")},
         0,
         true},
        {QLatin1String("sudo"),
         QLatin1String("CDgpRrtTUu"),
         QLatin1String("sieh"),
         {QStringLiteral("--close-from"), QStringLiteral("--chdir"), QStringLiteral("--group"),
          QStringLiteral("--prompt"), QStringLiteral("--chroot"), QStringLiteral("--role"), QStringLiteral("--type"),
          QStringLiteral("--command-timeout"), QStringLiteral("--other-user"), QStringLiteral("--user")},
         {QStringLiteral("--shell"), QStringLiteral("--login"), QStringLiteral("--edit"), QStringLiteral("--host")},
         0,
         true},
        {QLatin1String("doas"), QLatin1String("aCu"), QLatin1String("s"), {}, {}, 0, false},
        {QLatin1String("timeout"),
         QLatin1String("ks"),
         QLatin1String(""),
         {QStringLiteral("--kill-after"), QStringLiteral("--signal")},
         {},
         1,
         false},
        {QLatin1String("nohup"), QLatin1String(""), QLatin1String(""), {}, {}, 0, false},
        {QLatin1String("nice"), QLatin1String("n"), QLatin1String(""), {QStringLiteral("--adjustment")}, {}, 0, false},
        {QLatin1String("stdbuf"),
         QLatin1String("ioe"),
         QLatin1String(""),
         {QStringLiteral("--input"), QStringLiteral("--output"), QStringLiteral("--error")},
         {},
         0,
         false},
        // -I and -i put input lines into the command's words.
        {QLatin1String("xargs"),
         QLatin1String("adELnPs"),
         QLatin1String("Ii"),
         {QStringLiteral("--arg-file"), QStringLiteral("--delimiter"), QStringLiteral("--max-args"),
          QStringLiteral("--max-procs"), QStringLiteral("--max-chars"), QStringLiteral("--process-slot-var")},
         {QStringLiteral("--replace")},
         0,
         false},
        {QLatin1String("setsid"), QLatin1String(""), QLatin1String(""), {}, {}, 0, false},
        {QLatin1String("time"),
         QLatin1String("fo"),
         QLatin1String(""),
         {QStringLiteral("--format"), QStringLiteral("--output")},
         {},
         0,
         false},
        {QLatin1String("exec"), QLatin1String("a"), QLatin1String(""), {}, {}, 0, false},
        {QLatin1String("command"), QLatin1String(""), QLatin1String(""), {}, {}, 0, false},
        {QLatin1String("builtin"), QLatin1String(""), QLatin1String(""), {}, {}, 0, false},
    };
    return launchers;
}

const TLauncher* FindLauncher(QStringView name)
{
    for (const TLauncher& launcher : Launchers())
        if (name == launcher.Name)
            return &launcher;
    return nullptr;
}

bool IsPosixShellName(QStringView name)
{
    static const QStringList shells{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                    QStringLiteral("ash")};
    return shells.contains(name);
}

TShFlavor ShellFlavor(QStringView name)
{
    if (name == u"bash" || name == u"zsh" || name == u"ksh" || name == u"mksh")
        return TShFlavor::Ansi;
    return name == u"dash" ? TShFlavor::Plain : TShFlavor::Unsure;
}

// Programs whose arguments may hold code for an interpreter not read here, or that evaluate a word
// arithmetically (bash reads array subscripts there, command substitutions included): a value reaching one
// of them through a shell or a launcher is refused.
bool IsUnmodelledProgram(QStringView name)
{
    static const QStringList names{
        QStringLiteral("fish"),    QStringLiteral("csh"),      QStringLiteral("tcsh"),     QStringLiteral("python"),
        QStringLiteral("python2"), QStringLiteral("python3"),  QStringLiteral("perl"),     QStringLiteral("ruby"),
        QStringLiteral("node"),    QStringLiteral("nodejs"),   QStringLiteral("php"),      QStringLiteral("awk"),
        QStringLiteral("gawk"),    QStringLiteral("mawk"),     QStringLiteral("nawk"),     QStringLiteral("sed"),
        QStringLiteral("tclsh"),   QStringLiteral("lua"),      QStringLiteral("pwsh"),     QStringLiteral("powershell"),
        QStringLiteral("cmd"),     QStringLiteral("cmd.exe"),  QStringLiteral("source"),   QStringLiteral("."),
        QStringLiteral("trap"),    QStringLiteral("alias"),    QStringLiteral("let"),      QStringLiteral("declare"),
        QStringLiteral("typeset"), QStringLiteral("local"),    QStringLiteral("export"),   QStringLiteral("readonly"),
        QStringLiteral("unset"),   QStringLiteral("read"),     QStringLiteral("mapfile"),  QStringLiteral("readarray"),
        QStringLiteral("[["),      QStringLiteral("wait"),     QStringLiteral("getopts"),  QStringLiteral("fc"),
        QStringLiteral("bind"),    QStringLiteral("complete"), QStringLiteral("compgen"),  QStringLiteral("coproc"),
        QStringLiteral("runuser"), QStringLiteral("script"),   QStringLiteral("parallel"), QStringLiteral("find"),
        QStringLiteral("flock"),   QStringLiteral("chroot"),   QStringLiteral("unshare"),  QStringLiteral("nsenter"),
        QStringLiteral("ionice"),  QStringLiteral("chrt"),     QStringLiteral("taskset"),  QStringLiteral("strace"),
        QStringLiteral("ltrace"),  QStringLiteral("screen"),   QStringLiteral("tmux"),     QStringLiteral("at"),
        QStringLiteral("batch"),   QStringLiteral("expect")};
    return names.contains(name);
}

bool IsReservedWord(QStringView word)
{
    static const QStringList words{QStringLiteral("if"),    QStringLiteral("then"), QStringLiteral("else"),
                                   QStringLiteral("elif"),  QStringLiteral("do"),   QStringLiteral("while"),
                                   QStringLiteral("until"), QStringLiteral("!"),    QStringLiteral("{")};
    return words.contains(word);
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

// The readers a value passes through on its way to the program that receives it, outermost first, and what
// that program reads at the value's place.
struct TShPath
{
    QList<TShState> Levels;
    bool OptionSlot = false;    // the value starts a word where the program still reads its options
    bool NoAssignment = false;  // ... or where NAME=value would set a variable
    bool NoOptionValue = false; // an outer level reads options where the value starts a word
    QString Current;            // the word the value is in, as far as the receiving program gets it
    QStringView Rest;           // the template after the placeholder
};

constexpr int MaxShellLevels = 12;

bool FollowCommand(const QList<TShWord>& argv, TShFlavor flavor, TShPath& path);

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
    path.Levels << prefix.State;
    path.Current = prefix.Current.Text;
    if (prefix.Redirect)
        return true;
    QList<TShWord> words = prefix.Words;
    words << prefix.Current;
    qsizetype first = 0;
    while (first + 1 < words.size() && (IsReservedWord(words[first].Text) || IsAssignment(words[first].Text)))
        ++first;
    if (first + 1 == words.size() && IsAssignment(words[first].Text))
        return true; // a variable's value
    return FollowCommand(words.mid(first), flavor, path);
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

QStringList Texts(const QList<TShWord>& words)
{
    QStringList texts;
    for (const TShWord& word : words)
        texts << word.Text;
    return texts;
}

bool FollowLauncher(const TLauncher& launcher, const QList<TShWord>& argv, TShFlavor flavor, TShPath& path)
{
    const qsizetype last = argv.size() - 1;
    bool optionsOver = false;
    int operands = launcher.Operands;
    for (qsizetype k = 1; k < last; ++k)
    {
        const QString& a = argv[k].Text;
        if (!optionsOver && a == QLatin1String("--"))
        {
            optionsOver = true;
            continue;
        }
        if (!optionsOver && a.startsWith(QLatin1String("--")))
        {
            const QString name = a.left(a.indexOf(u'='));
            if (launcher.LongRefused.contains(name))
                return false;
            if (launcher.LongWithArgument.contains(name) && !a.contains(u'=') && ++k == last)
                return true; // the option's argument
            continue;
        }
        if (!optionsOver && a.startsWith(u'-'))
        {
            for (qsizetype j = 1; j < a.size(); ++j)
            {
                if (launcher.ShortRefused.contains(a[j]))
                    return false;
                if (launcher.ShortWithArgument.contains(a[j]))
                {
                    if (j + 1 == a.size() && ++k == last)
                        return true;
                    break;
                }
            }
            continue;
        }
        optionsOver = true;
        if (launcher.Assignments && a.contains(u'=')) // env takes every word with "=" for one
            continue;
        if (operands > 0)
        {
            --operands;
            continue;
        }
        return FollowCommand(argv.mid(k), flavor, path);
    }
    // The value is in an option, an operand, a variable's value or the program's name, which it must not
    // choose.
    const QString& current = argv[last].Text;
    path.Current = current;
    path.OptionSlot = !optionsOver;
    path.NoAssignment = launcher.Assignments && operands == 0 && !current.contains(u'=');
    return operands > 0 || (launcher.Assignments && current.contains(u'='));
}

// su: the argument of -c (or --command) is read by the user's shell, or the one -s names.
bool FollowSu(const QList<TShWord>& argv, TShPath& path)
{
    // The last -c counts: one after the placeholder would make its word a plain argument.
    static const QRegularExpression laterCommand(
        QStringLiteral("(?:^|[\\s\"'])(?:-[a-zA-Z]*c|--command|--session-command)"));
    if (laterCommand.match(path.Rest).hasMatch())
        return false;
    const qsizetype last = argv.size() - 1;
    const QString& current = argv[last].Text;
    TShFlavor flavor = TShFlavor::Unsure;
    bool optionsOver = false;
    const auto shellNamed = [&](const QString& shell)
    {
        const QString name = shell.mid(shell.lastIndexOf(u'/') + 1);
        flavor = ShellFlavor(name);
        return IsPosixShellName(name);
    };
    path.Current = current;
    for (qsizetype k = 1; k <= last; ++k)
    {
        const QString& a = argv[k].Text;
        if (optionsOver || !a.startsWith(u'-') || a == QLatin1String("-"))
            continue;
        if (a == QLatin1String("--"))
        {
            optionsOver = k < last;
            continue;
        }
        if (a.startsWith(QLatin1String("--")))
        {
            const QString name = a.left(a.indexOf(u'='));
            const bool attached = a.contains(u'=');
            const QString argument = a.mid(a.indexOf(u'=') + 1);
            if (name == QLatin1String("--command") || name == QLatin1String("--session-command"))
            {
                if (k == last)
                    return attached && FollowScript(argument, flavor, path);
                if (!attached && ++k == last)
                    return FollowScript(current, flavor, path);
            }
            else if (name == QLatin1String("--shell"))
            {
                if (k == last || (!attached && k + 1 == last))
                    break;
                if (!shellNamed(attached ? argument : argv[++k].Text))
                    return false;
            }
            else if ((name == QLatin1String("--group") || name == QLatin1String("--supp-group") ||
                      name == QLatin1String("--whitelist-environment")) &&
                     !attached && ++k == last)
                return true;
            continue;
        }
        for (qsizetype j = 1; j < a.size(); ++j)
        {
            const QChar letter = a[j];
            if (letter == u'c')
            {
                if (k == last)
                    return FollowScript(a.mid(j + 1), flavor, path);
                if (j + 1 == a.size() && ++k == last)
                    return FollowScript(current, flavor, path);
                break;
            }
            if (letter == u's' || letter == u'g' || letter == u'G' || letter == u'w')
            {
                if (k == last)
                    return letter != u's'; // the value would name the shell
                if (j + 1 == a.size() && ++k == last)
                {
                    path.OptionSlot = true;
                    return true;
                }
                if (letter == u's' && !shellNamed(j + 1 < a.size() ? a.mid(j + 1) : argv[k].Text))
                    return false;
                break;
            }
        }
    }
    // util-linux su reads options anywhere before "--".
    path.OptionSlot = !optionsOver;
    return true;
}

// watch: the words after its options are joined and run by sh -c, or started as they are with -x.
bool FollowWatch(const QList<TShWord>& argv, TShFlavor flavor, TShPath& path)
{
    const qsizetype last = argv.size() - 1;
    bool exec = false;
    for (qsizetype k = 1; k < last; ++k)
    {
        const QString& a = argv[k].Text;
        if (a == QLatin1String("--"))
            return exec ? FollowCommand(argv.mid(k + 1), flavor, path)
                        : FollowScriptWords(argv.mid(k + 1), TShFlavor::Unsure, path);
        if (a.startsWith(QLatin1String("--")))
        {
            exec = exec || a == QLatin1String("--exec");
            if ((a == QLatin1String("--interval") || a == QLatin1String("--equexit")) && ++k == last)
                return true;
            continue;
        }
        if (a.startsWith(u'-') && a.size() > 1)
        {
            for (qsizetype j = 1; j < a.size(); ++j)
            {
                exec = exec || a[j] == u'x';
                if (a[j] == u'n' || a[j] == u'q')
                {
                    if (j + 1 == a.size() && ++k == last)
                        return true;
                    break;
                }
                if (a[j] == u'd')
                    break; // its argument, if any, is attached
            }
            continue;
        }
        return exec ? FollowCommand(argv.mid(k), flavor, path)
                    : FollowScriptWords(argv.mid(k), TShFlavor::Unsure, path);
    }
    // The value is in an option, or starts the command: then it must not read as an option.
    if (StartsLikeOption(argv[last].Text))
    {
        path.OptionSlot = true;
        return true;
    }
    path.NoOptionValue = argv[last].Text.isEmpty();
    return exec ? FollowCommand(argv.mid(last), flavor, path)
                : FollowScriptWords(argv.mid(last), TShFlavor::Unsure, path);
}

// The placeholder is in the last word of argv (argv[0] the program): follows it into every shell script,
// launcher and remote command it reaches. False when its place cannot be told.
bool FollowCommand(const QList<TShWord>& argv, TShFlavor flavor, TShPath& path)
{
    const qsizetype last = argv.size() - 1;
    path.Current = argv[last].Text;
    if (last == 0)
        return false; // a value must not choose the program a script runs
    if (argv[0].Expands)
        return false; // which program runs is known only when the line runs
    const QString& program = argv[0].Text;
    const QString name = program.mid(program.lastIndexOf(u'/') + 1);
    const QStringList texts = Texts(argv.mid(1));
    const bool expands = std::any_of(argv.cbegin() + 1, argv.cend() - 1, [](const TShWord& w) { return w.Expands; });
    bool optionSlot = false;
    QString script;
    if (IsPosixShellName(name))
    {
        if (expands)
            return false;
        if (ShellScriptArgument(texts, optionSlot, script))
            return !argv[last].Expands && FollowScript(script, ShellFlavor(name), path);
        path.OptionSlot = optionSlot;
        return true;
    }
    if (name == QLatin1String("ssh"))
    {
        if (expands)
            return false;
        if (SshRemoteCommand(texts, optionSlot, script))
            return !argv[last].Expands && FollowScript(script, TShFlavor::Unsure, path);
        path.OptionSlot = optionSlot;
        return true;
    }
    if (name == QLatin1String("eval"))
    {
        const qsizetype from = argv[1].Text == QLatin1String("--") && last > 1 ? 2 : 1;
        return FollowScriptWords(argv.mid(from), flavor, path);
    }
    if (expands)
        return false;
    if (name == QLatin1String("su"))
        return FollowSu(argv, path);
    if (name == QLatin1String("watch"))
        return FollowWatch(argv, flavor, path);
    if (name == QLatin1String("busybox"))
    {
        if (last == 1)
            return false; // the applet's name
        const QString applet = argv[1].Text;
        // busybox's own shells read $'...'; its other applets are followed like the programs they stand for.
        QList<TShWord> rest = argv.mid(1);
        if (IsPosixShellName(applet) || applet == QLatin1String("hush"))
            rest[0].Text = QStringLiteral("ash");
        return FollowCommand(rest, flavor, path);
    }
    if (const TLauncher* launcher = FindLauncher(name))
        return FollowLauncher(*launcher, argv, flavor, path);
    return !IsUnmodelledProgram(name);
}

// A POSIX shell, ssh or a launcher: the parameters are split by the Windows rules into the program's
// arguments, and the value is followed into every script it reaches; it is quoted for each of them, inner
// level first, then for the argument split.
bool EscapeForPosix(QStringView done, QStringView rest, const QString& value, const TToolProgram& program,
                    bool followedByQuote, QString& escaped)
{
    QList<TShWord> argv(1);
    argv[0].Text = program.Name;
    if (program.Name.isEmpty())
        argv[0].Text = program.Kind == TShellKind::skSsh ? QStringLiteral("ssh") : QStringLiteral("sh");
    for (const QString& argument : ArgumentsUpTo(done))
    {
        argv << TShWord();
        argv.last().Text = argument;
    }
    TShPath path;
    path.Rest = rest;
    if (!FollowCommand(argv, TShFlavor::Unsure, path))
        return false;
    // It would read as, or stand inside, one of the program's own switches.
    if (path.OptionSlot && (StartsLikeOption(value) || StartsLikeOption(path.Current)))
        return false;
    if (path.NoOptionValue && StartsLikeOption(value))
        return false;
    if (path.NoAssignment && (value.contains(u'=') || path.Current.contains(u'=')))
        return false;
    QString text = value;
    for (qsizetype i = path.Levels.size() - 1; i >= 0; --i)
        text = ShellLiteral(text, path.Levels[i]);
    const TArgvPrefix prefix = ScanArgvPrefix(done);
    return ArgvLiteral(done, rest, text, prefix.InsideQuotes, followedByQuote, true, escaped);
}

enum class TPsState
{
    Bare,
    SingleQuoted,
    DoubleQuoted
};

TPsState PowerShellQuoteState(const QString& text, bool* escapePending = nullptr)
{
    TPsState state = TPsState::Bare;
    if (escapePending)
        *escapePending = false;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (escapePending && c == u'`' && state != TPsState::SingleQuoted && i + 1 == text.size())
            *escapePending = true;
        switch (state)
        {
        case TPsState::Bare:
            if (c == u'`')
                ++i;
            else if (IsSingleQuoteChar(c))
                state = TPsState::SingleQuoted;
            else if (IsDoubleQuoteChar(c))
                state = TPsState::DoubleQuoted;
            break;
        case TPsState::SingleQuoted:
            if (IsSingleQuoteChar(c))
                state = TPsState::Bare;
            break;
        case TPsState::DoubleQuoted:
            if (c == u'`')
                ++i;
            else if (IsDoubleQuoteChar(c))
                state = TPsState::Bare;
            break;
        }
    }
    return state;
}

bool IsPowerShellBareSpecial(QChar c)
{
    switch (c.unicode())
    {
    case u' ':
    case u'#':
    case u'$':
    case u'&':
    case u'(':
    case u')':
    case u',':
    case u';':
    case u'<':
    case u'>':
    case u'@':
    case u'`':
    case u'{':
    case u'}':
    case u'|':
        return true;
    default:
        return false;
    }
}

QString EscapeForPowerShellState(const QString& value, TPsState state)
{
    QString result;
    for (const QChar c : value)
    {
        switch (state)
        {
        case TPsState::Bare:
            // PowerShell also parts words at any Unicode blank, and "--%" would stop its parsing.
            if (IsPowerShellBareSpecial(c) || IsSingleQuoteChar(c) || IsDoubleQuoteChar(c) || c.isSpace() || c == u'%')
                result += u'`';
            break;
        case TPsState::SingleQuoted:
            if (IsSingleQuoteChar(c))
                result += c;
            break;
        case TPsState::DoubleQuoted:
            if (c == u'`' || c == u'$' || IsDoubleQuoteChar(c))
                result += u'`';
            break;
        }
        result += c;
    }
    return result;
}

bool EscapeForPowerShell(QStringView done, QStringView rest, const QString& value, bool positionalFile,
                         bool followedByQuote, QString& escaped)
{
    QString script;
    switch (PowerShellArgumentKind(done, positionalFile, script))
    {
    case TPsArgument::FileArguments:
        return EscapeForArgv(done, rest, value, followedByQuote, escaped);
    case TPsArgument::Switches:
        // Where PowerShell reads its own switches a value could only make or change one.
        if (!ArgumentsUpTo(done).last().isEmpty() || value.startsWith(u'-') || value.startsWith(u'/'))
            return false;
        if (positionalFile)
            return EscapeForArgv(done, rest, value, followedByQuote, escaped); // pwsh's script file
        break;
    case TPsArgument::Command:
        break;
    }
    const TArgvPrefix prefix = ScanArgvPrefix(done);
    bool escapePending = false;
    const TPsState state = PowerShellQuoteState(script, &escapePending);
    if (escapePending)
        return false; // a backtick of the template would take the value's first character
    // Outside argument quotes the argument split would part the escaped blanks from their backticks and
    // join the pieces with single blanks: such a value goes into argument quotes of its own.
    return ArgvLiteral(done, rest, EscapeForPowerShellState(value, state), prefix.InsideQuotes, followedByQuote, false,
                       escaped);
}
} // namespace Escaping

TToolProgram DetectToolProgram(const QString& fileName)
{
    const qsizetype cut = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':'));
    const QString name = LowerAscii(QStringView(fileName).mid(cut + 1));
    if (name == QLatin1String("powershell.exe") || name == QLatin1String("powershell") ||
        name == QLatin1String("pwsh.exe") || name == QLatin1String("pwsh"))
        return {TShellKind::skPowerShell, name};
    if (name == QLatin1String("cmd.exe") || name == QLatin1String("cmd"))
        return {TShellKind::skCmd, name};
    QString posix = name.mid(name.lastIndexOf(u'/') + 1);
    if (posix.endsWith(QLatin1String(".exe")))
        posix.chop(4);
    if (Escaping::IsPosixShellName(posix))
        return {TShellKind::skPosixShell, posix};
    if (posix == QLatin1String("ssh"))
        return {TShellKind::skSsh, posix};
    static const QStringList launchers{QStringLiteral("su"), QStringLiteral("watch"), QStringLiteral("busybox")};
    if (launchers.contains(posix) || (Escaping::FindLauncher(posix) && posix != QLatin1String("exec") &&
                                      posix != QLatin1String("command") && posix != QLatin1String("builtin")))
        return {TShellKind::skLauncher, posix};
    return {TShellKind::skOther, posix};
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
        // A launcher's name is needed to read its options.
        if (program.Kind == TShellKind::skLauncher && program.Name.isEmpty())
            return false;
        return EscapeForPosix(done, rest, value, program, followedByQuote, escaped);
    default:
        return EscapeForArgv(done, rest, value, followedByQuote, escaped);
    }
}

QStringList SplitWindowsArguments(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool insideQuotes = false;
    qsizetype i = 0;
    while (i < commandLine.size())
    {
        const QChar c = commandLine[i];
        if (!insideQuotes && (c == u' ' || c == u'\t'))
        {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == u'\\')
        {
            qsizetype n = 0;
            while (i + n < commandLine.size() && commandLine[i + n] == u'\\')
                ++n;
            if (i + n < commandLine.size() && commandLine[i + n] == u'"')
            {
                current += QString(n / 2, u'\\');
                if (n % 2 == 1)
                {
                    current += u'"';
                    i += n + 1;
                }
                else
                    i += n; // the quote is read as any other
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
            if (insideQuotes && i + 1 < commandLine.size() && commandLine[i + 1] == u'"')
            {
                current += u'"';
                i += 2;
                continue;
            }
            insideQuotes = !insideQuotes;
        }
        else
            current += c;
        ++i;
    }
    if (inArgument)
        arguments << current;
    return arguments;
}
