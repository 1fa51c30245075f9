#include "WTS.Entity.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Filter.Engine.h"
#include "General.Manager.h"
#include "LangChanger.Manager.h"
#include "WTS.LiveRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include <QLocale>
#include <QTimeZone>
#include <QVariant>

void TRunningStats::Update(double x)
{
    if (Count == 0)
    {
        Min = x;
        Max = x;
    }
    else
    {
        if (x < Min)
            Min = x;
        if (x > Max)
            Max = x;
    }
    Sum += x;
    ++Count;
}

void TRunningStats::Repeat(double x, uint32_t count)
{
    // One by one, so the sum is the very one single updates give.
    for (uint32_t i = 0; i < count; ++i)
        Update(x);
}

TWTSEntity::~TWTSEntity()
{
    if (OnDestroying)
        OnDestroying(this);
    FSeriesStyle.reset();
}

QString TWTSEntity::GetColumnStateImageName(int) const
{
    return QString();
}

QString TWTSEntity::GetHint(int) const
{
    return QString();
}

void TWTSEntity::TrimSeries(TDateTime now)
{
    constexpr double MinutesPerDay = 24 * 60;
    constexpr double SlackMinutes = 10;
    if (!FSeries || FSeries->Count() <= SeriesKeptPoints ||
        FSeries->TimeMin() >= now - (SeriesKeptMinutes + SlackMinutes) / MinutesPerDay)
        return;
    FSeries->TrimBefore(
        std::min(now - SeriesKeptMinutes / MinutesPerDay, FSeries->GetTime(FSeries->Count() - SeriesKeptPoints)));
}

TTimeSeries* TWTSEntity::Series() const
{
    if (!FSeries)
    {
        FSeries = std::make_unique<TTimeSeries>();
        FSeries->SetName(SeriesName());
    }
    return FSeries.get();
}

void TWTSEntity::RenameSeries()
{
    if (FSeries)
        FSeries->SetName(SeriesName());
}

void TWTSEntity::SetChecked(bool checked)
{
    FChecked = checked;
    if (checked && FSeriesStyleGenerator)
        FSeriesStyle = FSeriesStyleGenerator->GetSeriesStyleForObject(Series()->Name());
    else
        FSeriesStyle.reset();
}

void TWTSEntity::RecordUsageSample()
{
    if (FSampleClock)
    {
        // The refreshes between the last sample and this one left the last values.
        if (*FSampleClock > FSampledAt)
            SettleUsageSamples(*FSampleClock - 1);
        FSampledAt = *FSampleClock;
    }
    FSampledCPU = CPUUsage();
    FSampledMemory = MemoryUsagePercent();
    FCPUStats.Update(FSampledCPU);
    FMemoryStats.Update(FSampledMemory);
}

void TWTSEntity::SettleUsageSamples(uint32_t through) const
{
    if (FCPUStats.IsEmpty() || through <= FSampledAt)
        return;
    FCPUStats.Repeat(FSampledCPU, through - FSampledAt);
    FMemoryStats.Repeat(FSampledMemory, through - FSampledAt);
    FSampledAt = through;
}

const QString& TWTSEntity::SearchText() const
{
    if (!FSearchTextValid)
    {
        FSearchText = BuildSearchText();
        FSearchChars = SearchCharsOf(FSearchText);
        FSearchTextValid = true;
    }
    return FSearchText;
}

int CompareTextAsciiCI(const QString& a, const QString& b)
{
    return CompareTextAscii(a, b);
}

uint64_t SearchCharsOf(QStringView text)
{
    // Letters take bits 0-25 and digits 26-35; the other ASCII characters share bits 36-47 and the rest
    // bits 48-63 (a shared bit only lets more texts on to the full search).
    static constexpr auto AsciiBits = []
    {
        std::array<uint8_t, 128> bits{};
        for (int c = 0; c < 128; ++c)
            bits[size_t(c)] = uint8_t(36 + c % 12);
        for (int c = 'a'; c <= 'z'; ++c)
            bits[size_t(c)] = uint8_t(c - 'a');
        for (int c = 'A'; c <= 'Z'; ++c)
            bits[size_t(c)] = uint8_t(c - 'A');
        for (int c = '0'; c <= '9'; ++c)
            bits[size_t(c)] = uint8_t(26 + c - '0');
        return bits;
    }();
    uint64_t chars = 0;
    for (const QChar c : text)
    {
        const char16_t code = c.unicode();
        chars |= uint64_t(1) << (code < 128 ? AsciiBits[code] : 48 + code % 16);
    }
    return chars;
}

QString SearchFold(const QString& text)
{
    // Search texts are mostly ASCII, and the locale's case mapping costs more than the rest of making one:
    // every locale lowers ASCII letters as plain ASCII does, but the Turkish and Azerbaijani, whose capital
    // I lowers to a dotless i.
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    bool ascii = true;
    bool upper = false;
    for (qsizetype i = 0; i < size && ascii; ++i)
    {
        const char16_t unit = data[i].unicode();
        ascii = unit < 0x80;
        upper = upper || (unit >= u'A' && unit <= u'Z');
    }
    if (!ascii)
        return FilterLowerText(text);
    if (!upper)
        return text;
    const QLocale::Language language = QLocale().language();
    if (language == QLocale::Turkish || language == QLocale::Azerbaijani)
        return FilterLowerText(text);
    QString folded = text;
    QChar* out = folded.data();
    for (qsizetype i = 0; i < size; ++i)
        if (const char16_t unit = out[i].unicode(); unit >= u'A' && unit <= u'Z')
            out[i] = QChar(char16_t(unit + (u'a' - u'A')));
    return folded;
}

QString EntitySizeText(double bytes, bool blank)
{
    return GeneralManager().GetOptions().SizeText(bytes, -1, blank);
}

QString EntitySpeedText(double bytesPerSecond, bool blank)
{
    return GeneralManager().GetOptions().SpeedText(bytesPerSecond, blank);
}

QString EntityDateTimeText(TDateTime value)
{
    if (value == 0)
        return QString();
    return LocalDateTimeText(DateTimeToQDateTime(value));
}

// The user's own format with the month and day names of the language shown, as LocalDateTimeText writes them.
TEntityDateTimeTexts::TEntityDateTimeTexts()
    : TEntityDateTimeTexts(LanguageLocale(), QLocale::system().dateTimeFormat(QLocale::ShortFormat))
{
}

TEntityDateTimeTexts::TEntityDateTimeTexts(const QLocale& locale, const QString& format)
    : FLocale(locale), FFormat(format), FShowsZone(format.contains(u't'))
{
}

QString TEntityDateTimeTexts::Formatted(const QDateTime& value, const QString& format) const
{
    return format.isEmpty() ? FLocale.toString(value, QLocale::ShortFormat) : FLocale.toString(value, format);
}

QString TEntityDateTimeTexts::Text(TDateTime value) const
{
    if (value == 0)
        return QString();
    // The same date and time held in UTC: without a zone field the text is the same, and no zone is looked up.
    const QDateTime wall = DateTimeToQDateTime(value, Qt::UTC);
    if (!FShowsZone)
        return Formatted(wall, FFormat);
    const int64_t wallMs = wall.toMSecsSinceEpoch();
    for (const TZoneSpan& span : FSpans)
        if (wallMs >= span.FromWallMs && wallMs < span.ToWallMs)
            return FLocale.toString(wall, span.Format);
    const QDateTime local = DateTimeToQDateTime(value);
    QString text = Formatted(local, FFormat);
    AddSpan(local, wall, text);
    return text;
}

void TEntityDateTimeTexts::AddSpan(const QDateTime& local, const QDateTime& wall, const QString& text) const
{
    constexpr int64_t Margin = 86400000; // wider than any shift of a zone's offset
    constexpr int64_t Open = std::numeric_limits<int64_t>::max();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!local.isValid() || !zone.isValid() || FSpans.size() >= 16)
        return;
    const int64_t offsetMs = int64_t(local.offsetFromUtc()) * 1000;
    if (int64_t(zone.offsetFromUtc(local)) * 1000 != offsetMs)
        return; // the zone's data and the local time disagree: every value the exact way
    int64_t fromWall = -Open;
    int64_t toWall = Open;
    if (zone.hasTransitions())
    {
        const QTimeZone::OffsetData previous = zone.previousTransition(local);
        const QTimeZone::OffsetData next = zone.nextTransition(local);
        if (previous.atUtc.isValid())
            fromWall = previous.atUtc.toMSecsSinceEpoch() + offsetMs + Margin;
        if (next.atUtc.isValid())
            toWall = next.atUtc.toMSecsSinceEpoch() + offsetMs - Margin;
    }
    else if (zone.hasDaylightTime())
        return;
    const int64_t wallMs = wall.toMSecsSinceEpoch();
    if (wallMs < fromWall || wallMs >= toWall)
        return;
    // The format with every unquoted 't' made the zone's name, quoted.
    const QString format = FFormat.isEmpty() ? FLocale.dateTimeFormat(QLocale::ShortFormat) : FFormat;
    QString name = local.timeZoneAbbreviation();
    name.replace(u'\'', QStringLiteral("''"));
    QString spanFormat;
    bool quoted = false;
    for (const QChar c : format)
    {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u't' && !quoted)
            spanFormat += u'\'' + name + u'\'';
        else
            spanFormat += c;
    }
    // The span's way must give this value's text, else the locale formats otherwise: no span.
    if (FLocale.toString(wall, spanFormat) != text)
        return;
    FSpans.push_back({fromWall, toWall, spanFormat});
}

bool IsZeroValue(double value)
{
    return std::fabs(value) <= 1e-12;
}

QString EntityNumberText(const char* format, double value)
{
    return Format(QString::fromLatin1(format), {value});
}

TDateTime EntityNow()
{
    static std::mutex lock;
    static uint64_t readAt = 0;
    static TDateTime now = 0;
    const uint64_t tick = TickCount();
    std::lock_guard guard(lock);
    if (readAt == 0 || tick < readAt || tick - readAt >= 250)
    {
        now = Now();
        readAt = tick;
    }
    return now;
}

int32_t TWTSEntity::ModelRow() const
{
    return FRowBlock ? FRowBlock->Owner->RowOf(this) : -1;
}
