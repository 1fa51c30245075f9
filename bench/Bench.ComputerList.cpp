// The computer list at 20,000 computers: taking a loaded file's items into the list, and applying one
// status pass's answers. Each next to the naive way it was done before (a membership search per add and a
// front removal per moved item; a walk of the whole list per answer).
#include <benchmark/benchmark.h>

#include "Common.AsciiText.h"
#include "ComputerList.Document.h"

#include <functional>

namespace BenchComputerList
{
constexpr int ComputerCount = 20000;

// 100 groups of 200 computers each.
void Fill(TGroupObject& list)
{
    for (int g = 0; g < ComputerCount / 200; ++g)
    {
        auto* group = static_cast<TGroupObject*>(
            list.AddChild(std::make_unique<TGroupObject>(QStringLiteral("Group %1").arg(g), QString())));
        for (int c = 0; c < 200; ++c)
            group->AddChild(std::make_unique<TComputerObject>(QStringLiteral("host-%1-%2").arg(g).arg(c), QString()));
    }
}

// One flat group of every computer, as a plain list file often is.
void FillFlat(TGroupObject& list)
{
    for (int c = 0; c < ComputerCount; ++c)
        list.AddChild(std::make_unique<TComputerObject>(QStringLiteral("host-%1").arg(c), QString()));
}

QList<TComputerStatus> AllOffline(const TComputerListDocument& document)
{
    QList<TComputerStatus> statuses;
    for (const TComputerObject* computer : document.GetAllComputers())
        statuses.append({computer->Name(), false});
    return statuses;
}

void ForEachComputer(const TGroupObject& group, const std::function<void(TComputerObject&)>& action)
{
    for (TComputerListItem* child : group)
    {
        if (child->ItemType() == TComputerListItemType::itComputer)
            action(static_cast<TComputerObject&>(*child));
        else
            ForEachComputer(static_cast<const TGroupObject&>(*child), action);
    }
}
} // namespace BenchComputerList

static void BM_TakeLoadedItems_Flat20000(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        TComputerList loaded;
        BenchComputerList::FillFlat(loaded);
        TComputerList list;
        state.ResumeTiming();
        list.TakeChildrenFrom(loaded);
        benchmark::DoNotOptimize(list.ChildCount());
    }
}
BENCHMARK(BM_TakeLoadedItems_Flat20000)->Unit(benchmark::kMillisecond);

// Baseline: each item taken from the front and appended after a search of the target's children.
static void BM_TakeLoadedItems_Flat20000_Naive(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        TComputerList loaded;
        BenchComputerList::FillFlat(loaded);
        TComputerList list;
        state.ResumeTiming();
        while (loaded.ChildCount() > 0)
        {
            TComputerListItem* item = loaded.GetChild(0);
            benchmark::DoNotOptimize(list.IndexOfChild(item));
            list.AddChild(loaded.ExtractChild(item));
        }
        benchmark::DoNotOptimize(list.ChildCount());
    }
}
BENCHMARK(BM_TakeLoadedItems_Flat20000_Naive)->Unit(benchmark::kMillisecond);

static void BM_ApplyStatusPass_20000(benchmark::State& state)
{
    TComputerListDocument document(false);
    BenchComputerList::Fill(*document.ComputerList());
    QList<TComputerStatus> offline = BenchComputerList::AllOffline(document);
    QList<TComputerStatus> online = offline;
    for (TComputerStatus& status : online)
        status.IsOnline = true;
    bool toOffline = true;
    for (auto _ : state)
    {
        // Answers arrive in batches of about 500 (one turn of the event loop each).
        const QList<TComputerStatus>& pass = toOffline ? offline : online;
        for (qsizetype at = 0; at < pass.size(); at += 500)
            benchmark::DoNotOptimize(document.ApplyStatuses(pass.mid(at, 500)));
        toOffline = !toOffline;
    }
}
BENCHMARK(BM_ApplyStatusPass_20000)->Unit(benchmark::kMillisecond);

// Baseline: every answer walks the whole list for the computers of its name.
static void BM_ApplyStatusPass_20000_Naive(benchmark::State& state)
{
    TComputerListDocument document(false);
    BenchComputerList::Fill(*document.ComputerList());
    const QList<TComputerStatus> statuses = BenchComputerList::AllOffline(document);
    bool isOnline = false;
    for (auto _ : state)
    {
        for (const TComputerStatus& status : statuses)
            BenchComputerList::ForEachComputer(*document.ComputerList(),
                                               [&](TComputerObject& computer)
                                               {
                                                   if (SameTextAscii(computer.Name(), status.Name) &&
                                                       computer.IsOnline() != isOnline)
                                                       computer.SetIsOnline(isOnline);
                                               });
        isOnline = !isOnline;
    }
}
BENCHMARK(BM_ApplyStatusPass_20000_Naive)->Unit(benchmark::kMillisecond)->Iterations(1);
