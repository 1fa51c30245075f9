// The inline SVG charts of the session history report, and the duration text and number settings that
// the report, the charts and the dialog share. A chart with nothing to draw is the empty text; names
// taken from the data are HTML-escaped.
#pragma once

#include "Common.Format.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Types.h"

#include <QString>

#include <cstdint>

// Fractional numbers in reports and charts: the decimal separator is always a point.
const TFormatSettings& ReportFormatSettings();
// Empty for a span of 0 or less, else "12m5s", "2h3m4s" or "1d2h3m4s".
QString FormatSessionDuration(TDateTime ASpan);
// A name cut to its first 15 characters and "..." when longer than 16, HTML-escaped.
QString ChartUserLabel(const QString& AUser);
// A date-time as the pattern gives it, with the user's date ("/") and time (":") separators put in.
QString ChartDateText(TDateTime AValue, const QString& APattern);

QString BuildHourlyChart(const TSessionAnalytics& AAnalytics);
QString BuildDayOfWeekChart(const TSessionAnalytics& AAnalytics);
QString BuildDailyChart(const TSessionAnalytics& AAnalytics);
QString BuildDurationChart(const TSessionAnalytics& AAnalytics);
QString BuildTopUsersChart(const TSessionAnalytics& AAnalytics);
QString BuildStateChart(const TStateDistribution& ADistribution, int32_t ATotalSessions);
QString BuildConcurrentChart(const std::vector<TConcurrentPoint>& ATimeline, int32_t APeakConcurrent,
                             TDateTime ADateFrom, TDateTime ADateTo);
QString BuildTimelineChart(const TSessionRecordList& ASessions, TDateTime ADateFrom, TDateTime ADateTo);

// Where a session's bar starts: its logon, else its first event; 0 when it has neither.
TDateTime SessionChartStart(const TSessionRecord& ASession);
// Where it ends: its logoff, else the earlier of now and the period's end.
TDateTime SessionChartEnd(const TSessionRecord& ASession, TDateTime ADateTo, TDateTime ANow);
