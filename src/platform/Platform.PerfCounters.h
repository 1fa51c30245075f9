// Performance counters facet: remote queries of English counter paths, as the performance data
// helper library serves them. Built like the Remote Desktop Services facet (Platform.Wts.h).
//
// - Every call answers a status and, like every facet call, also leaves it as the thread's last
//   error. A status is classified by its two top bits: both set is an error, only the top bit set a
//   warning, anything else success (IsPdhError, IsPdhWarning).
// - A query collects samples of its counters; a formatted value reads the latest sample. Rate
//   counters (per second, percent of time, queue lengths) need two samples of the same instance:
//   before the second collect they answer PDH_INVALID_DATA with the value status
//   PDH_CSTATUS_INVALID_DATA.
// - A formatted array is read in two calls: without a buffer the call answers PDH_MORE_DATA with
//   the buffer size in bytes and the item count, then the caller reads with a buffer of that size.
//   Each item carries its own value status.
// - While nothing is installed, a fallback answers PDH_NOT_IMPLEMENTED to every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
using PdhStatus = uint32_t;
using PdhQuery = uint64_t;   // 0: no query
using PdhCounter = uint64_t; // 0: no counter

// Statuses the facet answers (the published codes of the library).
constexpr PdhStatus PDH_CSTATUS_VALID_DATA = 0x00000000;
constexpr PdhStatus PDH_CSTATUS_NEW_DATA = 0x00000001;
constexpr PdhStatus PDH_CSTATUS_NO_MACHINE = 0x800007D0;
constexpr PdhStatus PDH_CSTATUS_NO_INSTANCE = 0x800007D1;
constexpr PdhStatus PDH_MORE_DATA = 0x800007D2;
constexpr PdhStatus PDH_NO_DATA = 0x800007D5;
constexpr PdhStatus PDH_CSTATUS_NO_OBJECT = 0xC0000BB8;
constexpr PdhStatus PDH_CSTATUS_NO_COUNTER = 0xC0000BB9;
constexpr PdhStatus PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
constexpr PdhStatus PDH_INVALID_HANDLE = 0xC0000BBC;
constexpr PdhStatus PDH_INVALID_ARGUMENT = 0xC0000BBD;
constexpr PdhStatus PDH_CSTATUS_BAD_COUNTERNAME = 0xC0000BC0;
constexpr PdhStatus PDH_CANNOT_CONNECT_MACHINE = 0xC0000BC3;
constexpr PdhStatus PDH_INVALID_DATA = 0xC0000BC6;
constexpr PdhStatus PDH_NOT_IMPLEMENTED = 0xC0000BD3;
constexpr PdhStatus PDH_ACCESS_DENIED = 0xC0000BDB;
constexpr PdhStatus PDH_NO_COUNTERS = 0xC0000BDF;

inline bool IsPdhError(PdhStatus status)
{
    return (status & 0xC0000000u) == 0xC0000000u;
}

inline bool IsPdhWarning(PdhStatus status)
{
    return (status & 0xC0000000u) == 0x80000000u;
}

inline bool IsPdhSuccess(PdhStatus status)
{
    return !IsPdhError(status) && !IsPdhWarning(status);
}

// Formats of a formatted value.
constexpr uint32_t PDH_FMT_LONG = 0x00000100;
constexpr uint32_t PDH_FMT_DOUBLE = 0x00000200;
constexpr uint32_t PDH_FMT_LARGE = 0x00000400;

struct PdhFormattedValue
{
    PdhStatus CStatus = PDH_CSTATUS_INVALID_DATA; // the value's own status
    int32_t LongValue = 0;                        // PDH_FMT_LONG
    double DoubleValue = 0;                       // PDH_FMT_DOUBLE
    int64_t LargeValue = 0;                       // PDH_FMT_LARGE
};

struct PdhFormattedItem
{
    std::u16string InstanceName;
    PdhFormattedValue Value;
};

// Bytes one array item takes in the library's buffer besides its name (name: UTF-16 with a
// terminating zero); the size an array read asks for.
constexpr uint32_t PdhArrayItemBytes = 24;

class IPerfCounters
{
public:
    virtual ~IPerfCounters() = default;

    // Connects the library to a machine ("\\name") ahead of adding its counters.
    virtual PdhStatus ConnectMachine(const std::u16string& machine) = 0;
    // Opens a real-time query.
    virtual PdhStatus OpenQuery(PdhQuery& query) = 0;
    // Adds a counter by its English path ("\\machine\Object(Instance)\Counter"; "(*)" for every
    // instance). On failure counter is 0.
    virtual PdhStatus AddEnglishCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter) = 0;
    // The same with a path in the machine's own language.
    virtual PdhStatus AddCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter) = 0;
    virtual PdhStatus RemoveCounter(PdhCounter counter) = 0;
    // Takes one sample of every counter of the query.
    virtual PdhStatus CollectQueryData(PdhQuery query) = 0;
    virtual PdhStatus GetFormattedCounterValue(PdhCounter counter, uint32_t format, PdhFormattedValue& value) = 0;
    // items nullptr, or a bufferSize below what the items need: PDH_MORE_DATA with bufferSize and
    // itemCount set. Otherwise the items of the latest sample (an empty sample answers success with
    // size and count 0).
    virtual PdhStatus GetFormattedCounterArray(PdhCounter counter, uint32_t format, uint32_t& bufferSize,
                                               uint32_t& itemCount, std::vector<PdhFormattedItem>* items) = 0;
    // Closes the query with its counters.
    virtual PdhStatus CloseQuery(PdhQuery query) = 0;
};

std::shared_ptr<IPerfCounters> PerfCounters();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IPerfCounters> SetPerfCounters(std::shared_ptr<IPerfCounters> counters);
} // namespace platform
