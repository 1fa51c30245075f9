// The process-wide picture of the local machine: its names, the logged-on user, its IPv4 addresses
// and subnets. It is read on first use and read again after every address change, which a monitor
// thread learns from the system. All functions are thread-safe and never throw.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One IPv4 address of one adapter.
struct TNetworkInterface
{
    QString IP;
    QString Mask;
    uint32_t Network = 0;  // ParseIPv4Loose(IP) AND ParseIPv4Loose(Mask), host order
    uint32_t MaskBits = 0; // the mask itself as a host-order number, not a prefix length
    QString AdapterName;   // the adapter the address belongs to
};

struct TLocalHostInfo
{
    QString ComputerName; // the short, NetBIOS-style name (at most 15 characters, else empty)
    QString DnsHostName;
    QString DnsFullyQualifiedName;
    QString DnsDomain;
    QString UserName;
    QStringList IPAddresses;             // every adapter address but "" and "0.0.0.0", in adapter order
    QList<TNetworkInterface> Interfaces; // one per element of IPAddresses
    bool Initialized = false;            // false until read and again after every address change
};

TLocalHostInfo GetLocalHostInfo();
QString GetLocalComputerName();
QString GetLocalUserName();
// The text is one of this machine's adapter addresses, "127.0.0.1" or "::1" (letter case ignored).
bool IsLocalAddress(const QString& text);
// The IPv4 text lies in the subnet of one of the adapters; answers are cached until the next address change.
bool IsInLocalSubnet(const QString& text);
// The name designates this machine: empty, ".", "localhost", a local address or one of its names
// (a leading "\\" is ignored).
bool IsLocalHost(const QString& text);
// Marks the picture stale; the next reader reads the machine again.
void InvalidateLocalHostInfo();

// What the machine reports, replaceable so that tests can describe a machine of their own.
struct TLocalHostNames
{
    QString ComputerName;
    QString DnsHostName;
    QString DnsFullyQualifiedName;
    QString DnsDomain;
    QString UserName;
};

struct TAdapterAddress
{
    QString IP;
    QString Mask;
    QString AdapterName = {};
};

class ILocalHostSource
{
public:
    virtual ~ILocalHostSource() = default;
    virtual TLocalHostNames ReadNames() = 0;
    // The IPv4 addresses of the adapters (loopback excluded), in adapter order.
    virtual QList<TAdapterAddress> ReadAdapterAddresses() = 0;
};

// Installs a source (nullptr: the system's) and marks the picture stale. Returns the previous source.
std::shared_ptr<ILocalHostSource> SetLocalHostSource(std::shared_ptr<ILocalHostSource> source);

// Where the monitor learns of address changes.
class INetworkChangeSource
{
public:
    enum class TWaitResult
    {
        wrChanged, // an address of the machine changed
        wrStopped, // Interrupt was called
        wrFailed   // the system refused to report changes; the monitor tries again later
    };

    virtual ~INetworkChangeSource() = default;
    // Blocks until one of the results above.
    virtual TWaitResult WaitForChange() = 0;
    // Makes the running and every later WaitForChange answer wrStopped; callable from any thread.
    virtual void Interrupt() = 0;
};

// Address changes of the kernel's routing socket (IPv4 and IPv6 address groups).
std::unique_ptr<INetworkChangeSource> CreateNetlinkChangeSource();

// A thread that calls OnChange (by default InvalidateLocalHostInfo) for every address change. A source
// that fails is asked again after the retry delay. The destructor stops and joins the thread.
class TNetworkChangeMonitor
{
public:
    explicit TNetworkChangeMonitor(std::unique_ptr<INetworkChangeSource> source,
                                   std::function<void()> onChange = InvalidateLocalHostInfo,
                                   std::chrono::milliseconds retryDelay = std::chrono::milliseconds(5000));
    ~TNetworkChangeMonitor();
    TNetworkChangeMonitor(const TNetworkChangeMonitor&) = delete;
    TNetworkChangeMonitor& operator=(const TNetworkChangeMonitor&) = delete;

    void SignalStop();

private:
    void Execute();

    std::unique_ptr<INetworkChangeSource> FSource;
    std::function<void()> FOnChange;
    std::chrono::milliseconds FRetryDelay;
    std::mutex FStopLock;
    std::condition_variable FStopEvent;
    bool FStopped = false;
    std::thread FThread;
};

// The one process-wide monitor on the system's change source. The first reader of the local-host
// picture starts it; program end stops it, and once the program's services have ended nothing starts it
// again.
void StartNetworkChangeMonitor();
void StopNetworkChangeMonitor();
bool IsNetworkChangeMonitorRunning();
