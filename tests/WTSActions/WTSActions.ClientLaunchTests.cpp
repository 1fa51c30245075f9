#include "WTSActionsTestSupport.h"

#include "WTSActions.Action.Server.h"
#include "WTSActions.Action.User.h"
#include "Winapi.CredentialManager.h"

using namespace ActionsTest;

namespace ClientLaunchTest
{
std::vector<std::string> Args(std::initializer_list<const char*> items)
{
    std::vector<std::string> args;
    for (const char* item : items)
        args.emplace_back(item);
    return args;
}

class ClientLaunchTest : public ActionFarmTest
{
protected:
    TConnectToUserAction Connect(const char* server, const char* password = "s3cret!")
    {
        return TConnectToUserAction(QString::fromUtf8(server), 3, QStringLiteral("alice"),
                                    TConnectParams::Create(QString::fromUtf8(password), false, QString()));
    }
    platform::CredentialRecord Stored(const char16_t* target)
    {
        platform::CredentialRecord record;
        EXPECT_TRUE(FStore->Read(target, platform::CredTypeGeneric, record));
        return record;
    }
    bool Exists(const char16_t* target)
    {
        platform::CredentialRecord record;
        return FStore->Read(target, platform::CredTypeGeneric, record);
    }
};
} // namespace ClientLaunchTest

using ClientLaunchTest::Args;
using ClientLaunchTestF = ClientLaunchTest::ClientLaunchTest;

TEST_F(ClientLaunchTestF, RemoteDesktopArgumentVectors)
{
    EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("rds-a.corp"), false, false, QString()).Execute(), TAuditResult::arSucceeded);
    EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("10.0.0.7"), true, true,
                                   QStringLiteral("/admin /w:1280 /h:800 /g:\"gw.corp\" /public /control"))
                  .Execute(),
              TAuditResult::arSucceeded);
    EXPECT_EQ(TRemoteDesktopAction(QString(), false, false, QString()).Execute(), TAuditResult::arSucceeded);
    const auto launches = FShell->Launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].Program, "xfreerdp");
    EXPECT_EQ(launches[0].Arguments, Args({"/v:rds-a.corp"}));
    // /public has no equivalent in the client; /control is for shadows only; the second /admin is a duplicate.
    EXPECT_EQ(launches[1].Arguments, Args({"/v:10.0.0.7", "/admin", "/multimon", "/w:1280", "/h:800", "/g:gw.corp"}));
    EXPECT_TRUE(launches[2].Arguments.empty());
    for (const auto& launch : launches)
        EXPECT_TRUE(launch.StandardInput.empty());
}

TEST_F(ClientLaunchTestF, NamesThatAreNotHostNamesNeverReachTheClient)
{
    for (const char* name : {"srv /admin /g:host", "-x", "srv\"quoted", "a;b", "srv\n/v:evil"})
    {
        EXPECT_EQ(TRemoteDesktopAction(QString::fromUtf8(name), true, false, QString()).Execute(), TAuditResult::arFailed) << name;
        EXPECT_EQ(Connect(name).Execute(), TAuditResult::arFailed) << name;
    }
    EXPECT_TRUE(FShell->Launches().empty());
    EXPECT_EQ(FStore->Count(), 0u);
}

// A user name from a server with a control character never reaches the client: a NUL would cut the "/u:"
// argument short (another user's name), a line break would forge input. No credential is stored either.
TEST_F(ClientLaunchTestF, UserNamesWithControlCharactersAreRefusedBeforeTheLaunch)
{
    for (const QString& name : QStringList{QStringLiteral("admin") + QChar(0) + QStringLiteral("istrator"),
                                QStringLiteral("alice\nbob"), QStringLiteral("tab\tuser"), QStringLiteral("del\x7f")})
    {
        TConnectToUserAction connect(QStringLiteral("rds-a"), 3, name,
                                     TConnectParams::Create(QStringLiteral("s3cret!"), false, QString()));
        EXPECT_EQ(connect.Execute(), TAuditResult::arFailed);
    }
    EXPECT_TRUE(FShell->Launches().empty());
    EXPECT_FALSE(Exists(u"TERMSRV/rds-a"));
    EXPECT_EQ(Connect("rds-a").Execute(), TAuditResult::arSucceeded) << "a plain name still connects";
}

TEST_F(ClientLaunchTestF, ConnectGivesThePasswordOnStandardInputOnly)
{
    TConnectToUserAction connect(QStringLiteral("rds-a"), 3, QStringLiteral("CORP\\alice"),
                                 TConnectParams::Create(QStringLiteral("s3cret!"), true, QStringLiteral("/f /control")));
    EXPECT_EQ(connect.Execute(), TAuditResult::arSucceeded);
    const auto launches = FShell->Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].Arguments, Args({"/v:rds-a", "/multimon", "/f", "/u:CORP\\alice", "/from-stdin"}));
    EXPECT_EQ(launches[0].StandardInput, "s3cret!\n");
    // While the client starts up, the temporary credential is there.
    const platform::CredentialRecord record = Stored(u"TERMSRV/rds-a");
    EXPECT_EQ(record.UserName, u"CORP\\alice");
    EXPECT_EQ(record.Secret, u"s3cret!");
    EXPECT_EQ(record.Persist, 1u);
    Step(14999);
    EXPECT_EQ(CredentialRestores().PendingCount(), 1);
    Step(1);
    EXPECT_TRUE(WaitFor([&] { return !Exists(u"TERMSRV/rds-a"); }));
    EXPECT_EQ(CredentialRestores().PendingCount(), 0);
}

TEST_F(ClientLaunchTestF, OverlappingConnectsSaveAndRestoreTheEarlierCredentialOnce)
{
    TCredential earlier = TCredential::Create(QStringLiteral("TERMSRV/rds-b"), QStringLiteral("bob"),
                                              QStringLiteral("old"), TCredentialPersistence::cpEnterprise);
    earlier.FComment = QStringLiteral("kept by the user");
    ASSERT_TRUE(WriteCredential(earlier));

    EXPECT_TRUE(CredentialRestores().Take(QStringLiteral("TERMSRV/rds-b"))); // a first connect still starting
    EXPECT_EQ(Connect("rds-b", "new").Execute(), TAuditResult::arSucceeded); // the second one, released at once
    Step(20000);
    // The first connect still uses the target: the earlier credential is not back yet.
    EXPECT_EQ(Stored(u"TERMSRV/rds-b").Secret, u"new");
    CredentialRestores().Release(QStringLiteral("TERMSRV/rds-b"), 15000);
    Step(14000);
    EXPECT_EQ(Stored(u"TERMSRV/rds-b").Secret, u"new");
    Step(1000);
    EXPECT_TRUE(WaitFor([&] { return CredentialRestores().PendingCount() == 0; }));
    const platform::CredentialRecord back = Stored(u"TERMSRV/rds-b");
    EXPECT_EQ(back.UserName, u"bob");
    EXPECT_EQ(back.Secret, u"old");
    EXPECT_EQ(back.Comment, u"kept by the user");
    EXPECT_EQ(back.Persist, 3u);
}

TEST_F(ClientLaunchTestF, AClientThatFailsRestoresAtOnce)
{
    FShell->SetOutcome({false, false, 0, platform::ERROR_FILE_NOT_FOUND});
    TAuditResult result{};
    const auto records = Recorded([&] { result = Connect("rds-c", "topsecret").Execute(); });
    EXPECT_EQ(result, TAuditResult::arFailed);
    EXPECT_FALSE(Exists(u"TERMSRV/rds-c"));
    EXPECT_EQ(CredentialRestores().PendingCount(), 0);
    for (const TLogRecord& record : records)
        EXPECT_FALSE(record.Message().contains(QStringLiteral("topsecret")));

    // A Remote Desktop client that ends within its first seconds failed.
    FShell->SetOutcome({true, true, 131, 0});
    const auto rdp = Recorded([&] {
        EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("rds-c"), false, false, QString()).Execute(), TAuditResult::arFailed);
    });
    const auto lines = InCategory(rdp, QStringLiteral("WTSAction"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Message(), QStringLiteral("Couldn't launch the Remote Desktop client for rds-c. xfreerdp exit code 131"));
}

TEST_F(ClientLaunchTestF, ShadowIsNotAvailableAndSaysSo)
{
    TShadowUserAction shadow(QStringLiteral("rds-a"), 5, QStringLiteral("alice"),
                             TShadowParams::Create(TShadowMode::smControl, false, QStringLiteral("/w:800")));
    EXPECT_EQ(shadow.ShadowArguments(), QStringLiteral("/shadow:5 /v:rds-a /control /noConsentPrompt /w:800"));
    EXPECT_EQ(TShadowUserAction(QStringLiteral("S"), 5, QString(), TShadowParams::Create(TShadowMode::smViewOnly, true, QString()))
                  .ShadowArguments(),
              QStringLiteral("/shadow:5 /v:S"));
    TAuditResult result{};
    const auto records = Recorded([&] { result = shadow.Execute(); });
    EXPECT_EQ(result, TAuditResult::arFailed);
    EXPECT_TRUE(FShell->Launches().empty());
    const auto lines = InCategory(records, QStringLiteral("WTSAction"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].Message().contains(QStringLiteral("cannot shadow")));
}

TEST_F(ClientLaunchTestF, ClosedRestoresPutEverythingBackAndRefuseNewConnects)
{
    TCredentialRestores restores;
    ASSERT_TRUE(WriteGenericCredential(QStringLiteral("TERMSRV/x"), QStringLiteral("u"), QStringLiteral("p"),
                                       TCredentialPersistence::cpLocalMachine));
    EXPECT_TRUE(restores.Take(QStringLiteral("TERMSRV/x")));
    ASSERT_TRUE(WriteGenericCredential(QStringLiteral("TERMSRV/x"), QStringLiteral("temp"), QStringLiteral("t"),
                                       TCredentialPersistence::cpSession));
    EXPECT_TRUE(restores.Take(QStringLiteral("TERMSRV/y")));
    ASSERT_TRUE(WriteGenericCredential(QStringLiteral("TERMSRV/y"), QStringLiteral("temp"), QStringLiteral("t"),
                                       TCredentialPersistence::cpSession));
    restores.Release(QStringLiteral("TERMSRV/y"), 15000); // waiting for its timer
    restores.Close();
    EXPECT_EQ(Stored(u"TERMSRV/x").UserName, u"u");
    EXPECT_FALSE(Exists(u"TERMSRV/y"));
    EXPECT_FALSE(restores.Take(QStringLiteral("TERMSRV/x")));
}
