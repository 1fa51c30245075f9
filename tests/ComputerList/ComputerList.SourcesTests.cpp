/*
 * Checks how a discovery source runs a body on another thread and hands its reports to the main
 * thread, and what an IP range scan makes of its settings. A test source takes its body from the
 * test, a recorder collects what arrives through the source's events, and a gate holds a body at a
 * known point. Reports of a body wait for the main thread's event loop, so tests either run that
 * loop while waiting or deliberately keep from it to leave reports queued. The scan tests pair a
 * range source with a recorder, and some answer its probes from a simulated farm.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ComputerList.Sources.Base.h"
#include "ComputerList.Sources.IPRange.h"
#include "ComputerList.Sources.Registration.h"
#include "Logging.Logger.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Serializers.FarmFile.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "sim/Sim.FarmBuilder.h"

namespace
{
// A source whose body the test supplies.
class TSourcesTestSource : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidRDS; }
    // The log lines the tests look for contain this name, as in "Starting discovery: Test Source".
    static QString GetDisplayName() { return QStringLiteral("Test Source"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    // Body is read at each start, so a test sets it before StartDiscovery and may set another one
    // for the next run.
    void StartDiscovery() override { ExecuteDiscovery(Body); }

    using TComputerSourceBase::DoComplete;

    TDiscoveryBody Body = [](TDiscoveryRun&) {};
};

// Takes the run and not the source, so a body can go on reporting when its source is already being
// destroyed.
void Report(TDiscoveryRun& run, const QString& name)
{
    run.ComputerDiscovered(TDiscoveredComputer::Create(name, QString(), QString()));
}

// What a source handed to the main thread, in order.
struct TSourcesEvents
{
    // Computers and Groups grow together, so the same index in both belongs to the same computer.
    // They need no lock, because the events arrive on the main thread.
    QStringList Computers;
    QStringList Groups;
    int Completions = 0;
    // -1 tells "no completion yet" from a completion that found 0 computers.
    int32_t Count = -1;
    QString Error;

    // The handlers keep a pointer to this recorder, so it must stay where it is for as long as the
    // source can call them.
    void Attach(TComputerSourceBase& source)
    {
        source.OnComputerDiscovered = [this](TComputerSourceBase*, const TDiscoveredComputer& c)
        {
            EXPECT_EQ(Completions, 0) << "a computer arrived after the completion";
            Computers << c.Name;
            Groups << c.GroupName;
        };
        source.OnComplete = [this](TComputerSourceBase*, int32_t count, const QString& error)
        {
            ++Completions;
            Count = count;
            Error = error;
        };
    }
    bool WaitForCompletion()
    {
        // qWaitFor processes events while it waits, which is what lets the queued reports arrive.
        // It returns at once if Completions is already above 0, so a test that waits for a second
        // run has to set it back to 0 first.
        return QTest::qWaitFor([this] { return Completions > 0; }, 10000);
    }
};

// A one-shot gate a body waits at until the test opens it.
class TSourcesGate
{
public:
    // Called by the body on its own thread. It has no time limit, so a test that never opens the
    // gate would hang as soon as the source's destructor waits for the body.
    void Wait()
    {
        std::unique_lock lock(FLock);
        FReached = true;
        // One condition variable serves both directions, the test waiting for FReached and the
        // body for FOpen. Both waits check their flag, so a signal sent before the wait began is
        // not lost.
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FOpen; });
    }
    // Blocks the main thread without processing events, so reports made before the gate are still
    // queued when this returns. After ten seconds it gives up and returns false.
    bool WaitReached()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FReached; });
    }
    // The gate stays open, so a second call changes nothing; tests open it themselves and once
    // more through a scope guard.
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReached = false;
    bool FOpen = false;
};

bool SourcesLogHas(const QStringList& lines, const QString& text)
{
    // Only the end of a line is compared, so whatever the logger writes before the text does not
    // matter.
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.endsWith(text); });
}
} // namespace

// Exact halves decide the rounding rule: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38,
// both the even neighbour. A total of 0 or below gives 0 percent and no division.
TEST(ComputerListSourcesTypes, ProgressPercentRoundsHalvesToEvenAndNeedsATotal)
{
    const struct
    {
        int32_t Current, Total, Percent;
    } cases[] = {{1, 3, 33}, {1, 0, 0}, {2, 3, 67}, {1, 8, 12}, {3, 8, 38}, {5, -1, 0}, {4, 4, 100}};
    for (const auto& c : cases)
    {
        const TDiscoveryProgress p = TDiscoveryProgress::Create(c.Current, c.Total, QStringLiteral("m"));
        EXPECT_EQ(p.PercentComplete, c.Percent) << c.Current << "/" << c.Total;
        EXPECT_EQ(p.Current, c.Current);
        EXPECT_EQ(p.Total, c.Total);
        EXPECT_EQ(p.Message, QStringLiteral("m"));
    }
    const TNetworkTimeouts t = TNetworkTimeouts::Default();
    EXPECT_EQ(std::vector<int32_t>({t.ConnectTimeout, t.ReadTimeout, t.TotalTimeout, t.RetryCount, t.RetryDelayMs}),
              std::vector<int32_t>({5000, 10000, 30000, 2, 1000}));
}

TEST(ComputerListSourcesTypes, ExceptionMessagesCarryTheirFields)
{
    // The network message shows its code as a signed decimal number, unlike the WMI messages
    // below.
    const EDiscoveryNetworkException network(QStringLiteral("RootDSE"), QStringLiteral("Can't connect"), -2147023174);
    EXPECT_EQ(network.Message(),
              QStringLiteral("Network error on host \"RootDSE\": Can't connect (code: -2147023174)"));
    EXPECT_EQ(network.Host(), QStringLiteral("RootDSE"));
    EXPECT_EQ(network.ErrorCode(), -2147023174);

    // As an int32_t this code is negative, yet the message has to show its bits as eight hex
    // digits. The small 0x1A further down is padded to 0x0000001A in the same way.
    const EDiscoveryWMIException withServer(QStringLiteral("HV1"), QStringLiteral("root\\virtualization\\v2"),
                                            QStringLiteral("Access denied"), int32_t(0x80070005));
    EXPECT_EQ(withServer.Message(),
              QStringLiteral("WMI error on server \"HV1\" in namespace "
                             "\"root\\virtualization\\v2\": Access denied (HRESULT: 0x80070005)"));
    // With an empty server name the whole "on server" part drops out of the message, quotes
    // included.
    const EDiscoveryWMIException noServer(QString(), QStringLiteral("root\\sms"), QStringLiteral("x"), 0x1A);
    EXPECT_EQ(noServer.Message(), QStringLiteral("WMI error in namespace \"root\\sms\": x (HRESULT: 0x0000001A)"));
    EXPECT_EQ(noServer.HResult(), 0x1A);

    // The placeholders take the values of the list in order, %d the number 3 and %s the text.
    const EDiscoveryException formatted(QStringLiteral("Found %d of %s"), {3, QStringLiteral("five")});
    EXPECT_EQ(formatted.Message(), QStringLiteral("Found 3 of five"));
}

TEST(ComputerListSourcesBase, EmptyRunCompletesWithZeroAndLogsStartAndEnd)
{
    // Created before the source starts, so that the line about the start is captured as well.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TSourcesEvents events;
    {
        // The inner scope ends the source before the log is read, while the recorder outlives it.
        TSourcesTestSource source;
        events.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(events.WaitForCompletion());
        EXPECT_FALSE(source.IsRunning());
    }
    EXPECT_EQ(events.Count, 0);
    EXPECT_TRUE(events.Error.isEmpty());
    const QStringList lines = log.Finish();
    EXPECT_TRUE(SourcesLogHas(lines, QStringLiteral("Discovery Starting discovery: Test Source")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(SourcesLogHas(lines, QStringLiteral("Discovery Discovery completed: Test Source, found 0 computers")));
}

TEST(ComputerListSourcesBase, FailingBodyKeepsItsComputersAndCompletesWithTheMessage)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TSourcesEvents events;
    TSourcesTestSource source;
    events.Attach(source);
    source.Body = [](TDiscoveryRun& run)
    {
        Report(run, QStringLiteral("PC1"));
        Report(run, QStringLiteral("PC2"));
        // The exception ends the body but not the program: the run turns it into the error text of
        // a normal completion, and the two computers reported before it still count.
        throw EDiscoveryException(QStringLiteral("LDAP search failed"));
    };
    source.StartDiscovery();
    ASSERT_TRUE(events.WaitForCompletion());
    EXPECT_EQ(events.Computers, QStringList({"PC1", "PC2"}));
    EXPECT_EQ(events.Count, 2);
    EXPECT_EQ(source.DiscoveredCount(), 2);
    EXPECT_EQ(events.Error, QStringLiteral("LDAP search failed"));
    EXPECT_TRUE(SourcesLogHas(
        log.Finish(), QStringLiteral("Discovery failed: Test Source, found 2 computers, error: LDAP search failed")));
}

TEST(ComputerListSourcesBase, CancelledRunDeliversNothingEvenWhenItsBodyGoesOnReporting)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TSourcesEvents events;
    TSourcesGate gate;
    auto source = std::make_unique<TSourcesTestSource>();
    // Locals are destroyed in reverse order, so this guard, declared after the source, opens the
    // gate first. Declared before it, a failed ASSERT would leave the source's destructor waiting
    // for a body that is stuck at the gate.
    const auto open = qScopeGuard([&gate] { gate.Open(); }); // before the source goes, whatever happens
    events.Attach(*source);
    source->Body = [&gate](TDiscoveryRun& run)
    {
        Report(run, QStringLiteral("PC1"));
        gate.Wait(); // stands for a probe that is still waiting for its answer
        Report(run, QStringLiteral("PC2"));
        // The run is cancelled by the time the gate opens, so this throws and PC3 is never
        // reported.
        run.Token()->ThrowIfCancelled();
        Report(run, QStringLiteral("PC3"));
    };
    source->StartDiscovery();
    ASSERT_TRUE(gate.WaitReached());
    // PC1 has to be delivered before Cancel; if it were still queued, it would be dropped and the
    // list expected at the end would be empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Computers.size() == 1; }, 10000));
    EXPECT_TRUE(source->IsRunning());
    source->Cancel();
    // Cancel clears the completion handler before it returns, while the body is still held at the
    // gate.
    EXPECT_FALSE(source->OnComplete);
    gate.Open();
    source.reset(); // waits for the body, which reports PC2 and then stops at its token check
    // Gives anything that is still queued a chance to arrive, so that the checks below would
    // notice it.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(events.Computers, QStringList({"PC1"}));
    EXPECT_EQ(events.Completions, 0);
    // The log counts two computers although only PC1 was delivered: PC2 was reported after the
    // cancel, so it counts but goes nowhere. The error "Cancelled" appears only in the log, as no
    // completion is delivered.
    EXPECT_TRUE(SourcesLogHas(log.Finish(),
                              QStringLiteral("Discovery failed: Test Source, found 2 computers, error: Cancelled")));
}

// A source with state of its own, freed while its body is still inside a "probe": the body goes on
// reporting through its run after the source is gone, and the source's destructor returns only once the
// body has ended. (Before, bodies reported through the half-destroyed source.)
TEST(ComputerListSourcesBase, FreeingASourceWhileItsBodyRunsWaitsForItAndDropsItsReports)
{
    struct TStatefulSource : TSourcesTestSource
    {
        QStringList Domains{QStringLiteral("corp"), QStringLiteral("lab")};
        void StartDiscovery() override
        {
            // The body captures copies and not this. TStatefulSource has no destructor of its own,
            // so Domains and Body are already gone when the base class waits for the run, and a
            // body reading them through the source would read freed members.
            ExecuteDiscovery(
                [domains = Domains, body = Body](TDiscoveryRun& run)
                {
                    body(run);
                    for (const QString& domain : domains)
                        Report(run, domain);
                });
        }
    };
    TSourcesEvents events;
    TSourcesGate gate;
    // Written on the body's thread and read on the main thread, hence atomic.
    std::atomic<bool> bodyEnded{false};
    auto source = std::make_unique<TStatefulSource>();
    const auto open = qScopeGuard([&gate] { gate.Open(); }); // before the source goes, whatever happens
    events.Attach(*source);
    source->Body = [&](TDiscoveryRun& run)
    {
        Report(run, QStringLiteral("PC1"));
        gate.Wait();
        Report(run, QStringLiteral("PC2"));
        bodyEnded = true;
    };
    source->StartDiscovery();
    ASSERT_TRUE(gate.WaitReached());
    // The main thread will be blocked in reset(), so another thread has to open the gate. The 30
    // ms let the destructor start waiting first.
    std::thread opener(
        [&gate]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.Open();
        });
    source.reset();
    EXPECT_TRUE(bodyEnded) << "the destructor returned while the body still ran";
    opener.join();
    QCoreApplication::processEvents();
    // Even PC1, reported before the source was freed, must not arrive: no events were processed in
    // between, so it was still queued when the source went.
    EXPECT_TRUE(events.Computers.isEmpty());
    EXPECT_EQ(events.Completions, 0);
}

TEST(ComputerListSourcesBase, SecondRunSuppressesTheQueuedEventsOfTheFirst)
{
    TSourcesEvents events;
    TSourcesTestSource source;
    events.Attach(source);
    std::atomic<bool> firstDone{false};
    source.Body = [&firstDone](TDiscoveryRun& run)
    {
        Report(run, QStringLiteral("OLD1"));
        Report(run, QStringLiteral("OLD2"));
        firstDone = true;
    };
    source.StartDiscovery();
    // Let the first run end with its events still queued: no event processing here.
    ASSERT_TRUE(TestSupport::PollUntil([&] { return !source.IsRunning(); }));
    ASSERT_TRUE(firstDone);

    source.Body = [](TDiscoveryRun& run) { Report(run, "NEW"); };
    // OLD1, OLD2 and the completion of the first run are still queued at this point; starting
    // again has to make all three void.
    source.StartDiscovery();
    ASSERT_TRUE(events.WaitForCompletion());
    // WaitForCompletion stops at the first completion. The extra wait gives a stray second one
    // time to show up in the checks below.
    QTest::qWait(20);
    EXPECT_EQ(events.Computers, QStringList({"NEW"}));
    EXPECT_EQ(events.Completions, 1);
    // The count starts anew with each run: 1 for NEW, and not 3 with the two old reports.
    EXPECT_EQ(events.Count, 1);
}

// The reports of a run reach the main thread in batches; a handler that frees the source (a dialog closing on
// the first answer) ends the batch there, and nothing of the run reaches the freed source afterwards.
TEST(ComputerListSourcesBase, FreeingTheSourceFromItsOwnEventDropsTheRestOfItsReports)
{
    auto source = std::make_unique<TSourcesTestSource>();
    QStringList computers;
    source->OnComputerDiscovered = [&](TComputerSourceBase*, const TDiscoveredComputer& c)
    {
        computers << c.Name;
        // The source that called this handler is gone after this line, so the name is stored first
        // and nothing may follow that relies on the source.
        source.reset();
    };
    std::atomic<bool> ran{false};
    source->Body = [&ran](TDiscoveryRun& run)
    {
        // Fifty reports leave 49 still to be delivered when the first one frees the source.
        for (int i = 1; i <= 50; ++i)
            Report(run, QStringLiteral("PC%1").arg(i));
        ran = true;
    };
    source->StartDiscovery();
    // No event processing until the body is done: its reports wait together for one delivery.
    ASSERT_TRUE(TestSupport::PollUntil([&] { return ran.load(); }));
    // Here the event loop runs for the first time; the handler frees the source, and the empty
    // pointer ends the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source; }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(computers, QStringList({"PC1"}));
}

TEST(ComputerListSourcesBase, ProgressReachesTheCallbackOnTheMainThreadAndIsDroppedWithoutOne)
{
    TSourcesEvents events;
    TSourcesTestSource source;
    events.Attach(source);
    source.Body = [](TDiscoveryRun& run) { run.Progress(1, 3, QStringLiteral("Scanning domain: A")); };
    source.StartDiscovery(); // no callback yet: the report is ignored
    ASSERT_TRUE(events.WaitForCompletion());

    std::vector<TDiscoveryProgress> received;
    source.SetProgressCallback(
        [&](const TDiscoveryProgress& p)
        {
            // The body calls Progress on its own thread, so this shows that the report was passed
            // on to the main thread and not called directly.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            received.push_back(p);
        });
    // Without this the wait below would return at once, because of the completion of the first
    // run.
    events.Completions = 0;
    source.StartDiscovery();
    ASSERT_TRUE(events.WaitForCompletion());
    // Exactly one report: the one from the run without a callback was dropped, not kept for later.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].PercentComplete, 33);
    EXPECT_EQ(received[0].Message, QStringLiteral("Scanning domain: A"));
}

TEST(ComputerListSourcesRegistry, KeepsEachClassOnceInRegistrationOrder)
{
    // The registry is shared by the whole process, and another test may already have registered
    // sources, so the state before is kept for the order check. The test source is not removed
    // again and stays registered for tests that run later.
    const auto before = TSourceRegistry::GetAvailable();
    TSourceRegistry::Register(SourceClassOf<TSourcesTestSource>());
    RegisterComputerSources();
    // Registering again must add nothing, neither for a single class nor for the whole set.
    TSourceRegistry::Register(SourceClassOf<TSourcesTestSource>());
    RegisterComputerSources();
    const auto after = TSourceRegistry::GetAvailable();

    const auto test = std::find(after.begin(), after.end(), SourceClassOf<TSourcesTestSource>());
    const auto range = std::find(after.begin(), after.end(), SourceClassOf<TComputerSourceIPRange>());
    ASSERT_NE(test, after.end());
    ASSERT_NE(range, after.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), *test), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), *range), 1);
    // The order can be judged only if this test was the first to register the range source. If it
    // was there before, it may rightly stand ahead of the test source.
    if (std::find(before.begin(), before.end(), *range) == before.end())
    {
        EXPECT_LT(test, range);
    }

    EXPECT_EQ((*range)->GetSourceID(), TSourceID::sidIPRange);
    EXPECT_EQ((*range)->GetDisplayName(), QStringLiteral("IP Range"));
    const std::unique_ptr<TComputerSourceBase> created = (*range)->Create();
    EXPECT_EQ(created->SourceID(), TSourceID::sidIPRange);
    EXPECT_EQ(created->CheckState(), TCheckStateType::cstPing);
    EXPECT_EQ(created->CheckTimeout(), 300);
    EXPECT_EQ(created->CheckTCPPort(), 139);
}

TEST(ComputerListSourcesIPRange, GroupNameTable)
{
    using N = TIPRangeGroupNaming;
    using M = TIPRangeSubnetMask;
    using F = TIPRangeSubnetFormat;
    const struct
    {
        N Naming;
        M Mask;
        F Format;
        const char* Group;
    } cases[] = {
        {N::gnNone, M::smClass24, F::sfWildcard, ""},
        {N::gnRange, M::smClass16, F::sfCIDR, "10.0.0.1 - 10.0.0.20"},
        {N::gnSubnet, M::smClass24, F::sfWildcard, "172.16.5.x"},
        {N::gnSubnet, M::smClass16, F::sfWildcard, "172.16.x.x"},
        {N::gnSubnet, M::smClass8, F::sfWildcard, "172.x.x.x"},
        {N::gnSubnet, M::smClass24, F::sfCIDR, "172.16.5.0/24"},
        {N::gnSubnet, M::smClass16, F::sfCIDR, "172.16.0.0/16"},
        {N::gnSubnet, M::smClass8, F::sfCIDR, "172.0.0.0/8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IPRangeGroupName(QStringLiteral("172.16.5.9"), QStringLiteral("10.0.0.1"),
                                   QStringLiteral("10.0.0.20"), c.Naming, c.Mask, c.Format),
                  QString::fromUtf8(c.Group));
}

namespace
{
// Runs a range scan to its end; probes are off unless the test sets a check state.
struct TSourcesScan
{
    TComputerSourceIPRange Source;
    TSourcesEvents Events;

    TSourcesScan(const QString& start, const QString& stop)
    {
        Source.SetStartIP(start);
        Source.SetStopIP(stop);
        Source.SetCheckState(TCheckStateType::cstNone);
        // With name resolution off the computers are reported by address, which is what the
        // expected lists contain.
        Source.SetResolveNames(false);
        Events.Attach(Source);
    }
    QStringList Run()
    {
        Source.StartDiscovery();
        EXPECT_TRUE(Events.WaitForCompletion());
        QStringList sorted = Events.Computers;
        // The tests must not depend on the order in which addresses are reported. The sort is by
        // text and not by number, so an expected list would need .10 ahead of .2.
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};
} // namespace

// Under the loopback rule a range that reaches past 127.0.0.0/8 is told as one this run cannot reach; without the
// rule, or for a range within it, nothing is told.
TEST(ComputerListSourcesIPRange, UnderTheLoopbackRuleARangeElsewhereIsToldWhy)
{
    const QByteArray network = qgetenv("KORVANE_NETWORK");
    auto restore = qScopeGuard([&] { qputenv("KORVANE_NETWORK", network); });
    const struct
    {
        const char* Start;
        const char* Stop;
        bool Loopback;
        bool Told;
    } cases[] = {
        {"192.168.1.1", "192.168.1.254", true, true},  {"126.255.255.250", "127.0.0.9", true, true},
        {"127.255.255.250", "128.0.0.2", true, true},  {"127.0.0.1", "127.0.0.254", true, false},
        {"127.0.0.0", "127.255.255.255", true, false}, {"192.168.1.1", "192.168.1.254", false, false},
        {"192.168.1.9", "192.168.1.1", true, false},   {"", "", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Start) + " - " + c.Stop);
        // Set before the source is created, so the rule of this case holds whenever the source
        // reads it.
        qputenv("KORVANE_NETWORK", c.Loopback ? "loopback" : "");
        TComputerSourceIPRange source;
        source.SetStartIP(QString::fromLatin1(c.Start));
        source.SetStopIP(QString::fromLatin1(c.Stop));
        const QString note = source.ReachNote();
        EXPECT_EQ(!note.isEmpty(), c.Told) << note.toStdString();
        if (c.Told)
        {
            EXPECT_TRUE(
                note.startsWith(QStringLiteral("This run reaches only this computer (KORVANE_NETWORK=loopback)")));
            EXPECT_TRUE(
                note.contains(QString::fromLatin1(c.Start) + QStringLiteral(" - ") + QString::fromLatin1(c.Stop)));
        }
    }
}

TEST(ComputerListSourcesIPRange, RangesSkipNetworkAndBroadcastEndingsAndCompareUnsigned)
{
    const struct
    {
        const char *Start, *Stop;
        QStringList Found;
    } cases[] = {
        {"127.40.0.254", "127.40.1.1", {"127.40.0.254", "127.40.1.1"}},
        {"127.40.2.7", "127.40.2.7", {"127.40.2.7"}},
        {"127.40.3.255", "127.40.4.0", {}},
        {"127.255.255.253", "128.0.0.2", {"127.255.255.253", "127.255.255.254", "128.0.0.1", "128.0.0.2"}},
    };
    for (const auto& c : cases)
    {
        TSourcesScan scan(QString::fromUtf8(c.Start), QString::fromUtf8(c.Stop));
        // No check is made in these scans, so every remaining address is to be reported, answered
        // or not.
        scan.Source.SetOnlyLive(false);
        EXPECT_EQ(scan.Run(), c.Found) << c.Start << " - " << c.Stop;
        EXPECT_TRUE(scan.Events.Error.isEmpty());
        EXPECT_EQ(scan.Events.Count, c.Found.size());
    }
}

TEST(ComputerListSourcesIPRange, StopBeforeStartCompletesAtOnceWithoutATask)
{
    TSourcesScan scan(QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.1"));
    scan.Source.StartDiscovery();
    EXPECT_EQ(scan.Events.Completions, 1); // on the main thread, before StartDiscovery returned
    EXPECT_EQ(scan.Events.Error, QStringLiteral("Invalid IP range"));
    // The recorder starts at -1, so the 0 shows that the completion really passed a count.
    EXPECT_EQ(scan.Events.Count, 0);
    EXPECT_FALSE(scan.Source.IsRunning());
}

// The farm for its own hosts; every other address of 127.42.0.0/24 is a host that does not answer.
class TSourcesFarmResponder : public IProbeResponder
{
public:
    explicit TSourcesFarmResponder(std::shared_ptr<platform::sim::SimFarm> farm) : FFarm(std::move(farm)) {}
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        {
            // Probes may ask from several threads at once. The lock covers only the list and is
            // released before the farm is asked.
            std::lock_guard lock(FLock);
            Asked << host;
        }
        if (FFarm.TryAnswer(host, answer))
            return true;
        if (!host.startsWith(QStringLiteral("127.42.0.")))
            return false;
        // Returning true with a negative answer settles the question: the host is known to be
        // down. Returning false would mean that this responder has nothing to say about it.
        answer = TProbeAnswer{host, false, 0};
        return true;
    }
    QStringList TakeAsked()
    {
        std::lock_guard lock(FLock);
        // Empties the list as it is read, so the next call returns only hosts asked for after this
        // one.
        QStringList asked = std::exchange(Asked, {});
        std::sort(asked.begin(), asked.end());
        // A host that was asked for more than once appears only once in the result.
        asked.removeDuplicates();
        return asked;
    }

private:
    TFarmProbeResponder FFarm;
    std::mutex FLock;
    QStringList Asked;
};

class ComputerListSourcesFarmScan : public ::testing::TestWithParam<TCheckStateType>
{
protected:
    void SetUp() override
    {
        std::string error;
        // Of the six addresses scanned below, .1 and .4 are up, .2 is in the farm but unreachable,
        // and .3 and .5 are not in the farm, so the responder itself calls them down.
        FFarm = FarmFile::ParseFarm(R"({
          "seed": 5,
          "servers": [
            { "name": "RDS-UP", "address": "127.42.0.1", "users": 0, "dynamic": false },
            { "name": "RDS-DOWN", "address": "127.42.0.2", "users": 0, "dynamic": false, "reachable": false },
            { "name": "RDS-UP2", "address": "127.42.0.4", "users": 0, "dynamic": false }
          ]
        })",
                                    error);
        ASSERT_TRUE(FFarm) << error;
        FResponder = std::make_shared<TSourcesFarmResponder>(FFarm);
        // The responder is set for the whole process. The previous one is kept so that TearDown
        // can put it back for the tests that follow.
        FPrevious = SetProbeResponder(FResponder);
    }
    void TearDown() override { SetProbeResponder(FPrevious); }

    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::shared_ptr<TSourcesFarmResponder> FResponder;
    std::shared_ptr<IProbeResponder> FPrevious;
};

TEST_P(ComputerListSourcesFarmScan, ReportsTheLiveFarmHostsGroupedBySubnet)
{
    TSourcesScan scan(QStringLiteral("127.42.0.0"), QStringLiteral("127.42.0.5"));
    // Replaces the cstNone that TSourcesScan sets, so this scan does probe, by ping or by TCP
    // connect depending on the parameter.
    scan.Source.SetCheckState(GetParam());
    scan.Source.SetCheckTCPPort(3389);
    scan.Source.SetSubnetFormat(TIPRangeSubnetFormat::sfCIDR);
    EXPECT_EQ(scan.Run(), QStringList({"127.42.0.1", "127.42.0.4"}));
    // Neither the naming nor the mask is set here, so the /24 groups also show what the source
    // does by default.
    EXPECT_EQ(scan.Events.Groups, QStringList({"127.42.0.0/24", "127.42.0.0/24"}));
    EXPECT_EQ(scan.Events.Count, 2);
    // .0 is never probed; .1 to .5 each once
    EXPECT_EQ(FResponder->TakeAsked(),
              QStringList({"127.42.0.1", "127.42.0.2", "127.42.0.3", "127.42.0.4", "127.42.0.5"}));

    TSourcesScan all(QStringLiteral("127.42.0.1"), QStringLiteral("127.42.0.3"));
    all.Source.SetCheckState(GetParam());
    // The counterpart of the scan above: .2 and .3 do not answer but are listed all the same,
    // because only live hosts are no longer asked for.
    all.Source.SetOnlyLive(false);
    all.Source.SetGroupNaming(TIPRangeGroupNaming::gnNone);
    EXPECT_EQ(all.Run(), QStringList({"127.42.0.1", "127.42.0.2", "127.42.0.3"}));
    EXPECT_EQ(all.Events.Groups, QStringList({"", "", ""}));
}

// The scan runs once for each way of checking and expects the same result, since the responder
// answers by host alone.
INSTANTIATE_TEST_SUITE_P(ByCheck, ComputerListSourcesFarmScan,
                         ::testing::Values(TCheckStateType::cstPing, TCheckStateType::cstTCPConnect));
