#include "WTSActionsTestSupport.h"

#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "WTSActions.Action.Server.h"
#include "WTSActions.Action.User.h"
#include "Winapi.CredentialManager.h"

#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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
    EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("rds-a.corp"), false, false, QString()).Execute(),
              TAuditResult::arSucceeded);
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
        EXPECT_EQ(TRemoteDesktopAction(QString::fromUtf8(name), true, false, QString()).Execute(),
                  TAuditResult::arFailed)
            << name;
        EXPECT_EQ(Connect(name).Execute(), TAuditResult::arFailed) << name;
    }
    EXPECT_TRUE(FShell->Launches().empty());
    EXPECT_EQ(FStore->Count(), 0u);
}

// A user name from a server with a control character never reaches the client: a NUL would cut the "/u:"
// argument short (another user's name), a line break would forge input. No credential is stored either.
TEST_F(ClientLaunchTestF, UserNamesWithControlCharactersAreRefusedBeforeTheLaunch)
{
    for (const QString& name :
         QStringList{QStringLiteral("admin") + QChar(0) + QStringLiteral("istrator"), QStringLiteral("alice\nbob"),
                     QStringLiteral("tab\tuser"), QStringLiteral("del\x7f")})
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
    TConnectToUserAction connect(
        QStringLiteral("rds-a"), 3, QStringLiteral("CORP\\alice"),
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
    FShell->SetOutcome({false, false, 0, platform::ERROR_FILE_NOT_FOUND, {}});
    TAuditResult result{};
    const auto records = Recorded([&] { result = Connect("rds-c", "topsecret").Execute(); });
    EXPECT_EQ(result, TAuditResult::arFailed);
    EXPECT_FALSE(Exists(u"TERMSRV/rds-c"));
    EXPECT_EQ(CredentialRestores().PendingCount(), 0);
    for (const TLogRecord& record : records)
        EXPECT_FALSE(record.Message().contains(QStringLiteral("topsecret")));

    // A Remote Desktop client that ends within its first seconds failed.
    FShell->SetOutcome({true, true, 131, 0, {}});
    const auto rdp = Recorded(
        [&]
        {
            EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("rds-c"), false, false, QString()).Execute(),
                      TAuditResult::arFailed);
        });
    const auto lines = InCategory(rdp, QStringLiteral("WTSAction"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Message(), QStringLiteral("The Remote Desktop client couldn't connect to rds-c. "
                                                 "The connection failed (xfreerdp exit code 131)"));

    // Only a client that could not be started is told as not launched.
    FShell->SetOutcome({false, false, 0, platform::ERROR_FILE_NOT_FOUND, {}});
    const auto missing =
        InCategory(Recorded(
                       [&]
                       {
                           EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("rds-c"), false, false, QString()).Execute(),
                                     TAuditResult::arFailed);
                       }),
                   QStringLiteral("WTSAction"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(
        missing[0].Message().startsWith(QStringLiteral("Couldn't launch the Remote Desktop client for rds-c. ")))
        << missing[0].Message().toStdString();
}

// The client's own reason replaces a bare exit code: its code's meaning and the connection error it wrote.
TEST(ClientFailure, TellsTheClientsOwnReason)
{
    struct TCase
    {
        int Code;
        const char* Output;
        const char* Expected;
    };
    const TCase cases[] = {
        {140,
         "[23:52:51:397] [1:2] [ERROR][com.freerdp.core] - "
         "freerdp_tcp_is_hostname_resolvable:freerdp_set_last_error_ex "
         "ERRCONNECT_DNS_NAME_NOT_FOUND [0x00020005]\n",
         "The server name was not found (xfreerdp exit code 140: ERRCONNECT_DNS_NAME_NOT_FOUND)"},
        // The connection error wins over a later, vaguer error line.
        {147,
         "[1] [2] [ERROR][com.freerdp.core] - transport_write:freerdp_set_last_error_ex "
         "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n[1] [2] [ERROR][com.freerdp.core] - freerdp_post_connect "
         "failed\n",
         "The connection to the server broke off (xfreerdp exit code 147: ERRCONNECT_CONNECT_TRANSPORT_FAILED)"},
        // Without an error code the last error line speaks; control characters from the other program go.
        {1, "[1] [2] [INFO][x] - hello\n[1] [2] [ERROR][com.freerdp.client.x11] - failed to open display: \x1b[31m\n",
         "The server ended the connection (xfreerdp exit code 1: failed to open display: [31m)"},
        {99, "", "xfreerdp exit code 99"},
        {99, "[1] [2] [ERROR][x] - odd\n", "xfreerdp exit code 99: odd"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RemoteDesktopClientFailure(c.Code, c.Output), QString::fromUtf8(c.Expected)) << c.Code;
    EXPECT_LE(RemoteDesktopClientFailure(1, "[ERROR] - " + std::string(5000, 'y')).size(), 300);
}

// A farm server's name is one the system resolver does not know: the client gets the address the program
// resolved and keeps the name for the certificate check.
TEST_F(ClientLaunchTestF, TheClientGetsTheResolvedAddressOfAFarmServer)
{
    SimServer server;
    server.Name = u"RDS-FARM";
    server.Address = u"127.20.200.7";
    server.Dynamic = false;
    FFarm->AddServer(std::move(server));
    const std::shared_ptr<IProbeResponder> previous = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
    EXPECT_EQ(TRemoteDesktopAction(QStringLiteral("RDS-FARM"), false, false, QString()).Execute(),
              TAuditResult::arSucceeded);
    EXPECT_EQ(Connect("RDS-FARM").Execute(), TAuditResult::arSucceeded);
    SetProbeResponder(previous);
    const auto launches = FShell->Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].Arguments, Args({"/v:127.20.200.7", "/cert:name:RDS-FARM"}));
    EXPECT_EQ(launches[1].Arguments, Args({"/v:127.20.200.7", "/cert:name:RDS-FARM", "/u:alice", "/from-stdin"}));
}

TEST_F(ClientLaunchTestF, ShadowIsNotAvailableAndSaysSo)
{
    TShadowUserAction shadow(QStringLiteral("rds-a"), 5, QStringLiteral("alice"),
                             TShadowParams::Create(TShadowMode::smControl, false, QStringLiteral("/w:800")));
    EXPECT_EQ(shadow.ShadowArguments(), QStringLiteral("/shadow:5 /v:rds-a /control /noConsentPrompt /w:800"));
    EXPECT_EQ(TShadowUserAction(QStringLiteral("S"), 5, QString(),
                                TShadowParams::Create(TShadowMode::smViewOnly, true, QString()))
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

namespace ClientLaunchTest
{
// A listener on a farm server's Remote Desktop port that takes one connection, keeps its first bytes
// and closes it.
class TRdpListener
{
public:
    explicit TRdpListener(const char* address)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(3389);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        FListening =
            ::bind(FSocket, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0 && ::listen(FSocket, 4) == 0;
        if (FListening)
            FThread = std::thread([this] { Serve(); });
    }
    ~TRdpListener()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        ::close(FSocket);
    }
    bool Listening() const { return FListening; }
    QByteArray Received() const
    {
        std::lock_guard lock(FLock);
        return FReceived;
    }

private:
    void Serve()
    {
        while (!FStop)
        {
            pollfd wait{FSocket, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            const int peer = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            pollfd data{peer, POLLIN, 0};
            char bytes[256];
            const ssize_t n = ::poll(&data, 1, 5000) > 0 ? ::recv(peer, bytes, sizeof(bytes), 0) : 0;
            ::close(peer);
            std::lock_guard lock(FLock);
            if (n > 0 && FReceived.isEmpty())
                FReceived = QByteArray(bytes, int(n));
        }
    }

    int FSocket = -1;
    bool FListening = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FLock;
    QByteArray FReceived;
};

// A virtual X display of the test's own for the client's window; DISPLAY points at it while it lives.
class TVirtualDisplay
{
public:
    TVirtualDisplay()
    {
        // The server picks a free display itself and writes its number once it takes connections, so
        // copies of the test and other X servers of the machine never meet on one display.
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        FReady =
            FServer.waitForStarted(5000) &&
            QTest::qWaitFor([&] { return FServer.canReadLine() || FServer.state() == QProcess::NotRunning; }, 20000) &&
            FServer.state() == QProcess::Running;
        if (FReady)
            FDisplay = QStringLiteral(":%1").arg(QString::fromLatin1(FServer.readLine().trimmed()));
        FPrevious = qgetenv("DISPLAY");
        qputenv("DISPLAY", FDisplay.toUtf8());
    }
    ~TVirtualDisplay()
    {
        qputenv("DISPLAY", FPrevious);
        FServer.terminate();
        FServer.waitForFinished(5000);
    }
    bool Ready() const { return FReady; }

private:
    QProcess FServer;
    QString FDisplay;
    QByteArray FPrevious;
    bool FReady = false;
};
} // namespace ClientLaunchTest

// "Remote Desktop" on a farm server with the real client: it gets the address the program resolved (the
// system resolver does not know farm names; before, the client failed with "DNS name not found") and the
// attempt reaches the farm server's Remote Desktop port on loopback.
TEST_F(ClientLaunchTestF, TheRealClientReachesTheFarmServersAddress)
{
    // An address of this process's own (the port is the client's fixed one), so copies of the test run side by side.
    const QByteArray ownAddress = QStringLiteral("127.20.%1.%2")
                                      .arg(QCoreApplication::applicationPid() / 250 % 250 + 1)
                                      .arg(QCoreApplication::applicationPid() % 250 + 1)
                                      .toLatin1();
    const char* address = ownAddress.constData();
    ::ClientLaunchTest::TRdpListener listener(address);
    ASSERT_TRUE(listener.Listening()) << "port 3389 on " << address << " is taken";
    ::ClientLaunchTest::TVirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
    SimServer server;
    server.Name = u"RDS-LIVE";
    server.Address = QString::fromLatin1(ownAddress).toStdU16String();
    server.Dynamic = false;
    FFarm->AddServer(std::move(server));
    const std::shared_ptr<IProbeResponder> previous = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
    const std::shared_ptr<platform::IShell> simulated = platform::SetShell(platform::CreateXdgShell());

    TAuditResult result{};
    const auto records =
        Recorded([&] { result = TRemoteDesktopAction(QStringLiteral("RDS-LIVE"), false, false, QString()).Execute(); });
    // The client's X.224 connection request (a TPKT, version 3) arrived at the farm server's address.
    const bool seen = QTest::qWaitFor([&] { return !listener.Received().isEmpty(); }, 20000);
    platform::SetShell(simulated);
    SetProbeResponder(previous);
    ASSERT_TRUE(seen) << "no connection attempt reached " << address;
    EXPECT_EQ(listener.Received().at(0), '\x03');
    // Either the client still runs after its first seconds, or it ended and said why in its own words.
    if (result != TAuditResult::arSucceeded)
    {
        for (const TLogRecord& record : InCategory(records, QStringLiteral("WTSAction")))
        {
            EXPECT_FALSE(record.Message().endsWith(QStringLiteral("exit code 140"))) << record.Message().toStdString();
        }
    }
}
