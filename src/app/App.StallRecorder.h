// A watchdog of the window's event loop for the soak benchmark (bench/soak): when KORVANE_STALL_LOG names a
// file, a thread of its own asks the event loop of the thread that made it for a reply every 20 ms and writes
//   max <seconds since start> <longest wait for a reply in ms> <RSS kB> <heap in use kB> <heap kept free kB>
// every 10 s, and for every wait longer than the threshold (KORVANE_STALL_MS, default 250) a record
//   stall <seconds since start> <ms> <samples>
// followed by the stacks of the stalled thread, sampled every 100 ms while it does not answer (a signal whose
// handler only takes the return addresses; the watchdog writes them out as "frame <text>" lines, each sample
// starting with "sample", so that the script can name the program's own frames with addr2line).
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

class QObject;

class TStallRecorder
{
public:
    // Made on the thread to watch; nullptr unless the environment names a log file.
    static std::unique_ptr<TStallRecorder> FromEnvironment();

    TStallRecorder(const QString& path, std::chrono::milliseconds threshold);
    // Stops the watchdog; the log ends with the last full record.
    ~TStallRecorder();
    TStallRecorder(const TStallRecorder&) = delete;
    TStallRecorder& operator=(const TStallRecorder&) = delete;

    bool IsOpen() const { return FFile != nullptr; }

private:
    void Watch();
    void Ping();
    bool SampleStack(int& count);
    void WriteSummary(double seconds, int64_t longestMs);

    const std::chrono::milliseconds FThreshold;
    const std::chrono::steady_clock::time_point FStart;
    const pthread_t FWatched;
    FILE* FFile = nullptr;
    std::unique_ptr<QObject> FReceiver;
    // Milliseconds since FStart of the ping sent last and of the one answered last (-1: none).
    std::atomic<int64_t> FSent{-1};
    std::atomic<int64_t> FAnswered{-1};
    std::mutex FLock;
    std::condition_variable FStop;
    bool FStopping = false;
    std::thread FWatchdog;
};
