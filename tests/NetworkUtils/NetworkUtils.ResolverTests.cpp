#include <gtest/gtest.h>

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Resolver.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtilsResponders.h"
#include "NetworkUtilsTestSupport.h"

#include <QElapsedTimer>

namespace
{
// This machine as NAMEHOST with one adapter in 127.0.0.0/24, so 127.0.0.9 is a subnet neighbour and
// 127.1.0.9 is not.
class TResolverHost : public ILocalHostSource
{
public:
    // Only ComputerName is filled in; the tests for the machine's own address expect this name
    // back.
    TLocalHostNames ReadNames() override
    {
        TLocalHostNames names;
        names.ComputerName = QStringLiteral("NAMEHOST");
        return names;
    }
    QList<TAdapterAddress> ReadAdapterAddresses() override
    {
        return {TAdapterAddress{QStringLiteral("127.0.0.5"), QStringLiteral("255.255.255.0")}};
    }
};

// Builds a DNS-format reply for the LLMNR responders. The request must hold at least the 12-byte
// header, and name is split at its dots, so "box.local" becomes 3 box 5 local 0, which is 11
// bytes.
QByteArray ResolverPtrAnswer(const QByteArray& request, const QByteArray& name)
{
    // The question copied back with the response bit, then one PTR answer pointing at it.
    QByteArray answer = request;
    // Byte 2 is the first flags byte; overwriting it whole sets the response bit and clears the
    // rest. The ID in bytes 0 and 1 stays as it came, which ties the answer to its query.
    answer[2] = char(0x80);
    // Low byte of the answer count, in bytes 6 and 7 of the header.
    answer[7] = 1;
    // In order: a pointer to offset 12, where the question's name begins, type 12 (PTR), class 1
    // (IN) and a lifetime of 0x78 = 120 seconds.
    answer += QByteArray::fromHex("c00c000c000100000078");
    QByteArray data;
    for (const QByteArray& label : name.split('.'))
        data.append(char(label.size())).append(label);
    data.append('\0');
    // The data length is two bytes, high byte first. The high byte is fixed at 0, so the encoded
    // name must stay under 256 bytes.
    answer.append(char(0)).append(char(data.size())).append(data);
    return answer;
}

// Handler for a port that takes queries without naming anyone. Its responder still holds a real
// port, so requests sent there can be counted.
QByteArray ResolverSilence(const QByteArray&)
{
    return QByteArray();
}

} // namespace

// googletest builds a new fixture object for each test, so FResolver starts with fresh statistics,
// whereas the cache and the host source outlive the object and need SetUp and TearDown.
class NameResolver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPreviousHost = SetLocalHostSource(std::make_shared<TResolverHost>());
        NetworkCache().Clear();
        // The race and the SMB probe end with the first answer: a test that expects one waits as long as a
        // busy machine may take to give it. A test that expects none sets a short window of its own.
        TNameResolverOptions options = TNameResolverOptions::Default();
        options.LANUDPTimeout = 20000;
        options.SMBTimeout = 20000;
        options.DNSTimeout = 300;
        FResolver.SetOptions(options);
    }
    void TearDown() override
    {
        // Puts back the source saved in SetUp, then empties the cache, so that names found under
        // NAMEHOST's view of the network do not reach later tests.
        SetLocalHostSource(FPreviousHost);
        NetworkCache().Clear();
    }

    // Ports go in by position, so the order netbios, llmnr, mdns, smb must hold. Tests that expect
    // the race to succeed pass 1 for smb, as no SMB responder is needed there.
    void UsePorts(uint16_t netbios, uint16_t llmnr, uint16_t mdns, uint16_t smb)
    {
        FResolver.SetPorts(TNameResolverPorts{netbios, llmnr, mdns, smb, 0});
    }

    // Lets a test move the program's clock with Advance, so that cache entries expire without a
    // real wait.
    NetTest::TClockScope FClock;
    TNameResolver FResolver;
    std::shared_ptr<ILocalHostSource> FPreviousHost;
};

namespace
{
// Refuses every socket with a negative error number, which leaves the race nothing to send or
// receive on.
class TResolverNoSockets : public ISocketCreator
{
public:
    int CreateSocket(int, int, int) override { return -EACCES; }
};
} // namespace

TEST_F(NameResolver, OwnAddressNamesThisMachineAndTheRepeatIsACacheHit)
{
    // Starts non-empty, so the check below proves that Resolve clears the method when no network
    // source was used.
    QString method = QStringLiteral("x");
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.5"), method), QStringLiteral("NAMEHOST"));
    EXPECT_TRUE(method.isEmpty());
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.5"), method), QStringLiteral("NAMEHOST"));
    EXPECT_TRUE(method.isEmpty());
    // Two calls for one address: the first misses, the second hits, so the ratio is 1 / 2 = 0.5.
    const TResolverStatistics stats = FResolver.Statistics();
    EXPECT_EQ(stats.TotalQueries, 2);
    EXPECT_EQ(stats.CacheHits, 1);
    EXPECT_EQ(stats.CacheMisses, 1);
    EXPECT_DOUBLE_EQ(stats.CacheHitRatio(), 0.5);
    FResolver.ResetStatistics();
    EXPECT_EQ(FResolver.Statistics().TotalQueries, 0);
}

TEST_F(NameResolver, SubnetNeighbourAnswersTheRaceOverNetBIOSOrLLMNR)
{
    NetTest::TUdpResponder netbios("127.0.0.9",
                                   [](const QByteArray& request) {
                                       return NetTest::NetBIOSStatusAnswer(request, {{"NEIGHBOUR", {0, false}}}, {});
                                   });
    NetTest::TUdpResponder silent("127.0.0.9", ResolverSilence);
    UsePorts(netbios.Port(), silent.Port(), silent.Port(), 1);
    QString method;
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9"), method), QStringLiteral("NEIGHBOUR"));
    EXPECT_EQ(method, QStringLiteral("NetBIOS"));
    EXPECT_EQ(FResolver.Statistics().NetBIOSResolutions, 1);
    // Both halves ask for the same address; without this the second Resolve would return NEIGHBOUR
    // from the cache and the LLMNR responder would not be asked.
    NetworkCache().Clear();

    NetTest::TUdpResponder llmnr("127.0.0.9",
                                 [](const QByteArray& request) { return ResolverPtrAnswer(request, "box.local"); });
    UsePorts(silent.Port(), llmnr.Port(), silent.Port(), 1);
    // The responder says "box.local", but the expected result is the first label alone.
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9"), method), QStringLiteral("box"));
    EXPECT_EQ(method, QStringLiteral("LLMNR"));
    EXPECT_EQ(FResolver.Statistics().LLMNRResolutions, 1);
}

TEST_F(NameResolver, RaceTakesOnlyAnswersFromThePortAskedWithTheQuerysId)
{
    // Each responder first sends a forgery from another port carrying the right ID, then one from its own
    // port carrying another ID; only the answer after them names the neighbour.
    const auto forge = [](const QByteArray& request, const std::function<QByteArray(const QByteArray&)>& answer)
    {
        QByteArray otherId = request;
        // Flips the lowest bit of the ID's second byte, so 0x1234 becomes 0x1235: close to the
        // right ID, yet certain to differ.
        otherId[1] = char(otherId[1] ^ 1);
        // The flag marks a reply sent from another port. Each forgery thus breaks one rule alone,
        // the first the port and the second the ID, so a resolver that skips either check returns
        // the forged name.
        return QList<NetTest::TForgery>{{answer(request), true}, {answer(otherId), false}};
    };
    // Declared ahead of the responders whose handlers capture it by reference. Locals are
    // destroyed in reverse order, so the responders go first; keep this order.
    const auto netbiosAnswer = [](const QByteArray& request, const QByteArray& name) {
        return NetTest::NetBIOSStatusAnswer(request, {{name, {0, false}}}, {});
    };
    NetTest::TUdpResponder netbios("127.0.0.9", [&](const QByteArray& r) { return netbiosAnswer(r, "NEIGHBOUR"); });
    netbios.SendFirst("127.0.0.9", [&](const QByteArray& r)
                      { return forge(r, [&](const QByteArray& q) { return netbiosAnswer(q, "FORGED"); }); });
    NetTest::TUdpResponder silent("127.0.0.9", ResolverSilence);
    UsePorts(netbios.Port(), silent.Port(), silent.Port(), 1);
    QString method;
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9"), method), QStringLiteral("NEIGHBOUR"));
    EXPECT_EQ(method, QStringLiteral("NetBIOS"));
    NetworkCache().Clear();

    NetTest::TUdpResponder llmnr("127.0.0.9", [](const QByteArray& r) { return ResolverPtrAnswer(r, "box.local"); });
    llmnr.SendFirst("127.0.0.9", [&](const QByteArray& r)
                    { return forge(r, [](const QByteArray& q) { return ResolverPtrAnswer(q, "forged.local"); }); });
    UsePorts(silent.Port(), llmnr.Port(), silent.Port(), 1);
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9"), method), QStringLiteral("box"));
    EXPECT_EQ(method, QStringLiteral("LLMNR"));
}

// Matching must rest on port and ID and not on the sender's address; otherwise this reply would be
// dropped and the race would run out unanswered.
TEST_F(NameResolver, AnswerFromAnotherAddressOfTheHostCounts)
{
    // A responder bound to every address of its host answers a query to 127.0.0.25 from 127.0.0.1.
    NetTest::TUdpResponder llmnr("127.0.0.25", [](const QByteArray& r) { return ResolverPtrAnswer(r, "lab25"); });
    llmnr.AnswerFrom("127.0.0.1");
    NetTest::TUdpResponder silent("127.0.0.25", ResolverSilence);
    UsePorts(silent.Port(), llmnr.Port(), silent.Port(), 1);
    QString method;
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.25"), method), QStringLiteral("lab25"));
    EXPECT_EQ(method, QStringLiteral("LLMNR"));
}

TEST_F(NameResolver, LongNodeStatusKeepsItsLastName)
{
    // Forty names: thirty-nine group names first, the workstation name last; 823 bytes in all.
    QList<QPair<QByteArray, QPair<int, bool>>> names;
    for (int i = 0; i < 39; ++i)
        names.append({"GROUP" + QByteArray::number(i), {0x00, true}});
    // A group name does not name the machine, so the reader has to reach the last entry. A receive
    // buffer or a loop that stops early would lose it.
    names.append({"LASTNAME", {0x00, false}});
    NetTest::TUdpResponder netbios("127.0.0.9", [&names](const QByteArray& request)
                                   { return NetTest::NetBIOSStatusAnswer(request, names, QByteArray(6, '\1')); });
    // Guards the premise of the test. A name entry takes 18 bytes, so forty fill 720 of the 823;
    // if the helper's layout changed, the test would stop here.
    ASSERT_EQ(NetTest::NetBIOSStatusAnswer(QByteArray(2, '\0'), names, QByteArray(6, '\1')).size(), 823);
    NetTest::TUdpResponder silent("127.0.0.9", ResolverSilence);
    UsePorts(netbios.Port(), silent.Port(), silent.Port(), 1);
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9")), QStringLiteral("LASTNAME"));
}

TEST_F(NameResolver, SilentRaceFallsBackToSMB)
{
    NetTest::TUdpResponder silent("127.0.0.9", ResolverSilence);
    // Two framed replies, one per exchange. The first states 0x44 = 68 bytes: 4 of signature and
    // 64 zeros. The second states 0x2c = 44: the signature, then a 40-byte CHALLENGE whose target
    // name is 8 bytes long at offset 0x20 = 32, counted from "NTLMSSP" (8 + 12 + 12).
    NetTest::TTcpResponder smb("127.0.0.9", {QByteArray::fromHex("00000044fe534d42") + QByteArray(64, '\0'),
                                             QByteArray::fromHex("0000002cfe534d42") + QByteArray("NTLMSSP", 8) +
                                                 QByteArray::fromHex("02000000 0800 0800 20000000") +
                                                 QByteArray(12, '\0') + QByteArray("S\0M\0B\0X\0", 8)});
    UsePorts(silent.Port(), silent.Port(), silent.Port(), smb.Port());
    TNameResolverOptions options = FResolver.Options();
    options.LANUDPTimeout = 300; // nobody answers the race: it lasts its whole window
    FResolver.SetOptions(options);
    QString method;
    EXPECT_EQ(FResolver.Resolve(QStringLiteral("127.0.0.9"), method), QStringLiteral("SMBX"));
    EXPECT_EQ(method, QStringLiteral("SMB"));
    EXPECT_EQ(silent.RequestsOnceThereAre(2).size(), 2); // NetBIOS and the direct LLMNR copy; mDNS is multicast only
    EXPECT_EQ(FResolver.Statistics().SMBResolutions, 1);
}

TEST_F(NameResolver, RemoteAddressSkipsTheRaceAndAFailureIsRememberedForAMinute)
{
    // Would answer WRONG on any of the three race ports, so a race started for this address shows
    // up both in the name and in the request count.
    NetTest::TUdpResponder neighbour("127.1.0.9",
                                     [](const QByteArray& request) {
                                         return NetTest::NetBIOSStatusAnswer(request, {{"WRONG", {0, false}}}, {});
                                     });
    NetTest::TTcpResponder smb("127.1.0.9", {});
    UsePorts(neighbour.Port(), neighbour.Port(), neighbour.Port(), smb.Port());
    TNameResolverOptions options = FResolver.Options();
    // With SMB off as well, neither responder may be contacted.
    options.EnableSMB = false;
    FResolver.SetOptions(options);

    QString method;
    EXPECT_TRUE(FResolver.Resolve(QStringLiteral("127.1.0.9"), method).isEmpty());
    EXPECT_TRUE(method.isEmpty());
    EXPECT_TRUE(FResolver.Resolve(QStringLiteral("127.1.0.9"), method).isEmpty());
    EXPECT_EQ(neighbour.Requests().size(), 0);
    EXPECT_EQ(smb.Connections(), 0);
    // The repeat is answered by the remembered failure: it counts as a cache hit and leaves
    // FailedResolutions at 1.
    TResolverStatistics stats = FResolver.Statistics();
    EXPECT_EQ(stats.FailedResolutions, 1);
    EXPECT_EQ(stats.CacheHits, 1);

    // 61 seconds, just past the minute, so the next call has to try again and fails a second time.
    FClock->Advance(61000);
    EXPECT_TRUE(FResolver.Resolve(QStringLiteral("127.1.0.9")).isEmpty());
    EXPECT_EQ(FResolver.Statistics().FailedResolutions, 2);
}

TEST_F(NameResolver, RaceWithoutSocketsStillLastsItsTime)
{
    const auto previous = SetSocketCreator(std::make_shared<TResolverNoSockets>());
    TNameResolverOptions options = FResolver.Options();
    options.LANUDPTimeout = 150;
    options.EnableSMB = false;
    // Keeps this failure out of the shared cache.
    options.CacheResults = false;
    FResolver.SetOptions(options);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(FResolver.Resolve(QStringLiteral("127.0.0.9")).isEmpty());
    // Measured in real time. The race must use up its 150 ms even when it could open no socket,
    // instead of returning at once.
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_EQ(FResolver.Statistics().FailedResolutions, 1);
    // The checks above are non-fatal, so this line is reached even if one fails. An ASSERT in
    // their place would return early and leave later tests without sockets.
    SetSocketCreator(previous);
}

// The address is this machine's own, so the answer needs no network. The 500 passed in must not
// remain in the shared instance, whose time-out reads 3000 afterwards.
TEST_F(NameResolver, ResolveHostNameUsesTheDefaultInstanceAndRestoresItsTimeOut)
{
    EXPECT_EQ(ResolveHostName(QStringLiteral("127.0.0.5"), 500), QStringLiteral("NAMEHOST"));
    EXPECT_EQ(TNameResolver::Default().Options().Timeout, 3000u);
    EXPECT_EQ(&TNameResolver::Default(), &TNameResolver::Default());
}
