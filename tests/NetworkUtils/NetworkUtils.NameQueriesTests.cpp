/*
 * Checks the name queries at two levels: on packets held in memory and in real exchanges with a
 * UDP responder on 127.0.0.1. The in-memory tests compose a packet, hand its raw bytes to a parser
 * and compare the host name that comes back, where an empty string means that the packet was
 * refused. The Nq helpers give their PTR packets one fixed layout, which is why offsets such as 39
 * and 51 can be written as plain numbers. The multicast test needs a process in loopback-only mode
 * and stops at once without it.
 */
#include <gtest/gtest.h>

#include "NetworkUtils.NameQueries.h"
#include "NetworkUtilsResponders.h"

#include <QElapsedTimer>

#include <vector>

namespace
{
// The pointer borrows the array's own buffer, so the array must outlive the parser call and stay
// unchanged during it. The tests pass named packets, not temporaries.
const uint8_t* NqBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

// A response carrying the PTR question for 5.0.0.10 and one PTR answer whose owner points back to it.
// The same with the answer's data as given.
QByteArray NqPtrResponseData(const QByteArray& data, bool response = true)
{
    // The top bit of the flags marks a response: 8400 has it, 0000 turns the same packet into a
    // query. With the ID and the four counts (one question, one answer) the header takes 12 bytes;
    // fromHex skips the spaces.
    QByteArray m = QByteArray::fromHex("1234") + QByteArray::fromHex(response ? "8400" : "0000") +
                   QByteArray::fromHex("000100010000 0000");
    // The name takes 23 bytes and its type and class 4 more, so the answer starts at offset 12 +
    // 27 = 39.
    m += QByteArray::fromHex("0135013001300231300769 6e2d61646472046172706100 000c0001");
    // c00c is a compression pointer to offset 12, the name in the question. Pointer, type, class,
    // time to live and the length below take 12 bytes, which puts the data at offset 51.
    m += QByteArray::fromHex("c00c 000c 8001 00000078");
    // The length goes out high byte first: 301 bytes of data give 01 2D.
    m.append(char(data.size() >> 8)).append(char(data.size() & 0xFF)).append(data);
    return m;
}

// Turns each dotted part into a length byte and its text: "host.local" becomes 04 host 05 local
// 00, 12 bytes. A part must stay below 64 bytes, since a larger length byte is no longer a plain
// label in DNS.
QByteArray NqPtrResponse(const QByteArray& target, bool response = true)
{
    QByteArray data;
    for (const QByteArray& label : target.split('.'))
        data.append(char(label.size())).append(label);
    data += '\0';
    return NqPtrResponseData(data, response);
}
} // namespace

TEST(NameQueries, PtrQueryBytes)
{
    EXPECT_EQ(PtrNameForIPv4(QStringLiteral("192.168.1.20")), QStringLiteral("20.1.168.192.in-addr.arpa"));
    EXPECT_TRUE(PtrNameForIPv4(QStringLiteral("10.0.5")).isEmpty());

    QByteArray buffer;
    // 39 is the 12-byte header, 23 bytes of name and 4 of type and class. The buffer keeps its
    // fixed size whatever the name, so only the returned length tells how much of it to send.
    EXPECT_EQ(BuildPtrQuery(QStringLiteral("10.0.0.5"), buffer, false), 39);
    EXPECT_EQ(buffer.size(), DnsQueryBufferSize);

    // The comparison starts at byte 2 because the first two hold the transaction ID. The last
    // argument decides the top bit of the class: 8001 with true, 0001 with false.
    const int length = BuildPtrQuery(QStringLiteral("192.168.1.20"), buffer, true);
    const QByteArray expected = QByteArray::fromHex("0000 0001 0000 0000 0000") +
                                QByteArray::fromHex("0232300131033136380331393207696e2d61646472046172706100") +
                                QByteArray::fromHex("000c8001");
    EXPECT_EQ(buffer.mid(2, length - 2), expected);
    BuildPtrQuery(QStringLiteral("192.168.1.20"), buffer, false);
    EXPECT_EQ(buffer.mid(length - 2, 2), QByteArray::fromHex("0001"));

    // A DNS label holds at most 63 bytes, so the part of 64 digits cannot be encoded and the
    // length comes back as 0.
    EXPECT_EQ(BuildPtrQuery(QStringLiteral("1.2.3.") + QString(64, u'4'), buffer, false), 0);
    EXPECT_EQ(BuildPtrQuery(QStringLiteral("not an address"), buffer, false), 0);
}

TEST(NameQueries, PtrAnswersFollowCompressionAndStripLocal)
{
    const QByteArray answer = NqPtrResponse("host.local");
    EXPECT_EQ(ParsePtrAnswer(NqBytes(answer), int(answer.size())), QStringLiteral("host.local"));
    EXPECT_EQ(ParseMDNSAnswer(NqBytes(answer), int(answer.size())), QStringLiteral("host"));

    // The reader continues right after the pointer (the owner name is 2 bytes long).
    int offset = 39;
    EXPECT_EQ(ReadDnsName(NqBytes(answer), int(answer.size()), offset), QStringLiteral("5.0.0.10.in-addr.arpa"));
    EXPECT_EQ(offset, 41);

    const QByteArray plain = NqPtrResponse("server7");
    EXPECT_EQ(ParseLLMNRAnswer(NqBytes(plain), int(plain.size())), QStringLiteral("server7"));
    // The suffix matches in either case and must be there in full with its dot, so a bare "local"
    // stays as it is.
    EXPECT_EQ(StripNameSuffix(QStringLiteral("HOST.LOCAL"), QStringLiteral(".local")), QStringLiteral("HOST"));
    EXPECT_EQ(StripNameSuffix(QStringLiteral("local"), QStringLiteral(".local")), QStringLiteral("local"));

    // The packet is well formed and only the text is at fault: a space or a quotation mark is
    // enough to refuse the name.
    const QByteArray blank = NqPtrResponse("front desk.local");
    EXPECT_TRUE(ParsePtrAnswer(NqBytes(blank), int(blank.size())).isEmpty());
    const QByteArray quoted = NqPtrResponse("x\"y");
    EXPECT_TRUE(ParseLLMNRAnswer(NqBytes(quoted), int(quoted.size())).isEmpty());

    const QByteArray query = NqPtrResponse("host.local", false);
    EXPECT_TRUE(ParsePtrAnswer(NqBytes(query), int(query.size())).isEmpty());
    // Tries every shorter length, down to the packet that lacks just the closing zero byte. None
    // may yield a partial name.
    for (int cut = 0; cut < answer.size(); ++cut)
        EXPECT_TRUE(ParsePtrAnswer(NqBytes(answer), cut).isEmpty()) << cut;
}

// A name of labels of the given lengths ("aaa.bb..."), with or without its closing zero byte.
QByteArray NqLabels(const std::vector<int>& lengths, bool closed = true)
{
    QByteArray bytes;
    for (int length : lengths)
        bytes.append(char(length)).append(QByteArray(length, 'a'));
    if (closed)
        bytes.append('\0');
    return bytes;
}

TEST(NameQueries, ANameThatDoesNotEndProperlyIsNoName)
{
    struct TCase
    {
        const char* What;
        QByteArray Bytes;
        bool IsName;
        // Where the reader must leave the offset, even for a refused name; -1 leaves it unchecked.
        int EndOffset;
    };
    const std::vector<int> longest(63, 3);           // 63 x "aaa" and 62 dots: 251 bytes
    const std::vector<int> tooLong(75, 3);           // 299 bytes of valid labels
    const std::vector<int> exact = {63, 63, 63, 63}; // 255 bytes with the dots
    // After a pointer the offset stands behind its two bytes, wherever it led: 02 'a' 'b' c0 00
    // ends at 5 although the name loops back to 0. In the second case the pointers at 0 and 2 name
    // each other. The 255-byte limit counts the dotted text: four labels of 63 take 257 bytes in
    // the packet but give 4 * 63 + 3 = 255 characters.
    const TCase cases[] = {
        {"pointer loop", QByteArray::fromHex("026162c000"), false, 5},
        {"pointer to a pointer to itself", QByteArray::fromHex("c002c000"), false, 2},
        {"no closing zero byte", NqLabels({3, 4}, false), false, 9},
        {"label past the end", QByteArray::fromHex("05616263"), false, 1},
        {"dangling pointer byte", QByteArray::fromHex("c0"), false, 0},
        {"longer than 255 bytes", NqLabels(tooLong), false, -1},
        {"251 bytes", NqLabels(longest), true, int(NqLabels(longest).size())},
        {"exactly 255 bytes", NqLabels(exact), true, int(NqLabels(exact).size())},
        {"256 bytes", NqLabels({63, 63, 63, 64}), false, -1},
    };
    for (const TCase& c : cases)
    {
        int offset = 0;
        const QString name = ReadDnsName(NqBytes(c.Bytes), int(c.Bytes.size()), offset);
        EXPECT_EQ(!name.isEmpty(), c.IsName) << c.What << ": " << name.toStdString();
        if (c.IsName)
        {
            EXPECT_LE(name.toUtf8().size(), 255) << c.What;
        }
        if (c.EndOffset >= 0)
        {
            EXPECT_EQ(offset, c.EndOffset) << c.What;
        }
    }

    // A PTR answer whose name loops gives no name, not "a.a.a..."; the data starts at offset 51.
    const QByteArray looping = NqPtrResponseData(QByteArray::fromHex("0161c033"));
    // Guards the layout the case rests on: c033 points to offset 51 (0x33), the label "a" just
    // before it. If the data began elsewhere, the packet would no longer hold a loop.
    ASSERT_EQ(uint8_t(looping.at(51)), 1);
    EXPECT_TRUE(ParsePtrAnswer(NqBytes(looping), int(looping.size())).isEmpty());
    // A 300-byte name of valid labels is refused, not cut to 255 bytes.
    const QByteArray longAnswer = NqPtrResponseData(NqLabels(tooLong));
    EXPECT_TRUE(ParsePtrAnswer(NqBytes(longAnswer), int(longAnswer.size())).isEmpty());
}

TEST(NameQueries, NodeStatusRequestAndAnswer)
{
    const QByteArray request = BuildNetBIOSStatusRequest(0x80BE);
    ASSERT_EQ(request.size(), NetBIOSStatusRequestSize);
    EXPECT_EQ(request.left(13), QByteArray::fromHex("80be00000001000000000000 20"));
    // NetBIOS writes each half byte as a letter counted from 'A'. The wildcard name is '*' (0x2A)
    // and 15 zero bytes: 2 gives C, 10 gives K, and each zero byte gives AA.
    EXPECT_EQ(request.mid(13, 32), QByteArray("CK") + QByteArray(30, 'A'));
    EXPECT_EQ(request.mid(45), QByteArray::fromHex("0000210001"));

    // The group name and the entry with suffix 0x20 come first, so the right result shows that
    // both are passed over for the unique name with suffix 0x00.
    const QByteArray answer = NetTest::NetBIOSStatusAnswer(
        request, {{"WORKGROUP", {0x00, true}}, {"SERVER01", {0x20, false}}, {"SERVER01", {0x00, false}}},
        QByteArray::fromHex("001a2b3c4d5e"));
    EXPECT_EQ(ParseNetBIOSStatusName(NqBytes(answer), int(answer.size())), QStringLiteral("SERVER01"));

    QByteArray notResponse = answer;
    // Byte 2 holds the response bit; without it the same names must not be read.
    notResponse[2] = 0;
    EXPECT_TRUE(ParseNetBIOSStatusName(NqBytes(notResponse), int(notResponse.size())).isEmpty());
    // The third entry ends past a cut answer: only the skipped entries are read.
    EXPECT_TRUE(ParseNetBIOSStatusName(NqBytes(answer), 57 + 18 * 2 + 10).isEmpty());
}

TEST(NameQueries, NodeStatusNamesAreOemTextAndMustBeHostNames)
{
    const struct
    {
        QByteArray Name;
        QString Expected;
    } cases[] = {
        {"K\x9a"
         "CHE24",
         QStringLiteral("K\u00dcCHE24")}, // code page 850
        {"\x8e"
         "RZTE-PC",
         QStringLiteral("\u00c4RZTE-PC")},
        {"FRONT DESK", QString()},
        {"BE\x07LL", QString()},
        {"A/B", QString()},
        {"\"PC\"", QString()},
    };
    for (const auto& c : cases)
    {
        // Each name is sent as a unique entry with suffix 0x00, the kind that is accepted, so its
        // text alone decides the result.
        const QByteArray answer =
            NetTest::NetBIOSStatusAnswer(BuildNetBIOSStatusRequest(1), {{c.Name, {0x00, false}}}, {});
        EXPECT_EQ(ParseNetBIOSStatusName(NqBytes(answer), int(answer.size())), c.Expected) << c.Name.toHex().data();
    }
    // A name that fails the check does not hide a good one after it.
    const QByteArray answer = NetTest::NetBIOSStatusAnswer(BuildNetBIOSStatusRequest(1),
                                                           {{"BAD NAME", {0x00, false}}, {"GOOD", {0x00, false}}}, {});
    EXPECT_EQ(ParseNetBIOSStatusName(NqBytes(answer), int(answer.size())), QStringLiteral("GOOD"));
}

TEST(NameQueries, NodeStatusExchangeOnLoopback)
{
    NetTest::TUdpResponder responder("127.0.0.1",
                                     [](const QByteArray& request) {
                                         return NetTest::NetBIOSStatusAnswer(request, {{"NBHOST", {0, false}}}, {});
                                     });
    const TNameQuery query = SendNetBIOSStatusQuery(QStringLiteral("127.0.0.1"), responder.Port());
    ASSERT_TRUE(query.IsValid());
    QByteArray answer;
    // The filter ties a datagram to the query that was sent, so a stray one is not taken for the
    // answer. The two seconds are a limit, not an expected duration.
    ASSERT_TRUE(AwaitDatagram(
        query.Socket, DeadlineAfter(2000),
        [&query](const QByteArray& datagram, const TSocketAddress& sender)
        { return IsAnswerToQuery(query, datagram, sender); },
        answer));
    EXPECT_EQ(ParseNetBIOSStatusName(NqBytes(answer), int(answer.size())), QStringLiteral("NBHOST"));
    ASSERT_EQ(responder.Requests().size(), 1);
    const QByteArray request = responder.Requests()[0];
    EXPECT_EQ(request.size(), NetBIOSStatusRequestSize);
    // The ID is compared as bytes, through a request rebuilt from the one the query keeps.
    EXPECT_EQ(request.left(2), BuildNetBIOSStatusRequest(query.TransactionId).left(2));
}

TEST(NameQueries, MulticastQueriesNeverLeaveLoopback)
{
    ASSERT_TRUE(IsLoopbackOnlyNetwork()) << "the tests run with KORVANE_NETWORK=loopback";
    NetTest::TUdpResponder responder("127.0.0.1", [](const QByteArray&) { return QByteArray(); });
    // The mDNS query goes to the multicast group only, which the transport refuses: a socket, nothing sent.
    const TNameQuery mdns = SendMDNSQuery(QStringLiteral("127.0.0.1"), responder.Port());
    EXPECT_TRUE(mdns.IsValid());
    // LLMNR also asks the target itself: that copy arrives, the multicast one does not.
    const TNameQuery llmnr = SendLLMNRQuery(QStringLiteral("127.0.0.1"), responder.Port());
    EXPECT_TRUE(llmnr.IsValid());
    QElapsedTimer timer;
    timer.start();
    // The long limit only serves a busy machine, as the loop ends with the first request. The 50
    // ms after it give a second, unwanted copy time to show up before the count is taken.
    while (responder.Requests().isEmpty() && timer.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QList<QByteArray> requests = responder.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].right(4), QByteArray::fromHex("000c0001"));
    EXPECT_FALSE(SendLLMNRQuery(QStringLiteral("bad")).IsValid());
}
