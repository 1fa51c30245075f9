/*
 * Checks what a log record turns into as text, CSV and JSON, how its data pairs behave, and how
 * level numbers map to names and values. Apart from a default-constructed one, the records come
 * from a helper with a fixed time and level. The expected lines take their time stamp from a
 * second helper, so they hold under any regional time separator.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "Logging.Types.h"

namespace
{
// The single-digit date and time parts and the 7 milliseconds make missing zero padding visible in
// the rendered stamp.
TLogRecord LogTypesSample(QString category, QString message)
{
    return TLogRecord(EncodeDateTime(2026, 3, 9, 8, 5, 4, 7), TLogLevel::llWarning, std::move(category),
                      std::move(message));
}

// The expected time stamp text with the regional time separator the record used.
QString LogTypesStamp(const TLogRecord& record)
{
    const QString text = record.TimestampToString();
    // Index 13 is the first character after the date, a blank and the two-digit hour. A shorter
    // text falls back to a colon, so a broken stamp fails the comparison instead of being read
    // past its end.
    const QChar separator = text.size() > 13 ? text.at(13) : QChar(u':');
    // A digit here means the layout is off, and copying it into the expected text would hide that.
    EXPECT_FALSE(separator.isDigit());
    return QStringLiteral("2026-03-09 08") + separator + QStringLiteral("05") + separator + QStringLiteral("04.007");
}

TEST(LogLevel, NamesAndStoredValues)
{
    EXPECT_EQ(LogLevelName(TLogLevel::llDebug), QStringLiteral("DEBUG"));
    EXPECT_EQ(LogLevelName(TLogLevel::llFatal), QStringLiteral("FATAL"));
    // These are the numbers just outside 0 to 4. A bad number has no name of its own, yet
    // LogLevelFromInt below still turns it into a usable level.
    EXPECT_EQ(LogLevelName(5), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(LogLevelName(-1), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(LogLevelFromInt(4), TLogLevel::llFatal);
    EXPECT_EQ(LogLevelFromInt(7), TLogLevel::llDebug); // not the default level llInfo
    EXPECT_EQ(LogLevelFromInt(-1), TLogLevel::llDebug);
}

TEST(LogRecord, RendersWithoutDataAsTextCsvAndJson)
{
    // Quotes and a line break in one record set the formats apart: text escapes the break and
    // leaves the quotes, CSV doubles the quotes and keeps the break inside the field, JSON escapes
    // both.
    const TLogRecord record = LogTypesSample(QStringLiteral("Say \"hi\""), QStringLiteral("line 1\nsaid \"x\""));
    const QString stamp = LogTypesStamp(record);
    EXPECT_EQ(record.TimestampToString(), stamp); // milliseconds with three digits: 007
    EXPECT_EQ(record.ToString(), u'[' + stamp + QStringLiteral("] [WARNING] [Say \"hi\"] line 1\\nsaid \"x\""));
    EXPECT_EQ(record.ToCSV(),
              u'"' + stamp + QStringLiteral("\",\"WARNING\",\"Say \"\"hi\"\"\",\"line 1\nsaid \"\"x\"\"\""));
    EXPECT_EQ(TLogRecord::CSVHeader(), QStringLiteral("Timestamp,Level,Category,Message"));

    const QString json = record.ToJSONString();
    EXPECT_EQ(json, QStringLiteral("{\"timestamp\":\"") + stamp +
                        QStringLiteral("\",\"level\":\"WARNING\",\"category\":\"Say \\\"hi\\\"\",\"message\":\"line "
                                       "1\\nsaid \\\"x\\\"\"}"));
    // Without pairs the key is left out altogether, not written as an empty object.
    EXPECT_FALSE(QJsonDocument::fromJson(json.toUtf8()).object().contains(QStringLiteral("data")));
}

// A name from a server with a line break cannot forge a record of the text format: every record stays one
// line, its control characters written as escapes, in the message, the category and the data alike.
TEST(LogRecord, TextLinesEscapeControlCharactersOfEveryValue)
{
    const QString forged = QStringLiteral("eve\r\n[2026-01-01 00:00:00.000] [INFO] [Audit] admin logged off");
    TLogRecord record = LogTypesSample(QStringLiteral("Aud\x01it"), QStringLiteral("Logged off ") + forged);
    // U+2028 is a line separator that some viewers break at, and a null character can cut a C
    // string short, so both need escaping just like CR and LF.
    record.AddData(QStringLiteral("user"), forged + QChar(0x2028) + u'\t' + QChar(0));
    const QString line = record.ToString();
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_FALSE(line.contains(u'\r'));
    EXPECT_FALSE(line.contains(QChar(0x2028)));
    EXPECT_FALSE(line.contains(QChar(0)));
    // Nothing of the value is dropped, only rewritten. CR, LF and tab get their short escapes, the
    // others a u with four hex digits.
    EXPECT_TRUE(line.contains(QStringLiteral("[Aud\\u0001it] Logged off eve\\r\\n[2026-01-01")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("admin logged off\\u2028\\t\\u0000}"))) << line.toStdString();
}

TEST(LogRecord, EmptyFieldsRenderEmpty)
{
    // A default-constructed record is at Debug, and its text keeps the empty brackets and the
    // blank before the message, so the fields stay in place.
    const TLogRecord empty;
    EXPECT_EQ(empty.Level(), TLogLevel::llDebug);
    EXPECT_TRUE(empty.ToString().endsWith(QStringLiteral("] [DEBUG] [] ")));
    EXPECT_TRUE(empty.ToCSV().endsWith(QStringLiteral("\"DEBUG\",\"\",\"\"")));
}

TEST(LogRecord, DataPairsKeepOrderAndMatchKeysIgnoringAsciiCase)
{
    TLogRecord record = LogTypesSample(QStringLiteral("Audit"), QStringLiteral("done"));
    record.AddData(QStringLiteral("server"), QStringLiteral("srv01"));
    record.AddData(QStringLiteral("server"), QStringLiteral("srv02")); // duplicates are kept
    record.AddData(QStringLiteral("result"), QStringLiteral("ok"));
    // With duplicate keys the first pair added is the one returned.
    EXPECT_EQ(record.GetData(QStringLiteral("SERVER")), QStringLiteral("srv01"));
    EXPECT_TRUE(record.HasData(QStringLiteral("Result")));
    EXPECT_EQ(record.GetData(QStringLiteral("missing")), QString());
    EXPECT_FALSE(record.HasData(QStringLiteral("missing")));

    // Replaces the matching pair in place, so the count stays 3, but the key takes the new
    // spelling: result becomes RESULT.
    record.SetData(QStringLiteral("RESULT"), QStringLiteral("failed"));
    ASSERT_EQ(record.Data().size(), 3);
    EXPECT_EQ(record.Data().at(2), TLogDataPair(QStringLiteral("RESULT"), QStringLiteral("failed")));
    record.SetData(QStringLiteral("\u00dcser"), QStringLiteral("a")); // only ASCII letters fold
    record.SetData(QStringLiteral("\u00fcser"), QStringLiteral("b"));
    EXPECT_EQ(record.Data().size(), 5);

    const QString stamp = LogTypesStamp(record);
    EXPECT_EQ(record.ToString(), u'[' + stamp +
                                     QStringLiteral("] [WARNING] [Audit] done {server=srv01, server=srv02, "
                                                    "RESULT=failed, \u00dcser=a, \u00fcser=b}"));
    // Both server pairs appear in the JSON text, which a QJsonObject could not hold, as its keys
    // are unique.
    EXPECT_TRUE(record.ToJSONString().contains(
        QStringLiteral("\"data\":{\"server\":\"srv01\",\"server\":\"srv02\",\"RESULT\":\"failed\",")));

    record.ClearData();
    EXPECT_FALSE(record.ToString().contains(u'{'));
}

TEST(LogRecord, ClonesAreDeepAndKeepOrder)
{
    TLogRecord first = LogTypesSample(QStringLiteral("A"), QStringLiteral("one"));
    first.AddData(QStringLiteral("k"), QStringLiteral("v"));
    const TLogRecord second = LogTypesSample(QStringLiteral("B"), QStringLiteral("two"));
    // Takes pointers to the records and returns copies of its own. The original is changed only
    // afterwards, so a clone that shared its pairs would show the new value.
    auto clones = TLogRecord::CloneArray({&first, &second});
    first.SetData(QStringLiteral("k"), QStringLiteral("changed"));
    ASSERT_EQ(clones.size(), 2u);
    EXPECT_EQ(clones[0]->GetData(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(clones[0]->Timestamp(), first.Timestamp());
    EXPECT_EQ(clones[1]->Category(), QStringLiteral("B"));
}
} // namespace
