/*
 * Makes the pieces that template reports need, JSON arrays for script data and date texts, and
 * writes a finished report. In WriteTemplateReport the template is loaded with its sections
 * filtered, passed once through the caller's build and saved as one text; the log line follows
 * only a successful save.
 */
#include "Common.Report.Writer.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Report.Export.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QFile>

#include <QLocale>

// Appends to out and keeps what it already holds. A count of 0 adds "[]" without reading values.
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

namespace
{
// The first character after the first field letter of the format that is no letter; fallback without one.
QString SeparatorAfter(const QString& format, QChar field, const QString& fallback)
{
    // For "h:mm AP" and the field h, index 0 is a letter and index 1 is ':', which is returned.
    for (qsizetype i = format.indexOf(field, 0, Qt::CaseInsensitive); i >= 0 && i + 1 < format.size(); ++i)
        if (!format[i].isLetter())
            return QString(format[i]);
    return fallback;
}
} // namespace

QString LocaleTimeSeparator()
{
    return SeparatorAfter(QLocale::system().timeFormat(QLocale::ShortFormat), u'h', QStringLiteral(":"));
}

QString LocaleDateSeparator()
{
    return SeparatorAfter(QLocale::system().dateFormat(QLocale::ShortFormat), u'd', QStringLiteral("/"));
}

QString ReportGeneratedAt()
{
    // Without an AM/PM marker, hh counts from 00 to 23. Only the time separator follows the
    // regional settings; the date keeps its hyphens.
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd hh") + LocaleTimeSeparator() + QStringLiteral("mm"));
}

void WriteTemplateReport(const QString& outputPath, const QString& templatePath, int32_t enabledSections,
                         const QStringList& sectionTags, const std::function<QString(const QString& text)>& build,
                         const QString& category, const QString& loggedMessage)
{
    if (!QFile::exists(templatePath))
        throw Exception(Format(TLangChanger::T(QStringLiteral("Report template not found: %s")), {templatePath}));
    // Stands outside the try block, so an exception from loading or from build reaches the caller
    // with its own message; only a failed save is reworded.
    const QString report = build(LoadReportTemplate(templatePath, enabledSections, sectionTags));
    try
    {
        SaveReport(outputPath, report);
    }
    catch (const Exception& e)
    {
        throw Exception(Format(TLangChanger::T(QStringLiteral("Couldn't save the report. %s")), {e.Message()}));
    }
    if (loggedMessage.isEmpty())
        LogInfo(category, TLangChanger::T(QStringLiteral("Report exported to %s")), {outputPath});
    else
        LogInfo(category, loggedMessage);
}
