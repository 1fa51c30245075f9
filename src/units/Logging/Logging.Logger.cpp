#include "Logging.Logger.h"

#include "Common.DebugOutput.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <utility>

namespace LoggingLogger
{
bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Set while writers get the records of the start under the writers lock: what they log themselves then goes
// to the queue, which does not take that lock.
thread_local bool ReplayingStartup = false;

void NoteStartupRecord(TStartupRecords& startup, const TLogRecord& record)
{
    if (startup.Notable.size() < TStartupRecords::MaxRecords)
        startup.Notable.push_back(std::make_unique<TLogRecord>(record));
}

// Keeps a record no writer received for the next writers and, when notable, for the window. `logged`: kept as
// it is logged (there is no writer); else the writer thread found none, and an error was noted when logged.
void KeepStartupRecord(TStartupRecords& startup, const TLogRecord& record, bool logged)
{
    if (startup.Undelivered.size() < TStartupRecords::MaxRecords)
        startup.Undelivered.push_back(std::make_unique<TLogRecord>(record));
    const bool error = record.Level() >= TLogLevel::llError;
    if (record.Level() >= TLogLevel::llWarning && (logged || !error))
        NoteStartupRecord(startup, record);
}
} // namespace LoggingLogger

TLogWriterThread::TLogWriterThread(QList<ILogWriterPtr>& writers, std::mutex& writersLock,
                                   const TLoggerTimings& timings, TStartupRecords& startup)
    : FQueue(timings.QueueCapacity), FWriters(writers), FWritersLock(writersLock), FStartup(startup), FTimings(timings)
{
    FThread = std::thread([this] { Execute(); });
}

TLogWriterThread::~TLogWriterThread()
{
    Stop();
}

void TLogWriterThread::Stop()
{
    Shutdown();
    WaitFor();
}

bool TLogWriterThread::EnqueueLog(std::unique_ptr<TLogRecord> record)
{
    if (FStopped.load())
        return false;
    // A record the queue does not take within the push time-out is freed here and dropped. The GUI thread
    // does not wait: a window that stops for a busy log is worse than a lost record.
    const auto timeout = LoggingLogger::OnGuiThread() ? std::chrono::milliseconds(0) : FTimings.PushTimeout;
    return FQueue.Push(std::move(record), timeout);
}

void TLogWriterThread::Shutdown()
{
    FShutdownEvent.store(true);
    FTerminated.store(true);
    // Wakes the writer at once instead of at its next pop time-out; it drains what is queued and ends.
    FQueue.ShutDown();
}

void TLogWriterThread::WaitFor()
{
    if (!FThread.joinable())
        return;
    if (IsWriterThread())
        return; // never join oneself; the owner joins from its own thread
    FThread.join();
    FStopped.store(true);
}

void TLogWriterThread::DispatchRecord(const TLogRecord& record)
{
    QList<ILogWriterPtr> writers;
    {
        std::lock_guard guard(FWritersLock);
        writers = FWriters;
        // Queued while a writer was there, which is gone by now: the next writer gets it, as it would
        // have got a record logged now. (Its error was noted for the window when it was logged.)
        if (FStartup.Open && writers.isEmpty())
            LoggingLogger::KeepStartupRecord(FStartup, record, false);
    }
    for (const ILogWriterPtr& writer : writers)
    {
        try
        {
            writer->WriteRecord(record);
        }
        catch (const std::exception& e)
        {
            DebugOutput(Format(QStringLiteral("Logger writer error: %s"), {ExceptionMessage(e)}));
        }
        catch (...)
        {
            DebugOutput(QStringLiteral("Logger writer error: unknown error"));
        }
    }
}

void TLogWriterThread::DrainQueue()
{
    while (auto record = FQueue.Pop(FTimings.PopTimeout))
        DispatchRecord(**record);
}

void TLogWriterThread::Execute()
{
    while (!FTerminated.load())
    {
        if (auto record = FQueue.Pop(FTimings.PopTimeout))
        {
            DispatchRecord(**record);
            if (FTerminated.load() || FShutdownEvent.load())
                break;
        }
        else if (FShutdownEvent.load())
            break;
    }
    DrainQueue();
}

TLogger::TLogger(const TLoggerTimings& timings)
{
    FWriterThread = std::make_unique<TLogWriterThread>(FWriters, FLock, timings, FStartup);
}

TLogger::~TLogger()
{
    StopWriterThread();
    // The writers are released without Shutdown, as they would be by any list that lets go of them.
    std::lock_guard guard(FLock);
    FWriters.clear();
}

void TLogger::StopWriterThread()
{
    if (FWriterThread)
        FWriterThread->Stop(); // drains to the installed writers, then joins
}

void TLogger::Enqueue(std::unique_ptr<TLogRecord> record)
{
    const int level = static_cast<int>(record->Level());
    bool kept = false;
    // Whether a record of the start is kept is decided when it is logged, not when the writer thread takes it
    // off the queue: a record logged before there is any writer reaches the first writers and the window
    // however late the thread runs. What writers log while they get the start's records goes to the queue.
    if (!LoggingLogger::ReplayingStartup)
    {
        std::lock_guard guard(FLock);
        if (FStartup.Open && FWriters.isEmpty())
        {
            // Past the bound it goes nowhere, as a queued record would with no writer to take it.
            LoggingLogger::KeepStartupRecord(FStartup, *record, true);
            kept = true;
        }
        else if (FStartup.Open && record->Level() >= TLogLevel::llError)
            LoggingLogger::NoteStartupRecord(FStartup, *record);
    }
    const bool queued = kept || FWriterThread->EnqueueLog(std::move(record));
    std::lock_guard guard(FStatsLock);
    ++FTotalMessages;
    if (!queued)
        ++FDroppedMessages;
    // A level cast from an unchecked integer passes the level test; it must not count outside the table.
    if (level >= 0 && level < LogLevelCount)
        ++FMessagesByLevel[level];
}

void TLogger::Log(TLogLevel level, const QString& category, const QString& message)
{
    if (!IsEnabled(level))
        return;
    Enqueue(std::make_unique<TLogRecord>(level, category, message));
}

void TLogger::Log(TLogLevel level, const QString& category, const QString& format, const TFormatArgs& args)
{
    if (!IsEnabled(level))
        return;
    // A format that does not fit its arguments logs its template: logging never throws into its caller.
    Log(level, category, FormatOrTemplate(format, args));
}

void TLogger::LogWithData(TLogLevel level, const QString& category, const QString& message, const TLogData& data)
{
    if (!IsEnabled(level))
        return;
    auto record = std::make_unique<TLogRecord>(level, category, message);
    record->SetData(data);
    Enqueue(std::move(record));
}

void TLogger::LogWithData(TLogLevel level, const QString& category, const QString& format, const TLogData& data,
                          const TFormatArgs& args)
{
    if (!IsEnabled(level))
        return;
    LogWithData(level, category, FormatOrTemplate(format, args), data);
}

namespace LoggingLogger
{
const QString UnhandledExceptionCategory = QStringLiteral("UnhandledException");

struct TRuntimeErrorText
{
    uint8_t Code;
    const char* Text;
};

constexpr TRuntimeErrorText RuntimeErrorTexts[] = {
    {1, "Out of memory"},
    {2, "Invalid pointer operation"},
    {3, "Division by zero"},
    {4, "Range check error"},
    {5, "Integer overflow"},
    {6, "Invalid floating point operation"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow"},
    {203, "Out of memory"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {210, "Call to abstract method"},
    {215, "Arithmetic overflow"},
    {216, "Access violation"},
    {217, "Control-C"},
    {218, "Privileged instruction"},
    {219, "Invalid type cast"},
    {220, "Invalid variant type cast"},
    {221, "Invalid variant operation"},
    {222, "No variant method call dispatcher"},
    {223, "Can't create variant array"},
    {224, "Variant does not contain array"},
    {225, "Variant array bounds error"},
    {227, "Assertion failed"},
    {228, "Interface not supported"},
    {229, "Safecall exception"},
    {231, "Exception stack corrupted"},
    {232, "Threads not supported"},
};

} // namespace LoggingLogger

QString RuntimeErrorText(uint8_t errorCode)
{
    for (const auto& entry : LoggingLogger::RuntimeErrorTexts)
    {
        if (entry.Code == errorCode)
            return QString::fromLatin1(entry.Text);
    }
    return Format(QStringLiteral("Unknown runtime error %d"), {int(errorCode)});
}

void TLogger::HandleUnhandledException(const std::exception_ptr& exception, const void* address)
{
    const auto thrown = DescribeThrownObject(exception);
    Fatal(LoggingLogger::UnhandledExceptionCategory, QStringLiteral("%s: %s at address $%p"),
          {thrown.ClassName, thrown.Message, address});
}

void TLogger::HandleRuntimeError(uint8_t errorCode, const void* errorAddress)
{
    Fatal(QStringLiteral("RuntimeError"), QStringLiteral("%s at address $%p"),
          {RuntimeErrorText(errorCode), errorAddress});
}

void TLogger::HandleApplicationException(const QObject* sender, const std::exception_ptr& exception)
{
    const auto thrown = DescribeThrownObject(exception);
    Fatal(LoggingLogger::UnhandledExceptionCategory, QStringLiteral("Unhandled %s: %s"),
          {thrown.ClassName, thrown.Message});
}

void TLogger::AddWriter(const ILogWriterPtr& writer)
{
    std::lock_guard guard(FLock);
    ReplayUndelivered({writer});
    FWriters.append(writer);
}

void TLogger::AddWriters(const QList<ILogWriterPtr>& writers)
{
    std::lock_guard guard(FLock);
    ReplayUndelivered(writers);
    FWriters.append(writers);
}

void TLogger::ReplayUndelivered(const QList<ILogWriterPtr>& writers)
{
    // Under the writers lock: the writer thread hands these writers nothing before they have the records
    // of the start, so the order stays.
    if (!FStartup.Open || FStartup.Undelivered.empty())
        return;
    LoggingLogger::ReplayingStartup = true;
    const auto replayed = qScopeGuard([] { LoggingLogger::ReplayingStartup = false; });
    TLogRecordArray batch;
    batch.reserve(FStartup.Undelivered.size());
    for (const auto& record : FStartup.Undelivered)
        batch.push_back(record.get());
    for (const ILogWriterPtr& writer : writers)
    {
        if (!writer)
            continue;
        try
        {
            writer->Write(batch);
        }
        catch (const std::exception& e)
        {
            DebugOutput(Format(QStringLiteral("Logger writer error: %s"), {ExceptionMessage(e)}));
        }
    }
    // Once written they are delivered: writers replaced or added later do not get them a second time.
    FStartup.Undelivered.clear();
}

std::vector<std::unique_ptr<TLogRecord>> TLogger::TakeStartupRecords()
{
    std::lock_guard guard(FLock);
    FStartup.Open = false;
    FStartup.Undelivered.clear();
    return std::exchange(FStartup.Notable, {});
}

void TLogger::RemoveWriter(const ILogWriterPtr& writer)
{
    {
        std::lock_guard guard(FLock);
        const qsizetype index = FWriters.indexOf(writer);
        if (index >= 0)
            FWriters.removeAt(index);
    }
    if (writer)
        writer->Shutdown();
}

void TLogger::RemoveWritersByClass(const std::type_info& type)
{
    QList<ILogWriterPtr> removed;
    {
        std::lock_guard guard(FLock);
        for (qsizetype i = FWriters.size() - 1; i >= 0; --i)
        {
            const ILogWriter& writer = *FWriters.at(i);
            if (typeid(writer) == type)
                removed.append(FWriters.takeAt(i));
        }
    }
    for (const ILogWriterPtr& writer : removed)
        writer->Shutdown();
}

void TLogger::ClearWriters()
{
    QList<ILogWriterPtr> former;
    {
        std::lock_guard guard(FLock);
        former.swap(FWriters);
    }
    for (const ILogWriterPtr& writer : former)
        writer->Shutdown();
}

QList<ILogWriterPtr> TLogger::Writers() const
{
    std::lock_guard guard(FLock);
    return FWriters;
}

int64_t TLogger::TotalMessages() const
{
    std::lock_guard guard(FStatsLock);
    return FTotalMessages;
}

int64_t TLogger::GetMessageCount(TLogLevel level) const
{
    const int index = static_cast<int>(level);
    if (index < 0 || index >= LogLevelCount)
        return 0;
    std::lock_guard guard(FStatsLock);
    return FMessagesByLevel[index];
}

int64_t TLogger::DroppedMessages() const
{
    std::lock_guard guard(FStatsLock);
    return FDroppedMessages;
}

void TLogger::ResetStatistics()
{
    std::lock_guard guard(FStatsLock);
    FTotalMessages = 0;
    FDroppedMessages = 0;
    for (int64_t& count : FMessagesByLevel)
        count = 0;
}

namespace LoggingLogger
{
std::atomic<std::shared_ptr<TLogger>> GlobalLogger;
} // namespace LoggingLogger

void InitializeLogging(const TLoggerTimings& timings)
{
    if (!LoggingLogger::GlobalLogger.load())
        LoggingLogger::GlobalLogger.store(std::make_shared<TLogger>(timings));
}

void FinalizeLogging()
{
    // Clear the reference first: later calls do nothing. Freeing the logger drains its queue.
    std::shared_ptr<TLogger> logger = LoggingLogger::GlobalLogger.exchange(nullptr);
    if (!logger)
        return;
    // Join the writer thread here, so that no reference a writer took while logging outlives it
    // and frees the logger on the writer thread itself.
    logger->StopWriterThread();
    logger.reset();
}

std::shared_ptr<TLogger> Logger()
{
    return LoggingLogger::GlobalLogger.load();
}

namespace LoggingLogger
{
void LogPlain(TLogLevel level, const QString& category, const QString& message)
{
    if (auto logger = Logger())
        logger->Log(level, category, message);
}

void LogFormatted(TLogLevel level, const QString& category, const QString& format, const TFormatArgs& args)
{
    if (auto logger = Logger())
        logger->Log(level, category, format, args);
}
} // namespace LoggingLogger

void LogDebug(const QString& category, const QString& message)
{
    LoggingLogger::LogPlain(TLogLevel::llDebug, category, message);
}
void LogInfo(const QString& category, const QString& message)
{
    LoggingLogger::LogPlain(TLogLevel::llInfo, category, message);
}
void LogWarning(const QString& category, const QString& message)
{
    LoggingLogger::LogPlain(TLogLevel::llWarning, category, message);
}
void LogError(const QString& category, const QString& message)
{
    LoggingLogger::LogPlain(TLogLevel::llError, category, message);
}

void LogDebug(const QString& category, const QString& format, const TFormatArgs& args)
{
    LoggingLogger::LogFormatted(TLogLevel::llDebug, category, format, args);
}

void LogInfo(const QString& category, const QString& format, const TFormatArgs& args)
{
    LoggingLogger::LogFormatted(TLogLevel::llInfo, category, format, args);
}

void LogWarning(const QString& category, const QString& format, const TFormatArgs& args)
{
    LoggingLogger::LogFormatted(TLogLevel::llWarning, category, format, args);
}

void LogError(const QString& category, const QString& format, const TFormatArgs& args)
{
    LoggingLogger::LogFormatted(TLogLevel::llError, category, format, args);
}

void LogWithData(TLogLevel level, const QString& category, const QString& format, const TLogData& data,
                 const TFormatArgs& args)
{
    if (auto logger = Logger())
        logger->LogWithData(level, category, format, data, args);
}

void SetLogLevel(TLogLevel level)
{
    if (auto logger = Logger())
        logger->SetMinLevel(level);
}

TLogLevel GetLogLevel()
{
    if (auto logger = Logger())
        return logger->MinLevel();
    return TLogLevel::llDebug;
}
