#include <gtest/gtest.h>

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.SNMP.h"
#include "NetworkUtilsResponders.h"
#include "NetworkUtilsTestSupport.h"

namespace
{
// The pointer refers to the array's own storage, so the array must outlive the call and stay
// unchanged during it.
const uint8_t* SnmpBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

// 1.3.6.1.2.1.1.5.0 in BER: the first two numbers share one byte, 1 * 40 + 3 = 43 = 0x2b, and the
// rest take a byte each.
const QByteArray SysNameOid = QByteArray::fromHex("2b06010201010500");

// A sysName answer with a fixed request ID, for the parser alone.
QByteArray SnmpResponse(uint8_t errorStatus, const QByteArray& oid, uint8_t valueTag, const QByteArray& value)
{
    return NetTest::SnmpGetResponse(QByteArray::fromHex("01020304"), errorStatus, oid, valueTag, value);
}

// The agent's answer to a request: the request's ID, the given status and name.
QByteArray SnmpAnswerTo(const QByteArray& request, uint8_t errorStatus, const QByteArray& name)
{
    QByteArray id, oid;
    // Gives back both the ID and the OID. The reply uses the ID alone, as it names SysNameOid
    // whatever was asked.
    NetTest::ReadSnmpRequest(request, id, oid);
    return NetTest::SnmpGetResponse(id, errorStatus, SysNameOid, 0x04, name);
}
} // namespace

// The returned length, not the buffer's size, says how much to send: the buffer stays at 512
// bytes. The 43 bytes are a 2-byte header and 0x29 = 41 of content: 3 for the version, 8 for the
// community and 30 for the request.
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
    // The content is 3 + 102 + 30 = 135 = 0x87 bytes. That is over 127, so the length is written
    // as 81 87 and the message grows to 3 + 135 = 138.
    EXPECT_EQ(buffer.left(3), QByteArray::fromHex("308187"));
    EXPECT_EQ(BuildSnmpGetSysName(QString(128, u'c'), 1, buffer), 0);
    BuildSnmpGetSysName(QStringLiteral("pä"), 1, buffer);
    // The community's text starts at offset 7, after the outer header (2), the version (3) and its
    // own header (2). A character outside ASCII becomes one '?', so the length still counts one
    // byte per character.
    EXPECT_EQ(buffer.mid(7, 2), QByteArray("p?"));

    const QByteArray next = BuildSnmpGetNext(QStringLiteral("public"), 7, QByteArray::fromHex("2b060102010202010a"));
    // Outer header 2, fixed fields 27, community 6, OID 9: 44 bytes in all. The request tag is a1
    // here, where the sysName request has a0, and the ID 7 is still written as four bytes.
    EXPECT_EQ(next.size(), 2 + 27 + 6 + 9);
    EXPECT_EQ(next, QByteArray::fromHex("302a02010104067075626c6963a11d02040000000702010002010030"
                                        "0f300d06092b060102010202010a0500"));
}

TEST(SNMP, ReadBerLengthForms)
{
    // Four lengths in a row: 05 is the short form, 81 80 is 128, 82 01 02 is 258, and 82 03
    // announces two bytes but has one. The offset moves 0, 1, 3, 6 as the first three are read.
    const QByteArray bytes = QByteArray::fromHex("05 8180 820102 8203");
    int offset = 0;
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 5);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 128);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 258);
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 0); // its bytes pass the end
    // An offset already at the end must give 0 without reading a byte.
    offset = int(bytes.size());
    EXPECT_EQ(ReadBerLength(SnmpBytes(bytes), offset, int(bytes.size())), 0);

    // Forms of up to four bytes whose value fits an int; nothing longer, nothing larger, no indefinite form.
    const struct
    {
        const char* Hex;
        // 0 marks a refused length. 7fffffff is the largest int and passes; 80000000 is one more
        // and does not. The five-byte form is refused although its value is only 5.
        int Expected;
    } forms[] = {{"847fffffff", 0x7FFFFFFF}, {"8480000000", 0}, {"850000000005", 0}, {"80", 0}};
    for (const auto& form : forms)
    {
        const QByteArray b = QByteArray::fromHex(form.Hex);
        // Each form sits in an array of its own, so the offset left by the previous one must not
        // carry over.
        offset = 0;
        EXPECT_EQ(ReadBerLength(SnmpBytes(b), offset, int(b.size())), form.Expected) << form.Hex;
    }
}

// A length of 2^31 - 1 added to any positive offset overflows an int, so a bound check written as
// a sum could wrap and pass. In the last datagram the binding holds 13 bytes and the OID takes 10
// of them; the 3 left fit a tag, a length and one byte of value, but the value claims three.
TEST(SNMP, ForgedLengthsAreRefused)
{
    // The well-formed answer naming "x" is 302a020101 04066d6f72766578 a21d 020401020304 020100 020100
    // 300f 300d 06082b06010201010500 040178; each datagram below changes one length of it.
    const char* const forged[] = {
        // the value's length is 2^31 - 1
        "302a02010104066d6f72766578a21d020401020304020100020100300f300d06082b0601020101050004847fffffff78",
        // the name's length is 2^31 - 1
        "302a02010104066d6f72766578a21d020401020304020100020100300f300d06847fffffff2b06010201010500040178",
        // the version's length is 2^31 - 1
        "302a02847fffffff0104066d6f72766578a21d020401020304020100020100300f300d06082b06010201010500040178",
        // the message's length is 2^31 - 1
        "30847fffffff02010104066d6f72766578a21d020401020304020100020100300f300d06082b06010201010500040178",
        // a five-byte length form
        "302a028500000000010104066d6f72766578a21d020401020304020100020100300f300d06082b06010201010500040178",
        // the value runs past its binding, though not past the datagram
        "302e02010104066d6f72766578a221020401020304020100020100300f300d06082b0601020101050004037878787878",
    };
    for (const char* hex : forged)
    {
        const QByteArray answer = QByteArray::fromHex(hex);
        EXPECT_TRUE(ParseSnmpSysName(SnmpBytes(answer), int(answer.size())).isEmpty()) << hex;
        // The same bytes go through the general parser too, so that neither entry point accepts
        // what the other refuses.
        TSnmpBinding binding;
        EXPECT_FALSE(ParseSnmpResponse(SnmpBytes(answer), int(answer.size()), binding)) << hex;
    }
    // The unchanged message must parse; otherwise the refusals above could come from something the
    // datagrams share and not from their lengths.
    const QByteArray good =
        QByteArray::fromHex("302a02010104066d6f72766578a21d020401020304020100020100300f300d06082b06010201010500040178");
    EXPECT_EQ(ParseSnmpSysName(SnmpBytes(good), int(good.size())), QStringLiteral("x"));
}

// Expects a name only from a response without error that carries a usable octet string. Bytes that
// are not valid UTF-8 are read one character per byte, so both c3 bc and a lone fc give the same
// letter. Text with a blank, a slash or a control character gives an empty result, not a shortened
// name.
TEST(SNMP, SysNameAnswers)
{
    // The names with hex escapes are split into two literals because an escape takes in every hex
    // digit that follows: "\xfcche" would swallow the c.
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
        {"UTF-8",
         SnmpResponse(0, SysNameOid, 0x04,
                      "K\xc3\xbc"
                      "che-Drucker"),
         QStringLiteral("K\u00fcche-Drucker")},
        {"one byte each",
         SnmpResponse(0, SysNameOid, 0x04,
                      "K\xfc"
                      "che-Drucker"),
         QStringLiteral("K\u00fcche-Drucker")},
        {"blank", SnmpResponse(0, SysNameOid, 0x04, "front desk"), QString()},
        {"slash", SnmpResponse(0, SysNameOid, 0x04, "a/b"), QString()},
        {"control character", SnmpResponse(0, SysNameOid, 0x04, "host\r\n"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseSnmpSysName(SnmpBytes(c.Answer), int(c.Answer.size())), c.Expected) << c.What;
    const QByteArray good = SnmpResponse(0, SysNameOid, 0x04, "printer-3");
    // Tries each shorter length, 0 included. The outer length then promises more than is there, so
    // no cut may yield part of a name.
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
                                         return SnmpAnswerTo(request, 2, "x");
                                     return SnmpAnswerTo(request, 0, "switch-core");
                                 });
    const QString ip = QStringLiteral("127.0.0.1");
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    // Two calls but one request: the second name came from the cache.
    EXPECT_EQ(agent.Requests().size(), 1);
    EXPECT_EQ(agent.Requests()[0].size(), 43);

    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    // The refusal for "public" is stored under a key with its own community, so it costs one
    // request for two calls and leaves the default community's name untouched.
    EXPECT_EQ(agent.Requests().size(), 2);
    TCacheEntry entry;
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("snmp:127.0.0.1:public"), entry));
    EXPECT_TRUE(entry.IsNegative);

    clock->Advance(61000); // the negative answer is gone, the name still lives
    EXPECT_TRUE(QuerySnmpSysName(ip, QStringLiteral("public"), 2000, agent.Port()).isEmpty());
    EXPECT_EQ(QuerySnmpSysNameDefault(ip, 2000, agent.Port()), QStringLiteral("switch-core"));
    // Of the two calls after the minute, only the one for "public" reached the agent: 2 + 1 = 3.
    EXPECT_EQ(agent.Requests().size(), 3);
    NetworkCache().Clear();
}

TEST(SNMP, SilentAgentGivesEmptyWithinTheTimeOut)
{
    // An empty reply means that the agent takes the request and stays silent, so the query has to
    // end by its own 100 ms limit.
    NetTest::TUdpResponder agent("127.0.0.1", [](const QByteArray&) { return QByteArray(); });
    EXPECT_TRUE(
        QuerySnmpSysNameUncached(QStringLiteral("127.0.0.1"), DefaultSnmpCommunity(), 100, agent.Port()).isEmpty());
    // Shows that the request did arrive, and once: the empty result came from the silence and not
    // from a failed send.
    EXPECT_EQ(agent.RequestsOnceThereAre(1).size(), 1);
    // Text that is not an address also gives an empty name.
    EXPECT_TRUE(QuerySnmpSysNameUncached(QStringLiteral("nonsense"), DefaultSnmpCommunity(), 100).isEmpty());
}

TEST(SNMP, AnswersFromAnotherPortOrToAnotherRequestAreDropped)
{
    NetTest::TUdpResponder agent("127.0.0.1",
                                 [](const QByteArray& request) { return SnmpAnswerTo(request, 0, "switch-core"); });
    agent.SendFirst("127.0.0.1",
                    [](const QByteArray& request)
                    {
                        QByteArray id, oid;
                        NetTest::ReadSnmpRequest(request, id, oid);
                        QByteArray otherId = id;
                        // Changes the last byte of the four-byte ID; a shorter ID would make this
                        // index invalid.
                        otherId[3] = char(otherId[3] ^ 1);
                        // Both are well-formed sysName answers. The first has the right ID but
                        // comes from another port, the second has the right port but another ID,
                        // so nothing but those two checks can drop them.
                        return QList<NetTest::TForgery>{
                            {NetTest::SnmpGetResponse(id, 0, SysNameOid, 0x04, "decoy"), true},
                            {NetTest::SnmpGetResponse(otherId, 0, SysNameOid, 0x04, "stale"), false}};
                    });
    EXPECT_EQ(QuerySnmpSysNameUncached(QStringLiteral("127.0.0.1"), DefaultSnmpCommunity(), 2000, agent.Port()),
              QStringLiteral("switch-core"));
}

TEST(SNMP, LongAnswerKeepsItsName)
{
    // An internationalised name that makes the answer 640 bytes long.
    QByteArray name;
    // The character takes 3 bytes in UTF-8, so a label is 63 * 3 = 189 bytes and a dot, and the
    // three come to 570.
    for (int label = 0; label < 3; ++label)
        name += QString(63, QChar(0x4E2D)).toUtf8() + '.';
    // Measures the encoded answer and not the name, since the headers count too. One byte is added
    // per round, and the ASSERT below confirms that the loop stopped at exactly 640.
    while (SnmpResponse(0, SysNameOid, 0x04, name).size() < 640)
        name += 'a';
    ASSERT_EQ(SnmpResponse(0, SysNameOid, 0x04, name).size(), 640);
    NetTest::TUdpResponder agent("127.0.0.1",
                                 [&name](const QByteArray& request) { return SnmpAnswerTo(request, 0, name); });
    EXPECT_EQ(QuerySnmpSysNameUncached(QStringLiteral("127.0.0.1"), DefaultSnmpCommunity(), 2000, agent.Port()),
              QString::fromUtf8(name));
}
