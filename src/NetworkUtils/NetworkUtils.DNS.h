// Host names to IPv4 addresses and addresses to host names through the system's resolver, with the
// process-wide DNS cache in front. Names the probe responder owns (the simulated farm) resolve to its
// addresses. None of these functions throws: an empty text means "no answer", and it is never cached.
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The first IPv4 address of the name as dotted text, or empty.
QString ResolveHostToIPv4(const QString& hostName);
// The same through the process-wide cache.
QString ResolveHostToIPv4Cached(const QString& hostName);
// The cached forward look-up that waits at most the time-out: the system's resolver has no time-out
// of its own, so a probe with a deadline resolves through this.
QString ResolveHostToIPv4WithTimeout(const QString& hostName, int32_t milliseconds);
// The host name of an IPv4 or IPv6 address (an IPv6 zone suffix is ignored), or empty; a name that is not
// a valid host name counts as no answer.
QString ReverseLookup(const QString& address);
QString ReverseLookupCached(const QString& address);
// The cached reverse look-up that waits at most the time-out; an abandoned look-up runs on in the
// background and its answer is dropped.
QString ReverseLookupWithTimeout(const QString& address, int32_t milliseconds);

// One look-up on a thread of its own, uncached. The caller waits as long as it likes; a look-up it stops
// waiting for finishes on its own and frees itself, so the caller may return at once.
class TDNSResolveThread
{
public:
    TDNSResolveThread(const QString& ipAddress, bool forward); // starts at once
    ~TDNSResolveThread();
    TDNSResolveThread(const TDNSResolveThread&) = delete;
    TDNSResolveThread& operator=(const TDNSResolveThread&) = delete;

    // True when the look-up ended within the time.
    bool WaitFor(int32_t milliseconds);
    // The answer once WaitFor returned true; empty before.
    QString Result() const;

private:
    struct TState
    {
        std::mutex Lock;
        std::condition_variable Finished;
        bool Done = false;
        QString Result;
    };

    std::shared_ptr<TState> FState;
};
