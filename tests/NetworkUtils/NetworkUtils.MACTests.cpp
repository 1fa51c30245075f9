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

QByteArray MacTlv(uint8_t tag, const QByteArray& content)
{
    return QByteArray(1, char(tag)) + QByteArray(1, char(content.size())) + content;
}

QByteArray MacSnmpResponse(const QByteArray& oid, uint8_t valueTag, const QByteArray& value)
{
    const QByteArray binding = MacTlv(0x30, MacTlv(0x06, oid) + MacTlv(valueTag, value));
    const QByteArray pdu = MacTlv(0x02, MacBytes("01")) + MacTlv(0x02, MacBytes("00")) + MacTlv(0x02, MacBytes("00")) +
                           MacTlv(0x30, binding);
    return MacTlv(0x30, MacTlv(0x02, MacBytes("01")) + MacTlv(0x04, "morvex") + MacTlv(0xA2, pdu));
}

// The object identifier of the GetNext request in an SNMP datagram (one-byte lengths throughout).
QByteArray MacRequestedOid(const QByteArray& request)
{
    const qsizetype at = request.lastIndexOf(QByteArray::fromHex("0500"));
    const qsizetype start = request.indexOf('\x2b');
    return request.mid(start, at - start);
}

const char* const MacArpTable = "IP address       HW type     Flags       HW address            Mask     Device\n"
                                "127.0.0.20       0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n"
                                "127.0.0.21       0x1         0x6         02:00:00:00:00:21     *        eth0\n"
                                "127.0.0.22       0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                                "127.0.0.22       0x1         0x2         02:00:00:00:00:22     *        eth1\n"
                                "127.1.0.30       0x1         0x2         02:00:00:00:00:30     *        eth0\n";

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
        services.reset();
        if (platform::Failed(ConnectResult))
            return ConnectResult;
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
    for (const char* text : {"001A2B3C4D5", "001A2B3C4D5E0", "001A2B3C4D5G", "+01A2B3C4D5E", ""})
    {
        TMACBytes mac{1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(TryParseMAC(QString::fromLatin1(text), mac)) << text;
        EXPECT_EQ(mac, TMACBytes{}) << text;
    }

    const QByteArray bytes = MacBytes("001a2b3c4d5e");
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfColons, TMACCase::mcUpperCase), QStringLiteral("00:1A:2B:3C:4D:5E"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfDashes, TMACCase::mcLowerCase), QStringLiteral("00-1a-2b-3c-4d-5e"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfNone, TMACCase::mcUpperCase), QStringLiteral("001A2B3C4D5E"));
    EXPECT_EQ(FormatMAC(bytes, TMACFormat::mfCisco, TMACCase::mcUpperCase), QStringLiteral("001A.2B3C.4D5E"));
    EXPECT_TRUE(FormatMAC(QByteArray(6, '\0'), TMACFormat::mfColons, TMACCase::mcUpperCase).isEmpty());
    EXPECT_TRUE(FormatMAC(bytes.left(5), TMACFormat::mfColons, TMACCase::mcUpperCase).isEmpty());

    QByteArray shortArray(5, '\0');
    EXPECT_THROW(CopyMACBytes(expected, shortArray), EArgumentException);
    EXPECT_FALSE(TryParseMACToArray(QStringLiteral("00:1A:2B:3C:4D:5E"), shortArray));
    QByteArray destination(8, '\x7f');
    EXPECT_TRUE(TryParseMACToArray(QStringLiteral("00:1A:2B:3C:4D:5E"), destination));
    EXPECT_EQ(destination, MacBytes("001a2b3c4d5e7f7f"));
}

TEST(MACAddresses, RouterTableIdentifier)
{
    EXPECT_EQ(RouterArpOid(QStringLiteral("192.168.1.10")), MacBytes("2b0601020104160102018140812801"
                                                                     "09"));
    EXPECT_EQ(RouterArpOid(QStringLiteral("10.0.0.0")).right(4), MacBytes("0a000000"));
    EXPECT_TRUE(RouterArpOid(QStringLiteral("10.0.0")).isEmpty());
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
        FPreviousPath = SetArpTablePath(file.fileName());
        FPreviousHost = SetLocalHostSource(std::make_shared<TMacHost>());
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
    NetTest::TClockScope FClock;
};

TEST_F(MACResolution, ArpTableRows)
{
    const auto mac = [](const char* ip)
    { return MACFromArpTable(QString::fromLatin1(ip), TMACFormat::mfColons, TMACCase::mcUpperCase); };
    EXPECT_EQ(mac("127.0.0.20"), QStringLiteral("00:1A:2B:3C:4D:5E")); // dynamic
    EXPECT_EQ(mac("127.0.0.21"), QStringLiteral("02:00:00:00:00:21")); // static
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
    EXPECT_EQ(
        MACFromNetBIOS(QStringLiteral("127.0.0.9"), 1000, TMACFormat::mfDashes, TMACCase::mcUpperCase, netbios.Port()),
        QStringLiteral("00-50-56-9A-0B-0C"));
    ASSERT_EQ(netbios.Requests().size(), 1);
    EXPECT_EQ(netbios.Requests()[0].left(2), MacBytes("80be"));

    NetTest::TUdpResponder agent("127.0.0.9",
                                 [](const QByteArray& request)
                                 {
                                     const QByteArray oid = MacRequestedOid(request);
                                     return MacSnmpResponse(oid + MacBytes("01"), 0x04, MacBytes("0050569a0b0d"));
                                 });
    EXPECT_EQ(MACFromSNMP(QStringLiteral("127.0.0.9"), QStringLiteral("morvex"), 1000, TMACFormat::mfNone,
                          TMACCase::mcLowerCase, agent.Port()),
              QStringLiteral("0050569a0b0d"));
    ASSERT_EQ(agent.Requests().size(), 1);
    EXPECT_EQ(MacRequestedOid(agent.Requests()[0]), MacBytes("2b0601020102020106"));
}

TEST_F(MACResolution, RouterTableAnswerMustNameTheTarget)
{
    // The router answers with the entry after the one asked for: the target's own, or another one.
    QByteArray answerFor = "127.0.0.9";
    NetTest::TUdpResponder router("127.0.0.1",
                                  [&answerFor](const QByteArray&)
                                  {
                                      return MacSnmpResponse(
                                          RouterArpOid(QString::fromLatin1(answerFor)).left(10) + MacBytes("7f0000") +
                                              QByteArray(1, char(answerFor.split('.').last().toInt())),
                                          0x04, MacBytes("0050569a0b0e"));
                                  });
    const auto ask = [&router]
    {
        return MACFromRouterARP(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), QStringLiteral("morvex"),
                                1000, TMACFormat::mfColons, TMACCase::mcUpperCase, router.Port());
    };
    EXPECT_EQ(ask(), QStringLiteral("00:50:56:9A:0B:0E"));
    ASSERT_EQ(router.Requests().size(), 1);
    EXPECT_EQ(MacRequestedOid(router.Requests()[0]), RouterArpOid(QStringLiteral("127.0.0.9")));
    EXPECT_TRUE(RouterArpOid(QStringLiteral("127.0.0.9")).endsWith(MacBytes("017f000008")));
    answerFor = "127.0.0.10";
    EXPECT_TRUE(ask().isEmpty());
}

TEST_F(MACResolution, WmiAdaptersAndItsErrorsInTheLog)
{
    auto wmi = std::make_shared<TMacWmi>();
    wmi->Macs = {u"", u"not a mac", u"00:15:5D:01:02:03"};
    platform::ScopedProvider<platform::IWmi> installed(&platform::SetWmiApi, wmi);
    EXPECT_EQ(MACFromWMI(QStringLiteral("127.0.0.9"), TMACFormat::mfColons, TMACCase::mcUpperCase),
              QStringLiteral("00:15:5D:01:02:03"));
    EXPECT_EQ(wmi->Connects, QStringList{QStringLiteral("127.0.0.9|root\\cimv2")});

    wmi->ConnectResult = platform::E_ACCESSDENIED;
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
    EXPECT_TRUE(ResolveMAC(QStringLiteral("127.1.0.31"), 400).isEmpty());

    // The neighbour is found over NetBIOS when the ARP table does not know it.
    NetTest::TUdpResponder netbios("127.0.0.9", [](const QByteArray& request)
                                   { return NetTest::NetBIOSStatusAnswer(request, {}, MacBytes("0050569a0b0f")); });
    TMACResolverOptions options = DefaultMACResolverOptions();
    options.Timeout = 400;
    options.EnableSendARP = false;
    options.EnablePingARP = false;
    TMACProbePorts ports;
    ports.NetBIOS = netbios.Port();
    EXPECT_EQ(ResolveMACWithOptions(QStringLiteral("127.0.0.9"), options, ports), QStringLiteral("00:50:56:9A:0B:0F"));

    // A minute later the answer still comes from the cache although the table is gone; the failure expired.
    QFile::remove(FDir.filePath(QStringLiteral("arp")));
    FClock->Advance(61000);
    EXPECT_EQ(ResolveMAC(QStringLiteral("127.1.0.30"), 400), QStringLiteral("02:00:00:00:00:30"));
    TCacheEntry entry;
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("mac:127.1.0.30"), entry));
    EXPECT_EQ(entry.CreatedAt.secsTo(entry.ExpiresAt), 3600);
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("mac:127.1.0.31"), entry));
    EXPECT_TRUE(entry.IsNegative);
    EXPECT_TRUE(entry.IsExpired());
}
