/*
 * Holds one log record and renders it as a text line, a CSV row or JSON. All three formats share
 * TimestampToString and LogLevelName, but each protects its values differently: text escapes
 * control characters, CSV doubles quotes, and JSON leaves it to the JSON writer. Extra data is an
 * ordered list of key and value pairs, searched from the front with ASCII case ignored; it appears
 * in text and JSON but not in CSV.
 */
#include "Logging.Types.h"

#include <algorithm>

#include "Common.AsciiText.h"

#include <QLocale>
#include <QRegularExpression>

namespace LoggingTypes
{
// Indexed by the level's number, so the order must match TLogLevel. These names go into the log
// untranslated.
const QString LevelNames[LogLevelCount] = {QStringLiteral("DEBUG"), QStringLiteral("INFO"), QStringLiteral("WARNING"),
                                           QStringLiteral("ERROR"), QStringLiteral("FATAL")};

// The separator between hours and minutes in the user's short time format, read once.
QChar TimeSeparator()
{
    // The static is initialised on the first call, so a later change of the system locale has no
    // effect on a running program.
    static const QChar separator = []
    {
        const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        const qsizetype h = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
        // Takes the first character after the hour letters that is not a letter: "HH.mm" gives a
        // dot, "h:mm" a colon. A quote there opens literal text in the format and gives a colon,
        // as does a format with no such character.
        for (qsizetype i = h < 0 ? 0 : h; i < format.size(); ++i)
        {
            const QChar c = format.at(i);
            if (c != u'h' && c != u'H' && !c.isLetter())
                return c == u'\'' ? QChar(u':') : c;
        }
        return QChar(u':');
    }();
    return separator;
}

// Fills with zeros on the left, so Pad(7, 3) is "007"; a value wider than the width is not cut.
QString Pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// A quote inside a quoted CSV field is written twice: say "hi" becomes say ""hi"".
QString DoubleQuotes(QString text)
{
    return text.replace(u'"', QStringLiteral("\"\""));
}

bool IsLineControl(char16_t c)
{
    // Besides the ASCII controls and DEL, this covers the Unicode next-line character and the line
    // and paragraph separators, which some readers also treat as line ends.
    return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// One record is one line of the text format: a line break or other control character in a value (a
// name from a server, say) is written as an escape, so it cannot start a forged record.
QString EscapeControls(const QString& text)
{
    // Text without control characters is returned as it is, sharing its data instead of being
    // rebuilt.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return IsLineControl(c.unicode()); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text)
    {
        const char16_t code = c.unicode();
        if (!IsLineControl(code))
            escaped += c;
        else if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}
} // namespace LoggingTypes

QString LogLevelName(int ordinal)
{
    // Keeps the array access below in bounds; the valid numbers are 0 to 4.
    if (ordinal < 0 || ordinal >= LogLevelCount)
        return QStringLiteral("UNKNOWN");
    return LoggingTypes::LevelNames[ordinal];
}

TLogLevel LogLevelFromInt(int value)
{
    return (value >= 0 && value < LogLevelCount) ? static_cast<TLogLevel>(value) : TLogLevel::llDebug;
}

TLogRecord::TLogRecord(TLogLevel level, QString category, QString message)
    : TLogRecord(Now(), level, std::move(category), std::move(message))
{
}

TLogRecord::TLogRecord(TDateTime timestamp, TLogLevel level, QString category, QString message)
    : FTimestamp(timestamp), FLevel(level), FCategory(std::move(category)), FMessage(std::move(message))
{
}

// Returns independent copies owned by the caller, in the order given. The pointers are
// dereferenced unchecked, so none may be null.
std::vector<std::unique_ptr<TLogRecord>> TLogRecord::CloneArray(const TLogRecordArray& records)
{
    std::vector<std::unique_ptr<TLogRecord>> clones;
    clones.reserve(records.size());
    for (const TLogRecord* record : records)
        clones.push_back(record->Clone());
    return clones;
}

// Appends without looking for the key, so duplicates are possible; GetData then finds the oldest
// one.
void TLogRecord::AddData(const QString& key, const QString& value)
{
    FData.append({key, value});
}

void TLogRecord::SetData(const QString& key, const QString& value)
{
    for (TLogDataPair& pair : FData)
        if (SameTextAscii(pair.first, key))
        {
            // Replaces the key as well, so the new spelling wins while the pair keeps its place.
            // Later duplicates stay untouched.
            pair = {key, value};
            return;
        }
    AddData(key, value);
}

QString TLogRecord::GetData(const QString& key) const
{
    for (const TLogDataPair& pair : FData)
        if (SameTextAscii(pair.first, key))
            return pair.second;
    // A missing key gives a null string, which also counts as empty; HasData tells it apart from a
    // stored empty value.
    return QString();
}

bool TLogRecord::HasData(const QString& key) const
{
    for (const TLogDataPair& pair : FData)
        if (SameTextAscii(pair.first, key))
            return true;
    return false;
}

// Only the time separator follows the locale; field order, dashes and the dot before the
// milliseconds are fixed. With a colon, 7 h 3 min 9 s 42 ms reads 07:03:09.042.
QString TLogRecord::TimestampToString() const
{
    using namespace LoggingTypes;
    const QDateTime t = DateTimeToQDateTime(FTimestamp);
    const QChar sep = TimeSeparator();
    return Pad(t.date().year(), 4) + u'-' + Pad(t.date().month(), 2) + u'-' + Pad(t.date().day(), 2) + u' ' +
           Pad(t.time().hour(), 2) + sep + Pad(t.time().minute(), 2) + sep + Pad(t.time().second(), 2) + u'.' +
           Pad(t.time().msec(), 3);
}

QString TLogRecord::ToString() const
{
    using LoggingTypes::EscapeControls;
    // All four values go into one arg call, which substitutes in a single pass; in chained calls a
    // "%1" inside a message would be taken for a placeholder.
    QString text =
        QStringLiteral("[%1] [%2] [%3] %4")
            .arg(TimestampToString(), LogLevelName(FLevel), EscapeControls(FCategory), EscapeControls(FMessage));
    if (!FData.isEmpty())
    {
        QStringList pairs;
        for (const TLogDataPair& pair : FData)
            pairs.append(EscapeControls(pair.first) + u'=' + EscapeControls(pair.second));
        text += QStringLiteral(" {") + pairs.join(QStringLiteral(", ")) + u'}';
    }
    return text;
}

QString TLogRecord::CSVHeader()
{
    // The column order must match ToCSV.
    return QStringLiteral("Timestamp,Level,Category,Message");
}

QString TLogRecord::ToCSV() const
{
    using namespace LoggingTypes;
    // Each field is quoted, so commas and line breaks in a value stay inside it. Control
    // characters are not escaped here, so one record can span several lines.
    return QStringLiteral("\"%1\",\"%2\",\"%3\",\"%4\"")
        .arg(TimestampToString(), LogLevelName(FLevel), DoubleQuotes(FCategory), DoubleQuotes(FMessage));
}

TJsonValue TLogRecord::ToJSON() const
{
    TJsonValue json = TJsonValue::Object();
    json.Add(QStringLiteral("timestamp"), TimestampToString());
    json.Add(QStringLiteral("level"), LogLevelName(FLevel));
    json.Add(QStringLiteral("category"), FCategory);
    json.Add(QStringLiteral("message"), FMessage);
    if (!FData.isEmpty())
    {
        // Add returns a reference to the stored object, so the pairs are filled in place. Records
        // without data have no "data" member.
        TJsonValue& data = json.Add(QStringLiteral("data"), TJsonValue::Object());
        for (const TLogDataPair& pair : FData)
            data.Add(pair.first, pair.second);
    }
    return json;
}

QString TLogRecord::ToJSONString() const
{
    TJsonWriteOptions compact;
    // Non-ASCII characters are written as escapes, which keeps the string plain ASCII.
    compact.EscapeNonAscii = true;
    return JsonToString(ToJSON(), compact);
}
