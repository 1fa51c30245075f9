#include <gtest/gtest.h>

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.SNMP.h"
#include "NetworkUtilsResponders.h"
#include "NetworkUtilsTestSupport.h"

namespace
{
const uint8_t* SnmpBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

QByteArray SnmpTlv(uint8_t tag, const QByteArray& content)
{
    QByteArray out(1, char(tag));
    if (content.size() < 128)
        out.append(char(content.size()));
    else
        out.append(char(0x81)).append(char(content.size()));
    return out + content;
}

// A GetResponse with one binding.
QByteArray SnmpResponse(uint8_t errorStatus, const QByteArray& oid, uint8_t valueTag, const QByteArray& value)
{
    const QByteArray binding = SnmpTlv(0x30, SnmpTlv(0x06, oid) + SnmpTlv(valueTag, value));
    const QByteArray pdu = SnmpTlv(0x02, QByteArray::fromHex("01020304")) +
                           SnmpTlv(0x02, QByteArray(1, char(errorStatus))) + SnmpTlv(0x02, QByteArray(1, '\0')) +
                           SnmpTlv(0x30, binding);
    return SnmpTlv(0x30, SnmpTlv(0x02, QByteArray(1, '\1')) + SnmpTlv(0x04, "morvex") + SnmpTlv(0xA2, pdu));
}

const QByteArray SysNameOid = QByteArray::fromHex("2b06010201010500");
} // namespace

TEST(SNMP, GetRequestBytes)
{
    QByteArray buffer;
    const int length = BuildSnmpGetSysName(DefaultSnmpCommunity(), 0x01020304, buffer);
    ASSERT_EQ(length, 43);
    EXPECT_EQ(buffer.size(), 512);
    EXPECT_EQ(buffer.left(length), QByteArray::fromHex("302902010104066d6f72766578a01c020401020304020100020100"
                                                       "300e300c06082b060102010105000500"));
    // A long community takes the two-byte outer length; one past 127 bytes is refused.
    EXPECT_EQ(BuildSnmpGetSysName(QString(100, u'c'), 1, buffer), 138);
    EXPECT_EQ(buffer.left(3), QByteArray::fromHex("308187"));
    EXPECT_EQ(BuildSnmpGetSysName(QString(128, u'c'), 1, buffer), 0);
    BuildSnmpGetSysName(QStringLiteral("pä"), 1, buffer);
    EXPECT_EQ(buffer.mid(7, 2), QByteArray("p?"));

    const QByteArray next = BuildSnmpGetNext(QStringLiteral("public"), 7, QByteArray::fromHex("2b060102010202010a"));
    EXPECT_EQ(next.size(), 2 + 27 + 6 + 9);
    EXPECT_EQ(next, QByteArray::fromHex("302a02010104067075626c6963a11d02040000000702010002010030"
                                        "0f300d06092b060102010202010a0500"));
}

TEST(SNMP, ReadBerLengthForms)
{
    const QByteArray bytes = QByteArray::fromHex("05 8180 820102 8203");
    int offset = 0;
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 5);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 128);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 258);
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 0); // its bytes pass the end
    offset = int(bytes.size());
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 0);
}

TEST(SNMP, SysNameAnswers)
{
    struct TCase
    {
        const char* What;
        QByteArray Answer;
        QString Expected;
    } cases[] = {
        {"octet string", SnmpResponse(0, SysNameOid, 0x04, "printer-3"), QStringLiteral("printer-3")},
        {"noSuchName", SnmpResponse(2, SysNameOid, 0x04, "printer-3"), QString()},
        {"noSuchInstance", SnmpResponse(0, SysNameOid, 0x81, QByteArray()), QString()},
        {"empty string", SnmpResponse(0, SysNameOid, 0x04, QByteArray()), QString()},
        {"not a response", QByteArray::fromHex("3003020101"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseSnmpSysName(SnmpBytes(c.Answer), int(c.Answer.size())), c.Expected) << c.What;
    const QByteArray good = SnmpResponse(0, SysNameOid, 0x04, "printer-3");
    for (int cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(ParseSnmpSysName(SnmpBytes(good), cut).isEmpty()) << cut;
}

TEST(SNMP, QueryIsCachedPerAddressAndCommunity)
{
    NetTest::TClockScope clock;
    NetworkCache().Clear();
    NetTest::TUdpResponder agent("127.0.0.1",
                                 [](const QByteArray& request)
                                 {
                                     // Answers the "morvex" community only.
                                     if (!request.contains("morvex"))
                                         return SnmpResponse(2, SysNameOid, 0x04, "x");
                                     return SnmpResponse(0, SysNameOid, 0x04, "switch-core");
                                 });
    const QString ip = QStringLiteral("127.0.0.1");
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    EXPECT_EQ(agent.Requests().size(), 1);
    EXPECT_EQ(agent.Requests()[0].size(), 43);

    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    EXPECT_EQ(agent.Requests().size(), 2);
    TCacheEntry entry;
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("snmp:127.0.0.1:public"), entry));
    EXPECT_TRUE(entry.IsNegative);

    clock->Advance(61000); // the negative answer is gone, the name still lives
    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    EXPECT_EQ(agent.Requests().size(), 3);
    NetworkCache().Clear();
}

TEST(SNMP, SilentAgentGivesEmptyWithinTheTimeOut)
{
    NetTest::TUdpResponder agent("127.0.0.1", [](const QByteArray&) { return QByteArray(); });
    EXPECT_TRUE(
        QuerySnmpSysNameUncached(QStringLiteral("127.0.0.1"), DefaultSnmpCommunity(), 100, agent.Port()).isEmpty());
    EXPECT_EQ(agent.Requests().size(), 1);
    EXPECT_TRUE(QuerySnmpSysNameUncached(QStringLiteral("nonsense"), DefaultSnmpCommunity(), 100).isEmpty());
}
