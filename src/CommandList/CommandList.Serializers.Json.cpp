/*
 * Writes the categories with their tools as indented JSON and reads them back, taking missing
 * members or members of an unexpected type as empty or default values. Loading makes several
 * passes over the same bytes: one proves the document and finds the category array, one counts its
 * elements if progress is wanted, and the last builds the tools one by one. Between passes only
 * views into the bytes are kept, so the input has to stay unchanged until the load ends. Saving
 * and loading share the member names, which must be changed on both sides together.
 */
#include "CommandList.Serializers.Json.h"

#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"
#include "Serializers.JsonDocument.h"
#include "Serializers.JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CommandsJson
{
// A member as text: strings as they are, numbers and booleans by their JSON text, anything else empty.
QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // QJsonDocument writes only arrays and objects, so the number is wrapped in an array and the
    // brackets are cut off again: 5 becomes "[5]", then "5]", then "5".
    if (value.isDouble())
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A number taken as an integer, a text taken when it is a decimal integer; anything else 0.
int DisplayOrder(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("displayOrder"));
    if (value.isDouble())
    {
        const double number = value.toDouble();
        // Converting a double outside the range of int is undefined in C++, so the range is tested
        // first. 2.9 gives 2, and 3000000000 gives 0.
        return number >= -2147483648.0 && number <= 2147483647.0 ? int(number) : 0;
    }
    bool ok = false;
    // A boolean arrives here as "true" or "false" and a missing member as an empty text; neither
    // parses, so both give 0. The text "12" gives 12.
    const int parsed = Text(object, "displayOrder").toInt(&ok);
    return ok ? parsed : 0;
}

// Whether the text holds nothing but white space (Unicode's, as QString::trimmed sees it).
bool IsBlank(QByteArrayView text)
{
    for (const char c : text)
    {
        // The range from tab to carriage return also covers line feed, vertical tab and form feed.
        // An ordinary file is decided at its opening brace, without any conversion to Unicode.
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        if (uchar(c) < 0x80)
            return false;
        return QString::fromUtf8(text).trimmed().isEmpty(); // a non-ASCII character: ask Unicode
    }
    return true;
}

// A value's text, found by skipping it, to be read again once the whole document proved to be JSON.
QByteArrayView SkipAndKeep(TJsonReader& reader, QByteArrayView text)
{
    reader.PeekKind(); // past the white space before the value
    // The offset counts from the start of the reader's own text, so text must be the very view the
    // reader was created on. Taken after the peek, it makes the kept piece begin with the value's
    // first character, which the loader's test for '[' relies on.
    const int64_t start = reader.Offset();
    reader.SkipValue();
    return text.sliced(start, reader.Offset() - start);
}

// A category object's members but its tools, and the text of its (last) "commands" member, if any.
struct TCategoryParts
{
    QJsonObject Members;
    QByteArrayView Commands;
};

// Expects the reader to stand at an object, which the loader checks first, and leaves it behind
// that object. The tools are only skipped here, so a category with many of them is never held as
// one parsed value. A repeated name overwrites the earlier one, for "commands" as for the other
// members.
TCategoryParts ReadCategoryParts(TJsonReader& reader, QByteArrayView text)
{
    TCategoryParts parts;
    QString key;
    reader.BeginObject();
    while (reader.NextMember(key))
    {
        if (key == QLatin1String("commands"))
            parts.Commands = SkipAndKeep(reader, text);
        else
            parts.Members.insert(key, ReadJsonValue(reader));
    }
    return parts;
}
} // namespace CommandsJson

QString TCommandCategoriesJsonSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("JSON Format"));
}

QString TCommandCategoriesJsonSerializer::GetEmptyFileMessage() const
{
    return TLangChanger::T(QStringLiteral("JSON file is empty"));
}

QString TCommandCategoriesJsonSerializer::GetInvalidFormatMessage() const
{
    return TLangChanger::T(QStringLiteral("Invalid JSON format"));
}

QByteArray TCommandCategoriesJsonSerializer::SaveCategoriesToBytes(const TCommandCategories& categories,
                                                                   const QString& exportDate)
{
    TJsonValue root = TJsonValue::Object();
    root.Add(QStringLiteral("version"), QStringLiteral("1.0"));
    root.Add(QStringLiteral("exportDate"), exportDate);
    TJsonValue& list = root.Add(QStringLiteral("categories"), TJsonValue::Array());
    // Counts with the same test the loop uses to skip, so progress ends at the total: of five
    // categories with one invalid, the last report is 4 of 4.
    const int total =
        int(std::count_if(categories.begin(), categories.end(), [](const auto& c) { return c->IsValid(); }));
    int written = 0;
    for (const auto& category : categories)
    {
        if (!category->IsValid())
            continue;
        TJsonValue object = TJsonValue::Object();
        object.Add(QStringLiteral("name"), category->Name());
        object.Add(QStringLiteral("imageName"), category->ImageName());
        object.Add(QStringLiteral("displayOrder"), category->DisplayOrder());
        TJsonValue& commands = object.Add(QStringLiteral("commands"), TJsonValue::Array());
        for (const auto& command : category->Items())
        {
            TJsonValue item = TJsonValue::Object();
            item.Add(QStringLiteral("name"), command->Name());
            item.Add(QStringLiteral("operation"), command->Operation());
            item.Add(QStringLiteral("fileName"), command->FileName());
            item.Add(QStringLiteral("parameters"), command->Parameters());
            item.Add(QStringLiteral("directory"), command->Directory());
            item.Add(QStringLiteral("imageName"), command->ImageName());
            item.Add(QStringLiteral("displayOrder"), command->DisplayOrder());
            // Level and multi-target choice are stored as text, not as enum numbers, and the
            // loader turns them back with the matching FromText.
            item.Add(QStringLiteral("level"), CommandLevel::ToText(command->Level()));
            item.Add(QStringLiteral("multiTarget"), CommandMultiTarget::ToText(command->MultiTarget()));
            commands.Append(std::move(item));
        }
        // The object may move only now: commands refers to the array inside it, and the tools had
        // to be appended through that reference first.
        list.Append(std::move(object));
        ReportProgress(++written, total, category->Name());
    }
    TJsonWriteOptions options;
    options.IndentWidth = 4;
    return JsonToString(root, options).toUtf8();
}

void TCommandCategoriesJsonSerializer::LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes)
{
    using namespace CommandsJson;
    QByteArrayView text(bytes);
    // The UTF-8 byte order mark is not part of the JSON. It is cut before the blank test, so a
    // file holding just the mark counts as empty, and before any reader exists, so later offsets
    // fit the shortened view.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (IsBlank(text))
        throw Exception(GetEmptyFileMessage());
    // Handed to every reader below, so that long skips and the counting pass can be interrupted
    // too, not only the building of tools.
    const auto checkpoint = [this] { ReadCheckpoint(); };
    const auto invalid = [this] { return Exception(GetInvalidFormatMessage()); };
    // The whole document is read through once first, so a fault anywhere refuses it before any message about
    // its content; of repeated names the last counts. Then the categories are read again, a tool at a time (a
    // large file stays cancellable at every tool).
    QByteArrayView list;
    bool listIsArray = false;
    try
    {
        if (!text.isValidUtf8())
            throw invalid();
        TJsonReader root(text);
        root.SetCheckpoint(checkpoint);
        if (root.PeekKind() != TJsonReader::TKind::jkObject)
            throw invalid();
        root.BeginObject();
        QByteArray key;
        while (root.NextMember(key))
        {
            if (key == "categories")
            {
                // The kind has to be peeked before the skip moves past the value. Both variables
                // are set together, so with a repeated "categories" they describe the same, last
                // one.
                listIsArray = root.PeekKind() == TJsonReader::TKind::jkArray;
                list = SkipAndKeep(root, text);
            }
            else
                root.SkipValue();
        }
        root.ExpectEnd();
    }
    catch (const EJsonSyntaxError&)
    {
        throw invalid();
    }
    // A kept value is never a null view, so null means that no "categories" member was met. This
    // test comes first to give a missing member its own message.
    if (list.isNull())
        throw Exception(TLangChanger::T(QStringLiteral("Categories array not found in JSON")));
    if (!listIsArray)
        throw Exception(TLangChanger::T(QStringLiteral("Categories is not an array")));
    try
    {
        // The number of elements first, for the progress report.
        int total = 0;
        // Counting costs one more pass over the array, so it is done only when someone listens;
        // otherwise total stays 0.
        if (OnProgress)
        {
            TJsonReader counter(list);
            counter.SetCheckpoint(checkpoint);
            for (counter.BeginArray(); counter.NextElement(); counter.SkipValue())
                ++total;
        }
        TJsonReader elements(list);
        elements.SetCheckpoint(checkpoint);
        elements.BeginArray();
        int position = 0;
        while (elements.NextElement())
        {
            // Counted before the kind is tested, because total includes elements that are not
            // objects: for [{}, 5, {}] the reports are 1 of 3 and 3 of 3.
            ++position;
            if (elements.PeekKind() != TJsonReader::TKind::jkObject)
            {
                elements.SkipValue();
                continue;
            }
            // This reader was created on list, so list is passed and not text; with text the
            // offsets would cut out the wrong piece.
            const TCategoryParts parts = ReadCategoryParts(elements, list);
            auto category = std::make_unique<TCommandCategory>();
            category->SetName(Text(parts.Members, "name"));
            category->SetImageName(Text(parts.Members, "imageName"));
            category->SetDisplayOrder(DisplayOrder(parts.Members));
            // A missing "commands" leaves an empty view and a value of another kind starts with
            // another character; both give a category without tools, not an error.
            if (parts.Commands.startsWith('['))
            {
                TJsonReader commands(parts.Commands);
                commands.SetCheckpoint(checkpoint);
                commands.BeginArray();
                while (commands.NextElement())
                {
                    const QJsonValue value = ReadJsonValue(commands);
                    // ReadJsonValue has already moved past the element, so nothing needs skipping
                    // here, unlike in the loop over the categories.
                    if (!value.isObject())
                        continue;
                    ReadCheckpoint();
                    const QJsonObject item = value.toObject();
                    auto command = std::make_unique<TCommand>(Text(item, "name"), Text(item, "operation"),
                                                              Text(item, "fileName"), Text(item, "parameters"),
                                                              Text(item, "directory"), Text(item, "imageName"));
                    command->SetDisplayOrder(DisplayOrder(item));
                    command->SetLevel(CommandLevel::FromText(Text(item, "level")));
                    command->SetMultiTarget(CommandMultiTarget::FromText(Text(item, "multiTarget")));
                    CommandSerializers::AppendIfValid(*category, std::move(command));
                }
            }
            // Reported before the next statement, which moves the category away; its name could
            // not be read afterwards.
            ReportProgress(position, total, category->Name());
            CommandSerializers::AppendIfValid(categories, std::move(category));
        }
    }
    catch (const EJsonSyntaxError&)
    {
        throw invalid(); // nested past the limit of the values read whole
    }
    // The collection is filled while reading, so an exception here or in the loop above leaves the
    // categories already appended in it.
    CommandSerializers::CheckStorableTexts(categories);
}
