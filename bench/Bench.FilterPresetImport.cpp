// The import of a filter-preset exchange file into a list with its database: read a preset at a time with a
// hash of the names, inserted in one transaction, against the naive baseline (the import as first written) that
// parses the whole document and looks each name up in the list one preset after the other. The naive one grows
// with the square of the presets, so it runs only at the small size.
#include <benchmark/benchmark.h>

#include "Common.AsciiText.h"
#include "Common.UnicodeText.h"
#include "Filter.Engine.h"
#include "Filter.Presets.Manager.h"
#include "WTS.Filter.Fields.Process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace FilterPresetImportBench
{
const QString SeedScript = QStringLiteral(KORVANE_DEFAULT_DIR "/filter_presets.sql");

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// An exchange file of count presets (about 240 bytes each, as the program exports them), written once per size.
QString ExchangeFile(int count)
{
    QString path = Folder().filePath(QStringLiteral("presets-%1.json").arg(count));
    if (QFile::exists(path))
        return path;
    QByteArray bytes("\xEF\xBB\xBF[");
    for (int i = 0; i < count; ++i)
        bytes +=
            QStringLiteral("%1\n  {\n    \"name\": \"Preset %2\",\n    \"description\": \"Processes of user %2\",\n"
                           "    \"showButton\": false,\n    \"query\": {\n      \"logicalOp\": \"and\",\n"
                           "      \"conditions\": [{\"field\": \"user\", \"fieldType\": \"string\", "
                           "\"operator\": \"equals\", \"value\": \"user%2\", \"valueMax\": null, "
                           "\"enabled\": true}]\n    }\n  }")
                .arg(i == 0 ? QString() : QStringLiteral(","))
                .arg(i)
                .toUtf8();
    bytes += "\n]\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A list of the process presets with its own new database.
std::unique_ptr<TFilterPresetsManager> FreshManager(QTemporaryDir& database)
{
    auto manager = std::make_unique<TFilterPresetsManager>(TFilterType::ftProcess,
                                                           std::make_shared<TProcessFilterFieldsProvider>());
    manager->InitializeWithDatabase(database.filePath(QStringLiteral("database.sqlite")), SeedScript);
    return manager;
}

// The import as first written: the whole document parsed, each name looked up in the list, one by one.
void NaiveImport(TFilterPresetsManager& manager, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QJsonArray elements = QJsonDocument::fromJson(bytes).array();
    if (JsonHoldsUnstorableText(elements))
        return;
    TFilterPresetsStorage& storage = *manager.Storage();
    std::vector<std::unique_ptr<TFilterPreset>> list;
    for (const auto& preset : manager.Presets())
        list.push_back(std::make_unique<TFilterPreset>(*preset));
    storage.BeginTransaction();
    for (const auto& element : elements)
    {
        const QJsonObject object = element.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        const bool exists = std::any_of(list.begin(), list.end(),
                                        [&](const auto& preset) { return SameTextAscii(preset->Name, name); });
        if (exists)
            continue;
        auto preset = std::make_unique<TFilterPreset>();
        preset->Name = name;
        preset->Description = object.value(QStringLiteral("description")).toString();
        preset->DisplayOrder = int32_t(list.size());
        preset->Query = FilterQueryFromJSON(
            QString::fromUtf8(QJsonDocument(object.value(QStringLiteral("query")).toObject()).toJson()),
            manager.FieldsProvider().get());
        preset->ID = storage.SavePreset(*preset, manager.FieldsProvider().get());
        list.push_back(std::move(preset));
    }
    storage.Commit();
}

template <typename Import> void RunImport(benchmark::State& state, Import import)
{
    const int count = int(state.range(0));
    const QString file = ExchangeFile(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        QTemporaryDir database;
        std::unique_ptr<TFilterPresetsManager> manager = FreshManager(database);
        state.ResumeTiming();
        import(*manager, file);
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace FilterPresetImportBench

static void BM_FilterPresetImport(benchmark::State& state)
{
    FilterPresetImportBench::RunImport(state,
                                       [](TFilterPresetsManager& manager, const QString& file)
                                       {
                                           TPresetImportStatistics statistics;
                                           manager.ImportFromFile(file, TPresetImportAction::piaSkip, statistics);
                                           benchmark::DoNotOptimize(statistics.Imported);
                                       });
}
BENCHMARK(BM_FilterPresetImport)->Arg(20000)->Arg(450000)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_FilterPresetImportNaive(benchmark::State& state)
{
    FilterPresetImportBench::RunImport(state, &FilterPresetImportBench::NaiveImport);
}
BENCHMARK(BM_FilterPresetImportNaive)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
