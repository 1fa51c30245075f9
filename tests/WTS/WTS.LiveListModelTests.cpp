#include <gtest/gtest.h>

#include "Common.AsciiText.h"
#include "TestSupport.h"
#include "WTS.LiveListModel.h"
#include "WTS.LiveRows.h"
#include "WTS.SortTextRanks.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace LiveListModelTest
{
// A row with a text (column 0) and a number (column 1).
class TRow : public TWTSEntity
{
public:
    TRow(QString text, int value, bool numberKeys = false) : Text(std::move(text)), Value(value), NumberKeys(numberKeys)
    {
    }
    QString Text;
    int Value;
    bool NumberKeys;          // column 1 gives the model a sort number
    bool TextDecides = false; // says that its text alone decides the order of column 0 (as it does)
    void Set(int value) { Value = value; }
    void Rename(QString text)
    {
        Text = std::move(text);
        InvalidateSearchText();
    }

    TEntityKind Kind() const override { return TEntityKind::ekProcess; }
    QString GetColumnImageName(int) const override { return QString(); }
    double CPUUsage() const override { return Value; }
    double MemoryUsagePercent() const override { return 0; }
    void UpdateSeriesValues(TDateTime) override {}
    QString GetTextForColumn(int column) const override { return column == 0 ? Text : QString::number(Value); }
    QString DisplayName() const override { return Text; }
    int Compare(const TWTSEntity& other, int column) const override
    {
        const auto& o = static_cast<const TRow&>(other);
        return column == 0 ? CompareTextAsciiCI(Text, o.Text) : CompareValues(Value, o.Value);
    }
    QVariant SortValue(int column) const override { return column == 0 ? QVariant(Text) : QVariant(Value); }
    bool SortText(int column, QString& text) const override
    {
        if (column != 0)
            return false;
        text = Text;
        return true;
    }
    bool SortTextDecides(int column) const override { return column == 0 && TextDecides; }
    bool SortNumber(int column, double& value) const override
    {
        if (column != 1 || !NumberKeys)
            return false;
        value = Value;
        return true;
    }

protected:
    QString BuildSearchText() const override { return SearchFold(Text); }
};

// Fails the test on any warning the model tester reports.
class TTesterWarnings
{
public:
    TTesterWarnings() { FPrevious = qInstallMessageHandler(&TTesterWarnings::Handle); }
    ~TTesterWarnings() { qInstallMessageHandler(FPrevious); }
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Messages().append(message);
    }
    QtMessageHandler FPrevious;
};

struct TFixture
{
    TLiveListModel Model;
    std::map<TRow*, std::unique_ptr<TRow>> Owned; // rows not yet handed to Retire
    bool NumberKeys = false;                      // of the rows added
    bool TextDecides = false;                     // of the rows added

    TFixture() { Model.SetColumnCaptions({"Text", "Value"}); }
    ~TFixture()
    {
        for (auto& [row, owned] : Owned)
            Model.Detach(row);
    }
    TRow* Add(const QString& text, int value)
    {
        auto row = std::make_unique<TRow>(text, value, NumberKeys);
        row->TextDecides = TextDecides;
        TRow* raw = row.get();
        Owned.emplace(raw, std::move(row));
        Model.Add(raw);
        return raw;
    }
    // Rows prefix0, prefix1, ... valued 0, 1, ..., added in one batch.
    std::vector<TRow*> AddNumbered(const QString& prefix, int count)
    {
        std::vector<TRow*> rows;
        Model.BeginBatch();
        rows.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            rows.push_back(Add(prefix + QString::number(i), i));
        Model.EndBatch();
        return rows;
    }
    void Retire(TRow* row)
    {
        auto it = Owned.find(row);
        Model.Retire(std::move(it->second));
        Owned.erase(it);
    }
    std::vector<int> Values() const
    {
        std::vector<int> values;
        for (int row = 0; row < Model.rowCount(); ++row)
            values.push_back(static_cast<TRow*>(Model.EntityAt(row))->Value);
        return values;
    }
};

// The model's rows are exactly the accepted entities, in the sort order, each knowing its row.
void ExpectConsistent(const TFixture& f)
{
    int accepted = 0;
    for (const auto& [row, owned] : f.Owned)
        if (f.Model.Accepts(*row))
            ++accepted;
    ASSERT_EQ(f.Model.rowCount(), accepted);
    for (int r = 0; r < f.Model.rowCount(); ++r)
    {
        const TWTSEntity* entity = f.Model.EntityAt(r);
        ASSERT_EQ(entity->ModelRow(), r);
        ASSERT_TRUE(f.Model.Accepts(*entity));
        if (r > 0 && f.Model.SortColumn() >= 0)
        {
            const int order = f.Model.EntityAt(r - 1)->Compare(*entity, f.Model.SortColumn());
            ASSERT_TRUE(f.Model.SortOrder() == Qt::AscendingOrder ? order <= 0 : order >= 0) << "row " << r;
        }
    }
}
} // namespace LiveListModelTest

using namespace LiveListModelTest;

// The quick search shows exactly the rows whose text holds the needle, read apart from the model, for
// needles of letters, digits, characters that share a bit of the texts' summaries and characters beyond ASCII.
TEST(LiveListModel, QuickSearchShowsTheRowsHoldingTheNeedle)
{
    TFixture f;
    const QStringList texts{"chrome.exe", "WINWORD.EXE", "rdsh-0001!",   "a-b",           "a!b", "x_y/z",
                            "1204",       "Stra\u00dfe", "\u4e2d\u6587", "\u0131stanbul", ""};
    for (int i = 0; i < 3000; ++i) // enough rows for the pass to run in parts
        f.Add(texts[i % texts.size()] + (i % 7 == 0 ? QStringLiteral("w") : QString()), i);
    f.Model.sort(1, Qt::AscendingOrder);
    const QStringList needles{"w",  "W",      "exe",    "-",      "!", "a!", "a-", "_",  "/",   "0",
                              "12", "\u00df", "\u6587", "\u0131", "i", "z",  "q",  "ew", "mew", ""};
    for (const QString& needle : needles)
    {
        f.Model.SetQuickSearch(needle);
        std::multiset<QString> expected;
        for (const auto& [row, owned] : f.Owned)
            if (SearchFold(row->Text).contains(SearchFold(needle)))
                expected.insert(row->Text);
        std::multiset<QString> shown;
        for (int r = 0; r < f.Model.rowCount(); ++r)
            shown.insert(static_cast<const TRow*>(f.Model.EntityAt(r))->Text);
        EXPECT_EQ(shown, expected) << needle.toStdString();
    }
}

TEST(LiveListModel, PassesTheModelTesterUnderRandomChurn)
{
    TTesterWarnings warnings;
    TTesterWarnings::Messages().clear();
    TFixture f;
    QAbstractItemModelTester tester(&f.Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QItemSelectionModel selection(&f.Model);
    const uint32_t seed = TestSupport::RandomSeed(20261215);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    QRandomGenerator generator(seed);
    QRandomGenerator* random = &generator;
    std::vector<TRow*> rows;
    for (int step = 0; step < 300; ++step)
    {
        f.Model.BeginBatch();
        const int adds = random->bounded(40);
        for (int i = 0; i < adds; ++i)
            rows.push_back(f.Add(QStringLiteral("row%1").arg(random->bounded(1000)), random->bounded(100)));
        const int removals = rows.empty() ? 0 : random->bounded(int(rows.size()) / 3 + 1);
        for (int i = 0; i < removals && !rows.empty(); ++i)
        {
            const auto at = size_t(random->bounded(int(rows.size())));
            f.Retire(rows[at]);
            rows.erase(rows.begin() + std::ptrdiff_t(at));
        }
        for (TRow* row : rows)
            if (random->bounded(4) == 0)
            {
                row->Set(random->bounded(100));
                f.Model.Changed(row, ColumnBit(1));
            }
        f.Model.EndBatch();
        switch (random->bounded(10))
        {
        case 0:
            f.Model.sort(random->bounded(3) - 1, random->bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        case 1: // "ROW3" then "ROW35" narrows the search, the other way widens it
            f.Model.SetQuickSearch(random->bounded(3)
                                       ? QStringLiteral("ROW%1").arg(random->bounded(random->bounded(2) ? 10 : 100))
                                       : QString());
            break;
        case 2:
        {
            const int limit = random->bounded(100);
            f.Model.SetFilter(random->bounded(2) ? TLiveListModel::TFilter()
                                                 : [limit](const TWTSEntity& e)
                                  { return static_cast<const TRow&>(e).Value < limit; });
            break;
        }
        case 3:
            if (f.Model.rowCount() > 0)
                selection.select(QItemSelection(f.Model.index(0, 0), f.Model.index(f.Model.rowCount() / 2, 1)),
                                 QItemSelectionModel::ClearAndSelect);
            break;
        default:
            break;
        }
        ExpectConsistent(f);
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(TTesterWarnings::Messages().isEmpty()) << TTesterWarnings::Messages().join('\n').toStdString();
}

TEST(LiveListModel, OneBatchEmitsRangesDescendingOneInsertionAndNoReset)
{
    TFixture f;
    const std::vector<TRow*> rows = f.AddNumbered("r", 10);

    QSignalSpy removed(&f.Model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserted(&f.Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&f.Model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changed(&f.Model, &QAbstractItemModel::dataChanged);
    f.Model.BeginBatch();
    for (int i : {1, 2, 6, 7, 8})
        f.Retire(rows[size_t(i)]);
    f.Add("new1", 50);
    f.Add("new2", 51);
    rows[3]->Set(33);
    f.Model.Changed(rows[3], ColumnBit(1));
    rows[4]->Set(44);
    f.Model.Changed(rows[4], ColumnBit(1));
    rows[9]->Set(99);
    f.Model.Changed(rows[9], ColumnBit(1));
    f.Model.EndBatch();

    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0][1].toInt(), 6); // rows 6..8 first, then 1..2
    EXPECT_EQ(removed[0][2].toInt(), 8);
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(removed[1][2].toInt(), 2);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(inserted[0][2].toInt(), 6);
    EXPECT_EQ(reset.count(), 0);
    // Rows 3 and 4 are now 1 and 2, row 9 is 4: one signal over their span, column 1 only, with explicit roles.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.Model.index(1, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.Model.index(4, 1));
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(Qt::DisplayRole));
    EXPECT_EQ(f.Values(), (std::vector<int>{0, 33, 44, 5, 99, 50, 51}));

    // More than half of the rows changed: one signal over every row, in the changed columns.
    changed.clear();
    f.Model.BeginBatch();
    for (int i : {0, 3, 4, 5})
    {
        rows[size_t(i)]->Set(i);
        f.Model.Changed(rows[size_t(i)], ColumnBit(1));
    }
    f.Model.EndBatch();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.Model.index(0, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.Model.index(6, 1));
}

TEST(LiveListModel, SortMovesOnlyWhenTheSortColumnChangedAndSelectionFollowsTheRows)
{
    TFixture f;
    std::vector<TRow*> rows;
    rows.reserve(200);
    for (int i = 0; i < 200; ++i)
        rows.push_back(f.Add(QStringLiteral("r%1").arg(i, 3, 10, QChar(u'0')), (i * 37) % 200));
    f.Model.sort(1, Qt::DescendingOrder);
    QItemSelectionModel selection(&f.Model);
    for (int i : {5, 17, 140})
        selection.select(f.Model.IndexOf(rows[size_t(i)]), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QSignalSpy layout(&f.Model, &QAbstractItemModel::layoutChanged);
    rows[5]->Rename("zzz"); // not the sort column: no move
    f.Model.Changed(rows[5], ColumnBit(0));
    EXPECT_EQ(layout.count(), 0);

    f.Model.BeginBatch();
    rows[17]->Set(1000);
    f.Model.Changed(rows[17], ColumnBit(1));
    f.Add("late", -5);
    f.Model.EndBatch();
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(f.Model.EntityAt(0), rows[17]);
    EXPECT_EQ(static_cast<TRow*>(f.Model.EntityAt(f.Model.rowCount() - 1))->Text, "late");
    ExpectConsistent(f);

    QList<TWTSEntity*> selected;
    for (const QModelIndex& index : selection.selectedRows())
        selected.append(TLiveListModel::EntityOf(index));
    std::sort(selected.begin(), selected.end());
    QList<TWTSEntity*> expected{rows[5], rows[17], rows[140]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
}

TEST(LiveListModel, ScatteredRemovalsAndFilterChangesKeepTheOtherRowsSelected)
{
    TFixture f;
    const std::vector<TRow*> rows = f.AddNumbered("Row", 1000);
    QItemSelectionModel selection(&f.Model);
    selection.select(f.Model.IndexOf(rows[999]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(f.Model.IndexOf(rows[500]), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    f.Model.BeginBatch();
    for (int i = 0; i < 1000; i += 10) // a hundred ranges: one layout change
        f.Retire(rows[size_t(i)]);
    f.Model.EndBatch();
    EXPECT_EQ(f.Model.rowCount(), 900);
    EXPECT_EQ(selection.selectedRows().size(), 1) << "row 500 went, row 999 stayed selected";
    EXPECT_EQ(TLiveListModel::EntityOf(selection.selectedRows().value(0)), rows[999]);

    f.Model.SetQuickSearch("ROW99"); // case is ignored
    ExpectConsistent(f);
    EXPECT_EQ(f.Model.rowCount(), 10); // 99 and 991..999 (990 was removed)
    EXPECT_EQ(TLiveListModel::EntityOf(selection.selectedRows().value(0)), rows[999]);
    f.Model.SetQuickSearch(QString());
    EXPECT_EQ(f.Model.rowCount(), 900);
    EXPECT_EQ(f.Model.TotalCount(), 900);
}

TEST(LiveListModel, QuickSearchOverManyRowsMatchesRowByRow)
{
    // Enough rows for the search to run in parts on the pool; some rows' search texts are made
    // afresh during a pass, and a predicate hides every third row.
    TFixture f;
    const std::vector<TRow*> rows = f.AddNumbered("Row", 70000);
    f.Model.SetFilter([](const TWTSEntity& e) { return static_cast<const TRow&>(e).Value % 3 != 0; });
    f.Model.SetQuickSearch("row1"); // makes every search text
    ExpectConsistent(f);
    for (int i = 0; i < 70000; i += 7)
        rows[size_t(i)]->Rename(QStringLiteral("Item%1").arg(i));
    for (const char* text : {"row", "ROW12", "item", "7", ""})
    {
        f.Model.SetQuickSearch(text);
        ExpectConsistent(f);
    }
}

// A text-sorted list large enough for the search to run in parts: searches that hide and bring back
// long runs of neighbouring rows (alpha...), rows from everywhere (digits), and that narrow and widen,
// keep the rows exactly the matching ones in order, the model tester content and a selected row that
// every search shows selected.
TEST(LiveListModel, QuickSearchesOverLongRunsAndScatteredRowsKeepOrderAndSelection)
{
    TTesterWarnings warnings;
    TTesterWarnings::Messages().clear();
    TFixture f;
    for (const char* prefix : {"gamma", "alpha", "beta"})
        f.AddNumbered(prefix, 3500);
    f.Model.sort(0, Qt::AscendingOrder);
    QAbstractItemModelTester tester(&f.Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QItemSelectionModel selection(&f.Model);
    TWTSEntity* kept = nullptr;
    for (int row = 0; row < f.Model.rowCount() && !kept; ++row)
        if (f.Model.EntityAt(row)->DisplayName() == u"alpha170")
            kept = f.Model.EntityAt(row);
    ASSERT_NE(kept, nullptr);
    selection.select(f.Model.IndexOf(kept), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (const char* text : {"alpha", "", "7", "", "a1", "a", "", "lpha17", "alpha17"})
    {
        SCOPED_TRACE(text);
        f.Model.SetQuickSearch(text);
        ExpectConsistent(f);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(selection.isRowSelected(f.Model.IndexOf(kept).row()));
    }
    EXPECT_EQ(f.Model.rowCount(), 1 + 10 + 100);
    EXPECT_TRUE(TTesterWarnings::Messages().isEmpty()) << TTesterWarnings::Messages().join('\n').toStdString();
}

// A list sorted on numbers with many equal ones, large enough for the search to run in parts: searches
// that change inside batches that also add, retire and re-value rows keep the rows the matching ones in
// order, the model tester content and the selected row selected.
TEST(LiveListModel, QuickSearchesInsideChurningBatchesKeepOrderAndSelection)
{
    TTesterWarnings warnings;
    TTesterWarnings::Messages().clear();
    TFixture f;
    f.NumberKeys = true;
    const uint32_t seed = TestSupport::RandomSeed(1216);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    QRandomGenerator random(seed);
    std::vector<TRow*> rows;
    rows.reserve(20000 + 8 * 50);
    f.Model.BeginBatch();
    for (int i = 0; i < 20000; ++i)
        rows.push_back(f.Add(QStringLiteral("row%1").arg(i), random.bounded(50)));
    f.Model.EndBatch();
    f.Model.sort(1, Qt::DescendingOrder);
    QAbstractItemModelTester tester(&f.Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QItemSelectionModel selection(&f.Model);
    TRow* kept = rows[1234]; // "row1234" matches every search below
    selection.select(f.Model.IndexOf(kept), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (const char* text : {"row1", "", "row12", "row1", "4", "row123", "", "w1"})
    {
        SCOPED_TRACE(text);
        f.Model.BeginBatch();
        for (int i = 0; i < 50; ++i)
            rows.push_back(f.Add(QStringLiteral("row%1").arg(random.bounded(30000)), random.bounded(50)));
        for (int i = 0; i < 40; ++i)
        {
            const auto at = size_t(random.bounded(int(rows.size())));
            if (rows[at] == kept)
                continue;
            f.Retire(rows[at]);
            rows.erase(rows.begin() + std::ptrdiff_t(at));
        }
        for (int i = 0; i < 300; ++i)
        {
            TRow* row = rows[size_t(random.bounded(int(rows.size())))];
            row->Set(random.bounded(50));
            f.Model.Changed(row, ColumnBit(1));
        }
        f.Model.SetQuickSearch(text);
        f.Model.EndBatch();
        ExpectConsistent(f);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(selection.isRowSelected(f.Model.IndexOf(kept).row()));
    }
    EXPECT_TRUE(TTesterWarnings::Messages().isEmpty()) << TTesterWarnings::Messages().join('\n').toStdString();
}

TEST(LiveListModel, AChangedRowIsAskedAgainOnlyWhenTheFilterReadsTheChange)
{
    TFixture f;
    const std::vector<TRow*> rows = f.AddNumbered("Row", 10);
    int asked = 0;
    // Reads the text (column 0) only.
    f.Model.SetFilter(
        [&](const TWTSEntity& e)
        {
            ++asked;
            return !static_cast<const TRow&>(e).Text.endsWith(u'x');
        },
        ColumnBit(0));
    asked = 0;
    rows[3]->Set(33);
    f.Model.Changed(rows[3], ColumnBit(1));
    EXPECT_EQ(asked, 0) << "a number the filter does not read";
    rows[3]->Rename("Row3x");
    f.Model.Changed(rows[3], ColumnBit(0));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Model.rowCount(), 9);
    f.Model.Changed(rows[3], ColumnBit(1));
    EXPECT_EQ(f.Model.rowCount(), 9) << "a hidden row stays hidden";

    // Under a quick search a row whose searched value changed is asked again too.
    f.Model.SetQuickSearch("row");
    asked = 0;
    rows[4]->Rename("Item4");
    f.Model.Changed(rows[4], ColumnBit(1));
    EXPECT_EQ(f.Model.rowCount(), 8);
    ExpectConsistent(f);
}

// A commit over tens of thousands of changed rows sorts them out in parts on the pool: rows that now
// fail the filter or the search go, rows that now pass come, moved rows take their places, and the
// filter's predicate is still asked on the model's thread only.
TEST(LiveListModel, ManyChangedRowsAtOnceMatchTheFilterRowByRow)
{
    QRandomGenerator random(1512);
    TFixture f;
    f.NumberKeys = true;
    const std::vector<TRow*> rows = f.AddNumbered("row", 40000);
    std::atomic<int> askedElsewhere = 0;
    QThread* const modelThread = f.Model.thread();
    f.Model.SetFilter(
        [&](const TWTSEntity& e)
        {
            if (QThread::currentThread() != modelThread)
                ++askedElsewhere;
            return static_cast<const TRow&>(e).Value % 3 != 0;
        },
        ColumnBit(1));
    f.Model.sort(1, Qt::DescendingOrder);
    for (const QString& needle : {QString(), QStringLiteral("1")})
    {
        f.Model.SetQuickSearch(needle);
        f.Model.BeginBatch();
        for (TRow* row : rows)
            if (random.bounded(4) != 0)
            {
                row->Set(random.bounded(100000));
                if (random.bounded(50) == 0) // its search text changes too
                    row->Rename(QStringLiteral("item%1").arg(random.bounded(100000)));
                f.Model.Changed(row, ColumnBit(1));
            }
        f.Model.EndBatch();
        ExpectConsistent(f);
    }
    EXPECT_EQ(askedElsewhere, 0);
}

// A merge of many moved rows runs in parts of whole blocks: parts whose rows all left, and moved rows
// that go before every staying row, after every one or into the emptied stretch, land where one pass
// over the whole list puts them.
TEST(LiveListModel, ManyMovedRowsMergeInPartsAroundEmptiedBlocks)
{
    QRandomGenerator random(2206);
    TFixture f;
    f.NumberKeys = true;
    const std::vector<TRow*> rows = f.AddNumbered("row", 90000);
    f.Model.sort(1, Qt::AscendingOrder);
    f.Model.BeginBatch();
    for (TRow* row : rows)
        if (row->Value >= 20000 && row->Value < 60000)
            f.Retire(row); // more than a part's blocks, all holes
        else if (random.bounded(6) == 0)
        {
            const int where = random.bounded(3);
            row->Set(where == 0   ? -random.bounded(1000)
                     : where == 1 ? 200000 + random.bounded(1000)
                                  : 20000 + random.bounded(40000));
            f.Model.Changed(row, ColumnBit(1));
        }
    f.Model.EndBatch();
    ExpectConsistent(f);
}

TEST(LiveListModel, CheckBoxesWriteTheEntity)
{
    TFixture f;
    f.Model.SetCheckBoxes(true);
    TRow* row = f.Add("a", 1);
    TWTSEntity* toggled = nullptr;
    f.Model.OnChecked = [&](TWTSEntity* entity) { toggled = entity; };
    EXPECT_TRUE(f.Model.flags(f.Model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(f.Model.flags(f.Model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(f.Model.setData(f.Model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(row->Checked());
    EXPECT_EQ(toggled, row);
    EXPECT_EQ(f.Model.data(f.Model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
}

// The checked entities are kept as a list as the check states change: a chart reads them without
// visiting every entity of the list.
TEST(LiveListModel, CheckedEntitiesFollowCheckBoxesSetAllAndTheRegistry)
{
    TFixture f;
    f.Model.SetCheckBoxes(true);
    const std::vector<TRow*> rows = f.AddNumbered("r", 6);
    const auto checked = [&f]
    {
        std::set<const TWTSEntity*> set(f.Model.CheckedEntities().begin(), f.Model.CheckedEntities().end());
        EXPECT_EQ(set.size(), f.Model.CheckedEntities().size()) << "listed once";
        return set;
    };
    EXPECT_TRUE(checked().empty());
    ASSERT_TRUE(f.Model.setData(f.Model.IndexOf(rows[2]), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(f.Model.setData(f.Model.IndexOf(rows[4]), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(checked(), (std::set<const TWTSEntity*>{rows[2], rows[4]}));
    ASSERT_TRUE(f.Model.setData(f.Model.IndexOf(rows[2]), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(checked(), (std::set<const TWTSEntity*>{rows[4]}));
    f.Model.SetAllChecked([&](const TWTSEntity& entity) { return &entity != rows[0]; }, false);
    EXPECT_EQ(checked().size(), 5u);
    f.Retire(rows[5]);
    f.Model.Detach(rows[4]);
    EXPECT_EQ(checked(), (std::set<const TWTSEntity*>{rows[1], rows[2], rows[3]})) << "unregistered rows leave it";
    // An entity its list checks before the model takes it (new sessions checked automatically).
    auto late = std::make_unique<TRow>(QStringLiteral("late"), 9, false);
    late->SetChecked(true);
    TRow* lateRow = late.get();
    f.Owned.emplace(lateRow, std::move(late));
    f.Model.Add(lateRow);
    EXPECT_TRUE(checked().count(lateRow));
    f.Model.Add(rows[4]); // back after its detach, still checked
    EXPECT_EQ(checked().size(), 5u);
}

// The row sequence against a plain vector: inserts, removals and appends that split blocks and empty
// them, each row and each entity's row read back.
TEST(LiveRows, MatchesAPlainVectorAcrossSplitsAndEmptiedBlocks)
{
    QRandomGenerator random(7);
    std::vector<std::unique_ptr<TRow>> owned;
    owned.reserve(6000);
    for (int i = 0; i < 6000; ++i)
        owned.push_back(std::make_unique<TRow>(QString::number(i), i));
    std::vector<TWTSEntity*> expected;
    std::vector<TWTSEntity*> outside;
    outside.reserve(owned.size());
    for (auto& row : owned)
        outside.push_back(row.get());
    TLiveRows rows;
    const auto check = [&]
    {
        ASSERT_EQ(rows.Size(), expected.size());
        ASSERT_TRUE(rows.KeysCoverRows());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ(rows.At(i), expected[i]) << i;
            ASSERT_EQ(rows.RowOf(expected[i]), int32_t(i)) << i;
        }
        for (TWTSEntity* entity : outside)
            ASSERT_EQ(rows.RowOf(entity), -1);
    };
    for (int step = 0; step < 60; ++step)
    {
        const int phase = step % 20 < 10 ? 0 : 1; // grow, then shrink
        const int operations = random.bounded(200, 600);
        for (int i = 0; i < operations; ++i)
        {
            const bool insert = phase == 0 ? random.bounded(4) != 0 : random.bounded(4) == 0;
            if (insert && !outside.empty())
            {
                const size_t pick = size_t(random.bounded(int(outside.size())));
                TWTSEntity* entity = outside[pick];
                outside.erase(outside.begin() + std::ptrdiff_t(pick));
                const size_t at = size_t(random.bounded(int(expected.size()) + 1));
                rows.Insert(at, entity);
                expected.insert(expected.begin() + std::ptrdiff_t(at), entity);
            }
            else if (!insert && !expected.empty())
            {
                const size_t at = size_t(random.bounded(int(expected.size())));
                rows.Remove(expected[at]);
                outside.push_back(expected[at]);
                expected.erase(expected.begin() + std::ptrdiff_t(at));
            }
        }
        if (step % 7 == 3 && outside.size() > 700)
        {
            std::vector<TWTSEntity*> tail(outside.end() - 700, outside.end());
            outside.resize(outside.size() - 700);
            rows.Append(tail);
            expected.insert(expected.end(), tail.begin(), tail.end());
        }
        if (step % 5 == 1 && !outside.empty())
        {
            // A run of new rows at one place, a run of rows gone from one place (both short or
            // longer than a block), then a fifth of the rows gone from everywhere at once.
            const size_t length = std::min(outside.size(), size_t(random.bounded(1, 900)));
            const std::vector<TWTSEntity*> run(outside.end() - std::ptrdiff_t(length), outside.end());
            outside.resize(outside.size() - length);
            const size_t at = size_t(random.bounded(int(expected.size()) + 1));
            rows.InsertRun(at, run.data(), run.size());
            expected.insert(expected.begin() + std::ptrdiff_t(at), run.begin(), run.end());
            check();
            const size_t from = size_t(random.bounded(int(expected.size())));
            const size_t count = std::min(expected.size() - from, size_t(random.bounded(1, 900)));
            rows.RemoveRun(from, count);
            outside.insert(outside.end(), expected.begin() + std::ptrdiff_t(from),
                           expected.begin() + std::ptrdiff_t(from + count));
            expected.erase(expected.begin() + std::ptrdiff_t(from), expected.begin() + std::ptrdiff_t(from + count));
            check();
            std::vector<int32_t> going;
            std::vector<TWTSEntity*> staying;
            for (size_t row = 0; row < expected.size(); ++row)
                if (random.bounded(5) == 0)
                {
                    going.push_back(int32_t(row));
                    outside.push_back(expected[row]);
                }
                else
                    staying.push_back(expected[row]);
            std::shuffle(going.begin(), going.end(), std::mt19937(uint32_t(step)));
            rows.RemoveRows(going);
            expected = staying;
        }
        check();
        if (HasFatalFailure())
            return;
    }
    // A sorted sequence: the upper bound of each value is after every row of that value.
    std::vector<TWTSEntity*> sorted;
    sorted.reserve(3000);
    for (int i = 0; i < 3000; ++i)
        sorted.push_back(owned[size_t(i)].get());
    rows.Assign(sorted);
    const auto less = [](const TWTSEntity* a, const TWTSEntity* b)
    { return static_cast<const TRow*>(a)->Value < static_cast<const TRow*>(b)->Value; };
    for (int value : {-1, 0, 511, 512, 1023, 2999, 5000})
    {
        TRow probe(QString(), value);
        EXPECT_EQ(rows.UpperBound(&probe, less), size_t(std::clamp(value + 1, 0, 3000))) << value;
    }
}

// Rows gone from everywhere in a list long enough to be sorted out in parts: the rest keep their order and
// their keys, and the gone ones are no rows.
TEST(LiveRows, RowsGoneFromEverywhereOfALongListLeaveTheRestInOrder)
{
    std::vector<std::unique_ptr<TRow>> owned;
    std::vector<TWTSEntity*> all;
    for (int i = 0; i < 70000; ++i)
    {
        owned.push_back(std::make_unique<TRow>(QString::number(i), i));
        all.push_back(owned.back().get());
    }
    TLiveRows rows;
    rows.Assign(all);
    std::vector<int32_t> going = {69999, 0};
    std::vector<TWTSEntity*> staying;
    for (int32_t row = 1; row < 69999; ++row)
        if (row % 3 == 1 || (row > 30000 && row < 40000))
            going.push_back(row);
        else
            staying.push_back(all[size_t(row)]);
    rows.RemoveRows(going);
    ASSERT_EQ(rows.Size(), staying.size());
    ASSERT_TRUE(rows.KeysCoverRows());
    for (size_t i = 0; i < staying.size(); ++i)
    {
        ASSERT_EQ(rows.At(i), staying[i]) << i;
        ASSERT_EQ(rows.RowOf(staying[i]), int32_t(i)) << i;
    }
    for (int32_t row : going)
        ASSERT_EQ(rows.RowOf(all[size_t(row)]), -1) << row;
}

// Sorted by value: new rows that land in a few places come as insertions there, without a layout
// change; rows that land everywhere are appended and placed in one layout change. A changed row
// that still sorts between its neighbours moves nothing. The selection stays on its rows.
TEST(LiveListModel, NewRowsOfASortedListAreInsertedAtTheirPlaces)
{
    TFixture f;
    std::vector<TRow*> rows;
    f.Model.BeginBatch();
    rows.reserve(3000);
    for (int i = 0; i < 3000; ++i)
        rows.push_back(f.Add(QStringLiteral("r%1").arg(i), 2 * i));
    f.Model.EndBatch();
    f.Model.sort(1, Qt::AscendingOrder);
    QItemSelectionModel selection(&f.Model);
    selection.select(f.Model.IndexOf(rows[2500]), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QSignalSpy inserted(&f.Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(&f.Model, &QAbstractItemModel::layoutChanged);
    f.Model.BeginBatch();
    f.Add("a", 101); // after the row valued 100 (row 50)
    f.Add("b", 101);
    f.Add("c", 4001);  // after row 2000, which is row 2002 once a and b are in
    rows[10]->Set(21); // still between 20 and 22
    f.Model.Changed(rows[10], ColumnBit(1));
    f.Model.EndBatch();
    EXPECT_EQ(layout.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[0][1].toInt(), 51);
    EXPECT_EQ(inserted[0][2].toInt(), 52);
    EXPECT_EQ(inserted[1][1].toInt(), 2003);
    EXPECT_EQ(inserted[1][2].toInt(), 2003);
    ExpectConsistent(f);

    inserted.clear();
    f.Model.BeginBatch();
    for (int i = 0; i < 100; ++i)
        f.Add(QStringLiteral("n%1").arg(i), 60 * i + 1);
    rows[0]->Set(100000);
    f.Model.Changed(rows[0], ColumnBit(1));
    f.Model.EndBatch();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(f.Model.EntityAt(f.Model.rowCount() - 1), rows[0]);
    ExpectConsistent(f);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(TLiveListModel::EntityOf(selection.selectedRows()[0]), rows[2500]);
}

// Sorted churn over several thousand rows (many blocks): adds, removals and value changes keep every
// row in order and every entity at its row.
// With and without sort numbers (merged on the rows' key copies, or compared entity by entity).
class SortedChurn : public testing::TestWithParam<bool>
{
};

TEST_P(SortedChurn, OverManyRowsStaysInOrder)
{
    QRandomGenerator random(33);
    TFixture f;
    f.NumberKeys = GetParam();
    std::vector<TRow*> rows = f.AddNumbered("row", 4000);
    for (TRow* row : rows)
        row->Set(random.bounded(500));
    f.Model.sort(1, Qt::DescendingOrder);
    for (int step = 0; step < 40; ++step)
    {
        f.Model.BeginBatch();
        for (int i = 0; i < random.bounded(1, 60); ++i)
            rows.push_back(f.Add(QStringLiteral("x%1").arg(step * 100 + i), random.bounded(500)));
        for (int i = 0; i < random.bounded(1, 60) && !rows.empty(); ++i)
        {
            const auto at = size_t(random.bounded(int(rows.size())));
            f.Retire(rows[at]);
            rows.erase(rows.begin() + std::ptrdiff_t(at));
        }
        const int changes = step % 10 == 9 ? int(rows.size()) / 2 : random.bounded(1, 200);
        for (int i = 0; i < changes; ++i)
        {
            TRow* row = rows[size_t(random.bounded(int(rows.size())))];
            row->Set(random.bounded(500));
            f.Model.Changed(row, ColumnBit(1));
        }
        f.Model.EndBatch();
        ExpectConsistent(f);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(LiveListModel, SortedChurn, testing::Bool());

// A churning commit of a sorted list (rows gone, rows moved, rows new, rows hidden by a filter set
// in the same batch) goes as one layout change: no row is removed or inserted on its own, the
// persistent selection follows the rows that stay, and the order holds.
TEST(LiveListModel, ASortedChurningCommitIsOneLayoutChangeThatKeepsTheSelection)
{
    TTesterWarnings warnings;
    TTesterWarnings::Messages().clear();
    QRandomGenerator random(4711);
    TFixture f;
    f.NumberKeys = true;
    std::vector<TRow*> rows = f.AddNumbered("row", 2000);
    for (TRow* row : rows)
        row->Set(random.bounded(1000));
    f.Model.sort(1, Qt::DescendingOrder);
    QAbstractItemModelTester tester(&f.Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QItemSelectionModel selection(&f.Model);
    std::vector<TRow*> selected;
    for (int row = 0; row < 2000; row += 7)
    {
        selection.select(f.Model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selected.push_back(static_cast<TRow*>(f.Model.EntityAt(row)));
    }
    QSignalSpy layouts(&f.Model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&f.Model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&f.Model, &QAbstractItemModel::rowsInserted);

    f.Model.BeginBatch();
    for (int i = 0; i < 100; ++i)
    {
        const auto at = size_t(random.bounded(int(rows.size())));
        std::erase(selected, rows[at]);
        f.Retire(rows[at]);
        rows.erase(rows.begin() + std::ptrdiff_t(at));
    }
    for (int i = 0; i < 600; ++i)
    {
        TRow* row = rows[size_t(random.bounded(int(rows.size())))];
        row->Set(random.bounded(1000));
        f.Model.Changed(row, ColumnBit(1));
    }
    for (int i = 0; i < 100; ++i)
        rows.push_back(f.Add(QStringLiteral("new%1").arg(i), random.bounded(1000)));
    // Hides the rows valued 0..9 at this commit, changed ones among them.
    f.Model.SetFilter([](const TWTSEntity& entity) { return static_cast<const TRow&>(entity).Value >= 10; });
    f.Model.EndBatch();

    ExpectConsistent(f);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    std::erase_if(selected, [](const TRow* row) { return row->Value < 10; });
    std::vector<const TWTSEntity*> expected(selected.begin(), selected.end());
    std::vector<const TWTSEntity*> actual;
    for (const QModelIndex& index : selection.selectedRows())
        actual.push_back(TLiveListModel::EntityOf(index));
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(TTesterWarnings::Messages().isEmpty()) << TTesterWarnings::Messages().join('\n').toStdString();
}

// Text sorts compare the texts' ranks and ask the tie rule only for equal texts: with texts that share
// prefixes, differ in case, end early, are empty or hold letters beyond ASCII, in both directions,
// through renames, arrivals and a quick search that widens, the order is always the texts' order.
// Equal ranks of rows whose text alone decides are told equal without their texts.
class TextSortedChurn : public testing::TestWithParam<bool>
{
};

TEST_P(TextSortedChurn, StaysInTheTextsOrder)
{
    QRandomGenerator random(1215);
    const QStringList stems{"",    "a",  "A",    "ab",    "aB",          "abc",           "ABCD",
                            "abd", "b",  "user", "USER1", "user10",      "\u00e9t\u00e9", "\u00c9T\u00c9",
                            "z",   "Zz", "zz~",  "a b",   "abcdefghijk", "ABCDEFGHIJKL",  "abcdefghijkl"};
    const auto text = [&]() -> QString
    { return stems[random.bounded(int(stems.size()))] + QString::number(random.bounded(3)).left(random.bounded(2)); };
    TFixture f;
    f.TextDecides = GetParam();
    std::vector<TRow*> rows;
    rows.reserve(1500);
    for (int i = 0; i < 1500; ++i)
        rows.push_back(f.Add(text(), i));
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
    {
        f.Model.sort(0, order);
        ExpectConsistent(f);
        for (int step = 0; step < 20; ++step)
        {
            f.Model.BeginBatch();
            for (int i = 0; i < random.bounded(1, 40); ++i)
                rows.push_back(f.Add(text(), i));
            const int renames = step % 5 == 4 ? int(rows.size()) / 2 : random.bounded(1, 100);
            for (int i = 0; i < renames; ++i)
            {
                TRow* row = rows[size_t(random.bounded(int(rows.size())))];
                row->Rename(text());
                f.Model.Changed(row, ColumnBit(0));
            }
            f.Model.EndBatch();
            f.Model.SetQuickSearch(step % 2 ? QStringLiteral("ab") : QString());
            ExpectConsistent(f);
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LiveListModel, TextSortedChurn, testing::Bool());

// Ranks order texts as CompareTextAscii does, one rank to texts it tells equal, however the texts come: names
// that arrive in ascending order use up the room above the last one, and every text is numbered anew.
TEST(SortTextRanks, RanksFollowTheTextsOrderThroughRenumbering)
{
    std::vector<QString> texts{"",
                               "a",
                               "A",
                               "ab",
                               "aB",
                               "abc",
                               "b",
                               "a b",
                               "z~",
                               "Zz",
                               "zz",
                               "\u00e9t\u00e9",
                               "\u00c9T\u00c9",
                               "\u00e9",
                               "abcdefghijklmnop",
                               "ABCDEFGHIJKLMNOP",
                               "abcdefghijklmnoq",
                               "abcdefghijklmno"};
    for (int i = 0; i < 200; ++i)
        texts.push_back(QStringLiteral("name%1").arg(i, 4, 10, QChar(u'0')));
    const auto expectOrdered = [&](TSortTextRanks& ranks)
    {
        for (const QString& a : texts)
            for (const QString& b : texts)
            {
                const int order = CompareTextAscii(a, b);
                const double x = ranks.RankOf(a);
                const double y = ranks.RankOf(b);
                ASSERT_EQ(order < 0, x < y) << a.toStdString() << " / " << b.toStdString();
                ASSERT_EQ(order == 0, x == y) << a.toStdString() << " / " << b.toStdString();
            }
    };
    TSortTextRanks oneByOne;
    const uint32_t first = oneByOne.Generation();
    for (const QString& text : texts)
        (void)oneByOne.RankOf(text);
    EXPECT_GT(oneByOne.Generation(), first);      // 200 ascending names outrun the halvings of one gap
    EXPECT_EQ(oneByOne.Size(), texts.size() - 4); // "A", "aB", "Zz" and "ABCD..." are known
    expectOrdered(oneByOne);

    TSortTextRanks atOnce;
    atOnce.Assign(texts);
    const uint32_t assigned = atOnce.Generation();
    EXPECT_EQ(atOnce.Size(), texts.size() - 4);
    expectOrdered(atOnce);
    EXPECT_EQ(atOnce.Generation(), assigned); // evenly spaced: the texts known take no new numbers
}

// Rows that come one batch at a time with ever larger texts, then rows renamed to ever larger texts, while a
// quick search hides some and brings them back: the ranks run out of room above the last text again and
// again, for new rows at a commit's start (the rows only read the new numbers: no layout change) and for
// renamed rows in the middle of one (the rows are sorted again), and the rows stay in order.
TEST(LiveListModel, RowsStayInOrderWhenTheTextRanksAreNumberedAnew)
{
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
    {
        TFixture f;
        f.Model.sort(0, order);
        QSignalSpy layouts(&f.Model, &QAbstractItemModel::layoutChanged);
        std::vector<TRow*> rows;
        for (int i = 0; i < 300; ++i)
        {
            if (i < 150)
            {
                f.Model.BeginBatch();
                rows.push_back(f.Add(QStringLiteral("row%1").arg(i, 4, 10, QChar(u'0')), i));
                rows.push_back(f.Add(QStringLiteral("ROW%1").arg(i, 4, 10, QChar(u'0')), i));
                f.Model.EndBatch();
            }
            else
            {
                TRow* renamed = rows[size_t(i * 7) % rows.size()];
                renamed->Rename(QStringLiteral("zz%1").arg(i, 4, 10, QChar(u'0')));
                f.Model.Changed(renamed, ColumnBit(0));
            }
            if (i == 149)
            {
                EXPECT_EQ(layouts.count(), 0);
            }
            f.Model.SetQuickSearch(i % 3 == 0 ? QStringLiteral("1") : QString());
            ExpectConsistent(f);
            if (HasFatalFailure())
                return;
        }
    }
}

// Time columns are not signalled by a commit: only the changed row is.
TEST(LiveListModel, ACommitSignalsOnlyTheChangedRows)
{
    TFixture f;
    f.Model.SetTimeColumns(ColumnBit(0));
    const std::vector<TRow*> rows = f.AddNumbered("r", 100);
    QSignalSpy changed(&f.Model, &QAbstractItemModel::dataChanged);
    rows[50]->Set(5000);
    f.Model.Changed(rows[50], ColumnBit(1));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.Model.index(50, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.Model.index(50, 1));
}

// Rows a search hides keep their sort keys while hidden; they come back at their places after their sort
// value changed meanwhile, or the list was sorted by another column (small lists and lists the search
// goes through in parts).
TEST(LiveListModel, RowsASearchHidComeBackInOrderAfterChangesWhileHidden)
{
    using TMeanwhile = std::function<void(TFixture & f, const std::vector<TRow*>& rows)>;
    const TMeanwhile revalue = [](TFixture& f, const std::vector<TRow*>& rows)
    {
        f.Model.BeginBatch();
        for (size_t i = 5; i < rows.size(); i += 11)
        {
            rows[i]->Set(int(rows.size()) - rows[i]->Value);
            f.Model.Changed(rows[i], ColumnBit(1));
        }
        f.Model.EndBatch();
    };
    const TMeanwhile otherColumn = [](TFixture& f, const std::vector<TRow*>&) { f.Model.sort(0, Qt::DescendingOrder); };
    const TMeanwhile revalueUnderAnotherSearch = [&](TFixture& f, const std::vector<TRow*>& rows)
    {
        f.Model.SetQuickSearch("row12");
        revalue(f, rows);
        f.Model.SetQuickSearch("row1");
    };
    const struct
    {
        const char* Name;
        int Rows;
        TMeanwhile Meanwhile;
    } cases[] = {{"values changed", 300, revalue},
                 {"values changed, in parts", 20000, revalue},
                 {"values changed under a narrower search", 20000, revalueUnderAnotherSearch},
                 {"sorted by another column", 300, otherColumn},
                 {"sorted by another column, in parts", 20000, otherColumn}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TFixture f;
        f.NumberKeys = true;
        const std::vector<TRow*> rows = f.AddNumbered("row", c.Rows);
        f.Model.sort(1, Qt::AscendingOrder);
        f.Model.SetQuickSearch("row1");
        c.Meanwhile(f, rows);
        f.Model.SetQuickSearch("");
        ExpectConsistent(f);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(f.Model.rowCount(), c.Rows);
    }
}
