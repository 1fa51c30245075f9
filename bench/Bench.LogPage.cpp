// The application-log page at 20,000 rows, newest first, with a text filter that hides about half
// of them, taking batches of 1,000 records (each batch evicts the 1,000 oldest): the writer's steps (one insertion and
// one removal per batch, counts kept as they change) beside the way it used to work, row by row (one insertion and one
// removal per record, a re-sort of every row and a walk over every row to count them per batch).
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Logging.Writer.VirtualStringTree.h"
#include "Tree.ListTree.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <deque>

namespace BenchLogPage
{
constexpr int Rows = 20000;
constexpr int Batch = 1000;

QString FilterText()
{
    return QStringLiteral("1");
}

std::vector<TLogRecord> Records(int first, int count)
{
    std::vector<TLogRecord> records;
    records.reserve(size_t(count));
    const TDateTime base = QDateTimeToDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    for (int i = first; i < first + count; ++i)
        records.emplace_back(base + i / 86400000.0, i % 50 == 0 ? TLogLevel::llWarning : TLogLevel::llInfo,
                             QStringLiteral("Bench"), QStringLiteral("message %1").arg(i));
    return records;
}

void ShowTree(TListTree& tree)
{
    tree.Header()->SetCount(4);
    tree.Header()->SetSortColumn(TVSTLogWriter::ColTime);
    tree.Header()->SetSortDirection(Qt::DescendingOrder);
    tree.resize(1000, 700);
    tree.show();
}

// Fills the page to its rows, then times one batch (and the repaint it causes) per iteration.
template <class TWrite> void TimeBatches(benchmark::State& state, int& next, TWrite write)
{
    while (next < Rows)
        write();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        write();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_LogPageBatch(benchmark::State& state)
{
    BenchApplication();
    TListTree tree;
    ShowTree(tree);
    TVSTLogWriter writer(&tree, Rows);
    writer.ApplyFilter(FilterText(), TLogLevel::llDebug);
    int next = 0;
    const auto write = [&]
    {
        const std::vector<TLogRecord> records = Records(next, Batch);
        next += Batch;
        TLogRecordArray batch;
        for (const TLogRecord& record : records)
            batch.push_back(&record);
        writer.Write(batch);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the queued steps
    };
    TimeBatches(state, next, write);
    state.counters["rows"] = tree.Model()->RootNodeCount();
    state.counters["shown"] = writer.TotalDisplayed();
    writer.Shutdown();
}

// The old way, row by row on the same tree model.
void BM_LogPageBatchRowByRow(benchmark::State& state)
{
    BenchApplication();
    TListTree tree;
    ShowTree(tree);
    TTreeModel* model = tree.Model();
    std::deque<std::unique_ptr<TLogRecord>> shown;
    model->OnGetText = [](const TTreeNode* node, int column)
    {
        const auto* record = node->DataAs<TLogRecord>();
        return column == TVSTLogWriter::ColMessage ? record->Message() : record->TimestampToString();
    };
    model->OnCompare = [](const TTreeNode* a, const TTreeNode* b, int)
    {
        const TDateTime x = a->DataAs<TLogRecord>()->Timestamp();
        const TDateTime y = b->DataAs<TLogRecord>()->Timestamp();
        return x < y ? -1 : x > y ? 1 : 0;
    };
    std::deque<TTreeNode*> nodes;
    int next = 0;
    int displayed = 0;
    const auto write = [&]
    {
        tree.Header()->BeginUpdate();
        for (TLogRecord& record : Records(next, Batch))
        {
            shown.push_back(std::make_unique<TLogRecord>(record));
            nodes.push_back(model->AddChild(nullptr, shown.back().get()));
            model->SetVisible(nodes.back(), record.Message().contains(FilterText()));
        }
        next += Batch;
        while (int(nodes.size()) > Rows)
        {
            model->DeleteNode(nodes.front());
            nodes.pop_front();
            shown.pop_front();
        }
        model->Sort(nullptr, TVSTLogWriter::ColTime, Qt::DescendingOrder, false);
        tree.Header()->EndUpdate();
        displayed = 0;
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
            displayed += node->IsVisible() ? 1 : 0;
    };
    TimeBatches(state, next, write);
    state.counters["rows"] = model->RootNodeCount();
    state.counters["shown"] = displayed;
    model->OnGetText = nullptr;
    model->OnCompare = nullptr;
    model->Clear();
}
} // namespace BenchLogPage

BENCHMARK(BenchLogPage::BM_LogPageBatch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLogPage::BM_LogPageBatchRowByRow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
