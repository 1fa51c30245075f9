#include "Serializers.JsonDocument.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace SerializersJsonDocument
{
QJsonValue NumberValue(QByteArrayView text)
{
    const bool integer = !text.contains('.') && !text.contains('e') && !text.contains('E');
    if (integer)
    {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (ok)
            return QJsonValue(value);
    }
    // The reader checked the syntax: the conversion cannot fail, only leave the range (to an infinity or a zero,
    // by the sign of the number and of its exponent). from_chars reads the same whatever the locale.
    double value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    if (error == std::errc::result_out_of_range)
    {
        const qsizetype exponent = std::max(text.indexOf('e'), text.indexOf('E'));
        const bool tiny = exponent >= 0 && exponent + 1 < text.size() && text[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        value = text.startsWith('-') ? -magnitude : magnitude;
    }
    return QJsonValue(value);
}

// The byte offset of the first byte that is no part of valid UTF-8, or -1.
qsizetype InvalidUtf8Offset(QByteArrayView text)
{
    if (text.isValidUtf8())
        return -1;
    // Halving the valid prefix finds the first fault in a logarithmic number of checks of linear cost;
    // a prefix cut inside a sequence is invalid, so the search moves back to the sequence's first byte.
    qsizetype good = 0;
    qsizetype bad = text.size();
    while (bad - good > 1)
    {
        const qsizetype middle = good + (bad - good) / 2;
        if (text.first(middle).isValidUtf8())
            good = middle;
        else
            bad = middle;
    }
    return good;
}

// An open container while its value is built: the array or object, and the name its next value goes under.
struct TOpenContainer
{
    bool Object = false;
    QJsonArray Array;
    QJsonObject Members;
    QString Key;
};
} // namespace SerializersJsonDocument

QJsonValue ReadJsonValue(TJsonReader& reader, int maxDepth)
{
    using namespace SerializersJsonDocument;
    std::vector<TOpenContainer> open;
    // Hands a finished value to the container it is in; answers true once it is the value asked for.
    QJsonValue finished;
    const auto place = [&](QJsonValue value)
    {
        if (open.empty())
        {
            finished = std::move(value);
            return true;
        }
        TOpenContainer& parent = open.back();
        if (parent.Object)
            parent.Members.insert(parent.Key, value);
        else
            parent.Array.append(value);
        return false;
    };
    for (;;)
    {
        if (!open.empty())
        {
            TOpenContainer& innermost = open.back();
            const bool more = innermost.Object ? reader.NextMember(innermost.Key) : reader.NextElement();
            if (!more)
            {
                QJsonValue value = innermost.Object ? QJsonValue(std::move(innermost.Members))
                                                    : QJsonValue(std::move(innermost.Array));
                open.pop_back();
                if (place(std::move(value)))
                    return finished;
                continue;
            }
        }
        const TJsonReader::TKind kind = reader.PeekKind();
        if (kind == TJsonReader::TKind::jkObject || kind == TJsonReader::TKind::jkArray)
        {
            if (int(open.size()) >= maxDepth)
                throw EJsonSyntaxError(reader.Offset(), "too deeply nested");
            TOpenContainer container;
            container.Object = kind == TJsonReader::TKind::jkObject;
            if (container.Object)
                reader.BeginObject();
            else
                reader.BeginArray();
            open.push_back(std::move(container));
            continue;
        }
        QJsonValue value;
        switch (kind)
        {
        case TJsonReader::TKind::jkString:
            value = reader.ReadString();
            break;
        case TJsonReader::TKind::jkNumber:
            value = NumberValue(reader.ReadNumberText());
            break;
        case TJsonReader::TKind::jkTrue:
        case TJsonReader::TKind::jkFalse:
            value = reader.ReadBool();
            break;
        case TJsonReader::TKind::jkNull:
            reader.SkipValue();
            value = QJsonValue(QJsonValue::Null);
            break;
        default:
            break;
        }
        if (place(std::move(value)))
            return finished;
    }
}

QJsonValue ParseJsonDocument(QByteArrayView utf8, int maxDepth, const std::function<void()>& checkpoint)
{
    if (const qsizetype bad = SerializersJsonDocument::InvalidUtf8Offset(utf8); bad >= 0)
        throw EJsonSyntaxError(bad, "illegal UTF8 string");
    TJsonReader reader(utf8);
    if (checkpoint)
        reader.SetCheckpoint(checkpoint);
    QJsonValue value = ReadJsonValue(reader, maxDepth);
    reader.ExpectEnd();
    return value;
}

QJsonValue ParseJsonOrNull(QByteArrayView utf8, int maxDepth)
{
    try
    {
        return ParseJsonDocument(utf8, maxDepth);
    }
    catch (const EJsonSyntaxError&)
    {
        return QJsonValue(QJsonValue::Null);
    }
}
