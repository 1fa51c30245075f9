/*
 * Writes preset categories as an XML document and reads them back. On export, names, titles and
 * texts go through WriteText, which keeps blanks and carriage returns intact and stops the export
 * at a character XML can't hold. On import, the parsed tree is searched by element name ignoring
 * ASCII case, unknown elements are passed over, and each finished category goes to AppendIfValid.
 * A wrong root or a missing Categories element fails the load, while missing details fall back to
 * defaults.
 */
#include "SendMessage.Presets.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QStringList>
#include <QXmlStreamWriter>

namespace PresetsXml
{
// The first child element whose name matches ignoring ASCII case; null when none.
const TXmlNode* Child(const TXmlNode& node, const QString& name)
{
    // Searches direct children only, and later duplicates are ignored. The result points into
    // node, so it is valid only as long as the parsed tree.
    for (const TXmlNode& child : node.Children)
        if (child.IsElement() && SameTextAscii(child.Name, name))
            return &child;
    return nullptr;
}

QString ChildText(const TXmlNode& node, const QString& name, const QString& fallback = QString())
{
    const TXmlNode* child = Child(node, name);
    // The fallback stands for a missing element only; an element that is present but empty gives
    // its own text.
    return child ? child->ElementText() : fallback;
}

// True when the text holds a character XML 1.0 cannot carry: a control character other than tab, line feed and
// carriage return, a lone surrogate, U+FFFE or U+FFFF.
bool XmlCannotHold(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return true;
    // The loop above covers the control characters; surrogates and the two code points at the end
    // of the range are found by FindUnstorableChar, which then gives a position of 0 or more.
    return FindUnstorableChar(text) >= 0;
}

bool OnlyBlanks(const QString& text)
{
    // An empty text has no blanks to lose, so it doesn't count as blank and gets no xml:space
    // attribute.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

// Writes an element whose text reads back as it was: a carriage return as a character reference (a reader
// turns a raw one into a line feed), blanks only under xml:space="preserve" (readers drop blank text
// otherwise). A character XML cannot carry fails the export naming its owner instead of being dropped.
void WriteText(QXmlStreamWriter& writer, const QString& element, const QString& text, const QString& owner)
{
    // Checked before the start tag, so a refused text writes nothing of its element.
    if (XmlCannotHold(text))
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("\"%s\" holds a character that XML cannot store")), {owner}));
    writer.writeStartElement(element);
    if (OnlyBlanks(text))
        writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i)
    {
        // Splitting removes each carriage return, and the reference before every piece but the
        // first puts it back. For a, CR, LF, b the pieces are "a" and LF with "b", and one
        // reference goes between them.
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(pieces[i]); // an empty text still closes as <Name></Name>
    }
    writer.writeEndElement();
}

int ChildInteger(const TXmlNode& node, const QString& name)
{
    bool ok = false;
    const int value = ChildText(node, name).trimmed().toInt(&ok);
    // Missing, empty, non-numeric and overflowing texts all read as 0: " 7 " gives 7, "7.5" gives
    // 0. The JSON reader differs, as it raises on a value that isn't a number.
    return ok ? value : 0;
}
} // namespace PresetsXml

QString TPresetCategoriesXmlSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("XML Format"));
}

QString TPresetCategoriesXmlSerializer::ToText(const TPresetCategories& categories, const QString& exportDate) const
{
    using namespace PresetsXml;
    QString text;
    // The writer appends to text as it goes, so text must outlive it and is complete only after
    // writeEndDocument.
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
        // Leaves out the category with all its presets, as the JSON export does.
        if (!category->IsValid())
            continue;
        writer.writeStartElement(QStringLiteral("Category"));
        WriteText(writer, QStringLiteral("Name"), category->Name(), category->Name());
        // The last argument is the name shown if the text is refused, so a bad image name is
        // reported under its category.
        WriteText(writer, QStringLiteral("ImageName"), category->ImageName(), category->Name());
        // A formatted number holds no blanks or carriage returns, so it needs none of WriteText's
        // handling.
        writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(category->DisplayOrder()));
        writer.writeStartElement(QStringLiteral("Presets"));
        for (const auto& preset : category->Items())
        {
            writer.writeStartElement(QStringLiteral("Preset"));
            WriteText(writer, QStringLiteral("Name"), preset->Name(), preset->Name());
            // Title and text are reported under the preset's name, which tells the user which
            // preset to correct.
            WriteText(writer, QStringLiteral("MessageTitle"), preset->MessageTitle(), preset->Name());
            WriteText(writer, QStringLiteral("MessageText"), preset->MessageText(), preset->Name());
            writer.writeTextElement(QStringLiteral("MessageType"), MsgTypeToString(preset->MessageType()));
            writer.writeTextElement(QStringLiteral("DisplayOrder"), QString::number(preset->DisplayOrder()));
            writer.writeEndElement();
        }
        // Closes Presets and then Category; each end call closes the innermost open element, so
        // the calls must match the starts.
        writer.writeEndElement();
        writer.writeEndElement();
    }
    // Also closes Categories and PresetCategories, which are still open here.
    writer.writeEndDocument();
    if (writer.hasError())
        throw Exception(TLangChanger::T(QStringLiteral("The XML document could not be written")));
    // A string writer names no encoding in the declaration; the file is UTF-8.
    text.replace(QStringLiteral("<?xml version=\"1.0\"?>"),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return text;
}

void TPresetCategoriesXmlSerializer::FromBytes(TPresetCategories& categories, const QByteArray& bytes) const
{
    using namespace PresetsXml;
    // trimmed removes white space but not a byte order mark, so a file holding only the mark is
    // compared separately.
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
        // Text between elements and elements with other names are passed over without an error.
        if (!node.IsElement() || !SameTextAscii(node.Name, QStringLiteral("Category")))
            continue;
        auto category = std::make_unique<TPresetCategory>();
        category->SetName(ChildText(node, QStringLiteral("Name")));
        category->SetImageName(ChildText(node, QStringLiteral("ImageName")));
        category->SetDisplayOrder(ChildInteger(node, QStringLiteral("DisplayOrder")));
        // A category without a Presets element is still read, just with no presets.
        if (const TXmlNode* presets = Child(node, QStringLiteral("Presets")))
            for (const TXmlNode& item : presets->Children)
            {
                if (!item.IsElement() || !SameTextAscii(item.Name, QStringLiteral("Preset")))
                    continue;
                // A missing MessageType is read as "None"; other missing texts become empty
                // strings.
                auto preset = std::make_unique<TPreset>(
                    ChildText(item, QStringLiteral("Name")), ChildText(item, QStringLiteral("MessageTitle")),
                    ChildText(item, QStringLiteral("MessageText")),
                    MsgTypeFromString(ChildText(item, QStringLiteral("MessageType"), QStringLiteral("None"))));
                preset->SetDisplayOrder(ChildInteger(item, QStringLiteral("DisplayOrder")));
                category->MutableItems().push_back(std::move(preset));
            }
        // Handed over only once its presets are all in, so the validity check sees the complete
        // category. Ownership moves with it.
        PresetSerializers::AppendIfValid(categories, std::move(category));
    }
}
