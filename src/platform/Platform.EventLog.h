// Event-log facet: sessions to a computer's event log, queries of a channel in the XPath subset the
// readers use, batched reads of the matching events, and rendering of values or the whole XML of one
// event. Shaped like the Windows Event Log API (open session, query, next, render context, render).
//
// - Calls answer true or false and leave the thread's last error (Platform.Errors.h); a finished read
//   answers false with ERROR_NO_MORE_ITEMS.
// - Handles are shared_ptr objects; dropping one closes it. A result set and its events stay usable
//   after the session handle is dropped.
// - A null session reads the event log of the machine the program runs on.
// - While nothing is installed, a fallback answers ERROR_NOT_SUPPORTED.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
constexpr uint32_t ERROR_EVT_INVALID_CHANNEL_PATH = 15000;
constexpr uint32_t ERROR_EVT_INVALID_QUERY = 15001;
constexpr uint32_t ERROR_EVT_CHANNEL_NOT_FOUND = 15007;

// Query flags.
constexpr uint32_t EvtQueryChannelPath = 0x1;
constexpr uint32_t EvtQueryReverseDirection = 0x200;
// A wait without end (Next).
constexpr uint32_t EvtInfinite = 0xFFFFFFFF;

// The channels the readers and the farm know.
inline constexpr char16_t EvtChannelLocalSessionManager[] =
    u"Microsoft-Windows-TerminalServices-LocalSessionManager/Operational";
inline constexpr char16_t EvtChannelSecurity[] = u"Security";
inline constexpr char16_t EvtChannelSystem[] = u"System";

// The type tag of a rendered value, numbered as the event log numbers them.
enum class EvtVariantType : uint32_t
{
    Null = 0,
    String = 1,
    AnsiString = 2,
    SByte = 3,
    Byte = 4,
    Int16 = 5,
    UInt16 = 6,
    Int32 = 7,
    UInt32 = 8,
    Int64 = 9,
    UInt64 = 10,
    Single = 11,
    Double = 12,
    Boolean = 13,
    Binary = 14,
    Guid = 15,
    SizeT = 16,
    FileTime = 17,
    SysTime = 18,
    Sid = 19,
    HexInt32 = 20,
    HexInt64 = 21
};

// One rendered value: integers (signed ones as two's complement), FILETIMEs and booleans in Bits,
// texts in Text. A value path the event does not have renders as Null.
struct EvtVariant
{
    EvtVariantType Type = EvtVariantType::Null;
    uint64_t Bits = 0;
    std::u16string Text;

    static EvtVariant Null() { return {}; }
    static EvtVariant String(std::u16string text) { return {EvtVariantType::String, 0, std::move(text)}; }
    static EvtVariant Number(EvtVariantType type, uint64_t bits) { return {type, bits, {}}; }
};

// One event of a result set.
class IEvtEvent
{
public:
    virtual ~IEvtEvent() = default;
};
using EvtEventHandle = std::shared_ptr<IEvtEvent>;

class IEvtSession
{
public:
    virtual ~IEvtSession() = default;
};

// The value paths one render extracts ("Event/System/EventID", "Event/EventData/Data[@Name='Status']").
class IEvtRenderContext
{
public:
    virtual ~IEvtRenderContext() = default;
};

class IEvtResultSet
{
public:
    virtual ~IEvtResultSet() = default;
    // Up to count further events; false with ERROR_NO_MORE_ITEMS when there are none, with
    // ERROR_TIMEOUT when the computer has not answered within timeoutMs (EvtInfinite: no limit).
    virtual bool Next(uint32_t count, std::vector<EvtEventHandle>& events, uint32_t timeoutMs) = 0;
};

class IEventLog
{
public:
    virtual ~IEventLog() = default;
    // A session to a remote computer's event log; fails (RPC_S_SERVER_UNAVAILABLE, ...) when the
    // computer cannot be reached.
    virtual bool OpenSession(const std::u16string& server, std::shared_ptr<IEvtSession>& session) = 0;
    // The events of a channel that match an XPath query ("*" or "*[System[...]]"); flags are
    // EvtQueryChannelPath, optionally with EvtQueryReverseDirection (newest first).
    virtual bool Query(const std::shared_ptr<IEvtSession>& session, const std::u16string& channelPath,
                       const std::u16string& query, uint32_t flags, std::shared_ptr<IEvtResultSet>& results) = 0;
    virtual bool CreateRenderContext(const std::vector<std::u16string>& valuePaths,
                                     std::shared_ptr<IEvtRenderContext>& context) = 0;
    // One value per path of the context, in path order.
    virtual bool RenderValues(const std::shared_ptr<IEvtRenderContext>& context, const EvtEventHandle& event,
                              std::vector<EvtVariant>& values) = 0;
    // The event as the XML document the log keeps.
    virtual bool RenderXml(const EvtEventHandle& event, std::u16string& xml) = 0;
};

std::shared_ptr<IEventLog> EventLogApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IEventLog> SetEventLogApi(std::shared_ptr<IEventLog> api);
} // namespace platform
