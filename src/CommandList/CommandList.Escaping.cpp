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
// arguments after the script are plain strings), -Command, or the first argument that is no switch (that one
// and everything after it is the command).
enum class TPsArgument
{
    Switches,
    FileArguments,
    Command
};

// script receives the command as far as it goes (its arguments joined with blanks, as PowerShell joins them).
TPsArgument PowerShellArgumentKind(QStringView prefix, QString& script)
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
            ++i;
        else if (folded == QLatin1String("-command") || folded == QLatin1String("-c"))
        {
            script = arguments.mid(i + 1).join(u' ');
            return TPsArgument::Command;
        }
        else if (!folded.startsWith(u'-') && !folded.startsWith(u'/'))
        {
            script = arguments.mid(i).join(u' ');
            return TPsArgument::Command;
        }
    }
    script = arguments.last();
    const QString& current = arguments.last();
    if (!current.isEmpty() && !current.startsWith(u'-') && !current.startsWith(u'/'))
        return TPsArgument::Command;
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

bool EscapeForCmd(QStringView done, const QString& templ, int start, int end, const QString& value,
                  bool followedByQuote, QString& escaped)
{
    const QStringView rest = QStringView(templ).mid(end);
    // A value never holds a percent sign, and never stands between two of the template's: cmd would expand it.
    if (value.contains(u'%') || (done.contains(u'%') && rest.contains(u'%')))
        return false;
    const qsizetype switchEnd = CmdSwitchEnd(templ);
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
// what stands there never reaches the command.
enum class TShState
{
    Bare,
    SingleQuoted,
    DoubleQuoted,
    Comment,
    Unknown // command substitution or a here-document: not read here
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

TShState ShellQuoteState(QStringView script, bool& escapePending)
{
    TShState state = TShState::Bare;
    escapePending = false;
    bool inWord = false; // outside quotes: a word has begun, so a # is plain text
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (escapePending)
        {
            escapePending = false;
            // A backslash before a line feed joins the lines: the word stands as it stood.
            if (state == TShState::Bare && c != u'\n')
                inWord = true;
            continue;
        }
        switch (state)
        {
        case TShState::Bare:
            if (c == u'\\')
            {
                escapePending = true; // the escaped character decides whether a word begins
                break;
            }
            if (c == u'\'')
                state = TShState::SingleQuoted;
            else if (c == u'"')
                state = TShState::DoubleQuoted;
            else if (c == u'`' ||
                     (c == u'$' && i + 1 < script.size() && (script[i + 1] == u'(' || script[i + 1] == u'{')) ||
                     (c == u'<' && i + 1 < script.size() && script[i + 1] == u'<'))
                return TShState::Unknown;
            else if (c == u' ' || c == u'\t' || c == u'\n' || IsShellOperator(c))
            {
                inWord = false;
                break;
            }
            else if (c == u'#' && !inWord)
            {
                state = TShState::Comment;
                break;
            }
            inWord = true;
            break;
        case TShState::SingleQuoted:
            if (c == u'\'')
                state = TShState::Bare;
            break;
        case TShState::DoubleQuoted:
            if (c == u'\\')
                escapePending = true;
            else if (c == u'"')
                state = TShState::Bare;
            else if (c == u'`' ||
                     (c == u'$' && i + 1 < script.size() && (script[i + 1] == u'(' || script[i + 1] == u'{')))
                return TShState::Unknown;
            break;
        case TShState::Comment:
            if (c == u'\n')
            {
                state = TShState::Bare;
                inWord = false;
            }
            break;
        case TShState::Unknown:
            break;
        }
    }
    return state;
}

bool EscapeForShellScript(QStringView script, const QString& value, QString& escaped)
{
    bool escapePending = false;
    const TShState state = ShellQuoteState(script, escapePending);
    // Inside a comment the value would vanish from the command: refused.
    if (escapePending || state == TShState::Unknown || state == TShState::Comment)
        return false;
    escaped.clear();
    switch (state)
    {
    case TShState::Bare:
        // "$'...'" would read backslash sequences in the value.
        if (script.endsWith(u'$'))
            return false;
        escaped = u'\'' + QString(value).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
        break;
    case TShState::SingleQuoted:
        escaped = QString(value).replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        break;
    default:
        for (const QChar c : value)
        {
            if (c == u'$' || c == u'`' || c == u'"' || c == u'\\')
                escaped += u'\\';
            escaped += c;
        }
        break;
    }
    return true;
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

bool EscapeForPosix(QStringView done, QStringView rest, const QString& value, TShellKind kind, bool followedByQuote,
                    QString& escaped)
{
    const QStringList arguments = ArgumentsUpTo(done);
    bool optionSlot = false;
    QString script;
    const bool shellReads = kind == TShellKind::skSsh ? SshRemoteCommand(arguments, optionSlot, script)
                                                      : ShellScriptArgument(arguments, optionSlot, script);
    if (optionSlot && (StartsLikeOption(value) || !arguments.last().isEmpty()))
        return false; // it would read as, or stand inside, one of the program's own switches
    QString text = value;
    if (shellReads && !EscapeForShellScript(script, value, text))
        return false;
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

bool EscapeForPowerShell(QStringView done, QStringView rest, const QString& value, bool followedByQuote,
                         QString& escaped)
{
    QString script;
    switch (PowerShellArgumentKind(done, script))
    {
    case TPsArgument::FileArguments:
        return EscapeForArgv(done, rest, value, followedByQuote, escaped);
    case TPsArgument::Switches:
        // Where PowerShell reads its own switches a value could only make or change one.
        if (!ArgumentsUpTo(done).last().isEmpty() || value.startsWith(u'-') || value.startsWith(u'/'))
            return false;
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

TShellKind DetectShellKind(const QString& fileName)
{
    const qsizetype cut = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':'));
    const QString name = LowerAscii(QStringView(fileName).mid(cut + 1));
    if (name == QLatin1String("powershell.exe") || name == QLatin1String("powershell") ||
        name == QLatin1String("pwsh.exe") || name == QLatin1String("pwsh"))
        return TShellKind::skPowerShell;
    if (name == QLatin1String("cmd.exe") || name == QLatin1String("cmd"))
        return TShellKind::skCmd;
    QString posix = name.mid(name.lastIndexOf(u'/') + 1);
    if (posix.endsWith(QLatin1String(".exe")))
        posix.chop(4);
    static const QStringList shells{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                    QStringLiteral("ash")};
    if (shells.contains(posix))
        return TShellKind::skPosixShell;
    if (posix == QLatin1String("ssh"))
        return TShellKind::skSsh;
    return TShellKind::skOther;
}

bool EscapePlaceholderValue(const QString& templ, int position, int length, const QString& value, TShellKind kind,
                            QString& escaped)
{
    return EscapePlaceholderValueAfter(templ.left(position - 1), templ, position, length, value, kind, escaped);
}

bool EscapePlaceholderValueAfter(const QString& done, const QString& templ, int position, int length,
                                 const QString& value, TShellKind kind, QString& escaped)
{
    using namespace Escaping;
    escaped = value;
    if (kind == TShellKind::skNone)
        return true;
    if (HasUnsafeChars(value))
        return false;
    const int start = position - 1;
    const int end = start + length;
    const bool followedByQuote = IsFollowedByQuote(templ, end);
    const QStringView rest = QStringView(templ).mid(end);
    switch (kind)
    {
    case TShellKind::skCmd:
        return EscapeForCmd(done, templ, start, end, value, followedByQuote, escaped);
    case TShellKind::skPowerShell:
        return EscapeForPowerShell(done, rest, value, followedByQuote, escaped);
    case TShellKind::skPosixShell:
    case TShellKind::skSsh:
        return EscapeForPosix(done, rest, value, kind, followedByQuote, escaped);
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
