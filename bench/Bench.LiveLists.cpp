// The three live lists at scale: 500 servers, 50,000 sessions and 100,000 processes, refreshed by
// ticks in which every server hands off one snapshot. Measured on the main thread, side by side with
// a naive baseline (QStandardItemModel + dynamic QSortFilterProxyModel) doing the same work (at a
// tenth of the farm, see below):
// one tick (apply, model signals, sort, filter, paint of the visible rows of a QTreeView), one
// quick-search keystroke, a select-all of every process read through the selection service with a
// statistics pass, and memory. The quick search is also typed into the processes list's filter bar,
// whose debounce applies it once per pause: each keystroke and each applied pause are timed on their own.
//
// The farm is generated with a fixed seed; each tick changes the CPU and memory of about a third of
// the processes and sessions, ends 1 % of the processes and starts as many, and logs 0.5 % of the
// sessions off and on. Snapshots and their diffs are made outside the measurement, as the workers
// make them.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Filter.UI.Frame.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "Tree.ListTree.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.UIController.h"
#include "WTS.FilterEngines.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.LiveLists.h"
#include "WTS.Selection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace BenchLiveLists
{
constexpr int ServerCount = 500;
constexpr int SessionsPerServer = 100;
constexpr int ProcessesPerServer = 200;

const char* const ProcessNames[] = {"explorer.exe", "chrome.exe", "outlook.exe", "winword.exe", "excel.exe",
                                    "teams.exe", "svchost.exe", "csrss.exe", "dwm.exe", "rdpclip.exe",
                                    "taskhostw.exe", "ctfmon.exe", "sihost.exe", "notepad.exe", "acrobat.exe"};

int64_t ResidentKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The collector's results of one server, as a worker would hold them.
class TGeneratedServer : public IWTSDataUpdate
{
public:
    TGeneratedServer(int index, QRandomGenerator& random) : FIndex(index)
    {
        FServer.CountersValid = FServer.SessionsValid = FServer.ProcessesValid = true;
        FServer.MemoryTotal = 256ull << 30;
        for (int s = 0; s < SessionsPerServer; ++s)
            AddSession(uint32_t(s + 1), random);
        for (int p = 0; p < ProcessesPerServer; ++p)
            AddProcess(random);
    }

    QString Name() const { return QStringLiteral("rdsh%1").arg(FIndex, 3, 10, QChar(u'0')); }

    void Tick(QRandomGenerator& random)
    {
        FServer.CPUUsage = random.bounded(100.0);
        FServer.MemoryUsagePercent = random.bounded(100.0);
        for (auto& [id, user] : FUsers)
            if (random.bounded(3) == 0)
            {
                user.CPUUsage = random.bounded(20.0);
                user.MemoryUsage = uint64_t(random.bounded(4000)) << 20;
            }
        for (int i = 0; i < SessionsPerServer / 200 + (random.bounded(2)); ++i)
        {
            const uint32_t id = uint32_t(random.bounded(SessionsPerServer) + 1);
            FUsers.erase(id);
            AddSession(id, random); // another user on the same session id
        }
        for (auto& [id, process] : FProcesses)
            if (random.bounded(3) == 0)
            {
                process.CPUUsage = random.bounded(10.0);
                process.MemoryUsage = uint64_t(random.bounded(2000)) << 20;
                process.CPUTime += random.bounded(10000000);
            }
        for (int i = 0; i < ProcessesPerServer / 100; ++i)
        {
            auto it = FProcesses.begin();
            std::advance(it, random.bounded(int(FProcesses.size())));
            FProcesses.erase(it);
            AddProcess(random);
        }
    }

    TRetrieveStatus RetrieveData() override { return TRetrieveStatus::rsAllSucceeded; }
    void Cancel() override {}
    void Disconnect() override {}
    TWTSServerData GetWTSServerData() const override { return FServer; }
    const TWTSUserMap& GetUsers() const override { return FUsers; }
    const TWTSProcessMap& GetProcesses() const override { return FProcesses; }
    TDateTime GetTimestamp() const override { return 46000; }

private:
    void AddSession(uint32_t id, QRandomGenerator& random)
    {
        TWTSUserData user;
        user.SessionId = id;
        user.UserName = QStringLiteral("user%1").arg(random.bounded(100000), 5, 10, QChar(u'0'));
        user.DomainName = QStringLiteral("HALDEN");
        user.SessionName = QStringLiteral("RDP-Tcp#%1").arg(id);
        user.State = random.bounded(5) == 0 ? 4 : 0;
        user.StateStr = user.State == 4 ? QStringLiteral("Disconnected") : QStringLiteral("Active");
        user.ClientName = QStringLiteral("PC-%1").arg(random.bounded(100000));
        user.ClientAddress = QStringLiteral("10.%1.%2.%3").arg(FIndex % 250).arg(id).arg(random.bounded(250));
        user.LogonTime = 45990 + random.bounded(10.0);
        user.LastInputTime = 45999 + random.bounded(1.0);
        user.CPUUsage = random.bounded(20.0);
        FUsers[id] = user;
    }
    void AddProcess(QRandomGenerator& random)
    {
        TWTSProcessData process;
        process.ProcessId = FNextPid += 4;
        process.SessionId = uint32_t(random.bounded(SessionsPerServer) + 1);
        process.ProcessName = QString::fromLatin1(ProcessNames[random.bounded(int(std::size(ProcessNames)))]);
        process.UserName = QStringLiteral("HALDEN\\user%1").arg(random.bounded(100000), 5, 10, QChar(u'0'));
        process.UserSidString = QStringLiteral("S-1-5-21-1004-%1").arg(random.bounded(100000));
        process.CPUUsage = random.bounded(10.0);
        process.MemoryUsage = uint64_t(random.bounded(2000)) << 20;
        process.NumberOfThreads = uint32_t(random.bounded(100));
        process.HandleCount = uint32_t(random.bounded(5000));
        FProcesses[process.ProcessId] = process;
    }

    int FIndex;
    uint32_t FNextPid = 100;
    TWTSServerData FServer;
    TWTSUserMap FUsers;
    TWTSProcessMap FProcesses;
};

// The generated farm and the snapshots of each tick, made as the workers make them.
class TGeneratedFarm
{
public:
    explicit TGeneratedFarm(int serverCount) : FRandom(1234)
    {
        for (int i = 0; i < serverCount; ++i)
            FServers.push_back(std::make_unique<TGeneratedServer>(i, FRandom));
    }
    const std::vector<std::unique_ptr<TGeneratedServer>>& Servers() const { return FServers; }

    // On a thread of its own, as the workers make them: the main thread's heap sees only what the
    // lists allocate, as in the program.
    TSnapshotBatch NextTick(bool advance)
    {
        TSnapshotBatch batch;
        std::thread worker([&] { batch = MakeTick(advance); });
        worker.join();
        return batch;
    }

private:
    TSnapshotBatch MakeTick(bool advance)
    {
        TSnapshotBatch batch;
        for (const auto& server : FServers)
        {
            if (advance)
                server->Tick(FRandom);
            auto& previous = FPrevious[server->Name()];
            previous = TWTSServerSnapshot::Build(server->Name(), *server, TRetrieveStatus::rsAllSucceeded, previous);
            batch.push_back(previous);
        }
        return batch;
    }

    QRandomGenerator FRandom;
    std::vector<std::unique_ptr<TGeneratedServer>> FServers;
    std::map<QString, std::shared_ptr<const TWTSServerSnapshot>> FPrevious;
};

struct TTimings
{
    std::vector<double> Ms;
    void Report(benchmark::State& state) const
    {
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty())
            return;
        state.counters["p50_ms"] = sorted[sorted.size() / 2];
        state.counters["p95_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
        state.counters["max_ms"] = sorted.back();
    }
};

template <class TFunction> double TimeMs(TFunction function)
{
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ShowView(QTreeView& view, QAbstractItemModel* model)
{
    if (model)
        view.setModel(model);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
}

// Lays out what the signals changed and paints the visible rows of the views once, as one pass of
// the event loop does.
void Paint(std::initializer_list<QTreeView*> views)
{
    for (QTreeView* view : views)
        view->viewport()->update();
    QApplication::processEvents();
}

bool IsSystemAccount(const QString& user)
{
    return user.endsWith(u"\\user00001");
}

// ---------------------------------------------------------------------------------------------------------------------
// The live lists

struct TLiveSide
{
    QApplication* App = BenchApplication(); // before any widget
    TGeneratedFarm Farm;
    TWTSLiveLists Lists;
    TListTree Processes;
    TListTree Users;
    int64_t RssKb = 0;

    explicit TLiveSide(int serverCount) : Farm(serverCount)
    {
        const int64_t before = ResidentKb("VmRSS:");
        for (const auto& server : Farm.Servers())
            Lists.AddServer(server->Name(), QString());
        Lists.ApplySnapshots(Farm.NextTick(false));
        Lists.ProcessesModel()->SetFilter([](const TWTSEntity& entity)
                                          { return !IsSystemAccount(static_cast<const TWTSProcess&>(entity).Data().UserName); },
                                          ColumnBit(pcUserName));
        Lists.ProcessesModel()->sort(pcCPUUsage, Qt::DescendingOrder);
        Lists.UsersModel()->sort(ucUserName, Qt::AscendingOrder);
        Processes.SetListModel(Lists.ProcessesModel(), Lists.ProcessesModel());
        Users.SetListModel(Lists.UsersModel(), Lists.UsersModel());
        InstallLiveCellPainter(Processes, TEntityKind::ekProcess);
        InstallLiveCellPainter(Users, TEntityKind::ekUser);
        ShowView(Processes, nullptr);
        ShowView(Users, nullptr);
        RssKb = ResidentKb("VmRSS:") - before;
    }
};

// One live side per farm size, shared by the live benchmarks and freed with the program.
TLiveSide& Live(int serverCount)
{
    static std::map<int, TLiveSide*> sides;
    TLiveSide*& side = sides[serverCount];
    if (!side)
        side = new TLiveSide(serverCount);
    return *side;
}

// range(0): servers in the farm. Breakdown: entities = the lists taking the snapshots, commit = the
// models' signals and re-sorts at the end of the batch, paint = the views laying out what the
// signals changed and painting their visible rows once.
void BM_LiveTick(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    // A selection that must survive every tick.
    live.Processes.selectionModel()->select(QItemSelection(live.Lists.ProcessesModel()->index(0, 0),
                                                           live.Lists.ProcessesModel()->index(1999, 0)),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TLiveListModel* const models[] = {live.Lists.ServersModel(), live.Lists.UsersModel(),
                                      live.Lists.ProcessesModel()};
    TTimings timings;
    double entitiesMs = 0;
    double commitMs = 0;
    double paintMs = 0;
    for (auto _ : state)
    {
        const TSnapshotBatch batch = live.Farm.NextTick(true);
        for (TLiveListModel* model : models)
            model->BeginBatch();
        const double entities = TimeMs([&] { live.Lists.ApplySnapshots(batch); });
        const double commit = TimeMs(
            [&]
            {
                for (TLiveListModel* model : models)
                    model->EndBatch();
            });
        const double paint = TimeMs([&] { Paint({&live.Processes, &live.Users}); });
        entitiesMs += entities;
        commitMs += commit;
        paintMs += paint;
        const double total = entities + commit + paint;
        timings.Ms.push_back(total);
        state.SetIterationTime(total / 1000);
    }
    timings.Report(state);
    const double ticks = double(timings.Ms.size());
    state.counters["entities_ms"] = entitiesMs / ticks;
    state.counters["commit_ms"] = commitMs / ticks;
    state.counters["paint_ms"] = paintMs / ticks;
    state.counters["rows"] = live.Lists.ProcessesModel()->rowCount() + live.Lists.UsersModel()->rowCount();
    state.counters["selected"] = double(live.Processes.selectionModel()->selectedRows().size());
    state.counters["rss_mb"] = double(live.RssKb) / 1024;
    state.SetLabel(QStringLiteral("%1 servers").arg(state.range(0)).toStdString());
}

// Painting the visible rows of both views once more without any change.
void BM_LivePaint(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    TTimings timings;
    for (auto _ : state)
    {
        const double ms = TimeMs([&] { Paint({&live.Processes, &live.Users}); });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
}

void BM_LiveKeystroke(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    const QStringList typed{"c", "ch", "chr", "chro", "chrom", "chrome", "chrom", "chro", "chr", "ch", "c", ""};
    TTimings timings;
    int i = 0;
    for (auto _ : state)
    {
        const QString text = typed[i++ % typed.size()];
        const double ms = TimeMs(
            [&]
            {
                live.Lists.ProcessesModel()->SetQuickSearch(text);
                Paint({&live.Processes});
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    live.Lists.ProcessesModel()->SetQuickSearch(QString());
    timings.Report(state);
}

// The processes list's filter bar over the live processes model, wired as the live-view controller wires it:
// the change handler stores the filter in the settings (in memory here), then the list's engine reads it
// afresh: the model asks every row again when the conditions changed and runs a changed quick search itself.
struct TFilterBarSide
{
    TLiveSide& Lists = Live(ServerCount);
    TMemIniFile Ini;
    std::shared_ptr<TIniSettingsStorage> Storage = std::make_shared<TIniSettingsStorage>(&Ini);
    std::shared_ptr<TProcessFilterEngine> Engine = std::make_shared<TProcessFilterEngine>();
    std::unique_ptr<TEngineFilterBinding<TWTSProcess>> Binding;
    TFilterOptionsBase Options;
    QWidget Host;
    std::unique_ptr<TWTSFilterUIController> Controller;
    TFilterFrame* Bar = nullptr;
    QLineEdit* Search = nullptr;
    int Applies = 0;
    double RefilterMs = 0; // of all applies: the engine and the model's re-filtering
    std::chrono::steady_clock::time_point ApplyStart;

    TFilterBarSide()
    {
        SettingsManager().Initialize(Storage);
        Binding = std::make_unique<TEngineFilterBinding<TWTSProcess>>(Engine, Lists.Lists.ProcessesModel());
        std::array<TFilterListLink, 3> links;
        TFilterListLink& processes = links[0];
        processes.Fields = std::make_shared<TProcessFilterFieldsProvider>();
        processes.Options = [this] { return Options; };
        processes.StoreAndApply = [this](const TFilterOptionsBase& options)
        {
            ApplyStart = std::chrono::steady_clock::now();
            Options = options;
            Options.SaveToStorage(*Storage, QStringLiteral("ProcessFilter"), QStringLiteral("Defaults"));
        };
        processes.Refilter = [this]
        {
            ++Applies;
            RefilterMs += TimeMs([&] { Binding->Apply(); });
        };
        processes.Host = &Host;
        processes.Tree = &Lists.Processes;
        Controller = std::make_unique<TWTSFilterUIController>(nullptr, std::move(links));
        Controller->Initialize();
        Bar = Controller->ProcessFilterFrame();
        Search = Bar->findChild<QLineEdit*>(QStringLiteral("edQuickSearch"));
        Host.resize(1400, 80);
        Host.show();
        QApplication::processEvents();
    }

    void Key(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(Search, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(Search, &release);
    }
};

void BM_LiveFilterBarTyping(benchmark::State& state)
{
    static TFilterBarSide* side = new TFilterBarSide; // freed with the program, like the live lists
    // The texts of BM_LiveKeystroke, each one key away from the one before; the user pauses after each key.
    const QStringList typed{"c", "ch", "chr", "chro", "chrom", "chrome", "chrom", "chro", "chr", "ch", "c", ""};
    TTimings keystrokes;
    TTimings pauses;
    int pauseCount = 0;
    double handledMs = 0; // from the stored filter to the end of the bar's change, before the paint
    int i = 0;
    for (auto _ : state)
    {
        const QString text = typed[i++ % typed.size()];
        const int appliesBefore = side->Applies;
        const double typedMs = TimeMs(
            [&]
            {
                if (text.size() < side->Search->text().size())
                    side->Key(Qt::Key_Backspace, QString());
                else
                    side->Key(text.back().toUpper().unicode(), text.right(1)); // letters: their own key codes
                Paint({&side->Lists.Processes});
            });
        keystrokes.Ms.push_back(typedMs);
        // The pause: the debounce timer fires once, 300 ms after the last key.
        QElapsedTimer waited;
        waited.start();
        while (side->Applies == appliesBefore && waited.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        handledMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - side->ApplyStart).count();
        Paint({&side->Lists.Processes});
        const double applyMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - side->ApplyStart).count();
        pauses.Ms.push_back(applyMs);
        pauseCount += side->Applies - appliesBefore;
        state.SetIterationTime((typedMs + applyMs) / 1000);
    }
    keystrokes.Report(state);
    state.counters["key_p95_ms"] = state.counters["p95_ms"];
    state.counters["key_max_ms"] = state.counters["max_ms"];
    pauses.Report(state);
    state.counters["applies_per_pause"] = double(pauseCount) / double(std::max<size_t>(1, pauses.Ms.size()));
    state.counters["refilter_ms"] = side->RefilterMs / double(std::max(1, side->Applies));
    state.counters["handled_ms"] = handledMs / double(std::max<size_t>(1, pauses.Ms.size()));
    state.counters["visible"] = side->Lists.Lists.ProcessesModel()->rowCount();
    side->Bar->ClearFilters();
}

void BM_LiveSelectAllAndStatistics(benchmark::State& state)
{
    TLiveSide& live = Live(ServerCount);
    TLiveListModel* model = live.Lists.ProcessesModel();
    // What the main window asks after a select-all: the selected processes through the selection
    // service, and the counters of the status bar from the statistics.
    const TWTSStatisticsAggregator statistics(live.Lists.Servers());
    TTimings timings;
    for (auto _ : state)
    {
        double cpu = 0;
        const double ms = TimeMs(
            [&]
            {
                live.Processes.selectAll();
                for (const TWTSProcess* process : TWTSSelectionService::SelectedEntities<TWTSProcess>(&live.Processes))
                    cpu += process->CPUUsage();
                cpu += statistics.GetServerCount() + statistics.GetUserCount() + statistics.GetActiveUserCount() +
                       statistics.GetIdleUserCount() + statistics.GetDisconnectedUserCount() +
                       statistics.GetProcessCount();
            });
        benchmark::DoNotOptimize(cpu);
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
        live.Processes.clearSelection();
    }
    timings.Report(state);
    state.counters["rows"] = model->rowCount();
}

// ---------------------------------------------------------------------------------------------------------------------
// The baseline: one QStandardItem per cell, texts formatted on every change, a dynamic proxy. Each
// changed cell's setData makes the dynamic proxy re-sort or re-filter its row, so one tick at full
// size takes minutes: the baseline runs a tenth of the farm (50 servers, 10,000 processes), beside
// the live side's BM_LiveTick/50 at the same size; BM_LiveTick/500 is the full farm.
constexpr int BaselineServerCount = ServerCount / 10;


struct TBaselineSide
{
    QApplication* App = BenchApplication();
    TGeneratedFarm Farm{BaselineServerCount};
    QStandardItemModel Model;
    QSortFilterProxyModel Proxy;
    QTreeView View;
    std::map<std::pair<QString, uint32_t>, QStandardItem*> Rows; // (server, pid) -> first cell
    int64_t RssKb = 0;

    class TFilterProxy;

    TBaselineSide()
    {
        const int64_t before = ResidentKb("VmRSS:");
        Model.setColumnCount(ProcessColumnCount);
        Model.setHorizontalHeaderLabels(DefaultProcessColumns().split(u','));
        for (const auto& snapshot : Farm.NextTick(false))
            for (const auto& [pid, process] : *snapshot->Processes)
                AddRow(snapshot->ServerKey, process);
        Proxy.setSourceModel(&Model);
        Proxy.setDynamicSortFilter(true);
        Proxy.setSortRole(Qt::UserRole);
        Proxy.setFilterKeyColumn(-1);
        Proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        Proxy.sort(pcCPUUsage, Qt::DescendingOrder);
        ShowView(View, &Proxy);
        RssKb = ResidentKb("VmRSS:") - before;
    }

    static void SetCell(QStandardItem* item, const QString& text, const QVariant& sortValue)
    {
        item->setText(text);
        item->setData(sortValue, Qt::UserRole);
    }

    void FillRow(const QList<QStandardItem*>& cells, const QString& server, const TWTSProcessData& p)
    {
        SetCell(cells[pcProcessName], p.ProcessName, p.ProcessName.toLower());
        SetCell(cells[pcPid], QString::number(p.ProcessId), p.ProcessId);
        SetCell(cells[pcServer], server, server);
        SetCell(cells[pcSessionId], QString::number(p.SessionId), p.SessionId);
        SetCell(cells[pcUserName], p.UserName, p.UserName.toLower());
        SetCell(cells[pcUserSid], p.UserSidString, p.UserSidString);
        SetCell(cells[pcCPUUsage], QString::number(p.CPUUsage, 'f', 2) + u'%', p.CPUUsage);
        SetCell(cells[pcCPUTime], QString::number(p.CPUTime / 10000000), qlonglong(p.CPUTime));
        SetCell(cells[pcMemoryUsage], QString::number(p.MemoryUsage >> 20) + u" MB", qulonglong(p.MemoryUsage));
        SetCell(cells[pcMemoryPercent], QString::number(p.MemoryUsagePercent, 'f', 2), p.MemoryUsagePercent);
        SetCell(cells[pcPeakMemory], QString::number(p.PeakWorkingSetSize), p.PeakWorkingSetSize);
        SetCell(cells[pcPagefile], QString::number(p.PagefileUsage), p.PagefileUsage);
        SetCell(cells[pcPeakPagefile], QString::number(p.PeakPagefileUsage), p.PeakPagefileUsage);
        SetCell(cells[pcThreads], QString::number(p.NumberOfThreads), p.NumberOfThreads);
        SetCell(cells[pcHandles], QString::number(p.HandleCount), p.HandleCount);
    }

    void AddRow(const QString& server, const TWTSProcessData& process)
    {
        QList<QStandardItem*> cells;
        for (int c = 0; c < ProcessColumnCount; ++c)
            cells.append(new QStandardItem);
        FillRow(cells, server, process);
        Model.appendRow(cells);
        Rows[{server, process.ProcessId}] = cells[0];
    }

    void Apply(const TSnapshotBatch& batch)
    {
        for (const auto& snapshot : batch)
        {
            const QString& server = snapshot->ServerKey;
            for (uint32_t pid : snapshot->ProcessesDiff.Removed)
            {
                const auto it = Rows.find({server, pid});
                if (it == Rows.end())
                    continue;
                Model.removeRow(it->second->row());
                Rows.erase(it);
            }
            for (const auto& change : snapshot->ProcessesDiff.Changed)
            {
                QStandardItem* first = Rows[{server, change.Key}];
                QList<QStandardItem*> cells;
                for (int c = 0; c < ProcessColumnCount; ++c)
                    cells.append(Model.item(first->row(), c));
                FillRow(cells, server, *change.Record);
            }
            for (const auto& added : snapshot->ProcessesDiff.Added)
                AddRow(server, *added.Record);
        }
    }
};

TBaselineSide& Baseline()
{
    static TBaselineSide* side = new TBaselineSide;
    return *side;
}

void BM_BaselineTick(benchmark::State& state)
{
    TBaselineSide& baseline = Baseline();
    baseline.View.selectionModel()->select(
        QItemSelection(baseline.Proxy.index(0, 0), baseline.Proxy.index(1999, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TTimings timings;
    for (auto _ : state)
    {
        const TSnapshotBatch batch = baseline.Farm.NextTick(true);
        const double ms = TimeMs(
            [&]
            {
                baseline.Apply(batch);
                Paint({&baseline.View});
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
    state.SetLabel(QStringLiteral("%1 servers: setData per cell, dynamic proxy; compare BM_LiveTick/%1")
                       .arg(BaselineServerCount)
                       .toStdString());
    state.counters["rows"] = baseline.Proxy.rowCount();
    state.counters["rss_mb"] = double(baseline.RssKb) / 1024;
}

void BM_BaselineKeystroke(benchmark::State& state)
{
    TBaselineSide& baseline = Baseline();
    const QStringList typed{"c", "ch", "chr", "chro", "chrom", "chrome", "chrom", "chro", "chr", "ch", "c", ""};
    TTimings timings;
    int i = 0;
    for (auto _ : state)
    {
        const QString text = typed[i++ % typed.size()];
        const double ms = TimeMs(
            [&]
            {
                baseline.Proxy.setFilterFixedString(text);
                Paint({&baseline.View});
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    baseline.Proxy.setFilterFixedString(QString());
    timings.Report(state);
}

void BM_BaselineSelectAllAndStatistics(benchmark::State& state)
{
    TBaselineSide& baseline = Baseline();
    TTimings timings;
    for (auto _ : state)
    {
        double cpu = 0;
        const double ms = TimeMs(
            [&]
            {
                baseline.View.selectAll();
                for (const QModelIndex& index : baseline.View.selectionModel()->selectedRows())
                    cpu += baseline.Proxy.index(index.row(), pcCPUUsage).data(Qt::UserRole).toDouble();
                // The counters by walking every row of the list.
                QSet<QString> servers;
                for (int row = 0; row < baseline.Model.rowCount(); ++row)
                    servers.insert(baseline.Model.item(row, pcServer)->text());
                cpu += servers.size() + baseline.Model.rowCount();
            });
        benchmark::DoNotOptimize(cpu);
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
        baseline.View.clearSelection();
    }
    timings.Report(state);
}

void BM_PeakResidentMemory(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ResidentKb("VmHWM:"));
    state.counters["peak_rss_mb"] = double(ResidentKb("VmHWM:")) / 1024;
}
} // namespace BenchLiveLists

BENCHMARK(BenchLiveLists::BM_LiveTick)
    ->Arg(BenchLiveLists::ServerCount)
    ->Arg(BenchLiveLists::BaselineServerCount)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LivePaint)
    ->Arg(BenchLiveLists::ServerCount)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveKeystroke)
    ->Arg(BenchLiveLists::ServerCount)
    ->Arg(BenchLiveLists::BaselineServerCount)
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveFilterBarTyping)->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveSelectAllAndStatistics)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineTick)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineKeystroke)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineSelectAllAndStatistics)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_PeakResidentMemory)->Iterations(1);
