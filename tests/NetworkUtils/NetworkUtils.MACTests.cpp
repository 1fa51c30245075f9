/*
 * Tests parsing and formatting of MAC addresses and each way of finding one: the ARP table,
 * NetBIOS, SNMP, a router's table and WMI. Small helpers read and build SNMP messages, and UDP
 * responders on loopback play the remote machines, so requests and answers pass through real
 * sockets. The MACResolution fixture replaces the ARP table, the local host and the clock, and
 * empties the shared NetworkCache before and after each test. The last test runs the whole chain
 * and checks which answers are kept, and for how long.
 */
#include <gtest/gtest.h>

#include "Common.Exception.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.MAC.h"
#include "NetworkUtilsResponders.h"
#include "NetworkUtilsTestSupport.h"
#include "Platform.Provider.h"
#include "Platform.Wmi.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
QByteArray MacBytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The request's object identifier; empty for a datagram of another shape.
QByteArray MacRequestedOid(const QByteArray& request)
{
    QByteArray id, oid;
    return NetTest::ReadSnmpRequest(request, id, oid) ? oid : QByteArray();
}

// The answer to a request: its ID, one binding.
QByteArray MacSnmpAnswer(const QByteArray& request, const QByteArray& oid, uint8_t valueTag, const QByteArray& value)
{
    QByteArray id, requested;
    NetTest::ReadSnmpRequest(request, id, requested);
    return NetTest::SnmpGetResponse(id, 0, oid, valueTag, value);
}

// Sub-identifiers of an encoded object identifier.
QList<uint32_t> MacSubIds(const QByteArray& oid)
{
    QList<uint32_t> ids;
    uint32_t value = 0;
    for (char byte : oid)
    {
        // Each byte carries seven bits, and a set high bit means more follow: 0x81 0x40 gives (1
        // << 7) | 0x40 = 192. The first byte, 0x2B, stays one number here, which does no harm
        // because both sides of a comparison are decoded this way.
        value = (value << 7) | (uint8_t(byte) & 0x7F);
        if (!(uint8_t(byte) & 0x80))
        {
            ids.append(value);
            value = 0;
        }
    }
    return ids;
}

struct TMacRouterRow
{
    uint32_t IfIndex;
    QList<uint32_t> Address;
    QByteArray Mac;
};

// A router's GetNext over its ARP table: the first row after the identifier asked for; past the table the
// first row of the next column (ipNetToMediaNetAddress).
QByteArray MacRouterAnswer(const QByteArray& request, const QList<TMacRouterRow>& rows)
{
    const QByteArray column = MacBytes("2b06010201041601");
    const QList<uint32_t> asked = MacSubIds(MacRequestedOid(request));
    for (const TMacRouterRow& row : rows)
    {
        // A row is identified by column, interface index and address, in that order, so rows sort
        // by interface first and by address within it.
        const QList<uint32_t> rowIds = MacSubIds(column + MacBytes("02")) + QList<uint32_t>{row.IfIndex} + row.Address;
        // The comparison is strict, as GetNext never returns the identifier asked for. The first
        // match is returned, so the rows must be listed in ascending order.
        if (std::lexicographical_compare(asked.begin(), asked.end(), rowIds.begin(), rowIds.end()))
        {
            QByteArray oid = column + MacBytes("02");
            // The index is written as a single byte, which is valid only for interface numbers
            // below 128.
            oid.append(char(row.IfIndex));
            // Address parts from 128 up need two bytes: 200 becomes 0x81 0x48.
            for (uint32_t part : row.Address)
                oid += part < 128 ? QByteArray(1, char(part))
                                  : QByteArray(1, char(0x80 | (part >> 7))) + char(part & 0x7F);
            return MacSnmpAnswer(request, oid, 0x04, row.Mac);
        }
    }
    // This answer lies outside the physical address column, which tells a walking client that the
    // table has ended.
    return MacSnmpAnswer(request, column + MacBytes("03017f000003"), 0x40, MacBytes("7f000003"));
}

const char* const MacArpTable = "IP address       HW type     Flags       HW address            Mask     Device\n"
                                "127.0.0.20       0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n"
                                "127.0.0.21       0x1         0x6         02:00:00:00:00:21     *        eth0\n"
                                "127.0.0.22       0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                                "127.0.0.22       0x1         0x2         02:00:00:00:00:22     *        eth1\n"
                                "127.1.0.30       0x1         0x2         02:00:00:00:00:30     *        eth0\n";

// One object plays both the WMI connection and the services behind it, records each connection and
// returns one adapter object per entry of Macs, whatever the query text says.
class TMacWmi : public platform::IWmi, public platform::IWmiServices
{
public:
    platform::HResult ConnectResult = platform::S_OK;
    QStringList Connects;
    std::vector<std::u16string> Macs;

    platform::HResult ConnectServer(const platform::WmiConnectParams& params,
                                    std::shared_ptr<platform::IWmiServices>& services) override
    {
        Connects.append(QString::fromStdU16String(params.Server + u"|" + params.Namespace));
        // The output is cleared first, so a refused connection leaves no services pointer from an
        // earlier call.
        services.reset();
        if (platform::Failed(ConnectResult))
            return ConnectResult;
        // The empty deleter makes this a non-owning pointer: the test's own shared_ptr owns the
        // object and must outlive it.
        services = std::shared_ptr<platform::IWmiServices>(this, [](platform::IWmiServices*) {});
        return platform::S_OK;
    }
    platform::HResult ExecQuery(const std::u16string&, std::vector<platform::WmiObject>& objects) override
    {
        objects.clear();
        for (const auto& mac : Macs)
        {
            platform::WmiObject o;
            o.ClassName = u"Win32_NetworkAdapterConfiguration";
            // An empty entry stands for an adapter whose MACAddress is null, which differs from
            // one holding unusable text.
            if (mac.empty())
                o.Properties.push_back({u"MACAddress", std::monostate()});
            else
                o.Properties.push_back({u"MACAddress", mac});
            objects.push_back(o);
        }
        return platform::S_OK;
    }
};

class TMacHost : public ILocalHostSource
{
public:
    TLocalHostNames ReadNames() override { return {}; }
    QList<TAdapterAddress> ReadAdapterAddresses() override
    {
        return {TAdapterAddress{QStringLiteral("127.0.0.5"), QStringLiteral("255.255.255.0")}};
    }
};
} // namespace

TEST(MACAddresses, ParseAndFormat)
{
    const TMACBytes expected{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    for (const char* text : {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "001A.2B3C.4D5E", "001A2B3C4D5E"})
    {
        TMACBytes mac;
        EXPECT_TRUE(TryParseMAC(QString::fromLatin1(text), mac)) << text;
        EXPECT_EQ(mac, expected) << text;
    }
    // In turn: one digit too few, one too many, a letter that is not hexadecimal, a sign and an
    // empty text.
    for (const char* text : {"001A2B3C4D5", "001A2B3C4D5E0", "001A2B3C4D5G", "+01A2B3C4D5E", ""})
    {
        // Filled with ones so that the check below proves a failed parse clears the result rather
        // than leaving old bytes.
        TMACBytes mac{1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(TryParseMAC(QString::fromLatin1(text), mac)) << text;
        EXPECT_EQ(mac, TMACBytes{}) << text;
    }

    const QByteArray bytes = MacBytes("001a2b3c4d5e");
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfColons, TMACCase::mcUpperCase), QStringLiteral("00:1A:2B:3C:4D:5E"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfDashes, TMACCase::mcLowerCase), QStringLiteral("00-1a-2b-3c-4d-5e"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfNone, TMACCase::mcUpperCase), QStringLiteral("001A2B3C4D5E"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfCisco, TMACCase::mcUpperCase), QStringLiteral("001A.2B3C.4D5E"));
    // An all-zero address and one of the wrong length both format as empty text, which callers
    // read as no address.
    EXPECT_TRUE(FormatMAC(QByteArray(6, '\0'), TMACFormat::mfColons, TMACCase::mcUpperCase).isEmpty());
    EXPECT_TRUE(FormatMAC(bytes.left(5), TMACFormat::mfColons, TMACCase::mcUpperCase).isEmpty());

    QByteArray shortArray(5, '\0');
    // The two functions treat a destination shorter than six bytes differently: copying throws,
    // while the Try form returns false.
    EXPECT_THROW(CopyMACBytes(expected, shortArray), EArgumentException);
    EXPECT_FALSE(TryParseMACToArray(QStringLiteral("00:1A:2B:3C:4D:5E"), shortArray));
    QByteArray destination(8, '\x7f');
    EXPECT_TRUE(TryParseMACToArray(QStringLiteral("00:1A:2B:3C:4D:5E"), destination));
    // Only the first six bytes are written; the two 0x7F bytes beyond them stay.
    EXPECT_EQ(destination, MacBytes("001a2b3c4d5e7f7f"));
}

TEST(MACAddresses, RouterTableIdentifier)
{
    // The identifier ends with interface 1 and the address before the target: 192 is 81 40, 168 is
    // 81 28, then 1 and 9 instead of 10. GetNext returns what follows, so this makes the target
    // itself the first candidate.
    EXPECT_EQ(RouterArpOid(QStringLiteral("192.168.1.10")), MacBytes("2b0601020104160102018140812801"
                                                                     "09"));
    // A last part of 0 cannot be lowered and stays 0, with no borrowing from the parts before it.
    EXPECT_EQ(RouterArpOid(QStringLiteral("10.0.0.0")).right(4), MacBytes("0a000000"));
    EXPECT_TRUE(RouterArpOid(QStringLiteral("10.0.0")).isEmpty());

    // The loopback responders read the identifier of a request whatever bytes its request ID holds.
    const QByteArray oid = RouterArpOid(QStringLiteral("127.0.0.9"));
    // These request IDs repeat bytes that also occur in the message's structure, such as the 0x06
    // tag and the 0x2B that opens the identifier, so merely searching for such a byte would stop
    // too early.
    EXPECT_EQ(MacRequestedOid(BuildSnmpGetNext(QStringLiteral("morvex"), 0x2B2B2B2Bu, oid)), oid);
    EXPECT_EQ(MacRequestedOid(BuildSnmpGetNext(QStringLiteral("morvex"), 0x05000506u, oid)), oid);
}

// The ARP table is a fixture file; the local subnet is 127.0.0.0/24.
class MACResolution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(FDir.filePath(QStringLiteral("arp")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MacArpTable);
        file.close();
        // The path is switched only after the file is closed, so its contents are on disk before
        // anything reads them.
        FPreviousPath = SetArpTablePath(file.fileName());
        FPreviousHost = SetLocalHostSource(std::make_shared<TMacHost>());
        // The cache is shared by the whole process, so an answer left by another test could
        // otherwise hide the method under test.
        NetworkCache().Clear();
    }
    void TearDown() override
    {
        SetArpTablePath(FPreviousPath);
        SetLocalHostSource(FPreviousHost);
        NetworkCache().Clear();
    }

    QTemporaryDir FDir;
    QString FPreviousPath;
    std::shared_ptr<ILocalHostSource> FPreviousHost;
    // As a member, the test clock is in place before SetUp and lasts until after TearDown, so it
    // covers the work on the cache there.
    NetTest::TClockScope FClock;
};

TEST_F(MACResolution, ArpTableRows)
{
    const auto mac = [](const char* ip)
    { return MACFromArpTable(QString::fromLatin1(ip), TMACFormat::mfColons, TMACCase::mcUpperCase); };
    EXPECT_EQ(mac("127.0.0.20"), QStringLiteral("00:1A:2B:3C:4D:5E")); // dynamic
    EXPECT_EQ(mac("127.0.0.21"), QStringLiteral("02:00:00:00:00:21")); // static
    // The complete entry on eth1 is not consulted once the first row for the address has proved
    // invalid.
    EXPECT_TRUE(mac("127.0.0.22").isEmpty());                          // the first row, invalid, decides
    EXPECT_TRUE(mac("127.0.0.23").isEmpty());
    EXPECT_TRUE(mac("127.0.0.020").isEmpty()); // not a strict address
}

TEST_F(MACResolution, NetBIOSAndSNMPAnswersOnLoopback)
{
    NetTest::TUdpResponder netbios("127.0.0.9",
                                   [](const QByteArray& request) {
                                       return NetTest::NetBIOSStatusAnswer(request,
                                                                           {{"A", {0, false}}, {"B", {0x20, false}}},
                                                                           MacBytes("0050569a0b0c"));
                                   });
    // Forgeries ahead of the answer: the right ID from another port, another ID from the right port.
    netbios.SendFirst("127.0.0.9",
                      [](const QByteArray& request)
                      {
                          const QByteArray forged = NetTest::NetBIOSStatusAnswer(request, {}, MacBytes("0bad0bad0bad"));
                          QByteArray otherId = forged;
                          otherId[0] = 0x12;
                          // The flag selects the sender: true sends the datagram from another
                          // port, false from the responder's own port. Each forgery therefore has
                          // exactly one thing wrong.
                          return QList<NetTest::TForgery>{{forged, true}, {otherId, false}};
                      });
    EXPECT_EQ(
        MACFromNetBIOS(QStringLiteral("127.0.0.9"), 1000, TMACFormat::mfDashes, TMACCase::mcUpperCase, netbios.Port()),
        QStringLiteral("00-50-56-9A-0B-0C"));
    // A single request means that the forgeries were passed over without asking again.
    ASSERT_EQ(netbios.Requests().size(), 1);
    // The first two bytes are the request ID, which an answer has to repeat; the second forgery
    // breaks it by changing 0x80 to 0x12.
    EXPECT_EQ(netbios.Requests()[0].left(2), MacBytes("80be"));

    NetTest::TUdpResponder agent("127.0.0.9",
                                 [](const QByteArray& request)
                                 {
                                     // Adding 01 to the identifier asked for mimics GetNext, which
                                     // answers a request for a bare column with its first
                                     // instance.
                                     const QByteArray oid = MacRequestedOid(request);
                                     return MacSnmpAnswer(request, oid + MacBytes("01"), 0x04,
                                                          MacBytes("0050569a0b0d"));
                                 });
    EXPECT_EQ(MACFromSNMP(QStringLiteral("127.0.0.9"), QStringLiteral("morvex"), 1000, TMACFormat::mfNone,
                          TMACCase::mcLowerCase, agent.Port()),
              QStringLiteral("0050569a0b0d"));
    ASSERT_EQ(agent.Requests().size(), 1);
    EXPECT_EQ(MacRequestedOid(agent.Requests()[0]), MacBytes("2b0601020102020106"));
}

TEST_F(MACResolution, RouterTableIsWalkedAcrossInterfaces)
{
    // ipNetToMediaPhysAddress.ifIndex.a.b.c.d of a router with entries on interfaces 1, 2, 5 and 7.
    const QList<TMacRouterRow> rows = {
        {1, {127, 0, 0, 3}, MacBytes("02000000a003")},  {1, {127, 0, 0, 200}, MacBytes("02000000a0c8")},
        {2, {127, 0, 0, 8}, MacBytes("02000000b008")},  {5, {127, 0, 0, 9}, MacBytes("0050569a0b0e")},
        {7, {127, 0, 0, 10}, MacBytes("02000000d00a")}, {7, {127, 0, 0, 11}, MacBytes("0500")}};
    // The responder keeps a reference to rows, so rows must be declared first and outlive it.
    NetTest::TUdpResponder router("127.0.0.1",
                                  [&rows](const QByteArray& request) { return MacRouterAnswer(request, rows); });
    const auto ask = [&router](const char* target)
    {
        return MACFromRouterARP(QStringLiteral("127.0.0.1"), QString::fromLatin1(target), QStringLiteral("morvex"),
                                1000, TMACFormat::mfColons, TMACCase::mcUpperCase, router.Port());
    };
    // The first request falls just after 1.127.0.0.8, so the router returns 1.127.0.0.200, which
    // is not the target. The walk has to go on past interface 1 until it meets 5.127.0.0.9.
    EXPECT_EQ(ask("127.0.0.9"), QStringLiteral("00:50:56:9A:0B:0E"));
    // The first request asks for the entry after interface 1's a.b.c.(d-1).
    ASSERT_GE(router.Requests().size(), 1);
    EXPECT_EQ(MacRequestedOid(router.Requests()[0]), RouterArpOid(QStringLiteral("127.0.0.9")));
    EXPECT_TRUE(RouterArpOid(QStringLiteral("127.0.0.9")).endsWith(MacBytes("017f000008")));

    // Here the very first answer is the target, because the request asks for what follows
    // 1.127.0.0.2.
    EXPECT_EQ(ask("127.0.0.3"), QStringLiteral("02:00:00:00:A0:03"));
    EXPECT_EQ(ask("127.0.0.10"), QStringLiteral("02:00:00:00:D0:0A"));
    // No row matches, so the walk must end on its own once the router's answers leave the column.
    EXPECT_TRUE(ask("127.0.0.50").isEmpty()); // in no interface's table
    EXPECT_TRUE(ask("127.0.0.11").isEmpty()); // not a 6-byte address
}

TEST_F(MACResolution, WmiAdaptersAndItsErrorsInTheLog)
{
    auto wmi = std::make_shared<TMacWmi>();
    // The null address and the unreadable text are passed over, and the third adapter supplies the
    // answer.
    wmi->Macs = {u"", u"not a mac", u"00:15:5D:01:02:03"};
    // The provider is installed for this scope only, so the fake is not left behind for later
    // tests.
    platform::ScopedProvider<platform::IWmi> installed(&platform::SetWmiApi, wmi);
    EXPECT_EQ(MACFromWMI(QStringLiteral("127.0.0.9"), TMACFormat::mfColons, TMACCase::mcUpperCase),
              QStringLiteral("00:15:5D:01:02:03"));
    EXPECT_EQ(wmi->Connects, QStringList{QStringLiteral("127.0.0.9|root\\cimv2")});

    wmi->ConnectResult = platform::E_ACCESSDENIED;
    // Capturing starts after the successful query, so the one line expected belongs to the refused
    // connection. The level must be debug, because the failure is logged no higher than that.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    EXPECT_TRUE(MACFromWMI(QStringLiteral("127.0.0.9"), TMACFormat::mfColons, TMACCase::mcUpperCase).isEmpty());
    const QStringList lines = log.Finish();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DEBUG NetworkUtils WMI OLE system error for 127.0.0.9: ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(code: 0x80070005)"))) << lines[0].toStdString();
}

TEST_F(MACResolution, ChainAndCache)
{
    // A remote address with the default options is answered from the ARP table only.
    EXPECT_EQ(ResolveMAC(QStringLiteral("127.1.0.30"), 400), QStringLiteral("02:00:00:00:00:30"));
    // This failure is stored too, as a negative entry, which the end of the test looks up.
    EXPECT_TRUE(ResolveMAC(QStringLiteral("127.1.0.31"), 400).isEmpty());

    // The neighbour is found over NetBIOS when the ARP table does not know it.
    NetTest::TUdpResponder netbios("127.0.0.9", [](const QByteArray& request)
                                   { return NetTest::NetBIOSStatusAnswer(request, {}, MacBytes("0050569a0b0f")); });
    TMACResolverOptions options = DefaultMACResolverOptions();
    options.Timeout = 400;
    options.EnableSendARP = false;
    options.EnablePingARP = false;
    TMACProbePorts ports;
    // The responder listens on a port of its own, so the resolver is told to use it in place of
    // the standard one.
    ports.NetBIOS = netbios.Port();
    EXPECT_EQ(ResolveMACWithOptions(QStringLiteral("127.0.0.9"), options, ports), QStringLiteral("00:50:56:9A:0B:0F"));

    // A minute later the answer still comes from the cache although the table is gone; the failure expired.
    QFile::remove(FDir.filePath(QStringLiteral("arp")));
    // 61 s is past the 60 s of a negative answer but far short of the 3600 s a found address is
    // kept.
    FClock->Advance(61000);
    EXPECT_EQ(ResolveMAC(QStringLiteral("127.1.0.30"), 400), QStringLiteral("02:00:00:00:00:30"));
    TCacheEntry entry;
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("mac:127.1.0.30"), entry));
    EXPECT_EQ(entry.CreatedAt.secsTo(entry.ExpiresAt), 3600);
    // TryGetEntry returns the entry although its time is up, so the test can see that it was
    // negative and has expired.
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("mac:127.1.0.31"), entry));
    EXPECT_TRUE(entry.IsNegative);
    EXPECT_TRUE(entry.IsExpired());
}
