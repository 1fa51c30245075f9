#include "ComputerList.Serializers.Base.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "PasswordEncryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace ComputerListSerializersBase
{
const QString OperationSave = QStringLiteral("Save");
const QString OperationLoad = QStringLiteral("Load");

bool IsBlank(const QString& text)
{
    for (const QChar ch : text)
        if (ch.unicode() > u' ')
            return false;
    return true;
}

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
    target.SetUserConnectAs(source.UserConnectAs());
    target.SetUserName(source.UserName());
    target.SetUserPassword(source.UserPassword());
}

QString ItemNameForLog(const TComputerListItem& item)
{
    if (item.ItemType() == TComputerListItemType::itComputerList)
        return TLangChanger::T(QStringLiteral("Computer list"));
    return item.Name();
}
} // namespace ComputerListSerializersBase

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
    if (!QFileInfo(fileName).isFile())
        throw ESerializerFileNotFoundException(fileName);
    LogInfo(GetLogCategory(), TLangChanger::T(QStringLiteral("Loading computer list from file: %s")), {fileName});

    // The staging root starts with the list's own credentials, so a file without root credentials
    // leaves them as they are.
    TComputerList staging;
    ComputerListSerializersBase::CopyRootCredentials(*list, staging);
    RunGuarded(ComputerListSerializersBase::OperationLoad, fileName,
               [&] { DoLoad(staging, fileName, supportsAltCreds); });

    ComputerListSerializersBase::CopyRootCredentials(staging, *list);
    std::vector<std::unique_ptr<TComputerListItem>> loaded;
    loaded.reserve(size_t(staging.ChildCount()));
    while (staging.ChildCount() > 0)
        loaded.push_back(staging.ExtractChild(staging.GetChild(staging.ChildCount() - 1)));
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        list->AddChild(std::move(*it));
}

void TComputerListSerializerBase::RunGuarded(const QString& operation, const QString& fileName,
                                             const std::function<void()>& action) const
{
    try
    {
        action();
    }
    catch (ESerializerException& e)
    {
        e.SetFilePath(fileName);
        e.SetOperation(operation);
        LogSerializerError(operation, fileName, e.Message());
        throw;
    }
    catch (const std::exception& e)
    {
        const QString message = ExceptionMessage(e);
        LogSerializerError(operation, fileName, message);
        throw ESerializerException(message, fileName, operation);
    }
}

QString TComputerListSerializerBase::GetLogCategory() const
{
    return QStringLiteral("ComputerListSerializer");
}

void TComputerListSerializerBase::LogSaveSuccess(const QString& fileName, int64_t size) const
{
    if (size < 1)
        LogDebug(GetLogCategory(), QStringLiteral("Computer list saved successfully to: %s"), {fileName});
    else
        LogDebug(GetLogCategory(), QStringLiteral("Computer list saved successfully. Size: %d bytes"), {size});
}

void TComputerListSerializerBase::LogLoadSuccess(const QString& fileName, int64_t size) const
{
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
    const auto* group = dynamic_cast<const TGroupObject*>(item);
    return group ? group->ChildCount() : 0;
}

TComputerListItem* TComputerListSerializerBase::GetChild(const TComputerListItem* item, int32_t index)
{
    const auto* group = dynamic_cast<const TGroupObject*>(item);
    return group ? group->GetChild(index) : nullptr;
}

std::unique_ptr<TComputerListItem> TComputerListSerializerBase::AddChildTo(TComputerListItem* parent,
                                                                           std::unique_ptr<TComputerListItem> item)
{
    auto* group = dynamic_cast<TGroupObject*>(parent);
    if (!group)
        return item;
    group->AddChild(std::move(item));
    return nullptr;
}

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
    if (!supportsAltCreds)
        return;
    if (mode != TUserConnectAs::Specified)
    {
        item.SetUserConnectAs(mode);
        return;
    }
    QString password;
    try
    {
        password = DecryptUserPassword(storedPassword);
    }
    catch (const std::exception& e)
    {
        // One unreadable password (another user's, or damaged) must not make the whole list unreadable.
        LogWarning(GetLogCategory(),
                   TLangChanger::T(QStringLiteral(
                       "The stored password of \"%s\" cannot be decrypted; the item will prompt for credentials: %s")),
                   {ComputerListSerializersBase::ItemNameForLog(item), ExceptionMessage(e)});
        item.SetUserConnectAs(TUserConnectAs::Prompt);
        return;
    }
    item.SetUserConnectAs(mode);
    item.SetUserName(userName);
    item.SetUserPassword(password);
}

QByteArray TComputerListSerializerBase::ReadFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(file.errorString());
    return bytes;
}

void TComputerListSerializerBase::WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(file.errorString());
    if (file.write(bytes) != bytes.size())
    {
        const QString message = file.errorString();
        file.cancelWriting();
        throw Exception(message);
    }
    if (!file.commit())
        throw Exception(file.errorString());
}

QString TComputerListSerializerBase::DecodeText(const QByteArray& bytes)
{
    const auto startsWith = [&](std::initializer_list<uint8_t> mark)
    {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (const uint8_t b : mark)
            if (uint8_t(bytes[i++]) != b)
                return false;
        return true;
    };
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF}))
    {
        const auto encoding = uint8_t(bytes[0]) == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    return QString::fromUtf8(bytes);
}

QByteArray TComputerListSerializerBase::EncodeUtf8WithBom(const QString& text)
{
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}
