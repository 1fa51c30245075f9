#include "WTS.Entity.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Filter.Engine.h"
#include "General.Manager.h"

#include <cmath>
#include <mutex>

#include <QLocale>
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

void TWTSEntity::SetChecked(bool checked)
{
    FChecked = checked;
    if (checked && FSeriesStyleGenerator && FSeries)
        FSeriesStyle = FSeriesStyleGenerator->GetSeriesStyleForObject(FSeries->Name());
    else
        FSeriesStyle.reset();
}

void TWTSEntity::RecordUsageSample()
{
    FCPUStats.Update(CPUUsage());
    FMemoryStats.Update(MemoryUsagePercent());
}

const QString& TWTSEntity::SearchText() const
{
    if (!FSearchTextValid)
    {
        FSearchText = BuildSearchText();
        FSearchTextValid = true;
    }
    return FSearchText;
}

int CompareTextAsciiCI(const QString& a, const QString& b)
{
    return CompareTextAscii(a, b);
}

QString SearchFold(const QString& text)
{
    return FilterLowerText(text);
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
    return QLocale::system().toString(DateTimeToQDateTime(value), QLocale::ShortFormat);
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
