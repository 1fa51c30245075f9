// Tick locators (which values get a tick) and label formatters (the text of a tick) of the chart
// axes. Numbers are written in the user's locale; times are series times (UTC) shown as local time.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The formatters compute a unit's exponent as its distance from suBytes, so suMB gives 2; the
// order must match the unit name tables.
enum class TSizeUnit : uint8_t
{
    // As a unit it lets the axis maximum choose; as MaxUnit it holds automatic labels at bytes.
    suAuto,
    suBytes,
    suKB,
    suMB,
    suGB,
    suTB
};

class IAxisLocator
{
public:
    virtual ~IAxisLocator() = default;
    // pixelSize is the axis length. The values may lie slightly outside the range, and the list is
    // empty when the range has no usable span.
    virtual std::vector<double> GetMajorTicks(double min, double max, float pixelSize) const = 0;
    // Expects the list that GetMajorTicks returned for the same range.
    virtual std::vector<double> GetMinorTicks(double min, double max, const std::vector<double>& major) const = 0;
};

class IAxisFormatter
{
public:
    virtual ~IAxisFormatter() = default;
    virtual QString Format(double value) const = 0;
};

class ITickIntervalAware
{
public:
    virtual ~ITickIntervalAware() = default;
    virtual void SetTickInterval(double interval) = 0;
};

// Also optional and found by a cast; called on each recalculation before any label is formatted.
class IAxisRangeAware
{
public:
    virtual ~IAxisRangeAware() = default;
    virtual void SetAxisRange(double min, double max) = 0;
};

class TAutoLocator : public IAxisLocator
{
public:
    int32_t MaxTicks = 10;
    // Lower bound for the count from which the step is derived, not for the ticks returned; below
    // 2 it counts as 2.
    int32_t MinTicks = 3;
    int32_t PixelsPerTick = 30;
    // Ticks between two majors, so 4 cuts each interval into five.
    int32_t MinorTickCount = 4;

    static double NiceNumber(double x, bool round);
    std::vector<double> GetMajorTicks(double min, double max, float pixelSize) const override;
    std::vector<double> GetMinorTicks(double min, double max, const std::vector<double>& major) const override;
};

// Ticks at whole steps of the local time of day (values are series times in days).
class TTimeLocator : public IAxisLocator
{
public:
    int32_t SecPerTick = 60;
    int32_t TimePeriodMin = 5;
    // Smallest distance accepted between major ticks, except when even a week is too narrow.
    int32_t PixelsPerTick = 60;
    int32_t MinorTickCount = 6;

    std::vector<double> GetMajorTicks(double min, double max, float pixelSize) const override;
    std::vector<double> GetMinorTicks(double min, double max, const std::vector<double>& major) const override;
};

// Puts ticks on whole numbers only. A step of 1 leaves no whole value for minor ticks, and none
// are given.
class TIntegerLocator : public IAxisLocator
{
public:
    int32_t MaxTicks = 10;
    int32_t MinTicks = 3;
    int32_t PixelsPerTick = 25;

    static int64_t NiceIntegerStep(double range, int32_t count);
    std::vector<double> GetMajorTicks(double min, double max, float pixelSize) const override;
    std::vector<double> GetMinorTicks(double, double, const std::vector<double>&) const override { return {}; }
};

class TNumericFormatter : public IAxisFormatter, public ITickIntervalAware
{
public:
    TNumericFormatter(int32_t decimals, bool useThousandSeparator)
        : FDecimals(decimals), FUseThousandSeparator(useThousandSeparator)
    {
    }
    QString Format(double value) const override;
    void SetTickInterval(double interval) override;
    int32_t Decimals() const { return FDecimals; }
    bool UseThousandSeparator() const { return FUseThousandSeparator; }

private:
    // Negative means automatic: decimals follow the tick spacing, or the value itself while none
    // is known.
    int32_t FDecimals;
    bool FUseThousandSeparator;
    double FTickInterval = 0;
};

class TIntegerFormatter : public IAxisFormatter
{
public:
    explicit TIntegerFormatter(bool useThousandSeparator) : FUseThousandSeparator(useThousandSeparator) {}
    QString Format(double value) const override;

private:
    bool FUseThousandSeparator;
};

// Byte counts with "B", "KB", "MB", "GB", "TB"; the unit of every label comes from the axis maximum.
class TSizeFormatter : public IAxisFormatter, public IAxisRangeAware
{
public:
    TSizeFormatter(TSizeUnit unit, int32_t decimals, bool useBase1024 = true)
        : FUnit(unit), FDecimals(decimals), FUseBase1024(useBase1024)
    {
    }
    QString Format(double value) const override;
    void SetAxisRange(double min, double max) override { (void)min, FAxisMax = max; }
    TSizeUnit SizeUnit() const { return FUnit; }
    bool UseBase1024() const { return FUseBase1024; }
    int32_t Decimals() const { return FDecimals; }
    // Caps only the automatic choice. Labels already cached keep their text until the axis
    // recalculates.
    TSizeUnit MaxUnit = TSizeUnit::suTB;

private:
    TSizeUnit FUnit;
    int32_t FDecimals;
    bool FUseBase1024;
    // While 0, an automatic label picks its unit from its own size.
    double FAxisMax = 0;
};

// Bytes per second, or bits per second (times 8, base 1000) with UseBits.
class TSpeedFormatter : public IAxisFormatter, public IAxisRangeAware
{
public:
    TSpeedFormatter(TSizeUnit unit, int32_t decimals, bool useBits)
        : FUnit(unit), FDecimals(decimals), FUseBits(useBits)
    {
    }
    QString Format(double value) const override;
    void SetAxisRange(double min, double max) override { (void)min, FAxisMax = max; }
    TSizeUnit SpeedUnit() const { return FUnit; }
    bool UseBits() const { return FUseBits; }
    int32_t Decimals() const { return FDecimals; }
    TSizeUnit MaxUnit = TSizeUnit::suTB;

private:
    TSizeUnit FUnit;
    int32_t FDecimals;
    bool FUseBits;
    double FAxisMax = 0;
};

class TPercentFormatter : public IAxisFormatter, public ITickIntervalAware
{
public:
    TPercentFormatter(int32_t decimals, bool showSymbol) : FDecimals(decimals), FShowSymbol(showSymbol) {}
    QString Format(double value) const override;
    void SetTickInterval(double interval) override { FTickInterval = interval; }
    static int32_t DecimalsForInterval(double interval);
    double TickInterval() const { return FTickInterval; }
    bool ShowSymbol() const { return FShowSymbol; }

private:
    // Negative means automatic, as in TNumericFormatter.
    int32_t FDecimals;
    bool FShowSymbol;
    // Only a positive spacing is used; at 0 the value's size decides the decimals.
    double FTickInterval = 0;
};

class TTimeFormatter : public IAxisFormatter
{
public:
    explicit TTimeFormatter(bool showSeconds) : ShowSeconds(showSeconds) {}
    QString Format(double value) const override;
    // Read at each Format call, so a change reaches cached labels only after the axis drops its
    // tick cache.
    bool ShowSeconds;
    // Affects ticks at local midnight alone; the others keep showing the time.
    bool ShowDate = false;
};

// Fixed-point text of the value in the user's locale.
QString GraphFixedText(double value, int32_t decimals, bool thousands = false);
// The shortest decimal text of the value in the user's locale.
QString GraphShortestText(double value);
