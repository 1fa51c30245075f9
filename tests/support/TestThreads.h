// Threads a test starts, so that no test can hang its binary: every wait for them is bounded, and before the
// test returns (an ASSERT that returns early included) what it started is told to stop and is joined. A thread
// that does not end even then would block the binary until CTest kills it with no test named, so the process
// ends at once instead, naming the test and what it waited for.
#pragma once

#include "Common.TsanHandOff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class QThreadPool;

namespace TestSupport
{
// How long a test waits at most for background work to reach what it checks: long enough for a machine with
// eight copies of the suite and busy loops beside them, short enough that a failure is named within a minute.
inline constexpr std::chrono::seconds BackgroundWaitLimit{30};

// Ends the process now, after printing the running test's name and `what` (a thread or pool that did not end
// after it was told to stop).
[[noreturn]] void AbortRunningTest(const std::string& what);

// Waits at most `limit` for the pool's tasks; a pool still busy then ends the process naming the test, since
// its tasks may still use what the test is about to free.
void WaitForPoolOrAbort(QThreadPool& pool, const std::string& what,
                        std::chrono::milliseconds limit = BackgroundWaitLimit);

// Polls `condition` every millisecond, without running the event loop, until it holds; false after `limit`.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = BackgroundWaitLimit);

// Holds background work (a pool task, a worker) at a point of the test's choosing until released. When it goes
// (also when an assertion ended the test early) it releases the work and waits, bounded, until the work has left
// the gate, so that nothing spins on a gate that is gone.
struct THoldGate
{
    THoldGate() = default;
    ~THoldGate()
    {
        Release();
        std::unique_lock lock(FLock);
        if (!FChanged.wait_for(lock, BackgroundWaitLimit, [&] { return FInside == 0; }))
            AbortRunningTest("work held at a gate did not leave it after it was released");
    }
    THoldGate(const THoldGate&) = delete;
    THoldGate& operator=(const THoldGate&) = delete;

    // Called by the held work: waits until released.
    void Pass()
    {
        std::unique_lock lock(FLock);
        ++FInside;
        Entered = true;
        FChanged.wait(lock, [&] { return Released.load(); });
        --FInside;
        FChanged.notify_all();
    }
    // How many callers are held now. A test releases held work only once it is there (wait for Held() to reach
    // the count), so that what it checks in between is checked while the work is held.
    int Held()
    {
        std::lock_guard guard(FLock);
        return FInside;
    }
    // Lets the held work and any that comes later go on.
    void Release()
    {
        {
            std::lock_guard guard(FLock);
            Released = true;
        }
        FChanged.notify_all();
    }

    std::atomic<bool> Entered{false};
    std::atomic<bool> Released{false};

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FInside = 0;
};

// Runs `work` on a thread of the test's own. Wait() waits a bounded time for its end; Result() gives its value
// (or throws its exception) once it ended. When the object goes, a thread still running is stopped with `stop`
// (release what blocks it, cancel it), waited for within BackgroundWaitLimit and joined.
template <class TResult> class TTestThread
{
public:
    explicit TTestThread(std::function<TResult()> work, std::function<void()> stop = {}, std::string what = "")
        : FStop(std::move(stop)), FWhat(what.empty() ? std::string("a thread it started") : std::move(what))
    {
        std::packaged_task<TResult()> task(std::move(work));
        FResult = task.get_future().share();
        FThread = std::thread(std::move(task));
    }
    ~TTestThread() { StopAndJoin(); }
    TTestThread(const TTestThread&) = delete;
    TTestThread& operator=(const TTestThread&) = delete;

    // True once the work ended, waiting at most `limit`.
    bool Wait(std::chrono::milliseconds limit = BackgroundWaitLimit)
    {
        return FResult.wait_for(limit) == std::future_status::ready;
    }
    bool Ended() const { return FResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The work's value (or its exception); call after Wait() answered true.
    TResult Result() const { return FResult.get(); }
    std::thread::id Id() const { return FThread.get_id(); }

    // Stops the work unless it ended, waits for its end within BackgroundWaitLimit and joins the thread.
    void StopAndJoin()
    {
        if (!FThread.joinable())
            return;
        if (!Ended() && FStop)
            FStop();
        if (!Wait())
            AbortRunningTest(FWhat + " did not end within " + std::to_string(BackgroundWaitLimit.count()) +
                             " s after it was told to stop");
        FThread.join();
    }

private:
    std::function<void()> FStop;
    std::string FWhat;
    std::shared_future<TResult> FResult;
    std::thread FThread;
};
} // namespace TestSupport
