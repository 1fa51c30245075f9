// The three live lists at scale: 500 servers, 50,000 sessions and 100,000 processes, refreshed by
// ticks in which every server hands off one snapshot. Measured on the main thread, side by side with
// a naive baseline (QStandardItemModel + dynamic QSortFilterProxyModel) doing the same work (at a
// tenth of the farm, see below):
// one tick (apply, model signals, sort, filter, paint of the visible rows of a QTreeView), one
// quick-search keystroke, a select-all of every process read through the selection service with a
// statistics pass, and memory. The quick search is also typed into the processes list's filter bar,
// whose debounce applies it once per pause: each keystroke and each applied pause are timed on their own.
//
// The live side runs at 50, 500 and 1,000 servers (100,000 sessions, 200,000 processes), static and
// churning, with and without a quick search; a minimal hand-written table model of the processes runs
// beside it at 500 and 1,000 servers, and one server's snapshot is applied alone to lists of 25,000 to
// 400,000 rows (BM_SnapshotApply), whose cost must not grow with the list.
//
// The farm is generated with a fixed seed; each tick changes the CPU and memory of about a third of
// the processes and sessions, ends 1 % of the processes and starts as many, and logs 0.5 % of the
// sessions off and on. Snapshots and their diffs are made outside the measurement, as the workers
// make them.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Filter.UI.Frame.h"
#include "Graph.SeriesStyles.h"
#include "Graph.TimeSeries.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "Tree.ListTree.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.UIController.h"
#include "WTS.FilterEngines.h"
#include "WTS.KPI.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.LiveListModel.h"
#include "WTS.LiveLists.h"
#include "WTS.Selection.h"
#include "WTSGraph.UIController.h"
#include "WTSGraph.UsageTime.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <thread>

#include <malloc.h>
#include <time.h>

namespace BenchLiveLists
{
constexpr int ServerCount = 500;
constexpr int SessionsPerServer = 100;
constexpr int ProcessesPerServer = 200;

const char* const ProcessNames[] = {"explorer.exe",  "chrome.exe",  "outlook.exe", "winword.exe", "excel.exe",
                                    "teams.exe",     "svchost.exe", "csrss.exe",   "dwm.exe",     "rdpclip.exe",
                                    "taskhostw.exe", "ctfmon.exe",  "sihost.exe",  "notepad.exe", "acrobat.exe"};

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
    // The program's series styles (one factory per list, as the live view makes them): a checked row
    // gets a style with its colour, dash and marker, and its chart lines are drawn with them.
    TWTSLiveLists Lists{std::make_shared<TSeriesStyleFactory>(), std::make_shared<TSeriesStyleFactory>(),
                        std::make_shared<TSeriesStyleFactory>()};
    TListTree Processes;
    TListTree Users;
    int64_t RssKb = 0;

    explicit TLiveSide(int serverCount) : Farm(serverCount)
    {
        const int64_t before = ResidentKb("VmRSS:");
        for (const auto& server : Farm.Servers())
            Lists.AddServer(server->Name(), QString());
        Lists.ApplySnapshots(Farm.NextTick(false));
        Lists.ProcessesModel()->SetFilter(
            [](const TWTSEntity& entity)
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

    // The program shows one section's list at a time (the others are hidden pages of a stack): the
    // hidden list's model takes every tick, its view neither lays out nor paints until shown.
    void ShowPage(TListTree& page)
    {
        for (TListTree* view : {&Processes, &Users})
            view->setVisible(view == &page);
        QApplication::processEvents();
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

// The quick searches of a filtered tick: about a fifteenth of the processes and a tenth of the sessions match.
const QString ProcessSearch = QStringLiteral("chrome");
const QString SessionSearch = QStringLiteral("user1");

// range(0): servers in the farm; range(1): 1 with a quick search active in both lists; range(2): 1 for a
// churning farm (values, processes and sessions change), 0 for a static one (the same records again).
// The processes page is on screen, the sessions page hidden (as in the program, one section at a time).
// Breakdown: entities = the lists taking the snapshots, commit = the models' signals and re-sorts at the
// end of the batch, paint = the view laying out what the signals changed and painting its visible rows
// once; main_ms_per_s = the main thread's share at one tick every ten seconds per server, one snapshot
// per server per tick (the program's default interval).
void BM_LiveTick(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    const bool filtered = state.range(1) != 0;
    const bool churning = state.range(2) != 0;
    live.Lists.ProcessesModel()->SetQuickSearch(filtered ? ProcessSearch : QString());
    live.Lists.UsersModel()->SetQuickSearch(filtered ? SessionSearch : QString());
    live.ShowPage(live.Processes);
    Paint({&live.Processes});
    // A selection that must survive every tick.
    TLiveListModel* processes = live.Lists.ProcessesModel();
    live.Processes.selectionModel()->select(
        QItemSelection(processes->index(0, 0), processes->index(std::min(1999, processes->rowCount() - 1), 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TLiveListModel* const models[] = {live.Lists.ServersModel(), live.Lists.UsersModel(), live.Lists.ProcessesModel()};
    TTimings timings;
    double entitiesMs = 0;
    double commitMs = 0;
    double paintMs = 0;
    for (auto _ : state)
    {
        const TSnapshotBatch batch = live.Farm.NextTick(churning);
        for (TLiveListModel* model : models)
            model->BeginBatch();
        const double entities = TimeMs([&] { live.Lists.ApplySnapshots(batch); });
        const double commit = TimeMs(
            [&]
            {
                for (TLiveListModel* model : models)
                    model->EndBatch();
            });
        const double paint = TimeMs([&] { Paint({&live.Processes}); });
        entitiesMs += entities;
        commitMs += commit;
        paintMs += paint;
        const double total = entities + commit + paint;
        timings.Ms.push_back(total);
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            fprintf(stderr, "tick %.1f = %.1f + %.1f + %.1f\n", total, entities, commit, paint);
        state.SetIterationTime(total / 1000);
    }
    timings.Report(state);
    const double ticks = double(timings.Ms.size());
    state.counters["entities_ms"] = entitiesMs / ticks;
    state.counters["commit_ms"] = commitMs / ticks;
    state.counters["paint_ms"] = paintMs / ticks;
    state.counters["main_ms_per_s"] = (entitiesMs + commitMs + paintMs) / ticks / 10;
    state.counters["rows"] = live.Lists.ProcessesModel()->rowCount() + live.Lists.UsersModel()->rowCount();
    state.counters["selected"] = double(live.Processes.selectionModel()->selectedRows().size());
    state.counters["rss_mb"] = double(live.RssKb) / 1024;
    state.SetLabel(QStringLiteral("%1 servers, %2, %3")
                       .arg(state.range(0))
                       .arg(filtered ? QStringLiteral("filtered") : QStringLiteral("unfiltered"),
                            churning ? QStringLiteral("churning") : QStringLiteral("static"))
                       .toStdString());
    live.Lists.ProcessesModel()->SetQuickSearch(QString());
    live.Lists.UsersModel()->SetQuickSearch(QString());
    live.Processes.clearSelection();
}

// Painting the visible rows of the processes page once more without any change.
void BM_LivePaint(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    live.ShowPage(live.Processes);
    TTimings timings;
    for (auto _ : state)
    {
        const double ms = TimeMs([&] { Paint({&live.Processes}); });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
}

// range(0): servers; range(1): 0 types into the processes list, 1 into the sessions page. The last text
// of each round is the empty one: clearing the search is timed on its own (clear_ms).
void BM_LiveKeystroke(benchmark::State& state)
{
    TLiveSide& live = Live(int(state.range(0)));
    const bool sessions = state.range(1) != 0;
    TLiveListModel* model = sessions ? live.Lists.UsersModel() : live.Lists.ProcessesModel();
    TListTree& view = sessions ? live.Users : live.Processes;
    live.ShowPage(view);
    const QStringList typed =
        sessions ? QStringList{"u", "us", "use", "user", "user1", "user12", "user1", "user", "use", "us", "u", ""}
                 : QStringList{"c", "ch", "chr", "chro", "chrom", "chrome", "chrom", "chro", "chr", "ch", "c", ""};
    TTimings timings;
    TTimings clears;
    int i = 0;
    for (auto _ : state)
    {
        const QString& text = typed[i++ % typed.size()];
        const double ms = TimeMs(
            [&]
            {
                model->SetQuickSearch(text);
                Paint({&view});
            });
        (text.isEmpty() ? clears : timings).Ms.push_back(ms);
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            fprintf(stderr, "%s %.1f\n", qPrintable(text), ms);
        state.SetIterationTime(ms / 1000);
    }
    model->SetQuickSearch(QString());
    clears.Report(state);
    if (!clears.Ms.empty())
        state.counters["clear_p95_ms"] = state.counters["p95_ms"];
    timings.Report(state);
    state.SetLabel(QStringLiteral("%1 servers, %2")
                       .arg(state.range(0))
                       .arg(sessions ? QStringLiteral("sessions") : QStringLiteral("processes"))
                       .toStdString());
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
        const QString& text = typed[i++ % typed.size()];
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

// What opening the command palette asks of the selection with every process selected: the action
// source refreshes every action's enabled state first, and the process actions ask these. Each query
// stops at the first selected row that answers it, so the cost must not grow with the selection; the
// naive side collects the selected entities first, as a list walk would.
void PaletteOpenQueries(const TWTSSelectionService& selection, double& sink)
{
    TWTSUser* shadow = nullptr;
    sink += selection.HasUsersFromSelectedProcesses() + (selection.GetServerFromSelectedProcess() != nullptr) +
            selection.HasSelectedProcessesWithNonZeroSession() + selection.ShadowTargetOfSelectedProcesses(shadow) +
            selection.HasServersFromSelectedProcesses();
}

void BM_PaletteOpenWithAllProcessesSelected(benchmark::State& state)
{
    TLiveSide& live = Live(ServerCount);
    const bool naive = state.range(0) != 0;
    TWTSSelectionService selection(nullptr, &live.Users, &live.Processes, live.Lists.Servers());
    live.Processes.selectAll();
    TTimings timings;
    double sink = 0;
    for (auto _ : state)
    {
        const double ms = TimeMs(
            [&]
            {
                if (naive)
                {
                    const QList<TWTSProcess*> all =
                        TWTSSelectionService::SelectedEntities<TWTSProcess>(&live.Processes);
                    sink += std::find_if(all.begin(), all.end(),
                                         [](const TWTSProcess* p) { return p->OwnerSession(); }) != all.end();
                }
                else
                    PaletteOpenQueries(selection, sink);
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    benchmark::DoNotOptimize(sink);
    live.Processes.clearSelection();
    timings.Report(state);
    state.counters["selected"] = live.Lists.ProcessesModel()->rowCount();
}

// ---------------------------------------------------------------------------------------------------------------------
// The baseline: one QStandardItem per cell, texts formatted on every change, a dynamic proxy. Each
// changed cell's setData makes the dynamic proxy re-sort or re-filter its row, so a churning tick at
// full size takes minutes: there the baseline runs a tenth of the farm (50 servers, 10,000 processes),
// beside the live side's BM_LiveTick/50 at the same size; the other ticks run at the live side's sizes.
constexpr int BaselineServerCount = ServerCount / 10;

struct TBaselineSide
{
    QApplication* App = BenchApplication();
    TGeneratedFarm Farm;
    QStandardItemModel Model;
    QSortFilterProxyModel Proxy;
    QTreeView View;
    std::map<std::pair<QString, uint32_t>, QStandardItem*> Rows; // (server, pid) -> first cell
    int64_t RssKb = 0;

    class TFilterProxy;

    explicit TBaselineSide(int serverCount) : Farm(serverCount)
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

// One naive side per farm size, as the live sides (a tenth of the farm unless given).
TBaselineSide& Baseline(int serverCount = BaselineServerCount)
{
    static std::map<int, TBaselineSide*> sides;
    TBaselineSide*& side = sides[serverCount];
    if (!side)
        side = new TBaselineSide(serverCount);
    return *side;
}

// range(0): servers; range(1): 1 with the quick search of a filtered live tick; range(2): 1 for a churning farm.
void BM_BaselineTick(benchmark::State& state)
{
    const int servers = int(state.range(0));
    TBaselineSide& baseline = Baseline(servers);
    const bool filtered = state.range(1) != 0;
    const bool churning = state.range(2) != 0;
    baseline.Proxy.setFilterFixedString(filtered ? ProcessSearch : QString());
    Paint({&baseline.View});
    baseline.View.selectionModel()->select(
        QItemSelection(baseline.Proxy.index(0, 0),
                       baseline.Proxy.index(std::min(1999, baseline.Proxy.rowCount() - 1), 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TTimings timings;
    for (auto _ : state)
    {
        const TSnapshotBatch batch = baseline.Farm.NextTick(churning);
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
    state.SetLabel(QStringLiteral("%1 servers, %2, %3: setData per cell, dynamic proxy; compare BM_LiveTick/%1")
                       .arg(servers)
                       .arg(filtered ? QStringLiteral("filtered") : QStringLiteral("unfiltered"),
                            churning ? QStringLiteral("churning") : QStringLiteral("static"))
                       .toStdString());
    state.counters["rows"] = baseline.Proxy.rowCount();
    state.counters["rss_mb"] = double(baseline.RssKb) / 1024;
    baseline.Proxy.setFilterFixedString(QString());
    baseline.View.clearSelection();
}

// ---------------------------------------------------------------------------------------------------------------------
// A minimal hand-written table model: the processes in a vector with a hash from key to row, texts made
// on demand, the quick search matched when a row is added or changed, one signal per removed, added or
// changed row, no sorting. What a careful developer writes in an afternoon; the live lists must not be
// slower.
class TMinimalModel : public QAbstractTableModel
{
public:
    struct TRow
    {
        QString Server;
        TWTSProcessData Process;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(FRows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ProcessColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        const TRow& row = FRows[size_t(index.row())];
        const TWTSProcessData& p = row.Process;
        switch (index.column())
        {
        case pcProcessName:
            return p.ProcessName;
        case pcPid:
            return QString::number(p.ProcessId);
        case pcServer:
            return row.Server;
        case pcUserName:
            return p.UserName;
        case pcCPUUsage:
            return QString(QString::number(p.CPUUsage, 'f', 2) + u'%');
        case pcMemoryUsage:
            return QString(QString::number(p.MemoryUsage >> 20) + u" MB");
        case pcThreads:
            return QString::number(p.NumberOfThreads);
        default:
            return QVariant();
        }
    }

    void SetSearch(const QString& needle, const TSnapshotBatch& all)
    {
        beginResetModel();
        FNeedle = needle;
        FRows.clear();
        FRowOf.clear();
        for (const auto& snapshot : all)
            for (const auto& [pid, process] : *snapshot->Processes)
                if (Matches(process))
                {
                    FRowOf.insert(Key(snapshot->ServerKey, pid), int(FRows.size()));
                    FRows.push_back({snapshot->ServerKey, process});
                }
        endResetModel();
    }

    void Apply(const TSnapshotBatch& batch)
    {
        for (const auto& snapshot : batch)
        {
            const QString& server = snapshot->ServerKey;
            for (uint32_t pid : snapshot->ProcessesDiff.Removed)
                RemoveKey(Key(server, pid));
            for (const auto& change : snapshot->ProcessesDiff.Changed)
            {
                const QString key = Key(server, change.Key);
                const auto it = FRowOf.constFind(key);
                const bool matches = Matches(*change.Record);
                if (it == FRowOf.cend())
                {
                    if (matches)
                        Append(server, *change.Record);
                    continue;
                }
                if (!matches)
                {
                    RemoveKey(key);
                    continue;
                }
                FRows[size_t(*it)].Process = *change.Record;
                Q_EMIT dataChanged(index(*it, 0), index(*it, ProcessColumnCount - 1), {Qt::DisplayRole});
            }
            for (const auto& added : snapshot->ProcessesDiff.Added)
                if (Matches(*added.Record))
                    Append(server, *added.Record);
        }
    }

private:
    static QString Key(const QString& server, uint32_t pid) { return server + u'/' + QString::number(pid); }
    bool Matches(const TWTSProcessData& p) const
    {
        return FNeedle.isEmpty() || p.ProcessName.contains(FNeedle, Qt::CaseInsensitive) ||
               p.UserName.contains(FNeedle, Qt::CaseInsensitive);
    }
    void Append(const QString& server, const TWTSProcessData& process)
    {
        const int row = int(FRows.size());
        beginInsertRows(QModelIndex(), row, row);
        FRowOf.insert(Key(server, process.ProcessId), row);
        FRows.push_back({server, process});
        endInsertRows();
    }
    void RemoveKey(const QString& key)
    {
        const auto it = FRowOf.find(key);
        if (it == FRowOf.end())
            return;
        const int row = *it;
        beginRemoveRows(QModelIndex(), row, row);
        FRowOf.erase(it);
        FRows.erase(FRows.begin() + row);
        for (size_t r = size_t(row); r < FRows.size(); ++r)
            FRowOf[Key(FRows[r].Server, FRows[r].Process.ProcessId)] = int(r);
        endRemoveRows();
    }

    std::vector<TRow> FRows;
    QHash<QString, int> FRowOf;
    QString FNeedle;
};

struct TMinimalSide
{
    QApplication* App = BenchApplication();
    TGeneratedFarm Farm;
    TMinimalModel Model;
    QTreeView View;
    TSnapshotBatch Current;

    explicit TMinimalSide(int serverCount) : Farm(serverCount)
    {
        Current = Farm.NextTick(false);
        Model.SetSearch(QString(), Current);
        ShowView(View, &Model);
    }
};

TMinimalSide& Minimal(int serverCount)
{
    static std::map<int, TMinimalSide*> sides;
    TMinimalSide*& side = sides[serverCount];
    if (!side)
        side = new TMinimalSide(serverCount);
    return *side;
}

// range(0): servers; range(1): filtered; range(2): churning. The processes list only; compare the
// live side's commit_ms + entities_ms share of the processes list with BM_LiveTick at the same arguments.
void BM_MinimalTick(benchmark::State& state)
{
    TMinimalSide& side = Minimal(int(state.range(0)));
    const bool filtered = state.range(1) != 0;
    const bool churning = state.range(2) != 0;
    side.Model.SetSearch(filtered ? ProcessSearch : QString(), side.Current);
    Paint({&side.View});
    TTimings timings;
    for (auto _ : state)
    {
        side.Current = side.Farm.NextTick(churning);
        const double ms = TimeMs(
            [&]
            {
                side.Model.Apply(side.Current);
                Paint({&side.View});
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
    state.counters["rows"] = side.Model.rowCount();
    state.SetLabel(QStringLiteral("%1 servers, %2, %3: minimal table model, processes only, unsorted")
                       .arg(state.range(0))
                       .arg(filtered ? QStringLiteral("filtered") : QStringLiteral("unfiltered"),
                            churning ? QStringLiteral("churning") : QStringLiteral("static"))
                       .toStdString());
}

// ---------------------------------------------------------------------------------------------------------------------
// One server's snapshot applied to a list of range(0) rows, sorted by the changing value: two rows go,
// two come, a third of the server's 200 rows change their value. The model's work alone (no view), so
// the figure shows how the cost grows with the list's length: it should not.
class TBenchRow : public TWTSEntity
{
public:
    explicit TBenchRow(double value) : Value(value) {}
    double Value;
    TEntityKind Kind() const override { return TEntityKind::ekProcess; }
    QString GetColumnImageName(int) const override { return QString(); }
    double CPUUsage() const override { return Value; }
    double MemoryUsagePercent() const override { return 0; }
    void UpdateSeriesValues(TDateTime) override {}
    QString GetTextForColumn(int) const override { return QString::number(Value); }
    QString DisplayName() const override { return QString(); }
    int Compare(const TWTSEntity& other, int) const override
    {
        return CompareValues(Value, static_cast<const TBenchRow&>(other).Value);
    }
    QVariant SortValue(int) const override { return Value; }
    bool SortNumber(int, double& value) const override
    {
        value = Value;
        return true;
    }

protected:
    QString BuildSearchText() const override { return QString(); }
};

void BM_SnapshotApply(benchmark::State& state)
{
    QApplication* app = BenchApplication();
    (void)app;
    const size_t rows = size_t(state.range(0));
    constexpr size_t ServerRows = 200;
    QRandomGenerator random(99);
    TLiveListModel model;
    model.SetColumnCaptions({QStringLiteral("Value")});
    std::vector<std::unique_ptr<TBenchRow>> owned;
    model.BeginBatch();
    for (size_t i = 0; i < rows; ++i)
    {
        owned.push_back(std::make_unique<TBenchRow>(random.bounded(100.0)));
        model.Add(owned.back().get());
    }
    model.EndBatch();
    model.sort(0, Qt::DescendingOrder);
    TTimings timings;
    for (auto _ : state)
    {
        const size_t server = size_t(random.bounded(int(rows / ServerRows)));
        const double ms = TimeMs(
            [&]
            {
                model.BeginBatch();
                for (int i = 0; i < 2; ++i)
                {
                    const size_t at = server * ServerRows + size_t(random.bounded(int(ServerRows)));
                    model.Retire(std::move(owned[at]));
                    owned[at] = std::make_unique<TBenchRow>(random.bounded(100.0));
                    model.Add(owned[at].get());
                }
                for (size_t i = 0; i < ServerRows / 3; ++i)
                {
                    TBenchRow* row = owned[server * ServerRows + size_t(random.bounded(int(ServerRows)))].get();
                    row->Value = random.bounded(100.0);
                    model.Changed(row, ColumnBit(0));
                }
                model.EndBatch();
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
    state.counters["us_per_apply"] = std::accumulate(timings.Ms.begin(), timings.Ms.end(), 0.0) * 1000 /
                                     double(std::max<size_t>(1, timings.Ms.size()));
    model.BeginBatch();
    for (auto& row : owned)
        model.Detach(row.get());
    model.EndBatch();
}

void BM_BaselineKeystroke(benchmark::State& state)
{
    TBaselineSide& baseline = Baseline();
    const QStringList typed{"c", "ch", "chr", "chro", "chrom", "chrome", "chrom", "chro", "chr", "ch", "c", ""};
    TTimings timings;
    int i = 0;
    for (auto _ : state)
    {
        const QString& text = typed[i++ % typed.size()];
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

// ---------------------------------------------------------------------------------------------------------------------
// The charts under a live list

// The processes list of the largest farm the live lists are built for (100,000 rows) with 1,000 rows checked, each with
// five minutes of CPU readings every 5 s, under a CPU chart 1,000 pixels wide with the mouse in its plot.
struct TChartSide
{
    TLiveSide& Side = Live(ServerCount);
    std::unique_ptr<TWTSGraphUsageTime> Chart;
    std::vector<TWTSEntity*> Checked;

    TChartSide()
    {
        TLiveListModel* model = Side.Lists.ProcessesModel();
        const double now = SeriesTimeNow();
        const int step = std::max(1, model->rowCount() / ChartSeries);
        for (int row = 0; row < model->rowCount() && int(Checked.size()) < ChartSeries; row += step)
        {
            TWTSEntity* entity = model->EntityAt(row);
            model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            QRandomGenerator random{uint32_t(row)};
            for (int i = 60; i >= 0; --i)
                entity->Series()->AddValue(QStringLiteral("cpu"), now - i * 5 / 86400.0, random.bounded(100.0));
            Checked.push_back(entity);
        }
        Chart.reset(CreateGraphForKind(TWTSGraphKind::gkPercent, nullptr, TEntityType::etProcess));
        Chart->resize(1000, 320);
        Chart->show();
        QApplication::processEvents();
    }
    void MoveMouse(int dx)
    {
        const QRectF plot = Chart->GetPlotRect();
        const QPointF at(plot.right() - 40 - dx % 200, plot.top() + plot.height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, Chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Chart.get(), &move);
    }
    static constexpr int ChartSeries = 1000;
};

TChartSide& Charts()
{
    static TChartSide* side = new TChartSide;
    return *side;
}

// One chart refresh (the checked rows read from the model into a new snapshot) and one paint with the
// all-series tooltip at the mouse.
void BM_ChartRefreshAndTooltip(benchmark::State& state)
{
    TChartSide& side = Charts();
    QImage image(side.Chart->size(), QImage::Format_ARGB32_Premultiplied);
    side.Chart->UpdateFromList(side.Side.Lists.ProcessesModel(), &side.Side.Processes, 0);
    {
        QPainter warm(&image);
        side.Chart->PaintChart(warm, QRectF(side.Chart->rect()));
    }
    TTimings timings;
    double refreshMs = 0, tooltipMs = 0;
    int move = 0;
    for (auto _ : state)
    {
        side.MoveMouse(move += 7);
        const double refresh = TimeMs(
            [&]
            {
                side.Chart->RequestTimeAdvance();
                side.Chart->UpdateFromList(side.Side.Lists.ProcessesModel(), &side.Side.Processes, 0);
            });
        const double paint = TimeMs(
            [&]
            {
                QPainter painter(&image);
                side.Chart->PaintChart(painter, QRectF(side.Chart->rect()));
            });
        const QRectF plot = side.Chart->GetPlotRect();
        tooltipMs +=
            TimeMs([&] { side.Chart->BuildTooltip(float(plot.center().x() + move % 50), float(plot.top() + 1)); });
        refreshMs += refresh;
        timings.Ms.push_back(refresh + paint);
        state.SetIterationTime((refresh + paint) / 1000);
    }
    state.counters["refresh_ms"] = refreshMs / double(std::max<size_t>(1, timings.Ms.size()));
    state.counters["tooltip_build_ms"] = tooltipMs / double(std::max<size_t>(1, timings.Ms.size()));
    state.counters["series"] = double(side.Chart->Snapshot().SeriesCount());
    state.counters["tooltip_rows"] = double(side.Chart->Tooltip().Values.size());
    timings.Report(state);
}

// The same refresh and tooltip done the naive way: every row of the list visited twice through the
// model's check-state role to find the charted rows, and the tooltip entries ordered by an exchange sort
// on every paint.
void BM_BaselineChartRefreshAndTooltip(benchmark::State& state)
{
    TChartSide& side = Charts();
    QAbstractItemModel* model = side.Side.Processes.model();
    TTimings timings;
    for (auto _ : state)
    {
        const double ms = TimeMs(
            [&]
            {
                int checked = 0;
                for (int row = 0; row < model->rowCount(); ++row)
                    checked += model->data(model->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
                TGraphDataSnapshot snapshot;
                const double timeMin = SeriesTimeNow() - 6 / 1440.0;
                for (int row = 0; row < model->rowCount() && checked > 0; ++row)
                {
                    if (model->data(model->index(row, 0), Qt::CheckStateRole).toInt() != Qt::Checked)
                        continue;
                    const TWTSEntity* entity = TLiveListModel::EntityOf(model->index(row, 0));
                    const TTimeSeries* series = entity->Series();
                    TSeriesSnapshot record;
                    record.SeriesName = series->Name();
                    const TMetricColumn* column = series->GetColumn(QStringLiteral("cpu"));
                    TDataPointArray points;
                    for (int i = std::max(0, series->FindTimeIndexFrom(timeMin)); column && i < series->Count(); ++i)
                        points.push_back({series->GetTime(i), column->GetValue(i)});
                    record.SetPoints(std::move(points));
                    record.CalculateStats();
                    snapshot.AddSeries(record);
                }
                // The tooltip: one entry per series at the mouse time, exchange-sorted.
                std::vector<TTooltipValueInfo> values;
                const double at = SeriesTimeNow() - 60 / 86400.0;
                for (int i = 0; i < snapshot.SeriesCount(); ++i)
                {
                    const TSeriesSnapshot& series = snapshot.Series(i);
                    TTooltipValueInfo info;
                    info.SeriesName = series.SeriesName;
                    const int32_t nearest = FindNearestPointIndex(series.Points(), at);
                    if (nearest >= 0)
                    {
                        info.Value = series.Points()[size_t(nearest)].Y;
                        info.FormattedValue = QString::number(info.Value, 'f', 2) + QLatin1Char('%');
                        info.IsValid = true;
                    }
                    values.push_back(info);
                }
                for (size_t i = 0; i + 1 < values.size(); ++i)
                    for (size_t j = i + 1; j < values.size(); ++j)
                        if ((values[j].IsValid && !values[i].IsValid) ||
                            (values[j].IsValid && values[i].IsValid && values[j].Value > values[i].Value))
                            std::swap(values[i], values[j]);
                benchmark::DoNotOptimize(values.data());
            });
        timings.Ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    timings.Report(state);
}

// ---------------------------------------------------------------------------------------------------------------------
// The Servers page as the program builds it

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The main window's Servers page: the servers list (its model, a list tree with the live cell painter,
// the quick search box above it) and the chart pane below it in one splitter, on a card of a stack of
// pages with a second card to switch to, and the chart controller attached as the main window attaches
// it (a check-state change or a selection change asks it for a refresh). Every server is checked and has
// five minutes of readings of the chart's metric 10 s apart: 31 points a line, as in the user's trial.
struct TServersPage
{
    TLiveSide& Side;
    TLiveListModel* Model;
    QWidget Window;
    QStackedWidget* Cards = nullptr;
    QWidget* ServersCard = nullptr;
    QWidget* OtherCard = nullptr;
    QLineEdit* Search = nullptr;
    TListTree* Tree = nullptr;
    QWidget* Pane = nullptr;
    QTimer* UpdateTimer = nullptr;
    TWTSGraphUIController* Controller = nullptr;
    QString MetricId;
    // Every refresh renders the whole series layer again, as every refresh was drawn before the layer
    // took appended readings as a strip.
    bool WholeRenders = false;
    size_t NextServer = 0;
    QRandomGenerator Random{77};
    // Key echo: when the last key was posted, and the echoes measured.
    QElapsedTimer Clock;
    double KeyPostedAt = -1;
    std::vector<double> Echoes;

    explicit TServersPage(int serverCount) : Side(Live(serverCount)), Model(Side.Lists.ServersModel())
    {
        Clock.start();
        auto* layout = new QVBoxLayout(&Window);
        Cards = new QStackedWidget(&Window);
        layout->addWidget(Cards);
        ServersCard = new QWidget;
        OtherCard = new QWidget;
        Cards->addWidget(ServersCard);
        Cards->addWidget(OtherCard);
        auto* cardLayout = new QVBoxLayout(ServersCard);
        Search = new QLineEdit(ServersCard);
        cardLayout->addWidget(Search);
        auto* splitter = new QSplitter(Qt::Vertical, ServersCard);
        cardLayout->addWidget(splitter);
        Tree = new TListTree(splitter);
        Tree->SetListModel(Model, Model);
        InstallLiveCellPainter(*Tree, TEntityKind::ekServer);
        Tree->setUniformRowHeights(true);
        Tree->setRootIsDecorated(false);
        // The list keeps its height with the pane hidden, so that the two variants paint the same rows and
        // differ by the pane alone.
        Tree->setFixedHeight(560);
        Pane = new QWidget(splitter);
        Pane->setMinimumHeight(300);
        auto* paneLayout = new QVBoxLayout(Pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);
        splitter->addWidget(Tree);
        splitter->addWidget(Pane);
        UpdateTimer = new QTimer(&Window);
        Controller = new TWTSGraphUIController(&Window, nullptr, UpdateTimer, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, TWTSGraphActions{});
        QObject::connect(UpdateTimer, &QTimer::timeout, Controller,
                         [this]
                         {
                             Controller->OnTimer();
                             TWTSGraphUsageTime* chart = Controller->GraphServers();
                             if (WholeRenders && chart && chart->ScrollRaster())
                                 chart->ScrollRaster()->InvalidateContent();
                         });
        Controller->AddSection(TShellEntitySection::shServers, Tree, Model, ServersCard, Pane, nullptr);
        QObject::connect(Model, &QAbstractItemModel::dataChanged, Controller,
                         [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles)
                         {
                             if (roles.contains(Qt::CheckStateRole))
                                 Controller->HandleTreeRepaintGraph();
                         });
        QObject::connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, Controller,
                         [this] { Controller->HandleTreeRepaintGraph(); });
        Controller->Initialize();
        QObject::connect(Search, &QLineEdit::textChanged, Model,
                         [this](const QString& text) { Model->SetQuickSearch(text); });
        Search->installEventFilter(new TEchoSpy(this));
        MetricId = MetricIdOf(TEntityType::etServer, Controller->GraphServers()->GraphDataType);
        const double now = SeriesTimeNow();
        Model->SetAllChecked([](const TWTSEntity&) { return true; }, true);
        for (size_t i = 0; i < Model->Entities().size(); ++i)
        {
            // The history replaces the live side's first reading: a series holds its points in time order,
            // as the program's refreshes add them.
            Model->Entities()[i]->Series()->Clear();
            // Staggered as the servers' refreshes are.
            const double offset = double(i % 10);
            for (int k = 30; k >= 0; --k)
                Model->Entities()[i]->Series()->AddPoint(now - (k * 10 + offset) / 86400.0,
                                                         {{MetricId, Random.bounded(100.0)}});
        }
        Window.resize(1600, 1000);
        Window.show();
        Controller->HandleSectionChanged();
        QApplication::processEvents();
    }

    // The key's echo: the first paint of the search box after the key was posted.
    struct TEchoSpy : QObject
    {
        TServersPage* Page;
        explicit TEchoSpy(TServersPage* page) : QObject(page->Search), Page(page) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && Page->KeyPostedAt >= 0)
            {
                Page->Echoes.push_back(Page->NowMs() - Page->KeyPostedAt);
                Page->KeyPostedAt = -1;
            }
            return QObject::eventFilter(watched, event);
        }
    };
    double NowMs() const { return double(Clock.nsecsElapsed()) / 1e6; }

    // One server's refresh reaches the main thread: its reading lands in its series, its row changes, and
    // the chart controller is told, as the live view does after every refresh.
    void Arrive()
    {
        const std::vector<TWTSEntity*>& servers = Model->Entities();
        TWTSEntity* server = servers[NextServer++ % servers.size()];
        server->Series()->AddPoint(SeriesTimeNow(), {{MetricId, Random.bounded(100.0)}});
        Model->Changed(server, ColumnBit(scCPUUsage));
        Controller->HandleDataArrived();
    }

    // A second of the program: every server refreshes every 10 s, so a tenth of them arrive, spread over
    // the second; a key is typed into the quick search every 100 ms ("r" into an empty box, else
    // Backspace, so the list keeps every server), and the box is cleared after the second. The main
    // thread's CPU time of that second.
    double RunSecond(int serverCount)
    {
        QTimer arrivals;
        arrivals.setInterval(std::max(1, 10000 / serverCount));
        QObject::connect(&arrivals, &QTimer::timeout, [this] { Arrive(); });
        QTimer keys;
        keys.setInterval(100);
        // The key follows the box's text, not a count of keys: a key lost to a busy second must not
        // leave letters behind that empty the list (and with it the chart) in the seconds after.
        QObject::connect(&keys, &QTimer::timeout,
                         [&]
                         {
                             KeyPostedAt = NowMs();
                             if (Search->text().isEmpty())
                                 QCoreApplication::postEvent(
                                     Search,
                                     new QKeyEvent(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r")));
                             else
                                 QCoreApplication::postEvent(
                                     Search, new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
                         });
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        arrivals.start();
        keys.start();
        const double before = ThreadCpuMs();
        loop.exec();
        const double cpu = ThreadCpuMs() - before;
        arrivals.stop();
        keys.stop();
        KeyPostedAt = -1;
        Search->clear();
        QApplication::processEvents();
        return cpu;
    }

    // From another page to this one, as the main window switches sections: wall time until painted.
    double SwitchIn()
    {
        Cards->setCurrentWidget(OtherCard);
        Controller->HandleSectionChanged();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        Cards->setCurrentWidget(ServersCard);
        Controller->HandleSectionChanged();
        QApplication::processEvents();
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

TServersPage& ServersPage(int serverCount)
{
    static std::map<int, TServersPage*> pages;
    TServersPage*& page = pages[serverCount];
    if (!page)
        page = new TServersPage(serverCount);
    return *page;
}

// range(0): servers; range(1): 1 with the chart pane shown, 0 with it hidden; range(2): 1 to render the
// chart's whole series layer for every refresh (the way every refresh was drawn). Each iteration is one second
// of the program in real time (data arrivals, chart refreshes and scrolling, keystrokes), timed as the
// main thread's CPU time; then one switch from another section to this one. gui_ms_per_s: the main
// thread's milliseconds per second; echo: from a key's arrival to the search box painting it; switch_ms:
// the section switch until painted.
void BM_ServersPage(benchmark::State& state)
{
    const int servers = int(state.range(0));
    const bool pane = state.range(1) != 0;
    TServersPage& page = ServersPage(servers);
    page.WholeRenders = state.range(2) != 0;
    page.Pane->setVisible(pane);
    page.Controller->UpdateTickerActivity();
    QApplication::processEvents();
    page.Echoes.clear();
    const int64_t refreshesBefore = page.Controller->RefreshCount();
    double cpuMs = 0;
    TTimings switches;
    for (auto _ : state)
    {
        const double cpu = page.RunSecond(servers);
        cpuMs += cpu;
        switches.Ms.push_back(page.SwitchIn());
        state.SetIterationTime(cpu / 1000);
    }
    const double seconds = double(switches.Ms.size());
    std::vector<double> echoes = page.Echoes;
    std::sort(echoes.begin(), echoes.end());
    state.counters["gui_ms_per_s"] = cpuMs / seconds;
    state.counters["echo_p50_ms"] = echoes.empty() ? 0 : echoes[echoes.size() / 2];
    state.counters["echo_max_ms"] = echoes.empty() ? 0 : echoes.back();
    std::sort(switches.Ms.begin(), switches.Ms.end());
    state.counters["switch_p50_ms"] = switches.Ms[switches.Ms.size() / 2];
    state.counters["switch_max_ms"] = switches.Ms.back();
    state.counters["refreshes_per_s"] = double(page.Controller->RefreshCount() - refreshesBefore) / seconds;
    // The rows the chart's series come from: every server, with the quick search cleared.
    state.counters["rows"] = double(page.Model->rowCount());
    state.counters["series"] =
        page.Controller->GraphServers() ? double(page.Controller->GraphServers()->Snapshot().SeriesCount()) : 0;
    if (const TWTSGraphUsageTime* chart = page.Controller->GraphServers(); chart && chart->ScrollRaster())
    {
        state.counters["renders"] = chart->ScrollRaster()->RenderCount();
        state.counters["strips"] = chart->ScrollRaster()->StripCount();
    }
    state.SetLabel(QStringLiteral("%1 servers, chart pane %2%3")
                       .arg(servers)
                       .arg(pane ? QStringLiteral("shown") : QStringLiteral("hidden"),
                            page.WholeRenders ? QStringLiteral(", whole renders") : QString())
                       .toStdString());
    page.Pane->setVisible(true);
    page.WholeRenders = false;
}

// The Backspace that brings every row back: a quick search that kept a tenth of the servers ("sh1") loses its
// last letter ("sh"), every row and its chart series return. From the key until the chart shows every row's
// series: the window thread's longest turn of the event loop (one processEvents pass: the key, the list's rows,
// the chart's refresh and paints) and the time until the series show. range(1): 1 renders the series layer
// inside the paint event (the way it was drawn before), 0 on a worker while the paint shows the kept image.
void BM_ServersPageBackspace(benchmark::State& state)
{
    const int servers = int(state.range(0));
    const bool inPaint = state.range(1) != 0;
    TServersPage& page = ServersPage(servers);
    TWTSGraphUsageTime* chart = page.Controller->GraphServers();
    if (!chart)
    {
        state.SkipWithError("no servers chart");
        return;
    }
    page.Pane->setVisible(true);
    page.Controller->UpdateTickerActivity();
    chart->SetRenderInBackground(!inPaint);
    // The live view asks the chart for its series again when the search changes the rows.
    const QMetaObject::Connection refresh = QObject::connect(page.Search, &QLineEdit::textChanged, page.Controller,
                                                             [&page] { page.Controller->HandleTreeRepaintGraph(); });
    // The chart shows the series of every row the list shows, its image of the snapshot's revision.
    const auto chartCurrent = [&]
    {
        const TGraphSeriesRaster* raster = chart->ScrollRaster();
        return chart->Snapshot().SeriesCount() == page.Model->rowCount() && raster &&
               raster->Revision() == chart->Snapshot().Revision() && !chart->RenderPending();
    };
    // Passes of the event loop until the chart is current (at most 5 s): the longest pass and the time taken.
    const auto runUntilCurrent = [&](double& longest)
    {
        QElapsedTimer clock;
        clock.start();
        longest = 0;
        do
        {
            const double pass = TimeMs([] { QApplication::processEvents(); });
            longest = std::max(longest, pass);
        } while (!chartCurrent() && clock.elapsed() < 5000);
        return double(clock.nsecsElapsed()) / 1e6;
    };
    TTimings turns, shown;
    for (auto _ : state)
    {
        page.Search->setText(QStringLiteral("sh1"));
        double ignored = 0;
        runUntilCurrent(ignored);
        QCoreApplication::postEvent(page.Search, new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
        double longest = 0;
        shown.Ms.push_back(runUntilCurrent(longest));
        turns.Ms.push_back(longest);
        state.SetIterationTime(longest / 1000);
    }
    QObject::disconnect(refresh);
    page.Search->clear();
    chart->SetRenderInBackground(true);
    QApplication::processEvents();
    turns.Report(state);
    std::sort(shown.Ms.begin(), shown.Ms.end());
    state.counters["shown_p50_ms"] = shown.Ms[shown.Ms.size() / 2];
    state.counters["shown_max_ms"] = shown.Ms.back();
    state.counters["rows"] = double(page.Model->rowCount());
    state.SetLabel(QStringLiteral("%1 servers, series layer rendered %2")
                       .arg(servers)
                       .arg(inPaint ? QStringLiteral("in the paint event") : QStringLiteral("on a worker"))
                       .toStdString());
}

// ---------------------------------------------------------------------------------------------------------------------
// What the live view holds per server besides its rows

// Heap in use (malloc's count, the mapped blocks included): freed memory the allocator keeps does not count.
int64_t HeapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// range(0): servers. The live lists of the generated farm, then, each measured as the heap it adds, per
// server: the chart histories of an hour and ten minutes of refreshes every 10 s (the program's default
// interval; the points past the kept hour are trimmed as the program trims them) of every server (the
// program charts the checked rows, and servers are checked), the quick-search texts of both lists (part of the
// rows), the sort ranks of the process names, and the summary cards' samples of the hour with the
// kept folds of every server.
void BM_MemoryPerServer(benchmark::State& state)
{
    const int servers = int(state.range(0));
    for (auto _ : state)
    {
        int64_t mark = HeapInUseBytes();
        TLiveSide side(servers);
        const double rows = double(HeapInUseBytes() - mark);
        const auto& items = side.Lists.Servers()->Items();

        mark = HeapInUseBytes();
        constexpr int Refreshes = 70 * 6;
        TDateTime time = SeriesTimeNow();
        for (int step = 0; step < Refreshes; ++step, time += 10 / 86400.0)
            for (const auto& server : items)
                server->UpdateSeriesValues(time);
        const double histories = double(HeapInUseBytes() - mark);
        int64_t points = 0;
        for (const auto& server : items)
            points += server->Series()->Count();

        // The search texts are made as rows arrive (so they are among the rows' bytes): counted here as the
        // strings they hold. A search itself keeps nothing once it is cleared.
        side.Lists.ProcessesModel()->SetQuickSearch(ProcessSearch);
        side.Lists.UsersModel()->SetQuickSearch(SessionSearch);
        double search = 0;
        for (const TLiveListModel* model : {side.Lists.ProcessesModel(), side.Lists.UsersModel()})
            for (const TWTSEntity* entity : model->Entities())
                search += double(sizeof(QArrayData) + size_t(entity->SearchText().capacity()) * sizeof(QChar));
        side.Lists.ProcessesModel()->SetQuickSearch(QString());
        side.Lists.UsersModel()->SetQuickSearch(QString());

        mark = HeapInUseBytes();
        side.Lists.ProcessesModel()->sort(pcProcessName, Qt::AscendingOrder);
        const double ranks = double(HeapInUseBytes() - mark);

        mark = HeapInUseBytes();
        TWTSKPIAdapter cards(60);
        for (int step = 0; step < 6 * 60; ++step)
            cards.Sample(side.Lists.Servers(), true);
        const double kpi = double(HeapInUseBytes() - mark);

        const double perServer = 1024.0 * servers;
        state.counters["rows_kb_per_server"] = rows / perServer;
        state.counters["histories_kb_per_server"] = histories / perServer;
        state.counters["history_points_per_server"] = double(points) / servers;
        state.counters["search_kb_per_server"] = search / perServer;
        state.counters["ranks_kb_per_server"] = ranks / perServer;
        state.counters["cards_kb_per_server"] = kpi / perServer;
        state.counters["card_samples"] = double(cards.Samples().size());
    }
}
} // namespace BenchLiveLists

// The farm sizes of the live side: a tenth (beside the naive side), the largest the lists are built for, and twice
// that.
constexpr int LargeServerCount = 2 * BenchLiveLists::ServerCount;

BENCHMARK(BenchLiveLists::BM_MemoryPerServer)
    ->Arg(50)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveTick)
    ->ArgsProduct({{BenchLiveLists::BaselineServerCount, BenchLiveLists::ServerCount, LargeServerCount},
                   {0, 1},
                   {0, 1}})
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LivePaint)
    ->Arg(BenchLiveLists::ServerCount)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveKeystroke)
    ->ArgsProduct({{BenchLiveLists::BaselineServerCount, BenchLiveLists::ServerCount, LargeServerCount}, {0, 1}})
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveFilterBarTyping)->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_LiveSelectAllAndStatistics)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Argument 1: the naive side.
BENCHMARK(BenchLiveLists::BM_PaletteOpenWithAllProcessesSelected)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// Its removals renumber the rows behind them one by one: a churning tick takes seconds, so few of them.
BENCHMARK(BenchLiveLists::BM_MinimalTick)
    ->ArgsProduct({{BenchLiveLists::ServerCount, LargeServerCount}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_SnapshotApply)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
// At the live side's sizes, but an unfiltered churning tick only at a tenth of the farm: at 500 servers
// it would take over ten minutes a tick (8-15 s at 50 servers, growing with the square).
BENCHMARK(BenchLiveLists::BM_BaselineTick)
    ->Args({BenchLiveLists::BaselineServerCount, 0, 0})
    ->Args({BenchLiveLists::BaselineServerCount, 1, 0})
    ->Args({BenchLiveLists::BaselineServerCount, 0, 1})
    ->Args({BenchLiveLists::BaselineServerCount, 1, 1})
    ->Args({BenchLiveLists::ServerCount, 0, 0})
    ->Args({BenchLiveLists::ServerCount, 1, 0})
    ->Args({BenchLiveLists::ServerCount, 1, 1})
    ->Args({LargeServerCount, 0, 0})
    ->Args({LargeServerCount, 1, 0})
    ->Args({LargeServerCount, 1, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineKeystroke)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineSelectAllAndStatistics)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_ChartRefreshAndTooltip)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_BaselineChartRefreshAndTooltip)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_ServersPage)
    ->Args({BenchLiveLists::ServerCount, 1, 1})
    ->Args({BenchLiveLists::ServerCount, 1, 0})
    ->Args({BenchLiveLists::ServerCount, 0, 0})
    ->Args({LargeServerCount, 1, 1})
    ->Args({LargeServerCount, 1, 0})
    ->Args({LargeServerCount, 0, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// The same run gives both ways side by side: on a worker, then in the paint event.
BENCHMARK(BenchLiveLists::BM_ServersPageBackspace)
    ->ArgsProduct({{BenchLiveLists::ServerCount, LargeServerCount}, {0, 1}})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchLiveLists::BM_PeakResidentMemory)->Iterations(1);
