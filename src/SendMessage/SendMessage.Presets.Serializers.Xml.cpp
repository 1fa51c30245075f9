#include "SendMessage.Presets.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "ComputerList.Serializers.XmlDocument.h"
#include "LangChanger.Core.h"

#include <QXmlStreamWriter>

namespace PresetsXml
{
// The first child element whose name matches ignoring ASCII case; null when none.
const TXmlNode* Child(const TXmlNode& node, const QString& name)
{
    for (const TXmlNode& child : node.Children)
        if (child.IsElement() && SameTextAscii(child.Name, name))
            return &child;
    return nullptr;
}

QString ChildText(const TXmlNode& node, const QString& name, const QString& fallback = QString())
{
    const TXmlNode* child = Child(node, name);
    return child ? child->ElementText() : fallback;
}

int ChildInteger(const TXmlNode& node, const QString& name)
{
    bool ok = false;
    const int value = ChildText(node, name).trimmed().toInt(&ok);
    return ok ? value : 0;
}
} // namespace PresetsXml

QString TPresetCategoriesXmlSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("XML Format"));
}

QString TPresetCategoriesXmlSerializer::ToText(const TPresetCategories& categories, const QString& exportDate) const
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("PresetCategories"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeAttribute(QStringLiteral("exportDate"), exportDate);
    writer.writeStartElement(QStringLiteral("Categories"));
    for (const auto& category : categories)
    {
        if (!category->IsValid())
            continue;
        writer.writeStartElement(QStringLiteral("Category"));
        writer.writeTextElement(QStringLiteral("Name"), category->Name());
        writer.writeTextElement(QStringLiteral("ImageName"), category->ImageName());
        writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(category->DisplayOrder()));
        writer.writeStartElement(QStringLiteral("Presets"));
        for (const auto& preset : category->Items())
        {
            writer.writeStartElement(QStringLiteral("Preset"));
            writer.writeTextElement(QStringLiteral("Name"), preset->Name());
            writer.writeTextElement(QStringLiteral("MessageTitle"), preset->MessageTitle());
            writer.writeTextElement(QStringLiteral("MessageText"), preset->MessageText());
            writer.writeTextElement(QStringLiteral("MessageType"), MsgTypeToString(preset->MessageType()));
            writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(preset->DisplayOrder()));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    // A string writer names no encoding in the declaration; the file is UTF-8.
    text.replace(QStringLiteral("<?xml version=\"1.0\"?>"),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return text;
}

void TPresetCategoriesXmlSerializer::FromBytes(TPresetCategories& categories, const QByteArray& bytes) const
{
    using namespace PresetsXml;
    if (bytes.trimmed().isEmpty() || bytes == QByteArray("\xEF\xBB\xBF"))
        throw Exception(TLangChanger::T(QStringLiteral("XML document is empty")));
    const TXmlNode root = ParseXmlDocument(bytes);
    if (!SameTextAscii(root.Name, QStringLiteral("PresetCategories")))
        throw Exception(TLangChanger::T(QStringLiteral("Invalid XML root node")));
    const TXmlNode* list = Child(root, QStringLiteral("Categories"));
    if (!list)
        throw Exception(TLangChanger::T(QStringLiteral("Categories node not found in XML")));
    for (const TXmlNode& node : list->Children)
    {
        if (!node.IsElement() || !SameTextAscii(node.Name, QStringLiteral("Category")))
            continue;
        auto category = std::make_unique<TPresetCategory>();
        category->SetName(ChildText(node, QStringLiteral("Name")));
        category->SetImageName(ChildText(node, QStringLiteral("ImageName")));
        category->SetDisplayOrder(ChildInteger(node, QStringLiteral("DisplayOrder")));
        if (const TXmlNode* presets = Child(node, QStringLiteral("Presets")))
            for (const TXmlNode& item : presets->Children)
            {
                if (!item.IsElement() || !SameTextAscii(item.Name, QStringLiteral("Preset")))
                    continue;
                auto preset = std::make_unique<TPreset>(
                    ChildText(item, QStringLiteral("Name")), ChildText(item, QStringLiteral("MessageTitle")),
                    ChildText(item, QStringLiteral("MessageText")),
                    MsgTypeFromString(ChildText(item, QStringLiteral("MessageType"), QStringLiteral("None"))));
                preset->SetDisplayOrder(ChildInteger(item, QStringLiteral("DisplayOrder")));
                category->MutableItems().push_back(std::move(preset));
            }
        PresetSerializers::AppendIfValid(categories, std::move(category));
    }
}
