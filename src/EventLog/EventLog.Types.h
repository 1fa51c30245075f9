// The records an event-log read produces, the lists that own them, the parameters of one query, and
// the conversion of an event's UTC file time to local time.
#pragma once

#include "Common.DateTime.h"
#include "Platform.EventLog.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A FILETIME: 100-ns ticks since 1601-01-01 UTC in two 32-bit halves, low first.
struct TFileTime
{
    uint32_t LowDateTime = 0;
    uint32_t HighDateTime = 0;

    uint64_t Value() const { return (uint64_t(HighDateTime) << 32) | LowDateTime; }
    static TFileTime FromValue(uint64_t value) { return {uint32_t(value & 0xFFFFFFFFu), uint32_t(value >> 32)}; }
};

// The fields both kinds of event share, in the order the readers fill them, so that code showing an
// event's id, time, user and address handles both alike.
struct TEventDataBase
{
    uint16_t EventID = 0;
    uint8_t Level = 0;
    TFileTime TimeCreated;
    int64_t EventRecordID = 0;
    QString Computer;
    QString User;
    uint32_t SessionID = 0; // user activities only
    QString Address;

    virtual ~TEventDataBase() = default;
    virtual void Clear();
    bool IsValid() const { return EventID != 0 && EventRecordID > 0; }
    TDateTime GetTimeCreatedAsDateTime() const;
    virtual QString ToString() const = 0;
};

// A Remote Desktop session event (logon, logoff, disconnect, reconnect).
struct TEventDataUserActivity : TEventDataBase
{
    QString ToString() const override;
};

// A failed logon of the security log.
struct TEventDataFailedLogon : TEventDataBase
{
    uint32_t Status = 0;
    uint32_t SubStatus = 0;

    void Clear() override;
    QString ToString() const override;
    // The reason of SubStatus when it is set, else of Status.
    QString GetErrorDescription() const;
};

enum class TEventLogType
{
    eltUserActivities,
    eltFailedLogons
};

struct TEventLogQueryParams
{
    QString ServerName; // empty: this computer
    QString UserName;   // user filter; empty: all users
    QString ChannelPath;
    QString ProviderName;
    QString QueryAll;              // no time condition
    QString QueryTimeRange;        // two %d: oldest and youngest age in ms
    QString QueryTimeRangeFromNow; // one %d: oldest age in ms
    uint32_t TimeRangeBegin = 0;   // seconds before now
    uint32_t TimeRangeEnd = 0;     // seconds before now; 0: up to now

    void Clear() { *this = TEventLogQueryParams(); }
    bool IsValid() const { return !ChannelPath.isEmpty() && !QueryAll.isEmpty(); }
    bool HasTimeRange() const { return TimeRangeBegin != TimeRangeEnd; }
    QString ToString() const;
};

// The records of one read, in the order they were added. The base list only refers to records; the
// typed lists own theirs and free them on Clear and when they go.
class TEventDataList
{
public:
    TEventDataList() = default;
    virtual ~TEventDataList() = default;
    TEventDataList(const TEventDataList&) = delete;
    TEventDataList& operator=(const TEventDataList&) = delete;

    // A null record is ignored. A typed list takes ownership.
    void Add(TEventDataBase* AItem);
    void Add(std::unique_ptr<TEventDataBase> AItem) { Add(AItem.release()); }
    virtual void Clear() { FItems.clear(); }
    int32_t Count() const { return int32_t(FItems.size()); }
    // Raises EArgumentOutOfRangeException outside 0..Count-1.
    TEventDataBase* GetItem(int32_t Index) const;

protected:
    void FreeItems();
    std::vector<TEventDataBase*> FItems;
};

class TUserActivityDataList : public TEventDataList
{
public:
    ~TUserActivityDataList() override { FreeItems(); }
    void Clear() override { FreeItems(); }
    TEventDataUserActivity* GetTypedItem(int32_t Index) const;
};

class TFailedLogonDataList : public TEventDataList
{
public:
    ~TFailedLogonDataList() override { FreeItems(); }
    void Clear() override { FreeItems(); }
    TEventDataFailedLogon* GetTypedItem(int32_t Index) const;
};

// The local date-time of an event, converted with the time-zone rules in force at the event's time
// (not the offset of today). A zero file time gives 0; one that does not convert is logged and gives
// the current local time.
TDateTime FileTimeToDateTimeLocal(const TFileTime& fileTime);

// Reading rendered values whatever their type: Null gives 0 or an empty text, texts are parsed
// (decimal, or hexadecimal after "0x"), numbers are read; a value that does not fit the width, or a
// type that is no number, gives 0.
uint64_t EventValueToUInt(const platform::EvtVariant& value, int bits);
int64_t EventValueToInt64(const platform::EvtVariant& value);
QString EventValueToText(const platform::EvtVariant& value);
