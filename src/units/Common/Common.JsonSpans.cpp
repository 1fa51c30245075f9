#include "Common.JsonSpans.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <string>

namespace JsonSpans
{
namespace
{
// Bytes read between two checkpoints.
constexpr qsizetype CheckpointBytes = qsizetype(1) << 20;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a value that is no string, object or array (a number or a literal) ends.
bool EndsBareValue(char c)
{
    return IsSpace(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"';
}

// Just after the string's closing quote, or -1 when it is not closed.
qsizetype StringEnd(QByteArrayView text, qsizetype pos)
{
    for (qsizetype i = pos + 1; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            ++i; // whatever follows is escaped, the parser checks what
        else if (text[i] == '"')
            return i + 1;
    }
    return -1;
}
} // namespace

qsizetype SkipSpace(QByteArrayView text, qsizetype pos)
{
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    return pos;
}

qsizetype ValueEnd(QByteArrayView text, qsizetype pos, const std::function<void()>& checkpoint)
{
    if (pos >= text.size())
        return -1;
    const char first = text[pos];
    if (first == '"')
        return StringEnd(text, pos);
    if (first != '{' && first != '[')
    {
        qsizetype end = pos;
        while (end < text.size() && !EndsBareValue(text[end]))
            ++end;
        return end > pos ? end : -1;
    }
    // The open brackets, innermost last; a closing one must match.
    std::string open;
    qsizetype nextCheckpoint = pos + CheckpointBytes;
    for (qsizetype i = pos; i < text.size();)
    {
        if (checkpoint && i >= nextCheckpoint)
        {
            checkpoint();
            nextCheckpoint = i + CheckpointBytes;
        }
        const char c = text[i];
        if (c == '"')
        {
            i = StringEnd(text, i);
            if (i < 0)
                return -1;
            continue;
        }
        if (c == '{' || c == '[')
            open.push_back(c);
        else if (c == '}' || c == ']')
        {
            if (open.back() != (c == '}' ? '{' : '['))
                return -1;
            open.pop_back();
            if (open.empty())
                return i + 1;
        }
        ++i;
    }
    return -1;
}

bool ParseValue(QByteArrayView valueText, QJsonValue& value, QString* error)
{
    // Wrapped in an array: a document's top level may not be a bare number, text or literal.
    QByteArray wrapped;
    wrapped.reserve(valueText.size() + 2);
    wrapped.append('[').append(valueText).append(']');
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
    {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("illegal value");
        return false;
    }
    value = document.array().at(0);
    return true;
}
} // namespace JsonSpans

TJsonContainerReader::TJsonContainerReader(QByteArrayView text, qsizetype pos, std::function<void()> checkpoint)
    : FText(text), FCheckpoint(std::move(checkpoint)), FPos(JsonSpans::SkipSpace(text, pos))
{
    if (FPos >= FText.size() || (FText[FPos] != '{' && FText[FPos] != '['))
    {
        Fail(QStringLiteral("illegal value"));
        return;
    }
    FObject = FText[FPos] == '{';
    ++FPos;
}

bool TJsonContainerReader::Fail(const QString& error)
{
    FError = error;
    FDone = true;
    return false;
}

bool TJsonContainerReader::Next()
{
    using namespace JsonSpans;
    if (FDone)
        return false;
    if (FCheckpoint)
        FCheckpoint();
    FPos = SkipSpace(FText, FPos);
    if (FPos >= FText.size())
        return Fail(FObject ? QStringLiteral("unterminated object") : QStringLiteral("unterminated array"));
    const char closing = FObject ? '}' : ']';
    if (FText[FPos] == closing)
    {
        ++FPos;
        FDone = true;
        return false;
    }
    if (!FFirst)
    {
        // After a value only a comma or the closing bracket may follow; a comma needs another value.
        if (FText[FPos] != ',')
            return Fail(QStringLiteral("missing value separator"));
        FPos = SkipSpace(FText, FPos + 1);
    }
    FFirst = false;
    if (FObject)
    {
        if (FPos >= FText.size() || FText[FPos] != '"')
            return Fail(QStringLiteral("missing name"));
        const qsizetype keyEnd = ValueEnd(FText, FPos);
        QJsonValue key;
        if (keyEnd < 0 || !ParseValue(FText.sliced(FPos, keyEnd - FPos), key, &FError))
            return Fail(FError.isEmpty() ? QStringLiteral("unterminated string") : FError);
        FKey = key.toString();
        // A name whose text begins with the bytes of U+FEFF keeps it in the parser's objects (it tells that name
        // from the one without), but loses that first U+FEFF on its way out of the parser: put it back, so that
        // names compare as in the parser's own objects.
        if (FText.sliced(FPos + 1).startsWith("\xEF\xBB\xBF"))
            FKey.prepend(QChar(0xFEFF));
        FPos = SkipSpace(FText, keyEnd);
        if (FPos >= FText.size() || FText[FPos] != ':')
            return Fail(QStringLiteral("missing name separator"));
        FPos = SkipSpace(FText, FPos + 1);
    }
    FValueStart = FPos;
    FValueEnd = ValueEnd(FText, FPos, FCheckpoint);
    if (FValueEnd < 0)
        return Fail(QStringLiteral("illegal value"));
    FPos = FValueEnd;
    // The next turn wants a comma or the closing bracket right after the value's white space.
    const qsizetype after = SkipSpace(FText, FPos);
    if (after < FText.size() && FText[after] != ',' && FText[after] != closing)
        return Fail(QStringLiteral("missing value separator"));
    return true;
}
