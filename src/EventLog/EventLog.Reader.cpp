/*
 * Reads events from a Windows event log channel, local or remote, and turns them into typed
 * records. A derived reader sets its query texts and value paths in its constructor; LoadEvents
 * then opens the session, runs the query and renders the events batch by batch. The log service
 * filters by event id and time, while the user filter is applied here to each finished record.
 * Failures of the log API are raised as exceptions with the system's error text.
 */
#include "EventLog.Reader.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.OSError.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"

namespace EventLogReader
{
const QString LogCategory = QStringLiteral("EventLog");

// The order is a contract: rendered values come back by position, and CreateRecord reads them by
// index. The first five must match ReadSystemValues, and a new path belongs at the end.
const std::vector<std::u16string> UserActivityPaths = {u"Event/System/EventID",
                                                       u"Event/System/Level",
                                                       u"Event/System/TimeCreated/@SystemTime",
                                                       u"Event/System/EventRecordID",
                                                       u"Event/System/Computer",
                                                       u"Event/UserData/EventXML/User",
                                                       u"Event/UserData/EventXML/SessionID",
                                                       u"Event/UserData/EventXML/Address"};

// Positions 0 to 4 are the shared system values; 5 and 6 are joined into the user name, 7 is the
// address, and 8 and 9 are the two status codes.
const std::vector<std::u16string> FailedLogonPaths = {u"Event/System/EventID",
                                                      u"Event/System/Level",
                                                      u"Event/System/TimeCreated/@SystemTime",
                                                      u"Event/System/EventRecordID",
                                                      u"Event/System/Computer",
                                                      u"Event/EventData/Data[@Name='TargetDomainName']",
                                                      u"Event/EventData/Data[@Name='TargetUserName']",
                                                      u"Event/EventData/Data[@Name='IpAddress']",
                                                      u"Event/EventData/Data[@Name='Status']",
                                                      u"Event/EventData/Data[@Name='SubStatus']"};

QString ErrorText(uint32_t code)
{
    return SystemErrorText(code);
}

QString Translated(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

QString FoldedCase(const QString& text)
{
    return text.toCaseFolded();
}

// The values every record reads the same way: paths 0..4.
void ReadSystemValues(const std::vector<platform::EvtVariant>& values, TEventDataBase& record)
{
    // The bit count passed along matches the width of the field, here and in the next line.
    record.EventID = uint16_t(EventValueToUInt(values[0], 16));
    record.Level = uint8_t(EventValueToUInt(values[1], 8));
    record.TimeCreated = TFileTime::FromValue(EventValueToUInt(values[2], 64));
    record.EventRecordID = EventValueToInt64(values[3]);
    record.Computer = EventValueToText(values[4]);
}
} // namespace EventLogReader

using namespace EventLogReader;

// Matches "*" and "?" without recursion by going back to the last star when a later character
// fails. With mask "*ab" and text "aab", the second "a" fails against "b", so the star takes one
// character and the rest matches. The caller must fold the case of both texts first.
bool MatchesFoldedMask(QStringView mask, QStringView text)
{
    qsizetype m = 0;
    qsizetype t = 0;
    // -1 means that no star has been met, so a mismatch is final.
    qsizetype starMask = -1;
    qsizetype starText = 0;
    while (t < text.size())
    {
        // Tested before the literal comparison, so a "*" in the text itself cannot use up the
        // mask's star as an ordinary character.
        if (m < mask.size() && mask[m] == u'*')
        {
            starMask = m++;
            starText = t;
        }
        else if (m < mask.size() && (mask[m] == u'?' || mask[m] == text[t]))
        {
            ++m;
            ++t;
        }
        else if (starMask >= 0)
        {
            // Let the last star take one more character and try again from there.
            m = starMask + 1;
            // Going back to the last star is enough: whatever an earlier star could take, the
            // later one can take as well.
            t = ++starText;
        }
        else
            return false;
    }
    // Stars left over match nothing at all, so "ab*" accepts "ab".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// ---------------------------------------------------------------- TEventLogReader

void TEventLogReader::SetParams(const TEventLogQueryParams& params, TEventLogType eventType)
{
    FParams = params;
    FEventType = eventType;
    // Must follow the assignment of FParams, from which the filter is prepared.
    CompileUserFilter();
}

// Works out once what MatchesUser needs for each record. Only a mask is case-folded; a plain name
// is kept as typed and left to SameTextAscii.
void TEventLogReader::CompileUserFilter()
{
    const QString& filter = FParams.UserName;
    FFilterIsMask = filter.contains(u'*') || filter.contains(u'?');
    FFilterHasDomain = filter.contains(u'\\');
    FFoldedFilter = FFilterIsMask ? FoldedCase(filter) : filter;
    FFoldedFilterStripped = StripDomain(filter);
}

// The base class makes no record; a derived reader overrides this to build its own type and may
// also return null for a refused event.
std::unique_ptr<TEventDataBase> TEventLogReader::CreateRecord(const std::vector<platform::EvtVariant>&)
{
    return nullptr;
}

bool TEventLogReader::AcceptRecord(const TEventDataBase&)
{
    return true;
}

// Cuts at the first backslash: "CORP\anna" becomes "anna", and a name without one is returned
// unchanged.
QString TEventLogReader::StripDomain(const QString& AName)
{
    const qsizetype slash = AName.indexOf(u'\\');
    return slash < 0 ? AName : AName.mid(slash + 1);
}

// An empty filter accepts everyone. For plain names the domain counts only when both sides have
// one: "CORP\anna" refuses "LAB\anna" but accepts "anna", and the filter "anna" accepts both.
bool TEventLogReader::MatchesUser(const QString& AUser) const
{
    if (FParams.UserName.isEmpty())
        return true;
    if (FFilterIsMask)
    {
        const QString folded = FoldedCase(AUser);
        // Trying both forms lets "corp\*" match the full name and "an*" match the name without its
        // domain.
        return MatchesFoldedMask(FFoldedFilter, folded) || MatchesFoldedMask(FFoldedFilter, StripDomain(folded));
    }
    // Both with a domain or both without: the whole names can be compared directly.
    if (FFilterHasDomain == AUser.contains(u'\\'))
        return SameTextAscii(FFoldedFilter, AUser);
    return SameTextAscii(FFoldedFilterStripped, StripDomain(AUser));
}

QString TEventLogReader::BuildQueryText() const
{
    // The range is given in seconds before now, with the begin as the older edge. Equal edges
    // select the text without a time condition, a case LoadEvents is meant to stop before it gets
    // here.
    if (FParams.TimeRangeBegin == FParams.TimeRangeEnd)
        return FParams.QueryAll;
    // timediff yields milliseconds, hence the factor: 7200 and 3600 give ages from 3600000 to
    // 7200000. Widening first avoids a 32-bit overflow, which would come after 4294967 seconds,
    // about 49 days.
    if (FParams.TimeRangeEnd != 0)
        return Format(FParams.QueryTimeRange,
                      {int64_t(FParams.TimeRangeBegin) * 1000, int64_t(FParams.TimeRangeEnd) * 1000});
    // An end of 0 means up to now, so only the oldest allowed age is needed.
    return Format(FParams.QueryTimeRangeFromNow, {int64_t(FParams.TimeRangeBegin) * 1000});
}

// Must run before any event is rendered, because RenderEvent uses FValuePaths without testing it.
void TEventLogReader::CheckInitialized() const
{
    if (!FValuePaths)
        throw EEventLogReaderNotInitialized(Translated("Reader not properly initialized: FValuePaths is nil"));
    if (FValuePaths->empty())
        throw EEventLogReaderNotInitialized(Translated("Reader not properly initialized: FValuePathsCount is 0"));
}

std::shared_ptr<platform::IEvtSession> TEventLogReader::OpenSession(platform::IEventLog& api) const
{
    // Without a server name the session stays null, which the Windows event log API takes as the
    // local computer.
    if (FParams.ServerName.isEmpty())
        return nullptr;
    std::shared_ptr<platform::IEvtSession> session;
    if (!api.OpenSession(FParams.ServerName.toStdU16String(), session) || !session)
    {
        // Read straight after the failed call, before the formatting and translation below can
        // change the last error.
        const uint32_t code = platform::GetLastError();
        throw EEventLogSessionError(Format(Translated("Couldn't open event log session on server %s. Error %d: %s"),
                                           {FParams.ServerName, code, ErrorText(code)}));
    }
    LogDebug(LogCategory, QStringLiteral("Event log session opened: %s"), {FParams.ServerName});
    return session;
}

std::shared_ptr<platform::IEvtResultSet>
TEventLogReader::ExecuteQuery(platform::IEventLog& api, const std::shared_ptr<platform::IEvtSession>& session) const
{
    const QString query = BuildQueryText();
    LogDebug(LogCategory, QStringLiteral("Executing event log query on %s, channel: %s"),
             {FParams.ServerName, FParams.ChannelPath});
    std::shared_ptr<platform::IEvtResultSet> results;
    // The reverse direction returns the newest events first, so stopping at the event limit drops
    // the oldest ones.
    if (!api.Query(session, FParams.ChannelPath.toStdU16String(), query.toStdU16String(),
                   platform::EvtQueryChannelPath | platform::EvtQueryReverseDirection, results) ||
        !results)
    {
        const uint32_t code = platform::GetLastError();
        throw EEventLogQueryError(Format(Translated("Couldn't query event log on channel %s. Error %d: %s"),
                                         {FParams.ChannelPath, code, ErrorText(code)}));
    }
    return results;
}

// False means the regular end of the results. Any other failure, a timed-out wait included, raises
// an exception, so a broken read is not taken for a complete one.
bool TEventLogReader::NextEvents(platform::IEvtResultSet& results, std::vector<platform::EvtEventHandle>& events) const
{
    events.clear();
    if (results.Next(BatchSize, events, FBatchTimeoutMs))
        return true;
    const uint32_t code = platform::GetLastError();
    if (code == platform::ERROR_NO_MORE_ITEMS)
        return false;
    throw EEventLogQueryError(Format(Translated("Couldn't read next event. Error %d: %s"), {code, ErrorText(code)}));
}

// Asks for just the values named in FValuePaths. The result is null when the derived reader
// refuses the event.
std::unique_ptr<TEventDataBase> TEventLogReader::RenderEvent(platform::IEventLog& api,
                                                             const platform::EvtEventHandle& event)
{
    std::shared_ptr<platform::IEvtRenderContext> context;
    if (!api.CreateRenderContext(*FValuePaths, context) || !context)
    {
        const uint32_t code = platform::GetLastError();
        throw EEventLogRenderError(
            Format(Translated("Couldn't create render context. Error %d: %s"), {code, ErrorText(code)}));
    }
    std::vector<platform::EvtVariant> values;
    if (!api.RenderValues(context, event, values))
    {
        const uint32_t code = platform::GetLastError();
        throw EEventLogRenderError(Format(Translated("Couldn't render event. Error %d: %s"), {code, ErrorText(code)}));
    }
    // A log that hands back fewer values than asked for reads the missing ones as Null.
    values.resize(FValuePaths->size());
    // CreateRecord indexes the values without checking their number and so depends on the resize
    // above.
    return CreateRecord(values);
}

// Adds to the given list without clearing it. When an error is raised midway, the events added
// before it remain in the list.
void TEventLogReader::LoadEvents(TEventDataList& AResults, const std::shared_ptr<ICancellationToken>& AToken)
{
    CheckInitialized();
    LogInfo(LogCategory, Translated("Loading events from %s, channel: %s"), {FParams.ServerName, FParams.ChannelPath});
    const std::shared_ptr<ICancellationToken> token = TokenOrNone(AToken);

    // An empty window (a period wholly in the future, or one whose start is its end) holds no event;
    // without a time condition the query would read the whole channel.
    if (!FParams.HasTimeRange())
    {
        LogInfo(LogCategory, Translated("Loaded %d events from %s"), {AResults.Count(), FParams.ServerName});
        return;
    }

    const std::shared_ptr<platform::IEventLog> api = platform::EventLogApi();
    // The handles are shared objects: leaving this function on any path closes them.
    const std::shared_ptr<platform::IEvtSession> session = OpenSession(*api);
    const std::shared_ptr<platform::IEvtResultSet> results = ExecuteQuery(*api, session);
    std::vector<platform::EvtEventHandle> batch;
    batch.reserve(BatchSize);
    while (NextEvents(*results, batch))
    {
        // Events refused by the user filter arrive at Add as null.
        for (const platform::EvtEventHandle& event : batch)
            AResults.Add(RenderEvent(*api, event));
        batch.clear();
        // Tested once per batch and after its events were added, so a cancelled load keeps what it
        // has already read.
        if (token->IsCancelled())
        {
            LogInfo(LogCategory, Translated("Event loading cancelled by user"));
            break;
        }
        // Also tested between batches, so the list may end somewhat above the limit. Events
        // already in the list before the call count towards it.
        if (AResults.Count() > EventLimit)
        {
            LogWarning(LogCategory, Translated("Event limit reached: %d events"), {EventLimit});
            break;
        }
    }
    // Cancelling is not an error: the partial list stays with the caller, and only the closing log
    // line differs.
    if (token->IsCancelled())
        LogInfo(LogCategory, Translated("Event loading stopped. Events loaded: %d"), {AResults.Count()});
    else
        LogInfo(LogCategory, Translated("Loaded %d events from %s"), {AResults.Count(), FParams.ServerName});
}

// ---------------------------------------------------------------- TUserActivitiesReader

TUserActivitiesReader::TUserActivitiesReader(const QString& AServerName, const QString& AUserName,
                                             uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd)
{
    // Two families of ids are accepted, the second being the first plus 1080: 21 and 1101, 23 and
    // 1103, 24 and 1104, 25 and 1105.
    const QString ids = QStringLiteral("EventID=21 or EventID=1101 or EventID=23 or EventID=1103 or EventID=24 or "
                                       "EventID=1104 or EventID=25 or EventID=1105");
    TEventLogQueryParams params;
    params.ServerName = AServerName;
    params.UserName = AUserName;
    params.TimeRangeBegin = ATimeRangeBegin;
    params.TimeRangeEnd = ATimeRangeEnd;
    params.ChannelPath = Utf16Text(platform::EvtChannelLocalSessionManager);
    params.ProviderName = QStringLiteral("Microsoft-Windows-TerminalServices-LocalSessionManager");
    params.QueryAll = QStringLiteral("*[System[") + ids + QStringLiteral("]]");
    // The parentheses around the ids are needed: "and" binds tighter than "or" in XPath, so
    // without them the time limits would apply to the last id alone. The first %d takes the begin,
    // the second the end.
    params.QueryTimeRange = QStringLiteral("*[System[(") + ids +
                            QStringLiteral(") and (TimeCreated[timediff(@SystemTime) <= %d]) and "
                                           "(TimeCreated[timediff(@SystemTime) >= %d])]]");
    params.QueryTimeRangeFromNow =
        QStringLiteral("*[System[(") + ids + QStringLiteral(") and (TimeCreated[timediff(@SystemTime) <= %d])]]");
    SetParams(params, TEventLogType::eltUserActivities);
    // Only the address is passed, which is fine because the path list is a constant that outlives
    // every reader.
    SetValuePaths(&UserActivityPaths);
}

// A static function with the same signature in both readers, so a dialog can be given either one
// as its factory.
std::unique_ptr<TEventLogReader> TUserActivitiesReader::Create(const QString& AServerName, const QString& AUserName,
                                                               uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd)
{
    return std::make_unique<TUserActivitiesReader>(AServerName, AUserName, ATimeRangeBegin, ATimeRangeEnd);
}

std::unique_ptr<TEventDataBase> TUserActivitiesReader::CreateRecord(const std::vector<platform::EvtVariant>& values)
{
    auto record = std::make_unique<TEventDataUserActivity>();
    ReadSystemValues(values, *record);
    // Positions 5 to 7 are those of UserActivityPaths.
    record->User = EventValueToText(values[5]);
    record->SessionID = uint32_t(EventValueToUInt(values[6], 32));
    record->Address = EventValueToText(values[7]);
    // Comes after User has been filled, as the filter looks at nothing else. A refused record is
    // freed on return.
    if (!AcceptRecord(*record))
        return nullptr;
    return record;
}

bool TUserActivitiesReader::AcceptRecord(const TEventDataBase& record)
{
    return MatchesUser(record.User);
}

// ---------------------------------------------------------------- TFailedLogonsReader

TFailedLogonsReader::TFailedLogonsReader(const QString& AServerName, const QString& AUserName, uint32_t ATimeRangeBegin,
                                         uint32_t ATimeRangeEnd)
{
    // Leaves the System condition open, so each query text below has to close it with "]]" after
    // adding its time limits.
    const QString head =
        QStringLiteral("*[System[Provider[@Name='Microsoft-Windows-Security-Auditing'] and (EventID=4625)");
    TEventLogQueryParams params;
    params.ServerName = AServerName;
    params.UserName = AUserName;
    params.TimeRangeBegin = ATimeRangeBegin;
    params.TimeRangeEnd = ATimeRangeEnd;
    params.ChannelPath = Utf16Text(platform::EvtChannelSecurity);
    params.ProviderName = QStringLiteral("Microsoft-Windows-Security-Auditing");
    params.QueryAll = head + QStringLiteral("]]");
    // The difference is the age of an event, so "<=" sets the older edge and ">=" the newer one,
    // in the order BuildQueryText passes them.
    params.QueryTimeRange = head + QStringLiteral(" and (TimeCreated[timediff(@SystemTime) <= %d]) and "
                                                  "(TimeCreated[timediff(@SystemTime) >= %d])]]");
    params.QueryTimeRangeFromNow = head + QStringLiteral(" and (TimeCreated[timediff(@SystemTime) <= %d])]]");
    // Parameters and value paths are both set here, so the reader is ready for LoadEvents once
    // constructed.
    SetParams(params, TEventLogType::eltFailedLogons);
    SetValuePaths(&FailedLogonPaths);
}

std::unique_ptr<TEventLogReader> TFailedLogonsReader::Create(const QString& AServerName, const QString& AUserName,
                                                             uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd)
{
    return std::make_unique<TFailedLogonsReader>(AServerName, AUserName, ATimeRangeBegin, ATimeRangeEnd);
}

std::unique_ptr<TEventDataBase> TFailedLogonsReader::CreateRecord(const std::vector<platform::EvtVariant>& values)
{
    auto record = std::make_unique<TEventDataFailedLogon>();
    ReadSystemValues(values, *record);
    const QString domain = EventValueToText(values[5]);
    const QString user = EventValueToText(values[6]);
    record->User = domain.isEmpty() ? user : domain + u'\\' + user;
    record->Address = EventValueToText(values[7]);
    // Both codes are kept as numbers; the readable reason is worked out from them when a cell is
    // shown.
    record->Status = uint32_t(EventValueToUInt(values[8], 32));
    record->SubStatus = uint32_t(EventValueToUInt(values[9], 32));
    if (!AcceptRecord(*record))
        return nullptr;
    return record;
}

bool TFailedLogonsReader::AcceptRecord(const TEventDataBase& record)
{
    // Tests the joined name, so a filter can be written with or without the domain.
    return MatchesUser(record.User);
}
