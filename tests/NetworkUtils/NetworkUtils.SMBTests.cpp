#include <gtest/gtest.h>

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.SMB.h"
#include "NetworkUtilsResponders.h"
#include "NetworkUtilsTestSupport.h"

#include <QElapsedTimer>

namespace
{
const uint8_t* SmbBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

QByteArray SmbLe16(uint16_t v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

QByteArray SmbLe32(uint32_t v)
{
    return SmbLe16(uint16_t(v & 0xFFFF)) + SmbLe16(uint16_t(v >> 16));
}

QByteArray SmbUtf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A CHALLENGE whose target name follows its 48-byte fixed part (or lies at nameOffset).
QByteArray SmbChallenge(const QString& name, uint32_t nameOffset = 48)
{
    const QByteArray utf16 = SmbUtf16(name);
    QByteArray m = QByteArray("NTLMSSP", 8) + SmbLe32(2) + SmbLe16(uint16_t(utf16.size())) +
                   SmbLe16(uint16_t(utf16.size())) + SmbLe32(nameOffset);
    m += QByteArray(48 - m.size(), '\x11');
    return m + utf16;
}

// An SMB2 answer (transport header, header signature, padding) around a payload.
QByteArray SmbAnswer(const QByteArray& payload)
{
    QByteArray smb = QByteArray("\xFESMB", 4) + QByteArray(60, '\0') + payload;
    QByteArray framed(4, '\0');
    framed[2] = char(smb.size() >> 8);
    framed[3] = char(smb.size() & 0xFF);
    return framed + smb;
}
} // namespace

TEST(SMB, RequestBytes)
{
    QByteArray buffer;
    ASSERT_EQ(BuildSmb2Negotiate(buffer), 162);
    EXPECT_EQ(buffer.size(), SmbBufferSize);
    EXPECT_EQ(buffer.left(10), QByteArray::fromHex("0000009efe534d424000"));
    EXPECT_EQ(buffer.mid(16, 4), QByteArray::fromHex("00000100")); // command 0, one credit
    EXPECT_EQ(buffer.mid(68, 6), QByteArray::fromHex("240005000100"));
    // The older dialects stay first; SMB 3.0, 3.0.2 and 3.1.1 follow, so a server that allows only SMB 3
    // still answers.
    EXPECT_EQ(buffer.mid(104, 10), QByteArray::fromHex("02021002000302031103"));
    // One negotiate context at 112 from the SMB2 header, 8-byte aligned: pre-authentication integrity with
    // SHA-512 and a 32-byte salt.
    EXPECT_EQ(buffer.mid(96, 8), QByteArray::fromHex("7000000001000000"));
    EXPECT_EQ(buffer.mid(114, 2), QByteArray(2, '\0'));
    EXPECT_EQ(buffer.mid(116, 14), QByteArray::fromHex("0100260000000000010020000100"));
    EXPECT_NE(buffer.mid(130, 32), QByteArray(32, '\0'));
    EXPECT_NE(buffer.mid(80, 16), QByteArray(16, '\0')); // client GUID
    EXPECT_EQ(buffer.mid(162), QByteArray(SmbBufferSize - 162, '\0'));

    ASSERT_EQ(BuildSmb2SessionSetup(buffer), 158);
    EXPECT_EQ(buffer.left(8), QByteArray::fromHex("0000009afe534d42"));
    EXPECT_EQ(buffer.mid(16, 2), QByteArray::fromHex("0100"));
    EXPECT_EQ(buffer.mid(28, 8), QByteArray::fromHex("0100000000000000")); // message id 1
    EXPECT_EQ(buffer.mid(68, 2), QByteArray::fromHex("1900"));
    EXPECT_EQ(buffer.mid(80, 4), QByteArray::fromHex("58004200"));
    EXPECT_EQ(buffer.mid(92, 12), QByteArray::fromHex("604006062b0601050502a036"));
    EXPECT_EQ(buffer.mid(122, 4), QByteArray::fromHex("a2220420"));
    EXPECT_EQ(buffer.mid(126, 32),
              QByteArray("NTLMSSP", 8) + QByteArray::fromHex("01000000078208a2") + QByteArray(16, '\0'));
}

TEST(SMB, ChallengeTargetNames)
{
    const QByteArray challenge = SmbChallenge(QStringLiteral("FILESERVER01"));
    EXPECT_EQ(challenge.mid(12, 2), QByteArray::fromHex("1800"));
    EXPECT_EQ(ReadNtlmTargetName(SmbBytes(challenge), 0, int(challenge.size())), QStringLiteral("FILESERVER01"));
    const QByteArray pastEnd = SmbChallenge(QStringLiteral("FILESERVER01"), 400);
    EXPECT_TRUE(ReadNtlmTargetName(SmbBytes(pastEnd), 0, int(pastEnd.size())).isEmpty());
    EXPECT_TRUE(ReadNtlmTargetName(SmbBytes(challenge), 0, 31).isEmpty());
    QByteArray negotiate = challenge;
    negotiate[8] = 1;
    EXPECT_TRUE(ReadNtlmTargetName(SmbBytes(negotiate), 0, int(negotiate.size())).isEmpty());

    // A signature inside another field comes first; the real CHALLENGE after it still answers.
    const QByteArray received = SmbAnswer(QByteArray("xxNTLMSSP\0yy", 12) + SmbChallenge(QStringLiteral("CORP")));
    EXPECT_EQ(FindNtlmTargetName(SmbBytes(received), int(received.size())), QStringLiteral("CORP"));
    EXPECT_TRUE(FindNtlmTargetName(SmbBytes(received), 20).isEmpty());
}

TEST(SMB, ProbeReadsTheTargetNameFromALoopbackServer)
{
    NetTest::TTcpResponder server(
        "127.0.0.1",
        {SmbAnswer(QByteArray(65, '\0')), SmbAnswer(QByteArray(8, '\0') + SmbChallenge(QStringLiteral("WIN-SRV")))});
    EXPECT_EQ(ProbeSmbName(QStringLiteral("127.0.0.1"), 2000, server.Port()), QStringLiteral("WIN-SRV"));
    const QList<QByteArray> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].size(), 162);
    EXPECT_EQ(requests[1].size(), 158);

    // An SMB1 answer ends the probe after the first exchange.
    NetTest::TTcpResponder smb1("127.0.0.1", {QByteArray::fromHex("00000040ff534d42") + QByteArray(60, '\0'),
                                              SmbAnswer(SmbChallenge(QStringLiteral("NO")))});
    EXPECT_TRUE(ProbeSmbName(QStringLiteral("127.0.0.1"), 2000, smb1.Port()).isEmpty());
    EXPECT_EQ(smb1.Requests().size(), 1);
}

TEST(SMB, ChallengeSplitOverTwoSegmentsIsReadToItsFramedLength)
{
    const QByteArray challenge = SmbAnswer(QByteArray(8, '\0') + SmbChallenge(QStringLiteral("SPLIT-SRV")));
    NetTest::TTcpResponder server("127.0.0.1", {SmbAnswer(QByteArray(65, '\0')), challenge});
    server.SplitReply(1, 90); // inside the CHALLENGE's fixed part
    EXPECT_EQ(ProbeSmbName(QStringLiteral("127.0.0.1"), 2000, server.Port()), QStringLiteral("SPLIT-SRV"));

    // A message that stops short of its stated length gives nothing once the peer closes.
    QByteArray cut = challenge;
    cut[3] = char(uint8_t(cut[3]) + 16);
    NetTest::TTcpResponder shortServer("127.0.0.1", {SmbAnswer(QByteArray(65, '\0')), cut});
    EXPECT_TRUE(ProbeSmbName(QStringLiteral("127.0.0.1"), 2000, shortServer.Port()).isEmpty());
}

TEST(SMB, TargetNameMustBeAHostName)
{
    const QByteArray quoted = SmbAnswer(SmbChallenge(QStringLiteral("\"SRV\" /x")));
    EXPECT_TRUE(FindNtlmTargetName(SmbBytes(quoted), int(quoted.size())).isEmpty());
}

TEST(SMB, ClosedPortIsEmptyAndCachedNegativeForAMinute)
{
    NetTest::TClockScope clock;
    NetworkCache().Clear();
    NetTest::TLoopbackEndpoint closed(NetTest::TEndpointKind::ekClosed);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ProbeSmbNameCached(QStringLiteral("127.0.0.1"), 500, closed.Port()).isEmpty());
    EXPECT_LT(timer.elapsed(), 30000); // refused at once: a far bound, which only a probe that hangs misses
    TCacheEntry entry;
    ASSERT_TRUE(NetworkCache().TryGetEntry(QStringLiteral("smb:127.0.0.1"), entry));
    EXPECT_TRUE(entry.IsNegative);

    // Within the minute a listening server is not asked; after it, it is.
    NetTest::TTcpResponder server("127.0.0.1",
                                  {SmbAnswer(QByteArray(65, '\0')), SmbAnswer(SmbChallenge(QStringLiteral("LATE")))});
    EXPECT_TRUE(ProbeSmbNameCached(QStringLiteral("127.0.0.1"), 500, server.Port()).isEmpty());
    EXPECT_EQ(server.Connections(), 0);
    clock->Advance(61000);
    EXPECT_EQ(ProbeSmbNameCached(QStringLiteral("127.0.0.1"), 2000, server.Port()), QStringLiteral("LATE"));
    NetworkCache().Clear();
}

TEST(SMB, SilentServerEndsAtTheTimeOut)
{
    NetTest::TLoopbackEndpoint silent(NetTest::TEndpointKind::ekSilent);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ProbeSmbName(QStringLiteral("127.0.0.1"), 200, silent.Port()).isEmpty());
    // A far bound: without its time-out the probe would wait for the system's, minutes of connection attempts.
    EXPECT_LT(timer.elapsed(), 30000);
}
