/*
 * Checks the text helpers behind the computer list: building a caption from name and description,
 * judging item names, turning the connect-as setting into text and back, and ordering names and
 * addresses. The tests are plain calls without a fixture or shared state, so their order does not
 * matter. The ordering tests go from parts to whole: first what counts as an address, then how
 * plain names compare, then the two rules combined in one comparison.
 */
#include <gtest/gtest.h>

#include "ComputerList.Types.h"
#include "ComputerList.Utils.h"

namespace
{
// Reduces a comparison result to -1, 0 or 1, so the tables can state an order without fixing its
// size; a difference of -2 becomes -1.
int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(ComputerListCaption, FollowsTheStyleOnlyWhenNameAndDescriptionDiffer)
{
    const QString srv = QStringLiteral("srv1"), mail = QStringLiteral("Mail");
    for (const TCaptionStyle style : {TCaptionStyle::csNameDescription, TCaptionStyle::csDescriptionName,
                                      TCaptionStyle::csName, TCaptionStyle::csDescription})
    {
        // A missing part makes the style irrelevant: even the description-only style falls back to
        // the name, so a caption is not left empty while one of the two has text.
        EXPECT_EQ(FormatCaption(srv, QString(), style), srv);
        EXPECT_EQ(FormatCaption(QString(), mail, style), mail);
        EXPECT_EQ(FormatCaption(QStringLiteral("a"), QStringLiteral("a"), style), QStringLiteral("a"));
    }
    EXPECT_EQ(FormatCaption(srv, mail, TCaptionStyle::csNameDescription), QStringLiteral("srv1 (Mail)"));
    EXPECT_EQ(FormatCaption(srv, mail, TCaptionStyle::csDescriptionName), QStringLiteral("Mail (srv1)"));
    EXPECT_EQ(FormatCaption(srv, mail, TCaptionStyle::csName), srv);
    EXPECT_EQ(FormatCaption(srv, mail, TCaptionStyle::csDescription), mail);
    // The two texts are compared with case, so "A" and "a" count as different and both are shown.
    EXPECT_EQ(FormatCaption(QStringLiteral("A"), QStringLiteral("a"), TCaptionStyle::csNameDescription),
              QStringLiteral("A (a)"));
}

TEST(ComputerListNames, ItemNameRule)
{
    EXPECT_TRUE(IsValidItemName(QString(255, u'a'), false));
    EXPECT_FALSE(IsValidItemName(QString(256, u'a'), false));
    EXPECT_TRUE(IsValidItemName(u"  " + QString(255, u'a') + u"\t", false)); // judged after trimming
    EXPECT_TRUE(IsValidItemName(QStringLiteral("Site \u00e9-01"), false));
    // The reserved character sits between "srv" and "1", where trimming cannot remove it.
    for (const QChar reserved : QStringLiteral("\"*/:<>?\\|"))
        EXPECT_FALSE(IsValidItemName(QStringLiteral("srv") + reserved + u'1', false)) << int(reserved.unicode());
    // Colons are reserved, so an IPv6 literal cannot be an item name.
    EXPECT_FALSE(IsValidItemName(QStringLiteral("fe80::1"), false));
    // The second argument decides whether a name that is blank after trimming passes.
    EXPECT_TRUE(IsValidItemName(QStringLiteral("  \t"), true));
    EXPECT_FALSE(IsValidItemName(QStringLiteral("  \t"), false));
}

TEST(ComputerListNames, ConnectAsTexts)
{
    EXPECT_EQ(ConnectAsToText(TUserConnectAs::Prompt), QStringLiteral("Prompt"));
    EXPECT_EQ(ConnectAsToText(TUserConnectAs::Specified), QStringLiteral("Specified"));
    // A value outside the enumeration gets a text of its own, but reading "Unknown" back gives
    // Inherited, so such a value does not survive the round trip.
    EXPECT_EQ(ConnectAsToText(TUserConnectAs(7)), QStringLiteral("Unknown"));
    EXPECT_EQ(TextToConnectAs(QStringLiteral("cURRENT")), TUserConnectAs::Current);
    EXPECT_EQ(TextToConnectAs(QStringLiteral("prompt")), TUserConnectAs::Prompt);
    EXPECT_EQ(TextToConnectAs(QStringLiteral("Unknown")), TUserConnectAs::Inherited);
}

TEST(ComputerListOrder, StrictAddressesAsInetPton)
{
    // Starts at a value no case expects, so the checks prove that the call wrote its output, on
    // failure too.
    uint32_t value = 1;
    EXPECT_TRUE(TryStrToIPv4(u" 10.0.1.1\t", value));
    // The first part lands in the highest byte, so comparing two values as numbers orders the
    // addresses.
    EXPECT_EQ(value, 0x0A000101u);
    // Leading zeros, hex, short forms and out-of-range parts are names, not addresses.
    for (const char16_t* text : {u"010.0.0.1", u"10.0.0.01", u"0x0A.0.0.1", u"10.1", u"10.0.0.256", u"srv"})
    {
        value = 1;
        EXPECT_FALSE(TryStrToIPv4(text, value)) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(value, 0u);
    }
}

TEST(ComputerListOrder, NaturalOrder)
{
    struct TCase
    {
        const char16_t* A;
        const char16_t* B;
        int Expected;
    };
    // Digit runs compare by value: srv2 comes before srv10, and a01b equals a1b. The pair ending
    // in 807 and 806 sits at the top of the signed 64-bit range and must still differ by its last
    // digit.
    const TCase cases[] = {
        {u"srv2", u"srv10", -1},
        {u"SRV2", u"srv2", 0},
        {u"srv", u"srv1", -1},
        {u"a01b", u"a1b", 0},
        {u"x1234567890123456789012345", u"x0", 0}, // a run that does not fit 64 bits counts 0
        {u"x9223372036854775807", u"x9223372036854775806", 1},
        {u"a_", u"aZ", 1},         // letters compare upper-cased: '_' (95) > 'Z' (90)
        {u"\u00e9", u"\u00c9", 1}, // no folding beyond ASCII
        {u"srv10b", u"srv10a", 1},
        {u"", u"", 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Sign(NaturalCompareText(c.A, c.B)), c.Expected)
            << QString::fromUtf16(c.A).toStdString() << " vs " << QString::fromUtf16(c.B).toStdString();
    // 66 - 68 gives -2, a size that Sign would hide.
    EXPECT_EQ(NaturalCompareText(u"ab", u"aD"), u'B' - u'D'); // the difference of the folded codes
}

TEST(ComputerListOrder, AddressesFirstThenNaturalNames)
{
    struct TCase
    {
        const char16_t* A;
        const char16_t* B;
        int Expected;
    };
    // Address against name is listed in both directions, since a sort needs the swapped call to
    // give the opposite sign.
    const TCase cases[] = {
        {u"10.0.0.2", u"10.0.1.1", -1}, {u"9.255.255.255", u"10.0.0.0", -1},
        {u"192.168.1.9", u"srv", -1},   {u"srv", u"192.168.1.9", 1},
        {u"srv9", u"srv10", -1},        {u" 10.0.0.5", u"10.0.0.5", 0},
        {u"010.0.0.5", u"9.0.0.1", 1}, // a leading zero makes it a name, and names follow addresses
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Sign(CompareComputerNames(c.A, c.B)), c.Expected)
            << QString::fromUtf16(c.A).toStdString() << " vs " << QString::fromUtf16(c.B).toStdString();
}
} // namespace
