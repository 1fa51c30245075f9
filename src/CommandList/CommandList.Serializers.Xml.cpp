#include "CommandList.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "ComputerList.Serializers.XmlDocument.h"
#include "LangChanger.Core.h"

#include <QXmlStreamWriter>

namespace CommandsXml
{
const TXmlNode* Child(const TXmlNode& node, const QString& name)
{
    for (const TXmlNode& child : node.Children)
        if (child.IsElement() && SameTextAscii(child.Name, name))
            return &child;
    return nullptr;
}

QString ChildText(const TXmlNode& node, const char* name)
{
    const TXmlNode* child = Child(node, QLatin1String(name));
    return child ? child->ElementText() : QString();
}

int ChildInteger(const TXmlNode& node, const char* name)
{
    bool ok = false;
    const int value = ChildText(node, name).trimmed().toInt(&ok);
    return ok ? value : 0;
}
} // namespace CommandsXml

QString TCommandCategoriesXmlSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("XML Format"));
}

QString TCommandCategoriesXmlSerializer::GetEmptyFileMessage() const
{
    return TLangChanger::T(QStringLiteral("XML document is empty"));
}

QString TCommandCategoriesXmlSerializer::GetInvalidFormatMessage() const
{
    return TLangChanger::T(QStringLiteral("Invalid XML root node"));
}

QByteArray TCommandCategoriesXmlSerializer::SaveCategoriesToBytes(const TCommandCategories& categories,
                                                                  const QString& exportDate)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("CommandCategories"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeAttribute(QStringLiteral("exportDate"), exportDate);
    writer.writeStartElement(QStringLiteral("Categories"));
    const int total =
        int(std::count_if(categories.begin(), categories.end(), [](const auto& c) { return c->IsValid(); }));
    int written = 0;
    for (const auto& category : categories)
    {
        if (!category->IsValid())
            continue;
        writer.writeStartElement(QStringLiteral("Category"));
        writer.writeTextElement(QStringLiteral("Name"), category->Name());
        writer.writeTextElement(QStringLiteral("ImageName"), category->ImageName());
        writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(category->DisplayOrder()));
        writer.writeStartElement(QStringLiteral("Commands"));
        for (const auto& command : category->Items())
        {
            writer.writeStartElement(QStringLiteral("Command"));
            writer.writeTextElement(QStringLiteral("Name"), command->Name());
            writer.writeTextElement(QStringLiteral("Operation"), command->Operation());
            writer.writeTextElement(QStringLiteral("FileName"), command->FileName());
            writer.writeTextElement(QStringLiteral("Parameters"), command->Parameters());
            writer.writeTextElement(QStringLiteral("Directory"), command->Directory());
            writer.writeTextElement(QStringLiteral("ImageName"), command->ImageName());
            writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(command->DisplayOrder()));
            writer.writeTextElement(QStringLiteral("Level"), CommandLevel::ToText(command->Level()));
            writer.writeTextElement(QStringLiteral("MultiTarget"), CommandMultiTarget::ToText(command->MultiTarget()));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndElement();
        ReportProgress(++written, total, category->Name());
    }
    writer.writeEndDocument();
    return bytes;
}

void TCommandCategoriesXmlSerializer::LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes)
{
    using namespace CommandsXml;
    if (bytes.trimmed().isEmpty() || bytes == QByteArray("\xEF\xBB\xBF"))
        throw Exception(GetEmptyFileMessage());
    // Categories, commands and their values: five levels below the document element.
    const TXmlNode root = ParseXmlDocument(bytes, 16);
    if (!SameTextAscii(root.Name, QStringLiteral("CommandCategories")))
        throw Exception(GetInvalidFormatMessage());
    const TXmlNode* list = Child(root, QStringLiteral("Categories"));
    if (!list)
        throw Exception(TLangChanger::T(QStringLiteral("Categories node not found in XML")));
    const int total = int(
        std::count_if(list->Children.begin(), list->Children.end(), [](const TXmlNode& n) { return n.IsElement(); }));
    int position = 0;
    for (const TXmlNode& node : list->Children)
    {
        if (!node.IsElement())
            continue;
        ++position;
        if (!SameTextAscii(node.Name, QStringLiteral("Category")))
            continue;
        auto category = std::make_unique<TCommandCategory>();
        category->SetName(ChildText(node, "Name"));
        category->SetImageName(ChildText(node, "ImageName"));
        category->SetDisplayOrder(ChildInteger(node, "DisplayOrder"));
        if (const TXmlNode* commands = Child(node, QStringLiteral("Commands")))
            for (const TXmlNode& item : commands->Children)
            {
                if (!item.IsElement() || !SameTextAscii(item.Name, QStringLiteral("Command")))
                    continue;
                auto command = std::make_unique<TCommand>(ChildText(item, "Name"), ChildText(item, "Operation"),
                                                          ChildText(item, "FileName"), ChildText(item, "Parameters"),
                                                          ChildText(item, "Directory"), ChildText(item, "ImageName"));
                command->SetDisplayOrder(ChildInteger(item, "DisplayOrder"));
                command->SetLevel(CommandLevel::FromText(ChildText(item, "Level")));
                command->SetMultiTarget(CommandMultiTarget::FromText(ChildText(item, "MultiTarget")));
                CommandSerializers::AppendIfValid(*category, std::move(command));
            }
        ReportProgress(position, total, category->Name());
        CommandSerializers::AppendIfValid(categories, std::move(category));
    }
}
