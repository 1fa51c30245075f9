// Reads the events of one channel of a computer's event log, newest first, within a time window and
// optionally for one user, into the records of EventLog.Types. Two readers: the Remote Desktop session
// events of the local session manager and the failed logons of the security log.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Exception.h"
#include "EventLog.Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

KORVANE_DECLARE_EXCEPTION(EEventLogReaderNotInitialized, Exception)
KORVANE_DECLARE_EXCEPTION(EEventLogSessionError, Exception)
KORVANE_DECLARE_EXCEPTION(EEventLogQueryError, Exception)
KORVANE_DECLARE_EXCEPTION(EEventLogRenderError, Exception)

class TEventLogReader
{
public:
    // Events fetched per batch, and the number of records after which a read stops (tested after
    // each batch, so a read keeps at most this many plus one batch).
    static constexpr uint32_t BatchSize = 100;
    static constexpr int32_t EventLimit = 10000;
    // How long one batch may take before a computer that stopped answering counts as gone.
    static constexpr uint32_t DefaultBatchTimeoutMs = 30000;

    virtual ~TEventLogReader() = default;
    TEventLogReader(const TEventLogReader&) = delete;
    TEventLogReader& operator=(const TEventLogReader&) = delete;

    // Appends the accepted events to AResults, newest first. Raises one of the EEventLog... exceptions
    // on a failure; the records appended before it stay. AToken may be null.
    void LoadEvents(TEventDataList& AResults, const std::shared_ptr<ICancellationToken>& AToken);

    const TEventLogQueryParams& Params() const { return FParams; }
    TEventLogType EventType() const { return FEventType; }
    // The query for the time window: none when begin equals end, a lower bound only when end is 0.
    QString BuildQueryText() const;
    // The user filter of the parameters applied to one user name.
    bool MatchesUser(const QString& AUser) const;
    // The text after the first backslash; a text without one unchanged.
    static QString StripDomain(const QString& AName);
    void SetBatchTimeoutMs(uint32_t timeoutMs) { FBatchTimeoutMs = timeoutMs; }

protected:
    TEventLogReader() = default;
    // A new record from one event's values (one per value path, in path order), or null when the
    // event is not wanted.
    virtual std::unique_ptr<TEventDataBase> CreateRecord(const std::vector<platform::EvtVariant>& values);
    virtual bool AcceptRecord(const TEventDataBase& record);
    void SetParams(const TEventLogQueryParams& params, TEventLogType eventType);
    void SetValuePaths(const std::vector<std::u16string>* paths) { FValuePaths = paths; }

private:
    void CheckInitialized() const;
    std::shared_ptr<platform::IEvtSession> OpenSession(platform::IEventLog& api) const;
    std::shared_ptr<platform::IEvtResultSet> ExecuteQuery(platform::IEventLog& api,
                                                          const std::shared_ptr<platform::IEvtSession>& session) const;
    bool NextEvents(platform::IEvtResultSet& results, std::vector<platform::EvtEventHandle>& events) const;
    std::unique_ptr<TEventDataBase> RenderEvent(platform::IEventLog& api, const platform::EvtEventHandle& event);
    void CompileUserFilter();

    TEventLogQueryParams FParams;
    TEventLogType FEventType = TEventLogType::eltUserActivities;
    const std::vector<std::u16string>* FValuePaths = nullptr;
    uint32_t FBatchTimeoutMs = DefaultBatchTimeoutMs;
    // The user filter, folded once: a mask ("*", "?") or a name.
    bool FFilterIsMask = false;
    QString FFoldedFilter;
    QString FFoldedFilterStripped;
    bool FFilterHasDomain = false;
};

// Builds a reader for a server, a user filter and a window (seconds before now).
using TEventLogReaderClass = std::unique_ptr<TEventLogReader> (*)(const QString& AServerName, const QString& AUserName,
                                                                  uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd);

class TUserActivitiesReader : public TEventLogReader
{
public:
    TUserActivitiesReader(const QString& AServerName, const QString& AUserName, uint32_t ATimeRangeBegin,
                          uint32_t ATimeRangeEnd);
    static std::unique_ptr<TEventLogReader> Create(const QString& AServerName, const QString& AUserName,
                                                   uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd);

protected:
    std::unique_ptr<TEventDataBase> CreateRecord(const std::vector<platform::EvtVariant>& values) override;
    bool AcceptRecord(const TEventDataBase& record) override;
};

class TFailedLogonsReader : public TEventLogReader
{
public:
    TFailedLogonsReader(const QString& AServerName, const QString& AUserName, uint32_t ATimeRangeBegin,
                        uint32_t ATimeRangeEnd);
    static std::unique_ptr<TEventLogReader> Create(const QString& AServerName, const QString& AUserName,
                                                   uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd);

protected:
    std::unique_ptr<TEventDataBase> CreateRecord(const std::vector<platform::EvtVariant>& values) override;
    bool AcceptRecord(const TEventDataBase& record) override;
};

// A file-name mask ("*" any run, "?" one character) against a text, both already case-folded.
bool MatchesFoldedMask(QStringView mask, QStringView text);
