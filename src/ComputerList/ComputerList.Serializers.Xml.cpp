/*
 * Converts a computer list to an XML document and back, with item properties and credentials as
 * attributes and the tree as nested elements. Saving recurses through the groups into a memory
 * buffer, which is written to the file once the document is finished. Loading does not recurse: it
 * pulls scanner events in a loop and tracks the open elements on a stack whose top is the parent
 * of the next item. Since an item's own data sits in its start tag, it is built and attached
 * before its children are read. The root's credentials pass through the same two methods as those
 * of the items.
 */
#include "ComputerList.Serializers.Xml.h"

#include "Common.AsciiText.h"
#include "LangChanger.Core.h"
#include "Serializers.XmlDocument.h"

#include <QXmlStreamAttributes>

#include <QXmlStreamWriter>

#include <exception>
#include <vector>

namespace ComputerListSerializersXml
{
const QString RootElement = QStringLiteral("ComputerList");
// Compared as text on loading, so "1.00" does not match; a file without the attribute is accepted.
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
    // "2" and "-0.5" give true and "0.0" gives false. Empty text is no number, so an attribute
    // that is present but empty ends in the exception.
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

// Adds attributes to the element just started, so it must run after writeStartElement and before
// any child is written.
void TXmlComputerListSerializer::WriteCredentials(QXmlStreamWriter& writer, const TComputerListItem& item,
                                                  bool supportsAltCreds) const
{
    if (!ShouldWriteCredentials(&item, supportsAltCreds))
        return;
    writer.writeAttribute(QStringLiteral("UserConnectAs"), ConnectAsToText(item.UserConnectAs()));
    // For other modes the mode alone is stored; ReadCredentials looks for a name and password only
    // in the Specified mode.
    if (!HasSpecifiedCredentials(&item))
        return;
    writer.writeAttribute(QStringLiteral("UserName"), item.UserName());
    writer.writeAttribute(QStringLiteral("UserPassword"), EncryptUserPassword(item.UserPassword()));
}

void TXmlComputerListSerializer::WriteItem(QXmlStreamWriter& writer, const TComputerListItem& item,
                                           bool supportsAltCreds) const
{
    using namespace ComputerListSerializersXml;
    // Whatever is not a group is written as a Computer element.
    const auto* group = dynamic_cast<const TGroupObject*>(&item);
    const auto* computer = dynamic_cast<const TComputerObject*>(&item);
    writer.writeStartElement(group ? QStringLiteral("Group") : QStringLiteral("Computer"));
    writer.writeAttribute(QStringLiteral("Name"), item.Name());
    writer.writeAttribute(QStringLiteral("Description"), item.Description());
    writer.writeAttribute(QStringLiteral("ImageName"), item.ImageName());
    writer.writeAttribute(QStringLiteral("Checked"), BoolText(item.Checked()));
    // Empty notes and an unset favorite flag leave no attribute, and ReadItem then leaves the new
    // item's value alone.
    if (!item.Notes().isEmpty())
        writer.writeAttribute(QStringLiteral("Notes"), item.Notes());
    if (group)
        writer.writeAttribute(QStringLiteral("Expanded"), BoolText(group->Expanded()));
    if (computer && computer->Favorite())
        writer.writeAttribute(QStringLiteral("Favorite"), BoolText(true));
    // Must stay ahead of the loop over the children: the first child element closes this start
    // tag, and no attribute can be added after that.
    WriteCredentials(writer, item, supportsAltCreds);
    if (group)
        for (TComputerListItem* child : *group)
            WriteItem(writer, *child, supportsAltCreds);
    writer.writeEndElement();
}

void TXmlComputerListSerializer::DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersXml;
    // The whole document is built in memory and checked for writer errors first, so a failure up
    // to that point leaves the target file untouched.
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(RootElement);
    writer.writeAttribute(QStringLiteral("SchemaVersion"), SchemaVersion);
    // Of the list itself only the credentials are stored; its children become direct children of
    // the document element.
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

void TXmlComputerListSerializer::ReadCredentials(const QXmlStreamAttributes& attributes, TComputerListItem& item,
                                                 bool supportsAltCreds) const
{
    // Without a UserConnectAs attribute the item's credentials stay as they are, even if UserName
    // or UserPassword is present.
    if (!supportsAltCreds || !attributes.hasAttribute(QStringLiteral("UserConnectAs")))
        return;
    const TUserConnectAs mode = TextToConnectAs(attributes.value(QStringLiteral("UserConnectAs")).toString());
    QString userName;
    QString storedPassword;
    // In other modes any stored name and password are ignored, and empty strings are passed on.
    if (mode == TUserConnectAs::Specified)
    {
        userName = attributes.value(QStringLiteral("UserName")).toString();
        storedPassword = attributes.value(QStringLiteral("UserPassword")).toString();
    }
    ApplyStoredCredentials(item, mode, userName, storedPassword, supportsAltCreds);
}

// Builds an item from its start tag alone. The caller owns the result and attaches it; an element
// name other than the exact "Computer" or "Group" throws.
std::unique_ptr<TComputerListItem> TXmlComputerListSerializer::ReadItem(const QString& elementName,
                                                                        const QXmlStreamAttributes& attributes,
                                                                        bool supportsAltCreds)
{
    using namespace ComputerListSerializersXml;
    const auto has = [&](const char* name) { return attributes.hasAttribute(QLatin1StringView(name)); };
    // A missing attribute reads as an empty string, the same as an empty one; has() tells them
    // apart where it matters.
    const auto text = [&](const char* name) { return attributes.value(QLatin1StringView(name)).toString(); };
    std::unique_ptr<TComputerListItem> item;
    if (elementName == QStringLiteral("Computer"))
        item = std::make_unique<TComputerObject>(text("Name"), text("Description"));
    else if (elementName == QStringLiteral("Group"))
        item = std::make_unique<TGroupObject>(text("Name"), text("Description"));
    else
        throw ESerializerException::CreateFmt<ESerializerInvalidDataException>(
            QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unknown XML node type")), elementName});

    // The presence test comes first because TextToBool throws on the empty text of a missing
    // attribute. Missing means unchecked here.
    item->SetChecked(has("Checked") && TextToBool(text("Checked")));
    if (has("ImageName"))
        item->SetImageName(text("ImageName"));
    if (has("Notes"))
        item->SetNotes(text("Notes"));
    // Favorite on a group and Expanded on a computer are never looked at, so even an invalid value
    // there does not fail the load.
    if (auto* computer = dynamic_cast<TComputerObject*>(item.get()))
    {
        if (has("Favorite"))
            computer->SetFavorite(TextToBool(text("Favorite")));
    }
    else if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
        group->SetExpanded(has("Expanded") && TextToBool(text("Expanded")));
    ReadCredentials(attributes, *item, supportsAltCreds);
    return item;
}

void TXmlComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersXml;
    // The document is read node by node and each item is built at its element's start, so a large file costs
    // its bytes and the list built from it. The first failure of the format is kept, and raised once the
    // rest of the document proved well-formed: a malformed document fails with the parser's message first,
    // as when it was parsed whole.
    const QByteArray bytes = ReadFileBytes(fileName);
    // The document element, MaxGroupDepth nested groups and a computer in the deepest one.
    TXmlScanner scanner(bytes, MaxGroupDepth + 2);
    // Per open element: the item its child nodes are read into (null: skipped with everything inside), an
    // item attached nowhere (below a computer) that must live while its own children are read, and whether
    // the items read into it are kept by the list (not when it or an element above it is attached nowhere).
    struct TOpen
    {
        TComputerListItem* Parent;
        std::unique_ptr<TComputerListItem> Unattached;
        bool Kept = false;
    };
    // Each start element handled pushes one entry and its end element pops it, skipped elements
    // included; otherwise the top would no longer be the parent of the next node.
    std::vector<TOpen> open;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error)
    {
        // Once a failure is set, the loop skips everything that touches the stack, so it can be
        // emptied here, which also frees the unattached items.
        failure = std::move(error);
        open.clear();
    };
    for (TXmlScanner::TEvent event = scanner.Next(); event != TXmlScanner::TEvent::xeEndDocument;
         event = scanner.Next())
    {
        // Called ahead of the skip below, so it also runs for the part of the document that is
        // only checked.
        ReachedByte(scanner.BytesRead());
        // Outside the document element, and after a failure, the rest is only checked to be well-formed.
        if (failure || scanner.Depth() == 0)
            continue;
        if (event == TXmlScanner::TEvent::xeEndElement)
        {
            open.pop_back();
            continue;
        }
        // Depth already counts the element just started, so the document element is seen at 1.
        if (event == TXmlScanner::TEvent::xeStartElement && scanner.Depth() == 1)
        {
            const QString rootName = scanner.Name();
            const QXmlStreamAttributes& attributes = scanner.Attributes();
            if (rootName != RootElement)
                fail(std::make_exception_ptr(ESerializerException::CreateFmt<ESerializerInvalidDataException>(
                    QStringLiteral("Invalid root node: %s. Expected: %s"), {rootName, RootElement})));
            else if (attributes.hasAttribute(QStringLiteral("SchemaVersion")) &&
                     attributes.value(QStringLiteral("SchemaVersion")) != SchemaVersion)
                fail(std::make_exception_ptr(ESerializerSchemaVersionException(
                    attributes.value(QStringLiteral("SchemaVersion")).toString(), SchemaVersion)));
            else
            {
                ReadCredentials(attributes, list, supportsAltCreds);
                open.emplace_back(TOpen{&list, nullptr, true});
            }
            continue;
        }
        // The stack cannot be empty here: the document element pushed its entry, or failed and the
        // loop no longer gets this far.
        TComputerListItem* const parent = open.back().Parent;
        if (!parent)
        {
            // Inside a skipped element only the nesting is tracked; text, comments and unknown
            // elements are ignored there.
            if (event == TXmlScanner::TEvent::xeStartElement)
                open.push_back({nullptr, nullptr});
            continue;
        }
        // A child node of an element that holds items: an item, or a nested list skipped with everything in it.
        if (event == TXmlScanner::TEvent::xeStartElement && scanner.Name() == RootElement)
        {
            open.push_back({nullptr, nullptr});
            continue;
        }
        // A text, comment or other node reported directly under the root or an item fails the
        // load, with the node's kind or name in the message.
        if (event != TXmlScanner::TEvent::xeStartElement)
        {
            const QString node = event == TXmlScanner::TEvent::xeText      ? QStringLiteral("#text")
                                 : event == TXmlScanner::TEvent::xeComment ? QStringLiteral("#comment")
                                                                           : scanner.Name();
            fail(std::make_exception_ptr(ESerializerException::CreateFmt<ESerializerInvalidDataException>(
                QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unknown XML node type")), node})));
            continue;
        }
        try
        {
            std::unique_ptr<TComputerListItem> item = ReadItem(scanner.Name(), scanner.Attributes(), supportsAltCreds);
            // Taken before the move. The pointer stays valid because the item is then owned either
            // by its parent or by the stack entry pushed below.
            TComputerListItem* current = item.get();
            // Elements below a computer are read (their failures count) but kept nowhere.
            std::unique_ptr<TComputerListItem> unattached = AddChildTo(parent, std::move(item));
            // For a group inside a computer, unattached is set and kept is false. A computer in
            // that group does get a parent, but inherits false from the entry on top, so neither
            // is counted.
            const bool kept = open.back().Kept && !unattached;
            if (kept)
                CountKeptItems();
            open.push_back({current, std::move(unattached), kept});
        }
        catch (const ESerializerLimitException&)
        {
            // A limit or a cancellation ends the load at once, without checking the rest of the
            // document as for other failures.
            throw;
        }
        catch (const EOperationCancelledException&)
        {
            throw;
        }
        catch (...)
        {
            fail(std::current_exception());
        }
    }
    // Reached only if the scanner got to the end of the document without throwing.
    if (failure)
        std::rethrow_exception(failure);
    LogLoadSuccess(fileName, 0);
}
