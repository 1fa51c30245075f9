/*
 * Holds a list's column layout as plain values and turns it into INI text and back. Once a
 * TColumnStateList has its size, loading, captions and the index setters change existing entries
 * and add none. Loading prefers one comma-separated line per property and falls back to one key
 * per column and property; saving writes the joined lines and deletes the per-column keys.
 * TColumnSettings ties such a list to the settings manager: Initialize comes first, then
 * LoadFromStorage, then ApplyFirstRunDefaults, which depends on what the load found.
 */
#include "Tree.ColumnStates.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <algorithm>
#include <numeric>

namespace TreeColumnStates
{
// An empty text has no items; otherwise every comma starts a new one.
QStringList SplitItems(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u',');
}

// Blank space around the item is dropped, and text the parser rejects gives the caller's fallback,
// so one unreadable item doesn't cost the rest of the line.
int32_t ItemAsInteger(const QString& item, int32_t fallback)
{
    int32_t value = 0;
    return TryParseSettingsInteger(QStringView(item).trimmed(), value) ? value : fallback;
}

QString JoinIntegers(const QList<int32_t>& values)
{
    QStringList parts;
    for (int32_t v : values)
        parts.append(QString::number(v));
    return parts.join(u',');
}

// Word and index are joined with nothing between them: "Width" and 3 give "Width3".
QString LegacyKey(const char* word, int index)
{
    return QLatin1String(word) + QString::number(index);
}

// Each word that LoadFromIni reads per column has to be listed here, or SaveToIni would leave its
// keys behind.
const char* const LegacyWords[] = {"Visible", "Width", "Alignment", "Position", "Sorted", "SortDirection"};
} // namespace TreeColumnStates

using namespace TreeColumnStates;

// ---- alignment and sort direction ----

Qt::Alignment AlignmentToVcl(TColumnAlignment alignment)
{
    switch (alignment)
    {
    case TColumnAlignment::caRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TColumnAlignment::caCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

TColumnAlignment AlignmentFromVcl(Qt::Alignment alignment)
{
    // Only the horizontal part decides; the vertical flag that AlignmentToVcl adds is masked off.
    // Flags with neither right nor centre count as left.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight)
        return TColumnAlignment::caRight;
    if (horizontal & Qt::AlignHCenter)
        return TColumnAlignment::caCenter;
    return TColumnAlignment::caLeft;
}

// The numbers follow the order of the enum, which AlignmentToInt writes out by a plain cast.
// Reordering TColumnAlignment would break the round trip and misread stored numbers. Anything but
// 1 and 2 reads as left.
TColumnAlignment AlignmentFromInt(int32_t value)
{
    switch (value)
    {
    case 1:
        return TColumnAlignment::caRight;
    case 2:
        return TColumnAlignment::caCenter;
    default:
        return TColumnAlignment::caLeft;
    }
}

int32_t AlignmentToInt(TColumnAlignment alignment)
{
    return static_cast<int32_t>(alignment);
}

QString AlignmentText(TColumnAlignment alignment)
{
    switch (alignment)
    {
    case TColumnAlignment::caLeft:
        return TLangChanger::T(QStringLiteral("Left"));
    case TColumnAlignment::caRight:
        return TLangChanger::T(QStringLiteral("Right"));
    case TColumnAlignment::caCenter:
        return TLangChanger::T(QStringLiteral("Center"));
    }
    return QString();
}

// Only 1 means descending, so an unexpected number becomes ascending and not an enum value outside
// the two. SortDirectionToInt casts back by the enum's order, and ApplyColumnStates turns that
// number into a Qt::SortOrder, where ascending is 0 and descending 1.
TColumnSortDirection SortDirectionFromInt(int32_t value)
{
    return value == 1 ? TColumnSortDirection::csdDescending : TColumnSortDirection::csdAscending;
}

int32_t SortDirectionToInt(TColumnSortDirection direction)
{
    return static_cast<int32_t>(direction);
}

// ---- TColumnState ----

TColumnState TColumnState::CreateDefault()
{
    return TColumnState();
}

TColumnState TColumnState::Create(const QString& caption, int32_t width, TColumnAlignment alignment)
{
    TColumnState state;
    state.FCaption = caption;
    state.FWidth = width;
    state.FAlignment = alignment;
    return state;
}

// The With methods change a copy and leave the original alone, so calls can be chained, but the
// result has to be stored back, as SetSortColumn does.
TColumnState TColumnState::WithSort(TColumnSortDirection direction) const
{
    TColumnState copy = *this;
    copy.FSorted = true;
    copy.FSortDirection = direction;
    return copy;
}

TColumnState TColumnState::WithVisibility(bool visible) const
{
    TColumnState copy = *this;
    copy.FVisible = visible;
    return copy;
}

TColumnState TColumnState::WithPosition(int32_t position) const
{
    TColumnState copy = *this;
    copy.FPosition = position;
    return copy;
}

TColumnState TColumnState::WithMinWidth(int32_t minWidth) const
{
    TColumnState copy = *this;
    copy.FMinWidth = minWidth;
    return copy;
}

// The direction goes back to ascending too, so no earlier direction lingers on an unsorted column.
void TColumnState::ClearSort()
{
    FSorted = false;
    FSortDirection = TColumnSortDirection::csdAscending;
}

// Returns the new visibility, not the previous one.
bool TColumnState::ToggleVisibility()
{
    FVisible = !FVisible;
    return FVisible;
}

// ---- TColumnStateList ----

TColumnStateList TColumnStateList::Create(const QString& sectionName)
{
    TColumnStateList list;
    list.FSectionName = sectionName;
    return list;
}

TColumnStateList TColumnStateList::CreateWithCount(const QString& sectionName, int count)
{
    TColumnStateList list = Create(sectionName);
    list.Initialize(count);
    return list;
}

// Drops the existing entries and gives each column its index as position, since the default
// position 0 would otherwise be shared by all. The section name stays, and a negative count gives
// an empty list.
void TColumnStateList::Initialize(int count)
{
    FAlignmentsLoaded = false;
    FColumns.clear();
    for (int i = 0; i < std::max(count, 0); ++i)
        FColumns.append(TColumnState::CreateDefault().WithPosition(i));
}

TColumnState TColumnStateList::Columns(int index) const
{
    return index >= 0 && index < Count() ? FColumns[index] : TColumnState::CreateDefault();
}

void TColumnStateList::SetColumns(int index, const TColumnState& state)
{
    if (index >= 0 && index < Count())
        FColumns[index] = state;
}

// The position goes back to the column's index, so an earlier order is lost for it. Visibility,
// sort and minimum width stay as they are.
void TColumnStateList::SetColumnAt(int index, const QString& caption, int32_t width, TColumnAlignment alignment)
{
    if (index < 0 || index >= Count())
        return;
    TColumnState& state = FColumns[index];
    state.FCaption = caption;
    state.FWidth = width;
    state.FAlignment = alignment;
    state.FPosition = index;
}

// The list keeps its own count: three states given to a list of five replace the first three and
// leave the last two alone.
void TColumnStateList::FromArray(const QList<TColumnState>& columns)
{
    const int n = std::min(Count(), int(columns.size()));
    for (int i = 0; i < n; ++i)
        FColumns[i] = columns[i];
}

QString TColumnStateList::GetCaptionsString() const
{
    QStringList captions;
    for (const TColumnState& state : FColumns)
        captions.append(state.FCaption);
    return captions.join(u',');
}

// Items are matched to columns by index. Columns past the last item keep their caption, and
// surplus items are dropped.
void TColumnStateList::SetCaptionsFromString(const QString& captions)
{
    const QStringList items = captions.split(u',');
    const int n = std::min(Count(), int(items.size()));
    for (int i = 0; i < n; ++i)
        FColumns[i].FCaption = items[i].trimmed();
}

// If several columns are flagged, the first one is returned, and it is the one SaveToIni stores.
int TColumnStateList::GetSortedColumnIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (FColumns[i].FSorted)
            return i;
    return -1;
}

// Leaves at most one sorted column. An index outside the list matches none, so -1 clears the sort
// altogether.
void TColumnStateList::SetSortColumn(int index, TColumnSortDirection direction)
{
    for (int i = 0; i < Count(); ++i)
    {
        if (i == index)
            FColumns[i] = FColumns[i].WithSort(direction);
        else
            FColumns[i].ClearSort();
    }
}

void TColumnStateList::ClearSort()
{
    for (TColumnState& state : FColumns)
        state.ClearSort();
}

void TColumnStateList::ResetPositions()
{
    for (int i = 0; i < Count(); ++i)
        FColumns[i].FPosition = i;
}

bool TColumnStateList::ValidatePositions()
{
    // Count positions that are all in range and never repeat must cover 0..Count-1, so gaps need
    // no check of their own. With three columns 2,0,1 passes, while 0,0,2 and 0,1,3 both end as
    // 0,1,2.
    QList<bool> used(Count(), false);
    for (const TColumnState& state : FColumns)
    {
        if (state.FPosition < 0 || state.FPosition >= Count() || used[state.FPosition])
        {
            ResetPositions();
            return false;
        }
        used[state.FPosition] = true;
    }
    return true;
}

void TColumnStateList::ClosePositionGaps()
{
    // Holds column indexes sorted by position, so order[k] is the column shown at place k.
    // Positions 4,0,2 give the order 1,2,0, and the columns end up with positions 2,0,1.
    QList<int> order(Count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return FColumns[a].FPosition < FColumns[b].FPosition; });
    // Checks everything before it changes anything. Equal positions are neighbours after the sort,
    // so comparing with the previous one finds every duplicate; a duplicate or negative position
    // leaves the list exactly as it was.
    for (int k = 0; k < order.size(); ++k)
        if (FColumns[order[k]].FPosition < 0 ||
            (k > 0 && FColumns[order[k]].FPosition == FColumns[order[k - 1]].FPosition))
            return;
    for (int k = 0; k < order.size(); ++k)
        FColumns[order[k]].FPosition = k;
}

// A non-empty Widths line selects the joined form; otherwise the per-column keys are read, each
// with its own default. A section with neither gives visible, left-aligned, unsorted columns 100
// wide in creation order. Captions and minimum widths aren't touched. Positions are taken as read;
// checking them is the separate job of ValidatePositions.
void TColumnStateList::LoadFromIni(TMemIniFile& ini)
{
    if (Count() == 0)
        return;
    const QString widths = ini.ReadString(FSectionName, QStringLiteral("Widths"), QString());
    const QString hidden = ini.ReadString(FSectionName, QStringLiteral("Hidden"), QString());
    const QString positions = ini.ReadString(FSectionName, QStringLiteral("Positions"), QString());
    const QString sorted = ini.ReadString(FSectionName, QStringLiteral("Sorted"), QString());
    if (!widths.isEmpty())
    {
        const QStringList widthItems = SplitItems(widths);
        // Every column goes back to its defaults first, because Hidden, Positions and Sorted name
        // only what differs. Without this, values from before the load would show through.
        for (int i = 0; i < Count(); ++i)
        {
            TColumnState& state = FColumns[i];
            // A line with fewer items than columns is filled up with 100: "80,120" read into three
            // columns gives 80, 120 and 100.
            state.FWidth = i < widthItems.size() ? ItemAsInteger(widthItems[i], 100) : 100;
            state.FVisible = true;
            state.FAlignment = TColumnAlignment::caLeft;
            state.FPosition = i;
            state.ClearSort();
        }
        for (const QString& item : SplitItems(hidden))
        {
            const int32_t index = ItemAsInteger(item, 0);
            if (index >= 0 && index < Count())
                FColumns[index].FVisible = false;
        }
        // An empty Positions line means that no column was moved; the loop then has nothing to do
        // and the creation order set above stays.
        const QStringList positionItems = SplitItems(positions);
        for (int i = 0; i < std::min(Count(), int(positionItems.size())); ++i)
            FColumns[i].FPosition = ItemAsInteger(positionItems[i], i);
        const QStringList sortItems = SplitItems(sorted);
        if (!sortItems.isEmpty())
        {
            // The line holds an index and a direction: "2,1" sorts column 2 descending, and "2"
            // alone ascending. An unreadable index becomes -1, which fails the range check and
            // leaves the list unsorted.
            const int32_t index = ItemAsInteger(sortItems[0], -1);
            const int32_t direction = sortItems.size() > 1 ? ItemAsInteger(sortItems[1], 0) : 0;
            if (index >= 0 && index < Count())
                FColumns[index] = FColumns[index].WithSort(SortDirectionFromInt(direction));
        }
        // Going on to the per-column keys would overwrite the values just read with the defaults
        // of keys that don't exist.
        return;
    }
    TIniSettingsStorage storage(&ini);
    for (int i = 0; i < Count(); ++i)
    {
        TColumnState& state = FColumns[i];
        state.FVisible = storage.ReadBool(FSectionName, LegacyKey("Visible", i), true);
        state.FWidth = storage.ReadInteger(FSectionName, LegacyKey("Width", i), 100);
        state.FAlignment = AlignmentFromInt(storage.ReadInteger(FSectionName, LegacyKey("Alignment", i), 0));
        state.FPosition = storage.ReadInteger(FSectionName, LegacyKey("Position", i), i);
        state.FSortDirection =
            SortDirectionFromInt(storage.ReadInteger(FSectionName, LegacyKey("SortDirection", i), 0));
        state.FSorted = storage.ReadBool(FSectionName, LegacyKey("Sorted", i), false);
    }
}

// Hidden, Positions and Sorted are written even when empty, to replace the text of an earlier
// save. Widths 100, 80 and 120 in creation order, with the middle column hidden and the first
// sorted descending, give "100,80,120", "1", an empty Positions and "0,1".
void TColumnStateList::SaveToIni(TMemIniFile& ini) const
{
    if (Count() == 0)
        return;
    QList<int32_t> widths, hiddenIndices, positions;
    bool positionsMoved = false;
    for (int i = 0; i < Count(); ++i)
    {
        const TColumnState& state = FColumns[i];
        widths.append(state.FWidth);
        positions.append(state.FPosition);
        positionsMoved = positionsMoved || state.FPosition != i;
        if (!state.FVisible)
            hiddenIndices.append(i);
    }
    const int sortedIndex = GetSortedColumnIndex();
    ini.WriteString(FSectionName, QStringLiteral("Widths"), JoinIntegers(widths));
    ini.WriteString(FSectionName, QStringLiteral("Hidden"), JoinIntegers(hiddenIndices));
    ini.WriteString(FSectionName, QStringLiteral("Positions"), positionsMoved ? JoinIntegers(positions) : QString());
    ini.WriteString(FSectionName, QStringLiteral("Sorted"),
                    sortedIndex < 0
                        ? QString()
                        : JoinIntegers({sortedIndex, SortDirectionToInt(FColumns[sortedIndex].FSortDirection)}));
    // With the per-column keys gone, the section holds the layout in one form only.
    for (int i = 0; i < Count(); ++i)
        for (const char* word : LegacyWords)
            ini.DeleteKey(FSectionName, LegacyKey(word, i));
}

QString CaptionAt(const QString& captions, int index)
{
    const QStringList items = captions.split(u',');
    return index >= 0 && index < items.size() ? items[index].trimmed() : QString();
}

// ---- TColumnSettings ----

void TColumnSettings::Initialize(const QString& section, const QString& localizedCaptions, int columnCount)
{
    // Starts over from defaults and forgets any layout loaded before. A stored layout comes back
    // only through a LoadFromStorage after this call.
    FDefaultCaptions = localizedCaptions;
    FLoadedFromStorage = false;
    FColumns = TColumnStateList::CreateWithCount(section, columnCount);
    // Splitting an empty text gives one empty item, which leaves column 0 the same as a default
    // state.
    const QStringList captions = localizedCaptions.split(u',');
    for (int i = 0; i < FColumns.Count(); ++i)
    {
        const TColumnState state = i < captions.size()
                                       ? TColumnState::Create(captions[i].trimmed(), 100, TColumnAlignment::caLeft)
                                       : TColumnState::CreateDefault();
        FColumns.FColumns[i] = state.WithPosition(i);
    }
}

// Loading and saving both do nothing unless this holds, so a list without a section name is simply
// not stored.
bool TColumnSettings::CanPersist() const
{
    return !FColumns.FSectionName.isEmpty() && FColumns.Count() > 0 && SettingsManager().Initialized();
}

// When nothing can be loaded the flag keeps its value, which is false after Initialize, so the
// first-run defaults still apply.
void TColumnSettings::LoadFromStorage()
{
    if (CanPersist())
        FLoadedFromStorage = SettingsManager().LoadColumns(FColumns.FSectionName, FColumns);
}

void TColumnSettings::SaveToStorageNoFlush()
{
    if (CanPersist())
        SettingsManager().SaveColumns(FColumns.FSectionName, FColumns);
}

void TColumnSettings::SaveToStorage()
{
    SaveToStorageNoFlush();
    // SaveToStorageNoFlush doesn't tell whether it saved, so the manager is checked again before
    // the flush.
    if (!SettingsManager().Initialized())
        return;
    // Called from window destruction: a failed write must not escape from here.
    try
    {
        SettingsManager().Flush();
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("Settings"), QStringLiteral("Couldn't save column layout %s: %s"),
                 {FColumns.FSectionName, ExceptionMessage(e)});
    }
}

QString TColumnSettings::GetCaption(int index) const
{
    return index >= 0 && index < FColumns.Count() ? FColumns.FColumns[index].FCaption : QString();
}

void TColumnSettings::SetAlignment(int index, TColumnAlignment alignment)
{
    if (index >= 0 && index < FColumns.Count())
        FColumns.FColumns[index].FAlignment = alignment;
}

void TColumnSettings::SetVisibility(int index, bool visible)
{
    if (index >= 0 && index < FColumns.Count())
        FColumns.FColumns[index].FVisible = visible;
}

// Has to run after LoadFromStorage. The two tests are separate because a layout can be stored
// without alignments: the table then still sets the right-aligned columns, while the stored
// visibility stays. Columns the table doesn't name keep what they have, and the setters ignore
// indexes outside the list.
void TColumnSettings::ApplyFirstRunDefaults(const TColumnListTable& table)
{
    if (!HasStoredAlignments())
        for (int column : table.RightAligned)
            SetAlignment(column, TColumnAlignment::caRight);
    if (!FLoadedFromStorage)
        for (int column : table.Hidden)
            SetVisibility(column, false);
}
