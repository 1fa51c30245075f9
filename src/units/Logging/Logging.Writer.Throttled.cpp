/*
 * Collects copies of log records in a queue and passes them to the inner writers in batches. Write
 * flushes on the caller's thread once the queue reaches the batch size; a flush thread wakes once
 * per timeout period and flushes what is left after a pause in writing. FQueueLock guards the
 * queue, the times and the counters, but is released while inner writers run. Shutdown flushes
 * before it shuts the inner writers down, and the destructor stops the thread before anything
 * else.
 */
#include "Logging.Writer.Throttled.h"

#include "Common.DebugOutput.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

namespace LoggingWriterThrottled
{
// Called from the constructors' initialiser lists, so bad arguments throw before the flush thread
// starts. Later code relies on this check and calls the inner writers without testing for null.
QList<ILogWriterPtr> CheckedInnerWriters(const QList<ILogWriterPtr>& writers, bool single, int32_t batchSize,
                                         int32_t throttleTimeoutMs)
{
    if (!single && writers.isEmpty())
        throw EArgumentException(TLangChanger::T(QStringLiteral("Inner writers cannot be nil or empty")));
    for (const ILogWriterPtr& writer : writers)
        if (!writer)
            throw EArgumentException(TLangChanger::T(QStringLiteral("Inner writer cannot be nil")));
    if (batchSize < 1)
        throw EArgumentException(TLangChanger::T(QStringLiteral("Batch size must be at least 1")));
    if (throttleTimeoutMs < TThrottledLogWriter::MinThrottleTimeoutMs)
        throw EArgumentException(Format(TLangChanger::T(QStringLiteral("Throttle timeout must be at least %d ms")),
                                        {TThrottledLogWriter::MinThrottleTimeoutMs}));
    return writers;
}
} // namespace LoggingWriterThrottled

TThrottleFlushThread::TThrottleFlushThread(TThrottledLogWriter& writer) : FWriter(writer)
{
    // Started in the body, when the lock, the flag and the condition variable that Execute uses
    // have all been constructed.
    FThread = std::thread([this] { Execute(); });
}

TThrottleFlushThread::~TThrottleFlushThread()
{
    Terminate();
}

void TThrottleFlushThread::Terminate()
{
    {
        // The flag is set under the lock so that the thread cannot miss the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard guard(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    // A thread cannot join itself, and after a first join the thread is no longer joinable, so a
    // repeated call does nothing here.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TThrottleFlushThread::Execute()
{
    const std::chrono::milliseconds period(FWriter.ThrottleTimeoutMs());
    std::unique_lock lock(FLock);
    while (!FTerminated)
    {
        // True means termination; false means the period ran out. Spurious wake-ups do not end the
        // wait early.
        if (FWake.wait_for(lock, period, [this] { return FTerminated; }))
            break;
        // Released during the flush so that Terminate can set its flag at once, though its join
        // still waits for the flush to end.
        lock.unlock();
        try
        {
            FWriter.FlushIfDue();
        }
        catch (const std::exception& e)
        {
            // An exception leaving the thread function would end the program, so it is reported
            // and the loop goes on.
            DebugOutput(QStringLiteral("TThrottledLogWriter: Flush failed: ") + ExceptionMessage(e));
        }
        lock.lock();
    }
}

TThrottledLogWriter::TThrottledLogWriter(const ILogWriterPtr& innerWriter, int32_t batchSize, int32_t throttleTimeoutMs)
    : FInnerWriters(LoggingWriterThrottled::CheckedInnerWriters({innerWriter}, true, batchSize, throttleTimeoutMs)),
      FBatchSize(batchSize), FThrottleTimeoutMs(throttleTimeoutMs), FLastWriteTick(TickCount())
{
    FFlushThread = std::make_unique<TThrottleFlushThread>(*this);
}

TThrottledLogWriter::TThrottledLogWriter(const QList<ILogWriterPtr>& innerWriters, int32_t batchSize,
                                         int32_t throttleTimeoutMs)
    : FInnerWriters(LoggingWriterThrottled::CheckedInnerWriters(innerWriters, false, batchSize, throttleTimeoutMs)),
      FBatchSize(batchSize), FThrottleTimeoutMs(throttleTimeoutMs), FLastWriteTick(TickCount())
{
    FFlushThread = std::make_unique<TThrottleFlushThread>(*this);
}

TThrottledLogWriter::~TThrottledLogWriter()
{
    // Joins the thread first, so no flush can run on a writer that is being destroyed. Any records
    // still queued are then passed on below, unless Shutdown has already run.
    FFlushThread.reset();
    if (!IsShutDown())
    {
        try
        {
            Flush();
        }
        catch (...)
        {
            DebugOutput(QStringLiteral("TThrottledLogWriter: Flush failed in destructor"));
        }
    }
}

void TThrottledLogWriter::Write(const TLogRecordArray& records)
{
    if (records.empty() || IsShutDown())
        return;
    bool full = false;
    {
        std::lock_guard guard(FQueueLock);
        // The records are cloned because they stay queued after this call returns, and the queue
        // must not depend on how long the caller keeps its own.
        for (const TLogRecord* record : records)
            FBatchQueue.push_back(record->Clone());
        FLastWriteTick = TickCount();
        full = FBatchQueue.size() >= size_t(FBatchSize);
    }
    // Flush takes FQueueLock itself, so it is called after the block above has released it. The
    // batch size is a threshold, not a maximum: 90 queued records plus 30 new ones go out as one
    // batch of 120 when the size is 100.
    if (full)
        Flush();
}

bool TThrottledLogWriter::ShouldFlush() const
{
    std::lock_guard guard(FQueueLock);
    if (FBatchQueue.size() >= size_t(FBatchSize))
        return true;
    if (FBatchQueue.empty())
        return false;
    // Time counts from the latest Write, so steady writing postpones this flush until the batch
    // size is reached. With 500 ms, records written 100 ms after one check are 400 ms old at the
    // next and go out at the one after, at about 900 ms.
    return TickCount() - FLastWriteTick >= uint64_t(FThrottleTimeoutMs);
}

bool TThrottledLogWriter::FlushIfDue()
{
    if (!ShouldFlush())
        return false;
    // Another thread may have emptied the queue since the check; Flush then returns at once, and
    // the result is still true.
    Flush();
    return true;
}

void TThrottledLogWriter::Flush()
{
    // Owns the clones until Flush returns, so the raw pointers in the batch stay valid for every
    // inner writer, but not beyond the call.
    std::vector<std::unique_ptr<TLogRecord>> owned;
    {
        std::lock_guard guard(FQueueLock);
        if (FBatchQueue.empty())
            return;
        // The swap empties the queue in one step, so no record can be taken by two flushes.
        owned.swap(FBatchQueue);
        FLastFlushTime = Now();
    }
    TLogRecordArray batch;
    batch.reserve(owned.size());
    for (const auto& record : owned)
        batch.push_back(record.get());
    // The queue lock is not held here: the flush thread and the logger's thread may both be in
    // an inner writer at once, each with its own batch.
    for (const ILogWriterPtr& writer : FInnerWriters)
    {
        // A failing writer neither stops the ones after it nor puts the batch back in the queue.
        try
        {
            writer->Write(batch);
        }
        catch (const std::exception& e)
        {
            DebugOutput(QStringLiteral("TThrottledLogWriter: Writer failed: ") + ExceptionMessage(e));
        }
        catch (...)
        {
            DebugOutput(QStringLiteral("TThrottledLogWriter: Writer failed: unknown error"));
        }
    }
    std::lock_guard guard(FQueueLock);
    // Counted once the writers have run, including batches that a writer failed to take.
    FTotalFlushed += int64_t(batch.size());
    ++FFlushCount;
}

void TThrottledLogWriter::Shutdown()
{
    // A second caller waits here until the first has finished, then finds the writer shut down and
    // returns.
    std::lock_guard once(FShutdownLock);
    if (IsShutDown())
        return;
    try
    {
        Flush();
    }
    catch (...)
    {
    }
    TLogWriter::Shutdown();
    for (const ILogWriterPtr& writer : FInnerWriters)
        writer->Shutdown();
}

TDateTime TThrottledLogWriter::LastFlushTime() const
{
    std::lock_guard guard(FQueueLock);
    return FLastFlushTime;
}

int64_t TThrottledLogWriter::TotalFlushed() const
{
    std::lock_guard guard(FQueueLock);
    return FTotalFlushed;
}

int32_t TThrottledLogWriter::FlushCount() const
{
    std::lock_guard guard(FQueueLock);
    return FFlushCount;
}

// Records that a running Flush has taken are no longer counted here and not yet in TotalFlushed.
int32_t TThrottledLogWriter::QueuedCount() const
{
    std::lock_guard guard(FQueueLock);
    return int32_t(FBatchQueue.size());
}
