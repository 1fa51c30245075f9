// The flat keyed item model behind each of the three live lists. Its rows are the visible entities
// in display order; the registry holds every entity of the list, visible or hidden by the filter.
// Entities belong to their lists; the model only points at them and keeps each one's row.
//
// Changes arrive in batches (BeginBatch ... EndBatch; calls outside a batch commit at once). A
// commit costs about the rows it adds, removes, moves or changes (each a logarithmic step in the
// row sequence), never a pass over the list. It emits, in this order: removals as contiguous row
// ranges in descending order (one layout change instead when they are scattered over many
// ranges); in a sorted list one layout change when changed rows no longer sort between their
// neighbours, then the new rows as insertions at their places (appended and placed in one layout
// change when they land in too many places); in an unsorted list the new rows in one insertion at
// the end; and one dataChanged with explicit roles over the span of the changed rows, or over the
// whole range when more than half of the rows changed. A commit never resets the model, so
// selection and scroll position survive.
//
// Sorting compares raw values through TWTSEntity::Compare; filtering is the list's predicate and
// the quick-search text, matched against each entity's cached lower-cased search text.
#pragma once

#include "Tree.Model.h"
#include "WTS.Entity.h"
#include "WTS.LiveRows.h"
#include "WTS.SortTextRanks.h"

#include <QAbstractItemModel>
#include <QFuture>
#include <QIcon>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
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
    // Columns whose texts follow the clock (idle time, durations). Their changes are not signalled:
    // the views repaint the visible cells of these columns on a timer of their own.
    void SetTimeColumns(TColumnMask columns) { FTimeColumns = columns; }
    TColumnMask TimeColumns() const { return FTimeColumns; }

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
    // Asks the memory for what Changed reads of the entity: for callers going through many.
    static void PrefetchChanged(const TWTSEntity* entity);
    // Changed in two steps, for many entities prepared off the GUI thread: NoteChanged marks the entity's
    // columns (on any thread, while the GUI thread waits, for entities of one owner per thread) and says
    // whether the entity must be queued; QueueChanged then queues those entities on the GUI thread without
    // reading them. An entity noted must be queued before the commit, or its row would never update again.
    static bool NoteChanged(TWTSEntity* entity, TColumnMask columns);
    void QueueChanged(const std::vector<TWTSEntity*>& noted);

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
    int VisibleCount() const { return int(FRows.Size()); }
    TWTSEntity* EntityAt(int row) const;
    // Registered entities in no particular order.
    const std::vector<TWTSEntity*>& Entities() const { return FAll; }
    // The registered entities that are checked, in no particular order: kept as check states change,
    // so a chart refresh reads its few rows instead of every entity.
    const std::unordered_set<TWTSEntity*>& CheckedEntities() const { return FCheckedEntities; }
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
    // A visible entity with its row.
    using TLocatedEntity = std::pair<int32_t, TWTSEntity*>;
    // What a re-filter by the needle changes.
    struct TNeedleFinds
    {
        std::vector<TLocatedEntity> Hides; // by row, descending
        std::vector<TKeyedRow> Shows;      // in the candidates' order, or sorted when Keyed
        bool Keyed = false;                // the shows hold their sort keys and are sorted by them
    };
    // The candidates whose row goes or comes by the kept predicate answer and the needle, found in
    // parts on the pool; widening: the needle only shrank, so visible rows stay unasked. Rows already
    // going or coming in this batch are left out; those found get no batch marks.
    // Leaves them in FNeedle.
    // rowOrder: the candidates are the visible rows in order.
    void FindNeedleChanges(const std::vector<TWTSEntity*>& candidates, bool widening, bool rowOrder);
    // A search may hide or bring back nearly every row: the first pass over a list (the one that makes
    // every search text) makes its buffers as long as the list, so that no later keystroke waits for
    // fresh memory.
    void PrepareSearchBuffers();
    // The quick search's buffers, as long as a list of so many rows needs them.
    struct TSearchBuffers
    {
        std::vector<TKeyedRow> Shows, ShowsScratch, Merged;
        std::vector<std::pair<int32_t, TWTSEntity*>> Hides;
        std::vector<TWTSEntity*> Candidates;
        std::vector<std::vector<TKeyedRow>> ShowParts;
        std::vector<std::vector<std::pair<int32_t, TWTSEntity*>>> HideParts;
        // Set by the pool's task once the buffers stand made; read with acquire before they are taken, so the
        // hand-back is an edge of its own (not only the future's state, which the thread sanitizer cannot see).
        std::atomic<bool> Made{false};
    };
    // Makes them, each page written once (a page's first write is what costs), on any thread.
    static void MakeSearchBuffers(TSearchBuffers& buffers, size_t rows);
    // Takes those longer than the kept ones.
    void AdoptSearchBuffers(TSearchBuffers& buffers);
    // A large list that outgrew its buffers gets new ones made on the pool, out of the way of the window's
    // thread, and takes them at a later commit or at the next search: the first search after the list grew
    // finds them ready instead of waiting for fresh memory.
    void WarmSearchBuffers();
    // Makes the search texts of new rows while their values are at hand (many in parts on the pool): the
    // first search would otherwise make every row's while the user waits for it.
    void MakeSearchTexts(const std::vector<TWTSEntity*>& entities);
    // How many parts a pass over this many candidates takes.
    static size_t NeedleParts(size_t candidates);
    // Start loading the fields a quick-search pass reads of an entity: where its row is and its search
    // text; then the text itself.
    static void PrefetchRowFields(const TWTSEntity* entity);
    static void PrefetchSearchText(const TWTSEntity* entity, uint64_t needleChars);
    // Marks a row to go or come by the entity's new answer, unless it is already marked.
    void MarkVerdict(TWTSEntity* entity, bool passes, std::vector<TWTSEntity*>& hides,
                     std::vector<TWTSEntity*>& shows) const;
    void Unregister(TWTSEntity* entity);
    // Puts a registered entity in the checked list or takes it out, as its check state says.
    void NoteCheckState(TWTSEntity* entity);
    bool Shown(const TWTSEntity* entity) const { return FRows.Holds(entity); }
    void Commit();
    // What the first pass of a commit makes of the changed rows: the lists it adds them to, the
    // columns that changed, whether the sort key read was a number (-1: none read), and the rows whose
    // filter predicate is left to ask on the GUI thread.
    struct TChangedPart
    {
        TChangedPart(std::vector<TWTSEntity*>& hides, std::vector<TWTSEntity*>& shows,
                     std::vector<TWTSEntity*>& changed, std::vector<TWTSEntity*>& dirty,
                     std::vector<TKeyedRow>& placing)
            : Hides(hides), Shows(shows), Changed(changed), Dirty(dirty), Placing(placing)
        {
        }
        std::vector<TWTSEntity*>& Hides;
        std::vector<TWTSEntity*>& Shows;
        std::vector<TWTSEntity*>& Changed;
        std::vector<TWTSEntity*>& Dirty;
        std::vector<TKeyedRow>& Placing;
        TColumnMask Columns = 0;
        int NumericSort = -1;
        std::vector<TWTSEntity*> Asking;
    };
    // The first pass over the pending changed rows; many in parts on the pool.
    void PassChangedRows(TChangedPart& whole);
    // The pass over pending changed rows [from, to). Parts over different rows run side by side: each
    // writes only its entities and their rows' key copies. Without askPredicate (on a pool thread) the
    // rows whose filter predicate must be asked go to the part's Asking list: the predicate is not
    // known to be safe on other threads. (The quick search is: its own pass runs on the pool too.)
    void PassChanged(size_t from, size_t to, TChangedPart& part, bool askPredicate);
    // Adds a changed row to the part's lists by whether it passes the filter now.
    void SortOutChanged(TWTSEntity* entity, TColumnMask columns, bool passes, TChangedPart& part);
    // Removes the rows of the entities and the located rows (clearing the entities' batch marks) as
    // contiguous ranges, or in one layout change when they are scattered.
    void RemoveRows(std::vector<TWTSEntity*>& hides, std::vector<TLocatedEntity>& located);
    void AppendRows(const std::vector<TWTSEntity*>& shows);
    // Sorted lists: new rows go to their places as contiguous insertions; false (nothing done)
    // when they would take too many.
    bool InsertSortedRows(std::vector<TWTSEntity*>& shows);
    // The same for new rows sorted on their numeric keys.
    bool InsertKeyedRows(const std::vector<TKeyedRow>& shows);
    // Inserts the rows, sorted, at their places (ascending) among the rows there before.
    void InsertAtPlaces(std::vector<TWTSEntity*>& shows, const std::vector<size_t>& places);
    // Sorted lists on numeric keys: each new row's place (the rows sorted by their keys); false when
    // they land in too many places to be inserted.
    bool KeyedInsertPlaces(const std::vector<TKeyedRow>& shows, std::vector<size_t>& places) const;
    // Sorted lists on numeric keys: removes the hidden rows, and merges the changed and the new rows
    // (sorted, with their keys) with the others, in one layout change.
    // placing: the keys of the changed rows whose sort value changed; refiltered: a re-filter may
    // have hidden some of them.
    void RebuildRows(std::vector<TWTSEntity*>& hides, std::vector<TKeyedRow>& placing, bool refiltered,
                     std::vector<TKeyedRow>& shows);
    // Sorted lists: whether every changed row still sorts between its neighbours.
    bool InOrder(const std::vector<TWTSEntity*>& dirty) const;
    // Puts the moved rows (already in the model) at their places in one layout change; inOrder: they
    // are sorted already.
    void PlaceRows(std::vector<TWTSEntity*>& moved, bool inOrder);
    using TKeyedEntity = TKeyedRow;
    // Many moved rows, sorted: merges them with the rows that stay, in one pass over the rows.
    void MergeRows(std::vector<TWTSEntity*>& moved);
    // Reads the entity's sort number of the sort column into its key; false when the column has
    // none (the entities of a model are of one kind, so this says it for every row).
    bool ReadSortKey(TWTSEntity* entity);
    // Whether the entity's kept sort key is the sort column's current one: read since the last sort and
    // its value not changed since (columns that follow the clock are read every time).
    bool SortKeyCurrent(const TWTSEntity* entity) const;
    // Reads the entity's sort key of a column, as ReadSortKey does, keeping nothing in the model but a
    // new text's rank (on any thread). textKey: set when the key is a text's rank (FTextRanks).
    bool ReadSortKey(TWTSEntity* entity, int column, bool* textKey = nullptr) const;
    // Whether the sort column sorts the entity's kind by a text (not a number).
    bool SortsByText(const TWTSEntity* entity) const;
    // A text column's key: the text's rank, with the entity's tie number.
    static void SetTextKey(TWTSEntity* entity, int column, double rank);
    // The keys read are a text column's ranks (and whether the text alone decides, by the entity's kind).
    void NoteTextKeys(const TWTSEntity* entity);
    // For a text sort column: reads every registered entity's key (hidden ones too) in parts on the pool,
    // ranking all their texts at once first (TSortTextRanks::Assign) when rankAll. False for other columns.
    bool ReadTextKeys(bool rankAll);
    // At a commit's start, before any key is read: ranks the new rows' texts together
    // (TSortTextRanks::RanksOf) and reads their keys.
    void RankNewTexts();
    // The text ranks were numbered anew in their old order: the rows keep their order and read the new
    // numbers, hidden rows too.
    void ReadTextKeysAgain();
    // A new key generation: keys read before are read again.
    void NextKeyEpoch();
    // Whether the text ranks the rows' keys were read with stopped comparing with new ones, or the ranks
    // grew to many more texts than the list has (texts of rows long gone; a list that only shrinks keeps
    // them till it grows): a new sort reads them anew.
    bool TextRanksStale() const;
    // The entities with their rows, by row descending.
    std::vector<TLocatedEntity> Locate(const std::vector<TWTSEntity*>& entities) const;
    // One dataChanged over the changed rows' span, in the columns any of them changed: a view repaints
    // only the rows it shows, while each signal costs it a look at its rows of its own, so runs of rows
    // scattered over the list go as one.
    void EmitChanged(int firstRow, int lastRow, TColumnMask columns);
    // One dataChanged over every row for the given columns.
    void EmitChangedEverywhere(TColumnMask columns);
    bool Less(const TWTSEntity* a, const TWTSEntity* b) const;
    // An entity's sort key as read last, with the entity.
    static TKeyedRow KeyedOf(const TWTSEntity* entity);
    // Less for entities whose sort texts compare equal: their tie rule alone (CompareTie).
    bool TieLess(const TWTSEntity* a, const TWTSEntity* b) const;
    // Less on the kept numeric keys, the entities' own rule for ties.
    bool LessKeyed(const TWTSEntity* a, const TWTSEntity* b) const;
    // The same on keys read into an array.
    bool KeyedLess(const TKeyedEntity& a, const TKeyedEntity& b) const;
    // Stable sort in the current order, on plain numeric keys where the column has them.
    void SortEntities(std::vector<TWTSEntity*>& entities) const;
    // Numeric sort keys with their entities, in the model's order.
    void SortKeyed(std::vector<TKeyedEntity>& keyed) const;
    // Runs change() inside a layout change and moves the persistent indexes with their entities.
    template <class TChange> void ChangeLayout(TChange change);

    std::vector<TTreeColumn> FColumns;
    int FMainColumn = 0;
    bool FCheckBoxes = false;
    TColumnMask FTimeColumns = 0;

    TLiveRows FRows;               // visible, in display order
    std::vector<TWTSEntity*> FAll; // registered
    std::unordered_set<TWTSEntity*> FCheckedEntities;

    int FBatchDepth = 0;
    bool FLaidOut = false; // the commit changed the layout
    std::vector<TWTSEntity*> FPendingAdds;
    std::vector<TWTSEntity*> FPendingHides;
    std::vector<TWTSEntity*> FPendingChanged;
    std::vector<std::unique_ptr<TWTSEntity>> FRetired;
    // The vectors of one commit, kept from one to the next: new ones each time cost their pages. A
    // commit started by a receiver of another's signals takes new ones.
    struct TCommitScratch
    {
        std::vector<TWTSEntity*> Shows;
        std::vector<TWTSEntity*> Changed; // visible rows whose values changed
        std::vector<TWTSEntity*> Dirty;   // rows whose sort value changed
        std::vector<TKeyedRow> Placing;   // their keys
    };
    TCommitScratch FScratch;
    // A re-filter is due at the commit: of the predicate and the needle, or of the needle alone.
    bool FRefilterPredicate = false;
    bool FRefilterNeedle = false;
    QString FCommittedNeedle; // the needle the rows were last filtered with

    TFilter FFilter;
    TColumnMask FFilterColumns = AllColumns;
    QString FQuickSearch;
    QString FQuickNeedle;
    uint64_t FNeedleChars = 0; // SearchCharsOf(FQuickNeedle)
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    // The sort column sorts by numbers, kept in each entity's sort key.
    bool FNumericSort = false;
    // The generation of the entities' sort keys: a new one at each sort (a new column, or tie numbers
    // that changed), so keys read before are read again.
    uint32_t FKeyEpoch = 1;
    // Those numbers are a text's rank, equal for texts that compare equal; and the text alone decides
    // the order.
    bool FTextKey = false;
    bool FTextDecides = false;
    // The ranks of the sort column's texts, and their generation when the last sort read the keys.
    mutable TSortTextRanks FTextRanks;
    uint32_t FRankGeneration = 0;
    bool FTextRanksGrew = false; // in this commit
    // Buffers of the quick-search passes, kept between them: a new buffer as long as the list costs a
    // page fault per page, more than the pass's own work on it.
    TNeedleFinds FNeedle;
    std::vector<TKeyedRow> FShowsScratch;
    std::vector<TLocatedEntity> FHidesScratch;
    std::vector<std::vector<TKeyedRow>> FShowParts;
    std::vector<std::vector<TLocatedEntity>> FHideParts;
    std::vector<TWTSEntity*> FCandidates;
    // The buffers being made on the pool (WarmSearchBuffers), and when they are done.
    std::shared_ptr<TSearchBuffers> FWarmed;
    QFuture<void> FWarming;
};
