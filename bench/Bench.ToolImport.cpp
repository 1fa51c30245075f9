// The merge of an imported tool list: categories and tools looked up by hash, against the naive baseline that
// compares each imported tool with every tool of its category and searches names the same way. The category
// already holds half of the file's tools (they are skipped as duplicates); the other half is new.
#include <benchmark/benchmark.h>

#include "CommandList.Model.h"

namespace ToolImportBench
{
void FillTools(TCommandCategory& category, int from, int to)
{
    for (int i = from; i < to; ++i)
        category.AddCommand(QStringLiteral("Tool %1").arg(i), {}, QStringLiteral("prog.exe"),
                            QStringLiteral("-n %1").arg(i), {}, {});
}

TCommandCategories& ImportedFile(int count)
{
    static TCommandCategories file;
    static int filled = -1;
    if (filled != count)
    {
        file.Clear();
        FillTools(*file.AddCategory(QStringLiteral("Bulk")), 0, count);
        filled = count;
    }
    return file;
}

std::unique_ptr<TCommandCategories> LiveList(int count)
{
    auto live = std::make_unique<TCommandCategories>();
    FillTools(*live->AddCategory(QStringLiteral("bulk")), count / 2, count);
    return live;
}

// The merge as it was first written: a linear search for the category, for an equal tool and for each name.
void NaiveMerge(TCommandCategories& target, const TCommandCategories& loaded, TCategorizedImportStats& stats)
{
    for (const auto& source : loaded.Categories())
    {
        TCommandCategory* category = target.FindCategoryByName(source->Name());
        if (!category)
            category = target.AddCategory(source->Name());
        for (const auto& item : source->Items())
        {
            const auto& items = category->Items();
            if (std::any_of(items.begin(), items.end(),
                            [&](const auto& existing) { return item->Equals(existing.get()); }))
            {
                ++stats.DuplicatesSkipped;
                continue;
            }
            std::unique_ptr<TCommand> clone = CategorizedItems::CloneItem(*item);
            if (category->FindItemByName(item->Name()))
            {
                QString name;
                for (int n = 1;; ++n)
                {
                    name = item->Name() + QStringLiteral(" (") + QString::number(n) + u')';
                    if (!category->FindItemByName(name))
                        break;
                }
                clone->SetName(name);
            }
            clone->SetID(0);
            category->AddItem(std::move(clone));
            ++stats.ItemsAdded;
        }
    }
}

template <typename Merge> void RunMerge(benchmark::State& state, Merge merge)
{
    const int count = int(state.range(0));
    const TCommandCategories& file = ImportedFile(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<TCommandCategories> live = LiveList(count);
        TCategorizedImportStats stats;
        state.ResumeTiming();
        merge(*live, file, stats);
        benchmark::DoNotOptimize(stats.ItemsAdded);
        state.PauseTiming();
        live.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace ToolImportBench

static void BM_ToolImportMergeByHash(benchmark::State& state)
{
    ToolImportBench::RunMerge(
        state, [](TCommandCategories& target, const TCommandCategories& loaded, TCategorizedImportStats& stats)
        { CategorizedItems::MergeCategories(target, loaded, stats); });
}
BENCHMARK(BM_ToolImportMergeByHash)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond);

static void BM_ToolImportMergeNaive(benchmark::State& state)
{
    ToolImportBench::RunMerge(state, &ToolImportBench::NaiveMerge);
}
BENCHMARK(BM_ToolImportMergeNaive)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);
