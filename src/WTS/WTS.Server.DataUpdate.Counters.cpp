// Group 3 of a refresh: the performance counters, their set-up on a background thread and the
// physical memory of the server.
#include "WTS.Server.DataUpdate.Counters.h"

#include "Common.UnicodeText.h"
#include "WTS.Server.DataUpdate.h"

#include "Common.AsciiText.h"
#include "Common.CancellationToken.h"
#include "Common.Math.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "Logging.Logger.h"
#include "PDH.Constants.h"
#include "PDH.Utils.h"
#include "Platform.Registry.h"
#include "Platform.Wmi.h"
#include "WTS.Server.DataUpdate.Internal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>

#include <chrono>
#include <thread>

// Sessions by counter instance name (CounterInstanceName), to match the items of the per-session
// counter arrays without making a text per item; a name two sessions share goes to the later one.
class TWTSCounterGroup::TSessionInstances
{
public:
    // names: the counter instance of each window-station name seen, kept from refresh to refresh;
    // the arrays are the group's, kept so that their memory serves again.
    TSessionInstances(TWTSSessionMap& sessions, bool remoteFXOnly, QHash<QString, QString>& names,
                      std::vector<QString>& nameBuffer, std::vector<TWTSSessionData*>& sessionBuffer,
                      std::vector<uint32_t>& slotBuffer)
        : FNames(nameBuffer), FSessions(sessionBuffer), FSlots(slotBuffer)
    {
        // The three buffers belong to the group and are filled anew here; clearing them keeps
        // their capacity, so a later refresh need not allocate again. Two objects of this class
        // over the same buffers must not be in use at once, because the second would overwrite
        // what the first looks up.
        FNames.clear();
        FSessions.clear();
        constexpr qsizetype MaxNames = 4096; // a server never comes near it; the bound caps odd data
        // The cache goes as a whole, and the loop below makes the names of the present sessions
        // again. Entries already copied into FNames are texts of their own and do not depend on
        // the cache.
        if (names.size() > MaxNames)
            names.clear();
        FNames.reserve(sessions.size());
        FSessions.reserve(sessions.size());
        // For RemoteFX a session counts when its name has a '#'; otherwise any non-empty name will
        // do. Sessions without a name are left out in both cases, so they can't all collide under
        // one empty name.
        for (auto& [id, session] : sessions)
            if (remoteFXOnly ? session.SessionName.contains(u'#') : !session.SessionName.isEmpty())
            {
                // The cache is keyed by the name as the session has it, so the conversion is made
                // once per distinct spelling. The value is copied into FNames before the next
                // pass, since a later insert may move the hash's entries.
                auto name = names.constFind(session.SessionName);
                if (name == names.constEnd())
                    name = names.insert(session.SessionName, CounterInstanceName(session.SessionName));
                FNames.push_back(name.value());
                // The table refers to the sessions in the caller's map and doesn't own them. This
                // object must therefore not be used after the map has lost an entry or has gone.
                FSessions.push_back(&session);
            }
        // Open addressing over at least twice as many slots as names; a name two sessions share
        // keeps the later session.
        size_t slotCount = 16;
        // The count stays a power of two, so that "& (slotCount - 1)" can stand for a modulo, and
        // at least half the slots stay empty, so that every probe ends. For 20 names it grows 16,
        // 32, 64, as 32 is still below 40; without names it stays 16.
        while (slotCount < FNames.size() * 2)
            slotCount *= 2;
        FSlots.assign(slotCount, Empty);
        for (size_t i = 0; i < FNames.size(); ++i)
        {
            size_t slot = Hash(FNames[i]) & (slotCount - 1);
            // A slot taken by another name sends the search to the next slot, wrapping from the
            // last to 0. It stops at an empty slot or at the same name, and in the second case the
            // line below replaces the earlier index, which is how the later session wins.
            while (FSlots[slot] != Empty && !SameLowered(FNames[FSlots[slot]], FNames[i]))
                slot = (slot + 1) & (slotCount - 1);
            FSlots[slot] = uint32_t(i);
        }
    }

    // The session of an instance as the counter library names it, in any case.
    TWTSSessionData* Find(const std::u16string& instance) const
    {
        // A view over the item's own characters: nothing is copied, and it isn't kept after the
        // call.
        const QStringView name(instance.data(), qsizetype(instance.size()));
        const size_t mask = FSlots.size() - 1;
        // The search takes the same steps as the insertion in the constructor. An empty slot
        // proves the name absent, since nothing is ever removed from the table; with no sessions
        // the first slot looked at already ends it.
        for (size_t slot = Hash(name) & mask; FSlots[slot] != Empty; slot = (slot + 1) & mask)
            if (SameLowered(FNames[FSlots[slot]], name))
                return FSessions[FSlots[slot]];
        return nullptr;
    }

private:
    static constexpr uint32_t Empty = UINT32_MAX;

    // Names hashed and compared as LowerAscii would make them, so an item's name is looked up as it is.
    static size_t Hash(QStringView text)
    {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const QChar c : text)
        {
            hash ^= LowerAsciiChar(c.unicode());
            hash *= 1099511628211ull;
        }
        // The slot mask keeps just the lowest bits of the hash, so higher bits are mixed into them
        // first to spread similar names such as "rdp-tcp 1" and "rdp-tcp 2".
        return size_t(hash ^ (hash >> 29));
    }
    // This must treat two characters as equal exactly when Hash feeds them in as the same value.
    // If one of the two changed its case rule alone, equal names would start at different slots
    // and not be found.
    static bool SameLowered(QStringView a, QStringView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (LowerAsciiChar(a[i].unicode()) != LowerAsciiChar(b[i].unicode()))
                return false;
        return true;
    }

    std::vector<QString>& FNames;
    std::vector<TWTSSessionData*>& FSessions;
    std::vector<uint32_t>& FSlots; // indexes into FNames and FSessions
};

// Called before each collection and also when the counters are unusable, so that a failed refresh
// shows no values of an earlier one. The three Valid flags tell a 0 that was read from a 0 that
// means nothing was read. The values of the single sessions are not touched here.
void TWTSCounterGroup::ResetCounterValues(TWTSServerData& d)
{
    d.CountersValid = false;
    d.DiskFreeValid = false;
    d.UptimeValid = false;
    d.MemoryTotal = 0;
    d.CPUUsage = 0;
    d.MemoryUsage = 0;
    d.MemoryAvailable = 0;
    d.MemoryUsagePercent = 0;
    d.DiskFreeSpacePercent = 0;
    d.DiskFreeMB = 0;
    d.LogicalDiskWriteSpeed = 0;
    d.LogicalDiskReadSpeed = 0;
    d.NetworkBytesReceivedSpeed = 0;
    d.NetworkBytesSentSpeed = 0;
    d.SystemUptime = 0;
    d.DiskBusyPercent = 0;
    d.DiskQueueLength = 0;
    d.PagefileUsagePercent = 0;
    d.AvgTcpRtt = 0;
    d.AvgOutputFps = 0;
    d.AvgInputFps = 0;
    d.AvgFrameQuality = 0;
    d.MedianConnectionQualityScore = 0;
}

// ---------------------------------------------------------------- performance counters and physical memory

namespace WTSDataUpdate
{
// The longest a refresh waits for a set-up that is still running; after it the refresh goes on
// without counters.
constexpr uint32_t SetupWaitMs = 3000;
// Five minutes between a failed set-up or memory query and the next try, counted separately for
// the two.
constexpr uint64_t RetryDelayMs = 300000;
// Two seconds for running set-ups to notice the shutdown; WaitForBackgroundSetups then returns
// whether or not they have ended.
constexpr uint64_t ShutdownWaitMs = 2000;
// Set-ups wait on other machines, unreachable ones for a long time: they run on the bounded collector
// set-up pool (Common.WorkerPools.h), so that hundreds of dead servers cannot tie up hundreds of threads
// (the set-ups beyond wait in its queue) nor starve the refresh threads.
const char16_t PhysicalMemoryKey[] = u"HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory";
const char16_t PhysicalMemoryValue[] = u".Translated";
// The 4 bytes of the descriptor count plus one 16-byte header: a shorter value can't hold even one
// full descriptor for PhysicalMemoryFromResourceList.
constexpr uint32_t MinResourceListSize = 20;

// One flag for the set-ups of every server. It is separate from a group's own FSetupAbort, which
// stops the set-up of that group alone.
std::atomic<int32_t> ShuttingDown{0};
// Counts queued set-ups as well as running ones, because StartSetup raises it before it hands the
// work to the pool.
std::atomic<int32_t> RunningSetups{0};

bool IsShuttingDown()
{
    return ShuttingDown.load() != 0;
}

// The caller must make sure that four bytes exist from this position on; nothing is checked here.
// The lowest byte comes first: 00 00 01 00 gives 65536. Each byte is widened before its shift, so
// a high top byte can't reach a sign bit.
uint32_t ReadLE32(const std::vector<uint8_t>& data, size_t at)
{
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

[[noreturn]] void RaiseRegistryError(uint32_t code)
{
    throw EWTSApiError(code, SystemText(code));
}

// Closes the keys of a registry read on every way out; the predefined root is never closed.
class TRegistryKeys
{
public:
    ~TRegistryKeys()
    {
        auto api = platform::RegistryApi();
        if (Key != 0)
            api->CloseKey(Key);
        if (Root != platform::HKEY_LOCAL_MACHINE)
            api->CloseKey(Root);
    }
    platform::RegKey Root = platform::HKEY_LOCAL_MACHINE;
    platform::RegKey Key = 0;
};
} // namespace WTSDataUpdate

// Turns a window-station name into the form in which the counters list it: "RDP-Tcp#12" becomes
// "rdp-tcp 12", and "Console" becomes "console". Only the last '#' is replaced. TSessionInstances
// depends on the result being in lower case already.
QString CounterInstanceName(const QString& sessionName)
{
    QString instance = LowerAscii(sessionName);
    const qsizetype hash = instance.lastIndexOf(u'#');
    if (hash >= 0)
        instance[hash] = u' ';
    return instance;
}

// Walks a count of full descriptors, each a 16-byte header followed by its own number of 20-byte
// partial descriptors, and adds up the lengths of the memory ranges. One full descriptor with two
// partial ones takes 4 + 16 + 2 * 20 = 60 bytes. Data that ends too early gives false and a total
// of 0, not a partial sum.
bool PhysicalMemoryFromResourceList(const std::vector<uint8_t>& data, uint64_t& total)
{
    constexpr size_t HeaderSize = 16;     // a full descriptor's header; its partial count at byte 12
    constexpr size_t DescriptorSize = 20; // a partial descriptor: type at 0, flags at 2, length at 12
    total = 0;
    if (data.size() < 4)
        return false;
    const uint32_t fullCount = WTSDataUpdate::ReadLE32(data, 0);
    size_t pos = 4;
    uint64_t sum = 0;
    for (uint32_t full = 0; full < fullCount; ++full)
    {
        // The position moves forward only after a check that the bytes are there, so it can't pass
        // the end and this unsigned subtraction can't wrap. The same check ends the loop when a
        // count in the data promises more entries than follow.
        if (data.size() - pos < HeaderSize)
            return false;
        const uint32_t partialCount = WTSDataUpdate::ReadLE32(data, pos + 12);
        pos += HeaderSize;
        for (uint32_t partial = 0; partial < partialCount; ++partial)
        {
            if (data.size() - pos < DescriptorSize)
                return false;
            const uint8_t type = data[pos];
            const uint16_t flags = uint16_t(data[pos + 2] | data[pos + 3] << 8);
            const uint64_t length = WTSDataUpdate::ReadLE32(data, pos + 12);
            // Ranges of type 3 carry their length in bytes. Those of type 7 are large ranges whose
            // flags give the unit: with 0x200 the length is in units of 256 bytes, so 0x01000000
            // stands for 4 GB; 0x400 means units of 64 KB and 0x800 units of 4 GB. The length is
            // held in 64 bits so that these shifts lose nothing. Other types are not memory and
            // are passed over.
            if (type == 3)
                sum += length;
            else if (type == 7)
                sum += (flags & 0x200)   ? length << 8
                       : (flags & 0x400) ? length << 16
                       : (flags & 0x800) ? length << 32
                                         : length;
            pos += DescriptorSize;
        }
    }
    total = sum;
    return true;
}

bool WaitForBackgroundSetups()
{
    using namespace std::chrono_literals;
    // The flag goes up before the wait, so that StartSetup begins nothing new and the running
    // set-ups leave at their next check. It stays up until RestartBackgroundSetups, whatever this
    // function returns.
    WTSDataUpdate::ShuttingDown.store(1);
    const uint64_t deadline = TickCount() + WTSDataUpdate::ShutdownWaitMs;
    while (WTSDataUpdate::RunningSetups.load() > 0 && TickCount() < deadline)
        std::this_thread::sleep_for(10ms);
    // False means that a set-up is still held up, for instance in a call to a server that doesn't
    // answer. Its data must then stay alive.
    return WTSDataUpdate::RunningSetups.load() == 0;
}

void RestartBackgroundSetups()
{
    WTSDataUpdate::ShuttingDown.store(0);
}

// The processor counter must stay first: InitPDHCounters takes the front entry as its test and
// adds the rest from index 1. Handles are found by Id, not by position in this table. RemoteFX
// entries name the session field they fill and may scale it, as the bandwidth does by 125, so a
// reading of 8 is stored as 1000. Entries for server or session use are read by name in
// CollectPDHData and UpdateSessionCounters.
const std::array<TWTSCounterGroup::TPDHCounterDef, TWTSCounterGroup::PDHCounterCount>&
TWTSCounterGroup::PDHCounterDefs()
{
    using U = TPDHCounterUse;
    using S = TWTSSessionStats;
    // Never destroyed: a counter set-up left running at exit may still read it.
    static const auto* const defs = new std::array<TPDHCounterDef, PDHCounterCount>{{
        {pcCPUUsage, u"\\Processor(_Total)\\% Processor Time"},
        {pcMemoryAvail, u"\\Memory\\Available Bytes"},
        {pcDiskFreeSpacePercent, u"\\LogicalDisk(_Total)\\% Free Space"},
        {pcDiskFreeMB, u"\\LogicalDisk(_Total)\\Free Megabytes"},
        {pcLogicalDiskWriteSpeed, u"\\LogicalDisk(_Total)\\Disk Write Bytes/sec"},
        {pcLogicalDiskReadSpeed, u"\\LogicalDisk(_Total)\\Disk Read Bytes/sec"},
        {pcNetworkBytesReceivedSpeed, u"\\Network Interface(*)\\Bytes Received/sec"},
        {pcNetworkBytesSentSpeed, u"\\Network Interface(*)\\Bytes Sent/sec"},
        {pcSystemUptime, u"\\System\\System Up Time"},
        {pcDiskBusyPercent, u"\\LogicalDisk(_Total)\\% Disk Time"},
        {pcDiskQueueLength, u"\\LogicalDisk(_Total)\\Avg. Disk Queue Length"},
        {pcPagefileUsagePercent, u"\\Paging File(_Total)\\% Usage"},
        {pcRemoteFXTcpRtt, u"\\RemoteFX Network(*)\\Current TCP RTT", U::RemoteFX, &S::TcpRtt},
        {pcRemoteFXTcpBandwidth, u"\\RemoteFX Network(*)\\Current TCP Bandwidth", U::RemoteFX, &S::TcpBandwidth,
         1000.0 / 8},
        {pcRemoteFXOutputFrames, u"\\RemoteFX Graphics(*)\\Output Frames/Second", U::RemoteFX, &S::OutputFps},
        {pcRemoteFXInputFrames, u"\\RemoteFX Graphics(*)\\Input Frames/Second", U::RemoteFX, &S::InputFps},
        {pcRemoteFXFrameQuality, u"\\RemoteFX Graphics(*)\\Frame Quality", U::RemoteFX, &S::FrameQuality},
        {pcRemoteFXReceivedRate, u"\\RemoteFX Network(*)\\Total Received Rate", U::RemoteFX, &S::RDPReceivedRate},
        {pcRemoteFXSendRate, u"\\RemoteFX Network(*)\\Total Sent Rate", U::RemoteFX, &S::RDPSendRate},
        {pcRemoteFXLossRate, u"\\RemoteFX Network(*)\\Loss Rate", U::RemoteFX, &S::LossRate},
        {pcRemoteFXRetransmissionRate, u"\\RemoteFX Network(*)\\Retransmission Rate", U::RemoteFX,
         &S::RetransmissionRate},
        {pcRemoteFXFecRate, u"\\RemoteFX Network(*)\\FEC Rate", U::RemoteFX, &S::FecRate},
        {pcRemoteFXFramesSkippedClient,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Client Resources", U::RemoteFX,
         &S::FramesSkippedClient},
        {pcRemoteFXFramesSkippedNetwork,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Network Resources", U::RemoteFX,
         &S::FramesSkippedNetwork},
        {pcRemoteFXFramesSkippedServer,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Server Resources", U::RemoteFX,
         &S::FramesSkippedServer},
        {pcRemoteFXAvgEncodingTime, u"\\RemoteFX Graphics(*)\\Average Encoding Time", U::RemoteFX, &S::AvgEncodingTime},
        {pcTSSessionCPU, u"\\Terminal Services Session(*)\\% Processor Time", U::Session},
        {pcTSSessionWorkingSet, u"\\Terminal Services Session(*)\\Working Set", U::Session},
        {pcTSSessionHandleCount, u"\\Terminal Services Session(*)\\Handle Count", U::Session},
        {pcTSSessionThreadCount, u"\\Terminal Services Session(*)\\Thread Count", U::Session},
    }};
    return *defs;
}

// ---- State shared with the set-up thread

bool TWTSCounterGroup::IsSetupAborted() const
{
    // True after a Reset of this group or at the shutdown of the module. Code that must act
    // differently for the two, such as the error logging, asks IsShuttingDown alone.
    return FSetupAbort.load() != 0 || WTSDataUpdate::IsShuttingDown();
}

// While FPDHRetryAfter is not 0, StartSetup and InitPDHCounters leave the counters alone, even
// when the time has passed. RetryDue reports that it has, and Reset sets it back to 0, which lets
// a new set-up begin. Clearing the logged flag lets Collect write its "skipped" line once for this
// new waiting time.
void TWTSCounterGroup::SchedulePDHRetry()
{
    std::lock_guard guard(FStateLock);
    FPDHRetryAfter = TickCount() + WTSDataUpdate::RetryDelayMs;
    FPDHDisabledLogged = false;
}

// Unlike the counters' retry time, this one is compared with the clock in StartSetup itself, so
// the memory query is tried again without a Reset.
void TWTSCounterGroup::ScheduleMemoryRetry()
{
    std::lock_guard guard(FStateLock);
    FMemoryQueryRetryAfter = TickCount() + WTSDataUpdate::RetryDelayMs;
}

// Written on the set-up thread and read by Collect on the refresh thread, hence the lock. isPdh
// says whether the code is a PDH status or another system error, which decides how it has to be
// read later.
void TWTSCounterGroup::SetPDHFailure(uint32_t code, bool isPdh)
{
    std::lock_guard guard(FStateLock);
    FPDHFailure = TCollectFailure{TCollectGroup::cgCounters, code, isPdh};
}

// Closing a query also frees the counters in it, so their handles are set to 0 with it: the set-up
// and the readers take 0 as "not there" and would otherwise use dead handles. A second call does
// nothing more.
void TWTSCounterGroup::ClosePDHQuery()
{
    if (FPDHQuery != 0)
        platform::PerfCounters()->CloseQuery(FPDHQuery);
    FPDHQuery = 0;
    FCounters.fill(0);
}

// The lock is taken and released with nothing inside. A waiter has either not yet tested the flags
// and will see the new values, or is already waiting and gets the notification; without the lock
// the notification could fall between its test and its wait. Callers must therefore change the
// flags before they call this.
void TWTSCounterGroup::NotifySetupChanged()
{
    {
        std::lock_guard guard(FSetupWaitLock);
    }
    FSetupChanged.notify_all();
}

// A queued or running set-up holds the owner, so the group normally goes when no set-up is at work
// and Reset closes the query here. This can happen on the set-up thread, when RunSetup lets go of
// the last reference.
TWTSCounterGroup::~TWTSCounterGroup()
{
    Reset();
}

// A time of 0 means that no retry is pending. After a failure at tick 1000000 this turns true at
// 1300000, and stays true until Reset clears the time.
bool TWTSCounterGroup::RetryDue()
{
    std::lock_guard guard(FStateLock);
    return FPDHRetryAfter != 0 && TickCount() >= FPDHRetryAfter;
}

uint64_t TWTSCounterGroup::PhysicalMemoryTotal()
{
    std::lock_guard guard(FStateLock);
    return FPhysicalMemoryTotal;
}

// Drops the memory total, so that it is queried again, and closes the counters or, while a set-up
// owns them, asks it to stop. It doesn't wait for that set-up, so after the call the old one may
// still be running.
void TWTSCounterGroup::Reset()
{
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = 0;
    }
    if (FSetupRunning.load() != 0)
        FSetupAbort.store(1); // the running set-up owns the counter state; it stops at its next check
    else
    {
        // Counters are removed one by one only after a finished set-up; handles of 0 belong to
        // counters the server lacks. The query is closed after them, as closing it first would
        // leave the handles invalid.
        if (FPDHInitialized.load() != 0)
        {
            auto counters = platform::PerfCounters();
            for (const platform::PdhCounter counter : FCounters)
                if (counter != 0)
                    counters->RemoveCounter(counter);
        }
        ClosePDHQuery();
        FPDHInitialized.store(0);
        std::lock_guard guard(FStateLock);
        FPDHRetryAfter = 0;
        FPDHDisabledLogged = false;
    }
    // Done in both cases. The guard of the branch above has already been released at its closing
    // brace, so the lock isn't taken twice.
    std::lock_guard guard(FStateLock);
    FMemoryQueryRetryAfter = 0;
}

// ---- The set-up (set-up thread)

void TWTSCounterGroup::StartSetup(std::shared_ptr<void> owner)
{
    using namespace WTSDataUpdate;
    if (IsShuttingDown())
        return;
    bool countersNeeded = false;
    bool memoryNeeded = false;
    {
        // The two needs are independent: with working counters a set-up may still run for the
        // memory, and the other way round. A pending counter retry blocks the counters here even
        // when it is due, while a due memory retry lets the memory query through.
        std::lock_guard guard(FStateLock);
        countersNeeded = FPDHInitialized.load() == 0 && FPDHRetryAfter == 0;
        memoryNeeded =
            FPhysicalMemoryTotal == 0 && (FMemoryQueryRetryAfter == 0 || TickCount() >= FMemoryQueryRetryAfter);
    }
    if (!countersNeeded && !memoryNeeded)
        return;
    // The owner keeps the group alive for the time in the queue and on the set-up thread. Without
    // it the raw "this" in the task below could outlive the group, so the call is refused before
    // any state has changed.
    if (!owner)
        throw std::bad_weak_ptr();
    QThreadPool& pool = CollectorSetupPool(); // owned by the composition root; throws before anything changed
    int32_t idle = 0;
    // The exchange lets one caller win when several come at once.
    if (!FSetupRunning.compare_exchange_strong(idle, 1))
        return; // one set-up per collector at a time
    // Cleared only after the exchange was won: an abort still standing was meant for the previous
    // set-up, and clearing it earlier would take back the order to stop from one that is still
    // running.
    FSetupAbort.store(0);
    // Raised before the task is queued, so that WaitForBackgroundSetups also waits for a set-up
    // that has no thread yet. RunSetup lowers it as its last step.
    RunningSetups.fetch_add(1);
    StartOnPool(pool, [this, owner = std::move(owner)]() mutable { RunSetup(std::move(owner)); });
}

void TWTSCounterGroup::RunSetup(std::shared_ptr<void> owner)
{
    using namespace WTSDataUpdate;
    // A set-up still queued when the module shut down does not contact the server any more.
    if (!IsShuttingDown())
    {
        try
        {
            // Counters and memory have a try block each, so a server without counters can still
            // report its memory. A cancelled set-up ends quietly and sets no retry time, so after
            // a Reset the next one may begin at once.
            InitPDHCounters();
        }
        catch (const EOperationCancelledException&)
        {
        }
        catch (const std::exception& e)
        {
            if (!IsShuttingDown())
            {
                LogError(Category, Tr("Couldn't set up PDH counters on server %s: %s"),
                         {FServerName, ExceptionMessage(e)});
                SetPDHFailure(ErrorCodeOf(e), false);
                SchedulePDHRetry();
            }
        }
        if (!IsShuttingDown())
        {
            try
            {
                QueryPhysicalMemory();
            }
            catch (const std::exception& e)
            {
                if (!IsShuttingDown())
                    LogError(Category, Tr("Couldn't query memory on server %s: %s"),
                             {FServerName, ExceptionMessage(e)});
            }
        }
    }
    // From here on a new set-up or a Reset may take over the counter state, so none of it may be
    // touched below. The flag falls before the notification, so a waiting refresh also wakes when
    // the set-up has failed.
    FSetupRunning.store(0);
    NotifySetupChanged();
    // A set-up that ends while the module shuts down keeps its collector alive until the process ends, so
    // that no collector is torn down while the rest of the program is.
    if (IsShuttingDown())
        KeepUntilProcessEnd(std::move(owner));
    else
        owner.reset(); // may free this group: nothing of it is touched below
    // Comes after the owner was released or stored: once the count is 0, no set-up still holds a
    // collector of its own. It is a variable of the module, so it can be used when the group is
    // gone.
    RunningSetups.fetch_sub(1);
}

// Connects to the server, opens a query, tries the processor counter in up to three ways, adds the
// other counters and takes a first sample. FPDHInitialized is set only when all of this went
// through; a failure is recorded, closes the query and sets a retry time. Calls to the server can
// block for long, so the shutdown and abort flags are tested between them.
void TWTSCounterGroup::InitPDHCounters()
{
    using namespace WTSDataUpdate;
    {
        std::lock_guard guard(FStateLock);
        if (FPDHInitialized.load() != 0 || FPDHRetryAfter != 0)
            return; // the set-up runs for the memory only
        // Code 0 means "no failure so far". Collect relies on it to tell a set-up still in
        // progress from one that has failed.
        FPDHFailure = TCollectFailure{TCollectGroup::cgCounters, 0, false};
    }
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG init begin"), {FServerName});
    auto counters = platform::PerfCounters();
    QElapsedTimer timer;
    timer.start();
    // The status is only logged. Whether the server can be used is decided by the processor
    // counter below, so a failed connection doesn't end the set-up here.
    const platform::PdhStatus connected =
        counters->ConnectMachine(QString(QStringLiteral("\\\\") + FServerName).toStdU16String());
    if (IsShuttingDown())
        return;
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhConnectMachine status=0x%.8x elapsed=%d ms"),
             {FServerName, connected, timer.elapsed()});
    // No query is open yet, so there is nothing to close on this way out.
    if (IsSetupAborted())
        return;

    platform::PdhStatus status = counters->OpenQuery(FPDHQuery);
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhOpenQuery status=0x%.8x"), {FServerName, status});
    if (platform::IsPdhError(status))
    {
        LogError(Category, Tr("Couldn't open a PDH query on server %s. Error 0x%.8x: %s"),
                 {FServerName, status, PdhStatusToStr(status)});
        FPDHQuery = 0;
        SetPDHFailure(status, true);
        SchedulePDHRetry();
        return;
    }
    try
    {
        // The processor counter decides whether the server has counters at all; a server whose
        // English names fail may still take the same path through the localized call.
        const QString cpuPath = MakeCounterPath(FServerName, Utf16Text(PDHCounterDefs().front().Path));
        const std::u16string cpuPath16 = cpuPath.toStdU16String();
        auto logAttempt = [&](const char* format)
        {
            LogDebug(Category, QString::fromLatin1(format),
                     {FServerName, status, qint64(Counter(pcCPUUsage)), timer.elapsed(), cpuPath});
            // Recorded after every attempt, successful ones too, so a later success replaces the
            // status of an earlier failure. The lambda holds the status by reference and thus sees
            // that of the latest call.
            SetPDHFailure(status, true);
        };
        timer.restart();
        // First of three attempts, each made only while the handle is still 0: the English name,
        // the same path through the localized call on this query, and the localized call again on
        // a newly opened query. Success is judged by the handle and not by the status.
        status = counters->AddEnglishCounter(FPDHQuery, cpuPath16, Counter(pcCPUUsage));
        if (IsShuttingDown())
            return;
        logAttempt("[%s] PDH-DIAG PdhAddEnglishCounter status=0x%.8x handle=%d elapsed=%d ms path=%s");
        if (Counter(pcCPUUsage) == 0)
        {
            timer.restart();
            status = counters->AddCounter(FPDHQuery, cpuPath16, Counter(pcCPUUsage));
            if (IsShuttingDown())
                return;
            logAttempt("[%s] PDH-DIAG PdhAddCounter(same-handle) status=0x%.8x handle=%d elapsed=%d ms path=%s");
        }
        if (Counter(pcCPUUsage) == 0)
        {
            ClosePDHQuery();
            timer.restart();
            status = counters->OpenQuery(FPDHQuery);
            if (IsShuttingDown())
                return;
            LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhOpenQuery(reopen) status=0x%.8x elapsed=%d ms"),
                     {FServerName, status, timer.elapsed()});
            SetPDHFailure(status, true);
            if (platform::IsPdhError(status))
                FPDHQuery = 0;
            else
            {
                timer.restart();
                status = counters->AddCounter(FPDHQuery, cpuPath16, Counter(pcCPUUsage));
                if (IsShuttingDown())
                    return;
                logAttempt("[%s] PDH-DIAG PdhAddCounter(fresh-handle) status=0x%.8x handle=%d elapsed=%d ms path=%s");
            }
        }
        // Reached with 0 only when every attempt failed. SetPDHFailure already holds the status of
        // the last one, which Collect will hand on.
        if (Counter(pcCPUUsage) == 0)
        {
            LogWarning(Category,
                       Tr("PDH counters aren't available on server %s, so they are turned off. Check that the Remote "
                          "Registry service is running on that computer."),
                       {FServerName});
            ClosePDHQuery();
            SchedulePDHRetry();
            return;
        }

        const auto& defs = PDHCounterDefs();
        // Starts at 1 because the processor counter is already in the query. The abort is tested
        // after each addition, since every one may ask the remote machine; leaving by exception
        // makes the handler below close the half-filled query.
        for (size_t i = 1; i < defs.size(); ++i)
        {
            AddPDHCounter(Counter(defs[i].Id), MakeCounterPath(FServerName, Utf16Text(defs[i].Path)));
            if (IsSetupAborted())
                throw EOperationCancelledException();
        }

        // One baseline sample, so that the first collection of a refresh already has rates.
        LogDebug(Category, QStringLiteral("[%s] Collecting baseline PDH sample"), {FServerName});
        // Rates are worked out from two samples. A query that can't deliver this one is given up
        // as a whole, although its counters were accepted.
        status = counters->CollectQueryData(FPDHQuery);
        if (IsShuttingDown())
            return;
        if (platform::IsPdhError(status))
        {
            LogError(Category,
                     Tr("Couldn't collect the first PDH sample on server %s, so PDH counters are turned off. Error "
                        "0x%.8x: %s. Check that the Remote Registry service is running on that computer."),
                     {FServerName, status, PdhStatusToStr(status)});
            SetPDHFailure(status, true);
            ClosePDHQuery();
            SchedulePDHRetry();
            return;
        }
        if (platform::IsPdhWarning(status))
            LogDebug(Category, QStringLiteral("[%s] PDH baseline warning (0x%.8x: %s)"),
                     {FServerName, status, PdhStatusToStr(status)});
        // Set last, because from now on the refresh thread uses FPDHQuery and FCounters without a
        // lock. The notification comes right after it, so a waiting refresh doesn't have to sit
        // through the memory query that follows.
        FPDHInitialized.store(1);
        NotifySetupChanged();
        LogInfo(Category, Tr("PDH counters initialized on server %s"), {FServerName});
    }
    catch (const EOperationCancelledException&)
    {
        // The set-up thread owns the query until it ends, so it closes it itself; the Reset that
        // asked for the stop left it alone. RunSetup catches the exception thrown on.
        ClosePDHQuery();
        throw;
    }
    catch (const std::exception& e)
    {
        if (IsShuttingDown())
            return;
        LogError(Category, Tr("Couldn't initialize PDH counters on server %s: %s"), {FServerName, ExceptionMessage(e)});
        SetPDHFailure(ErrorCodeOf(e), false);
        ClosePDHQuery();
        SchedulePDHRetry();
    }
}

// Tries the English name alone, without the other attempts made for the processor counter. Nothing
// is returned or raised: the handle left at 0 is the mark of a missing counter.
void TWTSCounterGroup::AddPDHCounter(platform::PdhCounter& counter, const QString& path)
{
    using namespace WTSDataUpdate;
    // A counter the server lacks is left out quietly: its values stay 0.
    const platform::PdhStatus status =
        platform::PerfCounters()->AddEnglishCounter(FPDHQuery, path.toStdU16String(), counter);
    if (IsShuttingDown())
        return;
    if (counter == 0)
        LogDebug(Category, QStringLiteral("[%s] PDH counter not added (0x%.8x: %s): %s"),
                 {FServerName, status, PdhStatusToStr(status), path});
    else if (platform::IsPdhWarning(status))
        LogDebug(Category, QStringLiteral("[%s] PDH counter added with warning (0x%.8x: %s): %s"),
                 {FServerName, status, PdhStatusToStr(status), path});
}

void TWTSCounterGroup::QueryPhysicalMemory()
{
    {
        std::lock_guard guard(FStateLock);
        // A known total is kept and not asked for again until Reset sets it to 0.
        if (FPhysicalMemoryTotal != 0)
            return;
    }
    if (IsSetupAborted())
        return;
    // WMI first; the registry's resource map when WMI gave nothing.
    if (QueryPhysicalMemoryFromWmi())
        return;
    if (!IsSetupAborted() && QueryPhysicalMemoryFromRegistry())
        return;
    ScheduleMemoryRetry();
}

bool TWTSCounterGroup::QueryPhysicalMemoryFromWmi()
{
    using namespace WTSDataUpdate;
    // Always returns false, so that a caller can log and leave in one statement and the registry
    // is tried next.
    auto warn = [&](platform::HResult hr)
    {
        if (!IsShuttingDown())
            LogWarning(Category, Tr("Couldn't query physical memory on server %s: %s"),
                       {FServerName, QString::fromStdString(platform::HResultMessage(hr))});
        return false;
    };
    // WMI takes "." for the local computer; the registry query below instead leaves out the
    // connection step when the name is empty.
    const QString server = FServerName.isEmpty() ? QStringLiteral(".") : FServerName;
    std::shared_ptr<platform::IWmiServices> services;
    platform::HResult hr =
        platform::WmiApi()->ConnectServer({server.toStdU16String(), u"root\\cimv2", {}, {}}, services);
    if (platform::Failed(hr) || !services)
        return warn(hr);
    if (IsSetupAborted())
        return false;
    std::vector<platform::WmiObject> objects;
    hr = services->ExecQuery(u"SELECT TotalVisibleMemorySize FROM Win32_OperatingSystem", objects);
    if (platform::Failed(hr))
        return warn(hr);
    // Exactly one operating system object is expected. Any other number, like a missing or
    // unreadable property below, leads to the registry without a warning.
    if (objects.size() != 1 || IsShuttingDown())
        return false;
    const platform::WmiValue* size = objects.front().Property(u"TotalVisibleMemorySize");
    const std::optional<uint64_t> kilobytes = size ? platform::WmiValueToUInt64(*size) : std::nullopt;
    if (!kilobytes)
        return false;
    // The property is in kilobytes: 16777216 becomes 17179869184 bytes, which is 16 GB.
    const uint64_t bytes = *kilobytes * 1024;
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = bytes;
        FMemoryQueryRetryAfter = 0;
    }
    LogInfo(Category, Tr("Physical memory on server %s: %d bytes"), {FServerName, bytes});
    return true;
}

bool TWTSCounterGroup::QueryPhysicalMemoryFromRegistry()
{
    using namespace WTSDataUpdate;
    auto api = platform::RegistryApi();
    uint64_t total = 0;
    try
    {
        TRegistryKeys keys;
        uint32_t code = platform::ERROR_SUCCESS;
        if (!FServerName.isEmpty())
        {
            platform::RegKey remote = 0;
            code = api->ConnectRegistry(QString(QStringLiteral("\\\\") + FServerName).toStdU16String(),
                                        platform::HKEY_LOCAL_MACHINE, remote);
            if (code != platform::ERROR_SUCCESS)
                RaiseRegistryError(code);
            // Stored only after the connection succeeded. Until then Root is the predefined key,
            // so the destructor has nothing of a failed connection to close.
            keys.Root = remote;
        }
        code = api->OpenKey(keys.Root, PhysicalMemoryKey, platform::KEY_READ, keys.Key);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        uint32_t type = 0;
        uint32_t size = 0;
        // Asked without a buffer first, which gives the size of the value; the second call then
        // fills a buffer of that size.
        code = api->QueryValue(keys.Key, PhysicalMemoryValue, type, nullptr, size);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        if (size < MinResourceListSize)
            RaiseRegistryError(platform::ERROR_INVALID_DATA);
        std::vector<uint8_t> data(size);
        code = api->QueryValue(keys.Key, PhysicalMemoryValue, type, &data, size);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        // The result isn't tested, because unreadable data leaves the total at 0 and the check
        // after the try block turns that into false. The keys are closed when the try block ends,
        // before the total is stored.
        PhysicalMemoryFromResourceList(data, total);
    }
    catch (const EWTSApiError& e)
    {
        if (!IsShuttingDown())
            LogWarning(Category, Tr("Couldn't read physical memory from the registry on server %s: %s"),
                       {FServerName, e.Message()});
        return false;
    }
    if (total == 0 || IsShuttingDown())
        return false;
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = total;
        FMemoryQueryRetryAfter = 0;
    }
    LogInfo(Category, Tr("Physical memory on server %s: %d bytes, read from the registry"), {FServerName, total});
    return true;
}

// ---- The counter group (refresh thread)

void TWTSCounterGroup::WaitForSetup(uint32_t ms, const std::function<void()>& checkCancelled)
{
    using namespace std::chrono_literals;
    const uint64_t deadline = TickCount() + ms;
    if (FPDHInitialized.load() == 0 && FSetupRunning.load() != 0)
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 3: waiting up to %d ms for the PDH set-up"),
                 {FServerName, int(ms)});
    std::unique_lock lock(FSetupWaitLock);
    // Ends when the counters are ready, when the set-up has ended in any way, or when the time is
    // up. If no set-up is running it doesn't wait at all.
    while (FPDHInitialized.load() == 0 && FSetupRunning.load() != 0 && TickCount() < deadline)
    {
        // Returns nothing, so it can stop the wait only by an exception; the lock is released on
        // that way out too. The short wait below makes sure it is asked about every 20 ms, even if
        // no notification comes.
        checkCancelled();
        FSetupChanged.wait_for(lock, 20ms);
    }
}

// True means that the values were read or that the set-up is simply not finished; CountersValid
// tells the two apart. False comes with failureToRecord set. The caller's usable flag is read and
// also updated: while it is false, the call waits for a set-up and then sets it by whether the
// counters are ready.
bool TWTSCounterGroup::Collect(TWTSServerData& server, TWTSSessionMap& sessions, bool& usable,
                               std::optional<TCollectFailure>& failureToRecord,
                               const std::function<void()>& checkCancelled)
{
    using namespace WTSDataUpdate;
    failureToRecord.reset();
    if (!usable)
    {
        WaitForSetup(SetupWaitMs, checkCancelled);
        usable = FPDHInitialized.load() != 0;
    }
    if (usable)
    {
        LogDebug(Category, QStringLiteral("[%s] Group 3: PDH counters"), {FServerName});
        CollectPDHData(server, sessions);
        // Asked after the collection, as reading the counters of a remote server can take long
        // enough for the refresh to have been cancelled meanwhile.
        checkCancelled();
        if (server.CountersValid)
            return true;
        // The failure of this one collection, kept apart from FPDHFailure, which describes the
        // set-up and is passed on further down.
        failureToRecord = FCounterFailure;
        return false;
    }
    ResetCounterValues(server);
    TCollectFailure failure;
    bool retryPending = false;
    bool logSkip = false;
    {
        // Copied together under one lock, so that the three belong to the same moment while the
        // set-up thread may be changing them. The logging is done without the lock.
        std::lock_guard guard(FStateLock);
        failure = FPDHFailure;
        retryPending = FPDHRetryAfter != 0;
        logSkip = !FPDHDisabledLogged;
    }
    // Counters that are not ready yet are no failure: the values stay 0 and CountersValid false.
    if (FSetupRunning.load() != 0 && failure.Code == 0 && !retryPending)
        return true;
    failureToRecord = failure;
    if (logSkip)
    {
        LogDebug(Category, QStringLiteral("[%s] Group 3: skipped (PDH unavailable)"), {FServerName});
        std::lock_guard guard(FStateLock);
        // Limits the line to one per waiting time; SchedulePDHRetry clears the flag after the next
        // failure.
        FPDHDisabledLogged = true;
    }
    return false;
}

// Takes one sample for all counters and then reads each value from it, so the figures belong to
// the same moment. CountersValid is set only after the server values are stored; an early return
// leaves them at 0 and not valid.
void TWTSCounterGroup::CollectPDHData(TWTSServerData& d, TWTSSessionMap& sessions)
{
    using namespace WTSDataUpdate;
    ResetCounterValues(d);
    FCounterFailure = TCollectFailure{TCollectGroup::cgCounters, 0, false};
    if (FPDHQuery == 0)
    {
        LogWarning(Category, Tr("Couldn't collect PDH data on server %s: no query is open"), {FServerName});
        return;
    }
    const platform::PdhStatus status = platform::PerfCounters()->CollectQueryData(FPDHQuery);
    if (platform::IsPdhError(status))
    {
        LogError(Category, Tr("Couldn't collect PDH data on server %s. Error 0x%.8x: %s"),
                 {FServerName, status, PdhStatusToStr(status)});
        FCounterFailure = TCollectFailure{TCollectGroup::cgCounters, status, true};
        return;
    }
    if (platform::IsPdhWarning(status))
        LogDebug(Category, QStringLiteral("[%s] PDH collection warning (0x%.8x: %s)"),
                 {FServerName, status, PdhStatusToStr(status)});

    d.CPUUsage = GetCounterDouble(Counter(pcCPUUsage));
    // A negative reading is raised to 0 before the conversion, since -1 as an unsigned number
    // would show as about 18 quintillion bytes.
    d.MemoryAvailable = uint64_t(std::max<int64_t>(0, GetCounterLarge(Counter(pcMemoryAvail))));
    bool freePercentRead = false;
    bool freeMBRead = false;
    const double freePercent = GetCounterDouble(Counter(pcDiskFreeSpacePercent), &freePercentRead);
    const int64_t freeMB = GetCounterLarge(Counter(pcDiskFreeMB), &freeMBRead);
    // Both disk values must have been read. A full disk really has 0 free, so the value can't show
    // by itself that the counter was missing.
    d.DiskFreeValid = freePercentRead && freeMBRead;
    if (d.DiskFreeValid)
    {
        d.DiskFreeSpacePercent = freePercent;
        d.DiskFreeMB = uint64_t(std::max<int64_t>(0, freeMB));
    }
    d.LogicalDiskWriteSpeed = GetCounterDouble(Counter(pcLogicalDiskWriteSpeed));
    d.LogicalDiskReadSpeed = GetCounterDouble(Counter(pcLogicalDiskReadSpeed));
    // The two network counters have one item per interface, and the server's figure is their sum.
    d.NetworkBytesReceivedSpeed = SumCounterArray(Counter(pcNetworkBytesReceivedSpeed));
    d.NetworkBytesSentSpeed = SumCounterArray(Counter(pcNetworkBytesSentSpeed));
    bool uptimeRead = false;
    d.SystemUptime = GetCounterDouble(Counter(pcSystemUptime), &uptimeRead);
    d.UptimeValid = uptimeRead;
    d.DiskBusyPercent = GetCounterDouble(Counter(pcDiskBusyPercent));
    d.DiskQueueLength = GetCounterDouble(Counter(pcDiskQueueLength));
    d.PagefileUsagePercent = GetCounterDouble(Counter(pcPagefileUsagePercent));

    d.MemoryTotal = PhysicalMemoryTotal();
    // The total is 0 until the set-up has found it, and may be below the available amount as the
    // two come from different sources. Either case gives 0 instead of a wrapped difference. With
    // 16 GB in total and 6 GB available, 10 GB or 62.5 % are in use.
    d.MemoryUsage = d.MemoryTotal > d.MemoryAvailable ? d.MemoryTotal - d.MemoryAvailable : 0;
    d.MemoryUsagePercent = PercentOf(d.MemoryUsage, d.MemoryTotal);
    d.CountersValid = true;
    UpdateSessionRemoteFXCounters(sessions);
    LogDebug(Category, QStringLiteral("[%s] Counters refreshed, CPU: %.1f%%, Memory: %.1f%%"),
             {FServerName, d.CPUUsage, d.MemoryUsagePercent});
}

// Reads one counter into FItems and makes FItemSessions parallel to it: entry i is the session of
// item i, or null when no session has that name. On false neither may be used, as they can still
// hold an earlier counter's data.
bool TWTSCounterGroup::ReadSessionItems(platform::PdhCounter counter, const TSessionInstances& instances)
{
    if (counter == 0 || !ReadValidCounterItems(counter, FItems))
        return false;
    // The counters of one object list the same instances in the same order: comparing the names is
    // cheaper than finding them again.
    const bool sameInstances = FResolvedNames.size() == FItems.size() &&
                               std::equal(FItems.begin(), FItems.end(), FResolvedNames.begin(),
                                          [](const platform::PdhFormattedItem& item, const std::u16string& name)
                                          { return item.InstanceName == name; });
    // Names are looked up again only when their number, text or order differs from the counter
    // read before. The session pointers are right just for the map they were found in, which is
    // why both callers clear FResolvedNames first.
    if (!sameInstances)
    {
        FResolvedNames.resize(FItems.size());
        FItemSessions.resize(FItems.size());
        for (size_t i = 0; i < FItems.size(); ++i)
        {
            FResolvedNames[i] = FItems[i].InstanceName; // reuses the text's buffer
            FItemSessions[i] = instances.Find(FItems[i].InstanceName);
        }
    }
    return true;
}

void TWTSCounterGroup::UpdateSessionRemoteFXCounters(TWTSSessionMap& sessions)
{
    // Only "RDP-Tcp#N" sessions have RemoteFX instances.
    const TSessionInstances instances(sessions, true, FInstanceNames, FInstanceBuffer, FSessionBuffer, FSlotBuffer);
    // Emptying the names makes the next non-empty counter look up its sessions again. Otherwise
    // equal instance names would bring back pointers into the session map of another call.
    FResolvedNames.clear(); // found for other sessions
    for (const TPDHCounterDef& def : PDHCounterDefs())
    {
        if (def.Use != TPDHCounterUse::RemoteFX || !ReadSessionItems(FCounters[def.Id], instances))
            continue;
        // Items without a session are passed over. A session without an item keeps the value it
        // came with.
        for (size_t i = 0; i < FItems.size(); ++i)
            if (TWTSSessionData* session = FItemSessions[i])
                session->*def.SessionField = FItems[i].Value.DoubleValue * def.Scale;
    }
    // The score is worked out after the loop above, because its four inputs come from different
    // counters. When all four are 0 there is nothing to judge by, and the session's score and
    // quality stay as they were.
    for (auto& [id, s] : sessions)
        if (s.LossRate > 0 || s.FrameQuality > 0 || s.RetransmissionRate > 0 || s.FramesSkippedNetwork > 0)
        {
            s.ConnectionQualityScore =
                CalcConnectionQualityScore(s.LossRate, s.FrameQuality, s.RetransmissionRate, s.FramesSkippedNetwork);
            s.ConnectionQuality = ScoreToConnectionQuality(s.ConnectionQualityScore);
        }
}

// Uses the same group buffers as UpdateSessionRemoteFXCounters, so the two must run one after the
// other. If the server has none of the four counters, the sessions are left entirely unchanged,
// their memory percentage included.
void TWTSCounterGroup::UpdateSessionCounters(TWTSSessionMap& sessions, uint64_t memoryTotal)
{
    const platform::PdhCounter cpu = FCounters[pcTSSessionCPU];
    const platform::PdhCounter workingSet = FCounters[pcTSSessionWorkingSet];
    const platform::PdhCounter handles = FCounters[pcTSSessionHandleCount];
    const platform::PdhCounter threads = FCounters[pcTSSessionThreadCount];
    if (cpu == 0 && workingSet == 0 && handles == 0 && threads == 0)
        return;
    // With false every named session takes part, so the console is matched as well as the remote
    // ones.
    const TSessionInstances instances(sessions, false, FInstanceNames, FInstanceBuffer, FSessionBuffer, FSlotBuffer);
    FResolvedNames.clear(); // found for other sessions
    // Stores the value of every item that names a session of this refresh.
    auto apply = [&](platform::PdhCounter counter, auto store)
    {
        if (!ReadSessionItems(counter, instances))
            return;
        for (size_t i = 0; i < FItems.size(); ++i)
            if (TWTSSessionData* session = FItemSessions[i])
                store(*session, FItems[i].Value.DoubleValue);
    };
    apply(cpu, [](TWTSSessionData& s, double v) { s.CPUUsage = v; });
    // Rounded to a whole number first and then held at 0 or above, as the field is unsigned. A
    // value exactly halfway goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    apply(workingSet,
          [](TWTSSessionData& s, double v) { s.MemoryUsage = uint64_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    apply(handles,
          [](TWTSSessionData& s, double v) { s.HandleCount = uint32_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    apply(threads,
          [](TWTSSessionData& s, double v) { s.ThreadCount = uint32_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    // Runs after the working sets were stored and covers sessions without an item too, so the
    // percentage fits the memory value of each. A session with 512 MB on a server with 16 GB gets
    // 3.125 %.
    for (auto& [id, s] : sessions)
        s.MemoryUsagePercent = PercentOf(s.MemoryUsage, memoryTotal);
}
