#include "CommandList.Serializers.Json.h"

#include "Common.JsonSpans.h"
#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"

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
        return number >= -2147483648.0 && number <= 2147483647.0 ? int(number) : 0;
    }
    bool ok = false;
    const int parsed = Text(object, "displayOrder").toInt(&ok);
    return ok ? parsed : 0;
}

// Whether the text holds nothing but white space (Unicode's, as QString::trimmed sees it).
bool IsBlank(QByteArrayView text)
{
    for (const char c : text)
    {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        if (uchar(c) < 0x80)
            return false;
        return QString::fromUtf8(text).trimmed().isEmpty(); // a non-ASCII character: ask Unicode
    }
    return true;
}

// A category object's members but its tools, and the text of its (last) "commands" member, if any.
struct TCategoryParts
{
    QJsonObject Members;
    QByteArrayView Commands;
};

template <typename Validate>
TCategoryParts ReadCategoryParts(QByteArrayView object, const std::function<void()>& checkpoint, Validate& validate)
{
    TCategoryParts parts;
    std::vector<QByteArrayView> commands;
    TJsonContainerReader members(object, 0, checkpoint);
    while (members.Next())
    {
        if (members.Key() == QLatin1String("commands"))
            commands.push_back(members.Value());
        else
            parts.Members.insert(members.Key(), validate(members.Value()));
    }
    if (!members.Ok() || JsonSpans::SkipSpace(object, members.End()) != object.size())
        validate(object); // raises the format's message
    for (size_t i = 0; i + 1 < commands.size(); ++i)
        validate(commands[i]);
    if (!commands.empty())
        parts.Commands = commands.back();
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
            item.Add(QStringLiteral("level"), CommandLevel::ToText(command->Level()));
            item.Add(QStringLiteral("multiTarget"), CommandMultiTarget::ToText(command->MultiTarget()));
            commands.Append(std::move(item));
        }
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
    using namespace JsonSpans;
    // The file's byte-order mark, and one more that the parser would skip after it.
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (IsBlank(text))
        throw Exception(GetEmptyFileMessage());
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // The document is read a value at a time (a large file stays cancellable at every tool); every value is
    // still parsed, so a document the parser refuses anywhere is refused whole. Of repeated names the last
    // counts, as the parser keeps it.
    const auto checkpoint = [this] { ReadCheckpoint(); };
    const auto invalid = [this] { return Exception(GetInvalidFormatMessage()); };
    const auto validate = [&](QByteArrayView value)
    {
        QJsonValue parsed;
        if (!ParseValue(value, parsed))
            throw invalid();
        return parsed;
    };
    TJsonContainerReader root(text, 0, checkpoint);
    if (!root.Ok() || !root.IsObject())
        throw invalid();
    std::vector<QByteArrayView> lists;
    while (root.Next())
    {
        if (root.Key() == QLatin1String("categories"))
            lists.push_back(root.Value());
        else
            validate(root.Value());
    }
    if (!root.Ok() || SkipSpace(text, root.End()) != text.size())
        throw invalid();
    for (size_t i = 0; i + 1 < lists.size(); ++i)
        validate(lists[i]);
    if (lists.empty())
        throw Exception(TLangChanger::T(QStringLiteral("Categories array not found in JSON")));
    if (!lists.back().startsWith('['))
    {
        validate(lists.back());
        throw Exception(TLangChanger::T(QStringLiteral("Categories is not an array")));
    }
    // The number of elements first, for the progress report.
    int total = 0;
    if (OnProgress)
        for (TJsonContainerReader counter(lists.back(), 0, checkpoint); counter.Next();)
            ++total;
    TJsonContainerReader elements(lists.back(), 0, checkpoint);
    int position = 0;
    while (elements.Next())
    {
        ++position;
        if (!elements.Value().startsWith('{'))
        {
            validate(elements.Value());
            continue;
        }
        const TCategoryParts parts = ReadCategoryParts(elements.Value(), checkpoint, validate);
        auto category = std::make_unique<TCommandCategory>();
        category->SetName(Text(parts.Members, "name"));
        category->SetImageName(Text(parts.Members, "imageName"));
        category->SetDisplayOrder(DisplayOrder(parts.Members));
        if (parts.Commands.startsWith('['))
        {
            TJsonContainerReader commands(parts.Commands, 0, checkpoint);
            while (commands.Next())
            {
                const QJsonValue value = validate(commands.Value());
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
            if (!commands.Ok() || SkipSpace(parts.Commands, commands.End()) != parts.Commands.size())
                throw invalid();
        }
        else if (!parts.Commands.isNull())
            validate(parts.Commands);
        ReportProgress(position, total, category->Name());
        CommandSerializers::AppendIfValid(categories, std::move(category));
    }
    if (!elements.Ok())
        throw invalid();
    CommandSerializers::CheckStorableTexts(categories);
}
