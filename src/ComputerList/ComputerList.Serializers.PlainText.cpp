#include "ComputerList.Serializers.PlainText.h"
#include "Common.StrUtils.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QStringDecoder>

#include <functional>
#include <utility>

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

// One line of the file: its text and whether it is damaged (not valid in the file's encoding, or holding a
// NUL, which no name has: a file padded with zeros, or UTF-16 read as UTF-8, shows as such lines). end is
// the offset in the file's bytes where the line ends.
using TLineVisitor = std::function<void(int32_t number, QStringView text, bool damaged, int64_t end)>;

// Where the line that starts at i ends, and where the next one starts (after CR LF, LF or CR).
template <typename TText, typename TUnit> std::pair<qsizetype, qsizetype> LineAt(const TText& text, qsizetype i)
{
    qsizetype end = i;
    while (end < text.size() && text[end] != TUnit('\n') && text[end] != TUnit('\r'))
        ++end;
    qsizetype next = end;
    if (next < text.size())
        next += text[next] == TUnit('\r') && next + 1 < text.size() && text[next + 1] == TUnit('\n') ? 2 : 1;
    return {end, next};
}

// The lines of a UTF-8 text: line ends are single bytes there, so each line is checked on its own.
void ForEachUtf8Line(QByteArrayView bytes, qsizetype start, const TLineVisitor& visit)
{
    int32_t number = 0;
    for (qsizetype i = start;;)
    {
        const auto [end, next] = LineAt<QByteArrayView, char>(bytes, i);
        const QByteArrayView line = bytes.sliced(i, end - i);
        const bool valid = line.isValidUtf8();
        // A decoder that keeps a byte-order mark at the line's start (QString::fromUtf8 would drop it).
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        visit(++number, valid ? QString(decoder.decode(line)) : QString(), !valid || line.contains('\0'), next);
        if (next == bytes.size())
            return;
        i = next;
    }
}

// The lines of a UTF-16 text after its mark: a lone surrogate damages its line, and so does an odd last byte
// the line it ends (a line of its own after a final line break).
void ForEachUtf16Line(QByteArrayView bytes, bool bigEndian, const TLineVisitor& visit)
{
    const QByteArrayView body = bytes.sliced(2);
    const QString text = TComputerListSerializerBase::Utf16Text(body, bigEndian);
    const bool oddByte = body.size() % 2 != 0;
    int32_t number = 0;
    for (qsizetype i = 0;;)
    {
        const auto [end, next] = LineAt<QString, char16_t>(text, i);
        bool damaged = false;
        for (qsizetype k = i; k < end; ++k)
        {
            const char16_t c = text[k].unicode();
            if (QChar::isHighSurrogate(c) && k + 1 < end && QChar::isLowSurrogate(text[k + 1].unicode()))
                ++k;
            else if (QChar::isSurrogate(c) || c == 0)
                damaged = true;
        }
        const bool last = next == text.size();
        visit(++number, QStringView(text).sliced(i, end - i), damaged || (last && oddByte && end == next),
              2 + 2 * next);
        if (last)
        {
            if (oddByte && end != next)
                visit(++number, QStringView(), true, bytes.size());
            return;
        }
        i = next;
    }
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

    int32_t imported = 0;
    int32_t skipped = 0;
    // A line that is not valid text, or holds a character no list can store, is skipped like a line that
    // cannot be imported, and is counted as damage for the user to be told.
    const auto skipDamaged = [&](int32_t number, const QString& reason)
    {
        LogDebug(GetLogCategory(), QStringLiteral("Failed to import line %d: %s"), {number, reason});
        NoteSkippedLine(number);
        ++skipped;
    };
    const TLineVisitor visit = [&](int32_t number, QStringView rawLine, bool damaged, int64_t end)
    {
        ReachedByte(end);
        if (damaged)
        {
            skipDamaged(number, QStringLiteral("the line is not valid text"));
            return;
        }
        const QString line = TrimControl(rawLine);
        if (line.isEmpty() || IsComment(line))
            return;
        const qsizetype split = line.indexOf(FDelimiter);
        const QString name = split < 0 ? line : TrimControl(QStringView(line).left(split));
        const QString description = split < 0 ? QString() : TrimControl(QStringView(line).mid(split + 1));
        if (name.isEmpty())
        {
            ++skipped;
            return;
        }
        try
        {
            CheckStorableText(name, TLangChanger::T(QStringLiteral("name")), name);
            CheckStorableText(description, TLangChanger::T(QStringLiteral("description")), name);
        }
        catch (const std::exception& e)
        {
            skipDamaged(number, ExceptionMessage(e));
            return;
        }
        CountKeptItems();
        list.AddChild(std::make_unique<TComputerObject>(name, description));
        ++imported;
    };
    // By the byte-order mark: UTF-8, UTF-16 LE or UTF-16 BE; UTF-8 without one. Only that first mark is
    // dropped: a second one stays in the first line, which no name can hold.
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF"))
        ForEachUtf16Line(view, view.startsWith("\xFE\xFF"), visit);
    else
        ForEachUtf8Line(view, view.startsWith("\xEF\xBB\xBF") ? 3 : 0, visit);
    LogDebug(GetLogCategory(), QStringLiteral("Import completed: %d imported, %d skipped"), {imported, skipped});
    LogLoadSuccess(fileName, 0);
}
