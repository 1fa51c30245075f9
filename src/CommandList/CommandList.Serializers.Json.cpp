#include "CommandList.Serializers.Json.h"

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
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (QString::fromUtf8(text).trimmed().isEmpty())
        throw Exception(GetEmptyFileMessage());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(GetInvalidFormatMessage());
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("categories")))
        throw Exception(TLangChanger::T(QStringLiteral("Categories array not found in JSON")));
    const QJsonValue list = root.value(QStringLiteral("categories"));
    if (!list.isArray())
        throw Exception(TLangChanger::T(QStringLiteral("Categories is not an array")));
    const QJsonArray elements = list.toArray();
    for (qsizetype i = 0; i < elements.size(); ++i)
    {
        if (!elements[i].isObject())
            continue;
        const QJsonObject object = elements[i].toObject();
        auto category = std::make_unique<TCommandCategory>();
        category->SetName(Text(object, "name"));
        category->SetImageName(Text(object, "imageName"));
        category->SetDisplayOrder(DisplayOrder(object));
        const QJsonValue commands = object.value(QStringLiteral("commands"));
        if (commands.isArray())
            for (const QJsonValue value : commands.toArray())
            {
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
        ReportProgress(int(i) + 1, int(elements.size()), category->Name());
        CommandSerializers::AppendIfValid(categories, std::move(category));
    }
    CommandSerializers::CheckStorableTexts(categories);
}
