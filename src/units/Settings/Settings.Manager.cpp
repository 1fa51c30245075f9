/*
 * Owns the settings storage behind one lazily created instance and translates tree column layouts
 * to and from its keys. Until Initialize supplies a storage, loading reports false, and saving and
 * flushing do nothing. LoadColumns sets defaults, tries the compact comma-separated keys and then
 * falls back to the older keys per column. SaveColumns writes the compact form and removes the
 * older keys of the columns it saved, so a layout changes form at its first save.
 */
#include "Settings.Manager.h"

#include "Common.Services.h"
#include "Tree.ColumnStates.h"

#include <mutex>

namespace SettingsManagerUnit
{
// Constant-initialised and trivially destroyed, so it is usable at any point of start-up and exit.
std::mutex InstanceLock;

// The compact layout, for example Widths=120,80,60 with Hidden=1 and Positions=0,2,1. Widths and
// Positions have one part per column, while Hidden lists the indexes of hidden columns.
const QString KeyWidths = QStringLiteral("Widths");
const QString KeyHidden = QStringLiteral("Hidden");
const QString KeyPositions = QStringLiteral("Positions");
const QString KeySorted = QStringLiteral("Sorted");
const QString KeyAlignments = QStringLiteral("Alignments");

// SaveColumns deletes the older keys by this list, so it must name the same words that
// LoadPerColumnKeys reads.
const char* const PerColumnWords[] = {"Visible", "Width", "Alignment", "Position", "Sorted", "SortDirection"};

QString PerColumnKey(const char* word, int index)
{
    return QLatin1String(word) + QString::number(index);
}

QStringList SplitParts(const QString& text)
{
    // Splitting an empty string would give one empty part, which callers would count as a stored
    // value. Empty parts inside a text are kept, so in "80,,60" the 60 still belongs to column 2.
    return text.isEmpty() ? QStringList() : text.split(u',');
}

bool TryPartAsInteger(const QString& part, int32_t& value)
{
    return TryParseSettingsInteger(QStringView(part).trimmed(), value);
}

int32_t PartAsInteger(const QString& part, int32_t fallback)
{
    int32_t value = 0;
    return TryPartAsInteger(part, value) ? value : fallback;
}

// A blank part means nothing was stored for that column, so callers leave its current value alone.
bool IsBlankPart(const QString& part)
{
    return QStringView(part).trimmed().isEmpty();
}

QString JoinNumbers(const QList<int32_t>& values)
{
    QStringList parts;
    for (int32_t v : values)
        parts.append(QString::number(v));
    return parts.join(u',');
}
} // namespace SettingsManagerUnit

using namespace SettingsManagerUnit;

std::atomic<TSettingsManager*> TSettingsManager::FInstance{nullptr};

TSettingsManager& TSettingsManager::GetInstance()
{
    // The acquire pairs with the release store below: a thread that sees the pointer without
    // taking the lock also sees the finished object.
    TSettingsManager* instance = FInstance.load(std::memory_order_acquire);
    if (instance)
        return *instance;
    std::lock_guard guard(InstanceLock);
    // Another thread may have created the instance while this one waited. The mutex already orders
    // the two, so a relaxed load is enough.
    instance = FInstance.load(std::memory_order_relaxed);
    if (!instance)
    {
        CheckServicesRunning("The settings manager");
        instance = new TSettingsManager;
        FInstance.store(instance, std::memory_order_release);
    }
    return *instance;
}

void TSettingsManager::ReleaseInstance()
{
    std::lock_guard guard(InstanceLock);
    // The pointer is cleared as it is taken, so a second call deletes null, which does nothing.
    // References handed out earlier are invalid from here on.
    delete FInstance.exchange(nullptr, std::memory_order_acq_rel);
}

TSettingsManager& SettingsManager()
{
    return TSettingsManager::GetInstance();
}

void TSettingsManager::Initialize(std::shared_ptr<ISettingsStorage> storage)
{
    // The storage being replaced is not flushed here, so a caller with pending changes flushes
    // before the switch.
    FStorage = std::move(storage);
    FInitialized = true;
}

void TSettingsManager::Flush()
{
    if (FStorage && !FFlushesHeld)
        FStorage->Flush();
}

void TSettingsManager::FlushHeld()
{
    // The hold ends first, or Flush would skip the write. If the storage throws, the hold is still
    // over. The write is asked for whether or not Flush was called during the hold.
    FFlushesHeld = false;
    Flush();
}

bool TSettingsManager::LoadColumns(const QString& section, TColumnStateList& columns)
{
    if (!FStorage || columns.Count() == 0)
        return false;
    // These defaults stay in the list even when no layout is found and the result is false. A
    // width the caller has set is kept, and only 0 becomes 100.
    for (int i = 0; i < columns.Count(); ++i)
    {
        TColumnState& state = columns.FColumns[i];
        state.FVisible = true;
        state.FPosition = i;
        state.ClearSort();
        if (state.FWidth == 0)
            state.FWidth = 100;
    }
    // The compact keys win when both layouts are present.
    if (LoadCompactColumns(section, columns))
        return true;
    // Width0 alone decides whether the older layout exists; the other older keys without it are
    // not looked at.
    if (!FStorage->ValueExists(section, PerColumnKey("Width", 0)))
        return false;
    LoadPerColumnKeys(section, columns);
    return true;
}

bool TSettingsManager::LoadCompactColumns(const QString& section, TColumnStateList& columns)
{
    // SaveColumns always writes Widths for a non-empty list, so it serves as the mark of this
    // layout. Without it the columns are left untouched for the fallback.
    const QString widths = FStorage->ReadString(section, KeyWidths, QString());
    if (widths.isEmpty())
        return false;
    const int count = columns.Count();

    const QStringList widthParts = SplitParts(widths);
    // Columns may have been added or removed since the save: missing parts leave the current width
    // and surplus ones are ignored. With three columns, "120,,x" changes only the first.
    for (int i = 0; i < std::min(count, int(widthParts.size())); ++i)
    {
        int32_t width = 0;
        if (!IsBlankPart(widthParts[i]) && TryPartAsInteger(widthParts[i], width))
            columns.FColumns[i].FWidth = width;
    }

    QList<bool> hidden(count, false);
    // With four columns "1,3" hides the second and the fourth. An unreadable part becomes -1 and
    // fails the range test, as does the index of a column that is gone.
    for (const QString& part : SplitParts(FStorage->ReadString(section, KeyHidden, QString())))
    {
        const int32_t index = PartAsInteger(part, -1);
        if (index >= 0 && index < count)
            hidden[index] = true;
    }
    for (int i = 0; i < count; ++i)
        columns.FColumns[i].FVisible = !hidden[i];

    const QStringList positionParts = SplitParts(FStorage->ReadString(section, KeyPositions, QString()));
    for (int i = 0; i < std::min(count, int(positionParts.size())); ++i)
        if (!IsBlankPart(positionParts[i]))
            columns.FColumns[i].FPosition = PartAsInteger(positionParts[i], i);
    // Stored while the list had more columns: the columns it still has keep their order.
    if (positionParts.size() > count)
        columns.ClosePositionGaps();

    const QStringList sortParts = SplitParts(FStorage->ReadString(section, KeySorted, QString()));
    // The value is a pair of column index and direction code. Anything shorter leaves the list
    // unsorted, since LoadColumns has cleared the sort marks.
    if (sortParts.size() >= 2)
    {
        const int32_t index = PartAsInteger(sortParts[0], -1);
        const int32_t direction = PartAsInteger(sortParts[1], 0);
        if (index >= 0 && index < count)
            columns.FColumns[index] = columns.FColumns[index].WithSort(SortDirectionFromInt(direction));
    }

    const QString alignments = FStorage->ReadString(section, KeyAlignments, QString());
    // Without stored alignments the flag and the columns' own alignments stay as the caller set
    // them.
    if (!alignments.isEmpty())
    {
        columns.FAlignmentsLoaded = true;
        const QStringList alignmentParts = SplitParts(alignments);
        for (int i = 0; i < std::min(count, int(alignmentParts.size())); ++i)
            if (!IsBlankPart(alignmentParts[i]))
                columns.FColumns[i].FAlignment = AlignmentFromInt(PartAsInteger(alignmentParts[i], -1));
    }

    // Positions were taken over as stored, so repeated or out-of-range numbers may be present up
    // to this call. It has to follow the last change to them.
    columns.ValidatePositions();
    return true;
}

void TSettingsManager::LoadPerColumnKeys(const QString& section, TColumnStateList& columns)
{
    // The older layout: one key per column and property. Several columns may come out sorted.
    columns.FAlignmentsLoaded = true;
    for (int i = 0; i < columns.Count(); ++i)
    {
        // Every property has its own fallback, so a partly stored column still loads: visible, its
        // present width, alignment code 0, position i and unsorted.
        TColumnState& state = columns.FColumns[i];
        state.FVisible = FStorage->ReadBool(section, PerColumnKey("Visible", i), true);
        state.FWidth = FStorage->ReadInteger(section, PerColumnKey("Width", i), state.FWidth);
        state.FAlignment = AlignmentFromInt(FStorage->ReadInteger(section, PerColumnKey("Alignment", i), 0));
        state.FPosition = FStorage->ReadInteger(section, PerColumnKey("Position", i), i);
        state.FSorted = FStorage->ReadBool(section, PerColumnKey("Sorted", i), false);
        state.FSortDirection =
            SortDirectionFromInt(FStorage->ReadInteger(section, PerColumnKey("SortDirection", i), 0));
    }
    columns.ValidatePositions();
}

void TSettingsManager::SaveColumns(const QString& section, const TColumnStateList& columns)
{
    // An empty list writes nothing, so a layout stored earlier survives.
    if (!FStorage || columns.Count() == 0)
        return;
    QList<int32_t> widths, hidden, positions, alignments;
    bool positionsMoved = false;
    int sortedIndex = -1;
    for (int i = 0; i < columns.Count(); ++i)
    {
        const TColumnState& state = columns.FColumns[i];
        widths.append(state.FWidth);
        if (!state.FVisible)
            hidden.append(i);
        positions.append(state.FPosition);
        positionsMoved = positionsMoved || state.FPosition != i;
        alignments.append(AlignmentToInt(state.FAlignment));
        if (state.FSorted)
            sortedIndex = i; // the highest sorted index wins
    }

    FStorage->WriteString(section, KeyWidths, JoinNumbers(widths));
    // Lists with nothing to say are deleted rather than skipped, or a value from an earlier save
    // would return at the next load.
    if (hidden.isEmpty())
        FStorage->DeleteKey(section, KeyHidden);
    else
        FStorage->WriteString(section, KeyHidden, JoinNumbers(hidden));
    // The natural order is the load default, so 0,1,2 removes the key while 0,2,1 is written.
    if (positionsMoved)
        FStorage->WriteString(section, KeyPositions, JoinNumbers(positions));
    else
        FStorage->DeleteKey(section, KeyPositions);
    // One sorted column fits in this form: if columns 0 and 2 are both marked, index 2 is stored
    // with its direction.
    if (sortedIndex >= 0)
        FStorage->WriteString(
            section, KeySorted,
            JoinNumbers({sortedIndex, SortDirectionToInt(columns.FColumns[sortedIndex].FSortDirection)}));
    else
        FStorage->DeleteKey(section, KeySorted);
    FStorage->WriteString(section, KeyAlignments, JoinNumbers(alignments));

    // The older keys go only after the compact ones are written. Only indexes below the current
    // count are covered; keys of higher ones remain, but loading ignores them while Widths is
    // present.
    for (int i = 0; i < columns.Count(); ++i)
        for (const char* word : PerColumnWords)
            FStorage->DeleteKey(section, PerColumnKey(word, i));
}
