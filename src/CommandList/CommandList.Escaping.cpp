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
                    result.Emitted += u'"';
                else
                    result.InsideQuotes = !result.InsideQuotes;
                i += n + 1;
            }
            else
            {
                result.Emitted += QString(n, u'\\');
                i += n;
            }
            continue;
        }
        if (prefix[i] == u'"')
            result.InsideQuotes = !result.InsideQuotes;
        else
            result.Emitted += prefix[i];
        ++i;
    }
    return result;
}

bool HasPowerShellFileSwitch(QStringView prefix)
{
    // Only arguments that ended before the placeholder's own count.
    QStringList arguments = SplitWindowsArguments(prefix.toString());
    if (!prefix.isEmpty() && prefix.back() != u' ' && prefix.back() != u'\t' && !arguments.isEmpty())
        arguments.removeLast();
    static const QStringList commandSwitches{
        QStringLiteral("-command"), QStringLiteral("-c"),  QStringLiteral("-encodedcommand"),
        QStringLiteral("-enc"),     QStringLiteral("-ec"), QStringLiteral("-e")};
    for (const QString& argument : arguments)
    {
        const QString folded = LowerAscii(argument);
        if (folded == QLatin1String("-file"))
            return true;
        if (commandSwitches.contains(folded))
            return false;
    }
    return false;
}

// The value before a double quote of the template: its trailing backslashes doubled, and when it is made of
// backslashes only, the template's own backslashes right before it as well, so the whole run stays literal
// and the quote keeps its meaning.
QString BeforeQuote(const QString& templ, int start, const QString& value)
{
    QString result = DoubleTrailingBackslashes(value);
    if (value.count(u'\\') == value.size())
    {
        int i = start;
        while (i > 0 && templ[i - 1] == u'\\')
            --i;
        result += QString(start - i, u'\\');
    }
    return result;
}

// A value outside quotes that holds a blank goes into a pair of quotes of its own; after a backslash
// such a quote would be read as a literal one, so that value is refused.
bool QuoteBlankValue(const QString& templ, int start, const QString& value, QString& escaped)
{
    if (start > 0 && templ[start - 1] == u'\\')
        return false;
    const QString quoted = QLatin1Char('"') + DoubleTrailingBackslashes(value) + QLatin1Char('"');
    escaped = quoted;
    return true;
}

bool EscapeForArgv(const QString& templ, int start, const QString& value, bool followedByQuote, QString& escaped)
{
    const TArgvPrefix prefix = ScanArgvPrefix(QStringView(templ).left(start));
    if (prefix.InsideQuotes || !HasBlanks(value))
    {
        escaped = followedByQuote ? BeforeQuote(templ, start, value) : value;
        return true;
    }
    return QuoteBlankValue(templ, start, value, escaped);
}

int CmdQuoteCountStart(const QString& templ)
{
    static const QRegularExpression switchPattern(QStringLiteral("(?:^|\\s)/[ck]\\s+\""),
                                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = switchPattern.match(templ);
    if (match.hasMatch() && templ.endsWith(u'"'))
        return int(match.capturedEnd(0));
    return 0;
}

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

bool EscapeForCmd(const QString& templ, int start, const QString& value, bool followedByQuote, QString& escaped)
{
    if (value.contains(u'%'))
        return false;
    const int countStart = CmdQuoteCountStart(templ);
    // With "/c "..."" the interpreter drops the outer quotes: the last one is no quote for the program.
    if (followedByQuote && countStart > 0)
    {
        int next = start;
        while (next < templ.size() && templ[next] != u'"')
            ++next;
        if (next == templ.size() - 1)
            followedByQuote = false;
    }
    int quotes = 0;
    for (int i = countStart; i < start; ++i)
        if (templ[i] == u'"')
            ++quotes;
    if (quotes % 2 == 1)
    {
        escaped = followedByQuote ? BeforeQuote(templ, start, value) : value;
        return true;
    }
    // The program the interpreter runs splits its line by the argument rules: a blank would part the value.
    if (HasBlanks(value))
        return QuoteBlankValue(templ, start, value, escaped);
    escaped.clear();
    for (const QChar c : value)
    {
        if (IsCmdSpecial(c))
            escaped += u'^';
        escaped += c;
    }
    if (followedByQuote)
        escaped = BeforeQuote(templ, start, escaped);
    return true;
}

enum class TPsState
{
    Bare,
    SingleQuoted,
    DoubleQuoted
};

TPsState PowerShellQuoteState(const QString& text)
{
    TPsState state = TPsState::Bare;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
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

bool EscapeForPowerShell(const QString& templ, int start, const QString& value, bool followedByQuote, QString& escaped)
{
    if (HasPowerShellFileSwitch(QStringView(templ).left(start)))
        return EscapeForArgv(templ, start, value, followedByQuote, escaped);
    const TArgvPrefix prefix = ScanArgvPrefix(QStringView(templ).left(start));
    escaped = EscapeForPowerShellState(value, PowerShellQuoteState(prefix.Emitted));
    // Outside argument quotes the argument split would part the escaped blanks from their backticks and
    // join the pieces with single blanks: such a value goes into argument quotes of its own.
    if (!prefix.InsideQuotes && HasBlanks(value))
        return QuoteBlankValue(templ, start, escaped, escaped);
    if (followedByQuote)
        escaped = BeforeQuote(templ, start, escaped);
    return true;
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
    return TShellKind::skOther;
}

bool EscapePlaceholderValue(const QString& templ, int position, int length, const QString& value, TShellKind kind,
                            QString& escaped)
{
    using namespace Escaping;
    escaped = value;
    if (kind == TShellKind::skNone)
        return true;
    if (HasUnsafeChars(value))
        return false;
    const int start = position - 1;
    const bool followedByQuote = IsFollowedByQuote(templ, start + length);
    switch (kind)
    {
    case TShellKind::skCmd:
        return EscapeForCmd(templ, start, value, followedByQuote, escaped);
    case TShellKind::skPowerShell:
        return EscapeForPowerShell(templ, start, value, followedByQuote, escaped);
    default:
        return EscapeForArgv(templ, start, value, followedByQuote, escaped);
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
                    current += u'"';
                else
                    insideQuotes = !insideQuotes;
                i += n + 1;
            }
            else
            {
                current += QString(n, u'\\');
                i += n;
            }
            continue;
        }
        if (c == u'"')
            insideQuotes = !insideQuotes;
        else
            current += c;
        ++i;
    }
    if (inArgument)
        arguments << current;
    return arguments;
}
