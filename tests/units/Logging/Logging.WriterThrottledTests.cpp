/*
 * Checks a log writer that collects records and hands them to inner writers in batches, either
 * when a batch is full or after a pause without new records. A manual clock replaces the real one
 * for each test, so the pause passes only when a test advances it, while the writer's own flush
 * thread still wakes in real time. Records go in one by one through WriteMessages and come out at
 * TThrottleTestWriter, whose recorded batches the tests compare. A timeout of 10000 ms keeps the
 * flush thread out of the way, so that batches come from the test's own calls.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "Common.DateTime.h"
#include "Logging.Writer.Throttled.h"
#include "TestSupport.h"

namespace
{
// Records the batches it receives; optionally fails every one.
class TThrottleTestWriter : public TLogWriter
{
public:
    explicit TThrottleTestWriter(bool fail = false) : FFail(fail) {}

    void Write(const TLogRecordArray& records) override
    {
        {
            // Batches can arrive on the flush thread or on several writing threads while the test
            // thread reads, so the list is guarded.
            std::lock_guard guard(FLock);
            QStringList batch;
            // The array holds only pointers to records, so the texts are copied here.
            for (const TLogRecord* record : records)
                batch.append(record->Message());
            FBatches.append(batch);
        }
        // The batch is already recorded when this throws, so a failing writer still shows what it
        // was given.
        if (FFail)
            throw Exception(QStringLiteral("disk full"));
    }
    void Shutdown() override
    {
        TLogWriter::Shutdown();
        ++FShutdowns;
    }
    // Returns a copy taken under the lock, so callers can loop over it while further batches
    // arrive.
    QList<QStringList> Batches()
    {
        std::lock_guard guard(FLock);
        return FBatches;
    }
    QList<int> BatchSizes()
    {
        QList<int> sizes;
        for (const QStringList& batch : Batches())
            sizes.append(int(batch.size()));
        return sizes;
    }
    // Read by the tests without the lock, hence atomic.
    std::atomic<int> FShutdowns{0};

private:
    bool FFail;
    QList<QStringList> FBatches;
};

class ThrottledLogWriterTest : public ::testing::Test
{
protected:
    // The clock is swapped before the test body builds its writers and put back after they are
    // gone. Without the restore, later tests would run on a stopped clock.
    void SetUp() override { FPreviousClock = SetClock(FClock); }
    void TearDown() override { SetClock(FPreviousClock); }

    // One record at a time, as the logger's writer thread hands them on.
    static void WriteMessages(TLogWriter& writer, int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            // Each record dies at the end of its loop round, so a throttling writer has to hold
            // its own copy until the flush.
            const TLogRecord record(TLogLevel::llInfo, QStringLiteral("Test"), QString::number(i));
            writer.WriteRecord(record);
        }
    }

    // Waits (briefly, in real time) until the condition holds.
    template <typename TCondition> static bool WaitFor(TCondition condition, int timeoutMs = 3000)
    {
        // Measures real time, which the manual clock does not affect.
        QElapsedTimer timer;
        timer.start();
        while (!condition())
        {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
};

TEST_F(ThrottledLogWriterTest, BurstGoesOnInFullBatchesAndTheRestAfterAPause)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    // The flush thread wakes every 10 s of real time, so only the calls below flush.
    TThrottledLogWriter writer(inner, 100, 10000);
    // 250 records fill two batches, 0 to 99 and 100 to 199, which go on during these calls; 200 to
    // 249 stay queued.
    WriteMessages(writer, 0, 250);
    EXPECT_EQ(inner->BatchSizes(), (QList<int>{100, 100}));
    EXPECT_EQ(inner->Batches()[1].first(), QStringLiteral("100"));
    EXPECT_EQ(writer.QueuedCount(), 50);
    EXPECT_EQ(writer.PendingCount(), 50);

    // One millisecond short of the pause nothing is due; at exactly 10000 ms it is.
    FClock->Advance(9999);
    EXPECT_FALSE(writer.ShouldFlush());
    EXPECT_FALSE(writer.FlushIfDue());
    FClock->Advance(1);
    EXPECT_TRUE(writer.FlushIfDue());
    ASSERT_EQ(inner->BatchSizes(), (QList<int>{100, 100, 50}));
    EXPECT_EQ(inner->Batches()[2].first(), QStringLiteral("200"));
    EXPECT_EQ(inner->Batches()[2].last(), QStringLiteral("249"));
    EXPECT_EQ(writer.TotalFlushed(), 250);
    EXPECT_EQ(writer.FlushCount(), 3);
    EXPECT_EQ(writer.QueuedCount(), 0);
    // The manual clock stands still between the flush and this line, so both times are equal.
    EXPECT_DOUBLE_EQ(writer.LastFlushTime(), Now());
    EXPECT_FALSE(writer.ShouldFlush()); // nothing waits
}

// The pause counts from the newest record. After five rounds 45000 ms have passed since the first
// one, yet the last is only 9000 ms old; the further 1000 ms make it due, and all five go on as
// one batch.
TEST_F(ThrottledLogWriterTest, EveryRecordRestartsThePause)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    TThrottledLogWriter writer(inner, 100, 10000);
    for (int i = 0; i < 5; ++i)
    {
        WriteMessages(writer, i, 1);
        FClock->Advance(9000);
        EXPECT_FALSE(writer.FlushIfDue()) << i;
    }
    FClock->Advance(1000);
    EXPECT_TRUE(writer.FlushIfDue());
    EXPECT_EQ(inner->BatchSizes(), QList<int>{5});
}

TEST_F(ThrottledLogWriterTest, FlushThreadHandsOnARecordOnceTheClockPassedThePause)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    TThrottledLogWriter writer(inner, 100, 100);
    WriteMessages(writer, 0, 1);
    // The thread wakes in real time but judges the pause by the manual clock, so the clock is
    // moved first and the result is then polled for.
    FClock->Advance(100);
    ASSERT_TRUE(WaitFor([&] { return !inner->Batches().isEmpty(); }));
    EXPECT_EQ(inner->Batches(), (QList<QStringList>{{QStringLiteral("0")}}));
}

TEST_F(ThrottledLogWriterTest, ConstructionRefusesBadArguments)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    struct TCase
    {
        std::function<void()> Create;
        QString Message;
    };
    // The values 0 and 99 lie just below the limits; the writer built after the loop sits exactly
    // on them, with 1 and 100.
    const QList<TCase> cases = {
        {[] { TThrottledLogWriter(ILogWriterPtr(), 100, 500); }, QStringLiteral("Inner writer cannot be nil")},
        {[] { TThrottledLogWriter(QList<ILogWriterPtr>(), 100, 500); },
         QStringLiteral("Inner writers cannot be nil or empty")},
        {[inner] {
             TThrottledLogWriter(QList<ILogWriterPtr>{inner, nullptr}, 100, 500);
         },
         QStringLiteral("Inner writer cannot be nil")},
        {[inner] { TThrottledLogWriter(inner, 0, 500); }, QStringLiteral("Batch size must be at least 1")},
        {[inner] { TThrottledLogWriter(inner, 100, 99); }, QStringLiteral("Throttle timeout must be at least 100 ms")},
    };
    for (const TCase& entry : cases)
    {
        try
        {
            entry.Create();
            ADD_FAILURE() << entry.Message.toStdString();
        }
        catch (const EArgumentException& e)
        {
            EXPECT_EQ(e.Message(), entry.Message);
        }
    }
    TThrottledLogWriter smallest(inner, 1, 100);
    EXPECT_EQ(smallest.BatchSize(), 1);
    EXPECT_EQ(smallest.ThrottleTimeoutMs(), 100);
}

// The inner block ends the writer's life with three records waiting. Destruction hands them on but
// does not shut down the inner writer.
TEST_F(ThrottledLogWriterTest, DestructionFlushesWhatWaitsUnlessShutDown)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    {
        TThrottledLogWriter writer(inner, 100, 10000);
        WriteMessages(writer, 0, 3);
    }
    EXPECT_EQ(inner->BatchSizes(), QList<int>{3});
    EXPECT_EQ(inner->FShutdowns, 0);
}

TEST_F(ThrottledLogWriterTest, ShutdownFlushesShutsDownTheInnerWritersAndIgnoresLaterBatches)
{
    auto first = std::make_shared<TThrottleTestWriter>();
    auto second = std::make_shared<TThrottleTestWriter>();
    {
        TThrottledLogWriter writer(QList<ILogWriterPtr>{first, second}, 100, 10000);
        WriteMessages(writer, 0, 2);
        writer.Shutdown();
        EXPECT_EQ(first->BatchSizes(), QList<int>{2});
        EXPECT_EQ(second->BatchSizes(), QList<int>{2});
        EXPECT_EQ(first->FShutdowns, 1);
        EXPECT_EQ(second->FShutdowns, 1);

        // 150 records would fill a batch of 100 if they were still accepted, so the unchanged
        // results show that they are dropped. The second Shutdown does not reach the inner writers
        // again.
        WriteMessages(writer, 2, 150);
        writer.Shutdown();
        EXPECT_EQ(writer.QueuedCount(), 0);
        EXPECT_EQ(first->FShutdowns, 1);
    }
    EXPECT_EQ(first->BatchSizes(), QList<int>{2});
}

TEST_F(ThrottledLogWriterTest, AFailingInnerWriterDoesNotStopTheOthers)
{
    TestSupport::TCapturedDebugOutput output;
    auto failing = std::make_shared<TThrottleTestWriter>(true);
    auto healthy = std::make_shared<TThrottleTestWriter>();
    // With a batch size of 2 the second record triggers the flush. The batch counts as flushed
    // although one inner writer threw, and it is not kept for another try.
    TThrottledLogWriter writer(QList<ILogWriterPtr>{failing, healthy}, 2, 10000);
    WriteMessages(writer, 0, 2);
    EXPECT_EQ(healthy->BatchSizes(), QList<int>{2});
    EXPECT_EQ(writer.TotalFlushed(), 2);
    EXPECT_EQ(writer.QueuedCount(), 0);
    EXPECT_EQ(output.Lines(), QStringList{QStringLiteral("TThrottledLogWriter: Writer failed: disk full")});
}

TEST_F(ThrottledLogWriterTest, ConcurrentWritersLoseNoRecord)
{
    auto inner = std::make_shared<TThrottleTestWriter>();
    TThrottledLogWriter writer(inner, 7, 10000);
    std::vector<std::thread> threads;
    threads.reserve(4);
    // Thread t writes the numbers from t * 1000 to t * 1000 + 499, so no two threads share a
    // message and the set below can reach 2000.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&writer, t] { WriteMessages(writer, t * 1000, 500); });
    for (std::thread& thread : threads)
        thread.join();
    // 2000 is not a multiple of 7, so full batches alone cannot have carried every record.
    writer.Flush();
    QSet<QString> seen;
    for (const QStringList& batch : inner->Batches())
        for (const QString& message : batch)
            seen.insert(message);
    EXPECT_EQ(seen.size(), 2000);
    EXPECT_EQ(writer.TotalFlushed(), 2000);
}

TEST_F(ThrottledLogWriterTest, RecordsFromTheLoggerArriveInBatches)
{
    TestSupport::TLogCapture capture(TLogLevel::llDebug);
    auto inner = std::make_shared<TThrottleTestWriter>();
    auto writer = std::make_shared<TThrottledLogWriter>(inner, 10, 10000);
    Logger()->AddWriter(writer);
    for (int i = 0; i < 25; ++i)
        LogInfo(QStringLiteral("Test"), QString::number(i));
    // The logger delivers on its own thread, so the test waits until all 25 records got through:
    // two batches of 10 and 5 queued.
    ASSERT_TRUE(WaitFor([&] { return inner->Batches().size() == 2 && writer->QueuedCount() == 5; }));
    Logger()->RemoveWriter(writer); // shuts down: the rest is flushed
    EXPECT_EQ(inner->BatchSizes(), (QList<int>{10, 10, 5}));
    EXPECT_EQ(inner->Batches()[2].last(), QStringLiteral("24"));
    EXPECT_EQ(inner->FShutdowns, 1);
}
} // namespace
