// Wires the platform layer into the program: the platform's time source reads the program's
// shared injectable clock (so stepping that clock steps the farm too), and the simulated farm
// answers the platform's facets.
#pragma once

#include "Common.PlatformClock.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class IProbeResponder;
class QObject;

namespace platform
{
class IDirectory;
}

namespace platform::sim
{
class SimFarm;
class SimFarmInstallation;
} // namespace platform::sim

// "farm.json" in the data folder when it exists and describes a farm; otherwise the built-in demo farm. A set
// stop flag ends the reading at its next step with a farm of no servers (nothing is logged of it).
std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir,
                                                        const std::atomic<bool>* stop = nullptr);

// The program's set-up while it exists: the platform clock, then the farm from the data folder as the
// provider of every facet it serves and as the responder of the network probes for its servers. A farm
// without a directory leaves the directory to the LDAP client (its servers from ldap.conf or LDAPURI); the
// directory search of the name look-ups runs over whichever answers. Freeing
// it puts back what was installed before, in reverse order; a thread still calling a facet keeps the
// farm alive until its call returns.
//
// A farm file of hundreds of servers takes seconds to read, so it is read on a thread of its own while the
// window is built and shown: until the farm is installed, a caller of a farm facet or of a probe waits for it
// (Platform.Provider.h), and WhenLoaded runs what needs the farm's outcome (its load problems reported with
// the others at start). A close while it loads stops the reading (StopLoading) instead of waiting for it.
class TProgramPlatform
{
public:
    explicit TProgramPlatform(const QString& dataDir);
    // Stops the farm's reading and waits for it to end first.
    ~TProgramPlatform();
    TProgramPlatform(const TProgramPlatform&) = delete;
    TProgramPlatform& operator=(const TProgramPlatform&) = delete;

    // Waits until the farm is installed.
    const std::shared_ptr<platform::sim::SimFarm>& Farm() const;
    bool Loaded() const;
    // Runs done once the farm is installed (queued, also when it is already) on the thread that made the
    // platform, which is context's; dropped when context is gone by then.
    void WhenLoaded(QObject* context, std::function<void()> done);
    // At the program's end: freeing the farm's hundreds of thousands of objects only costs time (and leaves
    // their heap to be swept by the threads still ending), so the release leaves it to the process's end.
    void LeaveFarmAtExit() { FLeaveFarm = true; }
    // The program closes: a farm still being read is given up at the reader's next step (between servers) and a
    // farm of no servers installed in its place, so that every caller waiting for the farm (the refreshes'
    // workers, the probes) goes on at once; what WhenLoaded still holds is dropped. Any thread.
    void StopLoading();
    bool LoadStopped() const { return FStopLoading.load(); }

private:
    void Load(const QString& dataDir);
    void RunWhenLoaded();

    mutable std::mutex FLoadLock;
    mutable std::condition_variable FLoadEnded;
    bool FLoaded = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FWhenLoaded;
    // Lives on the thread that made the platform; the loader's notice goes through it.
    std::unique_ptr<QObject> FNotifier;
    std::atomic<bool> FStopLoading{false};
    std::thread FLoader;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstallation;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
    std::shared_ptr<platform::IDirectory> FPreviousDirectory;
    bool FDirectoryInstalled = false;
    bool FLeaveFarm = false;
};
