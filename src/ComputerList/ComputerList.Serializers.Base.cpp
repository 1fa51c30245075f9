/*
 * Provides the common frame for saving and loading a computer list, leaving the file format to
 * DoSave and DoLoad. Both directions check their arguments first and run the format code inside
 * RunGuarded, which logs failures and adds the file and operation to them. A load fills a separate
 * staging root, checks it, and only then moves the result into the caller's list, so a load that
 * fails in DoLoad or in the check leaves that list unchanged. The counters for size, items,
 * progress and damage belong to one load and are reset at its start. The remaining helpers handle
 * item access, stored credentials, limits, progress and raw bytes.
 */
#include "ComputerList.Serializers.Base.h"

#include "Common.AtomicFile.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "PasswordEncryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace ComputerListSerializersBase
{
const QString OperationSave = QStringLiteral("Save");
const QString OperationLoad = QStringLiteral("Load");

// Space and all control characters below it count as blank, and so does an empty text; a no-break
// space does not.
bool IsBlank(const QString& text)
{
    for (const QChar ch : text)
        if (ch.unicode() > u' ')
            return false;
    return true;
}

// Called before RunGuarded, so these errors reach the caller without being logged here.
void ValidateArguments(const TComputerList* list, const QString& fileName)
{
    if (!list)
        throw ESerializerValidationException(QStringLiteral("AList"),
                                             TLangChanger::T(QStringLiteral("Computer list cannot be nil")));
    if (IsBlank(fileName))
        throw ESerializerValidationException(QStringLiteral("AFileName"),
                                             TLangChanger::T(QStringLiteral("File name can't be empty")));
}

void CopyRootCredentials(const TComputerListItem& source, TComputerListItem& target)
{
    // The mode goes first: setting any mode but Specified clears the user name and password, which
    // would wipe values copied before it.
    target.SetUserConnectAs(source.UserConnectAs());
    target.SetUserName(source.UserName());
    target.SetUserPassword(source.UserPassword());
}

QString ItemNameForLog(const TComputerListItem& item)
{
    // The root has no name of its own, so messages use a translated label for it.
    if (item.ItemType() == TComputerListItemType::itComputerList)
        return TLangChanger::T(QStringLiteral("Computer list"));
    return item.Name();
}

// The characters of XML 1.0 but the byte-order mark. The length of the character at i (2 for a
// surrogate pair), or 0 when it cannot be stored.
qsizetype StorableLength(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // A high surrogate counts only together with the low one after it; at the end of the text or
    // before any other character it yields 0.
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 0;
    // A low surrogate gets here only when no high one came before it, since callers step over
    // whole pairs.
    if (QChar::isSurrogate(c) || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF)
        return 0;
    return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r' ? 1 : 0;
}

// The index of the first character that cannot be stored, or -1.
qsizetype FirstUnstorableChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size();)
    {
        const qsizetype length = StorableLength(text, i);
        if (length == 0)
            return i;
        // Stepping by the full length keeps the second half of a pair from being tested alone and
        // rejected.
        i += length;
    }
    return -1;
}

// The text with every character that cannot be stored shown as U+FFFD, so that a message can quote it.
QString Printable(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();)
    {
        const qsizetype length = StorableLength(text, i);
        result += length == 0 ? QStringView(u"\uFFFD") : QStringView(text).mid(i, length);
        // An unstorable character has length 0 but must still be passed, or the loop would not
        // end. A lone high surrogate before "a" becomes U+FFFD followed by "a".
        i += std::max<qsizetype>(length, 1);
    }
    return result;
}

// Stops at the first bad field. The error names the item, the field and the one offending
// character, so the rest of a password is not shown.
void CheckItemTexts(const TComputerListItem& item)
{
    const QString name = ItemNameForLog(item);
    using Base = TComputerListSerializerBase;
    Base::CheckStorableText(item.Name(), TLangChanger::T(QStringLiteral("name")), name);
    Base::CheckStorableText(item.Description(), TLangChanger::T(QStringLiteral("description")), name);
    Base::CheckStorableText(item.ImageName(), TLangChanger::T(QStringLiteral("image name")), name);
    Base::CheckStorableText(item.Notes(), TLangChanger::T(QStringLiteral("notes")), name);
    Base::CheckStorableText(item.UserName(), TLangChanger::T(QStringLiteral("user name")), name);
    Base::CheckStorableText(item.UserPassword(), TLangChanger::T(QStringLiteral("password")), name);
}
} // namespace ComputerListSerializersBase

void TComputerListSerializerBase::CheckStorableText(const QString& text, const QString& field, const QString& itemName)
{
    const qsizetype bad = ComputerListSerializersBase::FirstUnstorableChar(text);
    if (bad < 0)
        return;
    // The item name may itself hold the bad character, hence the detour through Printable.
    throw ESerializerInvalidDataException(
        Format(TLangChanger::T(QStringLiteral("Item \"%s\", %s: character U+%.4x cannot be stored in a list file")),
               {ComputerListSerializersBase::Printable(itemName), field, int(text[bad].unicode())}));
}

void TComputerListSerializerBase::CheckLoadedTree(const TComputerList& list)
{
    ComputerListSerializersBase::CheckItemTexts(list);
    // Depth-first with an explicit stack of (group, depth below the root).
    std::vector<std::pair<const TGroupObject*, int32_t>> pending{{&list, 0}};
    while (!pending.empty())
    {
        // Copied out rather than referenced, because the pop and the later emplace_back would
        // invalidate a reference into the stack.
        const auto [group, depth] = pending.back();
        pending.pop_back();
        for (const TComputerListItem* child : *group)
        {
            ComputerListSerializersBase::CheckItemTexts(*child);
            // A computer gives null here; it has no children to visit.
            const auto* subgroup = dynamic_cast<const TGroupObject*>(child);
            if (!subgroup)
                continue;
            // The root has depth 0 and its direct groups depth 1, so a group exactly at
            // MaxGroupDepth is still accepted.
            if (depth + 1 > MaxGroupDepth)
                throw ESerializerInvalidDataException(Format(
                    TLangChanger::T(QStringLiteral("Groups are nested deeper than %d levels")), {MaxGroupDepth}));
            pending.emplace_back(subgroup, depth + 1);
        }
    }
}

void TComputerListSerializerBase::SaveToFile(const TComputerList* list, const QString& fileName, bool supportsAltCreds)
{
    ComputerListSerializersBase::ValidateArguments(list, fileName);
    // A failure here shows as the failure of the write that follows.
    const QString folder = QFileInfo(fileName).path();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    LogInfo(GetLogCategory(), TLangChanger::T(QStringLiteral("Saving computer list to file: %s")), {fileName});
    RunGuarded(ComputerListSerializersBase::OperationSave, fileName,
               [&] { DoSave(*list, fileName, supportsAltCreds); });
}

void TComputerListSerializerBase::LoadFromFile(TComputerList* list, const QString& fileName, bool supportsAltCreds)
{
    ComputerListSerializersBase::ValidateArguments(list, fileName);
    const QFileInfo file(fileName);
    // Refuses a folder as well as a missing path.
    if (!file.isFile())
        throw ESerializerFileNotFoundException(fileName);
    LogInfo(GetLogCategory(), TLangChanger::T(QStringLiteral("Loading computer list from file: %s")), {fileName});
    // A serializer object can load more than once, so everything counted for the previous file is
    // cleared before DoLoad runs.
    FDamage = {};
    FItemsCounted = 0;
    FFileSize = file.size();
    FNextProgressByte = 0;
    // Tested before any content is read. This is outside RunGuarded, so the error is given its
    // file and operation and logged right here.
    if (FFileSize > FWatch.MaxFileBytes)
    {
        const ESerializerLimitException error(FileTooLarge(FFileSize), fileName,
                                              ComputerListSerializersBase::OperationLoad);
        LogSerializerError(ComputerListSerializersBase::OperationLoad, fileName, error.Message());
        throw error;
    }

    // The staging root starts with the list's own credentials, so a file without root credentials
    // leaves them as they are.
    TComputerList staging;
    ComputerListSerializersBase::CopyRootCredentials(*list, staging);
    RunGuarded(ComputerListSerializersBase::OperationLoad, fileName,
               [&]
               {
                   DoLoad(staging, fileName, supportsAltCreds);
                   // Runs inside the guard so that a bad text or too deep a nesting is logged and
                   // reported like a reading error.
                   CheckLoadedTree(staging);
               });

    // From here on the caller's list changes; everything that can reject the file has already run.
    ComputerListSerializersBase::CopyRootCredentials(staging, *list);
    std::vector<std::unique_ptr<TComputerListItem>> loaded;
    loaded.reserve(size_t(staging.ChildCount()));
    // Children are taken from the end, which spares the staging vector from shifting the rest. A,
    // B, C are collected as C, B, A, and the reverse loop below adds them as A, B, C.
    while (staging.ChildCount() > 0)
        loaded.push_back(staging.ExtractChild(staging.GetChild(staging.ChildCount() - 1)));
    // The list is not cleared first: loaded items go after those it already holds, and each one
    // raises OnItemAdded.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        list->AddChild(std::move(*it));
}

void TComputerListSerializerBase::RunGuarded(const QString& operation, const QString& fileName,
                                             const std::function<void()>& action) const
{
    // The handlers differ on purpose: a cancellation passes through unchanged and is logged as
    // information only, a serializer error keeps its type, and other standard exceptions are
    // replaced by an ESerializerException.
    try
    {
        action();
    }
    catch (const EOperationCancelledException&)
    {
        LogInfo(GetLogCategory(), QStringLiteral("%s of \"%s\" cancelled"), {operation, fileName});
        throw;
    }
    catch (ESerializerException& e)
    {
        // The exception is caught by non-const reference, so the plain rethrow below carries the
        // added path and operation.
        e.SetFilePath(fileName);
        e.SetOperation(operation);
        LogSerializerError(operation, fileName, e.Message());
        throw;
    }
    catch (const std::exception& e)
    {
        const QString message = ExceptionMessage(e);
        LogSerializerError(operation, fileName, message);
        // Only the message of the original exception survives; its type is lost to the caller.
        throw ESerializerException(message, fileName, operation);
    }
}

QString TComputerListSerializerBase::GetLogCategory() const
{
    return QStringLiteral("ComputerListSerializer");
}

void TComputerListSerializerBase::LogSaveSuccess(const QString& fileName, int64_t size) const
{
    // A size below 1 means there is none to report, and the file name is logged instead.
    if (size < 1)
        LogDebug(GetLogCategory(), QStringLiteral("Computer list saved successfully to: %s"), {fileName});
    else
        LogDebug(GetLogCategory(), QStringLiteral("Computer list saved successfully. Size: %d bytes"), {size});
}

void TComputerListSerializerBase::LogLoadSuccess(const QString& fileName, int64_t size) const
{
    // Without a size the message goes out at information level and is translated; with one it is a
    // debug message.
    if (size < 1)
        LogInfo(GetLogCategory(), TLangChanger::T(QStringLiteral("Computer list loaded successfully from: %s")),
                {fileName});
    else
        LogDebug(GetLogCategory(), QStringLiteral("Computer list loaded successfully. Size: %d bytes"), {size});
}

void TComputerListSerializerBase::LogSerializerError(const QString& operation, const QString& fileName,
                                                     const QString& message) const
{
    LogError(GetLogCategory(), TLangChanger::T(QStringLiteral("Serializer error during %s of \"%s\": %s")),
             {operation, fileName, message});
}

int32_t TComputerListSerializerBase::GetChildCount(const TComputerListItem* item)
{
    // The cast gives null for a computer and for a null item alike, so both count as having no
    // children.
    const auto* group = dynamic_cast<const TGroupObject*>(item);
    return group ? group->ChildCount() : 0;
}

TComputerListItem* TComputerListSerializerBase::GetChild(const TComputerListItem* item, int32_t index)
{
    const auto* group = dynamic_cast<const TGroupObject*>(item);
    // Null stands for "not a group" only; a wrong index in a real group throws from
    // TGroupObject::GetChild.
    return group ? group->GetChild(index) : nullptr;
}

std::unique_ptr<TComputerListItem> TComputerListSerializerBase::AddChildTo(TComputerListItem* parent,
                                                                           std::unique_ptr<TComputerListItem> item)
{
    auto* group = dynamic_cast<TGroupObject*>(parent);
    // Handing the item back leaves it with the caller when the parent cannot hold children. A null
    // result means the group took the item.
    if (!group)
        return item;
    group->AddChild(std::move(item));
    return nullptr;
}

// Adds computers in display order, descending into a subgroup where it occurs. The list is not
// emptied first, and the groups go on owning the computers.
void TComputerListSerializerBase::CollectComputers(const TGroupObject& group, QList<TComputerObject*>& list)
{
    for (TComputerListItem* child : group)
    {
        if (auto* computer = dynamic_cast<TComputerObject*>(child))
            list.append(computer);
        else if (auto* subgroup = dynamic_cast<const TGroupObject*>(child))
            CollectComputers(*subgroup, list);
    }
}

bool TComputerListSerializerBase::ShouldWriteCredentials(const TComputerListItem*, bool supportsAltCreds)
{
    // The item plays no part here; the decision rests on the caller's flag alone.
    return supportsAltCreds;
}

bool TComputerListSerializerBase::HasSpecifiedCredentials(const TComputerListItem* item)
{
    return item && item->UserConnectAs() == TUserConnectAs::Specified;
}

QString TComputerListSerializerBase::EncryptUserPassword(const QString& plain)
{
    return EncryptPassword(plain);
}

QString TComputerListSerializerBase::DecryptUserPassword(const QString& stored)
{
    return DecryptPassword(stored);
}

void TComputerListSerializerBase::ApplyStoredCredentials(TComputerListItem& item, TUserConnectAs mode,
                                                         const QString& userName, const QString& storedPassword,
                                                         bool supportsAltCreds) const
{
    // The item keeps the mode it already has, so credentials in the file have no effect.
    if (!supportsAltCreds)
        return;
    if (mode != TUserConnectAs::Specified)
    {
        // Setting such a mode also clears the user name and password, so stored ones are ignored.
        item.SetUserConnectAs(mode);
        return;
    }
    QString password;
    try
    {
        // Decrypted before the item is touched, so a failure cannot leave it with a user name but
        // no password.
        password = DecryptUserPassword(storedPassword);
    }
    catch (const std::exception& e)
    {
        // One unreadable password (another user's, or damaged) must not make the whole list unreadable.
        LogWarning(GetLogCategory(),
                   TLangChanger::T(QStringLiteral(
                       "The stored password of \"%s\" cannot be decrypted; the item will prompt for credentials: %s")),
                   {ComputerListSerializersBase::ItemNameForLog(item), ExceptionMessage(e)});
        // Prompt is used instead of Specified so that the item does not connect with an empty
        // password; the stored user name is dropped too.
        item.SetUserConnectAs(TUserConnectAs::Prompt);
        return;
    }
    item.SetUserConnectAs(mode);
    item.SetUserName(userName);
    item.SetUserPassword(password);
}

QString TComputerListSerializerBase::FileTooLarge(int64_t size) const
{
    return Format(TLangChanger::T(QStringLiteral("The file is %s, more than the %s a computer list may have")),
                  {FormatSize(size, AutoUnit, 1, 4), FormatSize(FWatch.MaxFileBytes, AutoUnit, 1, 4)});
}

void TComputerListSerializerBase::CheckCancelled() const
{
    // Without a token the load simply cannot be cancelled.
    if (FWatch.Token)
        FWatch.Token->ThrowIfCancelled();
}

void TComputerListSerializerBase::CountKeptItems(int64_t count)
{
    CheckCancelled();
    // The sum runs over the whole load. Exactly MaxItems is accepted; the first item beyond it
    // throws.
    FItemsCounted += count;
    if (FItemsCounted <= FWatch.MaxItems)
        return;
    throw ESerializerLimitException(
        Format(TLangChanger::T(
                   QStringLiteral("The file holds more computers and groups than the %s a computer list may have")),
               {FormatThousands(int64_t(FWatch.MaxItems))}));
}

void TComputerListSerializerBase::ReachedByte(int64_t position, int64_t of)
{
    CheckCancelled();
    // With a positive total, position is a share of some other measure and is scaled to file
    // bytes: 50 of 200 in a file of 4000 bytes becomes 1000. Otherwise it already counts file
    // bytes. Working in double keeps the product from overflowing.
    if (of > 0)
        position = int64_t(double(position) / double(of) * double(FFileSize));
    // The threshold starts at 0, so the first call of a load reports at once when a progress
    // handler is set.
    if (position < FNextProgressByte || !FWatch.OnProgress)
        return;
    // About a hundred steps for the whole file, and not more often than every 64 KB.
    FNextProgressByte = position + std::max<int64_t>(FFileSize / 100, 64 * 1024);
    FWatch.OnProgress(std::min(position, FFileSize), FFileSize);
}

void TComputerListSerializerBase::NoteSkippedLine(int32_t line)
{
    if (FDamage.SkippedLines++ == 0)
        FDamage.FirstSkippedLine = line;
}

QByteArray TComputerListSerializerBase::ReadFileBytes(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    // The size was checked against the limit; a file that grew past it since is refused as well, after at most
    // one piece more than the limit.
    constexpr qint64 Piece = 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<int64_t>(file.size(), FWatch.MaxFileBytes)));
    for (;;)
    {
        // Asked before every piece, so cancelling a large file takes effect after at most one more
        // read.
        CheckCancelled();
        const QByteArray piece = file.read(Piece);
        // Has to precede the empty test: a failed read also returns nothing and would pass for the
        // end of the file.
        if (file.error() != QFileDevice::NoError)
            throw Exception(file.errorString());
        if (piece.isEmpty())
            return bytes;
        bytes += piece;
        if (bytes.size() > FWatch.MaxFileBytes)
            throw ESerializerLimitException(FileTooLarge(bytes.size()));
    }
}

void TComputerListSerializerBase::WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    WriteFileAtomically(fileName, bytes);
}

QString TComputerListSerializerBase::Utf16Text(QByteArrayView body, bool bigEndian)
{
    // Each pair of bytes makes one unit; an odd byte at the end is ignored.
    QString text(body.size() / 2, Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        // Built from single bytes, so the result does not depend on the machine's byte order: 41
        // 00 in little-endian order gives 0x0041, "A". A byte-order mark in body is not removed.
        units[i] = bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
    }
    return text;
}

QByteArray TComputerListSerializerBase::EncodeUtf8WithBom(const QString& text)
{
    // The mark is written even for an empty text, which gives a result of three bytes.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}
