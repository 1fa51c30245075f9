#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include <QScopeGuard>
#include <QTest>

#include "Logging.Logger.h"
#include "TestSupport.h"

namespace
{
// Keeps the messages it receives; counts its Shutdown calls in a shared journal.
class TLoggerTestWriter : public TLogWriter
{
public:
    explicit TLoggerTestWriter(QString name = {}, QStringList* journal = nullptr)
        : FName(std::move(name)), FJournal(journal)
    {
    }

    void Write(const TLogRecordArray& records) override
    {
        std::lock_guard guard(FLock);
        for (const TLogRecord* record : records)
            FMessages.append(record->Message());
    }
    void Shutdown() override
    {
        TLogWriter::Shutdown();
        if (FJournal)
            FJournal->append(FName);
    }
    QStringList Messages()
    {
        std::lock_guard guard(FLock);
        return FMessages;
    }

private:
    QString FName;
    QStringList* FJournal;
    QStringList FMessages;
};

class TLoggerTestDerivedWriter : public TLoggerTestWriter
{
public:
    using TLoggerTestWriter::TLoggerTestWriter;
};

class TLoggerTestFailingWriter : public TLogWriter
{
public:
    void Write(const TLogRecordArray&) override { throw Exception(QStringLiteral("disk full")); }
};

// Holds its first record until released, so the queue behind it fills up.
class TLoggerTestBlockingWriter : public TLoggerTestWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        std::unique_lock lock(FGate);
        FEntered = true;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FReleased; });
        lock.unlock();
        TLoggerTestWriter::Write(records);
    }
    bool WaitUntilEntered()
    {
        std::unique_lock lock(FGate);
        return FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FEntered; });
    }
    void Release()
    {
        std::lock_guard lock(FGate);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FGate;
    std::condition_variable FChanged;
    bool FEntered = false;
    bool FReleased = false;
};

TLoggerTimings LoggerTestTimings()
{
    TLoggerTimings timings;
    timings.PushTimeout = std::chrono::milliseconds(20);
    timings.PopTimeout = std::chrono::milliseconds(10);
    return timings;
}

const QString LoggerTestCategory = QStringLiteral("Test");

TEST(Logger, RecordsBelowTheMinimumLevelAreNeitherCreatedNorCounted)
{
    TLogger logger(LoggerTestTimings());
    auto writer = std::make_shared<TLoggerTestWriter>();
    logger.AddWriter(writer);
    EXPECT_EQ(logger.MinLevel(), TLogLevel::llInfo);
    logger.SetMinLevel(TLogLevel::llWarning);

    logger.Info(LoggerTestCategory, QStringLiteral("quiet"));
    logger.Info(LoggerTestCategory, QStringLiteral("%d %d"), {1}); // not formatted below the level: no error
    EXPECT_EQ(logger.TotalMessages(), 0);

    logger.Warning(LoggerTestCategory, QStringLiteral("loud"));
    logger.Fatal(LoggerTestCategory, QStringLiteral("%s!"), {QStringLiteral("fatal")});
    logger.Log(static_cast<TLogLevel>(7), LoggerTestCategory, QStringLiteral("out of range"));
    EXPECT_EQ(logger.TotalMessages(), 3);
    EXPECT_EQ(logger.GetMessageCount(TLogLevel::llWarning), 1);
    EXPECT_EQ(logger.GetMessageCount(TLogLevel::llFatal), 1);
    EXPECT_EQ(logger.GetMessageCount(TLogLevel::llInfo), 0);

    // A format that does not fit its arguments never throws into the caller: its template is logged.
    EXPECT_NO_THROW(logger.Error(LoggerTestCategory, QStringLiteral("%d %d"), {1}));
    EXPECT_NO_THROW(logger.LogWithData(TLogLevel::llError, LoggerTestCategory, QStringLiteral("%d%*:d"), {}, {5, -10}));
    EXPECT_EQ(logger.TotalMessages(), 5);

    logger.StopWriterThread();
    EXPECT_EQ(writer->Messages(),
              (QStringList{QStringLiteral("loud"), QStringLiteral("fatal!"), QStringLiteral("out of range"),
                           QStringLiteral("%d %d"), QStringLiteral("%d%*:d")}));
    logger.ResetStatistics();
    EXPECT_EQ(logger.TotalMessages(), 0);
    EXPECT_EQ(logger.GetMessageCount(TLogLevel::llFatal), 0);
}

// Records logged before any writer exists reach the first writers added; the start's warnings among
// them and every error of the start wait for the window, once. (Before, they were dropped: a settings file
// or a farm file that could not be read said nothing.) What counts is whether a writer existed when the
// record was logged, however soon after it the writer comes and however late the writer thread runs.
TEST(Logger, RecordsOfTheStartAreKeptForTheFirstWritersAndTheWindow)
{
    TLogger logger(LoggerTestTimings());
    logger.Info(LoggerTestCategory, QStringLiteral("early info"));
    logger.Warning(LoggerTestCategory, QStringLiteral("early warning"));
    auto first = std::make_shared<TLoggerTestWriter>();
    logger.AddWriter(first);
    EXPECT_EQ(first->Messages(), (QStringList{QStringLiteral("early info"), QStringLiteral("early warning")}));

    logger.Warning(LoggerTestCategory, QStringLiteral("delivered warning"));
    logger.Error(LoggerTestCategory, QStringLiteral("delivered error"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->Messages().size() == 4; }, 30000));
    auto second = std::make_shared<TLoggerTestWriter>();
    logger.AddWriter(second);
    EXPECT_TRUE(second->Messages().isEmpty()) << "the early records are delivered once";

    QStringList notable;
    for (const auto& record : logger.TakeStartupRecords())
        notable << record->Message();
    EXPECT_EQ(notable, (QStringList{QStringLiteral("early warning"), QStringLiteral("delivered error")}));
    logger.Error(LoggerTestCategory, QStringLiteral("later error"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->Messages().size() == 1; }, 30000));
    EXPECT_TRUE(logger.TakeStartupRecords().empty());
    logger.StopWriterThread();
}

// A record queued while a writer was there, whose writer is gone when the writer thread takes it, waits for
// the next writer as well.
TEST(Logger, ARecordWhoseWriterWentBeforeItsTurnIsKeptForTheNextWriter)
{
    TLogger logger(LoggerTestTimings());
    auto leaving = std::make_shared<TLoggerTestBlockingWriter>();
    logger.AddWriter(leaving);
    const auto release = qScopeGuard([&] { leaving->Release(); }); // before the logger joins its writer thread
    logger.Info(LoggerTestCategory, QStringLiteral("taken"));
    ASSERT_TRUE(leaving->WaitUntilEntered()); // the writer thread holds "taken"; the next one waits in the queue
    logger.Warning(LoggerTestCategory, QStringLiteral("queued warning"));
    logger.ClearWriters();
    leaving->Release();
    logger.StopWriterThread(); // drains the queue: nobody is there for "queued warning"
    auto next = std::make_shared<TLoggerTestWriter>();
    logger.AddWriter(next);
    EXPECT_EQ(leaving->Messages(), QStringList{QStringLiteral("taken")});
    EXPECT_EQ(next->Messages(), QStringList{QStringLiteral("queued warning")});
    QStringList notable;
    for (const auto& record : logger.TakeStartupRecords())
        notable << record->Message();
    EXPECT_EQ(notable, QStringList{QStringLiteral("queued warning")});
}

TEST(Logger, RaisingWriterDoesNotStopTheNextOne)
{
    TestSupport::TCapturedDebugOutput debug;
    TLogger logger(LoggerTestTimings());
    auto good = std::make_shared<TLoggerTestWriter>();
    logger.AddWriters({std::make_shared<TLoggerTestFailingWriter>(), good});
    QStringList expected;
    for (int i = 0; i < 5; ++i)
    {
        logger.Info(LoggerTestCategory, QStringLiteral("record %d"), {i});
        expected << QStringLiteral("record %1").arg(i);
    }
    logger.StopWriterThread();
    EXPECT_EQ(good->Messages(), expected);
    EXPECT_EQ(debug.Lines(), QStringList(5, QStringLiteral("Logger writer error: disk full")));
    EXPECT_EQ(logger.Writers().size(), 2); // the raising writer stays installed
}

TEST(Logger, RemovingWritersShutsThemDownOutsideTheList)
{
    QStringList journal;
    TLogger logger(LoggerTestTimings());
    auto a = std::make_shared<TLoggerTestDerivedWriter>(QStringLiteral("a"), &journal);
    auto b = std::make_shared<TLoggerTestWriter>(QStringLiteral("b"), &journal);
    auto c = std::make_shared<TLoggerTestDerivedWriter>(QStringLiteral("c"), &journal);
    logger.AddWriters({a, b, c});

    logger.RemoveWritersByClass<TLogWriter>();        // installed writers are of derived classes: none match
    logger.RemoveWritersByClass<TLoggerTestWriter>(); // exact class only: b
    EXPECT_EQ(journal, QStringList{QStringLiteral("b")});
    EXPECT_EQ(logger.Writers(), (QList<ILogWriterPtr>{a, c}));

    logger.RemoveWritersByClass<TLoggerTestDerivedWriter>(); // from the last to the first
    EXPECT_EQ(journal, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_TRUE(logger.Writers().isEmpty());
    EXPECT_TRUE(a->IsShutDown());

    auto stranger = std::make_shared<TLoggerTestWriter>(QStringLiteral("stranger"), &journal);
    logger.RemoveWriter(stranger); // not installed: still shut down
    EXPECT_EQ(journal.last(), QStringLiteral("stranger"));

    auto d = std::make_shared<TLoggerTestWriter>(QStringLiteral("d"), &journal);
    auto e = std::make_shared<TLoggerTestWriter>(QStringLiteral("e"), &journal);
    logger.AddWriters({d, e});
    logger.ClearWriters(); // in list order
    EXPECT_EQ(journal.mid(journal.size() - 2), (QStringList{QStringLiteral("d"), QStringLiteral("e")}));
}

TEST(Logger, ShutdownCancelsTheWritersDestroyToken)
{
    std::shared_ptr<ICancellationToken> token;
    {
        struct TProbe : TLoggerTestWriter
        {
            std::shared_ptr<ICancellationToken> Token() const { return FDestroyTokenSource->GetToken(); }
        };
        auto probe = std::make_shared<TProbe>();
        token = probe->Token();
        EXPECT_FALSE(token->IsCancelled());
        probe->Shutdown();
        EXPECT_TRUE(token->IsCancelled());
    }
    {
        QStringList journal;
        auto kept = std::make_shared<TLoggerTestWriter>(QStringLiteral("kept"), &journal);
        {
            TLogger logger(LoggerTestTimings());
            logger.AddWriter(kept);
        }
        EXPECT_TRUE(journal.isEmpty()); // freeing the logger releases writers without Shutdown
    }
}

TEST(Logger, FullQueueDropsButCountsTheRecordAfterThePushTimeout)
{
    TLoggerTimings timings = LoggerTestTimings();
    timings.QueueCapacity = 1;
    TLogger logger(timings);
    auto writer = std::make_shared<TLoggerTestBlockingWriter>();
    logger.AddWriter(writer);
    const auto release = qScopeGuard([&] { writer->Release(); }); // before the logger joins its writer thread
    logger.Info(LoggerTestCategory, QStringLiteral("first"));
    ASSERT_TRUE(writer->WaitUntilEntered());                   // the writer thread holds "first"
    logger.Info(LoggerTestCategory, QStringLiteral("second")); // fills the queue
    // A worker thread waits 20 ms for room, then the record is dropped.
    std::thread([&] { logger.Info(LoggerTestCategory, QStringLiteral("third")); }).join();
    EXPECT_EQ(logger.TotalMessages(), 3);
    EXPECT_EQ(logger.DroppedMessages(), 1);
    writer->Release();
    logger.StopWriterThread();
    EXPECT_EQ(writer->Messages(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// Before, the GUI thread waited the push time-out for every record a full queue could not take.
TEST(Logger, TheGuiThreadNeverWaitsForRoomInAFullQueue)
{
    TLoggerTimings timings = LoggerTestTimings();
    timings.QueueCapacity = 1;
    timings.PushTimeout = std::chrono::seconds(30);
    TLogger logger(timings);
    auto writer = std::make_shared<TLoggerTestBlockingWriter>();
    logger.AddWriter(writer);
    const auto release = qScopeGuard([&] { writer->Release(); }); // before the logger joins its writer thread
    logger.Info(LoggerTestCategory, QStringLiteral("first"));
    ASSERT_TRUE(writer->WaitUntilEntered());
    logger.Info(LoggerTestCategory, QStringLiteral("second"));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        logger.Info(LoggerTestCategory, QStringLiteral("dropped"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(logger.TotalMessages(), 5);
    EXPECT_EQ(logger.DroppedMessages(), 3);
    writer->Release();
    logger.StopWriterThread();
    EXPECT_EQ(writer->Messages(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// Before, stopping waited for the writer's pop time-out (a second at every program end).
TEST(Logger, StoppingWakesTheWriterAtOnceAndDrainsTheQueue)
{
    TLoggerTimings timings = LoggerTestTimings();
    timings.PopTimeout = std::chrono::seconds(30);
    TLogger logger(timings);
    auto writer = std::make_shared<TLoggerTestWriter>();
    logger.AddWriter(writer);
    logger.Info(LoggerTestCategory, QStringLiteral("last words"));
    const auto start = std::chrono::steady_clock::now();
    logger.StopWriterThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(writer->Messages(), QStringList{QStringLiteral("last words")});
    logger.Info(LoggerTestCategory, QStringLiteral("too late"));
    EXPECT_EQ(logger.DroppedMessages(), 1);
}

TEST(Logger, FinalizingDrainsEveryRecordToEveryWriter)
{
    InitializeLogging(LoggerTestTimings());
    auto first = std::make_shared<TLoggerTestWriter>();
    auto second = std::make_shared<TLoggerTestWriter>();
    Logger()->AddWriters({first, second});
    SetLogLevel(TLogLevel::llDebug);
    EXPECT_EQ(GetLogLevel(), TLogLevel::llDebug);
    SetLogLevel(TLogLevel::llWarning);
    EXPECT_EQ(GetLogLevel(), TLogLevel::llWarning);
    SetLogLevel(TLogLevel::llDebug);

    QStringList expected;
    for (int i = 0; i < 300; ++i)
    {
        LogDebug(LoggerTestCategory, QStringLiteral("d%d"), {i});
        expected << QStringLiteral("d%1").arg(i);
    }
    LogWithData(TLogLevel::llError, LoggerTestCategory, QStringLiteral("with %s"),
                {{QStringLiteral("k"), QStringLiteral("v")}}, {QStringLiteral("data")});
    expected << QStringLiteral("with data");
    FinalizeLogging();

    EXPECT_EQ(first->Messages(), expected);
    EXPECT_EQ(second->Messages(), expected);
    EXPECT_FALSE(Logger());
    EXPECT_EQ(GetLogLevel(), TLogLevel::llDebug);
    SetLogLevel(TLogLevel::llError); // no logger: ignored
    LogError(LoggerTestCategory, QStringLiteral("gone"));
    EXPECT_EQ(first->Messages().size(), expected.size());
    FinalizeLogging(); // twice is harmless
}
} // namespace
