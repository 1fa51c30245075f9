/*
 * Runs the port checks, the pings and the transport rules against real sockets on the loopback
 * interface, with no outside host involved. Endpoints that listen, refuse or stay silent supply
 * the three port outcomes, and time measured around a call shows whether it kept its deadline. Two
 * replaceable parts are process-wide state: the socket creator, which decides what sockets may be
 * opened, and the probe responder, which answers for invented hosts. A test that replaces one must
 * put it back, or later tests would run with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Common.CancellationToken.h"
#include "NetworkUtils.DNS.Cache.h"
#include "NetworkUtils.ProbeResponder.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.h"
#include "NetworkUtilsTestSupport.h"
#include "TestSupport.h"

namespace
{
using NetTest::TEndpointKind;
using NetTest::TLoopbackEndpoint;
using TProbeClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the result.
int64_t ProbeMsSince(TProbeClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TProbeClock::now() - start).count();
}

// The process's rights to open sockets, as a test describes them.
class TRestrictedSocketCreator : public ISocketCreator
{
public:
    TRestrictedSocketCreator(bool pingSockets, bool rawSockets) : FPingSockets(pingSockets), FRawSockets(rawSockets) {}
    // Follows the contract that TSystem shows below: a handle of 0 or more, or the negated errno.
    // The type is compared as a whole, so it must arrive without flag bits such as SOCK_CLOEXEC.
    int CreateSocket(int family, int type, int protocol) override
    {
        // A datagram socket with the ICMP protocol is Linux's ping socket, which needs no
        // raw-socket right. EACCES is the system's own error for a process outside the permitted
        // groups.
        if (protocol == IPPROTO_ICMP && type == SOCK_DGRAM && !FPingSockets)
            return -EACCES;
        if (type == SOCK_RAW && !FRawSockets)
            return -EPERM;
        // What is not refused still meets the real rights of the process: a permitted raw socket
        // can fail here when the system denies it.
        return FSystem.CreateSocket(family, type, protocol);
    }

private:
    class TSystem : public ISocketCreator
    {
    public:
        int CreateSocket(int family, int type, int protocol) override
        {
            // Close-on-exec is set as the socket is created, which leaves no moment in which a
            // child process could inherit the handle.
            const int handle = ::socket(family, type | SOCK_CLOEXEC, protocol);
            return handle >= 0 ? handle : -errno;
        }
    } FSystem;
    bool FPingSockets;
    bool FRawSockets;
};

// Restores the system's socket creator however the test ends.
struct TSocketCreatorScope
{
    explicit TSocketCreatorScope(std::shared_ptr<ISocketCreator> creator) { SetSocketCreator(std::move(creator)); }
    // Goes back to the default, not to the creator that was set before, so two scopes must not be
    // nested: the end of the inner one would also end the outer one's effect.
    ~TSocketCreatorScope() { SetSocketCreator(nullptr); }
};

TEST(CheckPorts, OpenRefusedSilentAndNoAttempt)
{
    // The endpoints stay alive until the test ends; a listener destroyed earlier would no longer
    // accept connections on its port.
    TLoopbackEndpoint listening(TEndpointKind::ekListening);
    TLoopbackEndpoint closed(TEndpointKind::ekClosed);
    TLoopbackEndpoint silent(TEndpointKind::ekSilent);
    const auto start = TProbeClock::now();
    const QList<TPortResult> results =
        CheckPorts(QStringLiteral("127.0.0.1"), {listening.Port(), closed.Port(), 0, silent.Port()}, 200);
    const int64_t elapsed = ProbeMsSince(start);
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0].Outcome, TPortOutcome::poOpen);
    // The round trip of one port cannot exceed the time of the whole call, which gives an upper
    // bound without guessing the machine's speed.
    EXPECT_GE(results[0].RTTms, 0);
    EXPECT_LE(results[0].RTTms, elapsed);
    EXPECT_EQ(results[1].Outcome, TPortOutcome::poRefused);
    EXPECT_EQ(results[1].RTTms, -1);
    EXPECT_EQ(results[2].Outcome, TPortOutcome::poSilent); // port 0 gets no socket
    EXPECT_EQ(results[3].Outcome, TPortOutcome::poSilent);
    EXPECT_EQ(results[3].RTTms, -1);
    // The bound lies 10 ms below the time-out of 200 to leave room for rounding between clocks.
    EXPECT_GE(elapsed, 190);   // the silent port was waited for until the deadline
    EXPECT_LT(elapsed, 30000); // and no longer (a far bound: a busy machine is slow, a missed deadline hangs)

    EXPECT_TRUE(IsPortOpen(QStringLiteral("localhost"), listening.Port(), 1000)); // by name, through the resolver
    EXPECT_FALSE(IsPortOpen(QStringLiteral("127.0.0.1"), closed.Port(), 1000));
    EXPECT_EQ(PortRTT(QStringLiteral("127.0.0.1"), closed.Port(), 1000), -1);
    // The short form drops the reason: a refused port and port 0 both give -1, though CheckPorts
    // tells them apart as refused and silent.
    EXPECT_EQ(CheckPortsRTT(QStringLiteral("127.0.0.1"), {closed.Port(), 0}, 1000), (QList<int32_t>{-1, -1}));
    EXPECT_TRUE(CheckPorts(QStringLiteral("127.0.0.1"), {}, 1000).isEmpty());
}

TEST(CheckPorts, HundredPortsRotateInBatchesOf64And36UntilOneDeadline)
{
    // Keeps the endpoints open while the scanner runs. They are held by pointer, so growth of the
    // vector does not move them.
    std::vector<std::unique_ptr<TLoopbackEndpoint>> endpoints;
    TLoopbackEndpoint silent(TEndpointKind::ekSilent);
    QList<uint16_t> ports;
    QList<TPortOutcome> expected;
    for (int i = 0; i < 100; ++i)
    {
        // The cast relies on the three kinds having the values 0 to 2. Their order does not
        // matter, as the expected outcome is taken from the kind and not from the index.
        const TEndpointKind kind = TEndpointKind(i % 3);
        if (kind == TEndpointKind::ekSilent)
            ports.append(silent.Port()); // one full queue leaves every further attempt unanswered
        else
        {
            endpoints.push_back(std::make_unique<TLoopbackEndpoint>(kind));
            ports.append(endpoints.back()->Port());
        }
        expected.append(kind == TEndpointKind::ekListening ? TPortOutcome::poOpen
                        : kind == TEndpointKind::ekClosed  ? TPortOutcome::poRefused
                                                           : TPortOutcome::poSilent);
    }

    // A deadline that leaves a busy machine the time to open and answer every connection of both batches.
    TPortScanner scanner(QStringLiteral("127.0.0.1"), ports, 2000);
    QList<int> batches;
    // Called during Run with the size of each batch. The list is captured by reference and must
    // outlive the scan.
    scanner.OnBatch = [&](int size) { batches.append(size); };
    const auto start = TProbeClock::now();
    const QList<TPortResult> results = scanner.Run();
    const int64_t elapsed = ProbeMsSince(start);

    ASSERT_EQ(results.size(), 100);
    // The silent port occurs many times in the list, so results are matched by position, not by
    // port number.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(results[i].Outcome, expected[i]) << "port index " << i;
    ASSERT_GE(batches.size(), 3);
    // The 100 ports do not fit into one batch: the first takes the limit of 64, the second the 36
    // that are left. Later batches come from ports still waiting.
    EXPECT_EQ(batches[0], 64);
    EXPECT_EQ(batches[1], 36);
    for (int size : batches)
        EXPECT_LE(size, TPortScanner::BatchLimit);
    // Only the silent ports are left, and waits are 50 ms slices: far more than one wait per batch.
    EXPECT_GE(batches.size(), 4);
    EXPECT_GE(elapsed, 1990);
    EXPECT_LT(elapsed, 30000); // one deadline for all: a wait per silent port would take 66 seconds
}

TEST(CheckPorts, CancellationEndsTheWaitEarly)
{
    TLoopbackEndpoint silent(TEndpointKind::ekSilent);
    TLoopbackEndpoint listening(TEndpointKind::ekListening);
    TCancellationTokenSource source;
    TPortScanner scanner(QStringLiteral("127.0.0.1"), {listening.Port(), silent.Port()}, 10000, source.GetToken());
    int waits = 0;
    scanner.OnBatch = [&](int)
    {
        // Cancelling at the third report, not the first, leaves earlier rounds in which the
        // listening port can be found open, as the check of results[0] requires.
        if (++waits == 3)
            source.Cancel();
    };
    const auto start = TProbeClock::now();
    const QList<TPortResult> results = scanner.Run();
    // The silent port would otherwise hold Run until its deadline of 10 seconds, so a return
    // within 5 can only come from the cancellation.
    EXPECT_LT(ProbeMsSince(start), 5000); // half the deadline
    EXPECT_EQ(results[0].Outcome, TPortOutcome::poOpen);
    EXPECT_EQ(results[1].Outcome, TPortOutcome::poSilent);
}

TEST(CheckPorts, UnresolvableNameStaysSilentWithOneDebugLine)
{
    // Capture has to start before the first call, at debug level, since the expected lines are
    // debug lines.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TLoopbackEndpoint listening(TEndpointKind::ekListening);
    const QList<TPortResult> results =
        CheckPorts(QStringLiteral("no-such-host.invalid"), {listening.Port(), listening.Port()}, 500);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].Outcome, TPortOutcome::poSilent);
    EXPECT_EQ(results[1].Outcome, TPortOutcome::poSilent);
    // A text that passes the lenient IPv4 test but is no dialable address ends the same way.
    EXPECT_EQ(CheckPorts(QStringLiteral("0x7f.0.0.1"), {listening.Port()}, 500)[0].Outcome, TPortOutcome::poSilent);
    const QStringList lines = log.Finish();
    // The whole list is compared, so the number of lines counts too: one for each call, though the
    // first call asks for two ports.
    EXPECT_EQ(lines.filter(QStringLiteral("NetworkUtils CheckPorts")),
              (QStringList{QStringLiteral("DEBUG NetworkUtils CheckPorts: no-such-host.invalid is not an address "
                                          "this can dial"),
                           QStringLiteral("DEBUG NetworkUtils CheckPorts: 0x7f.0.0.1 is not an address this can "
                                          "dial")}));
}

TEST(Ping, LoopbackAnswersWhereTheProcessMayPing)
{
    uint8_t ttl = 0;
    const int32_t rtt = PingHost(QStringLiteral("127.0.0.1"), 1000, ttl);
    // Whether a process may ping depends on the system it runs on. Without that right the only
    // promise is -1, and the rest of the test does not apply.
    if (IcmpMode() == TIcmpMode::imUnavailable)
    {
        EXPECT_EQ(rtt, -1);
        return;
    }
    EXPECT_GE(rtt, 0);
    // The variable started at 0, so a positive value shows that PingHost filled it in.
    EXPECT_GT(ttl, 0);
    EXPECT_TRUE(IsHostReachable(QStringLiteral("localhost"), 1000));
    EXPECT_TRUE(PingComputer(QStringLiteral("127.0.0.1"), 1000));
    EXPECT_EQ(PingTime(QStringLiteral("no-such-host.invalid"), 300), -1);
}

TEST(Ping, FallsBackToARawSocketAndThenToNoPingWithOneWarning)
{
    {
        // Ping sockets are refused and raw ones passed on to the system. The block ends the scope,
        // so the default creator is back before the next restriction is set.
        TSocketCreatorScope scope(std::make_shared<TRestrictedSocketCreator>(false, true));
        EXPECT_EQ(IcmpMode(), TIcmpMode::imRawSocket);
        if (::geteuid() == 0) // a raw socket needs the right to open one; root has it here
        {
            EXPECT_GE(PingTime(QStringLiteral("127.0.0.1"), 1000), 0);
        }
    }
    // Starts after the first block, so that only messages from the process without any ping right
    // are counted.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    {
        // With both kinds refused, the mode must change from the one found above: what was learned
        // under one creator may not be kept for the next.
        TSocketCreatorScope scope(std::make_shared<TRestrictedSocketCreator>(false, false));
        EXPECT_EQ(PingTime(QStringLiteral("127.0.0.1"), 1000), -1);
        EXPECT_FALSE(PingComputer(QStringLiteral("127.0.0.1"), 1000));
        EXPECT_EQ(IcmpMode(), TIcmpMode::imUnavailable);
    }
    const QStringList warnings = log.Finish().filter(QStringLiteral("WARNING Ping "));
    // Two pings and a question for the mode lead to a single warning.
    ASSERT_EQ(warnings.size(), 1); // learned once, said once
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("TCP connect")));
}

TEST(NetworkTransport, LoopbackModeRefusesEveryOtherDestination)
{
    ASSERT_TRUE(IsLoopbackOnlyNetwork()); // the test binaries always run with KORVANE_NETWORK=loopback
    const struct
    {
        const char* Address;
        bool Allowed;
    } cases[] = {
        {"127.0.0.1", true},        {"127.255.255.254", true}, {"::1", true},          {"::ffff:127.0.0.2", true},
        {"10.0.0.1", false},        {"192.0.2.1", false},      {"224.0.0.251", false}, {"239.255.255.250", false},
        {"255.255.255.255", false}, {"0.0.0.0", false},        {"ff02::fb", false},    {"fe80::1%1", false},
        {"::ffff:10.0.0.1", false},
    };
    for (const auto& c : cases)
    {
        TSocketAddress address;
        // Parsing must succeed first, or a false result below could stem from an unread address
        // instead of the rule.
        ASSERT_TRUE(TSocketAddress::FromText(QString::fromLatin1(c.Address), 5353, address)) << c.Address;
        EXPECT_EQ(IsDestinationAllowed(address), c.Allowed) << c.Address;
    }

    int error = 0;
    TProbeSocket udp = OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, error);
    ASSERT_TRUE(udp.IsValid());
    const char query[] = "probe";
    TSocketAddress multicast;
    ASSERT_TRUE(TSocketAddress::FromText(QStringLiteral("224.0.0.251"), 5353, multicast));
    // SendTo reports a refusal as -1 with the reason in error, whereas Connect further down
    // returns the error number itself.
    EXPECT_EQ(udp.SendTo(query, sizeof(query), multicast, error), -1);
    EXPECT_EQ(error, EACCES);
    // Nobody has to listen on that port: a UDP send succeeds once the datagram is handed over. The
    // size is 6, five letters and the closing zero.
    EXPECT_EQ(udp.SendTo(query, sizeof(query), TSocketAddress::IPv4(0x7F000001, 9), error), ssize_t(sizeof(query)));

    TProbeSocket tcp = OpenProbeSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, error);
    ASSERT_TRUE(tcp.IsValid());
    EXPECT_EQ(tcp.Connect(TSocketAddress::IPv4(0xC0000201, 445)), EACCES); // 192.0.2.1

    // The probes end at once for such a destination: nothing is sent, nothing waited for.
    const auto start = TProbeClock::now();
    EXPECT_EQ(CheckPorts(QStringLiteral("192.0.2.1"), {445, 139}, 3000)[0].Outcome, TPortOutcome::poSilent);
    EXPECT_EQ(PingTime(QStringLiteral("192.0.2.1"), 3000), -1);
    EXPECT_LT(ProbeMsSince(start), 2500); // less than either wait
}

// Plays two invented hosts, one up with a round trip of 40 ms and one down. The return value says
// whether the host is known at all, so "farm-down" gives true with an answer that reports it as
// down, while an unknown host gives false and leaves the answer untouched.
class TProbeTestFarm : public IProbeResponder
{
public:
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        if (host == QStringLiteral("farm-up") || host == QStringLiteral("127.0.20.1"))
            answer = TProbeAnswer{QStringLiteral("127.0.20.1"), true, 40};
        else if (host == QStringLiteral("farm-down"))
            answer = TProbeAnswer{QStringLiteral("127.0.20.2"), false, 0};
        else
            return false;
        return true;
    }
};

TEST(ProbeResponder, FarmHostsAnswerWithinTheirTimeOut)
{
    auto previous = SetProbeResponder(std::make_shared<TProbeTestFarm>());
    uint8_t ttl = 0;
    EXPECT_EQ(PingHost(QStringLiteral("farm-up"), 300, ttl), 40);
    EXPECT_GT(ttl, 0);
    EXPECT_EQ(PingTime(QStringLiteral("127.0.20.1"), 300), 40);
    EXPECT_EQ(PingTime(QStringLiteral("farm-up"), 39), -1); // slower than the time-out
    EXPECT_FALSE(PingComputer(QStringLiteral("farm-down"), 300));

    // The farm's answer does not cover port 0, which stays silent even on a host that is up.
    const QList<TPortResult> ports = CheckPorts(QStringLiteral("farm-up"), {3389, 0}, 300);
    EXPECT_EQ(ports[0].Outcome, TPortOutcome::poOpen);
    EXPECT_EQ(ports[0].RTTms, 40);
    EXPECT_EQ(ports[1].Outcome, TPortOutcome::poSilent);
    // The time-out applies to invented hosts too: 40 ms do not fit into 20, just as they miss 39
    // above.
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("farm-up"), 139, 20));
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("farm-down"), 139, 300));
    EXPECT_FALSE(IsLocalComputer(QStringLiteral("farm-up")));
    // The checks before this line are all EXPECT, which carry on after a failure. A failed ASSERT
    // would leave the function early and keep the farm in place for the tests that follow.
    SetProbeResponder(previous);
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("farm-up"), 3389, 300)); // without the farm the name is unknown
}

TEST(NetworkUtilsFacade, LocalComputerNames)
{
    // An empty name means this computer, letter case is ignored, and the two leading backslashes
    // of a network path are not part of the name.
    EXPECT_TRUE(IsLocalComputer(QString()));
    EXPECT_TRUE(IsLocalComputer(QStringLiteral("LOCALHOST")));
    EXPECT_TRUE(IsLocalComputer(QStringLiteral("\\\\127.0.0.1")));
    EXPECT_FALSE(IsLocalComputer(QStringLiteral("192.0.2.1")));
}
} // namespace
