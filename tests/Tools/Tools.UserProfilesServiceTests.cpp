// The user-profile service against farm servers: reading profiles, deleting one, and what a hostile
// server's SIDs can never do.
#include "Common.SidCache.h"
#include "TestSupport.h"
#include "Tools.UserProfiles.Service.h"
#include "sim/Sim.Providers.h"

#include <gtest/gtest.h>

using namespace platform::sim;

namespace ToolsUserProfilesServiceTestsUnit
{
// Gives each test a simulated farm with one server, RDS-A, and four profiles: anna's is loaded,
// ben's is not, one belongs to an account the farm doesn't know, and one is special. Tests that
// need other data replace the list through SetProfiles.
class UserProfileService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names looked up by an earlier test must not answer for this farm's SIDs, so the cache is
        // emptied before and after each test.
        SidCache().Clear();
        TestSupport::AddStillServers(*FFarm, {u"RDS-A"}, 1);
        FAnna = FFarm->RegisterUser(u"HALDEN", u"anna");
        FBen = FFarm->RegisterUser(u"HALDEN", u"ben");
        // After SID and path the fields are special, loaded, health, status, last use and
        // reference count. Ben's health 7 and his unreadable last use are there to test the
        // fallbacks.
        SetProfiles({{FAnna, u"C:\\Users\\anna", false, true, 0, 0, u"20250301101500.000000+060", 2},
                     {FBen, u"C:\\Users\\ben", false, false, 7, 3, u"garbage", 0},
                     {u"S-1-5-21-9-9-9-4242", u"C:\\Users\\gone", false, false, 1, 8, u"", 0},
                     {u"S-1-5-18", u"C:\\Windows\\system32\\config\\systemprofile", true, true, 0, 0, u"", 0}});
    }
    void TearDown() override { SidCache().Clear(); }
    // Replaces the server's whole list; nothing set before is kept.
    void SetProfiles(std::vector<SimUserProfile> profiles)
    {
        FFarm->EditServer(u"RDS-A", [&](SimServer& s) { s.UserProfiles = profiles; });
    }
    // Counts what the server holds, special profiles included, so it starts at 4 where a retrieval
    // lists 3.
    size_t ProfileCount() { return FFarm->Server(u"RDS-A")->UserProfiles.size(); }
    // Sets just the server, SID and user name. Path and loaded state stay unset, so a refusal that
    // names the path has to get it from the server.
    TUserProfile Profile(const std::u16string& sid, const QString& user = QString())
    {
        TUserProfile profile(QStringLiteral("RDS-A"));
        profile.SetSID(QString::fromStdU16String(sid));
        profile.SetUserName(user);
        return profile;
    }
    // Keeps the audit lines in the order they were logged, so the tests can match them to their
    // deletion attempts by index.
    static QStringList Audits(const QStringList& lines)
    {
        QStringList audits;
        for (const QString& line : lines)
            if (line.contains(QStringLiteral(" Audit ")))
                audits << line;
        return audits;
    }

    // The farm must be declared before FInstalled: members are initialised in declaration order,
    // and the installation is built from this pointer.
    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(17);
    SimFarmInstallation FInstalled{FFarm};
    std::u16string FAnna, FBen;
};
} // namespace ToolsUserProfilesServiceTestsUnit

using namespace ToolsUserProfilesServiceTestsUnit;

TEST_F(UserProfileService, ReadsTheNonSpecialProfiles)
{
    TUserProfileCollection profiles;
    TUserProfileService service(QStringLiteral("RDS-A"));
    service.RetrieveProfiles(profiles);
    // The fourth profile, S-1-5-18, is marked special and is left out.
    ASSERT_EQ(profiles.Count(), 3);
    const TUserProfile* anna = profiles.Item(0);
    EXPECT_EQ(anna->UserName(), QStringLiteral("HALDEN\\anna"));
    EXPECT_EQ(anna->ServerName(), QStringLiteral("RDS-A"));
    EXPECT_EQ(anna->LocalPath(), QStringLiteral("C:\\Users\\anna"));
    EXPECT_TRUE(anna->Loaded());
    EXPECT_EQ(anna->HealthStatus(), TUserProfileHealthStatus::uphsHealthy);
    // The time is taken as written in the stamp, 10:15; its +060 offset shifts nothing.
    EXPECT_EQ(anna->LastUseTime(), EncodeDateTime(2025, 3, 1, 10, 15));
    EXPECT_EQ(anna->RefCount(), 2u);
    const TUserProfile* ben = profiles.Item(1);
    // A health value of 7 matches no known state and reads as unknown, without the profile being
    // dropped.
    EXPECT_EQ(ben->HealthStatus(), TUserProfileHealthStatus::uphsUnknown);
    EXPECT_EQ(ben->GetStatusText(), QStringLiteral("Temporary, Roaming"));
    EXPECT_EQ(ben->LastUseTime(), 0.0); // malformed
    EXPECT_TRUE(ben->GetLastUseTimeText().isEmpty());
    // An account the farm cannot resolve lists as its SID.
    EXPECT_EQ(profiles.Item(2)->UserName(), QStringLiteral("S-1-5-21-9-9-9-4242"));
    EXPECT_EQ(profiles.Stats().CorruptedCount, 1);

    // An unreachable server fails to connect with the server's name in the message.
    TUserProfileService nowhere(QStringLiteral("NOWHERE"));
    // A try block instead of EXPECT_THROW, because the message and the server name in the
    // exception are checked too.
    try
    {
        nowhere.RetrieveProfiles(profiles);
        FAIL() << "no error raised";
    }
    catch (const EWMIConnectionException& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't connect to server NOWHERE: "))) << e.what();
        EXPECT_EQ(e.ServerName(), QStringLiteral("NOWHERE"));
    }
    // The failed read leaves the three profiles from the first one in the collection.
    EXPECT_EQ(profiles.Count(), 3);
}

TEST_F(UserProfileService, ReadsUInt32FieldsAsUnsignedAndSkipsOnlyABadProfile)
{
    // Status and refCount are UInt32: values from 2^31 up are ordinary; one no UInt32 holds spoils its row only.
    SetProfiles({{FAnna, u"C:\\Users\\anna", false, true, 0, 0x80000003, u"", 0xFFFFFFFF},
                 {FBen, u"C:\\Users\\ben", false, false, 0, 0, u"", -1},
                 {u"S-1-5-21-9-9-9-4242", u"C:\\Users\\gone", false, false, 0, 0x100000001, u"", 1},
                 {u"S-1-5-21-9-9-9-4243", u"C:\\Users\\kept", false, false, 0, 0x80000000, u"", 0x80000000}});
    TUserProfileCollection profiles;
    TUserProfileService service(QStringLiteral("RDS-A"));
    TestSupport::TLogCapture log;
    service.RetrieveProfiles(profiles);
    // Anna and "kept" remain. The reference count -1 and the status 0x100000001 are out of range;
    // cut to 32 bits, the latter would pass for 1, a temporary profile.
    ASSERT_EQ(profiles.Count(), 2);
    EXPECT_EQ(profiles.Item(0)->LocalPath(), QStringLiteral("C:\\Users\\anna"));
    // In 0x80000003 the low bits 1 and 2 give the two names, and the top bit adds no text.
    EXPECT_EQ(profiles.Item(0)->GetStatusText(), QStringLiteral("Temporary, Roaming"));
    EXPECT_EQ(profiles.Item(0)->RefCount(), 0xFFFFFFFFu);
    EXPECT_EQ(profiles.Item(1)->LocalPath(), QStringLiteral("C:\\Users\\kept"));
    EXPECT_EQ(profiles.Item(1)->RefCount(), 0x80000000u);
    // One log line for each of the two skipped profiles.
    EXPECT_EQ(log.Finish().filter(QStringLiteral("Couldn't parse user profile on RDS-A")).size(), 2);
}

TEST_F(UserProfileService, DeletesOnlyAnUnloadedProfileAndAuditsEveryAttempt)
{
    // Capturing starts before the first deletion, since the refused attempt must be in the audit
    // as well.
    TestSupport::TLogCapture log;
    TUserProfileService service(QStringLiteral("RDS-A"));
    try
    {
        // The profile passed in doesn't say that it is loaded, so the refusal rests on the state
        // the server reports.
        service.DeleteProfile(Profile(FAnna, QStringLiteral("HALDEN\\anna")));
        FAIL() << "no error raised";
    }
    catch (const EProfileInUseException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Profile \"C:\\Users\\anna\" is in use and cannot be deleted. Log off "
                                              "the user first."));
    }
    EXPECT_EQ(ProfileCount(), 4u);
    service.DeleteProfile(Profile(FBen, QStringLiteral("HALDEN\\ben")));
    EXPECT_EQ(ProfileCount(), 3u);
    // Deleting a profile that no longer exists raises nothing, yet it is still audited, which is
    // why four attempts give four lines while the count falls only from 4 to 2.
    service.DeleteProfile(Profile(FBen, QStringLiteral("HALDEN\\ben"))); // gone in the meantime
    service.DeleteProfile(Profile(u"S-1-5-21-9-9-9-4242"));              // audited under its SID
    EXPECT_EQ(ProfileCount(), 2u);
    const QStringList audits = Audits(log.Finish());
    ASSERT_EQ(audits.size(), 4);
    // The refused deletion is logged as a warning, the successful one as information.
    EXPECT_TRUE(audits[0].startsWith(QStringLiteral("WARNING"))) << audits[0].toStdString();
    EXPECT_TRUE(audits[1].startsWith(QStringLiteral("INFO"))) << audits[1].toStdString();
    EXPECT_TRUE(audits[2].contains(QStringLiteral("ben"))) << audits[2].toStdString();
    EXPECT_TRUE(audits[3].contains(QStringLiteral("S-1-5-21-9-9-9-4242"))) << audits[3].toStdString();
}

TEST_F(UserProfileService, AHostileSidGetsNothingDeleted)
{
    // A server reports SIDs that would widen the delete query, and two profiles sharing one SID.
    const std::u16string hostile = u"S-1-5-21-1' OR SID<>'";
    // Anna's profile is not loaded here, so the in-use check would not protect it from a widened
    // query.
    SetProfiles({{FAnna, u"C:\\Users\\anna", false, false, 0, 0, u"", 0},
                 {hostile, u"\\\\evil\\share", false, false, 0, 0, u"", 0},
                 {u"S-1-5-21-7-7-7-1000", u"C:\\Users\\twin1", false, false, 0, 0, u"", 0},
                 {u"S-1-5-21-7-7-7-1000", u"C:\\Users\\twin2", false, false, 0, 0, u"", 0}});
    TUserProfileCollection profiles;
    TUserProfileService service(QStringLiteral("RDS-A"));
    service.RetrieveProfiles(profiles);
    ASSERT_EQ(profiles.Count(), 4);
    EXPECT_EQ(profiles.Item(1)->UserName(), QString::fromStdU16String(hostile)); // listed, never looked up

    TestSupport::TLogCapture log;
    EXPECT_THROW(service.DeleteProfile(*profiles.Item(1)), EUserProfileException);
    // This SID is well formed but belongs to two profiles. The deletion is refused because it
    // can't tell which of them is meant.
    EXPECT_THROW(service.DeleteProfile(*profiles.Item(2)), EUserProfileException);
    EXPECT_EQ(ProfileCount(), 4u); // nothing deleted
    const QStringList audits = Audits(log.Finish());
    // Both refusals are audited, including the one for the malformed SID.
    ASSERT_EQ(audits.size(), 2);
    EXPECT_TRUE(audits[0].startsWith(QStringLiteral("WARNING")));
    EXPECT_TRUE(audits[1].startsWith(QStringLiteral("WARNING")));
}

// The prefix is case-sensitive, an empty part as in "S-1-5--18" is refused, and so is a trailing
// newline, which a pattern ending in "$" could let through.
TEST(UserProfileSids, StrictFormAndQuotedLiterals)
{
    const struct
    {
        const char* Sid;
        bool Valid;
    } cases[] = {{"S-1-5-18", true},
                 {"S-1-5-21-1004336348-1177238915-682003330-512", true},
                 {"S-1-5", false},
                 {"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13", true},
                 {"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14", false},
                 {"S-1-5-21-1' OR SID<>'", false},
                 {"s-1-5-18", false},
                 {"S-1-5-18\n", false},
                 {"S-1-5--18", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidProfileSid(QString::fromLatin1(c.Sid)), c.Valid) << c.Sid;
    // Quote and backslash each get a backslash in front, and the result is wrapped in single
    // quotes: a'b\c becomes 'a\'b\\c'. Without the doubled backslash, one at the end of a value
    // would escape the closing quote.
    EXPECT_EQ(WqlStringLiteral(QStringLiteral("a'b\\c")), QStringLiteral("'a\\'b\\\\c'"));
    EXPECT_EQ(WqlStringLiteral(QString()), QStringLiteral("''"));
}
