// The piecewise JSON reader against the whole-document parser it stands in for: whatever the bytes, a document
// the parser reads as an array or an object is read piece by piece into the same elements or members (of
// repeated names the last), and a document it refuses is refused by the pieces or the reader of the pieces.
#include "Common.JsonSpans.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
// The document as the pieces read it: false when they refuse it.
bool ReadInPieces(QByteArrayView text, QJsonDocument& document)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    TJsonContainerReader reader(text, 0);
    if (!reader.Ok())
        return false;
    QJsonArray array;
    QJsonObject object;
    while (reader.Next())
    {
        QJsonValue value;
        if (!JsonSpans::ParseValue(reader.Value(), value))
            return false;
        if (reader.IsObject())
            object.insert(reader.Key(), value);
        else
            array.append(value);
    }
    if (!reader.Ok() || JsonSpans::SkipSpace(text, reader.End()) != text.size())
        return false;
    document = reader.IsObject() ? QJsonDocument(object) : QJsonDocument(array);
    return true;
}
// The value rebuilt from the names and values a reader of it is handed. The parser keeps a name's leading U+FEFF
// inside (the reader of the pieces puts it back into its names, so names compare as in the parser's objects) but
// hands its names out without it: the pieces' names lose it here the same way.
QJsonValue Normalized(const QJsonValue& value, bool piecesNames)
{
    if (value.isArray())
    {
        QJsonArray array;
        for (const QJsonValue element : value.toArray())
            array.append(Normalized(element, piecesNames));
        return array;
    }
    if (value.isObject())
    {
        // As name and value pairs in a fixed order: names handed out alike may be told apart inside.
        std::vector<std::pair<QString, QByteArray>> members;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
        {
            QString key = it.key();
            if (piecesNames && key.startsWith(QChar(0xFEFF)))
                key.remove(0, 1);
            members.emplace_back(
                key, QJsonDocument(QJsonArray{Normalized(it.value(), piecesNames)}).toJson(QJsonDocument::Compact));
        }
        std::sort(members.begin(), members.end());
        QJsonArray pairs;
        for (const auto& [key, text] : members)
            pairs.append(QJsonArray{key, QString::fromUtf8(text)});
        return pairs;
    }
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
    QJsonDocument pieces;
    const bool read = ReadInPieces(bytes, pieces);
    if (read != (error.error == QJsonParseError::NoError))
        abort();
    // A name that begins with the bytes of U+FEFF is handed out by the parser like the name without them (while
    // it stays another name inside), so its members cannot be compared by what either hands out: such documents
    // are checked for being read at all.
    if (bytes.indexOf("\xEF\xBB\xBF", 3) >= 0)
        return 0;
    if (read && Normalized(pieces.isObject() ? QJsonValue(pieces.object()) : QJsonValue(pieces.array()), true) !=
                    Normalized(whole.isObject() ? QJsonValue(whole.object()) : QJsonValue(whole.array()), false))
        abort();
    return 0;
}
