// The flat keyed item model behind each of the three live lists. Its rows are the visible entities
// in display order; the registry holds every entity of the list, visible or hidden by the filter.
// Entities belong to their lists; the model only points at them and keeps each one's row.
//
// Changes arrive in batches (BeginBatch ... EndBatch; calls outside a batch commit at once). A
// commit emits, in this order: removals as contiguous row ranges in descending order (one layout
// change instead when they are scattered over many ranges), the new rows in one insertion at the
// end, one re-sort when new rows came or a value of the sort column changed (merging the moved
// rows into the ones already in order), and dataChanged coalesced into runs of rows with explicit
// roles, or one signal over the whole range when more than half of the rows changed. A commit
// never resets the model, so selection and scroll position survive.
//
// Sorting compares raw values through TWTSEntity::Compare; filtering is the list's predicate and
// the quick-search text, matched against each entity's cached lower-cased search text.
#pragma once

#include "Tree.Model.h"
#include "WTS.Entity.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TLiveListModel : public QAbstractItemModel, public ITreeColumns
{
    Q_OBJECT

public:
    enum TRole
    {
        SortRole = Qt::UserRole + 1, // the raw value a column sorts by
        EntityRole                   // the entity as a void pointer
    };
    using TFilter = std::function<bool(const TWTSEntity& entity)>;

    explicit TLiveListModel(QObject* parent = nullptr);
    ~TLiveListModel() override;

    // Columns.
    void SetColumnCaptions(const QStringList& captions);
    int ColumnCount() const override { return int(FColumns.size()); }
    const TTreeColumn& Column(int index) const override { return FColumns[size_t(index)]; }
    void SetColumn(int index, const TTreeColumn& column) override;
    void SetColumnCount(int count) override;
    int MainColumn() const override { return FMainColumn; }
    void SetMainColumn(int column) override { FMainColumn = column; }
    // Rows carry a check box in the main column.
    bool CheckBoxes() const { return FCheckBoxes; }
    void SetCheckBoxes(bool on) { FCheckBoxes = on; }
    // Columns whose texts follow the clock (idle time, durations): repainted by every commit.
    void SetTimeColumns(TColumnMask columns) { FTimeColumns = columns; }

    // Batches.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return FBatchDepth > 0; }
    // Registers an entity; its row appears at the commit when it passes the filter.
    void Add(TWTSEntity* entity);
    // Unregisters an entity and frees it after its row is gone.
    void Retire(std::unique_ptr<TWTSEntity> entity);
    // Unregisters an entity without freeing it (its list keeps it).
    void Detach(TWTSEntity* entity);
    // Values of these columns changed.
    void Changed(TWTSEntity* entity, TColumnMask columns);

    // Filtering; each change re-filters every entity (at the commit when inside a batch). A changed
    // row is asked again only when a column the filter reads changed (or, under a quick search, a
    // searched value); the others keep their answer.
    void SetFilter(TFilter filter, TColumnMask reads = AllColumns);
    void SetFilterColumns(TColumnMask reads) { FFilterColumns = reads; }
    void SetQuickSearch(const QString& text);
    const QString& QuickSearch() const { return FQuickSearch; }
    bool HasFilter() const { return FFilter || !FQuickNeedle.isEmpty(); }
    void Refilter();
    bool Accepts(const TWTSEntity& entity) const;

    // Sorting: column -1 keeps the current order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    // Every registered entity, hidden ones included.
    int TotalCount() const { return int(FAll.size()); }
    int VisibleCount() const { return int(FRows.size()); }
    TWTSEntity* EntityAt(int row) const;
    // Registered entities in no particular order.
    const std::vector<TWTSEntity*>& Entities() const { return FAll; }
    QModelIndex IndexOf(const TWTSEntity* entity, int column = 0) const;
    // The entity behind an index of this model or of any proxy chain above it; null otherwise.
    static TWTSEntity* EntityOf(const QModelIndex& index);

    // Checks or unchecks every registered entity (hidden ones included) as checked() says, with one
    // dataChanged over the visible rows that changed; notify runs OnChecked for each changed entity.
    // The number of entities that changed.
    int SetAllChecked(const std::function<bool(const TWTSEntity& entity)>& checked, bool notify);

    std::function<QIcon(const QString& imageName)> OnGetImage;
    // After a check box was toggled through the model.
    std::function<void(TWTSEntity* entity)> OnChecked;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Register(TWTSEntity* entity);
    // Accepts, keeping the predicate's answer in the entity for later needle-only re-filters.
    bool Evaluate(TWTSEntity* entity) const;
    bool MatchesNeedle(const TWTSEntity& entity) const;
    // Whether each entity passes the kept predicate answer and the needle (a re-filter by the needle).
    std::vector<uint8_t> NeedleAnswers(const std::vector<TWTSEntity*>& entities) const;
    void Unregister(TWTSEntity* entity);
    void Commit();
    void RemoveRows(std::vector<TWTSEntity*>& hides);
    void AppendRows(const std::vector<TWTSEntity*>& shows);
    // Puts the dirty rows in order again; with hides, drops those rows in the same layout change.
    void MergeSort(std::vector<TWTSEntity*>& dirty, std::vector<TWTSEntity*>* hides = nullptr);
    using TKeyedEntity = std::pair<double, TWTSEntity*>;
    void MergeOnKeys(const std::vector<TKeyedEntity>& clean, const std::vector<TKeyedEntity>& dirty);
    // Reads the entity's sort number of the sort column into its key; false when the column has
    // none (the entities of a model are of one kind, so this says it for every row).
    bool ReadSortKey(TWTSEntity* entity);
    // Removes rows without signals (inside a layout change).
    void DropRows(std::vector<TWTSEntity*>& hides);
    // Sorts the rows to remove in descending order; the number of contiguous ranges they form.
    static size_t RemovalRanges(std::vector<TWTSEntity*>& hides);
    void EmitChanged(const std::vector<TWTSEntity*>& changed);
    void Renumber(size_t from);
    bool Less(const TWTSEntity* a, const TWTSEntity* b) const;
    // Stable sort in the current order, on plain numeric keys where the column has them.
    void SortEntities(std::vector<TWTSEntity*>& entities) const;
    // Signals one range over many scattered changed rows (more runs than separate signals are
    // worth); false when there are few enough runs to signal one by one.
    bool ScatteredChangeAsOneRange(const std::vector<TWTSEntity*>& changed, int lastColumn);
    // Numeric sort keys with their entities, in the model's order.
    void SortKeyed(std::vector<TKeyedEntity>& keyed) const;
    // Runs change() inside a layout change and moves the persistent indexes with their entities.
    template <class TChange> void ChangeLayout(TChange change);

    std::vector<TTreeColumn> FColumns;
    int FMainColumn = 0;
    bool FCheckBoxes = false;
    TColumnMask FTimeColumns = 0;

    std::vector<TWTSEntity*> FRows; // visible, in display order
    std::vector<TWTSEntity*> FAll;  // registered

    int FBatchDepth = 0;
    std::vector<TWTSEntity*> FPendingAdds;
    std::vector<TWTSEntity*> FPendingHides;
    std::vector<TWTSEntity*> FPendingChanged;
    // Scratch of the re-sort, kept so its memory is not taken from the system again each batch.
    std::vector<TKeyedEntity> FCleanKeyed;
    std::vector<TKeyedEntity> FDirtyKeyed;
    std::vector<std::unique_ptr<TWTSEntity>> FRetired;
    // A re-filter is due at the commit: of the predicate and the needle, or of the needle alone.
    bool FRefilterPredicate = false;
    bool FRefilterNeedle = false;
    QString FCommittedNeedle; // the needle the rows were last filtered with

    TFilter FFilter;
    TColumnMask FFilterColumns = AllColumns;
    QString FQuickSearch;
    QString FQuickNeedle;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    // The sort column sorts by numbers, kept in each entity's sort key.
    bool FNumericSort = false;
};
