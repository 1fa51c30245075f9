/*
 * Pins down how the IPv4 helpers read text, and above all where they differ: IsValidIPv4 accepts
 * hex and signs, TryParseIPv4 takes plain decimal alone, and ParseIPv4Loose lets bad octets
 * through. The remaining tests cover numeric conversion, IPv6 literals and subnet ranges. They
 * work on text and numbers and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "NetworkUtils.Winsock.h"

namespace
{
// An octet may carry a sign and a $ or 0x prefix as long as its value lies in 0 to 255:
// "+1.-0.0X1f.$ff" reads as 1, 0, 31, 255, while $100 is 256 and fails. A prefix without digits,
// blanks at either end and a number too large for an integer fail too.
TEST(IPv4Text, ValidityFollowsTheProgramsIntegerSyntax)
{
    struct TCase
    {
        const char* Text;
        bool Valid;
    };
    const TCase cases[] = {
        {"10.0.0.256", false},     {"10.0.0", false},       {"10..0.1", false},       {"", false},
        {"1.2.3.4.5", false},      {"a.b.c.d", false},      {"1.2.3.4 ", false},      {"0.0.0.0", true},
        {"255.255.255.255", true}, {"$C0.0xA8.1.10", true}, {"+1.-0.0X1f.$ff", true}, {"10.0.0.-1", false},
        {"10.0.0.$100", false},    {"10.0.0.0x", false},    {" 10.0.0.1", false},     {"10.0.0.99999999999", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsValidIPv4(QString::fromUtf8(c.Text)), c.Valid) << c.Text;
}

TEST(IPv4Text, CardinalConversionsRoundTrip)
{
    EXPECT_EQ(IPv4ToCardinal(QStringLiteral("192.168.1.10")), 3232235786u);
    EXPECT_EQ(CardinalToIPv4(3232235786u), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(IPv4ToCardinal(QStringLiteral("$C0.0xA8.1.10")), 0xC0A8010Au);
    EXPECT_EQ(IPv4ToCardinal(QStringLiteral("10.0.0.256")), 0u);
    EXPECT_EQ(CardinalToIPv4(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
    // A socket address holds the first octet in its lowest byte.
    EXPECT_EQ(InAddrToText(0x0A01A8C0u), QStringLiteral("192.168.1.10"));
}

TEST(IPv4Text, StrictParsingIsDottedDecimalOnly)
{
    // A non-zero start value, set again for each bad text, proves that a failure writes 0 and does
    // not leave the old number.
    uint32_t value = 123;
    EXPECT_TRUE(TryParseIPv4(u"\t 192.168.1.10 \r\n", value));
    EXPECT_EQ(value, 0xC0A8010Au);
    for (const char16_t* text : {u"192.168.01.10", u"0xC0.168.1.10", u"10.0.0", u"", u"  ", u"1.2.3.256"})
    {
        value = 123;
        EXPECT_FALSE(TryParseIPv4(text, value)) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(value, 0u);
    }
    EXPECT_FALSE(TryParseIPv4(QStringView(u"1.2.3.4\0junk", 12), value)); // an embedded NUL ends nothing early
}

TEST(IPv4Text, LooseParsingHasNoRangeCheck)
{
    EXPECT_EQ(ParseIPv4Loose(QStringLiteral("255.255.255.0")), 0xFFFFFF00u);
    EXPECT_EQ(ParseIPv4Loose(QStringLiteral("10.x.0.1")), 0x0A000001u);
    EXPECT_EQ(ParseIPv4Loose(QStringLiteral("1.256.0.0")), 0x01000000u | (256u << 16));
    // Unlike a bad octet, which counts as 0 in its place, a wrong number of parts makes the whole
    // result 0.
    EXPECT_EQ(ParseIPv4Loose(QStringLiteral("1.2.3")), 0u);
}

TEST(IPAddressText, AcceptsIPv6LiteralsOnlyThroughNumericLookup)
{
    EXPECT_TRUE(IsIPAddress(QStringLiteral("::1")));
    EXPECT_TRUE(IsIPAddress(QStringLiteral("fe80::1:2")));
    EXPECT_TRUE(IsIPAddress(QStringLiteral("10.0.0.1")));
    // A colon is not enough to count as IPv6.
    EXPECT_FALSE(IsIPAddress(QStringLiteral("host:1")));
    EXPECT_FALSE(IsIPAddress(QStringLiteral("server1")));
    EXPECT_FALSE(IsIPv6Literal(QString()));
    EXPECT_FALSE(IsIPv6Literal(QStringLiteral("10.0.0.1")));
}

TEST(SubnetRange, GivesFirstAndLastHost)
{
    QString first = QStringLiteral("x"), last = QStringLiteral("y");
    ASSERT_TRUE(GetSubnetHostRange(QStringLiteral("192.168.1.77"), QStringLiteral("255.255.255.0"), first, last));
    EXPECT_EQ(first, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(last, QStringLiteral("192.168.1.254"));

    ASSERT_TRUE(GetSubnetHostRange(QStringLiteral("10.20.30.40"), QStringLiteral("255.255.0.0"), first, last));
    EXPECT_EQ(first, QStringLiteral("10.20.0.1"));
    EXPECT_EQ(last, QStringLiteral("10.20.255.254"));

    // No special case for /32: the first host lies above the last.
    ASSERT_TRUE(GetSubnetHostRange(QStringLiteral("10.0.0.5"), QStringLiteral("255.255.255.255"), first, last));
    EXPECT_EQ(first, QStringLiteral("10.0.0.6"));
    EXPECT_EQ(last, QStringLiteral("10.0.0.4"));

    EXPECT_FALSE(GetSubnetHostRange(QStringLiteral("10.0.0.300"), QStringLiteral("255.0.0.0"), first, last));
    // Both still held the previous range, so this shows that a failure clears them.
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(last.isEmpty());
}

TEST(SubnetRange, FormatsTheLowerAddressFirst)
{
    EXPECT_EQ(FormatIPRange(QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.2")),
              QStringLiteral("10.0.0.2-10.0.0.9"));
    EXPECT_EQ(FormatIPRange(QStringLiteral("9.0.0.1"), QStringLiteral("10.0.0.0")), QStringLiteral("9.0.0.1-10.0.0.0"));
    // Text that is no address is kept as it is and sorts first, as a value of 0 would.
    EXPECT_EQ(FormatIPRange(QStringLiteral("10.0.0.1"), QStringLiteral("bad")), QStringLiteral("bad-10.0.0.1"));
}
} // namespace
