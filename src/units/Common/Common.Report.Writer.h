// Pieces the template reports share: JSON arrays for the chart data, the period and creation dates, and the
// writing of a report from its template.
#pragma once

#include "Common.DateTime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// "[1,2,3]": plain decimal integers separated by a comma alone.
void AppendJsonNumbers(QString& out, const int32_t* values, size_t count);
template <size_t N> void AppendJsonNumbers(QString& out, const std::array<int32_t, N>& values)
{
    AppendJsonNumbers(out, values.data(), N);
}
inline void AppendJsonNumbers(QString& out, const std::vector<int32_t>& values)
{
    AppendJsonNumbers(out, values.data(), values.size());
}
// "["a","b"]", each text escaped for a JSON string inside a script element.
void AppendJsonStrings(QString& out, const QStringList& values);
// A date-time as "yyyy-mm-dd".
QString ReportDateText(TDateTime value);
// Now as "yyyy-mm-dd hh:nn", with the time separator of the user's regional settings.
QString ReportGeneratedAt();
// The separators between hours and minutes and between the parts of a date in the user's short formats.
QString LocaleTimeSeparator();
QString LocaleDateSeparator();
// Reads the template (its sections filtered by the mask), fills it with build and saves the report; a missing
// template and a failed save say so. category names the log line, which is "Report exported to %s" unless
// loggedMessage gives the whole line.
void WriteTemplateReport(const QString& outputPath, const QString& templatePath, int32_t enabledSections,
                         const QStringList& sectionTags, const std::function<QString(const QString& text)>& build,
                         const QString& category, const QString& loggedMessage = QString());
