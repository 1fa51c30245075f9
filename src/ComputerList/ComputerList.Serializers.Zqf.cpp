#include "ComputerList.Serializers.Zqf.h"

#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QXmlStreamWriter>

#include <exception>
#include <memory>
#include <vector>

namespace ComputerListSerializersZqf
{
const QString ListElement = QStringLiteral("List");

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
int TextInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The properties of an item element: each the text of the item's first child element of that name (empty
// when there is none), the text of that element's own text nodes.
enum TProperty
{
    zpName,
    zpDescription,
    zpChecked,
    zpUserConnectAs,
    zpUserName,
    zpUserPassword,
    zpExpanded,
    zpCount
};

int PropertyOf(QStringView elementName)
{
    static const char* const names[zpCount] = {"Name",     "Description",  "Checked", "UserConnectAs",
                                               "UserName", "UserPassword", "Expanded"};
    for (int i = 0; i < zpCount; ++i)
        if (elementName == QLatin1StringView(names[i]))
            return i;
    return -1;
}

// An item element being read: its properties and the items of its first "List" (groups only), built as they
// end; the item itself is made when its element ends, once every property is known.
struct TPendingItem
{
    QString ElementName;
    QString Properties[zpCount];
    bool Seen[zpCount] = {};
    bool ListSeen = false;
    std::vector<std::unique_ptr<TComputerListItem>> Children;
    // The items in Children and below them: kept by the list once this item is.
    int64_t ChildrenKept = 0;
};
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

std::unique_ptr<TComputerListItem>
TZqfComputerListSerializer::MakeItem(ComputerListSerializersZqf::TPendingItem& pending, bool supportsAltCreds)
{
    using namespace ComputerListSerializersZqf;
    const QString& name = pending.Properties[zpName];
    // Without a name, or of another kind, an element is skipped with everything inside it.
    if (name.isEmpty())
        return nullptr;
    std::unique_ptr<TComputerListItem> item;
    if (pending.ElementName == QStringLiteral("Computer"))
        item = std::make_unique<TComputerObject>(name, pending.Properties[zpDescription]);
    else if (pending.ElementName == QStringLiteral("Group"))
        item = std::make_unique<TGroupObject>(name, pending.Properties[zpDescription]);
    else
        return nullptr;

    item->SetChecked(TextInteger(pending.Properties[zpChecked]) != 0);
    if (supportsAltCreds)
    {
        // Numbers outside -1..2 are kept as they are (8 bits): such an item ends the inheritance
        // walk without giving credentials.
        const auto mode = static_cast<TUserConnectAs>(int8_t(TextInteger(pending.Properties[zpUserConnectAs])));
        QString userName;
        QString storedPassword;
        if (mode == TUserConnectAs::Specified)
        {
            userName = pending.Properties[zpUserName];
            storedPassword = pending.Properties[zpUserPassword];
        }
        ApplyStoredCredentials(*item, mode, userName, storedPassword, supportsAltCreds);
    }
    if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
    {
        group->SetExpanded(TextInteger(pending.Properties[zpExpanded]) != 0);
        for (std::unique_ptr<TComputerListItem>& child : pending.Children)
            group->AddChild(std::move(child));
    }
    return item;
}
void TZqfComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersZqf;
    // The document is read node by node; an item is made when its element ends. A wrong document element is
    // raised once the rest of the document proved well-formed, so a malformed one fails with the parser's
    // message first, as when it was parsed whole.
    const QByteArray bytes = ReadFileBytes(fileName);
    // Each group level is a "Group" and a "List" element; below the deepest list a computer and its
    // property elements.
    TXmlScanner scanner(bytes, 2 * MaxGroupDepth + 3);
    // Per open element, what it is to the reader.
    using TItems = std::vector<std::unique_ptr<TComputerListItem>>;
    struct TOpen
    {
        enum TKind
        {
            okList,     // its item elements go into Items
            okItem,     // an item element being read
            okProperty, // a property of the item below it: its own text is the value
            okSkipped   // read, but nothing in it counts
        };
        explicit TOpen(TKind kind, TItems* items = nullptr, std::unique_ptr<TPendingItem> item = nullptr,
                       QString* value = nullptr, int64_t* itemsKept = nullptr)
            : Kind(kind), Items(items), Item(std::move(item)), Value(value), ItemsKept(itemsKept)
        {
        }
        TKind Kind;
        TItems* Items;
        std::unique_ptr<TPendingItem> Item;
        QString* Value;
        // A list in a group: the count of the items made into it and below them (null for the document
        // element's list, whose items are kept for sure and counted at once).
        int64_t* ItemsKept;
    };
    std::vector<TOpen> open;
    TItems rootItems;
    std::exception_ptr failure;
    for (TXmlScanner::TEvent event = scanner.Next(); event != TXmlScanner::TEvent::xeEndDocument;
         event = scanner.Next())
    {
        ReachedByte(scanner.BytesRead());
        if (failure || scanner.Depth() == 0)
            continue;
        if (event == TXmlScanner::TEvent::xeText)
        {
            if (open.back().Kind == TOpen::okProperty)
                *open.back().Value += scanner.Text();
            continue;
        }
        if (event == TXmlScanner::TEvent::xeEndElement)
        {
            TOpen ended = std::move(open.back());
            open.pop_back();
            if (ended.Kind == TOpen::okItem)
                if (std::unique_ptr<TComputerListItem> item = MakeItem(*ended.Item, supportsAltCreds))
                {
                    // An item is kept only if the group it is in is made too: counted once the document
                    // element's list takes it.
                    const int64_t kept = 1 + ended.Item->ChildrenKept;
                    if (!open.back().ItemsKept)
                        CountKeptItems(kept);
                    if (!open.back().ItemsKept || WithinItemLimit(*open.back().ItemsKept += kept))
                        open.back().Items->push_back(std::move(item));
                }
            continue;
        }
        if (event != TXmlScanner::TEvent::xeStartElement)
            continue;
        const QString name = scanner.Name();
        if (open.empty())
        {
            if (name == ListElement)
                open.emplace_back(TOpen::okList, &rootItems);
            else
                failure = std::make_exception_ptr(ESerializerInvalidDataException(Format(
                    TLangChanger::T(QStringLiteral("Invalid root node: %s. Expected: %s")), {name, ListElement})));
            continue;
        }
        TOpen& parent = open.back();
        if (parent.Kind == TOpen::okList)
        {
            auto pending = std::make_unique<TPendingItem>();
            pending->ElementName = name;
            open.emplace_back(TOpen::okItem, nullptr, std::move(pending));
            continue;
        }
        if (parent.Kind == TOpen::okItem)
        {
            TPendingItem& item = *parent.Item;
            const int property = PropertyOf(name);
            if (property >= 0 && !item.Seen[property])
            {
                item.Seen[property] = true;
                open.emplace_back(TOpen::okProperty, nullptr, nullptr, &item.Properties[property]);
                continue;
            }
            if (name == ListElement && !item.ListSeen)
            {
                item.ListSeen = true;
                // Only a group reads its list.
                const bool group = item.ElementName == QStringLiteral("Group");
                if (group)
                    open.emplace_back(TOpen::okList, &item.Children, nullptr, nullptr, &item.ChildrenKept);
                else
                    open.emplace_back(TOpen::okSkipped);
                continue;
            }
        }
        open.emplace_back(TOpen::okSkipped);
    }
    if (failure)
        std::rethrow_exception(failure);
    for (std::unique_ptr<TComputerListItem>& item : rootItems)
        list.AddChild(std::move(item));
    LogLoadSuccess(fileName, 0);
}
