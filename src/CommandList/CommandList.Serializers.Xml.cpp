/*
 * Writes the categories as an XML tree and reads such a tree back. Saving streams into a byte
 * array, with the free texts going through WriteText so that they survive a round trip. Loading
 * parses the whole document first, then walks the tree with helpers that tolerate absent elements.
 * A command is completed before it is offered to its category, and a category before it is offered
 * to the collection, because validity is judged at that moment.
 */
#include "CommandList.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QStringList>
#include <QXmlStreamWriter>

namespace CommandsXml
{
// First child element of that name, ignoring ASCII case, or nullptr. The result points into node,
// so it must not outlive the parsed tree.
const TXmlNode* Child(const TXmlNode& node, const QString& name)
{
    for (const TXmlNode& child : node.Children)
        if (child.IsElement() && SameTextAscii(child.Name, name))
            return &child;
    return nullptr;
}

// An absent element reads as an empty string, just like an empty one, so a file that lacks some
// fields still loads.
QString ChildText(const TXmlNode& node, const char* name)
{
    const TXmlNode* child = Child(node, QLatin1String(name));
    return child ? child->ElementText() : QString();
}

// A control character other than tab, line feed and carriage return, a lone surrogate, U+FFFE or U+FFFF:
// XML 1.0 cannot carry them.
bool XmlCannotHold(const QString& text)
{
    // Control characters are tested here; the rest is left to FindUnstorableChar, which gives a
    // negative index when it finds nothing.
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return true;
    return FindUnstorableChar(text) >= 0;
}

bool OnlyBlanks(const QString& text)
{
    // An empty text does not count as blanks: it reads back empty anyway and needs no xml:space
    // attribute.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

// An element whose text reads back as it was: a carriage return as a character reference (a reader turns a
// raw one into a line feed), a text of blanks under xml:space="preserve" (readers drop blank text otherwise).
// A character XML cannot carry fails the export, naming its owner, instead of being dropped.
void WriteText(QXmlStreamWriter& writer, const QString& element, const QString& text, const QString& owner)
{
    if (XmlCannotHold(text))
    {
        // The owner's name may itself hold the bad character, so it is made printable for the
        // message. Tabs and line breaks are replaced too, as are both halves of a valid surrogate
        // pair.
        QString printable = owner;
        for (QChar& c : printable)
            if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() >= 0xFFFE)
                c = QChar(0xFFFD);
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("\"%s\" holds a character that XML cannot store")), {printable}));
    }
    writer.writeStartElement(element);
    if (OnlyBlanks(text))
        writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    // There is one piece more than there are carriage returns: "a", CR, LF, "b" splits into "a"
    // and LF "b", and the reference goes between them. A text without a carriage return is a
    // single piece.
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i)
    {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(pieces[i]);
    }
    writer.writeEndElement();
}

// Text that is missing, not a number or beyond the int range gives 0: " 7 " reads as 7, "7a" as 0.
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
    using namespace CommandsXml;
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("CommandCategories"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeAttribute(QStringLiteral("exportDate"), exportDate);
    writer.writeStartElement(QStringLiteral("Categories"));
    // Counts just the categories that will be written, so the last progress call has current equal
    // to total: with three categories, one of them invalid, the calls are 1 of 2 and 2 of 2.
    const int total =
        int(std::count_if(categories.begin(), categories.end(), [](const auto& c) { return c->IsValid(); }));
    int written = 0;
    for (const auto& category : categories)
    {
        if (!category->IsValid())
            continue;
        writer.writeStartElement(QStringLiteral("Category"));
        // The last argument names the owner in an error message: the category for its own texts,
        // the command for the texts below.
        WriteText(writer, QStringLiteral("Name"), category->Name(), category->Name());
        WriteText(writer, QStringLiteral("ImageName"), category->ImageName(), category->Name());
        writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(category->DisplayOrder()));
        writer.writeStartElement(QStringLiteral("Commands"));
        for (const auto& command : category->Items())
        {
            writer.writeStartElement(QStringLiteral("Command"));
            WriteText(writer, QStringLiteral("Name"), command->Name(), command->Name());
            WriteText(writer, QStringLiteral("Operation"), command->Operation(), command->Name());
            WriteText(writer, QStringLiteral("FileName"), command->FileName(), command->Name());
            WriteText(writer, QStringLiteral("Parameters"), command->Parameters(), command->Name());
            WriteText(writer, QStringLiteral("Directory"), command->Directory(), command->Name());
            WriteText(writer, QStringLiteral("ImageName"), command->ImageName(), command->Name());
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
    // The writer remembers an error, so one check after the last element covers all the writes
    // before it.
    if (writer.hasError())
        throw Exception(TLangChanger::T(QStringLiteral("The XML document could not be written")));
    return bytes;
}

void TCommandCategoriesXmlSerializer::LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes)
{
    using namespace CommandsXml;
    // trimmed does not remove a byte-order mark, so a file holding nothing but the mark needs its
    // own comparison.
    if (bytes.trimmed().isEmpty() || bytes == QByteArray("\xEF\xBB\xBF"))
        throw Exception(GetEmptyFileMessage());
    // Categories, commands and their values: five levels below the document element.
    const TXmlNode root = ParseXmlDocument(bytes, 16, [this] { ReadCheckpoint(); });
    if (!SameTextAscii(root.Name, QStringLiteral("CommandCategories")))
        throw Exception(GetInvalidFormatMessage());
    const TXmlNode* list = Child(root, QStringLiteral("Categories"));
    if (!list)
        throw Exception(TLangChanger::T(QStringLiteral("Categories node not found in XML")));
    // Elements of any name are counted, and position rises on the same terms, so it cannot pass
    // total. With Category, Note, Category the calls are 1 of 3 and 3 of 3.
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
                // A cancel takes effect here, so a category with many commands does not delay it.
                ReadCheckpoint();
                auto command = std::make_unique<TCommand>(ChildText(item, "Name"), ChildText(item, "Operation"),
                                                          ChildText(item, "FileName"), ChildText(item, "Parameters"),
                                                          ChildText(item, "Directory"), ChildText(item, "ImageName"));
                command->SetDisplayOrder(ChildInteger(item, "DisplayOrder"));
                // FromText receives an empty string when the element is absent, so the default
                // level is its decision; the same goes for MultiTarget.
                command->SetLevel(CommandLevel::FromText(ChildText(item, "Level")));
                command->SetMultiTarget(CommandMultiTarget::FromText(ChildText(item, "MultiTarget")));
                CommandSerializers::AppendIfValid(*category, std::move(command));
            }
        // Has to precede the move below, which leaves category null. A category that is then
        // dropped as invalid is therefore reported too.
        ReportProgress(position, total, category->Name());
        CommandSerializers::AppendIfValid(categories, std::move(category));
    }
    // Runs over what was kept, so a bad character in a dropped tool does not refuse the file. An
    // exception here leaves the collection filled; LoadFromFile clears it.
    CommandSerializers::CheckStorableTexts(categories);
}
