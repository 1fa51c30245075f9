/*
 * Answers questions about the local machine from one process-wide snapshot of names and adapter
 * addresses. The snapshot is read on first use and again after an invalidation, since readers call
 * RefreshIfNeeded under Lock before they look at it. Refresh also starts a monitor, whose thread
 * waits on a netlink socket for address changes and runs a callback on each. A source that fails
 * is retried after a delay, and stopping wakes the thread wherever it sleeps and joins it. The
 * source of names and addresses can be replaced, which discards the snapshot.
 */
#include "NetworkUtils.LocalHost.h"

#include "Common.Services.h"
#include "Common.StrUtils.h"

#include "Common.AsciiText.h"
#include "NetworkUtils.Winsock.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace NetworkUtilsLocalHost
{
// Longest name the NetBIOS-style computer name may have.
constexpr qsizetype MaxComputerNameLength = 15;

// Takes the first "domain" line that has a value; "search" lines are not considered. Empty when
// the file cannot be opened or has no such line.
QString DomainOfResolverConfiguration()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd())
    {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == QStringLiteral("domain"))
            return words[1];
    }
    return {};
}

class TSystemLocalHostSource : public ILocalHostSource
{
public:
    TLocalHostNames ReadNames() override
    {
        TLocalHostNames names;
        utsname system{};
        if (uname(&system) == 0)
        {
            const QString node = QString::fromUtf8(system.nodename);
            // The node name may carry its domain: "pc1.example.org" gives host "pc1" and domain
            // "example.org". Only a name without a dot falls back to the resolver's configuration.
            const qsizetype dot = node.indexOf(u'.');
            names.DnsHostName = dot < 0 ? node : node.left(dot);
            names.DnsDomain = dot < 0 ? DomainOfResolverConfiguration() : node.mid(dot + 1);
            names.DnsFullyQualifiedName =
                names.DnsDomain.isEmpty() ? names.DnsHostName : names.DnsHostName + u'.' + names.DnsDomain;
            // Like a NetBIOS name: upper case, and no name at all when the host name does not fit.
            if (names.DnsHostName.size() <= MaxComputerNameLength)
                names.ComputerName = UpperAscii(names.DnsHostName);
        }
        names.UserName = ReadUserName();
        return names;
    }

    QList<TAdapterAddress> ReadAdapterAddresses() override
    {
        QList<TAdapterAddress> result;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return result;
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            // ifa_addr may be null for an interface without an address, so it is tested before the
            // family is read. Loopback is left out here; Refresh adds the loopback addresses
            // itself.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
                continue;
            TAdapterAddress address;
            address.IP = AddressText(entry->ifa_addr);
            address.Mask = entry->ifa_netmask ? AddressText(entry->ifa_netmask) : QStringLiteral("0.0.0.0");
            address.AdapterName = QString::fromLocal8Bit(entry->ifa_name);
            result.append(address);
        }
        freeifaddrs(list);
        return result;
    }

private:
    static QString AddressText(const sockaddr* address)
    {
        char text[INET_ADDRSTRLEN] = {};
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)))
            return {};
        return QString::fromLatin1(text);
    }

    static QString ReadUserName()
    {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system states no limit, hence the fallback size.
        std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // An unknown user is not an error code: the call returns 0 and leaves found null. The name
        // points into buffer, so it must be copied before the buffer goes.
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return {};
        return QString::fromUtf8(found->pw_name);
    }
};

// The process-wide state, all under Lock. Never destroyed: a probe or the monitor's thread still running
// while the process exits may read it.
struct TState
{
    TLocalHostInfo Info;
    // Lower-case texts of the adapter addresses plus the two loopback addresses; rebuilt by
    // Refresh.
    QSet<QString> LocalAddresses;
    // Answers of IsInLocalSubnet by lower-case text, negative ones included. They hold only for
    // the current interfaces, so they are cleared whenever the snapshot is invalidated or rebuilt.
    QHash<QString, bool> SubnetCache;
    // Null until the first refresh or SetLocalHostSource; Refresh then fills in the system source.
    std::shared_ptr<ILocalHostSource> Source;
    std::unique_ptr<TNetworkChangeMonitor> Monitor; // under MonitorLock
};
// Guards the whole state except Monitor.
std::mutex Lock;
// Separate from Lock because Refresh starts the monitor while Lock is held. The order is therefore
// Lock, then MonitorLock; taking Lock while holding MonitorLock could deadlock.
std::mutex MonitorLock;

TState& State()
{
    static auto* const state = new TState();
    return *state;
}

// The caller holds Lock. The new snapshot is built aside and assigned whole, then the address set
// and the subnet answers that derive from the old one are replaced.
void Refresh()
{
    StartNetworkChangeMonitor(); // before reading, so that no change after the read goes unseen
    if (!State().Source)
        State().Source = std::make_shared<TSystemLocalHostSource>();
    const TLocalHostNames names = State().Source->ReadNames();
    const QList<TAdapterAddress> adapters = State().Source->ReadAdapterAddresses();

    TLocalHostInfo fresh;
    fresh.ComputerName = names.ComputerName;
    fresh.DnsHostName = names.DnsHostName;
    fresh.DnsFullyQualifiedName = names.DnsFullyQualifiedName;
    fresh.DnsDomain = names.DnsDomain;
    fresh.UserName = names.UserName;
    for (const TAdapterAddress& adapter : adapters)
    {
        // An adapter without a usable address would otherwise count as local and add a meaningless
        // subnet.
        if (adapter.IP.isEmpty() || adapter.IP == QStringLiteral("0.0.0.0"))
            continue;
        TNetworkInterface item;
        item.IP = adapter.IP;
        item.Mask = adapter.Mask;
        item.MaskBits = ParseIPv4Loose(adapter.Mask);
        item.Network = ParseIPv4Loose(adapter.IP) & item.MaskBits;
        item.AdapterName = adapter.AdapterName;
        fresh.IPAddresses.append(adapter.IP);
        fresh.Interfaces.append(item);
    }
    fresh.Initialized = true;
    State().Info = fresh;

    State().LocalAddresses.clear();
    for (const QString& address : std::as_const(State().Info.IPAddresses))
        State().LocalAddresses.insert(LowerAscii(address));
    State().LocalAddresses.insert(QStringLiteral("127.0.0.1"));
    State().LocalAddresses.insert(QStringLiteral("::1"));
    State().SubnetCache.clear();
}

void RefreshIfNeeded()
{
    if (!State().Info.Initialized)
        Refresh();
}

// Waits for address changes on a netlink socket and for a stop request on an eventfd, both in one
// poll. The socket is opened on the first wait and stays open between waits, so changes that
// arrive while the caller handles the previous one queue up for the next call. After a failure it
// is closed, and the next wait opens a new one.
class TNetlinkChangeSource : public INetworkChangeSource
{
public:
    TNetlinkChangeSource() : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~TNetlinkChangeSource() override
    {
        CloseSocket();
        if (FWake >= 0)
            close(FWake);
    }

    TWaitResult WaitForChange() override
    {
        for (;;)
        {
            // Interruption is permanent: the flag is not reset and the eventfd is not read, so
            // later waits also return wrStopped.
            if (FInterrupted.load())
                return TWaitResult::wrStopped;
            if (FWake < 0 || (FSocket < 0 && !OpenSocket()))
                return TWaitResult::wrFailed;
            pollfd waits[2] = {{FSocket, POLLIN, 0}, {FWake, POLLIN, 0}};
            // No time-out: the thread sleeps until a message, an error or Interrupt. A signal
            // merely restarts the loop.
            if (poll(waits, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                CloseSocket();
                return TWaitResult::wrFailed;
            }
            // Tested before the socket, so a stop request wins over a change that is pending at
            // the same moment.
            if (waits[1].revents)
                return TWaitResult::wrStopped;
            if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            {
                CloseSocket();
                return TWaitResult::wrFailed;
            }
            // When the drained messages hold no address change, the loop goes back to sleep
            // instead of reporting one.
            if ((waits[0].revents & POLLIN) && DrainMessages())
                return TWaitResult::wrChanged;
        }
    }

    // Called from another thread. The flag catches a wait that has not begun yet, the write wakes
    // one already asleep in poll. Neither touches FSocket, which belongs to the waiting thread.
    void Interrupt() override
    {
        FInterrupted.store(true);
        if (FWake >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(FWake, &one, sizeof(one));
        }
    }

private:
    bool OpenSocket()
    {
        // Non-blocking, because DrainMessages reads until EAGAIN and would otherwise hang on the
        // empty queue, out of reach of Interrupt.
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd < 0)
            return false;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // Subscribes to the kernel's notices of added and removed IPv4 and IPv6 addresses.
        local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        {
            close(fd);
            return false;
        }
        FSocket = fd;
        return true;
    }

    void CloseSocket()
    {
        if (FSocket >= 0)
            close(FSocket);
        // -1 makes the next WaitForChange open a new socket and keeps a second call from closing
        // the descriptor twice.
        FSocket = -1;
    }

    // Reads every queued message; true when one of them added or removed an address. A lost message
    // (the socket's buffer overran) may have been one, so it counts as a change too.
    bool DrainMessages()
    {
        bool changed = false;
        // Aligned because the bytes are read in place as nlmsghdr.
        alignas(nlmsghdr) char buffer[8192];
        for (;;)
        {
            sockaddr_nl sender{};
            socklen_t senderSize = sizeof(sender);
            const ssize_t size =
                recvfrom(FSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
            if (size < 0)
            {
                if (errno == ENOBUFS)
                {
                    changed = true;
                    // The overrun is reported once; messages still queued behind it are read as
                    // usual.
                    continue;
                }
                return changed; // EAGAIN: nothing more queued
            }
            if (size == 0)
                return changed;
            if (sender.nl_pid != 0)
                continue; // only the kernel reports address changes
            int remaining = int(size);
            // One datagram may carry several messages; NLMSG_NEXT steps by the aligned length and
            // lowers the rest by as much.
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); HeaderFits(header, remaining);
                 header = NLMSG_NEXT(header, remaining))
            {
                if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR)
                    changed = true;
            }
        }
    }

    // NLMSG_OK, with the message's unsigned length compared to the signed rest in one type (the macro
    // mixes them). The rest stays signed: NLMSG_NEXT may take it below zero past an unaligned last message.
    static bool HeaderFits(const nlmsghdr* header, int remaining)
    {
        // The first test also protects the cast in the last one. If 18 bytes remain and the
        // message is 18 long, NLMSG_NEXT subtracts the aligned 20 and leaves -2, which as unsigned
        // would look like a huge rest.
        return remaining >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
               header->nlmsg_len <= uint32_t(remaining);
    }

    int FSocket = -1;
    int FWake;
    std::atomic<bool> FInterrupted{false};
};
} // namespace NetworkUtilsLocalHost

// Returns a copy, so the caller's picture stays consistent after the lock is released, even if a
// refresh follows.
TLocalHostInfo GetLocalHostInfo()
{
    std::lock_guard guard(NetworkUtilsLocalHost::Lock);
    NetworkUtilsLocalHost::RefreshIfNeeded();
    return NetworkUtilsLocalHost::State().Info;
}

QString GetLocalComputerName()
{
    return GetLocalHostInfo().ComputerName;
}

QString GetLocalUserName()
{
    return GetLocalHostInfo().UserName;
}

// Compares text, not address values, so only the spelling held in the set matches, apart from
// ASCII case.
bool IsLocalAddress(const QString& text)
{
    std::lock_guard guard(NetworkUtilsLocalHost::Lock);
    NetworkUtilsLocalHost::RefreshIfNeeded();
    return NetworkUtilsLocalHost::State().LocalAddresses.contains(LowerAscii(text));
}

bool IsInLocalSubnet(const QString& text)
{
    const QString key = LowerAscii(text);
    std::lock_guard guard(NetworkUtilsLocalHost::Lock);
    NetworkUtilsLocalHost::RefreshIfNeeded();
    const auto cached = NetworkUtilsLocalHost::State().SubnetCache.constFind(key);
    if (cached != NetworkUtilsLocalHost::State().SubnetCache.constEnd())
        return cached.value();
    const uint32_t value = ParseIPv4Loose(text);
    bool inSubnet = false;
    // 0 stands for "no address" here, so such text is answered with false and that answer is
    // remembered too.
    if (value != 0)
    {
        for (const TNetworkInterface& item : std::as_const(NetworkUtilsLocalHost::State().Info.Interfaces))
        {
            if ((value & item.MaskBits) == item.Network)
            {
                inSubnet = true;
                break;
            }
        }
    }
    NetworkUtilsLocalHost::State().SubnetCache.insert(key, inSubnet);
    return inSubnet;
}

// Decides by text alone, without a name look-up: "\\PC1" is compared as "PC1", and an empty text
// or "." means this machine. Must be called without Lock held, as IsLocalAddress and
// GetLocalHostInfo each take it.
bool IsLocalHost(const QString& text)
{
    QString name = TrimBlanks(text).toString();
    if (name.startsWith(QStringLiteral("\\\\")))
        name.remove(0, 2);
    if (name.isEmpty() || name == QStringLiteral(".") || SameTextAscii(name, u"localhost"))
        return true;
    if (IsLocalAddress(name))
        return true;
    const TLocalHostInfo info = GetLocalHostInfo();
    // An empty ComputerName cannot match, since an empty name has already returned above.
    return SameTextAscii(name, info.ComputerName) ||
           (!info.DnsHostName.isEmpty() && SameTextAscii(name, info.DnsHostName)) ||
           (!info.DnsFullyQualifiedName.isEmpty() && SameTextAscii(name, info.DnsFullyQualifiedName));
}

// Only marks the snapshot stale; the next reader pays for the refresh. The old address set may
// stay, because readers refresh before they use it.
void InvalidateLocalHostInfo()
{
    std::lock_guard guard(NetworkUtilsLocalHost::Lock);
    NetworkUtilsLocalHost::State().Info.Initialized = false;
    NetworkUtilsLocalHost::State().SubnetCache.clear();
}

// Returns the source used so far so that the caller can put it back; it is null if none was set or
// created yet. Passing null makes the next refresh create the system source.
std::shared_ptr<ILocalHostSource> SetLocalHostSource(std::shared_ptr<ILocalHostSource> source)
{
    std::lock_guard guard(NetworkUtilsLocalHost::Lock);
    auto previous = std::move(NetworkUtilsLocalHost::State().Source);
    NetworkUtilsLocalHost::State().Source = std::move(source);
    NetworkUtilsLocalHost::State().Info.Initialized = false;
    NetworkUtilsLocalHost::State().SubnetCache.clear();
    return previous;
}

std::unique_ptr<INetworkChangeSource> CreateNetlinkChangeSource()
{
    return std::make_unique<NetworkUtilsLocalHost::TNetlinkChangeSource>();
}

TNetworkChangeMonitor::TNetworkChangeMonitor(std::unique_ptr<INetworkChangeSource> source,
                                             std::function<void()> onChange, std::chrono::milliseconds retryDelay)
    : FSource(std::move(source)), FOnChange(std::move(onChange)), FRetryDelay(retryDelay)
{
    // Started in the body, when all members are initialised, because Execute uses them at once.
    FThread = std::thread([this] { Execute(); });
}

// Waits for a running callback to end, so the monitor must not be destroyed from its own callback:
// a thread cannot join itself.
TNetworkChangeMonitor::~TNetworkChangeMonitor()
{
    SignalStop();
    if (FThread.joinable())
        FThread.join();
}

// The thread may be asleep in either of two places, so both are woken: the condition variable ends
// a retry delay, Interrupt ends a wait for changes. FStopped is set under the lock so that a retry
// wait about to begin cannot miss it.
void TNetworkChangeMonitor::SignalStop()
{
    {
        std::lock_guard guard(FStopLock);
        FStopped = true;
    }
    FStopEvent.notify_all();
    FSource->Interrupt();
}

void TNetworkChangeMonitor::Execute()
{
    // Linux keeps 15 characters of a thread name.
    pthread_setname_np(pthread_self(), "NetChangeMon");
    for (;;)
    {
        {
            std::lock_guard guard(FStopLock);
            // Catches a stop request that came while the callback was running.
            if (FStopped)
                return;
        }
        switch (FSource->WaitForChange())
        {
        case INetworkChangeSource::TWaitResult::wrChanged:
            // Runs on the monitor's thread with FStopLock released, so SignalStop does not have to
            // wait for it.
            if (FOnChange)
                FOnChange();
            break;
        case INetworkChangeSource::TWaitResult::wrStopped:
            return;
        case INetworkChangeSource::TWaitResult::wrFailed:
        {
            std::unique_lock lock(FStopLock);
            // True means stopped. A time-out gives false, and the loop then tries the source
            // again; the delay keeps a lasting failure from spinning.
            if (FStopEvent.wait_for(lock, FRetryDelay, [this] { return FStopped; }))
                return;
            break;
        }
        }
    }
}

// Does nothing when a monitor exists already, so each Refresh may call it. It runs with Lock held
// in that case and must not take Lock itself.
void StartNetworkChangeMonitor()
{
    std::lock_guard guard(NetworkUtilsLocalHost::MonitorLock);
    // A reader of the local-host picture after program end does not bring the monitor back.
    if (ServicesEnded())
        return;
    if (!NetworkUtilsLocalHost::State().Monitor)
        NetworkUtilsLocalHost::State().Monitor = std::make_unique<TNetworkChangeMonitor>(CreateNetlinkChangeSource());
}

bool IsNetworkChangeMonitorRunning()
{
    std::lock_guard guard(NetworkUtilsLocalHost::MonitorLock);
    // Tells that a monitor object exists, which includes one whose source is failing and being
    // retried.
    return NetworkUtilsLocalHost::State().Monitor != nullptr;
}

void StopNetworkChangeMonitor()
{
    std::unique_ptr<TNetworkChangeMonitor> monitor;
    {
        std::lock_guard guard(NetworkUtilsLocalHost::MonitorLock);
        monitor = std::move(NetworkUtilsLocalHost::State().Monitor);
    }
    // Joining under MonitorLock could deadlock: a Refresh holding Lock would wait for MonitorLock,
    // while a callback that needs Lock would keep the join from ending. Without a monitor this
    // does nothing.
    monitor.reset(); // joins outside the lock
}
