#include "ComputerList.Serializers.PlainText.h"
#include "Common.StrUtils.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"

namespace ComputerListSerializersPlainText
{
// Characters up to U+0020 removed at both ends.
QString TrimControl(QStringView text)
{
    return TrimBlanks(text).toString();
}

bool IsComment(const QString& trimmedLine)
{
    return trimmedLine.startsWith(u'#') || trimmedLine.startsWith(QStringLiteral("//"));
}
} // namespace ComputerListSerializersPlainText

QString TPlainTextComputerListSerializer::DoGetExtension() const
{
    return QStringLiteral(".txt");
}

QString TPlainTextComputerListSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("Text Format"));
}

void TPlainTextComputerListSerializer::DoSave(const TComputerList& list, const QString& fileName, bool)
{
    QList<TComputerObject*> computers;
    CollectComputers(list, computers);
    QString text;
    for (const TComputerObject* computer : computers)
    {
        text += computer->Name();
        if (!computer->Description().isEmpty())
        {
            text += FDelimiter;
            text += computer->Description();
        }
        text += QStringLiteral("\r\n");
    }
    const QByteArray bytes = EncodeUtf8WithBom(text);
    WriteFileBytes(fileName, bytes);
    LogSaveSuccess(fileName, bytes.size());
}

void TPlainTextComputerListSerializer::DoLoad(TComputerList& list, const QString& fileName, bool)
{
    using namespace ComputerListSerializersPlainText;
    const QByteArray bytes = ReadFileBytes(fileName);
    LogDebug(GetLogCategory(), QStringLiteral("File read successfully. Size: %d bytes"), {int64_t(bytes.size())});

    // Split by hand: a regular expression gives up on text that holds a lone surrogate.
    const QString text = DecodeText(bytes);
    const QList<QStringView> lines = SplitLines(text);
    int32_t imported = 0;
    int32_t skipped = 0;
    for (qsizetype index = 0; index < lines.size(); ++index)
    {
        const QString line = TrimControl(lines[index]);
        if (line.isEmpty() || IsComment(line))
            continue;
        const qsizetype split = line.indexOf(FDelimiter);
        const QString name = split < 0 ? line : TrimControl(QStringView(line).left(split));
        const QString description = split < 0 ? QString() : TrimControl(QStringView(line).mid(split + 1));
        if (name.isEmpty())
        {
            ++skipped;
            continue;
        }
        try
        {
            CheckStorableText(name, TLangChanger::T(QStringLiteral("name")), name);
            CheckStorableText(description, TLangChanger::T(QStringLiteral("description")), name);
            list.AddChild(std::make_unique<TComputerObject>(name, description));
            ++imported;
        }
        catch (const std::exception& e)
        {
            LogDebug(GetLogCategory(), QStringLiteral("Failed to import line %d: %s"),
                     {int64_t(index + 1), ExceptionMessage(e)});
            ++skipped;
        }
    }
    LogDebug(GetLogCategory(), QStringLiteral("Import completed: %d imported, %d skipped"), {imported, skipped});
    LogLoadSuccess(fileName, 0);
}
