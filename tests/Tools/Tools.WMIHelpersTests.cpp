// The shared WMI helpers and the value tables of the server tools: CIM date-times, error texts, the
// typed getters and conversions, server names, key-pack types and licence thresholds.
#include "Common.DateTime.h"
#include "Tools.EnableDisableRDP.h"
#include "Tools.RDSLicensing.h"
#include "Tools.RDSProperties.h"
#include "Tools.WMI.Helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ToolsWMIHelpersTestsUnit
{
// Wraps the given properties in an object that can no longer be changed through the returned
// pointer, the form in which the property helper and the one-shot getters take it.
std::shared_ptr<const platform::WmiObject> Object(platform::WmiProperties properties)
{
    auto object = std::make_shared<platform::WmiObject>();
    object->Properties = std::move(properties);
    return object;
}

// A TDateTime counts days, so a day is 86,400,000 milliseconds. Rounding to whole milliseconds
// removes the noise of the binary fraction, and two times can then be compared for equality.
double Millis(TDateTime value)
{
    return std::round(value * 86400000.0);
}
} // namespace ToolsWMIHelpersTestsUnit

using namespace ToolsWMIHelpersTestsUnit;

TEST(WMIHelpers, ParsesCIMDateTimesAndIntervals)
{
    TCIMDateTime r;
    // A failed parse would make the checks that follow meaningless, hence ASSERT. The same result
    // variable is used for all the texts, so a parse must overwrite what the one before it left.
    ASSERT_TRUE(TryParseCIMDateTime(QStringLiteral("20240131143000.123456+060"), r));
    // The six fraction digits are microseconds, of which 123 whole milliseconds are kept. The
    // offset is handed over separately, in minutes.
    EXPECT_EQ(Millis(r.Value), Millis(EncodeDateTime(2024, 1, 31, 14, 30, 0, 123))); // not shifted by the offset
    EXPECT_EQ(r.UtcOffset, 60);
    EXPECT_FALSE(r.IsInterval);
    EXPECT_TRUE(r.IsValid);

    // Asterisks stand for a fraction that is not given and count as zero. The offset keeps its
    // sign: -300 is five hours behind UTC.
    ASSERT_TRUE(TryParseCIMDateTime(QStringLiteral("20240131143000.******-300"), r));
    EXPECT_EQ(Millis(r.Value), Millis(EncodeDateTime(2024, 1, 31, 14, 30, 0, 0)));
    EXPECT_EQ(r.UtcOffset, -300);

    // A colon in place of the offset's sign marks an interval. Its first eight digits are days,
    // followed by hours, minutes and seconds: 5 days and 10:15:00 give 5 + 10.25 / 24, about 5.427
    // days.
    ASSERT_TRUE(TryParseCIMDateTime(QStringLiteral("00000005101500.000000:000"), r));
    EXPECT_TRUE(r.IsInterval);
    EXPECT_NEAR(r.Value, 5 + 10.25 / 24, 1e-9);
    EXPECT_EQ(r.UtcOffset, 0);

    // Eight day digits that read like a date (10,101 days and more) are still an interval.
    ASSERT_TRUE(TryParseCIMDateTime(QStringLiteral("00011299000000.000000:000"), r));
    EXPECT_TRUE(r.IsInterval);
    EXPECT_NEAR(r.Value, 11299, 1e-9);
    // Twelve hours add half a day, so 10101 days become 10101.5. Read as a date, the same digits
    // would be 1 January 1010.
    ASSERT_TRUE(TryParseCIMDateTime(QStringLiteral("00010101120000.000000:000"), r));
    EXPECT_TRUE(r.IsInterval);
    EXPECT_NEAR(r.Value, 10101.5, 1e-9);

    // The first rows fail on form: empty, an offset one digit short, a letter among the seconds.
    // Then come values out of range: month 13, 31 February, and hour 24 both in a date and in an
    // interval.
    for (const char* bad : {"", "20240131143000.123456+06", "2024013114300a.123456+060", "20241331143000.123456+060",
                            "20240231143000.000000+000", "20240131243000.000000+000", "00000005241500.000000:000",
                            // a sign in a field: no such date or time
                            "-0010101000000.000000+000", "+0010101000000.000000+000", "2024-1-1143000.000000+000",
                            "202401011-3000.000000+000", "0000000-101500.000000:000"})
    {
        EXPECT_FALSE(TryParseCIMDateTime(QString::fromLatin1(bad), r)) << bad;
        // The variable comes into the loop holding a valid interval, so this also shows that a
        // failed parse clears the flag instead of leaving the old answer standing.
        EXPECT_FALSE(r.IsValid);
        EXPECT_EQ(CIMDateTimeToDateTime(QString::fromLatin1(bad)), 0.0) << bad;
    }
    // The getter for date-times answers 0.0 for a text it cannot parse and does not throw, unlike
    // GetInteger with a text that is no number.
    EXPECT_EQ(TWMIPropertyHelper::Create(Object({{u"When", std::u16string(u"20241331143000.123456+060")}}))
                  .GetDateTime(QStringLiteral("When")),
              0.0);
}

// A conversion that honours a byte order mark, as QString::fromUtf16 does, would drop a leading
// U+FEFF and swap the bytes of the text after U+FFFE. Both single strings and the elements of
// string arrays must keep these characters.
TEST(WMIHelpers, ATextStartingWithAByteOrderMarkCharacterIsReadAsItIs)
{
    const auto helper = TWMIPropertyHelper::Create(Object(
        {{u"Name", std::u16string(u"\uFFFEadmin")}, {u"Names", platform::WmiStringArray{u"\uFEFFa", u"\uFFFEb"}}}));
    EXPECT_EQ(helper.GetString(QStringLiteral("Name")), QChar(0xFFFE) + QStringLiteral("admin"));
    EXPECT_EQ(helper.GetValue(QStringLiteral("Names")).toStringList(),
              (QStringList{QChar(0xFEFF) + QStringLiteral("a"), QChar(0xFFFE) + QStringLiteral("b")}));
}

TEST(WMIHelpers, ErrorTextsAndTheErrorType)
{
    // The codes are written as unsigned hex and cast, because the functions take a signed 32-bit
    // number. The text prints them again as eight upper-case hex digits.
    EXPECT_EQ(WMIErrorText(int32_t(0x80041003)),
              QStringLiteral("80041003: The current user does not have permission to perform the action."));
    EXPECT_EQ(WMIErrorText(int32_t(0x8004100E)),
              QStringLiteral("8004100E: The namespace specified could not be found."));
    EXPECT_EQ(WMIErrorText(int32_t(0x80041021)),
              QStringLiteral("80041021: Reserved for future use: WBEM_E_INVALID_SYNTAX"));
    // A plain system error code goes through the same function and is padded with zeros to eight
    // digits.
    EXPECT_EQ(WMIErrorText(5), QStringLiteral("00000005: Access is denied."));

    // The message is put together from the operation, the error text and the target in square
    // brackets, while the parts stay readable on their own.
    const EWMIError error(int32_t(0x8004100E), QStringLiteral("SetRemoteControlLevel"), QStringLiteral("SRV01"));
    EXPECT_EQ(error.Message(),
              QStringLiteral("SetRemoteControlLevel: 8004100E: The namespace specified could not be found. [SRV01]"));
    EXPECT_EQ(error.ErrorCode(), int32_t(0x8004100E));
    EXPECT_EQ(error.Operation(), QStringLiteral("SetRemoteControlLevel"));
    EXPECT_EQ(error.Target(), QStringLiteral("SRV01"));
    // With CreateFmt the formatted text is the whole message: neither the operation nor the target
    // nor the code's text is added to it. The code is still kept for callers that test it.
    const EWMIError formatted = EWMIError::CreateFmt(7, QStringLiteral("Op"), QStringLiteral("T"),
                                                     QStringLiteral("%d of %s"), {3, QStringLiteral("x")});
    EXPECT_EQ(formatted.Message(), QStringLiteral("3 of x"));
    EXPECT_EQ(formatted.ErrorCode(), 7);

    EXPECT_NO_THROW(CheckWMIResult(0));
    try
    {
        // One is raised as an error as well, although an HRESULT of 1 would count as a success.
        // The result is compared with zero, not tested by its sign.
        CheckWMIResult(1);
        // Reached only when nothing was thrown; without it the test would pass silently in that
        // case.
        FAIL() << "no error raised";
    }
    catch (const EWMIError& e)
    {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_TRUE(e.Operation().isEmpty());
    }
    // Here the provider's own message comes first and the code follows in brackets with a 0x
    // prefix, the reverse of WMIErrorText.
    EXPECT_EQ(WMICallErrorText(EWMICallError(QStringLiteral("The RPC server is unavailable."), int32_t(0x800706BA))),
              QStringLiteral("The RPC server is unavailable. (0x800706BA)"));
}

TEST(WMIHelpers, GettersAnswerDefaultsAndConvert)
{
    // A helper made without an object acts like one whose properties are all missing: getters
    // answer the given default and TryGetValue reports false.
    const TWMIPropertyHelper none;
    EXPECT_EQ(none.GetInteger(QStringLiteral("X"), 7), 7);
    QVariant value;
    EXPECT_FALSE(none.TryGetValue(QStringLiteral("X"), value));

    const auto helper = TWMIPropertyHelper::Create(Object({{u"Null", platform::WmiValue()},
                                                           {u"Text", std::u16string(u"abc")},
                                                           {u"Max", uint64_t(4294967295u)},
                                                           {u"Big", uint64_t(0x1'0000'0005ull)},
                                                           {u"Digits", std::u16string(u" 42 ")},
                                                           {u"Negative", int64_t(-3)},
                                                           {u"Flag", true},
                                                           {u"List", platform::WmiStringArray{u"a", u"b"}}}));
    // A null value and a missing property both give the default. A value that is there but cannot
    // be converted throws, so bad data is not hidden behind the default.
    EXPECT_EQ(helper.GetInteger(QStringLiteral("Null"), 7), 7);
    EXPECT_EQ(helper.GetInteger(QStringLiteral("Missing"), 7), 7);
    EXPECT_THROW(helper.GetInteger(QStringLiteral("Text"), 7), EWMIVariantCastError);
    EXPECT_EQ(helper.GetCardinal(QStringLiteral("Max"), 0), 4294967295u);
    EXPECT_EQ(helper.GetCardinal(QStringLiteral("Big"), 0), 5u); // the low 32 bits
    // GetCardinal keeps the low 32 bits instead of checking the range: 0x100000005 becomes 5, and
    // -3 becomes 4294967296 - 3 = 4294967293.
    EXPECT_EQ(helper.GetCardinal(QStringLiteral("Negative"), 0), 4294967293u);
    // GetInteger does check the range. 4294967295 is above 2147483647 and throws, so the two
    // getters are not interchangeable for large values.
    EXPECT_THROW(helper.GetInteger(QStringLiteral("Max"), 0), EWMIVariantCastError);
    EXPECT_EQ(helper.GetInt64(QStringLiteral("Max"), 0), 4294967295ll);
    EXPECT_EQ(helper.GetInteger(QStringLiteral("Digits"), 0), 42);
    // True is -1 as a number, the value of a variant boolean with all bits set. Code that compares
    // a flag read this way with 1 would miss it.
    EXPECT_EQ(helper.GetInteger(QStringLiteral("Flag"), 0), -1);
    EXPECT_TRUE(helper.GetBoolean(QStringLiteral("Flag"), false));
    // Going the other way, a number other than zero counts as true, even a negative one.
    EXPECT_TRUE(helper.GetBoolean(QStringLiteral("Negative"), false));
    EXPECT_EQ(helper.GetString(QStringLiteral("Flag")), QStringLiteral("True"));
    EXPECT_EQ(helper.GetString(QStringLiteral("Null"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(helper.GetString(QStringLiteral("Max")), QStringLiteral("4294967295"));
    // TryGetValue tells the two empty cases apart: for a null property it reports true and hands
    // out a null value, for a missing one it reports false.
    EXPECT_TRUE(helper.TryGetValue(QStringLiteral("Null"), value));
    EXPECT_TRUE(VarIsNullOrEmpty(value));
    EXPECT_TRUE(VarIsArrayValue(helper.GetValue(QStringLiteral("List"))));
    EXPECT_FALSE(VarIsArrayValue(helper.GetValue(QStringLiteral("Text"))));
    EXPECT_EQ(helper.GetValue(QStringLiteral("List")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(GetWMIPropertyInt64(Object({{u"N", int64_t(-9)}}), QStringLiteral("N")), -9);
    EXPECT_EQ(GetWMIPropertyString(Object({}), QStringLiteral("N")), QString());
}

TEST(WMIHelpers, ServerNames)
{
    // An empty name is accepted, and so are 255 characters, but not 256. A colon is allowed only
    // as part of an IPv6 address: "fe80::1" passes, while "srv:1" and "g::1" fail. Letters outside
    // ASCII are valid.
    const struct
    {
        QString Name;
        bool Valid;
    } cases[] = {{QString(), true},
                 {QString(255, QLatin1Char('a')), true},
                 {QString(256, QLatin1Char('a')), false},
                 {QStringLiteral("srv:1"), false},
                 {QStringLiteral("my server"), false},
                 {QStringLiteral("a/b"), false},
                 {QStringLiteral("a\"b"), false},
                 {QStringLiteral("srv01.halden.corp"), true},
                 {QStringLiteral("127.10.1.1"), true},
                 {QStringLiteral("fe80::1"), true},
                 {QStringLiteral("2001:db8::17"), true},
                 {QStringLiteral("::1"), true},
                 {QStringLiteral("g::1"), false},
                 {QStringLiteral("Sérvér"), true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidServerName(c.Name), c.Valid) << c.Name.toStdString();
}

TEST(WMIHelpers, SettingConversionsAndTexts)
{
    EXPECT_EQ(IntToRemoteControlLevel(2), TRemoteControlLevel::rclFullControlNoPermission);
    EXPECT_EQ(IntToRemoteControlLevel(7), TRemoteControlLevel::rclUnknown); // never a definite setting
    EXPECT_EQ(IntToRemoteControlLevel(-1), TRemoteControlLevel::rclUnknown);
    EXPECT_EQ(RemoteControlLevelToString(TRemoteControlLevel::rclUnknown), QStringLiteral("Unknown"));
    EXPECT_EQ(RemoteControlLevelToString(TRemoteControlLevel::rclViewOnlyWithPermission),
              QStringLiteral("ViewOnlyWithPermission"));
    // Unlike the remote control level, these conversions answer a number they do not know with a
    // usable setting.
    EXPECT_EQ(IntToSecurityLayer(5), TSecurityLayer::slNegotiate);
    EXPECT_EQ(IntToEncryptionLevel(0), TEncryptionLevel::elClientCompatible);
    EXPECT_EQ(IntToColorDepth(9), TRDSColorDepth::rcd32Bit);
    EXPECT_EQ(SecurityLayerToText(2), QStringLiteral("SSL (TLS 1.0)"));
    // The text function has its own rule: 0 reads as Unknown although IntToEncryptionLevel turns
    // the same 0 into client compatible. A caller that wants to show an unknown value must pass
    // the raw number.
    EXPECT_EQ(EncryptionLevelToText(0), QStringLiteral("Unknown"));
    EXPECT_EQ(ColorDepthToText(4), QStringLiteral("24-bit (True Color)"));

    EXPECT_EQ(KeyPackTypeFromInt(9), TKeyPackType::kptUnknown);
    EXPECT_EQ(KeyPackTypeToText(KeyPackTypeFromInt(6)), QStringLiteral("Built-in"));
    // The status follows the share of licences still available. Both ends of the warning range
    // belong to it: 21 of 100 is fine, 20 and 5 warn, 4 is critical. A pack with no licences at
    // all is critical, and its zero total must not be divided by.
    const struct
    {
        uint32_t Total, Available;
        TLicenseStatus Status;
    } packs[] = {{100, 21, TLicenseStatus::lsOK},
                 {100, 20, TLicenseStatus::lsWarning},
                 {100, 5, TLicenseStatus::lsWarning},
                 {100, 4, TLicenseStatus::lsCritical},
                 {0, 0, TLicenseStatus::lsCritical}};
    for (const auto& p : packs)
    {
        TLicenseKeyPack pack;
        pack.TotalLicenses = p.Total;
        pack.AvailableLicenses = p.Available;
        EXPECT_EQ(pack.GetStatus(), p.Status) << p.Total << "/" << p.Available;
    }
    EXPECT_EQ(LicenseStatusImageName(TLicenseStatus::lsCritical), QStringLiteral("error"));

    TLicenseServerInfo info;
    info.KeyPacks.resize(2);
    info.KeyPacks[0].TotalLicenses = 100;
    info.KeyPacks[0].IssuedLicenses = 10;
    info.KeyPacks[0].AvailableLicenses = 90;
    info.KeyPacks[1].TotalLicenses = 50;
    info.KeyPacks[1].IssuedLicenses = 50;
    // A stale total, set to show that CalculateTotals starts afresh and does not add to what is
    // there. The packs give 100 + 50 = 150, not 1149.
    info.TotalLicenses = 999;
    info.CalculateTotals();
    EXPECT_EQ(info.TotalLicenses, 150u);
    EXPECT_EQ(info.TotalIssued, 60u);
    EXPECT_EQ(info.TotalAvailable, 90u);
    // The second pack has all 50 licences issued and none available, so it is critical even though
    // the server as a whole still has 90.
    EXPECT_EQ(info.KeyPacks[1].GetStatus(), TLicenseStatus::lsCritical);

    EXPECT_EQ(TRDPStatus::CreateSuccess(true, false).ToString(), QStringLiteral("Enabled=True, NLA=False"));
    EXPECT_EQ(TRDPStatus::CreateError(QStringLiteral("x")).ToString(), QStringLiteral("Unavailable: x"));
    // The first argument is the number of sessions found, the second the number logged off: 3 - 2
    // leaves the one named in the message. A partial failure does not count as success, even
    // though the result came from CreateSuccess.
    const TLogOffResult partly = TLogOffResult::CreateSuccess(3, 2);
    EXPECT_EQ(partly.ErrorMessage, QStringLiteral("Couldn't log off 1 of 3 sessions"));
    EXPECT_TRUE(partly.HasPartialFailure());
    EXPECT_FALSE(partly.IsSuccess());
    // With no sessions to log off nothing failed, so it is a success, but not a full one. Callers
    // must choose which of the two they mean.
    const TLogOffResult none = TLogOffResult::CreateSuccess(0, 0);
    EXPECT_TRUE(none.IsSuccess());
    EXPECT_FALSE(none.IsFullSuccess());
}
