/*
 * Checks shared helpers with exact expected values: ASCII-only text comparison, conversion between
 * Qt times and day counts or file times, the JSON writer, the search for characters a store would
 * change, and scripted prompts. Round trips through the reverse conversion or Qt's own JSON parser
 * back some of them up. Two tests lean on state that outlives a single call: the installed clock,
 * which has to be put back, and the queue of scripted answers, which has to be filled before a
 * prompt is asked.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Common.AsciiText.h"
#include "Common.DateTime.h"
#include "Common.JsonWriter.h"
#include "Common.Prompts.h"
#include "Common.UnicodeText.h"
#include "TestSupport.h"

namespace
{
TEST(AsciiText, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextAscii(u"Server-01", u"SERVER-01"));
    EXPECT_FALSE(SameTextAscii(u"\u00e9t\u00e9", u"\u00c9T\u00c9")); // é is not folded
    // 'Z' (0x5A) sorts before '_' (0x5F), but 'z' (0x7A) would sort after it, so folding to lower
    // case would turn this result round.
    EXPECT_LT(CompareTextAscii(u"aZ", u"a_"), 0);                    // letters compare as upper case
    EXPECT_EQ(LowerAscii(u"AbC\u00c4"), QStringLiteral("abc\u00c4"));
    EXPECT_TRUE(ContainsTextAscii(u"Remote Desktop", u"DESK"));
}

TEST(DateTime, ConvertsDaysSince1899AndFileTimes)
{
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // 1 January 1900 is two days after day zero, 30 December 1899, and 18:00 is 0.75 of a day.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // The fraction counts forward from midnight even for negative values: -1 is 29 December and
    // .25 is 06:00. Plain subtraction would give 28 December, 18:00.
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime t(QDate(2026, 3, 1), QTime(12, 34, 56, 789));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(t)), t);
    const QDateTime utc(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(QDateTimeToFileTime(utc), 132223104000000000ull);
    EXPECT_EQ(FileTimeToQDateTime(132223104000000000ull), utc);
}

TEST(DateTime, ManualClockDrivesNowAndTicks)
{
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 5000);
    auto previous = SetClock(clock);
    clock->Advance(1500);
    // The tick counter starts at 5000 and moves with the same Advance as the wall clock.
    EXPECT_EQ(TickCount(), 6500u);
    EXPECT_EQ(DateTimeToQDateTime(Now()), QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1, 500)));
    SetClock(previous);
}

TEST(JsonWriter, KeepsMemberOrderAndRepeatedKeys)
{
    TJsonValue root = TJsonValue::Object();
    root.Add(QStringLiteral("z"), 1);
    // Add returns a reference to the member inside root, so what is added through data shows up
    // when root is written.
    TJsonValue& data = root.Add(QStringLiteral("data"), TJsonValue::Object());
    data.Add(QStringLiteral("k"), "a");
    data.Add(QStringLiteral("k"), "b\"/\u00e9");
    EXPECT_EQ(JsonToString(root), QStringLiteral("{\"z\":1,\"data\":{\"k\":\"a\",\"k\":\"b\\\"/\u00e9\"}}"));
    TJsonWriteOptions options;
    options.IndentWidth = 2;
    options.EscapeNonAscii = true;
    const QString indented = JsonToString(root, options);
    EXPECT_EQ(indented,
              QStringLiteral("{\n  \"z\": 1,\n  \"data\": {\n    \"k\": \"a\",\n    \"k\": \"b\\\"/\\u00e9\"\n  }\n}"));
    // Qt's parser accepts the indented form, repeated key included, so the output is valid JSON.
    EXPECT_FALSE(QJsonDocument::fromJson(indented.toUtf8()).isNull());
}

TEST(JsonWriter, EscapesWhatAReaderWouldLose)
{
    // A byte-order mark, the non-characters and lone surrogates go out as escapes; a pair stays as it is.
    const QString pair = QString::fromUtf16(u"\U0001F600");
    // The order keeps both surrogates alone: 'b' follows the high one, and the low one is followed
    // by the high half of the pair. Side by side, D800 and DC00 would form a valid character and
    // need no escape.
    const QString text = QStringLiteral("a") + QChar(0xFEFF) + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) +
                         QStringLiteral("b") + QChar(0xDC00) + pair;
    TJsonValue root = TJsonValue::Array();
    root.Append(text);
    const QString written = JsonToString(root);
    EXPECT_EQ(written, QStringLiteral("[\"a\\ufeff\\ufffe\\uffff\\ud800b\\udc00") + pair + QStringLiteral("\"]"));
    EXPECT_EQ(QJsonDocument::fromJson(written.toUtf8()).array().at(0).toString(), text);
}

TEST(UnicodeText, FindsWhatTheStoreWouldChange)
{
    EXPECT_EQ(FindUnstorableChar(QString::fromUtf16(u"ok \U0001F600 \uFEFF")), -1);
    EXPECT_EQ(FindUnstorableChar(QString(QStringLiteral("ab") + QChar(0xFFFE))), 2);
    // Low before high is no pair, so the search stops at the first of the two, index 1.
    EXPECT_EQ(FindUnstorableChar(QString(QStringLiteral("a") + QChar(0xDC00) + QChar(0xD800))), 1);
    EXPECT_EQ(FindUnstorableChar(QString(QStringLiteral("a") + QChar(0xD800))), 1);
    EXPECT_TRUE(JsonHoldsUnstorableText(QJsonDocument::fromJson(R"([{"a":{"b":["x","\uffff"]}}])").array()));
    // Member names count as text too, not just values.
    EXPECT_TRUE(JsonHoldsUnstorableText(QJsonDocument::fromJson(R"({"\ud800":1})").object()));
    EXPECT_FALSE(JsonHoldsUnstorableText(QJsonDocument::fromJson(R"([{"a":"\ud83d\ude00"}])").array()));
}

TEST(UnicodeText, Utf16TextTakesEveryUnitAsItIs)
{
    // QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a byte-order mark: drop the first, swap
    // every unit after the second ("\uFFFEadmin" became other letters).
    const char16_t bom[] = u"\uFEFFtool";
    const std::u16string swapped = u"\uFFFEadmin";
    EXPECT_EQ(Utf16Text(bom), QChar(0xFEFF) + QStringLiteral("tool"));
    // The count is in UTF-16 units and includes the mark itself, so 2 leaves the mark and 't'.
    EXPECT_EQ(Utf16Text(bom, 2), QString(QChar(0xFEFF)) + u't');
    EXPECT_EQ(Utf16Text(swapped), QChar(0xFFFE) + QStringLiteral("admin"));
    EXPECT_EQ(Utf16Text(std::u16string(u"a\0b", 3)).size(), 3) << "a NUL inside a counted text stays";
    EXPECT_TRUE(Utf16Text(nullptr).isEmpty());
    EXPECT_TRUE(Utf16Text(nullptr, 4).isEmpty());
    EXPECT_TRUE(Utf16Text(std::u16string()).isEmpty());
}

TEST(Prompts, ScriptedAnswersAreReturnedInOrder)
{
    TestSupport::TScriptedPrompts prompts;
    // Both prompts have the same kind and buttons, so the answers can be told apart just by the
    // order they were queued in.
    prompts.Answer(mrYes);
    prompts.Answer(mrNo);
    EXPECT_EQ(ShowMessagePrompt(TMessageKind::mkConfirmation, QStringLiteral("Korvane"), QStringLiteral("Save?"),
                                pbYes | pbNo),
              mrYes);
    EXPECT_EQ(ShowMessagePrompt(TMessageKind::mkConfirmation, QStringLiteral("Korvane"), QStringLiteral("Exit?"),
                                pbYes | pbNo),
              mrNo);
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].Text, QStringLiteral("Exit?"));
}
} // namespace
