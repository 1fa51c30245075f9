#include "ComputerList.Serializers.Zqf.h"

#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QXmlStreamWriter>

namespace ComputerListSerializersZqf
{
const QString ListElement = QStringLiteral("List");

// The text of the first child element of that name; empty when there is none.
QString ChildText(const TXmlNode& node, const QString& name)
{
    const TXmlNode* child = node.FirstChildElement(name);
    return child ? child->ElementText() : QString();
}

// An element holding text. A carriage return goes as a character reference: written as it is, the
// reader would turn it into a line feed.
void WriteTextElement(QXmlStreamWriter& writer, const QString& name, const QString& text)
{
    writer.writeStartElement(name);
    const QList<QStringView> parts = QStringView(text).split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(parts[i].toString()); // also when empty: <Name></Name>, as writeTextElement
    }
    writer.writeEndElement();
}

// A decimal integer; a missing element or a text that is not one gives 0.
int ChildInteger(const TXmlNode& node, const QString& name)
{
    bool ok = false;
    const int value = ChildText(node, name).toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace ComputerListSerializersZqf

QString TZqfComputerListSerializer::DoGetExtension() const
{
    return QStringLiteral(".zqf");
}

QString TZqfComputerListSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("ZQF Format (deprecated)"));
}

void TZqfComputerListSerializer::WriteItem(QXmlStreamWriter& writer, const TComputerListItem& item,
                                           bool supportsAltCreds) const
{
    using ComputerListSerializersZqf::WriteTextElement;
    const auto* group = dynamic_cast<const TGroupObject*>(&item);
    writer.writeStartElement(group ? QStringLiteral("Group") : QStringLiteral("Computer"));
    writer.writeTextElement(QStringLiteral("Checked"), item.Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    WriteTextElement(writer, QStringLiteral("Name"), item.Name());
    WriteTextElement(writer, QStringLiteral("Description"), item.Description());
    if (ShouldWriteCredentials(&item, supportsAltCreds))
    {
        writer.writeTextElement(QStringLiteral("UserConnectAs"), QString::number(int(item.UserConnectAs())));
        if (HasSpecifiedCredentials(&item))
        {
            WriteTextElement(writer, QStringLiteral("UserName"), item.UserName());
            writer.writeTextElement(QStringLiteral("UserPassword"), EncryptUserPassword(item.UserPassword()));
        }
    }
    if (group)
    {
        writer.writeTextElement(QStringLiteral("Expanded"),
                                group->Expanded() ? QStringLiteral("1") : QStringLiteral("0"));
        if (group->ChildCount() > 0)
        {
            writer.writeStartElement(ComputerListSerializersZqf::ListElement);
            for (TComputerListItem* child : *group)
                WriteItem(writer, *child, supportsAltCreds);
            writer.writeEndElement();
        }
    }
    writer.writeEndElement();
}

void TZqfComputerListSerializer::DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(ComputerListSerializersZqf::ListElement);
    for (TComputerListItem* child : list)
        WriteItem(writer, *child, supportsAltCreds);
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError())
        throw Exception(TLangChanger::T(QStringLiteral("The XML document could not be written")));
    WriteFileBytes(fileName, bytes);
    LogSaveSuccess(fileName, 0);
}

void TZqfComputerListSerializer::ReadList(const TXmlNode& listElement, TComputerListItem* parent,
                                          bool supportsAltCreds) const
{
    using namespace ComputerListSerializersZqf;
    for (const TXmlNode& node : listElement.Children)
    {
        if (!node.IsElement())
            continue;
        const QString name = ChildText(node, QStringLiteral("Name"));
        if (name.isEmpty())
            continue;
        const QString description = ChildText(node, QStringLiteral("Description"));
        std::unique_ptr<TComputerListItem> item;
        if (node.Name == QStringLiteral("Computer"))
            item = std::make_unique<TComputerObject>(name, description);
        else if (node.Name == QStringLiteral("Group"))
            item = std::make_unique<TGroupObject>(name, description);
        else
            continue;

        item->SetChecked(ChildInteger(node, QStringLiteral("Checked")) != 0);
        if (supportsAltCreds)
        {
            // Numbers outside -1..2 are kept as they are (8 bits): such an item ends the inheritance
            // walk without giving credentials.
            const auto mode = static_cast<TUserConnectAs>(int8_t(ChildInteger(node, QStringLiteral("UserConnectAs"))));
            QString userName;
            QString storedPassword;
            if (mode == TUserConnectAs::Specified)
            {
                userName = ChildText(node, QStringLiteral("UserName"));
                storedPassword = ChildText(node, QStringLiteral("UserPassword"));
            }
            ApplyStoredCredentials(*item, mode, userName, storedPassword, supportsAltCreds);
        }
        if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
        {
            group->SetExpanded(ChildInteger(node, QStringLiteral("Expanded")) != 0);
            if (const TXmlNode* children = node.FirstChildElement(ListElement))
                ReadList(*children, group, supportsAltCreds);
        }
        AddChildTo(parent, std::move(item));
    }
}

void TZqfComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersZqf;
    // Each group level is a "Group" and a "List" element; below the deepest list a computer and its
    // property elements.
    const TXmlNode root = ParseXmlDocument(ReadFileBytes(fileName), 2 * MaxGroupDepth + 3);
    if (root.Name != ListElement)
        throw ESerializerInvalidDataException(
            Format(TLangChanger::T(QStringLiteral("Invalid root node: %s. Expected: %s")), {root.Name, ListElement}));
    ReadList(root, &list, supportsAltCreds);
    LogLoadSuccess(fileName, 0);
}
