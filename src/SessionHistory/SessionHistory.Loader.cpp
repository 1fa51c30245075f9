/*
 * Runs one load of a host's user-activity events by handing the stored host, user and period to an
 * event log reader.
 */
#include "SessionHistory.Loader.h"

#include "EventLog.Reader.h"
#include "EventLog.Types.h"

TEventLogSessionLoader::TEventLogSessionLoader(const QString& AServerName, const QString& AUserName,
                                               uint32_t ATimeRangeBegin, uint32_t ATimeRangeEnd)
    : FServerName(AServerName), FUserName(AUserName), FTimeRangeBegin(ATimeRangeBegin), FTimeRangeEnd(ATimeRangeEnd)
{
}

void TEventLogSessionLoader::LoadEvents(TUserActivityDataList& AEvents,
                                        const std::shared_ptr<ICancellationToken>& AToken)
{
    // The reader lives for this call alone, so repeated loads share no reader state.
    TUserActivitiesReader reader(FServerName, FUserName, FTimeRangeBegin, FTimeRangeEnd);
    reader.LoadEvents(AEvents, AToken);
}
