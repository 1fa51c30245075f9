// The computer list at 20,000 computers: taking a loaded file's items into the list, and applying one
// status pass's answers. Each next to the naive way it was done before (a membership search per add and a
// front removal per moved item; a walk of the whole list per answer). Reading a list file of the most entries
// a list may have (25,000), in each format, as it is parsed, next to reading the whole document first; and the
// merge of an import, through an index of the names, next to a search of the list per imported computer.
#include <benchmark/benchmark.h>

#include "Common.AsciiText.h"
#include "ComputerList.Document.h"
#include "ComputerList.Serializers.Factory.h"
#include "Serializers.XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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

// A list file of the most entries a list may have: 250 groups of 99 computers, saved in the format of the
// extension once per run.
QString ListFile(const QString& extension)
{
    static QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("list") + extension);
    if (!QFile::exists(path))
    {
        RegisterComputerListSerializers();
        TComputerList list;
        for (int g = 0; g < 250; ++g)
        {
            auto* group = static_cast<TGroupObject*>(
                list.AddChild(std::make_unique<TGroupObject>(QStringLiteral("Site %1").arg(g), QString())));
            for (int c = 0; c < 99; ++c)
                group->AddChild(std::make_unique<TComputerObject>(QStringLiteral("rdsh-%1-%2").arg(g).arg(c),
                                                                  QStringLiteral("Session host")));
        }
        TComputerListSerializerFactory::CreateSerializerByExtension(path)->SaveToFile(&list, path, false);
    }
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The whole-document reading of a JSON list: the document first, then the items from it.
void AddJsonItems(const QJsonArray& items, TGroupObject& parent)
{
    for (const auto& value : items)
    {
        const QJsonObject object = value.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        const QString description = object.value(QStringLiteral("description")).toString();
        if (object.value(QStringLiteral("type")).toString() == QStringLiteral("group"))
        {
            auto* group =
                static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(name, description)));
            AddJsonItems(object.value(QStringLiteral("items")).toArray(), *group);
        }
        else
            parent.AddChild(std::make_unique<TComputerObject>(name, description));
    }
}

// The whole-document reading of an XML list: the node tree first, then the items from it.
void AddXmlItems(const TXmlNode& element, TGroupObject& parent)
{
    for (const TXmlNode& node : element.Children)
    {
        if (node.Name == QStringLiteral("Group"))
        {
            auto* group = static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(
                node.Attribute(QStringLiteral("Name")), node.Attribute(QStringLiteral("Description")))));
            AddXmlItems(node, *group);
        }
        else
            parent.AddChild(std::make_unique<TComputerObject>(node.Attribute(QStringLiteral("Name")),
                                                              node.Attribute(QStringLiteral("Description"))));
    }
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

// Reading a list file of 25,000 entries as the program does: parsed and built in one pass, watched.
static void BM_ReadListFile_25000(benchmark::State& state, const char* extension)
{
    const QString path = BenchComputerList::ListFile(QString::fromLatin1(extension));
    for (auto _ : state)
    {
        TComputerList list;
        ReadListFileInto(list, path, false, {});
        benchmark::DoNotOptimize(list.ChildCount());
    }
}
BENCHMARK_CAPTURE(BM_ReadListFile_25000, Json, ".json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadListFile_25000, Xml, ".xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadListFile_25000, Zqf, ".zqf")->Unit(benchmark::kMillisecond);

// Baseline: the whole document first (QJsonDocument, the XML node tree), then the items from it.
static void BM_ReadListFile_25000_Naive(benchmark::State& state, const char* extension)
{
    const QString path = BenchComputerList::ListFile(QString::fromLatin1(extension));
    const bool json = QString::fromLatin1(extension) == QStringLiteral(".json");
    for (auto _ : state)
    {
        TComputerList list;
        const QByteArray bytes = BenchComputerList::ReadFile(path);
        if (json)
            BenchComputerList::AddJsonItems(
                QJsonDocument::fromJson(bytes.mid(3)).object().value(QStringLiteral("items")).toArray(), list);
        else
            BenchComputerList::AddXmlItems(ParseXmlDocument(bytes, 520), list);
        benchmark::DoNotOptimize(list.ChildCount());
    }
}
BENCHMARK_CAPTURE(BM_ReadListFile_25000_Naive, Json, ".json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadListFile_25000_Naive, Xml, ".xml")->Unit(benchmark::kMillisecond);

// The merge of an import that adds new computers only: 10,000 computers, half of them already in a list of
// 10,000, found through an index of the names.
static void BM_ImportAddNewOnly_10000(benchmark::State& state)
{
    TComputerList file;
    for (int c = 5000; c < 15000; ++c)
        file.AddChild(std::make_unique<TComputerObject>(QStringLiteral("host-%1").arg(c), QString()));
    for (auto _ : state)
    {
        state.PauseTiming();
        TComputerListDocument document(false);
        for (int c = 0; c < 10000; ++c)
            document.ComputerList()->AddChild(
                std::make_unique<TComputerObject>(QStringLiteral("host-%1").arg(c), QString()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(document.ImportList(file, TImportMode::imAddNewOnly).ComputersAdded);
    }
}
BENCHMARK(BM_ImportAddNewOnly_10000)->Unit(benchmark::kMillisecond);

// Baseline: a search of the whole list for each imported computer.
static void BM_ImportAddNewOnly_10000_Naive(benchmark::State& state)
{
    TComputerList file;
    for (int c = 5000; c < 15000; ++c)
        file.AddChild(std::make_unique<TComputerObject>(QStringLiteral("host-%1").arg(c), QString()));
    for (auto _ : state)
    {
        state.PauseTiming();
        TComputerList list;
        for (int c = 0; c < 10000; ++c)
            list.AddChild(std::make_unique<TComputerObject>(QStringLiteral("host-%1").arg(c), QString()));
        state.ResumeTiming();
        int added = 0;
        for (const TComputerListItem* item : file)
            if (!list.FindComputerByName(item->Name(), nullptr, false, true))
            {
                list.AddChild(std::make_unique<TComputerObject>(item->Name(), QString()));
                ++added;
            }
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_ImportAddNewOnly_10000_Naive)->Unit(benchmark::kMillisecond)->Iterations(1);
