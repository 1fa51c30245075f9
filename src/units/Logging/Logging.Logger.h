// The one process-wide logger: callers test the level and queue a record; one writer thread
// hands each record to every installed log writer. No logging call blocks on output.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Format.h"
#include "Logging.Types.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

class QObject;

// A log sink. Write and WriteRecord run on the logger's writer thread; Shutdown on the thread that
// removes the writer.
class ILogWriter
{
public:
    virtual ~ILogWriter() = default;
    virtual void Write(const TLogRecordArray& records) = 0;
    virtual void WriteRecord(const TLogRecord& record) = 0;
    virtual void Shutdown() = 0;
};

using ILogWriterPtr = std::shared_ptr<ILogWriter>;

// Base of all writers: single records arrive as batches of one, and batches are ignored once the
// writer is shut down.
class TLogWriter : public ILogWriter
{
public:
    TLogWriter() = default;
    // Cancels the token for whoever still holds it. Callbacks run after the derived part is gone, so
    // a derived writer cancels (or unhooks) in its own destructor when its callbacks touch its state.
    ~TLogWriter() override { FDestroyTokenSource->Cancel(); }

    void WriteRecord(const TLogRecord& record) final { Write(TLogRecordArray{&record}); }
    void Shutdown() override { FDestroyTokenSource->Cancel(); }
    bool IsShutDown() const { return FDestroyTokenSource->IsCancelled(); }

protected:
    std::mutex FLock; // guards the derived writer's own state
    // Cancelled by Shutdown and by destruction; derived writers test it at the start of Write.
    const std::shared_ptr<ICancellationTokenSource> FDestroyTokenSource = std::make_shared<TCancellationTokenSource>();
};

// A bounded blocking queue with time-outs on both ends.
template <typename T> class TBoundedQueue
{
public:
    explicit TBoundedQueue(size_t capacity) : FCapacity(capacity) {}

    // False when the queue stayed full for the time-out (0: not at all) or is shut down.
    bool Push(T item, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(FLock);
        if (!FNotFull.wait_for(lock, timeout, [&] { return FShutDown || FItems.size() < FCapacity; }) || FShutDown)
            return false;
        FItems.push_back(std::move(item));
        FNotEmpty.notify_one();
        return true;
    }

    // Empty when nothing arrived within the time-out, or at once when the queue is shut down and empty.
    std::optional<T> Pop(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(FLock);
        if (!FNotEmpty.wait_for(lock, timeout, [&] { return !FItems.empty() || FShutDown; }) || FItems.empty())
            return std::nullopt;
        T item = std::move(FItems.front());
        FItems.pop_front();
        FNotFull.notify_one();
        return item;
    }

    // Refuses further pushes and wakes every waiter on either end.
    void ShutDown()
    {
        std::lock_guard lock(FLock);
        FShutDown = true;
        FNotFull.notify_all();
        FNotEmpty.notify_all();
    }

    size_t Size() const
    {
        std::lock_guard lock(FLock);
        return FItems.size();
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FNotEmpty;
    std::condition_variable FNotFull;
    std::deque<T> FItems;
    size_t FCapacity;
    bool FShutDown = false;
};

// Queue sizes and time-outs of the writer thread; tests shorten the time-outs. The push time-out applies to
// threads other than the GUI thread, which never waits for room in the queue.
struct TLoggerTimings
{
    size_t QueueCapacity = 10000;
    std::chrono::milliseconds PushTimeout{1000};
    std::chrono::milliseconds PopTimeout{1000};
};

// The records of the program's start, until the window takes them: records that no writer received
// (there was none yet) are handed to the writers added first, and the window shows the warnings among
// those and every error of the start. Guarded by the logger's writers lock; bounded.
struct TStartupRecords
{
    static constexpr size_t MaxRecords = 500;
    bool Open = true;
    std::vector<std::unique_ptr<TLogRecord>> Undelivered;
    std::vector<std::unique_ptr<TLogRecord>> Notable;
};

class TLogWriterThread
{
public:
    TLogWriterThread(QList<ILogWriterPtr>& writers, std::mutex& writersLock, const TLoggerTimings& timings,
                     TStartupRecords& startup);
    ~TLogWriterThread();

    // Queues a record; drops it when the queue stays full for the push time-out, or at once when the queue
    // is full and the caller is the GUI thread. False when the record was dropped.
    bool EnqueueLog(std::unique_ptr<TLogRecord> record);
    void Shutdown();
    void WaitFor();
    void Stop(); // Shutdown, then wait for the drained thread to end
    bool IsWriterThread() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
    void Execute();
    void DispatchRecord(const TLogRecord& record);
    void DrainQueue();

    TBoundedQueue<std::unique_ptr<TLogRecord>> FQueue;
    QList<ILogWriterPtr>& FWriters;
    std::mutex& FWritersLock;
    TStartupRecords& FStartup;
    TLoggerTimings FTimings;
    std::atomic<bool> FShutdownEvent{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStopped{false};
    std::thread FThread;
};

class TLogger
{
public:
    explicit TLogger(const TLoggerTimings& timings = {});
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    TLogLevel MinLevel() const { return static_cast<TLogLevel>(FMinLevel.load()); }
    void SetMinLevel(TLogLevel level) { FMinLevel.store(static_cast<int>(level)); }
    bool IsEnabled(TLogLevel level) const { return static_cast<int>(level) >= FMinLevel.load(); }

    void Log(TLogLevel level, const QString& category, const QString& message);
    // The formatted forms never throw: a format that does not fit its arguments is logged unfilled.
    void Log(TLogLevel level, const QString& category, const QString& format, const TFormatArgs& args);
    void LogWithData(TLogLevel level, const QString& category, const QString& message, const TLogData& data);
    void LogWithData(TLogLevel level, const QString& category, const QString& format, const TLogData& data,
                     const TFormatArgs& args);

    void Debug(const QString& category, const QString& message) { Log(TLogLevel::llDebug, category, message); }
    void Info(const QString& category, const QString& message) { Log(TLogLevel::llInfo, category, message); }
    void Warning(const QString& category, const QString& message) { Log(TLogLevel::llWarning, category, message); }
    void Error(const QString& category, const QString& message) { Log(TLogLevel::llError, category, message); }
    void Fatal(const QString& category, const QString& message) { Log(TLogLevel::llFatal, category, message); }
    void Debug(const QString& category, const QString& format, const TFormatArgs& args)
    {
        Log(TLogLevel::llDebug, category, format, args);
    }
    void Info(const QString& category, const QString& format, const TFormatArgs& args)
    {
        Log(TLogLevel::llInfo, category, format, args);
    }
    void Warning(const QString& category, const QString& format, const TFormatArgs& args)
    {
        Log(TLogLevel::llWarning, category, format, args);
    }
    void Error(const QString& category, const QString& format, const TFormatArgs& args)
    {
        Log(TLogLevel::llError, category, format, args);
    }
    void Fatal(const QString& category, const QString& format, const TFormatArgs& args)
    {
        Log(TLogLevel::llFatal, category, format, args);
    }

    // The exception hooks' entries: each logs one llFatal record and nothing else.
    // "<class>: <message> at address $<16 hex digits>" in "UnhandledException"; a thrown object that is
    // no std::exception gives its type and "Non-exception object raised", none gives "Unknown" and
    // "Nil exception object".
    void HandleUnhandledException(const std::exception_ptr& exception, const void* address);
    // "<text of the run-time error code> at address $<16 hex digits>" in "RuntimeError".
    void HandleRuntimeError(uint8_t errorCode, const void* errorAddress);
    // "Unhandled <class>: <message>" in "UnhandledException".
    void HandleApplicationException(const QObject* sender, const std::exception_ptr& exception);

    void AddWriter(const ILogWriterPtr& writer);
    void AddWriters(const QList<ILogWriterPtr>& writers);
    void RemoveWriter(const ILogWriterPtr& writer);
    // Removes every writer whose dynamic type is exactly `type` (a derived class does not match).
    void RemoveWritersByClass(const std::type_info& type);
    template <typename T> void RemoveWritersByClass() { RemoveWritersByClass(typeid(T)); }
    void ClearWriters();
    QList<ILogWriterPtr> Writers() const;
    // Ends the writer thread after draining; later records are dropped.
    void StopWriterThread();
    // Ends the start: the records the user should see (warnings no writer received, every error), in the
    // order they came. Records from then on are no longer kept.
    std::vector<std::unique_ptr<TLogRecord>> TakeStartupRecords();

    int64_t TotalMessages() const;
    int64_t GetMessageCount(TLogLevel level) const;
    // Records counted above that a full queue dropped.
    int64_t DroppedMessages() const;
    void ResetStatistics();

private:
    void Enqueue(std::unique_ptr<TLogRecord> record);

    void ReplayUndelivered(const QList<ILogWriterPtr>& writers);

    QList<ILogWriterPtr> FWriters;
    mutable std::mutex FLock;
    TStartupRecords FStartup;
    std::atomic<int> FMinLevel{static_cast<int>(TLogLevel::llInfo)};
    mutable std::mutex FStatsLock;
    int64_t FTotalMessages = 0;
    int64_t FDroppedMessages = 0;
    int64_t FMessagesByLevel[LogLevelCount] = {};
    std::unique_ptr<TLogWriterThread> FWriterThread;
};

// The text of a run-time error code ("Division by zero", "Unknown runtime error 10").
QString RuntimeErrorText(uint8_t errorCode);

// The global logger: created by InitializeLogging before any window, freed (draining its queue)
// by FinalizeLogging at program end. Every global call does nothing without it.
void InitializeLogging(const TLoggerTimings& timings = {});
void FinalizeLogging();
std::shared_ptr<TLogger> Logger();

void LogDebug(const QString& category, const QString& message);
void LogDebug(const QString& category, const QString& format, const TFormatArgs& args);
void LogInfo(const QString& category, const QString& message);
void LogInfo(const QString& category, const QString& format, const TFormatArgs& args);
void LogWarning(const QString& category, const QString& message);
void LogWarning(const QString& category, const QString& format, const TFormatArgs& args);
void LogError(const QString& category, const QString& message);
void LogError(const QString& category, const QString& format, const TFormatArgs& args);
void LogWithData(TLogLevel level, const QString& category, const QString& format, const TLogData& data,
                 const TFormatArgs& args);
void SetLogLevel(TLogLevel level);
TLogLevel GetLogLevel(); // llDebug when there is no logger
