/*
 * Builds the small text pieces of a report: JSON arrays appended to a string the caller owns, a
 * sortable date, and the time of generation written with the user's own hour and minute separator.
 */
#include "EventLog.Report.h"

#include "Common.Report.Export.h"

#include <QLocale>

void AppendJsonNumbers(QString& out, const int32_t* values, size_t count)
{
    out += u'[';
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            out += u',';
        out += QString::number(values[i]);
    }
    out += u']';
}

void AppendJsonStrings(QString& out, const QStringList& values)
{
    out += u'[';
    for (qsizetype i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            out += u',';
        out += u'"' + JsonEscape(values[i]) + u'"';
    }
    out += u']';
}

QString ReportDateText(TDateTime value)
{
    return DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd"));
}

QString ReportGeneratedAt()
{
    // The separator between hours and minutes in the user's short time format.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    QString separator = QStringLiteral(":");
    // The scan starts at the first h of either case and stops at the first non-letter, so "HH.mm"
    // gives a full stop. A format without an h skips the loop and keeps the colon.
    for (qsizetype i = format.indexOf(u'h', 0, Qt::CaseInsensitive); i >= 0 && i + 1 < format.size(); ++i)
        if (!format[i].isLetter())
        {
            separator = format[i];
            break;
        }
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd hh") + separator + QStringLiteral("mm"));
}
