/*
 * Stores a computer list as a JSON document and reads it back. Saving builds the whole value tree
 * by recursion over the groups and then writes it in one step. Loading brings the file to UTF-8
 * and walks it once, with ReadMembers, ReadItems and ReadElement calling each other once per
 * nesting level. Item errors, credentials and counts travel upwards with the items, because a
 * later member can still drop the part they came from; syntax errors and too deep nesting are
 * thrown at once. DoLoad settles what was gathered only after the text has been read to its end.
 */
#include "ComputerList.Serializers.Json.h"

#include "Common.JsonWriter.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include "Serializers.JsonReader.h"

#include <exception>

namespace ComputerListSerializersJson
{
const QString SchemaVersion = QStringLiteral("1.0");

[[noreturn]] void ThrowDamagedText(const QString& format, const TFormatArgs& args = {})
{
    throw ESerializerInvalidDataException(Format(TLangChanger::T(format), args));
}

// The 1-based line of the byte at offset.
int64_t LineOf(QByteArrayView bytes, qsizetype offset)
{
    return bytes.first(offset).count('\n') + 1;
}

// The text of the file in UTF-8 without its byte-order mark, decoded by the mark (UTF-8, UTF-16 LE or BE;
// UTF-8 without one). Text that is not valid in its encoding is refused, as the XML formats refuse it:
// a broken UTF-8 sequence, a lone UTF-16 surrogate, an odd number of UTF-16 bytes, a second mark.
QByteArray Utf8Text(QByteArray bytes)
{
    const auto startsWith = [](QByteArrayView data, QByteArrayView mark) { return data.startsWith(mark); };
    const QByteArrayView utf8Mark("\xEF\xBB\xBF");
    const bool littleEndian = startsWith(bytes, "\xFF\xFE");
    if (littleEndian || startsWith(bytes, "\xFE\xFF"))
    {
        const QByteArrayView body = QByteArrayView(bytes).sliced(2);
        // Has to be tested before the conversion, because Utf16Text leaves out an odd last byte
        // without a word.
        if (body.size() % 2 != 0)
            ThrowDamagedText(QStringLiteral("The file ends in the middle of a UTF-16 character"));
        const QString text = TComputerListSerializerBase::Utf16Text(body, !littleEndian);
        if (text.startsWith(QChar(0xFEFF)))
            ThrowDamagedText(QStringLiteral("The file begins with a second byte-order mark"));
        int64_t line = 1;
        // Has to run before toUtf8, which would put a replacement character in place of a lone
        // surrogate and so hide the damage. A high surrogate with a low one after it is a valid
        // pair, and both units are passed over: D83D DE00 is accepted, D83D 0041 is refused with
        // its line.
        for (qsizetype i = 0; i < text.size(); ++i)
        {
            const char16_t c = text[i].unicode();
            if (c == u'\n')
                ++line;
            else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            else if (QChar::isSurrogate(c))
                ThrowDamagedText(QStringLiteral("Line %d holds a broken UTF-16 character"), {line});
        }
        return text.toUtf8();
    }
    if (startsWith(bytes, utf8Mark))
    {
        bytes.remove(0, utf8Mark.size());
        if (startsWith(bytes, utf8Mark))
            ThrowDamagedText(QStringLiteral("The file begins with a second byte-order mark"));
    }
    if (!QByteArrayView(bytes).isValidUtf8())
    {
        // The text as a whole is known to be invalid; this search only finds the line for the
        // message. The byte of a line feed is never part of a longer UTF-8 sequence, so cutting
        // there breaks no valid character.
        qsizetype lineStart = 0;
        for (;;)
        {
            const qsizetype lineEnd = bytes.indexOf('\n', lineStart);
            const QByteArrayView line =
                QByteArrayView(bytes).sliced(lineStart, (lineEnd < 0 ? bytes.size() : lineEnd) - lineStart);
            // The last line has no line feed after it and ends the search with the error, so the
            // loop cannot run past the end.
            if (!line.isValidUtf8() || lineEnd < 0)
                ThrowDamagedText(QStringLiteral("Line %d is not valid UTF-8 text"), {LineOf(bytes, lineStart)});
            lineStart = lineEnd + 1;
        }
    }
    return bytes;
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

// Serves the items and the root list alike. An item whose mode is not Specified gets the mode
// alone, so no user name or password of it reaches the file.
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
    // Notes and the favorite mark are written only when set. On loading, a missing member calls no
    // setter, so the item keeps what its constructor gave it.
    if (!item.Notes().isEmpty())
        object.Add(QStringLiteral("notes"), item.Notes());
    if (computer && computer->Favorite())
        object.Add(QStringLiteral("favorite"), true);
    if (group)
        object.Add(QStringLiteral("expanded"), group->Expanded());
    AddCredentials(object, item, supportsAltCreds);
    if (group)
    {
        // The reference leads into object, so the children are appended in place. An empty group
        // still gets an empty array.
        TJsonValue& items = object.Add(QStringLiteral("items"), TJsonValue::Array());
        for (TComputerListItem* child : *group)
            items.Append(ItemToJson(*child, supportsAltCreds));
    }
    return object;
}

// The complete text exists before WriteFileBytes is called, so a failure while building or
// encrypting leaves the old file untouched.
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

void TJsonComputerListSerializer::ApplyCredentials(
    const ComputerListSerializersJson::TPendingCredentials& credentials) const
{
    const TUserConnectAs mode = TextToConnectAs(credentials.Mode);
    QString userName;
    QString storedPassword;
    // For the other modes a user name or password found in the file is ignored.
    if (mode == TUserConnectAs::Specified)
    {
        userName = credentials.UserName.value_or(QString());
        storedPassword = credentials.UserPassword.value_or(QString());
    }
    // The last argument can be fixed to true, because credentials are gathered only while the
    // switch is on.
    ApplyStoredCredentials(*credentials.Item, mode, userName, storedPassword, true);
}

// Used for the root, at depth 0, and for the elements below it. Members may come in any order, so
// values are only gathered here and judged by the caller.
void TJsonComputerListSerializer::ReadMembers(TJsonReader& reader, ComputerListSerializersJson::TMembers& members,
                                              int32_t depth, bool supportsAltCreds)
{
    using namespace ComputerListSerializersJson;
    // The typed look-ups of the format: a member of another type counts as missing; of a repeated name the
    // last one counts.
    const auto text = [&reader](std::optional<QString>& field)
    {
        if (reader.PeekKind() == TJsonReader::TKind::jkString)
            field = reader.ReadString();
        else
        {
            // The value must be consumed even when it is unwanted, or the reader would not stand
            // at the next member.
            reader.SkipValue();
            // Drops the value of an earlier member of the same name: {"name":"a","name":5} ends
            // with no name.
            field.reset();
        }
    };
    const auto flag = [&reader](std::optional<bool>& field)
    {
        const TJsonReader::TKind kind = reader.PeekKind();
        if (kind == TJsonReader::TKind::jkTrue || kind == TJsonReader::TKind::jkFalse)
            field = reader.ReadBool();
        else
        {
            reader.SkipValue();
            field.reset();
        }
    };
    QByteArray key;
    reader.BeginObject();
    while (reader.NextMember(key))
    {
        if (key == "items")
        {
            // A repeated "items" replaces the earlier one with all that came from it. The error
            // and the count must go too, or dropped entries could refuse the file. The credentials
            // hold plain pointers to the items just destroyed, so they must not outlive them.
            members.Items.clear();
            members.ItemsError = nullptr;
            members.ItemsCredentials.clear();
            members.ItemsKept = 0;
            members.HasItems = reader.PeekKind() == TJsonReader::TKind::jkArray;
            if (members.HasItems)
                ReadItems(reader, members, depth + 1, supportsAltCreds);
            else
                reader.SkipValue();
        }
        else if (key == "type")
            text(members.Type);
        else if (key == "name")
            text(members.Name);
        else if (key == "description")
            text(members.Description);
        else if (key == "imageName")
            text(members.ImageName);
        else if (key == "notes")
            text(members.Notes);
        else if (key == "userConnectAs")
            text(members.UserConnectAs);
        else if (key == "userName")
            text(members.UserName);
        else if (key == "userPassword")
            text(members.UserPassword);
        else if (key == "schemaVersion")
            text(members.SchemaVersion);
        else if (key == "checked")
            flag(members.Checked);
        else if (key == "favorite")
            flag(members.Favorite);
        else if (key == "expanded")
            flag(members.Expanded);
        else
            reader.SkipValue();
    }
}

// The root's array has depth 1 and that of a top-level group depth 2. A group at level 256
// therefore reads its array at depth 257, which is allowed; an array at 258 is refused, even an
// empty one. This error is thrown directly and not kept in ItemsError, so it also ends the load
// inside a part that would be dropped.
void TJsonComputerListSerializer::ReadItems(TJsonReader& reader, ComputerListSerializersJson::TMembers& parent,
                                            int32_t depth, bool supportsAltCreds)
{
    // Elements of this depth belong to a group one level up: deeper than any list may nest. Refused before
    // the reader goes down, so no file can take it deeper.
    if (depth > MaxGroupDepth + 1)
        throw ESerializerInvalidDataException(
            Format(TLangChanger::T(QStringLiteral("Groups are nested deeper than %d levels")), {MaxGroupDepth}));
    reader.BeginArray();
    while (reader.NextElement())
    {
        // After a failure the load fails, unless an element above is skipped with all of this: either way
        // nothing more is built here, but the rest must still be JSON.
        if (parent.ItemsError || reader.PeekKind() != TJsonReader::TKind::jkObject)
        {
            // An entry that is not an object, such as a number, is passed over without an error.
            reader.SkipValue();
            continue;
        }
        ComputerListSerializersJson::TReadElement element = ReadElement(reader, depth, supportsAltCreds);
        // The first error stays, as nothing after it is built. The count grows inside the
        // condition, so it goes on past the limit while the items are let go: with a limit of 100,
        // 99 entries so far and a group that counts 5, ItemsKept becomes 104 and the group is
        // destroyed. DoLoad then refuses the file by that count, if this part is kept.
        if (element.Error)
            parent.ItemsError = element.Error;
        else if (element.Item && WithinItemLimit(parent.ItemsKept += element.Kept))
        {
            parent.Items.push_back(std::move(element.Item));
            // Credentials move up only together with their item; those of an element that is let
            // go vanish with it.
            for (ComputerListSerializersJson::TPendingCredentials& credentials : element.Credentials)
                parent.ItemsCredentials.push_back(std::move(credentials));
        }
        ReachedByte(reader.Offset(), FTextSize);
    }
}

// Reads the whole object before judging it, since "type" may be its last member. Failures are
// returned and not thrown, so that an enclosing "computerList" element or a repeated "items" can
// still discard them.
ComputerListSerializersJson::TReadElement TJsonComputerListSerializer::ReadElement(TJsonReader& reader, int32_t depth,
                                                                                   bool supportsAltCreds)
{
    using namespace ComputerListSerializersJson;
    TMembers members;
    ReadMembers(reader, members, depth, supportsAltCreds);
    // The element's own failures come before those below it, as a reader of the whole document finds them.
    const auto failed = [](std::exception_ptr error)
    {
        TReadElement element;
        element.Error = std::move(error);
        return element;
    };
    // A "type" that is not a string was reset by ReadMembers and ends here as well.
    if (!members.Type)
        return failed(std::make_exception_ptr(
            ESerializerInvalidDataException(TLangChanger::T(QStringLiteral("Missing required field: type")))));
    const QString& type = *members.Type;
    // Skipped with everything below it, failures included.
    if (type == QStringLiteral("computerList"))
        return {};
    // A missing name or description is no error; the item gets an empty text.
    const QString name = members.Name.value_or(QString());
    const QString description = members.Description.value_or(QString());
    std::unique_ptr<TComputerListItem> item;
    if (type == QStringLiteral("computer"))
        item = std::make_unique<TComputerObject>(name, description);
    else if (type == QStringLiteral("group"))
        item = std::make_unique<TGroupObject>(name, description);
    else
        return failed(std::make_exception_ptr(ESerializerException::CreateFmt<ESerializerInvalidDataException>(
            QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unknown item type")), type})));

    if (members.ImageName)
        item->SetImageName(*members.ImageName);
    if (members.Checked)
        item->SetChecked(*members.Checked);
    if (members.Notes)
        item->SetNotes(*members.Notes);
    TReadElement element;
    element.Kept = 1;
    // Only noted for later: applying them now could log a warning about an item that is dropped in
    // the end. The plain pointer stays valid while the item's ownership moves from one holder to
    // the next, because the object itself stays where it is.
    if (supportsAltCreds && members.UserConnectAs)
        element.Credentials.push_back({item.get(), *members.UserConnectAs, members.UserName, members.UserPassword});
    if (auto* computer = dynamic_cast<TComputerObject*>(item.get()))
    {
        if (members.Favorite)
            computer->SetFavorite(*members.Favorite);
    }
    else if (auto* group = dynamic_cast<TGroupObject*>(item.get()))
    {
        if (members.Expanded)
            group->SetExpanded(*members.Expanded);
        // Entries below a computer were read (their failures count) but are kept nowhere.
        for (std::unique_ptr<TComputerListItem>& child : members.Items)
            group->AddChild(std::move(child));
        // A group counts itself and all that is kept below it: with three computers it reports 4.
        element.Kept += members.ItemsKept;
        // The group's own credentials were added first, so a parent comes before its children.
        for (TPendingCredentials& credentials : members.ItemsCredentials)
            element.Credentials.push_back(std::move(credentials));
    }
    element.Item = std::move(item);
    // An element can carry both an item and an error; ReadItems looks at the error first, and the
    // item is then destroyed with the element.
    element.Error = members.ItemsError;
    return element;
}

void TJsonComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds)
{
    using namespace ComputerListSerializersJson;
    QByteArray bytes = ReadFileBytes(fileName);
    LogDebug(GetLogCategory(), QStringLiteral("File read successfully. Size: %d bytes"), {int64_t(bytes.size())});
    const QByteArray text = Utf8Text(std::move(bytes));
    // Must be set before the reading starts, because ReadItems measures its progress against it.
    // The reader's offsets count bytes of this converted text, whose size can differ from the
    // file's.
    FTextSize = text.size();
    TMembers root;
    try
    {
        TJsonReader reader(text);
        // Valid JSON whose root is an array or a plain value takes the same way out as broken
        // JSON, through the handler below.
        if (reader.PeekKind() != TJsonReader::TKind::jkObject)
            throw EJsonSyntaxError(reader.Offset(), "illegal value");
        ReadMembers(reader, root, 0, supportsAltCreds);
        // Anything but the end after the root object makes the document invalid.
        reader.ExpectEnd();
    }
    catch (const EJsonSyntaxError&)
    {
        throw ESerializerInvalidDataException(TLangChanger::T(QStringLiteral("Invalid JSON format")));
    }
    // Compared as exact text, so "1" and "1.1" are refused, while a file without a version is
    // accepted. It comes before the item errors, so a file of another version is reported as such
    // and not by an item type unknown here.
    if (root.SchemaVersion && *root.SchemaVersion != SchemaVersion)
        throw ESerializerSchemaVersionException(*root.SchemaVersion, SchemaVersion);
    if (root.ItemsError)
        std::rethrow_exception(root.ItemsError);
    // Which entries the list keeps is known only now: an element's type, and a later "items" that replaces an
    // earlier one, may come after the entries they drop.
    CountKeptItems(root.ItemsKept);
    // The root's credentials first, then the items' in the order of the file.
    if (supportsAltCreds && root.UserConnectAs)
        ApplyCredentials({&list, *root.UserConnectAs, root.UserName, root.UserPassword});
    for (const TPendingCredentials& credentials : root.ItemsCredentials)
        ApplyCredentials(credentials);
    // No item is attached to the list before this point, so a failure further up adds none.
    for (std::unique_ptr<TComputerListItem>& item : root.Items)
        list.AddChild(std::move(item));
    // The size 0 selects the log line that names the file; the size itself was logged after
    // reading.
    LogLoadSuccess(fileName, 0);
}
