// TDateTime (days since 1899-12-30 as a double, local time), its conversions, FILETIME
// conversions, and the one injectable clock every interval, time-out and idle time reads.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <mutex>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

// Local wall-clock conversions. A negative TDateTime keeps its fraction as a positive time of day.
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDateTime DateTimeToQDateTime(TDateTime value);
// The same date and time read in the given time spec (Qt::UTC: no zone look-up, no clock change in between).
QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
// Milliseconds between two TDateTimes, exact to the millisecond.
int64_t MillisecondsBetween(TDateTime a, TDateTime b);

// FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
QDateTime FileTimeToQDateTime(uint64_t fileTime);
uint64_t QDateTimeToFileTime(const QDateTime& value);
TDateTime FileTimeToDateTime(uint64_t fileTime); // to local time

class IClock
{
public:
    virtual ~IClock() = default;
    virtual uint64_t TickCount() const = 0; // milliseconds from an arbitrary start, never going back
    virtual QDateTime LocalNow() const = 0;
};

// Real time: a steady clock and the system's local time.
class TSystemClock : public IClock
{
public:
    uint64_t TickCount() const override;
    QDateTime LocalNow() const override;
};

// A clock that only moves when told to (tests).
class TManualClock : public IClock
{
public:
    explicit TManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)), uint64_t startTick = 1000000);
    uint64_t TickCount() const override;
    QDateTime LocalNow() const override;
    void Advance(int64_t milliseconds);
    void SetLocalNow(const QDateTime& now);

private:
    mutable std::mutex FLock;
    uint64_t FTick;
    QDateTime FNow;
};

std::shared_ptr<IClock> CurrentClock();
// Installs a clock (nullptr puts the system clock back); returns the previous one.
std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock);

uint64_t TickCount();
TDateTime Now();
QDateTime LocalNow();
