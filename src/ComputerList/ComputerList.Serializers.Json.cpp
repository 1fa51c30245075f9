#include "ComputerList.Serializers.Json.h"

#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ComputerListSerializersJson
{
const QString SchemaVersion = QStringLiteral("1.0");

// A member whose value is not of the expected type counts as missing.
bool TryGetString(const QJsonObject& object, const QString& key, QString& value)
{
    const QJsonValue member = object.value(key);
    if (!member.isString())
        return false;
    value = member.toString();
    return true;
}

bool TryGetBool(const QJsonObject& object, const QString& key, bool& value)
{
    const QJsonValue member = object.value(key);
    if (!member.isBool())
        return false;
    value = member.toBool();
    return true;
}

QString StringOrEmpty(const QJsonObject& object, const QString& key)
{
    QString value;
    TryGetString(object, key, value);
    return value;
}
} // namespace ComputerListSerializersJson

QString TJsonComputerListSerializer::DoGetExtension() const
{
    return QStringLiteral(".json");
}

QString TJsonComputerListSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("JSON Format"));
}

void TJsonComputerListSerializer::AddCredentials(TJsonValue& object, const TComputerListItem& item,
                                                 bool supportsAltCreds) const
{
    if (!ShouldWriteCredentials(&item, supportsAltCreds))
        return;
    object.Add(QStringLiteral("userConnectAs"), ConnectAsToText(item.UserConnectAs()));
    if (!HasSpecifiedCredentials(&item))
        return;
    object.Add(QStringLiteral("userName"), item.UserName());
    object.Add(QStringLiteral("userPassword"), EncryptUserPassword(item.UserPassword()));
}

TJsonValue TJsonComputerListSerializer::ItemToJson(const TComputerListItem& item, bool supportsAltCreds) const
{
    const auto* group = dynamic_cast<const TGroupObject*>(&item);
    const auto* computer = dynamic_cast<const TComputerObject*>(&item);
    TJsonValue object = TJsonValue::Object();
    object.Add(QStringLiteral("type"), group ? QStringLiteral("group") : QStringLiteral("computer"));
    object.Add(QStringLiteral("name"), item.Name());
    object.Add(QStringLiteral("description"), item.Description());
    object.Add(QStringLiteral("imageName"), item.ImageName());
    object.Add(QStringLiteral("checked"), item.Checked());
    if (!item.Notes().isEmpty())
        object.Add(QStringLiteral("notes"), item.Notes());
    if (computer && computer->Favorite())
        object.Add(QStringLiteral("favorite"), true);
    if (group)
        object.Add(QStringLiteral("expanded"), group->Expanded());
    AddCredentials(object, item, supportsAltCreds);
    if (group)
    {
        TJsonValue& items = object.Add(QStringLiteral("items"), TJsonValue::Array());
        for (TComputerListItem* child : *group)
            items.Append(ItemToJson(*child, supportsAltCreds));
    }
    return object;
}

void TJsonComputerListSerializer::DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    TJsonValue root = TJsonValue::Object();
    root.Add(QStringLiteral("type"), QStringLiteral("computerList"));
    root.Add(QStringLiteral("schemaVersion"), ComputerListSerializersJson::SchemaVersion);
    AddCredentials(root, list, supportsAltCreds);
    TJsonValue& items = root.Add(QStringLiteral("items"), TJsonValue::Array());
    for (TComputerListItem* child : list)
        items.Append(ItemToJson(*child, supportsAltCreds));

    TJsonWriteOptions options;
    options.IndentWidth = 2;
    const QByteArray bytes = EncodeUtf8WithBom(JsonToString(root, options));
    WriteFileBytes(fileName, bytes);
    LogSaveSuccess(fileName, bytes.size());
}

void TJsonComputerListSerializer::ReadCredentials(const QJsonObject& object, TComputerListItem& item,
                                                  bool supportsAltCreds) const
{
    using namespace ComputerListSerializersJson;
    QString modeText;
    if (!supportsAltCreds || !TryGetString(object, QStringLiteral("userConnectAs"), modeText))
        return;
    const TUserConnectAs mode = TextToConnectAs(modeText);
    QString userName;
    QString storedPassword;
    if (mode == TUserConnectAs::Specified)
    {
        userName = StringOrEmpty(object, QStringLiteral("userName"));
        storedPassword = StringOrEmpty(object, QStringLiteral("userPassword"));
    }
    ApplyStoredCredentials(item, mode, userName, storedPassword, supportsAltCreds);
}

void TJsonComputerListSerializer::ReadItems(const QJsonArray& items, TComputerListItem* parent,
                                            bool supportsAltCreds) const
{
    using namespace ComputerListSerializersJson;
    for (const auto& element : items)
    {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        QString type;
        if (!TryGetString(object, QStringLiteral("type"), type))
            throw ESerializerInvalidDataException(TLangChanger::T(QStringLiteral("Missing required field: type")));
        if (type == QStringLiteral("computerList"))
            continue;

        const QString name = StringOrEmpty(object, QStringLiteral("name"));
        const QString description = StringOrEmpty(object, QStringLiteral("description"));
        std::unique_ptr<TComputerListItem> item;
        if (type == QStringLiteral("computer"))
            item = std::make_unique<TComputerObject>(name, description);
        else if (type == QStringLiteral("group"))
            item = std::make_unique<TGroupObject>(name, description);
        else
            throw ESerializerException::CreateFmt<ESerializerInvalidDataException>(
                QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unknown item type")), type});

        QString text;
        bool flag = false;
        if (TryGetString(object, QStringLiteral("imageName"), text))
            item->SetImageName(text);
        if (TryGetBool(object, QStringLiteral("checked"), flag))
            item->SetChecked(flag);
        if (TryGetString(object, QStringLiteral("notes"), text))
            item->SetNotes(text);
        if (auto* computer = dynamic_cast<TComputerObject*>(item.get()))
        {
            if (TryGetBool(object, QStringLiteral("favorite"), flag))
                computer->SetFavorite(flag);
        }
        else if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
        {
            if (TryGetBool(object, QStringLiteral("expanded"), flag))
                group->SetExpanded(flag);
        }
        ReadCredentials(object, *item, supportsAltCreds);

        TComputerListItem* current = item.get();
        // Entries below a computer are read (their errors count) but kept nowhere.
        const std::unique_ptr<TComputerListItem> unattached = AddChildTo(parent, std::move(item));
        const QJsonValue children = object.value(QStringLiteral("items"));
        if (children.isArray())
            ReadItems(children.toArray(), current, supportsAltCreds);
    }
}

void TJsonComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersJson;
    const QByteArray bytes = ReadFileBytes(fileName);
    LogDebug(GetLogCategory(), QStringLiteral("File read successfully. Size: %d bytes"), {int64_t(bytes.size())});

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(DecodeText(bytes).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ESerializerInvalidDataException(TLangChanger::T(QStringLiteral("Invalid JSON format")));
    const QJsonObject root = document.object();

    QString version;
    if (TryGetString(root, QStringLiteral("schemaVersion"), version) && version != SchemaVersion)
        throw ESerializerSchemaVersionException(version, SchemaVersion);
    ReadCredentials(root, list, supportsAltCreds);
    const QJsonValue items = root.value(QStringLiteral("items"));
    if (items.isArray())
        ReadItems(items.toArray(), &list, supportsAltCreds);
    LogLoadSuccess(fileName, 0);
}
