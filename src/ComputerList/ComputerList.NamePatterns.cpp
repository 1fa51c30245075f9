/*
 * Turns the text of a name pattern into a list of names in two stages. The tokenizer scans the
 * pattern once from left to right and produces a flat token list, checking every bracket and range
 * on the way. The expander then recurses over that list, one level per token, carrying the text
 * built so far as a prefix and adding it to the result when the tokens run out. It relies on the
 * tokenizer's checks, such as letter ranges having ends of equal length. ExpandNamePatternText
 * runs both stages and turns a failure of either into an error message.
 */
#include "ComputerList.NamePatterns.h"

#include <limits>

#include "Common.Format.h"
#include "Common.StrUtils.h"
#include "LangChanger.Core.h"

namespace ComputerListNamePatterns
{
// Six letters are the longest run whose base-26 index fits the token's 32-bit fields.
constexpr int MaxAlphaWidth = 6;

// Plain ASCII is required because AlphaIndex subtracts the code of a from each letter. An empty
// text passes, so ReadRange tests for that first.
bool IsAsciiLetters(const QString& text)
{
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// The letters, case folded, read as a fixed-width base-26 number with a as digit 0.
int32_t AlphaIndex(const QString& letters)
{
    // "ab" gives 0 * 26 + 1 = 1 and "ba" gives 26. Six letters reach at most 26^6 - 1 = 308915775,
    // so the final cast loses nothing within MaxAlphaWidth.
    int64_t value = 0;
    for (const QChar c : letters)
        value = value * 26 + (c.toLower().unicode() - u'a');
    return int32_t(value);
}

// The inverse of AlphaIndex, filled from the last letter to the first: index 27 at width 2 gives
// b, then 27 / 26 = 1 gives b again, so "bb". An index of 26^width or more would lose its leading
// digits; ranges avoid this because both ends have the same length.
QString AlphaText(int64_t index, int32_t width, bool upperCase)
{
    QString text(width, u'a');
    const char16_t first = upperCase ? u'A' : u'a';
    for (int32_t i = width - 1; i >= 0; --i)
    {
        text[i] = QChar(char16_t(first + index % 26));
        index /= 26;
    }
    return text;
}

bool ParseInteger(const QString& text, int32_t& value)
{
    bool ok = false;
    // A failed conversion still overwrites value, with 0, so callers have to look at the result.
    value = text.toInt(&ok, 10);
    return ok;
}

// True when no token from index on can add a character: all of them are alternatives of blanks only.
bool OnlyEmptyTextFrom(const QList<TPatternToken>& tokens, int32_t index)
{
    for (qsizetype i = index; i < tokens.size(); ++i)
    {
        // Literals are stored only when non-empty and a range value has at least one character, so
        // either of them adds text.
        if (tokens[i].TokenType != TPatternTokenType::ttIteration)
            return false;
        for (const QStringView part : QStringView(tokens[i].Value).split(u','))
            if (!TrimBlanks(part).isEmpty())
                return false;
    }
    return true;
}

// Runs before each bracketed token and at the end of the pattern, so that literals keep their
// place between the other tokens.
void FlushLiteral(QString& literal, QList<TPatternToken>& tokens)
{
    if (literal.isEmpty())
        return;
    TPatternToken token;
    token.TokenType = TPatternTokenType::ttLiteral;
    token.Value = literal;
    tokens.append(token);
    literal.clear();
}

QString Tr(const QString& text)
{
    return TLangChanger::T(text);
}

bool ReadRange(const QString& text, TPatternToken& token, QString& error)
{
    QString range = text;
    int32_t step = 1;
    if (const qsizetype colon = text.indexOf(u':'); colon >= 0)
    {
        range = text.left(colon);
        // A step that is unreadable or below 1 is no error: "1-5:x" counts in steps of 1.
        if (!ParseInteger(text.mid(colon + 1), step) || step < 1)
            step = 1;
    }
    // The first dash separates the ends. A leading minus sign therefore leaves the start empty,
    // and "-5-3" is refused as an invalid start value.
    const qsizetype dash = range.indexOf(u'-');
    const QString invalidFormat =
        Tr(QStringLiteral("Invalid range format \"[%s]\". Expected [start-end] or [start-end:step]"));
    if (dash < 0)
    {
        error = Format(invalidFormat, {text});
        return false;
    }
    const QString start = range.left(dash);
    const QString end = range.mid(dash + 1);
    // "08-10" gives width 2 and the names 08, 09, 10. The width is only a minimum: "9-11" gives 9,
    // 10, 11.
    token.MinWidth = int32_t(start.size());
    token.Step = step;
    // Letters of unequal length, as in "a-zz", do not count as a letter range; they fall through
    // to the number parsing and fail there.
    if (!start.isEmpty() && start.size() == end.size() && IsAsciiLetters(start) && IsAsciiLetters(end))
    {
        if (start.size() > MaxAlphaWidth)
        {
            error = Format(invalidFormat, {text});
            return false;
        }
        token.TokenType = TPatternTokenType::ttAlphaRange;
        // The first letter of the start decides the case of the whole range, since the indexes are
        // case folded: "aB-aD" yields ab, ac, ad.
        token.IsUpperCase = start[0].isUpper();
        token.RangeStart = AlphaIndex(start);
        token.RangeEnd = AlphaIndex(end);
        if (token.RangeEnd < token.RangeStart)
        {
            error = Format(Tr(QStringLiteral("Range start (%s) is greater than end (%s)")), {start, end});
            return false;
        }
        return true;
    }
    token.TokenType = TPatternTokenType::ttRange;
    if (!ParseInteger(start, token.RangeStart))
    {
        error = Format(Tr(QStringLiteral("Invalid range start value \"%s\"")), {start});
        return false;
    }
    if (!ParseInteger(end, token.RangeEnd))
    {
        error = Format(Tr(QStringLiteral("Invalid range end value \"%s\"")), {end});
        return false;
    }
    if (token.RangeEnd < token.RangeStart)
    {
        error =
            Format(Tr(QStringLiteral("Range start (%d) is greater than end (%d)")), {token.RangeStart, token.RangeEnd});
        return false;
    }
    return true;
}
} // namespace ComputerListNamePatterns

bool TokenizeNamePattern(const QString& pattern, QList<TPatternToken>& tokens, QString& error)
{
    using namespace ComputerListNamePatterns;
    tokens.clear();
    error.clear();
    QString literal;
    for (qsizetype i = 0; i < pattern.size(); ++i)
    {
        const QChar c = pattern[i];
        if (c == u'[')
        {
            FlushLiteral(literal, tokens);
            // The search takes the nearest closing bracket, so an opening one in between becomes
            // part of the range text and is judged by ReadRange.
            const qsizetype close = pattern.indexOf(u']', i + 1);
            if (close < 0)
            {
                error = Tr(QStringLiteral("Unclosed bracket \"[\""));
                return false;
            }
            TPatternToken token;
            if (!ReadRange(pattern.mid(i + 1, close - i - 1), token, error))
                return false;
            tokens.append(token);
            // The loop's own increment then steps past the closing bracket.
            i = close;
        }
        else if (c == u'{')
        {
            FlushLiteral(literal, tokens);
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            if (close < 0)
            {
                error = Tr(QStringLiteral("Unclosed brace \"{\""));
                return false;
            }
            // Only a completely empty pair is refused; "{,}" passes and stands for two empty
            // alternatives.
            if (close == i + 1)
            {
                error = Tr(QStringLiteral("Empty iteration pattern \"{}\""));
                return false;
            }
            TPatternToken token;
            token.TokenType = TPatternTokenType::ttIteration;
            token.Value = pattern.mid(i + 1, close - i - 1);
            tokens.append(token);
            i = close;
        }
        else if (c == u']' || c == u'}')
        {
            error = Format(Tr(QStringLiteral("Unexpected closing bracket \"%s\"")), {QString(c)});
            return false;
        }
        else
            literal.append(c);
    }
    FlushLiteral(literal, tokens);
    return true;
}

// For "pc{a,b}[1-2]" the prefix grows from "pc" to "pca" and yields pca1 and pca2 before the
// second alternative gives pcb1 and pcb2.
void ExpandNamePattern(const QList<TPatternToken>& tokens, int32_t index, const QString& prefix, QStringList& list)
{
    using namespace ComputerListNamePatterns;
    // Tested on entry as well as in the loops below, so a full list ends the recursion at every
    // level.
    if (list.size() >= MaxPatternNames)
        return;
    // Only empty names below (which are not added): "{,}{,}..." would otherwise walk 2^n of them.
    if (prefix.isEmpty() && OnlyEmptyTextFrom(tokens, index))
        return;
    if (index >= tokens.size())
    {
        if (!prefix.isEmpty())
            list.append(prefix);
        return;
    }
    const TPatternToken& token = tokens[index];
    switch (token.TokenType)
    {
    case TPatternTokenType::ttLiteral:
        ExpandNamePattern(tokens, index + 1, prefix + token.Value, list);
        break;
    case TPatternTokenType::ttIteration:
        // Empty parts are kept, which makes a suffix optional: "srv{,-old}" gives srv and srv-old.
        for (const QString& part : token.Value.split(u','))
        {
            if (list.size() >= MaxPatternNames)
                break;
            ExpandNamePattern(tokens, index + 1, prefix + TrimBlanks(part).toString(), list);
        }
        break;
    case TPatternTokenType::ttRange:
    case TPatternTokenType::ttAlphaRange:
    {
        // 64-bit steps: a range ending near the 32-bit limit must not wrap around.
        const int64_t step = token.Step < 1 ? 1 : token.Step;
        // The end is included only when the steps land on it: "1-10:4" gives 1, 5, 9.
        for (int64_t v = token.RangeStart; v <= token.RangeEnd && list.size() < MaxPatternNames; v += step)
        {
            // The number is formatted on its own and joined afterwards, so a "%1" typed in the
            // pattern is not taken for a placeholder.
            const QString text = token.TokenType == TPatternTokenType::ttRange
                                     ? QStringLiteral("%1").arg(v, token.MinWidth, 10, QChar(u'0'))
                                     : AlphaText(v, token.MinWidth, token.IsUpperCase);
            ExpandNamePattern(tokens, index + 1, prefix + text, list);
        }
        break;
    }
    }
}

TPatternExpansionResult ExpandNamePatternText(const QString& pattern)
{
    TPatternExpansionResult result;
    if (TrimBlanks(pattern).isEmpty())
    {
        result.ErrorMessage = TLangChanger::T(QStringLiteral("Pattern can't be empty"));
        return result;
    }
    QList<TPatternToken> tokens;
    QString error;
    if (!TokenizeNamePattern(pattern, tokens, error))
    {
        result.ErrorMessage = error;
        return result;
    }
    QStringList names;
    ExpandNamePattern(tokens, 0, QString(), names);
    // Reached by patterns such as "{,}", which are well formed but produce only empty names.
    if (names.isEmpty())
    {
        result.ErrorMessage = TLangChanger::T(QStringLiteral("Pattern produced no results"));
        return result;
    }
    result.Names = names;
    result.Success = true;
    return result;
}
