// The real program's start with its stores filled to what the program accepts, beside its start with the
// default stores, and how fast a quit signal ends a start with large stores and a large farm while six busy loops
// load the machine. The program (build/bin/korvane) runs offscreen in a home of its own for each round, its
// stores copied from ones filled once through each store's import (tests/support/BigStores.h): 280,000 tools,
// 280,000 message presets and 280,000 filter presets of the processes list, each with its button.
//
// BM_StartWithStores/<size>: /0 the default stores, /280000 the large ones; the demo farm, three rounds each:
//   window_ms       launch to the start line of the log (written once the window is shown), median
//   window_max_ms   the slowest round
//   answer_ms       SIGTERM sent at the start line to the process's end (the window's event loop answers it and
//                   the close runs), median
// BM_QuitDuringStart/<moment>/<size>, stores of the size and a farm file of 1000 servers of 100 users each, all
// monitored, six busy loops beside it, five rounds each; the moment is 0 the database opened (the stores being
// read), 1 the log opened (the options read), 2 the start line (the window shown, the farm still being built).
// The first instance (the smoke run's) has small stores:
//   quit_ms, quit_max_ms   the signal to the process's end, median and slowest
//   farm_loading           the rounds in which the farm was still loading when the signal went
#include <benchmark/benchmark.h>

#include "BigStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace BenchStartStores
{
constexpr int StoreSize = 280000;
constexpr int FarmServers = 1000;
constexpr int LimitMs = 180000;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool LogHolds(const QString& folder, const QRegularExpression& text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (text.match(QString::fromUtf8(ReadAll(files.next()))).hasMatch())
            return true;
    return false;
}

// The database filled once per size (none for 0: the default stores, made by the program's first start).
QString FilledDatabase(int size)
{
    static QTemporaryDir folder;
    static QMap<int, QString> paths;
    if (size <= 0)
        return {};
    if (!paths.contains(size))
    {
        const QString path = folder.filePath(QStringLiteral("database-%1.sqlite").arg(size));
        BigStores::Fill(path, QStringLiteral(KORVANE_DEFAULT_DIR), {size, size, size});
        paths.insert(size, path);
    }
    return paths.value(size);
}

QString ServerName(int i)
{
    return QStringLiteral("BIG-RDSH%1").arg(i, 4, 10, QLatin1Char('0'));
}

// One run of the program in a home of its own.
class TRun
{
public:
    TRun(int storeSize, bool bigFarm)
    {
        Data = FTemp.filePath(QStringLiteral("data/Velmora/Korvane"));
        Logs = FTemp.filePath(QStringLiteral("logs"));
        QDir().mkpath(Data);
        QFile options(Data + QStringLiteral("/options.ini"));
        if (options.open(QIODevice::WriteOnly))
            options.write(QStringLiteral("[Logging]\r\nFileEnabled=1\r\nFileMinLevel=1\r\nFilePath=%1\r\n"
                                         "[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\n")
                              .arg(Logs)
                              .toUtf8());
        options.close();
        Database = Data + QStringLiteral("/database.sqlite");
        if (storeSize > 0)
            QFile::copy(FilledDatabase(storeSize), Database);
        QStringList arguments;
        if (bigFarm)
        {
            QByteArray farm = "{\"seed\": 5, \"servers\": [";
            QStringList names;
            for (int i = 1; i <= FarmServers; ++i)
            {
                names << ServerName(i);
                farm += (i > 1 ? ",\n" : "\n") +
                        QStringLiteral("{\"name\": \"%1\", \"address\": \"127.41.%2.%3\", \"dynamic\": false, "
                                       "\"users\": 100}")
                            .arg(names.back())
                            .arg(i / 250)
                            .arg(i % 250 + 1)
                            .toUtf8();
            }
            farm += "\n]}\n";
            QFile file(Data + QStringLiteral("/farm.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(farm);
            arguments << QStringLiteral("-s") << names.join(u',');
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), FTemp.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), FTemp.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FTemp.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FTemp.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
        Program.setProcessEnvironment(environment);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Launched.start();
        Program.start(QStringLiteral(KORVANE_PROGRAM_PATH), arguments);
        Program.waitForStarted(30000);
    }
    ~TRun()
    {
        if (Program.state() != QProcess::NotRunning)
        {
            Program.kill();
            Program.waitForFinished(10000);
        }
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    bool Running() { return Program.state() == QProcess::Running; }
    // Polls every 2 ms until the condition holds; false when the program ended first or the limit passed.
    bool Await(const std::function<bool()>& condition)
    {
        while (!condition())
        {
            if (!Running() || Launched.elapsed() > LimitMs)
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    bool Started() const
    {
        static const QRegularExpression started(QStringLiteral("Korvane [0-9.]+ started"));
        return LogHolds(Logs, started);
    }
    bool FarmLoaded() const
    {
        static const QRegularExpression loaded(QStringLiteral("Loaded the farm file"));
        return LogHolds(Logs, loaded);
    }
    bool LogOpen() const { return !QDir(Logs).entryList(QDir::Files).isEmpty(); }
    bool DatabaseOpen() const
    {
        const QString target = QFileInfo(Database).canonicalFilePath();
        QDir fds(QStringLiteral("/proc/%1/fd").arg(Program.processId()));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                return true;
        return false;
    }
    // SIGTERM now; the ms until the process has ended, -1 when it did not within the limit.
    double Quit()
    {
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(Program.processId()), SIGTERM);
        if (!Program.waitForFinished(LimitMs))
            return -1;
        return double(ending.nsecsElapsed()) / 1e6;
    }

    QElapsedTimer Launched;
    QString Data;
    QString Logs;
    QString Database;
    QProcess Program;

private:
    QTemporaryDir FTemp;
};

// Six threads that spin while it lives.
class TBusyLoops
{
public:
    TBusyLoops()
    {
        for (int i = 0; i < 6; ++i)
            FThreads.emplace_back(
                [this]
                {
                    volatile uint64_t sink = 0;
                    while (!FStop.load(std::memory_order_relaxed))
                        for (int k = 0; k < 100000; ++k)
                            sink = sink + uint64_t(k);
                });
    }
    ~TBusyLoops()
    {
        FStop = true;
        for (std::thread& thread : FThreads)
            thread.join();
    }
    TBusyLoops(const TBusyLoops&) = delete;
    TBusyLoops& operator=(const TBusyLoops&) = delete;

private:
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

void BM_StartWithStores(benchmark::State& state)
{
    const int size = int(state.range(0));
    if (size > 0 && FilledDatabase(size).isEmpty())
    {
        state.SkipWithError("the stores could not be filled");
        return;
    }
    std::vector<double> windows;
    std::vector<double> answers;
    for (auto _ : state)
    {
        for (int round = 0; round < 3; ++round)
        {
            TRun run(size, false);
            if (!run.Await([&] { return run.Started(); }))
            {
                state.SkipWithError("the program did not show its window");
                return;
            }
            windows.push_back(double(run.Launched.nsecsElapsed()) / 1e6);
            const double quit = run.Quit();
            if (quit < 0)
            {
                state.SkipWithError("the program did not end");
                return;
            }
            answers.push_back(quit);
        }
        state.SetIterationTime(Median(windows) / 1000);
    }
    state.counters["window_ms"] = Median(windows);
    state.counters["window_max_ms"] = *std::max_element(windows.begin(), windows.end());
    state.counters["answer_ms"] = Median(answers);
}

void BM_QuitDuringStart(benchmark::State& state)
{
    const int moment = int(state.range(0));
    const int size = int(state.range(1));
    if (FilledDatabase(size).isEmpty())
    {
        state.SkipWithError("the stores could not be filled");
        return;
    }
    std::vector<double> quits;
    int farmLoading = 0;
    for (auto _ : state)
    {
        const TBusyLoops busy;
        for (int round = 0; round < 5; ++round)
        {
            TRun run(size, true);
            const bool reached = run.Await(
                [&]
                {
                    switch (moment)
                    {
                    case 0:
                        return run.DatabaseOpen();
                    case 1:
                        return run.LogOpen();
                    default:
                        return run.Started();
                    }
                });
            if (!reached)
            {
                state.SkipWithError("the program did not reach the moment");
                return;
            }
            if (!run.FarmLoaded())
                ++farmLoading;
            const double quit = run.Quit();
            if (quit < 0)
            {
                state.SkipWithError("the program did not end");
                return;
            }
            quits.push_back(quit);
        }
        state.SetIterationTime(Median(quits) / 1000);
    }
    state.counters["quit_ms"] = Median(quits);
    state.counters["quit_max_ms"] = *std::max_element(quits.begin(), quits.end());
    state.counters["farm_loading"] = farmLoading;
}
} // namespace BenchStartStores

BENCHMARK(BenchStartStores::BM_StartWithStores)
    ->Arg(0)
    ->Arg(BenchStartStores::StoreSize)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchStartStores::BM_QuitDuringStart)
    ->Args({0, 1000})
    ->Args({0, BenchStartStores::StoreSize})
    ->Args({1, BenchStartStores::StoreSize})
    ->Args({2, BenchStartStores::StoreSize})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
