/*
 * Checks the plain data side of the event log without any log: failure texts, record lists and who
 * frees their records, conversion of rendered values, local times and query parameters. The inputs
 * are built in place and each result is compared at once. Two things outlive a test, the counter
 * of freed records and the process's time zone, so the tests using them reset or restore them
 * themselves.
 */
#include <gtest/gtest.h>

#include "Common.Exception.h"
#include "EventLog.Constants.h"
#include "EventLog.Types.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using platform::EvtVariant;
using platform::EvtVariantType;

namespace
{
TEST(EventLogConstants, FailureReasonTextCarriesTheCode)
{
    // A known code gives its sentence with the code behind it. Codes without a sentence, 0 among
    // them, fall back to the number, padded to eight hex digits.
    EXPECT_EQ(FailureReasonText(0xC0000234), QStringLiteral("User logon with account locked. (0xC0000234)"));
    EXPECT_EQ(FailureReasonText(0), QStringLiteral("Error Code: 0x00000000"));
    EXPECT_EQ(FailureReasonText(1), QStringLiteral("Error Code: 0x00000001"));

    TEventDataFailedLogon record;
    record.Status = 0xC000006D;
    record.SubStatus = 0xC000006A;
    // The sub-status decides as long as it is not zero; with zero the description falls back to
    // the status.
    EXPECT_EQ(record.GetErrorDescription(), FailureReasonText(0xC000006A));
    record.SubStatus = 0;
    EXPECT_EQ(record.GetErrorDescription(), FailureReasonText(0xC000006D));
    // ToString prints the stored numbers and looks up no text, so a code without a sentence shows
    // like the others.
    record.SubStatus = 0x1234ABCD;
    EXPECT_EQ(record.ToString(), QStringLiteral("FailedLogon[EventID=0, User=, Computer=, Address=, Status=0xC000006D, "
                                                "SubStatus=0x1234ABCD, RecordID=0]"));
}

// Counts the records freed, to show who owns them.
int FreedRecords = 0;
struct TCountedRecord : TEventDataUserActivity
{
    // The base destructor is virtual, so deleting through a base pointer also lands here and is
    // counted.
    ~TCountedRecord() override { ++FreedRecords; }
};

TEST(EventLogTypes, TypedListsOwnTheirRecordsTheBaseListDoesNot)
{
    // The counter is global, and the kept records add three more to it when this test ends, so a
    // repeated run needs the reset.
    FreedRecords = 0;
    // These records live on the stack; a list that deleted them would corrupt memory.
    TCountedRecord kept[3];
    {
        TEventDataList view;
        for (auto& record : kept)
            view.Add(&record);
        // A null record is not added, which keeps the count at 3. The cast gives the null the raw
        // pointer type.
        view.Add(static_cast<TEventDataBase*>(nullptr));
        EXPECT_EQ(view.Count(), 3);
        // Valid indexes run from 0 to 2, so the count itself is already outside.
        EXPECT_THROW(view.GetItem(3), EArgumentOutOfRangeException);
        EXPECT_THROW(view.GetItem(-1), EArgumentOutOfRangeException);
    }
    EXPECT_EQ(FreedRecords, 0);
    {
        TUserActivityDataList owned;
        // The list takes over the raw pointer, and the test must not delete it.
        for (int i = 0; i < 3; ++i)
            owned.Add(new TCountedRecord);
        EXPECT_NE(owned.GetTypedItem(2), nullptr);
    }
    // The list has gone out of scope by now and freed each of its records once.
    EXPECT_EQ(FreedRecords, 3);
}

TEST(EventLogTypes, RecordBasics)
{
    TEventDataUserActivity record;
    // A fresh record is not valid yet; it becomes so once the fields below are filled.
    EXPECT_FALSE(record.IsValid());
    record.EventID = 21;
    record.EventRecordID = 1;
    record.User = QStringLiteral("CORP\\anna");
    record.SessionID = 4;
    EXPECT_TRUE(record.IsValid());
    // Fields left empty still appear with their names, so the line has the same shape for every
    // record.
    EXPECT_EQ(
        record.ToString(),
        QStringLiteral("UserActivity[EventID=21, User=CORP\\anna, SessionID=4, Computer=, Address=, RecordID=1]"));
    EXPECT_EQ(record.GetTimeCreatedAsDateTime(), 0.0) << "a zero file time is the zero date";
    record.Clear();
    EXPECT_FALSE(record.IsValid());
    EXPECT_TRUE(record.User.isEmpty());
}

// Rendered values are read by their type. Before, a value was read as the field's width whatever it
// held: a session id rendered as text (or missing) came out as the bits of a text pointer.
TEST(EventLogTypes, RenderedValuesAreReadByTheirType)
{
    // Bits is the width of the field that takes the number. What does not fit gives 0 instead of
    // being cut: 70000 in 16 bits would otherwise become 4464, and 4294967296 is one more than 32
    // bits hold. Spaces round a number are ignored for the number but kept in the text, and a
    // negative number gives 0 but keeps its text.
    struct Case
    {
        EvtVariant Value;
        int Bits;
        uint64_t Number;
        QString Text;
    } cases[] = {
        {EvtVariant::Null(), 32, 0, {}},
        {EvtVariant::String(u"5"), 32, 5, QStringLiteral("5")},
        {EvtVariant::String(u" 12 "), 32, 12, QStringLiteral(" 12 ")},
        {EvtVariant::String(u"0xc000006d"), 32, 0xC000006D, QStringLiteral("0xc000006d")},
        {EvtVariant::String(u"abc"), 32, 0, QStringLiteral("abc")},
        {EvtVariant::String(u"4294967296"), 32, 0, QStringLiteral("4294967296")},
        {EvtVariant::String(u"-"), 32, 0, QStringLiteral("-")},
        {EvtVariant::Number(EvtVariantType::UInt32, 7), 32, 7, QStringLiteral("7")},
        {EvtVariant::Number(EvtVariantType::HexInt32, 0xC000006A), 32, 0xC000006A, QStringLiteral("0xc000006a")},
        {EvtVariant::Number(EvtVariantType::UInt64, 70000), 16, 0, QStringLiteral("70000")},
        {EvtVariant::Number(EvtVariantType::Int32, uint64_t(int64_t(-1))), 32, 0, QStringLiteral("-1")},
        {EvtVariant::Number(EvtVariantType::Guid, 3), 32, 0, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EventValueToUInt(c.Value, c.Bits), c.Number) << c.Text.toStdString();
        EXPECT_EQ(EventValueToText(c.Value), c.Text);
    }
    // The length is given because the text has a zero inside; without it the string would end
    // there already and prove nothing. The conversion stops at that zero.
    EXPECT_EQ(EventValueToText(EvtVariant::String(std::u16string(u"ab\0cd", 5))), QStringLiteral("ab"));
}

// Event times take the zone's offset at the event's own moment. Before, the offset in force now was
// applied to every event, so events from before a clock change came out an hour off.
TEST(EventLogTypes, EventTimesUseTheRulesAtTheEventsTime)
{
    // TZ belongs to the whole process, so it is saved for the tests that follow.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C runtime take up the changed variable.
    tzset();
    // 2024-03-31 00:30 UTC is 01:30 winter time; 01:30 UTC is 03:30 summer time.
    const QDateTime before(QDate(2024, 3, 31), QTime(0, 30), Qt::UTC);
    // One hour after the first moment in UTC, but two hours later on the local clock, as the
    // change lies between them.
    const QDateTime after(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    const TDateTime localBefore = FileTimeToDateTimeLocal(TFileTime::FromValue(QDateTimeToFileTime(before)));
    const TDateTime localAfter = FileTimeToDateTimeLocal(TFileTime::FromValue(QDateTimeToFileTime(after)));
    // A null value means the variable was not set; it is then removed instead of being set to an
    // empty text.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
    // Both results were computed while the test's zone was in force, so restoring the old zone
    // first does not change them.
    EXPECT_DOUBLE_EQ(localBefore, EncodeDateTime(2024, 3, 31, 1, 30));
    EXPECT_DOUBLE_EQ(localAfter, EncodeDateTime(2024, 3, 31, 3, 30));
}

TEST(EventLogTypes, QueryParams)
{
    TEventLogQueryParams params;
    EXPECT_FALSE(params.IsValid());
    params.ChannelPath = QStringLiteral("Security");
    params.QueryAll = QStringLiteral("*");
    // A begin alone is enough for a time range; the end stays 0, which shows as 3600-0.
    params.TimeRangeBegin = 3600;
    EXPECT_TRUE(params.IsValid());
    EXPECT_TRUE(params.HasTimeRange());
    EXPECT_EQ(params.ToString(), QStringLiteral("QueryParams[Server=, User=, Channel=Security, TimeRange=3600-0]"));
    params.Clear();
    EXPECT_FALSE(params.HasTimeRange());
    EXPECT_TRUE(params.ChannelPath.isEmpty());
}
} // namespace
