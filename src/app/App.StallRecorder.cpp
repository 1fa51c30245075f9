/*
 * A second thread measures how long the watched thread's event loop takes to answer a queued ping,
 * and logs slow answers with stacks. Watch sends a ping, polls until the reply carries the same
 * time and only then sends the next. While a reply is late, SampleStack signals the watched
 * thread, whose handler fills the shared frame buffer for the watchdog to turn into text. The
 * buffer, its flags and the previous signal action are globals, so they serve one recorder at a
 * time.
 */
#include "App.StallRecorder.h"

#include "Common.RunOnMain.h"

#include <QByteArray>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

namespace AppStallRecorder
{
constexpr int MaxFrames = 64;
// At one sample per 100 ms this covers roughly the first five seconds of a stall; its length is
// still measured to the end.
constexpr int MaxSamplesPerStall = 50;
constexpr auto PingInterval = std::chrono::milliseconds(20);
constexpr int64_t SampleIntervalMs = 100;
constexpr int64_t SummaryIntervalMs = 10000;

// Filled by the handler on the watched thread; read by the watchdog once Taken is set.
void* Frames[MaxFrames];
std::atomic<int> FrameCount{0};
std::atomic<bool> Taken{false};
struct sigaction PreviousAction;

// A function because SIGRTMIN is a run-time value in glibc, not a constant.
int SampleSignal()
{
    return SIGRTMIN + 4;
}

void TakeStack(int)
{
    // The signal can land between a failed call and its check of errno, so the interrupted code
    // must find its value unchanged.
    const int savedErrno = errno;
    FrameCount.store(backtrace(Frames, MaxFrames), std::memory_order_relaxed);
    // The release store pairs with the acquire load in SampleStack: whoever sees Taken set also
    // sees the frames and their count.
    Taken.store(true, std::memory_order_release);
    errno = savedErrno;
}

int64_t ResidentKilobytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return int64_t(resident) * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace AppStallRecorder

std::unique_ptr<TStallRecorder> TStallRecorder::FromEnvironment()
{
    const QString path = qEnvironmentVariable("KORVANE_STALL_LOG");
    if (path.isEmpty())
        return nullptr;
    bool valid = false;
    // Unset, unreadable, zero and negative values all give 250 ms.
    const int threshold = qEnvironmentVariableIntValue("KORVANE_STALL_MS", &valid);
    auto recorder =
        std::make_unique<TStallRecorder>(path, std::chrono::milliseconds(valid && threshold > 0 ? threshold : 250));
    return recorder->IsOpen() ? std::move(recorder) : nullptr;
}

TStallRecorder::TStallRecorder(const QString& path, std::chrono::milliseconds threshold)
    : FThreshold(threshold), FStart(std::chrono::steady_clock::now()), FWatched(pthread_self())
{
    using namespace AppStallRecorder;
    FFile = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!FFile)
        return;
    std::fprintf(FFile, "# stall log: threshold %lld ms\n", static_cast<long long>(threshold.count()));
    std::fflush(FFile);
    // The first backtrace loads the unwinder; a signal handler must not be the first.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action = {};
    action.sa_handler = TakeStack;
    // System calls that the sample interrupts are resumed where the kernel allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SampleSignal(), &action, &PreviousAction);
    FReceiver = std::make_unique<QObject>();
    // Started last, since Watch uses the file, the handler and the receiver at once.
    FWatchdog = std::thread([this] { Watch(); });
}

TStallRecorder::~TStallRecorder()
{
    if (!FFile)
        return;
    {
        std::lock_guard guard(FLock);
        FStopping = true;
    }
    FStop.notify_all();
    // The thread must be gone before the next steps: a sample sent after the old action is back
    // could end the process, and a ping needs the receiver.
    FWatchdog.join();
    sigaction(AppStallRecorder::SampleSignal(), &AppStallRecorder::PreviousAction, nullptr);
    FReceiver.reset();
    std::fclose(FFile);
}

void TStallRecorder::Ping()
{
    const int64_t sent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
    // Stored before the reply is queued, so an answer equal to FSent can only belong to the latest
    // ping.
    FSent.store(sent);
    RunOnMain(FReceiver.get(), [this, sent] { FAnswered.store(sent); });
}

bool TStallRecorder::SampleStack(int& count)
{
    using namespace AppStallRecorder;
    Taken.store(false);
    if (pthread_kill(FWatched, SampleSignal()) != 0)
        return false;
    for (int waited = 0; waited < 200 && !Taken.load(std::memory_order_acquire); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Taken.load(std::memory_order_acquire))
        return false;
    count = FrameCount.load(std::memory_order_relaxed);
    return true;
}

void TStallRecorder::WriteSummary(double seconds, int64_t longestMs)
{
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(FFile, "max %.1f %lld %lld %zu %zu\n", seconds, static_cast<long long>(longestMs),
                 static_cast<long long>(AppStallRecorder::ResidentKilobytes()), (heap.uordblks + heap.hblkhd) / 1024,
                 heap.fordblks / 1024);
    std::fflush(FFile);
}

void TStallRecorder::Watch()
{
    using namespace AppStallRecorder;
    using std::chrono::steady_clock;
    const auto elapsedMs = [this]
    { return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - FStart).count(); };
    int64_t longest = 0;
    int64_t nextSummary = SummaryIntervalMs;
    int64_t lastSample = 0;
    int samples = 0;
    std::string stacks;
    Ping();
    std::unique_lock guard(FLock);
    while (!FStop.wait_for(guard, PingInterval, [this] { return FStopping; }))
    {
        const int64_t now = elapsedMs();
        const int64_t sent = FSent.load();
        const int64_t waited = now - sent;
        if (FAnswered.load() == sent)
        {
            // The wait is known to within a ping interval; a stall's record ends with it.
            longest = std::max(longest, waited);
            // A stall answered before the first sample is logged too: sent at 5000, unanswered at
            // 5240 and answered by 5260 gives "stall 5.0 260 0".
            if (!stacks.empty() || waited > FThreshold.count())
            {
                std::fprintf(FFile, "stall %.1f %lld %d\n%s", double(sent) / 1000, static_cast<long long>(waited),
                             samples, stacks.c_str());
                std::fflush(FFile);
            }
            stacks.clear();
            samples = 0;
            Ping();
        }
        else if (waited > FThreshold.count() && samples < MaxSamplesPerStall && now - lastSample >= SampleIntervalMs)
        {
            int count = 0;
            // Set before the attempt, so failed samples keep the 100 ms spacing too, though they
            // don't count towards the limit.
            lastSample = now;
            if (SampleStack(count))
            {
                ++samples;
                stacks += "sample\n";
                // Done here because it allocates, which a signal handler must not do; the names
                // share one block, freed once.
                if (char** symbols = backtrace_symbols(Frames, count))
                {
                    // The handler's own frames first: the handler and the signal trampoline.
                    for (int i = std::min(2, count); i < count; ++i)
                        stacks += std::string("frame ") + symbols[i] + '\n';
                    std::free(symbols);
                }
            }
        }
        if (now >= nextSummary)
        {
            // A stall still running counts with its length so far: one begun at 8000 shows about
            // 2000 at 10000 and 12000 at 20000.
            if (FAnswered.load() != FSent.load())
                longest = std::max(longest, now - FSent.load());
            WriteSummary(double(now) / 1000, longest);
            longest = 0;
            nextSummary += SummaryIntervalMs;
        }
    }
}
