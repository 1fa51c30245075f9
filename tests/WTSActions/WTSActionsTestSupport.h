// A small farm on the manual clock with the recording launcher and an in-memory credential store,
// and a log recorder that keeps the data pairs of audit records.
#pragma once

#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Logging.Logger.h"
#include "Platform.Credentials.h"
#include "Platform.Errors.h"
#include "Platform.Shell.h"
#include "TestSupport.h"
#include "WTSActions.Action.Base.h"
#include "WTSActions.Action.Session.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"
#include "sim/Sim.Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ActionsTest
{
using namespace platform::sim;

// Keeps its own copies of the log records, so that a test can examine them after logging has
// ended. One lock guards both writing and reading, as records may arrive from other threads.
class TRecordingWriter : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        std::lock_guard guard(FRecordsLock);
        for (const TLogRecord* record : records)
            FRecords.push_back(*record);
    }
    std::vector<TLogRecord> Records() const
    {
        // The copy is made under the lock, so the caller's list no longer changes when further
        // records arrive.
        std::lock_guard guard(FRecordsLock);
        return FRecords;
    }

private:
    // Mutable so that the const reader can lock it.
    mutable std::mutex FRecordsLock;
    std::vector<TLogRecord> FRecords;
};

// "key=value" of every data pair of a record, in order.
inline QStringList DataPairs(const TLogRecord& record)
{
    QStringList pairs;
    for (const TLogDataPair& pair : record.Data())
        pairs << pair.first + QLatin1Char('=') + pair.second;
    return pairs;
}

// Builds a session in the CORP domain. The last input time stays 0 unless given;
// FileTimeMinutesAgo yields suitable values.
inline SimSession MakeSession(uint32_t id, const char16_t* user, platform::WtsConnectState state, int64_t lastInput = 0)
{
    SimSession session;
    session.SessionId = id;
    session.UserName = user;
    session.DomainName = u"CORP";
    // A disconnected session has no station name. Otherwise the id becomes a single character
    // after the prefix, so 3 gives RDP-Tcp#3; ids from 0 to 9 give a digit.
    session.State = state;
    session.WinStationName =
        state == platform::WtsConnectState::Disconnected ? u"" : u"RDP-Tcp#" + std::u16string(1, char16_t(u'0' + id));
    session.Times.LastInputTime = lastInput;
    return session;
}

inline SimProcess MakeProcess(uint32_t pid, uint32_t session, const char16_t* name)
{
    SimProcess process;
    process.ProcessId = pid;
    process.SessionId = session;
    process.ImageName = name;
    return process;
}

// Replaces process-wide services with simulated ones for the length of a test: clock, time source,
// farm, shell, credential store and audit operator. Each replaced service is kept and put back in
// TearDown, so a derived fixture that overrides SetUp or TearDown must call the base version.
class ActionFarmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FClock = std::make_shared<TManualClock>();
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FFarm = std::make_shared<SimFarm>(5);
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        FShell = std::make_shared<SimShell>();
        FPreviousShell = platform::SetShell(FShell);
        FStore = std::make_shared<platform::MemoryCredentialStore>();
        FPreviousStore = platform::SetCredentialStore(FStore);
        // The local session id is set before ReadOwnSession, which otherwise would read the
        // session without it.
        FFarm->SetLocalSessionId(2);
        ReadOwnSession();
        FPreviousOperator = SetAuditOperatorName(QStringLiteral("CORP\\admin"));
    }

    // Undoes SetUp largely in reverse. Pending credential restores are handled first, while the
    // test's store and manual clock are still installed.
    void TearDown() override
    {
        // The credential restores are one per process: a connect's restore this test left armed runs now,
        // into this test's store, so that the next test starts with none pending.
        if (CredentialRestores().PendingCount() > 0)
        {
            // One day forward, 86,400,000 ms, to bring the armed restore's due time into the past
            // without really waiting.
            Step(int64_t(24) * 3600 * 1000);
            // The restore runs on another thread, so moving the clock does not mean that it has
            // finished.
            EXPECT_TRUE(WaitFor([] { return CredentialRestores().PendingCount() == 0; }))
                << "a credential restore is still pending";
        }
        SetAuditOperatorName(FPreviousOperator);
        platform::SetCredentialStore(FPreviousStore);
        platform::SetShell(FPreviousShell);
        // The farm is uninstalled before the own session is read again, so that the simulated
        // session does not carry over into the next test.
        FInstalled.reset();
        ReadOwnSession();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    // A server that keeps its sessions and processes as they are given.
    void AddServer(const char16_t* name, const std::vector<SimSession>& sessions,
                   const std::vector<SimProcess>& processes = {}, std::vector<std::u16string> aliases = {})
    {
        SimServer server;
        server.Name = name;
        server.Aliases = std::move(aliases);
        server.Dynamic = false;
        // Sessions are keyed by id, so of two with the same id the later one stays. The ids 0 and
        // 65536 are overwritten below by the services session and the listener.
        for (const SimSession& session : sessions)
            server.Sessions[session.SessionId] = session;
        SimSession services;
        services.SessionId = 0;
        services.WinStationName = u"Services";
        services.State = platform::WtsConnectState::Disconnected;
        server.Sessions[0] = services;
        SimSession listener;
        listener.SessionId = 65536;
        listener.WinStationName = u"RDP-Tcp";
        listener.UserName = u"nobody"; // a listener is never touched, whatever it reports
        listener.State = platform::WtsConnectState::Listen;
        server.Sessions[65536] = listener;
        for (const SimProcess& process : processes)
            server.Processes[process.ProcessId] = process;
        FFarm->AddServer(std::move(server));
    }

    // Lists the user sessions, without the two that AddServer adds itself. The server must exist
    // in the farm, as its state is dereferenced directly.
    std::vector<uint32_t> SessionIds(const char16_t* server)
    {
        std::vector<uint32_t> ids;
        const std::optional<SimServer> state = FFarm->Server(server);
        for (const auto& [id, session] : state->Sessions)
            if (id != 0 && id != 65536)
                ids.push_back(id);
        return ids;
    }

    // Runs body with the logger recording every record at the level given.
    std::vector<TLogRecord> Recorded(const std::function<void()>& body, TLogLevel level = TLogLevel::llInfo)
    {
        // The capture sets the level before the recorder is attached, and the records are read
        // only after it has finished. The body must therefore wait for its own background work, or
        // late records are missed.
        TestSupport::TLogCapture capture(level);
        auto recorder = std::make_shared<TRecordingWriter>();
        Logger()->AddWriter(recorder);
        body();
        capture.Finish();
        return recorder->Records();
    }

    // Matches the category exactly and keeps the order of the records.
    static std::vector<TLogRecord> InCategory(const std::vector<TLogRecord>& records, const QString& category)
    {
        std::vector<TLogRecord> found;
        for (const TLogRecord& record : records)
            if (record.Category() == category)
                found.push_back(record);
        return found;
    }

    void Step(int64_t ms)
    {
        // Time moves before the notification, so that a woken waiter sees the new time rather than
        // going back to sleep on the old one.
        FClock->Advance(ms);
        NotifyClockAdvanced();
    }

    // Real-time wait for work of another thread (the restore timer), never for the clock.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        // Uses real time because the manual clock stands still here. The condition is tested
        // before the timeout, so one that already holds returns true at once.
        QElapsedTimer timer;
        timer.start();
        while (!done())
        {
            if (timer.elapsed() > timeoutMs)
                return false;
            // Lets work queued to this thread run, since the condition may depend on it.
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        return true;
    }

    // File times count units of 100 ns, 10,000,000 to the second. Five minutes are 3,000,000,000
    // units, beyond a 32-bit int, hence the 64-bit arithmetic.
    int64_t FileTimeMinutesAgo(int minutes)
    {
        return int64_t(FFarm->NowFileTime()) - int64_t(minutes) * 60 * 10000000ll;
    }

    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<SimFarm> FFarm;
    // Resetting it ends the farm's installation; the farm itself lives on through FFarm.
    std::unique_ptr<SimFarmInstallation> FInstalled;
    std::shared_ptr<SimShell> FShell;
    std::shared_ptr<platform::IShell> FPreviousShell;
    std::shared_ptr<platform::MemoryCredentialStore> FStore;
    std::shared_ptr<platform::ICredentialStore> FPreviousStore;
    QString FPreviousOperator;
};
} // namespace ActionsTest
