// A writer in front of slow writers that hands records on in batches: at once when BatchSize
// records have gathered, or from its flush thread once records have stopped arriving for
// ThrottleTimeoutMs. The pause is measured on the program's clock (TickCount), so tests step it.
#pragma once

#include "Logging.Logger.h"

#include <QList>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TThrottledLogWriter;

// Wakes every ThrottleTimeoutMs of real time and flushes when the writer says a flush is due.
class TThrottleFlushThread
{
public:
    explicit TThrottleFlushThread(TThrottledLogWriter& writer);
    ~TThrottleFlushThread();

    // Ends the loop and waits for it.
    void Terminate();

private:
    void Execute();

    TThrottledLogWriter& FWriter;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FTerminated = false;
    std::thread FThread;
};

class TThrottledLogWriter : public TLogWriter
{
public:
    static constexpr int32_t MinThrottleTimeoutMs = 100;

    // Throws EArgumentException with a translated message for a missing inner writer, a batch size
    // below 1 or a time-out below 100 ms.
    TThrottledLogWriter(const ILogWriterPtr& innerWriter, int32_t batchSize, int32_t throttleTimeoutMs);
    TThrottledLogWriter(const QList<ILogWriterPtr>& innerWriters, int32_t batchSize, int32_t throttleTimeoutMs);
    // Stops the flush thread; records still waiting are flushed unless the writer was shut down.
    ~TThrottledLogWriter() override;

    void Write(const TLogRecordArray& records) override;
    // Flushes what is waiting, then shuts down itself and every inner writer.
    void Shutdown() override;

    // Hands every waiting record on now, in arrival order.
    void Flush();
    void ForceFlush() { Flush(); }
    // A full batch is waiting, or records are waiting and none arrived for ThrottleTimeoutMs.
    bool ShouldFlush() const;
    // The flush thread's step: Flush when ShouldFlush. True when it flushed.
    bool FlushIfDue();

    int32_t BatchSize() const { return FBatchSize; }
    int32_t ThrottleTimeoutMs() const { return FThrottleTimeoutMs; }
    TDateTime LastFlushTime() const;
    int64_t TotalFlushed() const;
    int32_t FlushCount() const;
    int32_t QueuedCount() const;
    int32_t PendingCount() const { return QueuedCount(); }

private:
    const QList<ILogWriterPtr> FInnerWriters;
    const int32_t FBatchSize;
    const int32_t FThrottleTimeoutMs;
    mutable std::mutex FQueueLock; // guards the queue and every field below it
    std::vector<std::unique_ptr<TLogRecord>> FBatchQueue;
    uint64_t FLastWriteTick = 0;
    TDateTime FLastFlushTime = 0;
    int64_t FTotalFlushed = 0;
    int32_t FFlushCount = 0;
    std::mutex FShutdownLock; // one Shutdown at a time
    std::unique_ptr<TThrottleFlushThread> FFlushThread;
};
