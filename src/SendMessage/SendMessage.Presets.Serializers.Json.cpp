/*
 * Turns preset categories into an indented JSON document and reads them back. Export leaves out
 * invalid categories. Import is strict about the outer structure and about numbers, where an error
 * ends the load, but skips array elements that are not objects. Each category is built completely
 * and then handed to AppendIfValid, so an error further on leaves the categories already appended
 * in the collection.
 */
#include "SendMessage.Presets.Serializers.Json.h"

#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"
#include "Serializers.JsonDocument.h"

#include <QJsonArray>
#include <QJsonObject>

namespace PresetsJson
{
// The text is the untranslated lookup key. Being noreturn, it lets callers carry on below the
// check without a return of their own.
[[noreturn]] void Raise(const char* text)
{
    throw Exception(TLangChanger::T(QString::fromLatin1(text)));
}

// A member's value as text: strings as they are, numbers and booleans by their JSON text, else empty.
QString Text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    // 17 significant digits are enough to tell any two doubles apart: 42 reads as "42", 0.1 as
    // "0.10000000000000001".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// A missing member reads 0; a member that is not a number fails the whole load.
int Number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Only an absent member is undefined; an explicit null goes on to the next check and raises.
    if (value.isUndefined())
        return 0;
    if (!value.isDouble())
        Raise("Invalid JSON format");
    const double number = value.toDouble();
    // The negated form also refuses NaN, for which every comparison is false. The range is checked
    // before the conversion because converting a double that doesn't fit an int is undefined
    // behaviour. 2147483648 raises, while 2.9 is cut to 2.
    if (!(number >= -2147483648.0 && number <= 2147483647.0))
        Raise("Invalid JSON format");
    return int(number);
}
} // namespace PresetsJson

QString TPresetCategoriesJsonSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("JSON Format"));
}

QString TPresetCategoriesJsonSerializer::ToText(const TPresetCategories& categories, const QString& exportDate) const
{
    TJsonValue root = TJsonValue::Object();
    root.Add(QStringLiteral("version"), QStringLiteral("1.0"));
    root.Add(QStringLiteral("exportDate"), exportDate);
    // Add returns a reference to the stored array, which the loop fills in place; nothing more is
    // added to root while that reference is in use.
    TJsonValue& list = root.Add(QStringLiteral("categories"), TJsonValue::Array());
    for (const auto& category : categories)
    {
        // Drops the category together with its presets.
        if (!category->IsValid())
            continue;
        TJsonValue object = TJsonValue::Object();
        object.Add(QStringLiteral("name"), category->Name());
        object.Add(QStringLiteral("imageName"), category->ImageName());
        object.Add(QStringLiteral("displayOrder"), category->DisplayOrder());
        TJsonValue& presets = object.Add(QStringLiteral("presets"), TJsonValue::Array());
        for (const auto& preset : category->Items())
        {
            TJsonValue item = TJsonValue::Object();
            item.Add(QStringLiteral("name"), preset->Name());
            item.Add(QStringLiteral("messageTitle"), preset->MessageTitle());
            item.Add(QStringLiteral("messageText"), preset->MessageText());
            // The type is stored as a word, which FromBytes turns back with MsgTypeFromString.
            item.Add(QStringLiteral("messageType"), MsgTypeToString(preset->MessageType()));
            item.Add(QStringLiteral("displayOrder"), preset->DisplayOrder());
            presets.Append(std::move(item));
        }
        // Moved only after the last preset, because presets refers to an array inside object.
        list.Append(std::move(object));
    }
    TJsonWriteOptions options;
    options.IndentWidth = 4;
    return JsonToString(root, options);
}

void TPresetCategoriesJsonSerializer::FromBytes(TPresetCategories& categories, const QByteArray& bytes) const
{
    using namespace PresetsJson;
    QByteArray text = bytes;
    // Cuts a UTF-8 byte order mark off a copy, so the parser starts at the JSON itself.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // Tested before parsing, so a file of nothing but white space is reported as empty and not as
    // a syntax error.
    if (QString::fromUtf8(text).trimmed().isEmpty())
        Raise("JSON file is empty");
    QJsonValue document;
    try
    {
        document = ParseJsonDocument(text);
    }
    catch (const EJsonSyntaxError& e)
    {
        // Passes on only the reason, as the plain Exception type that the other failures here use.
        throw Exception(e.Reason());
    }
    if (!document.isObject())
        Raise("Invalid JSON format");
    const QJsonObject root = document.toObject();
    // A missing member and one of the wrong type get separate messages, hence contains before
    // isArray.
    if (!root.contains(QStringLiteral("categories")))
        Raise("Categories array not found in JSON");
    const QJsonValue list = root.value(QStringLiteral("categories"));
    if (!list.isArray())
        Raise("Categories is not an array");
    const QJsonArray categoryArray = list.toArray();
    for (const auto& element : categoryArray)
    {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        auto category = std::make_unique<TPresetCategory>();
        category->SetName(Text(object, QStringLiteral("name")));
        category->SetImageName(Text(object, QStringLiteral("imageName")));
        category->SetDisplayOrder(Number(object, QStringLiteral("displayOrder")));
        const QJsonValue presets = object.value(QStringLiteral("presets"));
        // toArray gives an empty array when "presets" is missing or is something else, so such a
        // category is read without presets.
        const QJsonArray presetArray = presets.toArray();
        for (const auto& presetValue : presetArray)
        {
            if (!presetValue.isObject())
                continue;
            const QJsonObject item = presetValue.toObject();
            auto preset = std::make_unique<TPreset>(Text(item, QStringLiteral("name")),
                                                    Text(item, QStringLiteral("messageTitle")),
                                                    Text(item, QStringLiteral("messageText")),
                                                    MsgTypeFromString(Text(item, QStringLiteral("messageType"))));
            preset->SetDisplayOrder(Number(item, QStringLiteral("displayOrder")));
            // Presets aren't checked one by one here; the display order is set before ownership
            // moves to the category.
            category->MutableItems().push_back(std::move(preset));
        }
        PresetSerializers::AppendIfValid(categories, std::move(category));
    }
}
