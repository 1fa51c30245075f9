// The program as the user gets it: the main window (TVantorForm, built and shown as main builds it) over a
// simulated farm of static servers (100 user sessions each with two programs, about 200 processes), monitoring every
// server, with the real scheduler, controller, models, list trees, filter bars, card bands, chart panes and inspector.
// One run per farm size (Iterations(1): the window is made and closed once) reports:
//   window_ms      construction to the window exposed (the list loads behind it)
//   loaded_ms      construction to every server answered with its sessions
//   first_key_ms   the first quick-search key typed into the processes page's filter bar and applied
//                  (Enter applies at once; the program otherwise waits 300 ms after the last key), painted
//   key_ms, clear_ms  later keys and clearing the search (Escape, Enter), the median of a few rounds
//   servers_gui_ms_per_s, users_gui_ms_per_s, processes_gui_ms_per_s  each page shown while the farm refreshes (ten
//                  seconds, one refresh interval): the window's thread's CPU time per second, with *_delay_p95_ms
//                  and *_delay_max_ms how late a 5 ms heartbeat on its event loop fired (the 95th percentile and the
//                  longest), *_folds_ms_per_s the window's thread's time in the cards' folds of arriving lists and
//                  *_lists_folded_per_s the lists they folded
//   cards_ms       one summary-card sampling pass with new readings (the median of five), cards_pass_ms the
//                  pass alone (the strips not refreshed) over the servers' kept folds, cards_full_pass_ms the
//                  pass with every fold dropped first, so that it reads every entity (as every pass did before
//                  the folds were kept)
//   inspector_ms_per_s  the servers overview's cost per second at 100 arrivals a second: GUI-thread CPU of
//                  the refreshes the dock's gate lets through and their painting, the median of five seconds
//                  (inspector_spread_ms: their range)
//   report_gui_ms  the status report at full detail: the window's thread's part (the values copied into
//                  the rows' storage a worker made)
//   report_ms      the whole report until the file is written, with report_stall_ms the longest the
//                  window's event loop waited meanwhile (a 5 ms heartbeat); the farm's refreshes and the
//                  cards' sampling are held meanwhile
//   exit_ms        closing the window and releasing what it holds (monitoring stopped, threads joined)
// Beside the program, BM_LiveKeystroke (the bare model and tree), BM_KPISampling, the inspector and the status
// report benchmarks measure the same work outside the window.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Common.CommandLine.h"
#include "Common.Forms.Stored.h"
#include "Common.OptionsManager.h"
#include "Common.PlatformSetup.h"
#include "Common.ProgramOptions.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Serializers.Factory.h"
#include "Inspector.RefreshGate.h"
#include "LangChanger.Manager.h"
#include "MainForm.h"
#include "Settings.Manager.h"
#include "Shell.CardBands.h"
#include "Tree.ListTree.h"
#include "WTS.Controller.h"
#include "WTS.Inspector.UIController.h"
#include "WTS.KPI.h"
#include "WTS.LiveListModel.h"
#include "WTS.Report.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Servers.h"
#include "sim/Sim.Farm.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace BenchProgram
{
constexpr uint32_t UsersPerServer = 100;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition())
    {
        if (waited.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The data folder, the farm and the program's options bootstrap, as main sets them up before the window.
class TProgram
{
public:
    explicit TProgram(int servers) : Servers(servers)
    {
        BenchApplication();
        QApplication::setStyle(QStringLiteral("Fusion"));
        FSavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FTemp.path().toUtf8());
        RegisterComputerListSerializers();
        const QString folder = FTemp.path() + QStringLiteral("/Velmora/Korvane");
        QDir().mkpath(folder);
        QFile options(folder + QStringLiteral("/options.ini"));
        if (options.open(QIODevice::WriteOnly))
            options.write("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\n");
        options.close();
        // The farm file the program reads from its data folder: static servers, so only the numbers move.
        QStringList names;
        QByteArray farm = "{\"seed\": 33, \"servers\": [";
        // As scripts/measure-program-cpu makes it: 100 user sessions of two programs each beside the system's.
        const char* apps[] = {"chrome.exe", "outlook.exe", "winword.exe", "excel.exe",
                              "teams.exe",  "acrobat.exe", "notepad.exe"};
        for (int i = 1; i <= servers; ++i)
        {
            names << QStringLiteral("BENCH-RDSH%1").arg(i, 4, 10, QLatin1Char('0'));
            QByteArray sessions;
            for (uint32_t s = 0; s < UsersPerServer; ++s)
            {
                sessions += QStringLiteral("%1{\"id\": %2, \"user\": \"user%3\", \"state\": \"%4\", "
                                           "\"logonMinutesAgo\": %5, \"processes\": [")
                                .arg(s > 0 ? QStringLiteral(",") : QString())
                                .arg(s + 2)
                                .arg((uint32_t(i) * 131 + s * 7) % 100000, 5, 10, QLatin1Char('0'))
                                .arg(QLatin1String(s % 5 == 4 ? "Disconnected" : "Active"))
                                .arg(30 + s)
                                .toUtf8();
                for (uint32_t k = 0; k < 2; ++k)
                    sessions += QStringLiteral("%1{\"pid\": %2, \"name\": \"%3\"}")
                                    .arg(k > 0 ? QStringLiteral(",") : QString())
                                    .arg(1000 + s * 8 + k * 4)
                                    .arg(QLatin1String(apps[(s + k) % std::size(apps)]))
                                    .toUtf8();
                sessions += "]}";
            }
            farm += (i > 1 ? "," : "") +
                    QStringLiteral("{\"name\": \"%1\", \"address\": \"127.40.%2.%3\", "
                                   "\"domain\": \"SIMLAB\", \"dynamic\": false, \"sessions\": [")
                        .arg(names.back())
                        .arg(i / 250)
                        .arg(i % 250 + 1)
                        .toUtf8() +
                    sessions + "]}";
        }
        farm += "]}";
        QFile farmFile(folder + QStringLiteral("/farm.json"));
        if (farmFile.open(QIODevice::WriteOnly))
            farmFile.write(farm);
        farmFile.close();
        FPlatform = std::make_unique<TProgramPlatform>(folder);
        TFormStored::SetOptionsLoader(&LoadOptions);
        SetCommandLineArguments(QStringList{QStringLiteral("korvane"), QStringLiteral("-s"), names.join(u',')});
    }
    ~TProgram()
    {
        Window.reset();
        WaitForBackgroundSetups();
        RestartBackgroundSetups();
        TFormStored::SetOptionsLoader(nullptr);
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        FPlatform.reset();
        SetCommandLineArguments(std::nullopt);
        qputenv("XDG_DATA_HOME", FSavedDataHome);
    }

    // Every server answered with its sessions.
    bool Loaded() const
    {
        TWTSController* live = Window->LiveController();
        if (live->CountServers() != Servers)
            return false;
        const TWTServerList* list = live->ServerList();
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Item(i)->HasAnswered() || list->Item(i)->UserList()->Count() == 0)
                return false;
        return true;
    }
    void Show(const char* section)
    {
        Window->findChild<QAction*>(QString::fromLatin1(section))->trigger();
        QApplication::processEvents();
    }

    const int Servers;
    std::unique_ptr<TVantorForm> Window;

private:
    QTemporaryDir FTemp;
    QByteArray FSavedDataHome;
    std::unique_ptr<TProgramPlatform> FPlatform;
};

void Key(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Lets the window lay out and paint what changed, as the next pass of the event loop does.
void Paint(TVantorForm& window)
{
    window.update();
    QApplication::processEvents();
}

void QuickSearch(benchmark::State& state, TProgram& program)
{
    program.Show("actSectionProcesses");
    QLineEdit* search = program.Window->Section(TShellSection::shProcesses)
                            .Card->findChild<QLineEdit*>(QStringLiteral("edQuickSearch"));
    const TLiveListModel* model = program.Window->LiveController()->ProcessesModel();
    if (!search || !model)
    {
        state.SkipWithError("no quick search on the processes page");
        return;
    }
    search->setFocus();
    state.counters["processes"] = model->rowCount();
    const auto type = [&](bool clear)
    {
        const auto start = std::chrono::steady_clock::now();
        if (clear)
            Key(search, Qt::Key_Escape);
        else
            Key(search, Qt::Key_W, QStringLiteral("w")); // winword.exe, about a seventh of the rows
        Key(search, Qt::Key_Return);
        Paint(*program.Window);
        return MsSince(start);
    };
    state.counters["first_key_ms"] = type(false);
    state.counters["matches"] = model->rowCount();
    std::vector<double> keys;
    std::vector<double> clears;
    clears.push_back(type(true));
    for (int i = 0; i < 3; ++i)
    {
        keys.push_back(type(false));
        clears.push_back(type(true));
    }
    state.counters["key_ms"] = Median(keys);
    state.counters["clear_ms"] = Median(clears);
    state.counters["clear_max_ms"] = *std::max_element(clears.begin(), clears.end());
}

// A page as the user watches it: the farm's refreshes arrive, the lists and the cards take them and the page
// repaints. A 5 ms heartbeat on the window's event loop records how late each beat fires. The window's thread's
// CPU time per second, the beats' lateness (95th percentile and longest) and the cards' folds of arriving lists
// (the window's thread's time in them and the lists folded, per second) go to counters named after the page.
void WatchPage(benchmark::State& state, TProgram& program, const char* action, const std::string& page)
{
    program.Show(action);
    Paint(*program.Window);
    constexpr int Beat = 5;
    const int seconds = program.Servers >= 100 ? 10 : 2;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(Beat);
    std::vector<double> delays;
    delays.reserve(size_t(seconds) * 1000 / Beat);
    auto last = std::chrono::steady_clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&]
                     {
                         delays.push_back(std::max(0.0, MsSince(last) - Beat));
                         last = std::chrono::steady_clock::now();
                     });
    const TWTSKPIAdapter* cards = program.Window->CardBands()->Adapter();
    const double foldStart = cards->RefreshMs();
    const int64_t foldedStart = cards->ListsFolded();
    const double cpuStart = ThreadCpuMs();
    QElapsedTimer watched;
    watched.start();
    heartbeat.start();
    last = std::chrono::steady_clock::now();
    // The loop sleeps between events as the program's does (processEvents would spin).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    heartbeat.stop();
    const double elapsedS = double(watched.elapsed()) / 1000;
    state.counters[page + "_gui_ms_per_s"] = (ThreadCpuMs() - cpuStart) / elapsedS;
    state.counters[page + "_folds_ms_per_s"] = (cards->RefreshMs() - foldStart) / elapsedS;
    state.counters[page + "_lists_folded_per_s"] = double(cards->ListsFolded() - foldedStart) / elapsedS;
    if (delays.empty())
        return;
    std::sort(delays.begin(), delays.end());
    state.counters[page + "_delay_p95_ms"] = delays[delays.size() * 95 / 100];
    state.counters[page + "_delay_max_ms"] = delays.back();
}

void Pages(benchmark::State& state, TProgram& program)
{
    WatchPage(state, program, "actSectionServers", "servers");
    WatchPage(state, program, "actSectionUsers", "users");
    WatchPage(state, program, "actSectionProcesses", "processes");
}

void CardSampling(benchmark::State& state, TProgram& program)
{
    program.Show("actSectionServers");
    std::vector<double> passes;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        program.Window->CardBands()->SampleKPIs(true);
        passes.push_back(MsSince(start));
        QApplication::processEvents();
    }
    state.counters["cards_ms"] = Median(passes);
    // The pass alone, without the strips' new cards.
    std::vector<double> bare;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        program.Window->CardBands()->Adapter()->Sample(program.Window->LiveController()->ServerList(), false);
        bare.push_back(MsSince(start));
    }
    state.counters["cards_pass_ms"] = Median(bare);
    std::vector<double> full;
    for (int i = 0; i < 5; ++i)
    {
        TWTSKPIAdapter* adapter = program.Window->CardBands()->Adapter();
        const auto start = std::chrono::steady_clock::now();
        adapter->ForgetParts();
        adapter->Sample(program.Window->LiveController()->ServerList(), false);
        full.push_back(MsSince(start));
    }
    state.counters["cards_full_pass_ms"] = Median(full);
}

// One second of arrivals, one every 10 ms, in the real window's dock: the GUI thread's CPU time of the
// refreshes the dock's gate lets through (at most four a second) and of the painting that follows each. The
// gate is the dock's own (TInspectorRefreshGate) on the arrivals' clock, and what else the window's thread
// does meanwhile (the farm, the charts, the other panes) is not counted: it outweighs the dock many times over
// and varies from one second to the next.
double InspectorSecond(TProgram& program)
{
    TWTSInspectorUIController* inspector = program.Window->InspectorController();
    TInspectorRefreshGate gate;
    uint64_t clock = 0;
    uint64_t dueAt = 0;
    double spentMs = 0;
    QElapsedTimer second;
    second.start();
    for (int arrival = 0; arrival < 100; ++arrival)
    {
        clock += 10;
        bool run = false;
        if (gate.Pending() && clock >= dueAt)
            run = true; // the gate's timer fired
        else if (!gate.Pending())
        {
            const uint64_t delay = gate.Arrived(clock);
            run = delay == 0;
            dueAt = clock + delay;
        }
        if (run)
        {
            gate.Served(clock);
            const double cpuStart = ThreadCpuMs();
            inspector->RefreshValues();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
            spentMs += ThreadCpuMs() - cpuStart;
        }
        while (second.elapsed() < (arrival + 1) * 10)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return spentMs;
}

// While it lives, the farm's refreshes and the summary cards' sampling are held (after a second and a half for what
// was under way to settle); then both go on as before.
class THeldRefreshes
{
public:
    explicit THeldRefreshes(TProgram& program)
        : FLive(program.Window->LiveController()), FInterval(FLive->UpdateInterval()),
          FSampling(program.Window->findChild<QTimer*>(QStringLiteral("tmrKPISample")))
    {
        FLive->SetUpdateInterval(24 * 3600 * 1000);
        if (FSampling)
            FSampling->stop();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ~THeldRefreshes()
    {
        FLive->SetUpdateInterval(FInterval);
        if (FSampling)
            FSampling->start();
    }
    THeldRefreshes(const THeldRefreshes&) = delete;
    THeldRefreshes& operator=(const THeldRefreshes&) = delete;

private:
    TWTSController* FLive;
    int32_t FInterval;
    QTimer* FSampling;
};

void InspectorOverview(benchmark::State& state, TProgram& program)
{
    program.Show("actSectionServers");
    TListTree* servers = program.Window->SectionTree(TShellSection::shServers);
    servers->selectionModel()->clear(); // nothing focused: the servers overview
    TWTSInspectorUIController* inspector = program.Window->InspectorController();
    inspector->SetVisible(true);
    // The farm's refreshes and the cards' sampling are held, so that the painting after a refresh is the
    // dock's alone; showing the dock lays out and repaints the window once, which is not the seconds' work.
    const THeldRefreshes held(program);
    // The median of five seconds; the smoke run's small farm takes one.
    std::vector<double> seconds;
    const int rounds = program.Servers >= 100 ? 5 : 1;
    seconds.reserve(size_t(rounds));
    for (int round = 0; round < rounds; ++round)
        seconds.push_back(InspectorSecond(program));
    state.counters["inspector_ms_per_s"] = Median(seconds);
    state.counters["inspector_spread_ms"] =
        *std::max_element(seconds.begin(), seconds.end()) - *std::min_element(seconds.begin(), seconds.end());
}

void StatusReport(benchmark::State& state, TProgram& program)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("report.html"));
    const QString templatePath = QDir(TStatusReportExporter::TemplateDir()).filePath(QStringLiteral("default.html"));
    // The farm's refreshes and the cards' sampling are held, so that the event loop's waits are the report's.
    const THeldRefreshes held(program);
    // The heartbeat: the longest wait of the event loop while the report is made.
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&]
                     {
                         longest = std::max(longest, MsSince(last));
                         last = std::chrono::steady_clock::now();
                     });
    const auto start = std::chrono::steady_clock::now();
    heartbeat.start();
    last = start;
    // As File > Report... does it once its options are chosen: the rows' storage made on a worker, the values
    // copied into it on the window's thread.
    const TWTServerList& servers = *program.Window->LiveController()->ServerList();
    int32_t sessions = 0, processes = 0;
    TStatusReportExporter::CountRows(servers, TReportDetailLevel::rdlFull, 127, sessions, processes);
    std::atomic<bool> prepared = false;
    TStatusReportSnapshot storage;
    std::thread preparing(
        [&]
        {
            storage = TStatusReportExporter::PrepareSnapshot(sessions, processes);
            prepared = true;
        });
    WaitFor([&] { return prepared.load(); }, 60000);
    preparing.join();
    const auto copyStart = std::chrono::steady_clock::now();
    auto snapshot = std::make_shared<const TStatusReportSnapshot>(
        TStatusReportExporter::TakeSnapshot(servers, TReportDetailLevel::rdlFull, 127, std::move(storage)));
    state.counters["report_gui_ms"] = MsSince(copyStart);
    std::atomic<bool> written = false;
    std::thread worker(
        [&]
        {
            TStatusReportExporter::WriteReport(output, templatePath, TStatusReportExporter::BuildContent(snapshot));
            written = true;
        });
    WaitFor([&] { return written.load(); }, 60000);
    worker.join();
    state.counters["report_ms"] = MsSince(start);
    heartbeat.stop();
    longest = std::max(longest, MsSince(last));
    state.counters["report_stall_ms"] = longest;
}

// range(0): servers in the farm.
void BM_Program(benchmark::State& state)
{
    const int servers = int(state.range(0));
    for (auto _ : state)
    {
        TProgram program(servers);
        const auto start = std::chrono::steady_clock::now();
        program.Window = std::make_unique<TVantorForm>();
        program.Window->resize(1600, 1000);
        program.Window->show();
        if (!WaitFor([&] { return program.Window->windowHandle() && program.Window->windowHandle()->isExposed(); },
                     30000))
        {
            state.SkipWithError("the window was not exposed");
            return;
        }
        state.counters["window_ms"] = MsSince(start);
        if (!WaitFor([&] { return program.Loaded(); }, 120000))
        {
            state.SkipWithError("the servers did not all answer in time");
            return;
        }
        state.counters["loaded_ms"] = MsSince(start);
        Pages(state, program);
        QuickSearch(state, program);
        CardSampling(state, program);
        InspectorOverview(state, program);
        StatusReport(state, program);
        const auto exitStart = std::chrono::steady_clock::now();
        // As a quit signal closes it: the list is saved without asking.
        program.Window->CloseUnattended();
        program.Window.reset();
        state.counters["exit_ms"] = MsSince(exitStart);
        state.SetIterationTime(MsSince(start) / 1000);
    }
    state.counters["servers"] = servers;
}
} // namespace BenchProgram

BENCHMARK(BenchProgram::BM_Program)
    ->Arg(20)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
