// The shared list tree with its own model at 100,000 rows and a filter that hides every second one:
// a filter pass over every row, and 1,000 scattered deletes with the filter on. Beside each, a plain
// tree view over a standard item model that hides rows one by one (setRowHidden), as the tree did
// before: every hidden row there is a persistent index the model updates at each delete.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Tree.ListTree.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <chrono>

namespace BenchListTree
{
constexpr int Rows = 100000;
// Must stay below Rows: the delete loops take an index modulo Rows - Deletes.
constexpr int Deletes = 1000;

// Seconds since start on the steady clock, unmoved by clock adjustments, in the unit
// SetIterationTime takes.
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Fill(TListTree& tree)
{
    tree.Header()->SetCount(2);
    tree.Model()->OnGetText = [](const TTreeNode* node, int column)
    { return QStringLiteral("row %1 col %2").arg(node->Index()).arg(column); };
    tree.Model()->BeginUpdate();
    for (int i = 0; i < Rows; ++i)
        tree.Model()->AddChild(nullptr);
    tree.Model()->EndUpdate();
    tree.resize(800, 600);
    tree.show();
    // Handles the pending show, layout and paint events now, so that they do not fall into the
    // first timed span.
    QApplication::processEvents();
}

void SetFilter(TListTree& tree, bool on)
{
    int i = 0;
    // i counts the siblings alongside the walk: with on, rows 1, 3, 5 and so on are hidden, 50,000
    // of them; with off, every row's flag is cleared.
    for (TTreeNode* node = tree.Model()->RootNode()->FirstChild(); node; node = node->NextSibling(), ++i)
        tree.Model()->SetFiltered(node, on && i % 2 == 1);
}

void Fill(QTreeView& view, QStandardItemModel& model)
{
    model.setColumnCount(2);
    for (int i = 0; i < Rows; ++i)
        model.appendRow({new QStandardItem(QStringLiteral("row %1 col 0").arg(i)),
                         new QStandardItem(QStringLiteral("row %1 col 1").arg(i))});
    view.setUniformRowHeights(true);
    // The view gets the model only once it is full, so it handles no insert signal per row.
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
}

void SetFilter(QTreeView& view, bool on)
{
    for (int i = 0; i < view.model()->rowCount(); ++i)
        view.setRowHidden(i, {}, on && i % 2 == 1);
}

void BM_ListTreeFilterPass(benchmark::State& state)
{
    BenchApplication();
    TListTree tree;
    Fill(tree);
    bool on = false;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // Flips on first, so the four iterations hide, show, hide and show the odd rows of one
        // tree.
        SetFilter(tree, on = !on);
        // Inside the timed span, so that work put off to the event loop counts too.
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
}

void BM_ListTreeFilterPassRowHidden(benchmark::State& state)
{
    BenchApplication();
    QTreeView view;
    QStandardItemModel model;
    Fill(view, model);
    bool on = false;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        SetFilter(view, on = !on);
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
}

void BM_ListTreeScatteredDeletes(benchmark::State& state)
{
    BenchApplication();
    for (auto _ : state)
    {
        // The deletes use up rows, so each iteration builds and filters a new tree, all before
        // start is taken.
        TListTree tree;
        Fill(tree);
        SetFilter(tree, true);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        // Before the last delete 99,001 rows are left, so an index below 99,000 always exists. The
        // step of 97 gives 0, 97, 194 and, for i = 999, 96,903.
        for (int i = 0; i < Deletes; ++i)
            tree.Model()->DeleteNode(tree.Model()->RootNode()->Child((i * 97) % (Rows - Deletes)));
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
}

void BM_ListTreeScatteredDeletesRowHidden(benchmark::State& state)
{
    BenchApplication();
    for (auto _ : state)
    {
        QTreeView view;
        QStandardItemModel model;
        Fill(view, model);
        SetFilter(view, true);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        // The same index sequence as for the list tree. Hiding belongs to the view, so these model
        // rows count hidden ones too.
        for (int i = 0; i < Deletes; ++i)
            model.removeRow((i * 97) % (Rows - Deletes));
        QApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
}
} // namespace BenchListTree

// Manual time reports what SetIterationTime was given, which leaves out the fill.
BENCHMARK(BenchListTree::BM_ListTreeFilterPass)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchListTree::BM_ListTreeFilterPassRowHidden)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchListTree::BM_ListTreeScatteredDeletes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchListTree::BM_ListTreeScatteredDeletesRowHidden)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
