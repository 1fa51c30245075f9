// The base of every row of the three live lists (servers, sessions, processes): chart state (checked
// flag, time series, series style), running CPU and memory statistics over the entity's life, and
// the operations through which a list model asks a row for its texts, images, sort order and bars.
// Main thread only, with one exception: during a large quick search the list model has pool threads
// build the missing search texts (SearchText) while the main thread waits for them, each thread on
// entities of its own and from values nothing changes meanwhile.
#pragma once

#include "Common.DateTime.h"
#include "Graph.SeriesStyleSource.h"
#include "Graph.TimeSeries.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLiveListModel;
class TLiveRows;
struct TLiveRowBlock;

// Running statistics of a sample stream; a zero-filled record is empty.
struct TRunningStats
{
    double Min = 0; // undefined while Count is 0
    double Max = 0;
    double Sum = 0;
    int32_t Count = 0;

    void Update(double x);
    // Update(x) count times.
    void Repeat(double x, uint32_t count);
    double Avg() const { return Count > 0 ? Sum / Count : 0; }
    bool IsEmpty() const { return Count == 0; }
};

enum class TEntityKind
{
    ekServer,
    ekUser,
    ekProcess
};

// A set of column indexes (bit i = column i); the lists have at most 44 columns.
using TColumnMask = uint64_t;
constexpr TColumnMask ColumnBit(int column)
{
    return TColumnMask(1) << column;
}
constexpr TColumnMask AllColumns = ~TColumnMask(0);

class TWTSEntity
{
public:
    TWTSEntity() = default;
    virtual ~TWTSEntity();
    TWTSEntity(const TWTSEntity&) = delete;
    TWTSEntity& operator=(const TWTSEntity&) = delete;

    virtual TEntityKind Kind() const = 0;
    // Name of the normal/selected image of a cell; empty for none.
    virtual QString GetColumnImageName(int column) const = 0;
    // Name of the state image of a non-main cell (connection-quality icons); empty for none.
    virtual QString GetColumnStateImageName(int column) const;
    virtual double CPUUsage() const = 0;
    virtual double MemoryUsagePercent() const = 0;
    // Whether the CPU and memory cells of this row get percent bars.
    virtual bool ShowsBars() const { return true; }
    // Appends one point of the entity's metrics to its series.
    virtual void UpdateSeriesValues(TDateTime time) = 0;
    virtual QString GetTextForColumn(int column) const = 0;
    virtual QString DisplayName() const = 0;
    // Sort order against another entity for a column: negative, 0 or positive; 0 for another kind.
    virtual int Compare(const TWTSEntity& other, int column) const = 0;
    // Compare for two entities whose sort texts of the column (SortText) compare equal: the column's tie
    // rule alone. A sort asks it for equal text keys that hold their whole texts, where comparing the
    // texts again (and reading them) would only find them equal.
    virtual int CompareTie(const TWTSEntity& other, int column) const { return Compare(other, column); }
    // For such a column: a number (0 or more) that orders entities of equal sort texts as CompareTie does,
    // equal numbers for entities it tells equal, so a sort compares numbers instead of reading entities;
    // false when the entity has none (CompareTie is asked).
    virtual bool SortTie(int column, double& tie) const
    {
        (void)column;
        (void)tie;
        return false;
    }
    // The raw value a column sorts by (a number or a text), for consumers that sort on a role.
    virtual QVariant SortValue(int column) const = 0;
    // For a column sorted by one number: that number, so a sort can compare plain keys and ask
    // Compare only for ties. False for the other columns.
    virtual bool SortNumber(int column, double& value) const
    {
        (void)column;
        (void)value;
        return false;
    }
    // For a column that sorts by one text first, compared as CompareTextAsciiCI does: that text, so a
    // sort can compare the text's rank (TSortTextRanks) and ask only the tie rule for equal texts.
    // False for the other columns, whatever the entity holds.
    virtual bool SortText(int column, QString& text) const
    {
        (void)column;
        (void)text;
        return false;
    }
    // Whether that text alone decides the order: entities whose sort texts compare equal compare
    // equal (Compare has no tie rule of its own for the column), so equal ranks need no Compare.
    virtual bool SortTextDecides(int column) const
    {
        (void)column;
        return false;
    }
    // A hint for a cell; empty for none.
    virtual QString GetHint(int column) const;
    // A row of a server that no longer answers: kept, but its values are the last ones read.
    virtual bool IsStale() const { return false; }

    bool Checked() const { return FChecked; }
    // Stores the flag; a checked entity with a style generator gets the style of its series name,
    // otherwise the style is cleared. Set from the list's check boxes, never by the entity itself.
    void SetChecked(bool checked);
    // The entity's chart series, made on first use: most entities are never charted.
    TTimeSeries* Series() const;
    bool HasSeries() const { return FSeries != nullptr; }
    // Drops the points no reader needs any more: the charts and summary cards show at most the last hour (their
    // window is 1 to 60 minutes) and the sparklines of the inspector's hero card the last 90 points. Points go in
    // steps of ten minutes, so a series is trimmed (and its change told) once in ten minutes at most. Main thread.
    void TrimSeries(TDateTime now);
    static constexpr double SeriesKeptMinutes = 60;
    static constexpr int32_t SeriesKeptPoints = 90;
    const std::shared_ptr<ISeriesStyle>& SeriesStyle() const { return FSeriesStyle; }
    void SetSeriesStyleGenerator(std::shared_ptr<ISeriesStyleGenerator> generator)
    {
        FSeriesStyleGenerator = std::move(generator);
    }
    const TRunningStats& CPUStats() const
    {
        SettleOwedUsageSamples();
        return FCPUStats;
    }
    const TRunningStats& MemoryStats() const
    {
        SettleOwedUsageSamples();
        return FMemoryStats;
    }
    // One sample of CPUUsage and MemoryUsagePercent into the running statistics.
    void RecordUsageSample();
    // The owning list's count of applied refreshes. Each refresh gives every entity of the list one
    // sample; one whose values the refresh left as they were is not touched then: its samples of
    // those refreshes are recorded (the last values again) when it is next sampled or read.
    void SetSampleClock(const uint32_t* clock)
    {
        FSampleClock = clock;
        FSampledAt = clock ? *clock : 0;
    }

    // The lower-cased (user's locale) text the quick search looks in: the searched values joined by
    // line feeds, rebuilt only when one of them changed.
    const QString& SearchText() const;
    // Which characters SearchText holds (SearchCharsOf), made with it: a needle with a character the text
    // lacks is not in it, and the text need not be read to know.
    uint64_t SearchChars() const
    {
        (void)SearchText();
        return FSearchChars;
    }

    // Raised first thing in the destructor.
    std::function<void(TWTSEntity* sender)> OnDestroying;

    // A mark the owning list sets during one update (which entities it touched).
    uint32_t ListMark = 0;

    // The row of the entity in its model; -1 while it is hidden or not in a model. Kept by the model.
    int32_t ModelRow() const;

protected:
    // The searched values, lower-cased and joined; called when the cache was invalidated.
    virtual QString BuildSearchText() const = 0;
    // The name of the entity's series, asked when the series is made and by RenameSeries.
    virtual QString SeriesName() const { return QString(); }
    // A made series takes the name SeriesName gives now.
    void RenameSeries();
    void InvalidateSearchText() { FSearchTextValid = false; }

private:
    // Records the samples owed after the last one through that refresh: its last values once each.
    void SettleUsageSamples(uint32_t through) const;
    void SettleOwedUsageSamples() const
    {
        if (FSampleClock)
            SettleUsageSamples(*FSampleClock);
    }

    friend class TLiveListModel;
    friend class TLiveRows;

    bool FChecked = false;
    mutable std::unique_ptr<TTimeSeries> FSeries;
    std::shared_ptr<ISeriesStyle> FSeriesStyle;
    std::shared_ptr<ISeriesStyleGenerator> FSeriesStyleGenerator;
    mutable TRunningStats FCPUStats;
    mutable TRunningStats FMemoryStats;
    const uint32_t* FSampleClock = nullptr;
    mutable uint32_t FSampledAt = 0; // the refresh of the last sample recorded
    double FSampledCPU = 0;          // the values of that sample
    double FSampledMemory = 0;
    mutable QString FSearchText;
    mutable uint64_t FSearchChars = 0; // SearchCharsOf(FSearchText), beside it: read where the text's pointer is
    mutable bool FSearchTextValid = false;
    // Kept by the model: the row's block (none while hidden), the place in the model's registry (-1 while
    // not registered), the columns changed in the open batch, and batch marks.
    TLiveRowBlock* FRowBlock = nullptr; // the block of the model's rows holding the entity
    mutable int32_t FRowSlotHint = 0;   // where in that block it was last found
    int32_t FModelIndex = -1;
    TColumnMask FPendingColumns = 0;
    uint8_t FBatchMarks = 0;
    // The list's predicate passed when last asked (the quick search is matched apart).
    bool FFilterPass = true;
    // The numbers the model sorts by, read when the sort column's value changed: a numeric column's
    // value, or the rank of a text column's text (TSortTextRanks).
    double FSortKey = 0;
    double FSortTie = -1;
    // The model's key generation these numbers were read in (0: none): a hidden row that comes back
    // with its sort value unchanged since keeps them instead of reading its text again.
    uint32_t FSortKeyEpoch = 0;
};

// Text comparison that ignores ASCII letter case only: <0, 0, >0.
int CompareTextAsciiCI(const QString& a, const QString& b);
// Three-way comparison of two values of any ordered type.
template <class T> int CompareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
// The locale's lower case of a text (the quick search ignores case under the user's locale).
QString SearchFold(const QString& text);
// A summary of the characters a text holds: one bit for each ASCII letter and digit, the other characters
// sharing the remaining bits. A text holding a needle holds every bit of the needle's summary, so a text
// whose summary lacks one of them cannot hold the needle.
uint64_t SearchCharsOf(QStringView text);
inline bool SearchCharsCover(uint64_t text, uint64_t needle)
{
    return (text & needle) == needle;
}

// Cell texts shared by the three kinds.
// TGeneralOptions::SizeText of a byte count (the format's own decimals); blank: empty for 0 or less.
QString EntitySizeText(double bytes, bool blank);
// TGeneralOptions::SpeedText of bytes per second; blank: empty for 0.
QString EntitySpeedText(double bytesPerSecond, bool blank);
// A local date-time in the user's date-and-time format; empty for 0.
QString EntityDateTimeText(TDateTime value);
// EntityDateTimeText for many values (the status report's rows): the locale is read once, and while its
// format shows no time zone the date and time are formatted as they stand, without the zone look-up that
// a local QDateTime makes for each value. Any thread; the texts follow the locale at construction.
// With a zone field, the zone's offset and name are read once per span between two of its transitions
// (a day's margin kept from each, where a wall time can be skipped or repeated): within a span the date and
// time are formatted as they stand, with the zone's name written in, and no zone is looked up per value.
class TEntityDateTimeTexts
{
public:
    TEntityDateTimeTexts();
    // A locale and a date-time format of its own in place of the system's short format.
    TEntityDateTimeTexts(const QLocale& locale, const QString& format);
    QString Text(TDateTime value) const;
    // The spans read so far (tests).
    int32_t ZoneSpans() const { return int32_t(FSpans.size()); }

private:
    struct TZoneSpan
    {
        int64_t FromWallMs = 0; // the wall times of the span, as milliseconds of UTC
        int64_t ToWallMs = 0;
        QString Format; // the format with the zone's name written in
    };
    QString Formatted(const QDateTime& value, const QString& format) const;
    void AddSpan(const QDateTime& local, const QDateTime& wall, const QString& text) const;

    QLocale FLocale;
    QString FFormat; // empty: the locale's short format
    bool FShowsZone = true;
    mutable std::vector<TZoneSpan> FSpans;
};
// Zero within the platform's double tolerance (the "is zero" test of the cell texts).
bool IsZeroValue(double value);
// The program's Format of one number ("%.1f fps"), used for the metric columns.
QString EntityNumberText(const char* format, double value);
// The clock's local time, read at most once per 250 ms of ticks: sorting by idle time asks for it
// on every comparison.
TDateTime EntityNow();
