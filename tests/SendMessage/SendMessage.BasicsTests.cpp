/*
 * Checks the parts of message sending that need no window: type and time unit conversions,
 * variable replacement, the one-line form of a message text and the storing of options. Most cases
 * go both ways, so a value that is written must read back the same. The variable parser is called
 * through static methods, so its registered names and cache outlive a test, and the test that
 * changes them has to put them back.
 */
#include "SendMessage.Options.h"
#include "SendMessage.TimeConverter.h"
#include "SendMessage.Types.h"
#include "SendMessage.VariableParser.h"
#include "SendMessageTextOutput.h"
#include "Settings.Storage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MessageTypes, NamesStylesAndConversions)
{
    EXPECT_EQ(MsgTypeToString(TMsgType::msgtWarning), QStringLiteral("Warning"));
    EXPECT_EQ(MsgTypeToMessageBoxStyle(TMsgType::msgtInfo), 0x40u);
    EXPECT_EQ(MsgTypeToMessageBoxStyle(TMsgType::msgtError), 0x10u);
    EXPECT_EQ(MsgTypeImageName(TMsgType::msgtError), QStringLiteral("error"));
    EXPECT_EQ(MsgTypeFromInteger(2), TMsgType::msgtWarning);
    // Numbers outside the known types, on either side, give msgtNone rather than an error; an
    // unknown name such as "Critical" does the same.
    EXPECT_EQ(MsgTypeFromInteger(7), TMsgType::msgtNone);
    EXPECT_EQ(MsgTypeFromInteger(-1), TMsgType::msgtNone);
    EXPECT_EQ(MsgTypeFromString(QStringLiteral("WARNING")), TMsgType::msgtWarning);
    EXPECT_EQ(MsgTypeFromString(QStringLiteral("Critical")), TMsgType::msgtNone);
}

TEST(MessageTimeUnits, LargestExactUnit)
{
    struct TCase
    {
        int32_t Seconds;
        int32_t Value;
        TTimeUnit Unit;
    };
    // The unit is the largest that divides the time without a remainder: 90 s is no whole minute
    // and stays in seconds, 5400 s is 1.5 hours and so becomes 90 minutes, 86400 s becomes 24
    // hours because hours are the largest unit. Zero stays in seconds.
    for (const TCase& c : {TCase{0, 0, TTimeUnit::tuSeconds}, TCase{90, 90, TTimeUnit::tuSeconds},
                           TCase{120, 2, TTimeUnit::tuMinutes}, TCase{5400, 90, TTimeUnit::tuMinutes},
                           TCase{3600, 1, TTimeUnit::tuHours}, TCase{86400, 24, TTimeUnit::tuHours}})
    {
        // No case expects -1, so a conversion that leaves the output untouched fails.
        int32_t value = -1;
        TTimeUnit unit = TTimeUnit::tuHours;
        TTimeConverter::FromSeconds(c.Seconds, value, unit);
        EXPECT_EQ(value, c.Value) << c.Seconds;
        EXPECT_EQ(unit, c.Unit) << c.Seconds;
        EXPECT_EQ(TTimeConverter::ToSeconds(value, unit), c.Seconds);
    }
    EXPECT_EQ(TTimeConverter::IndexToTimeUnit(-1), TTimeUnit::tuSeconds);
    // Valid indexes end at 2; one past the end falls back to seconds, as -1 does.
    EXPECT_EQ(TTimeConverter::IndexToTimeUnit(3), TTimeUnit::tuSeconds);
    EXPECT_EQ(TTimeConverter::IndexToTimeUnit(2), TTimeUnit::tuHours);
}

TEST(MessageVariables, ReplacesRegisteredNamesIgnoringCaseAndCaches)
{
    // The providers below capture these counters by reference, so they must be replaced before the
    // test returns.
    int computerCalls = 0;
    int clockCalls = 0;
    TMessageVariableParser::RegisterVariable(
        QStringLiteral("%computer_name%"),
        [&]
        {
            ++computerCalls;
            return QStringLiteral("ADMIN-PC");
        },
        true);
    TMessageVariableParser::RegisterVariable(
        QStringLiteral("%time%"), [&] { return QStringLiteral("T%1").arg(++clockCalls); }, false);
    // Shares its beginning with %time%, so a match on the prefix alone would garble the text
    // parsed below.
    TMessageVariableParser::RegisterVariable(
        QStringLiteral("%time_now%"), [] { return QStringLiteral("NOW"); }, false);

    // The unregistered %user% stays as typed. The clock provider is not cached: it gives T1 here
    // and T2 in the next call.
    EXPECT_EQ(TMessageVariableParser::ParseVariables(QStringLiteral("%COMPUTER_NAME% at %time_now% / %time% / %user%")),
              QStringLiteral("ADMIN-PC at NOW / T1 / %user%"));
    EXPECT_EQ(TMessageVariableParser::ParseVariables(QStringLiteral("%computer_name% %time%")),
              QStringLiteral("ADMIN-PC T2"));
    EXPECT_EQ(computerCalls, 1); // cached after the first use
    EXPECT_FALSE(TMessageVariableParser::IsVariableCacheable(QStringLiteral("%TIME%")));

    // A rejected registration, with an empty name or a null provider, must leave the count
    // unchanged.
    const int count = TMessageVariableParser::GetVariableCount();
    EXPECT_THROW(TMessageVariableParser::RegisterVariable(
                     QString(), [] { return QString(); }, true),
                 Exception);
    EXPECT_THROW(TMessageVariableParser::RegisterVariable(QStringLiteral("%x%"), nullptr, true), Exception);
    EXPECT_EQ(TMessageVariableParser::GetVariableCount(), count);

    // Switching the cache off also empties it, so the next parse asks the computer name provider a
    // second time.
    TMessageVariableParser::SetCacheEnabled(false);
    EXPECT_EQ(TMessageVariableParser::GetCachedCount(), 0);
    TMessageVariableParser::ParseVariables(QStringLiteral("%computer_name%"));
    EXPECT_EQ(computerCalls, 2);
    TMessageVariableParser::SetCacheEnabled(true);
    TMessageVariableParser::InitializeVariables(); // the built-in providers back for the other tests
    EXPECT_FALSE(TMessageVariableParser::ParseVariables(QStringLiteral("%user_name%")).contains(u'%'));
}

TEST(MessageDefaults, DelimitedTextRoundTrips)
{
    struct TCase
    {
        QStringList Lines;
        QString Stored;
    };
    // Blanks, tabs, commas and quotes force an item into quotes, and a quote inside is doubled. A
    // single empty line is stored as a pair of quotes to tell it from an empty list, while an
    // empty item among others is just nothing between or after the commas.
    for (const TCase& c : {TCase{{"Hello world", "Bye"}, "\"Hello world\",Bye"}, TCase{{""}, "\"\""}, TCase{{}, ""},
                           TCase{{"a", "", "b"}, "a,,b"}, TCase{{"say \"hi\"", "x,y"}, "\"say \"\"hi\"\"\",\"x,y\""},
                           TCase{{"tab\there", "end", ""}, "\"tab\there\",end,"}})
    {
        EXPECT_EQ(LinesToDelimitedText(c.Lines), c.Stored);
        EXPECT_EQ(DelimitedTextToLines(c.Stored), c.Lines) << c.Stored.toStdString();
    }
    // Unquoted blanks separate items when reading.
    EXPECT_EQ(DelimitedTextToLines(QStringLiteral(" a b ,c")), (QStringList{"a", "b", "c"}));
}

TEST(MessageDefaults, StoredInSectionDefaults)
{
    QTemporaryDir dir;
    TIniSettingsStorage storage(dir.filePath(QStringLiteral("options.ini")));
    TSendMessageOptions options;
    options.Title = QStringLiteral("Maintenance");
    options.Text = LinesToDelimitedText({QStringLiteral("Hello world"), QStringLiteral("Bye")});
    options.MessageType = TMsgType::msgtError;
    options.Timeout = 90;
    options.SaveToStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(storage.ReadString(QStringLiteral("Defaults"), QStringLiteral("DefSendMessageText"), QString()),
              QStringLiteral("\"Hello world\",Bye"));

    TSendMessageOptions loaded;
    loaded.LoadFromStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(loaded.Title, options.Title);
    EXPECT_EQ(DelimitedTextToLines(loaded.Text), (QStringList{"Hello world", "Bye"}));
    EXPECT_EQ(loaded.MessageType, TMsgType::msgtError);
    EXPECT_EQ(loaded.Timeout, 90);

    // The 9 is written past the options class, as a damaged file might hold it; loading turns it
    // into msgtNone and does not keep the msgtError loaded before.
    storage.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefSendMessageType"), 9);
    loaded.LoadFromStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(loaded.MessageType, TMsgType::msgtNone);
}
