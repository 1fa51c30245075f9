// The value types of a list's column layout (visibility, width at 96 dpi, order, alignment, sort)
// and their persistence. Widget-free: copying a layout from or to a tree header lives elsewhere.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TMemIniFile;

enum class TColumnAlignment
{
    caLeft,
    caRight,
    caCenter
};

// Header alignment flags of a column (horizontal part; text is centred vertically).
Qt::Alignment AlignmentToVcl(TColumnAlignment alignment);
TColumnAlignment AlignmentFromVcl(Qt::Alignment alignment);
TColumnAlignment AlignmentFromInt(int32_t value);
int32_t AlignmentToInt(TColumnAlignment alignment);
// The translated word for the alignment; empty for a value outside the three.
QString AlignmentText(TColumnAlignment alignment);

enum class TColumnSortDirection
{
    csdAscending,
    csdDescending
};

TColumnSortDirection SortDirectionFromInt(int32_t value);
int32_t SortDirectionToInt(TColumnSortDirection direction);

struct TColumnState
{
    bool FVisible = true;
    QString FCaption;
    int32_t FWidth = 100; // 96-dpi pixels
    TColumnAlignment FAlignment = TColumnAlignment::caLeft;
    int32_t FPosition = 0; // display position, 0 = leftmost
    bool FSorted = false;
    TColumnSortDirection FSortDirection = TColumnSortDirection::csdAscending;
    int32_t FMinWidth = 50; // 96-dpi pixels

    static TColumnState CreateDefault();
    static TColumnState Create(const QString& caption, int32_t width, TColumnAlignment alignment);

    TColumnState WithSort(TColumnSortDirection direction) const;
    TColumnState WithVisibility(bool visible) const;
    TColumnState WithPosition(int32_t position) const;
    TColumnState WithMinWidth(int32_t minWidth) const;
    void ClearSort();
    bool ToggleVisibility();
    bool IsMainColumn() const { return FPosition == 0; }
};

// One state per column, indexed by the column's creation index (not by its position).
struct TColumnStateList
{
    QList<TColumnState> FColumns;
    QString FSectionName;
    bool FAlignmentsLoaded = false;

    static TColumnStateList Create(const QString& sectionName);
    static TColumnStateList CreateWithCount(const QString& sectionName, int count);
    void Initialize(int count);

    int Count() const { return int(FColumns.size()); }
    // Out of range: a default state on reading; writing is ignored.
    TColumnState Columns(int index) const;
    void SetColumns(int index, const TColumnState& state);
    void SetColumnAt(int index, const QString& caption, int32_t width, TColumnAlignment alignment);

    QList<TColumnState> ToArray() const { return FColumns; }
    void FromArray(const QList<TColumnState>& columns);
    QString GetCaptionsString() const;
    void SetCaptionsFromString(const QString& captions);

    int GetSortedColumnIndex() const;
    void SetSortColumn(int index, TColumnSortDirection direction);
    void ClearSort();
    void ResetPositions();
    // True when the positions are a permutation of 0..Count-1; otherwise resets them.
    bool ValidatePositions();
    // For a layout stored while the list had more columns: distinct positions with gaps (the places of the
    // columns it no longer has) become 0..Count-1 in the same order. Anything else is left to ValidatePositions.
    void ClosePositionGaps();

    // The layout's plain keys on an INI object, under FSectionName (no alignments).
    void LoadFromIni(TMemIniFile& ini);
    void SaveToIni(TMemIniFile& ini) const;
};

// Item `index` of a comma-separated caption list, trimmed; empty when there is none.
QString CaptionAt(const QString& captions, int index);

// What a list owner knows of one list's columns: where its layout is stored, its translated captions
// (asked at every use, so a change of language shows), how many columns it has and the first-run
// defaults (right-aligned when no alignments were stored, hidden when no layout was stored).
struct TColumnListTable
{
    QString Section;
    std::function<QString()> Captions;
    int Count = 0;
    QList<int> RightAligned;
    QList<int> Hidden;
};

// The column layout one list owner keeps, loaded from and saved to the program's settings.
struct TColumnSettings
{
    TColumnStateList FColumns;
    QString FDefaultCaptions;
    bool FLoadedFromStorage = false;

    void Initialize(const QString& section, const QString& localizedCaptions, int columnCount);
    void LoadFromStorage();
    void SaveToStorageNoFlush();
    // Saves and writes the settings file at once. Never throws: a failed write is logged.
    void SaveToStorage();

    bool HasStoredAlignments() const { return FLoadedFromStorage && FColumns.FAlignmentsLoaded; }
    QString GetCaption(int index) const;
    TColumnStateList GetStateList() const { return FColumns; }
    void SetStateList(const TColumnStateList& columns) { FColumns = columns; }
    void SetAlignment(int index, TColumnAlignment alignment);
    void SetVisibility(int index, bool visible);
    void SetSort(int columnIndex, TColumnSortDirection direction) { FColumns.SetSortColumn(columnIndex, direction); }
    void ClearSort() { FColumns.ClearSort(); }
    void ResetPositions() { FColumns.ResetPositions(); }

    // Puts the table's first-run defaults in place where nothing was stored.
    void ApplyFirstRunDefaults(const TColumnListTable& table);

private:
    bool CanPersist() const;
};
