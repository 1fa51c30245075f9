#include "ComputerList.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QXmlStreamWriter>

namespace ComputerListSerializersXml
{
const QString RootElement = QStringLiteral("ComputerList");
const QString SchemaVersion = QStringLiteral("1.0");

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// "true" and "false" in any letter case, or a number (0 is false); anything else fails the load.
bool TextToBool(const QString& text)
{
    if (SameTextAscii(text, QStringLiteral("true")))
        return true;
    if (SameTextAscii(text, QStringLiteral("false")))
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return number != 0;
    throw Exception(Format(TLangChanger::T(QStringLiteral("'%s' is not a valid boolean value")), {text}));
}
} // namespace ComputerListSerializersXml

QString TXmlComputerListSerializer::DoGetExtension() const
{
    return QStringLiteral(".xml");
}

QString TXmlComputerListSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("XML Format"));
}

void TXmlComputerListSerializer::WriteCredentials(QXmlStreamWriter& writer, const TComputerListItem& item,
                                                  bool supportsAltCreds) const
{
    if (!ShouldWriteCredentials(&item, supportsAltCreds))
        return;
    writer.writeAttribute(QStringLiteral("UserConnectAs"), ConnectAsToText(item.UserConnectAs()));
    if (!HasSpecifiedCredentials(&item))
        return;
    writer.writeAttribute(QStringLiteral("UserName"), item.UserName());
    writer.writeAttribute(QStringLiteral("UserPassword"), EncryptUserPassword(item.UserPassword()));
}

void TXmlComputerListSerializer::WriteItem(QXmlStreamWriter& writer, const TComputerListItem& item,
                                           bool supportsAltCreds) const
{
    using namespace ComputerListSerializersXml;
    const auto* group = dynamic_cast<const TGroupObject*>(&item);
    const auto* computer = dynamic_cast<const TComputerObject*>(&item);
    writer.writeStartElement(group ? QStringLiteral("Group") : QStringLiteral("Computer"));
    writer.writeAttribute(QStringLiteral("Name"), item.Name());
    writer.writeAttribute(QStringLiteral("Description"), item.Description());
    writer.writeAttribute(QStringLiteral("ImageName"), item.ImageName());
    writer.writeAttribute(QStringLiteral("Checked"), BoolText(item.Checked()));
    if (!item.Notes().isEmpty())
        writer.writeAttribute(QStringLiteral("Notes"), item.Notes());
    if (group)
        writer.writeAttribute(QStringLiteral("Expanded"), BoolText(group->Expanded()));
    if (computer && computer->Favorite())
        writer.writeAttribute(QStringLiteral("Favorite"), BoolText(true));
    WriteCredentials(writer, item, supportsAltCreds);
    if (group)
        for (TComputerListItem* child : *group)
            WriteItem(writer, *child, supportsAltCreds);
    writer.writeEndElement();
}

void TXmlComputerListSerializer::DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersXml;
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(RootElement);
    writer.writeAttribute(QStringLiteral("SchemaVersion"), SchemaVersion);
    WriteCredentials(writer, list, supportsAltCreds);
    for (TComputerListItem* child : list)
        WriteItem(writer, *child, supportsAltCreds);
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError())
        throw Exception(TLangChanger::T(QStringLiteral("The XML document could not be written")));
    WriteFileBytes(fileName, bytes);
    LogSaveSuccess(fileName, 0);
}

void TXmlComputerListSerializer::ReadCredentials(const TXmlNode& element, TComputerListItem& item,
                                                 bool supportsAltCreds) const
{
    if (!supportsAltCreds || !element.HasAttribute(QStringLiteral("UserConnectAs")))
        return;
    const TUserConnectAs mode = TextToConnectAs(element.Attribute(QStringLiteral("UserConnectAs")));
    QString userName;
    QString storedPassword;
    if (mode == TUserConnectAs::Specified)
    {
        userName = element.Attribute(QStringLiteral("UserName"));
        storedPassword = element.Attribute(QStringLiteral("UserPassword"));
    }
    ApplyStoredCredentials(item, mode, userName, storedPassword, supportsAltCreds);
}

void TXmlComputerListSerializer::ReadChildNodes(const TXmlNode& element, TComputerListItem* parent,
                                                bool supportsAltCreds) const
{
    using namespace ComputerListSerializersXml;
    for (const TXmlNode& node : element.Children)
    {
        if (node.IsElement() && node.Name == RootElement)
            continue;
        const QString name = node.Attribute(QStringLiteral("Name"));
        const QString description = node.Attribute(QStringLiteral("Description"));
        std::unique_ptr<TComputerListItem> item;
        if (node.IsElement() && node.Name == QStringLiteral("Computer"))
            item = std::make_unique<TComputerObject>(name, description);
        else if (node.IsElement() && node.Name == QStringLiteral("Group"))
            item = std::make_unique<TGroupObject>(name, description);
        else
            throw ESerializerException::CreateFmt<ESerializerInvalidDataException>(
                QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unknown XML node type")), node.Name});

        item->SetChecked(node.HasAttribute(QStringLiteral("Checked")) &&
                         TextToBool(node.Attribute(QStringLiteral("Checked"))));
        if (node.HasAttribute(QStringLiteral("ImageName")))
            item->SetImageName(node.Attribute(QStringLiteral("ImageName")));
        if (node.HasAttribute(QStringLiteral("Notes")))
            item->SetNotes(node.Attribute(QStringLiteral("Notes")));
        if (auto* computer = dynamic_cast<TComputerObject*>(item.get()))
        {
            if (node.HasAttribute(QStringLiteral("Favorite")))
                computer->SetFavorite(TextToBool(node.Attribute(QStringLiteral("Favorite"))));
        }
        else if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
        {
            group->SetExpanded(node.HasAttribute(QStringLiteral("Expanded")) &&
                               TextToBool(node.Attribute(QStringLiteral("Expanded"))));
        }
        ReadCredentials(node, *item, supportsAltCreds);

        TComputerListItem* current = item.get();
        // Elements below a computer are read (their errors count) but kept nowhere.
        const std::unique_ptr<TComputerListItem> unattached = AddChildTo(parent, std::move(item));
        if (!node.Children.empty())
            ReadChildNodes(node, current, supportsAltCreds);
    }
}

void TXmlComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersXml;
    // The document element, MaxGroupDepth nested groups and a computer in the deepest one.
    const TXmlNode root = ParseXmlDocument(ReadFileBytes(fileName), MaxGroupDepth + 2);
    if (root.Name != RootElement)
        throw ESerializerException::CreateFmt<ESerializerInvalidDataException>(
            QStringLiteral("Invalid root node: %s. Expected: %s"), {root.Name, RootElement});
    if (root.HasAttribute(QStringLiteral("SchemaVersion")) &&
        root.Attribute(QStringLiteral("SchemaVersion")) != SchemaVersion)
        throw ESerializerSchemaVersionException(root.Attribute(QStringLiteral("SchemaVersion")), SchemaVersion);
    ReadCredentials(root, list, supportsAltCreds);
    if (!root.Children.empty())
        ReadChildNodes(root, &list, supportsAltCreds);
    LogLoadSuccess(fileName, 0);
}
