#include "CommandList.Escaping.Windows.h"

#include "Common.AsciiText.h"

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

// Delayed expansion among the interpreter's options (the last /v switch counts): any /v switch but exactly
// /v:off switches it on, /v:o and /v:onx included, so a switch the interpreter may read either way is read
// on the safe side.
bool CmdDelayedExpansion(QStringView options)
{
    bool on = false;
    for (qsizetype i = 0; i + 1 < options.size(); ++i)
        if (options[i] == u'/' && (options[i + 1].unicode() | 0x20) == u'v')
        {
            qsizetype end = i + 2;
            while (end < options.size() && options[end] != u'/' && options[end] != u' ' && options[end] != u'\t')
                ++end;
            on = options.mid(i, end - i).compare(u"/v:off", Qt::CaseInsensitive) != 0;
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

// The arguments of `done` split by the Windows rules; the last one is the argument the placeholder is in (so
// far), empty when the placeholder starts one.
QStringList ArgumentsUpTo(QStringView done)
{
    const QChar mark(0xE000);
    QStringList arguments = SplitWindowsArguments(done.toString() + mark);
    arguments.last().chop(1);
    return arguments;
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
