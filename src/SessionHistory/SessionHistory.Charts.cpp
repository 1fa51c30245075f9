/*
 * Turns the figures of the session analytics, and the session list itself, into SVG text. Each
 * chart function works alone: it picks its labels and values, works out pixel positions in whole
 * numbers where it draws by itself, and returns one finished drawing as a string. The plain bar
 * charts hand their lists to SvgBarChart, while the user, state, concurrency and timeline charts
 * write their own shapes through Fmt. The two time-based charts share TimeX, so a given moment is
 * scaled and clamped by the same rule in both. The only state kept between calls is the format
 * settings object, made once and never changed.
 */
#include "SessionHistory.Charts.h"

#include "Common.Math.h"
#include "Common.Report.Export.h"
#include "Common.Report.Writer.h"
#include "Common.TimeUtils.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SessionHistoryChartsUnit
{
const QString TextColor = QStringLiteral("#475569");
const QString AxisTextColor = QStringLiteral("#94a3b8");
const QString GridColor = QStringLiteral("#e2e8f0");
const QString ActiveColor = QStringLiteral("#16a34a");
const QString DisconnectedColor = QStringLiteral("#d97706");
const QString CompletedColor = QStringLiteral("#64748b");
const QString PartialColor = QStringLiteral("#9333ea");
const char* const Palette[8] = {"#2563eb", "#7c3aed", "#0891b2", "#059669", "#d97706", "#dc2626", "#4f46e5", "#0d9488"};

// The index wraps round after eight colours, so index 9 gives Palette[1]. It must not be negative,
// since the remainder would then be negative too.
QString PaletteColor(int index)
{
    return QString::fromLatin1(Palette[index % 8]);
}

// Path coordinates such as "%.1f" need a decimal point whatever the user's locale, because a comma
// separates coordinates in SVG. The format text is read as Latin-1, so other characters have to
// come in through the arguments.
QString Fmt(const char* format, const TFormatArgs& args)
{
    return Format(ReportFormatSettings(), QString::fromLatin1(format), args);
}

// A half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int64_t Round(double value)
{
    return RoundHalfEven(value);
}

// The right edge of the plots: times after the period are kept just inside the chart.
constexpr int PlotRight = 696;

// The x of a time on a horizontal axis that starts at left and is plotWidth wide.
int64_t TimeX(TDateTime time, TDateTime from, double span, int left, int plotWidth)
{
    // With left 36, plotWidth 656 and a span of 7 days, a time 3.5 days in gives 36 + 328 = 364.
    // Times before the period land on left. The span must not be 0, and left must not exceed
    // PlotRight, which std::clamp requires.
    const int64_t x = left + Round(plotWidth * (time - from) / span);
    return std::clamp<int64_t>(x, left, PlotRight);
}

// SvgBarChart takes its values as a QList of int, so the analytics counts are copied one by one in
// their order.
template <typename T> QList<int> ToIntList(const T& values)
{
    QList<int> result;
    result.reserve(qsizetype(values.size()));
    for (const auto value : values)
        result.append(int(value));
    return result;
}

// Only A to Z change, which is the same folding that SessionKey describes, so the result does not
// depend on the locale. Names that differ in the case of an accented letter stay different.
QString FoldAsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}
} // namespace SessionHistoryChartsUnit

using namespace SessionHistoryChartsUnit;

const TFormatSettings& ReportFormatSettings()
{
    // Made on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TFormatSettings settings = TFormatSettings::Invariant();
    return settings;
}

QString FormatSessionDuration(TDateTime ASpan)
{
    if (ASpan <= 0)
        return {};
    return FormatElapsedTime(ASpan, false, true);
}

QString ChartUserLabel(const QString& AUser)
{
    // The cut comes before the escaping: cutting escaped text could split an entity such as
    // "&amp;" and leave broken markup. A name of 16 characters stays whole, and one of 17 is cut
    // to 15 and the dots.
    return HtmlEscape(AUser.size() > 16 ? AUser.left(15) + QStringLiteral("...") : AUser);
}

QString ChartDateText(TDateTime AValue, const QString& APattern)
{
    // The separators are put in between apostrophes because QDateTime::toString copies quoted text
    // as it is. With "." as the date separator, "MM/dd" becomes "MM'.'dd". All other characters of
    // the pattern pass through and keep their Qt meaning.
    QString format;
    format.reserve(APattern.size() + 8);
    for (const QChar c : APattern)
    {
        if (c == u'/')
            format += u'\'' + LocaleDateSeparator() + u'\'';
        else if (c == u':')
            format += u'\'' + LocaleTimeSeparator() + u'\'';
        else
            format += c;
    }
    return DateTimeToQDateTime(AValue).toString(format);
}

TDateTime SessionChartStart(const TSessionRecord& ASession)
{
    // A time of 0 stands for "not known" here, so a session whose logon was not seen falls back to
    // its first event.
    if (ASession.LogonTime != 0)
        return ASession.LogonTime;
    return ASession.Events.empty() ? 0 : ASession.Events.front().TimeCreated;
}

TDateTime SessionChartEnd(const TSessionRecord& ASession, TDateTime ADateTo, TDateTime ANow)
{
    if (ASession.LogoffTime != 0)
        return ASession.LogoffTime;
    // A session without a logoff is drawn up to now, but not past the period: for a period that
    // ended last week the bar stops at that period's end.
    return std::min(ANow, ADateTo);
}

QString BuildHourlyChart(const TSessionAnalytics& AAnalytics)
{
    QStringList labels;
    // Label and value are paired by position, so entry 0 of the distribution has to be the hour
    // from midnight.
    for (int hour = 0; hour < 24; ++hour)
        labels.append(QString::number(hour));
    return SvgBarChart(labels, ToIntList(AAnalytics.HourlyDistribution), QStringLiteral("#2563eb"), 700, 200, false);
}

QString BuildDayOfWeekChart(const TSessionAnalytics& AAnalytics)
{
    // Monday first, named in the language the texts are shown in.
    const QLocale locale = LanguageLocale();
    // Qt numbers the days from Monday = 1 to Sunday = 7, which gives seven labels. The
    // distribution must therefore start with Monday as well.
    QStringList labels;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        labels.append(locale.dayName(day, QLocale::ShortFormat));
    return SvgBarChart(labels, ToIntList(AAnalytics.DayOfWeekDistribution), QStringLiteral("#3b82f6"), 350, 180, false);
}

QString BuildDailyChart(const TSessionAnalytics& AAnalytics)
{
    if (AAnalytics.DailyBuckets.empty())
        return {};
    QStringList labels;
    QList<int> values;
    // Bars follow the order of the buckets; nothing is sorted or filled in here.
    for (const TDailyBucket& bucket : AAnalytics.DailyBuckets)
    {
        labels.append(ChartDateText(bucket.Date, QStringLiteral("MM/dd")));
        values.append(bucket.Count);
    }
    return SvgBarChart(labels, values, QStringLiteral("#3b82f6"), 700, 180, true);
}

QString BuildDurationChart(const TSessionAnalytics& AAnalytics)
{
    if (AAnalytics.DurationHistogram.empty())
        return {};
    QStringList labels;
    QList<int> values;
    // The label texts are taken from the buckets as they stand, so label and count stay together.
    for (const TDurationBucket& bucket : AAnalytics.DurationHistogram)
    {
        labels.append(bucket.LabelText);
        values.append(bucket.Count);
    }
    return SvgBarChart(labels, values, QStringLiteral("#7c3aed"), 350, 180, false);
}

QString BuildTopUsersChart(const TSessionAnalytics& AAnalytics)
{
    const int n = int(std::min<size_t>(AAnalytics.UserStats.size(), 10));
    if (n == 0)
        return {};
    constexpr int Width = 700;
    constexpr int LabelWidth = 120;
    // The first user's count sets the scale, so UserStats has to come sorted with the most
    // sessions first; a larger count further down would draw a bar beyond the space planned for
    // it. The lower bound of 1 prevents a division by zero.
    const int maximum = std::max(AAnalytics.UserStats.front().SessionCount, 1);
    QString svg = SvgOpenTag(Width, 26 * n + 8);
    for (int i = 0; i < n; ++i)
    {
        const TUserStats& stats = AAnalytics.UserStats[size_t(i)];
        const int64_t y = 26 * i + 4;
        // The longest bar is 700 - 120 - 50 = 530 wide, which leaves 50 for the number behind it.
        // With a maximum of 40, a user with 10 sessions gets 132.5, rounded to 132. A bar is at
        // least 2 wide, so that it stays visible.
        const int64_t barWidth =
            std::max<int64_t>(Round(double(Width - LabelWidth - 50) * stats.SessionCount / maximum), 2);
        svg += Fmt(R"(<text x="%d" y="%d" text-anchor="end" font-size="11" fill="%s">%s</text>)",
                   {114, y + 15, TextColor, ChartUserLabel(stats.User)});
        svg += Fmt(R"(<rect x="%d" y="%d" width="%d" height="%d" fill="%s" rx="3" opacity="0.8"/>)",
                   {LabelWidth, y, barWidth, 22, PaletteColor(i)});
        svg += Fmt(R"(<text x="%d" y="%d" font-size="10" fill="%s" font-weight="600">%d</text>)",
                   {LabelWidth + barWidth + 6, y + 15, TextColor, stats.SessionCount});
    }
    return svg + QStringLiteral("</svg>");
}

// Draws a ring with one slice for each state, the total in its middle and a legend on the right.
// The shares are taken of ATotalSessions, so the four counts should add up to it, or the ring is
// left with a gap or an overlap.
QString BuildStateChart(const TStateDistribution& ADistribution, int32_t ATotalSessions)
{
    if (ATotalSessions <= 0)
        return {};
    struct TSlice
    {
        const char* Label;
        QString Color;
        int32_t Count;
    };
    const TSlice all[] = {{LANG_TEXT("Completed"), CompletedColor, ADistribution.Completed},
                          {LANG_TEXT("Active"), ActiveColor, ADistribution.Active},
                          {LANG_TEXT("Disconnected"), DisconnectedColor, ADistribution.Disconnected},
                          {LANG_TEXT("Partial"), PartialColor, ADistribution.Partial}};
    // States without sessions get neither a slice nor a legend line.
    std::vector<TSlice> slices;
    for (const TSlice& slice : all)
        if (slice.Count > 0)
            slices.push_back(slice);
    // Translated and escaped once, and then used for the width, the tooltips and the legend. The
    // entries have the same indexes as slices.
    QStringList captions;
    for (const TSlice& slice : slices)
        captions.append(HtmlEscape(TLangChanger::T(QString::fromLatin1(slice.Label))));

    constexpr int Cx = 100;
    constexpr int Cy = 100;
    constexpr int Radius = 80;
    // The drawing widens when a legend text would pass its right edge.
    int width = 320;
    for (size_t i = 0; i < slices.size(); ++i)
        width = std::max(
            width, 232 + SvgTextWidth(QStringLiteral("%1 (%2)").arg(captions[qsizetype(i)]).arg(slices[i].Count), 11));
    QString svg = SvgOpenTag(width, 200);
    // Starts at twelve o'clock. As y grows downwards in SVG, a growing angle runs clockwise.
    double angle = -std::numbers::pi / 2;
    for (size_t i = 0; i < slices.size(); ++i)
    {
        const TSlice& slice = slices[i];
        // A single state that holds all sessions needs its own shape: an arc that ends where it
        // began is not drawn at all. The stroke of 28 around radius 66 reaches out to 66 + 14 =
        // 80, the same outer edge as the slices.
        if (slice.Count == ATotalSessions)
        {
            svg += Fmt(R"(<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="28"/>)",
                       {Cx, Cy, 66, slice.Color});
            continue;
        }
        // With 3 of 12 sessions the span is a quarter turn, so a first slice runs from (100,20) to
        // (180,100). A slice over half the ring, such as 9 of 12, must set the large-arc flag, or
        // SVG would take the short way round.
        const double span = slice.Count * 2 * std::numbers::pi / ATotalSessions;
        const double end = angle + span;
        svg += Fmt(R"(<path d="M%.1f,%.1f A%d,%d 0 %d,1 %.1f,%.1f L%d,%d Z" fill="%s" opacity="0.85">)"
                   R"(<title>%s: %d (%.0f%%)</title></path>)",
                   {Cx + Radius * std::cos(angle), Cy + Radius * std::sin(angle), Radius, Radius,
                    span > std::numbers::pi ? 1 : 0, Cx + Radius * std::cos(end), Cy + Radius * std::sin(end), Cx, Cy,
                    slice.Color, captions[qsizetype(i)], slice.Count, double(slice.Count) / ATotalSessions * 100});
        angle = end;
    }
    // The hole takes the page's card colour; a browser without variables in SVG keeps white.
    svg += Fmt(R"svg(<circle cx="%d" cy="%d" r="45" fill="#fff" style="fill:var(--c-card,#fff)"/>)svg", {Cx, Cy});
    // Written after the hole, because later SVG elements cover earlier ones.
    svg += Fmt(R"(<text x="%d" y="%d" text-anchor="middle" font-size="18" font-weight="700" fill="%s">%d</text>)",
               {Cx, 106, TextColor, ATotalSessions});
    int y = 20;
    for (size_t i = 0; i < slices.size(); ++i)
    {
        const TSlice& slice = slices[i];
        svg += Fmt(R"(<rect x="215" y="%d" width="12" height="12" rx="2" fill="%s"/>)", {y, slice.Color});
        svg += Fmt(R"(<text x="232" y="%d" font-size="11" fill="%s">%s (%d)</text>)",
                   {y + 10, TextColor, captions[qsizetype(i)], slice.Count});
        y += 22;
    }
    return svg + QStringLiteral("</svg>");
}

// Draws the number of concurrent sessions as a stepped line over a filled area. Both paths are
// built in one pass over the points, which must be in time order, as each step starts from the
// level of the point before.
QString BuildConcurrentChart(const std::vector<TConcurrentPoint>& ATimeline, int32_t APeakConcurrent,
                             TDateTime ADateFrom, TDateTime ADateTo)
{
    if (ATimeline.size() < 2)
        return {};
    constexpr int Width = 700;
    constexpr int Height = 160;
    constexpr int Left = 36;
    constexpr int Bottom = 28;
    constexpr int PlotWidth = Width - Left - 8;
    constexpr int PlotHeight = Height - Bottom - 12;
    constexpr int Baseline = 8 + PlotHeight;
    // At least 1, as the heights are divided by it. It should be no less than the highest count in
    // the timeline, or the line would rise above the plot.
    const int maximum = APeakConcurrent > 1 ? APeakConcurrent : 1;
    // An empty or reversed period is treated as one day, which keeps the division in TimeX valid.
    const double span = ADateTo - ADateFrom > 0 ? ADateTo - ADateFrom : 1.0;

    QString line;
    QString area;
    line.reserve(qsizetype(ATimeline.size()) * 24);
    area.reserve(qsizetype(ATimeline.size()) * 24 + 32);
    area += Fmt("M%d,%d ", {Left, Baseline});
    int64_t lastX = Left;
    int64_t lastY = Baseline;
    for (size_t i = 0; i < ATimeline.size(); ++i)
    {
        const TConcurrentPoint& point = ATimeline[i];
        const int64_t x = TimeX(point.Time, ADateFrom, span, Left, PlotWidth);
        // The plot is 120 high and starts at 8. With a maximum of 4, a count of 4 gives y = 8, a
        // count of 1 gives 8 + 90 = 98, and 0 gives the baseline at 128.
        const int64_t y = 8 + Round(PlotHeight * (1 - double(point.Count) / maximum));
        if (i == 0)
        {
            line += Fmt("M%d,%d ", {x, y});
            area += Fmt("L%d,%d ", {x, y});
        }
        else
        {
            // A count holds until the next point, so the line first runs level to the new time and
            // then goes straight up or down. From (100,98) to (200,8) that is "L200,98 L200,8"; a
            // direct line would suggest a gradual change.
            const QString step = Fmt("L%d,%d L%d,%d ", {x, lastY, x, y});
            line += step;
            area += step;
        }
        lastX = x;
        lastY = y;
    }
    // Drops from the last point to the baseline, and Z closes the shape along it back to the
    // start.
    area += Fmt("L%d,%d Z", {lastX, Baseline});

    QString svg = SvgOpenTag(Width, Height);
    svg += SvgGridLines(Left, Height, Bottom, Width, maximum);
    svg += Fmt(R"(<path d="%s" fill="%s" opacity="0.15"/>)", {area, QStringLiteral("#2563eb")});
    svg += Fmt(R"(<path d="%s" fill="none" stroke="%s" stroke-width="1.5"/>)", {line, QStringLiteral("#2563eb")});
    return svg + QStringLiteral("</svg>");
}

// Draws one row for each user and a bar for each session. A first pass gives the users their rows,
// then come the row backgrounds and time grid, and the bars last so that they lie on top.
QString BuildTimelineChart(const TSessionRecordList& ASessions, TDateTime ADateFrom, TDateTime ADateTo)
{
    if (ASessions.Count() == 0)
        return {};
    constexpr int MaxRows = 20;
    constexpr int Width = 700;
    constexpr int LabelWidth = 120;
    constexpr int Top = 8;
    constexpr int RowHeight = 24;
    constexpr int PlotWidth = Width - LabelWidth - 8;

    // Rows by user, in the order each user is first met; the first spelling names the row.
    QHash<QString, int> rowOf;
    QStringList rowNames;
    for (int32_t i = 0; i < ASessions.Count(); ++i)
    {
        const QString& user = ASessions.GetItem(i)->User;
        const QString key = FoldAsciiLower(user);
        if (!rowOf.contains(key))
        {
            rowOf.insert(key, int(rowNames.size()));
            rowNames.append(user);
        }
    }
    // Users beyond the twentieth get no row, and their sessions are skipped in the bar loop.
    const int rows = int(std::min<qsizetype>(rowNames.size(), MaxRows));
    const double span = ADateTo - ADateFrom > 0 ? ADateTo - ADateFrom : 1.0;

    const int64_t roundedDays = Round(span);
    // At least 6 and at most 10 intervals: a single day is split into steps of 4 hours, 7 days
    // into single days, and 30 days into steps of 3 days.
    const int intervals = roundedDays <= 6 ? 6 : int(std::min<int64_t>(roundedDays, 10));
    const QString axisPattern = span <= 2 ? QStringLiteral("hh:mm") : QStringLiteral("MM/dd");
    // The last axis label is centred on the plot's right edge: the drawing widens by what it would
    // otherwise lose past the edge.
    const int overhang =
        (SvgTextWidth(ChartDateText(ADateFrom + span, axisPattern), 8) + 1) / 2 - (Width - LabelWidth - PlotWidth);
    // The margin right of the plot is 8. A last label 30 wide reaches (30 + 1) / 2 = 15 past the
    // plot, 7 more than the margin, so the drawing becomes 707 wide.
    QString svg = SvgOpenTag(Width + std::max(0, overhang), RowHeight * rows + 40);
    for (int j = 0; j < rows; ++j)
    {
        const int y = RowHeight * j + Top;
        if (j % 2 == 0)
            svg += Fmt(R"(<rect x="0" y="%d" width="%d" height="%d" fill="#f8fafc"/>)", {y, Width, RowHeight});
        svg += Fmt(R"(<text x="%d" y="%d" text-anchor="end" font-size="10" fill="%s">%s</text>)",
                   {114, y + 16, TextColor, ChartUserLabel(rowNames[j])});
        svg += Fmt(R"(<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="0.5"/>)",
                   {LabelWidth, y + RowHeight, PlotRight, y + RowHeight, GridColor});
    }

    for (int k = 0; k <= intervals; ++k)
    {
        // Each position is worked out from k rather than by adding up steps, so rounding does not
        // build up and the last line falls on 120 + 572 = 692. The label below uses the same
        // fraction of the span.
        const int64_t x = LabelWidth + Round(double(PlotWidth) * k / intervals);
        svg += Fmt(R"(<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="0.5"/>)",
                   {x, Top, x, RowHeight * rows + 12, GridColor});
        svg += Fmt(
            R"(<text x="%d" y="%d" text-anchor="middle" font-size="8" fill="%s">%s</text>)",
            {x, RowHeight * rows + 26, AxisTextColor, ChartDateText(ADateFrom + span * k / intervals, axisPattern)});
    }

    // Read once, so that all open sessions end at the same moment.
    const TDateTime now = Now();
    for (int32_t i = 0; i < ASessions.Count(); ++i)
    {
        const TSessionRecord& session = *ASessions.GetItem(i);
        // The name has to be folded as in the first pass: a key that is not found would give 0 and
        // put the bar in the first user's row.
        const int row = rowOf.value(FoldAsciiLower(session.User));
        if (row >= rows)
            continue;
        const TDateTime start = SessionChartStart(session);
        if (start == 0)
            continue;
        const TDateTime end = SessionChartEnd(session, ADateTo, now);
        const int64_t x1 = TimeX(start, ADateFrom, span, LabelWidth, PlotWidth);
        int64_t x2 = TimeX(end, ADateFrom, span, LabelWidth, PlotWidth);
        // Keeps very short sessions visible, and also gives a proper width when the end lies
        // before the start. Even at the clamped edge of 696 the bar ends at 698, inside the
        // drawing.
        if (x2 - x1 < 2)
            x2 = x1 + 2;
        // Ended sessions take the colour of their row, and the two open states override it.
        QString color = PaletteColor(row);
        if (session.State == TSessionState::ssActive)
            color = ActiveColor;
        else if (session.State == TSessionState::ssDisconnected)
            color = DisconnectedColor;
        // The bar is 16 high in a row of 24, with 4 free above and below. The tooltip shows the
        // full name, the times before clamping and the session's own duration, so it may tell of
        // more than the bar's width shows.
        svg += Fmt(R"(<rect x="%d" y="%d" width="%d" height="%d" fill="%s" opacity="0.75" rx="2">)"
                   R"(<title>%s: %s - %s (%s)</title></rect>)",
                   {x1, RowHeight * row + 12, x2 - x1, 16, color, HtmlEscape(session.User),
                    ChartDateText(start, QStringLiteral("MM/dd hh:mm")),
                    ChartDateText(end, QStringLiteral("MM/dd hh:mm")), FormatSessionDuration(session.Duration)});
    }
    return svg + QStringLiteral("</svg>");
}
