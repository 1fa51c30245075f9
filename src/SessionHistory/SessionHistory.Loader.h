// The event source of a session-history load: the user-activity events of one host, for all users or one,
// over a period given in seconds before now.
#pragma once

#include "SessionHistory.Types.h"

#include <QString>

#include <cstdint>

class TEventLogSessionLoader : public ISessionEventLoader
{
public:
    TEventLogSessionLoader(const QString& AServerName, const QString& AUserName, uint32_t ATimeRangeBegin,
                           uint32_t ATimeRangeEnd);
    // Reads through a user-activity reader while observing the token; the reader's exceptions pass through.
    void LoadEvents(TUserActivityDataList& AEvents, const std::shared_ptr<ICancellationToken>& AToken) override;

private:
    QString FServerName;
    QString FUserName;
    uint32_t FTimeRangeBegin;
    uint32_t FTimeRangeEnd;
};
