/*
 * Checks the conversions behind the session, client and process views, and the records that use
 * them. The helper tests feed literals or tables of input and expected text straight to a
 * function. The record tests fill a platform structure, hand it to Create or an Update method and
 * compare the resulting fields, often updating one record several times so that leftovers from an
 * earlier call would show. Process records also depend on process-wide state: the clock, the time
 * source, the installed farm and the SID cache. A fixture swaps these in before each such test and
 * puts them back afterwards.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "Platform.Errors.h"
#include "WTS.Types.h"
#include "WTS.Utils.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

using namespace platform;

namespace
{
TEST(WTSUtils, ClientBuildToProtocolText)
{
    // Build 0 gives an empty text, not <Unknown>. Older builds such as 7601 get a plain
    // description without the build number. 19046 shares the release text of 19045, so a build
    // need not match a release exactly, while 9700 and 10239, just below the first Windows 10 row,
    // stay unknown.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},
        {7601, "RDP 7.1, Windows 7 SP1 / Server 2008 R2 SP1"},
        {6002, "RDP 6.1, Windows Vista SP1-SP2 / Server 2008"},
        {419, "RDP 4.0, Windows NT 4.0 TSE"},
        {19045, "Build 19045 (RDP 10.8, Windows 10 22H2)"},
        {19046, "Build 19046 (RDP 10.8, Windows 10 22H2)"},
        {26100, "Build 26100 (RDP 10.12, Windows 11 24H2 / 25H2 / Server 2025)"},
        {10240, "Build 10240 (RDP 10.0, Windows 10 1507)"},
        {9700, "Build 9700 (<Unknown>)"},
        {10239, "Build 10239 (<Unknown>)"},
    };
    for (const auto& [build, text] : cases)
        EXPECT_EQ(ClientBuildToProtocolText(build), QString::fromLatin1(text)) << build;
}

TEST(WTSUtils, FormattedClientAddress)
{
    struct Case
    {
        uint32_t Family;
        std::vector<uint16_t> Elements;
        const char* Text;
    };
    // IPv4 rows hold one decimal byte per element, IPv6 rows one 16-bit group printed in hex. An
    // address of zeros only gives no text in either family, and neither does an unspecified
    // family, whatever its elements hold.
    const Case cases[] = {
        {WtsAddressFamilyInet, {192, 168, 10, 254}, "192.168.10.254"},
        {WtsAddressFamilyInet, {0, 0, 0, 0}, ""},
        {WtsAddressFamilyInet6, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {WtsAddressFamilyInet6, {0x2001, 0xdb8, 0, 1, 2, 3, 4, 5}, "2001:db8:0:1:2:3:4:5"}, // one zero stays
        {WtsAddressFamilyInet6, {0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {WtsAddressFamilyInet6, {0xfe80, 0, 0, 0, 0, 0, 0, 0}, "fe80::"},
        {WtsAddressFamilyInet6, {1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"}, // the first of equal runs
        {WtsAddressFamilyInet6, {1, 0, 0, 2, 0, 0, 0, 4}, "1:0:0:2::4"},   // the longest run
        {WtsAddressFamilyInet6, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {WtsAddressFamilyUnspecified, {10, 1, 2, 3}, ""},
    };
    for (const Case& c : cases)
    {
        WtsClientInfo client;
        client.ClientAddressFamily = c.Family;
        // Rows may list fewer elements than the array has; the others keep their initial value.
        // std::copy checks no bounds, so a row must not list more than the array holds.
        std::copy(c.Elements.begin(), c.Elements.end(), client.ClientAddress.begin());
        EXPECT_EQ(GetFormattedIPAddress(client), QString::fromLatin1(c.Text)) << c.Text;
    }
}

// A user record keeps the text of an unchanged address and makes it again as soon as the family or
// any of the eight elements the text is made from changes.
TEST(WTSUtils, ClientAddressTextFollowsEveryChangeOfTheAddress)
{
    struct Step
    {
        uint32_t Family;
        std::vector<uint16_t> Elements;
        const char* Text;
    };
    // The steps share one record, so their order matters. The second repeats the first to test
    // reuse, the fourth changes just the family (10 turns into hex a), the fifth adds a 7 in the
    // eighth element, and the last comes back to IPv4 after the text was emptied.
    const Step steps[] = {
        {WtsAddressFamilyInet, {10, 1, 2, 3}, "10.1.2.3"},
        {WtsAddressFamilyInet, {10, 1, 2, 3}, "10.1.2.3"},
        {WtsAddressFamilyInet, {10, 1, 2, 4}, "10.1.2.4"},
        {WtsAddressFamilyInet6, {10, 1, 2, 4}, "a:1:2:4::"},
        {WtsAddressFamilyInet6, {10, 1, 2, 4, 0, 0, 0, 7}, "a:1:2:4::7"},
        {WtsAddressFamilyUnspecified, {10, 1, 2, 4, 0, 0, 0, 7}, ""},
        {WtsAddressFamilyInet, {10, 1, 2, 4}, "10.1.2.4"},
    };
    TWTSUserData user;
    for (const Step& step : steps)
    {
        WtsClientInfo client;
        client.ClientAddressFamily = step.Family;
        std::copy(step.Elements.begin(), step.Elements.end(), client.ClientAddress.begin());
        // QString copies share their buffer until one is changed, so this copy can later tell a
        // kept text from an equal one that was built anew.
        const QString before = user.ClientAddress;
        user.UpdateClientInfo(client);
        EXPECT_EQ(user.ClientAddress, QString::fromLatin1(step.Text)) << step.Text;
        if (user.ClientAddress == before && !before.isEmpty())
        {
            EXPECT_TRUE(user.ClientAddress.isSharedWith(before)) << step.Text; // not made again
        }
    }
    user.ClearClientInfo();
    EXPECT_EQ(user.ClientAddress, QString());
}

TEST(WTSUtils, ColorDepthsAndClientDisplay)
{
    // Small values are codes, not bit counts: 4 means 16 bits and 16 means 15 bits, while 24 and
    // 32 stand for themselves. Codes without a meaning, such as 3 and 0, give an empty text.
    const std::pair<uint16_t, const char*> depths[] = {{1, "4 bits"},   {2, "8 bits"},   {4, "16 bits"},
                                                       {8, "24 bits"},  {16, "15 bits"}, {24, "24 bits"},
                                                       {32, "32 bits"}, {3, ""},         {0, ""}};
    for (const auto& [code, text] : depths)
        EXPECT_EQ(ColorDepthToStr(code), QString::fromLatin1(text)) << code;

    TWTSUserData user;
    WtsClientInfo client;
    client.HRes = 1920;
    client.VRes = 1080;
    // No depth text exists for 99, so the display text ends right after the comma and blank.
    client.ColorDepth = 99;
    user.UpdateClientInfo(client);
    EXPECT_EQ(user.ClientDisplay, QStringLiteral("1920 x 1080, "));
    // A zero width is enough to empty the text, although the height is still 1080.
    client.HRes = 0;
    user.UpdateClientInfo(client);
    EXPECT_EQ(user.ClientDisplay, QString());
}

TEST(WTSUtils, DomainUserSplitAndJoin)
{
    QString domain, user;
    // The split is made at the last backslash, so the domain may itself contain one: A\B\c becomes
    // A\B and c.
    SplitDomainUser(QStringLiteral("A\\B\\c"), domain, user);
    EXPECT_EQ(domain, QStringLiteral("A\\B"));
    EXPECT_EQ(user, QStringLiteral("c"));
    // The same two strings are passed again, so the split has to empty the domain left from the
    // call before.
    SplitDomainUser(QStringLiteral("alone"), domain, user);
    EXPECT_EQ(domain, QString());
    EXPECT_EQ(user, QStringLiteral("alone"));
    EXPECT_EQ(JoinDomainUser(QStringLiteral("HALDEN"), QStringLiteral("akeller")), QStringLiteral("HALDEN\\akeller"));
    EXPECT_EQ(JoinDomainUser(QString(), QStringLiteral("akeller")), QStringLiteral("akeller"));
}

TEST(WTSTypes, ConnectionQualityScoreAndClass)
{
    // Zeros throughout score 0, although the same zeros in the first, third and fourth place earn
    // a full 100 once the second value is 100, as the next check shows.
    EXPECT_EQ(CalcConnectionQualityScore(0, 0, 0, 0), 0.0);
    EXPECT_NEAR(CalcConnectionQualityScore(0, 100, 0, 0), 100.0, 1e-9);
    EXPECT_EQ(ScoreToConnectionQuality(CalcConnectionQualityScore(0, 100, 0, 0)), 4);
    // Loss 10: s1 = 100 e^-3; the other terms are 100; weights 0.3 + 0.2 + 0.2 (no frame quality).
    const double expected = std::exp((0.3 * std::log(100 * std::exp(-3.0)) + 0.4 * std::log(100.0)) / 0.7);
    // The score is a weighted geometric mean, so one bad term pulls it down hard: 100 e^-3 is
    // about 4.98, which gives about 27.6, where an arithmetic mean with the same weights would
    // give about 59.3.
    EXPECT_NEAR(CalcConnectionQualityScore(10, 0, 0, 0), expected, 1e-9);
    // Terms are floored at 0.01 and the result stays within 0..100.
    EXPECT_NEAR(CalcConnectionQualityScore(1000, 1, 1000, 1000), 0.01, 1e-9);

    // Each class includes its lower limit: 75 is still class 4 and 74.99 already class 3. Small
    // scores above zero, such as 0.5, remain in class 1.
    const std::pair<double, int> classes[] = {{75, 4}, {74.99, 3}, {50, 3}, {25, 2}, {24.99, 1}, {0.5, 1}};
    for (const auto& [score, quality] : classes)
        EXPECT_EQ(ScoreToConnectionQuality(score), quality) << score;
    EXPECT_EQ(ConnectionQualityImageName(1), QStringLiteral("signal-poor"));
    EXPECT_EQ(ConnectionQualityImageName(4), QStringLiteral("signal-excellent"));
    EXPECT_EQ(ConnectionQualityImageName(0), QString());
}

TEST(WTSTypes, PercentAndMedian)
{
    // A total of zero gives 0 instead of a division by zero.
    EXPECT_EQ(PercentOf(12345, 0), 0.0);
    EXPECT_DOUBLE_EQ(PercentOf(1, 4), 25.0);
    // Multiplying this part by 100 in 64-bit integers would overflow, so the calculation has to
    // leave integers first.
    EXPECT_DOUBLE_EQ(PercentOf(UINT64_MAX, UINT64_MAX), 100.0);
    EXPECT_EQ(MedianOf({5, 1, 3}), 3.0);
    // Input need not be sorted. With an even count the two middle values are averaged: 1, 3, 4, 10
    // gives (3 + 4) / 2 = 3.5.
    EXPECT_EQ(MedianOf({4, 1, 3, 10}), 3.5);
    EXPECT_EQ(MedianOf({7}), 7.0);
}

TEST(WTSTypes, SessionRecordsCutTextsAndConvertTimes)
{
    WtsSessionInfo1 info;
    info.SessionId = 5;
    info.State = 4;
    info.SessionName = u"RDP-Tcp#12";
    info.UserName = u"akeller";
    TWTSSessionData session = TWTSSessionData::Create(info);
    EXPECT_EQ(session.StateStr, QStringLiteral("Disconnected"));
    // The basic enumeration carries no lock state; -1 stands until UpdateSessionInfoEx supplies
    // the flags.
    EXPECT_EQ(session.SessionFlags, -1);

    WtsInfoExLevel1 ex;
    // The three texts are longer than their fields allow, and each field has its own limit: 40 is
    // cut to 33, and 30 to 21 for the user but to 18 for the domain.
    ex.WinStationName = std::u16string(40, u'w');
    ex.UserName = std::u16string(30, u'u');
    ex.DomainName = std::u16string(30, u'd');
    ex.SessionFlags = WtsSessionStateLock;
    const QDateTime logon(QDate(2026, 1, 5), QTime(8, 15));
    ex.Times.LogonTime = int64_t(QDateTimeToFileTime(logon));
    ex.Times.DisconnectTime = 0;
    ex.Times.ConnectTime = int64_t(0x01DC000000000000ull); // low half 0: not a time
    // Negative values count as no time, as do the 0 and the value with an empty low half above;
    // all three end up as 0.0.
    ex.Times.LastInputTime = -5;
    session.UpdateSessionInfoEx(ex);
    EXPECT_EQ(session.SessionName.size(), 33);
    EXPECT_EQ(session.UserName.size(), 21);
    EXPECT_EQ(session.DomainName.size(), 18);
    EXPECT_EQ(session.State, 4u); // the enumeration's state stays
    EXPECT_EQ(session.SessionFlags, WtsSessionStateLock);
    EXPECT_EQ(DateTimeToQDateTime(session.LogonTime), logon);
    EXPECT_EQ(session.DisconnectTime, 0.0);
    EXPECT_EQ(session.ConnectTime, 0.0);
    EXPECT_EQ(session.LastInputTime, 0.0);

    WtsClientInfo client;
    client.ClientName = std::u16string(30, u'c');
    client.ClientDirectory = std::u16string(300, u'p');
    client.DeviceId = u"dev";
    // The user record starts from the session's fields. The lock flag checked at the end shows
    // that the client update leaves them in place.
    TWTSUserData user = TWTSUserData::Create(session);
    user.UpdateClientInfo(client);
    EXPECT_EQ(user.ClientName.size(), 21);
    EXPECT_EQ(user.ClientDirectory.size(), 261);
    EXPECT_EQ(user.DeviceId, QStringLiteral("dev"));
    EXPECT_EQ(user.SessionFlags, WtsSessionStateLock);
}

// Gives process record tests a controlled clock and a farm that resolves accounts, and isolates
// them from names cached by other tests.
class WTSProcessRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clock and time source are replaced before the farm is created, so that time read during
        // its construction already comes from the manual clock.
        FPreviousClock = SetClock(std::make_shared<TManualClock>());
        FPreviousTime = SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FFarm = std::make_shared<sim::SimFarm>(3);
        FInstalled = std::make_unique<sim::SimFarmInstallation>(FFarm);
        SidCache().Clear();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the farm's installation ends while the test clock is still in
        // place, and names learned from this farm don't reach the next test.
        SidCache().Clear();
        FInstalled.reset();
        SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<ITimeSource> FPreviousTime;
    std::shared_ptr<sim::SimFarm> FFarm;
    // Held by pointer so that TearDown can end the installation before the clocks go back, instead
    // of leaving it to the destructor.
    std::unique_ptr<sim::SimFarmInstallation> FInstalled;
};

TEST_F(WTSProcessRecordTest, OwnersComeFromTheSidCacheAndTheKernelRunsAsSystem)
{
    WtsProcessInfoEx info;
    // Process 4 arrives without a SID and is given the SYSTEM one. Its CPU time is the sum of both
    // parts, 10 + 32 = 42.
    info.ProcessId = 4;
    info.UserTime = 10;
    info.KernelTime = 32;
    info.WorkingSetSize = 4096;
    TWTSProcessData kernel = TWTSProcessData::Create(info);
    EXPECT_EQ(kernel.UserSidString, QStringLiteral("S-1-5-18"));
    EXPECT_EQ(kernel.UserName, QString()); // the cache only: nothing is looked up for 0 and 4
    EXPECT_EQ(kernel.CPUTime, 42);
    EXPECT_EQ(kernel.MemoryUsage, 4096u);

    info.ProcessId = 1200;
    // Registering the account first gives the farm a SID it can resolve; the record receives that
    // SID in binary form.
    ConvertStringSidToSid(FFarm->RegisterUser(u"HALDEN", u"akeller"), info.UserSid);
    TWTSProcessData word = TWTSProcessData::Create(info);
    EXPECT_TRUE(word.UserSidString.startsWith(QStringLiteral("S-1-5-21-")));
    EXPECT_EQ(word.UserName, QStringLiteral("HALDEN\\akeller"));

    // With the name now in the cache, the SYSTEM SID yields it, where process 4 above got an empty
    // name.
    SidCache().AddOrUpdate(QStringLiteral("S-1-5-18"), QStringLiteral("NT AUTHORITY\\SYSTEM"));
    info.ProcessId = 0;
    // The structure is reused and still holds the SID of akeller, which would otherwise give
    // processes 0 and 1300 an owner.
    info.UserSid.clear();
    EXPECT_EQ(TWTSProcessData::Create(info).UserName, QStringLiteral("NT AUTHORITY\\SYSTEM"));

    info.ProcessId = 1300; // no SID at all
    const TWTSProcessData orphan = TWTSProcessData::Create(info);
    EXPECT_EQ(orphan.UserSidString, QString());
    EXPECT_EQ(orphan.UserName, QString());
}

TEST_F(WTSProcessRecordTest, EnableProcessPrivilege)
{
    EXPECT_TRUE(EnableProcessPrivilege(QStringLiteral("SeDebugPrivilege"), true));
    EXPECT_FALSE(EnableProcessPrivilege(QStringLiteral("SeNoSuchPrivilege"), true));
}
} // namespace
