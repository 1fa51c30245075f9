/*
 * Converts between day-count doubles, QDateTime and FILETIME, and serves the time from a
 * replaceable clock. TickCount, LocalNow and Now go through CurrentClock, so SetClock redirects
 * them together. Replacing or stepping a clock does not wake waiting threads here;
 * NotifyClockAdvanced has to be called afterwards.
 */
#include "Common.DateTime.h"

#include <chrono>
#include <cmath>

namespace CommonDateTime
{
const QDate Epoch(1899, 12, 30);
const QDateTime FileTimeEpoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);

std::mutex ClockLock;
// Never destroyed: a thread still running while the process exits may read the clock.
std::shared_ptr<IClock>& ClockSlot()
{
    static auto* const clock = new std::shared_ptr<IClock>(std::make_shared<TSystemClock>());
    return *clock;
}
} // namespace CommonDateTime

using namespace CommonDateTime;

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const QDateTime local = value.toLocalTime();
    const int64_t days = Epoch.daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / MSecsPerDay;
    // Before the epoch the fraction is subtracted, since it still counts forward within the day:
    // 1899-12-29 06:00 is day -1 and fraction 0.25, giving -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    return DateTimeToQDateTime(value, Qt::LocalTime);
}

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec)
{
    const double days = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - days) * MSecsPerDay);
    int64_t wholeDays = static_cast<int64_t>(days);
    // Rounding can reach a full day, which QTime cannot hold: 1.9999999999 rounds to 86400000 ms
    // and becomes day 2 at 0 ms.
    if (ms >= int64_t(MSecsPerDay))
    {
        ms -= int64_t(MSecsPerDay);
        wholeDays += value >= 0 ? 1 : -1;
    }
    return QDateTime(Epoch.addDays(wholeDays), QTime::fromMSecsSinceStartOfDay(int(ms)), spec);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDateTimeToDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

int64_t MillisecondsBetween(TDateTime a, TDateTime b)
{
    return std::llround(std::fabs(a - b) * MSecsPerDay);
}

QDateTime FileTimeToQDateTime(uint64_t fileTime)
{
    // 10000 intervals of 100 ns make a millisecond; the remainder is dropped, so a round trip
    // through QDateTime loses it.
    return FileTimeEpoch.addMSecs(static_cast<qint64>(fileTime / 10000));
}

uint64_t QDateTimeToFileTime(const QDateTime& value)
{
    const qint64 ms = FileTimeEpoch.msecsTo(value.toUTC());
    // Times before 1601 become 0, because the result is unsigned.
    return ms < 0 ? 0 : static_cast<uint64_t>(ms) * 10000;
}

TDateTime FileTimeToDateTime(uint64_t fileTime)
{
    return QDateTimeToDateTime(FileTimeToQDateTime(fileTime).toLocalTime());
}

uint64_t TSystemClock::TickCount() const
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QDateTime TSystemClock::LocalNow() const
{
    return QDateTime::currentDateTime();
}

TManualClock::TManualClock(QDateTime start, uint64_t startTick) : FTick(startTick), FNow(std::move(start)) {}

uint64_t TManualClock::TickCount() const
{
    std::lock_guard guard(FLock);
    return FTick;
}

QDateTime TManualClock::LocalNow() const
{
    std::lock_guard guard(FLock);
    return FNow;
}

void TManualClock::Advance(int64_t milliseconds)
{
    std::lock_guard guard(FLock);
    FTick += static_cast<uint64_t>(milliseconds);
    FNow = FNow.addMSecs(milliseconds);
}

void TManualClock::SetLocalNow(const QDateTime& now)
{
    std::lock_guard guard(FLock);
    // The tick count stays as it is, so changing the wall clock does not move tick deadlines.
    FNow = now;
}

std::shared_ptr<IClock> CurrentClock()
{
    std::lock_guard guard(ClockLock);
    // The caller gets shared ownership, so a clock replaced by SetClock during a call lives until
    // that call is done.
    return ClockSlot();
}

std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock)
{
    std::lock_guard guard(ClockLock);
    std::shared_ptr<IClock> previous = ClockSlot();
    ClockSlot() = clock ? std::move(clock) : std::make_shared<TSystemClock>();
    return previous;
}

uint64_t TickCount()
{
    return CurrentClock()->TickCount();
}

QDateTime LocalNow()
{
    return CurrentClock()->LocalNow();
}

TDateTime Now()
{
    return QDateTimeToDateTime(LocalNow());
}
