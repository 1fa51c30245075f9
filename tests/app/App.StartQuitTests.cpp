// A quit signal at several moments of a start with large stores and a large farm: the real program, offscreen
// in a home of its own, ends as a close does (exit code 0), and every store is whole afterwards. The moments
// are events the test watches for (a file the program opens, a line of its log), never times; each wait and
// the end are bounded by limits far from the time a start or an end takes, which bench/Bench.StartStores.cpp
// measures.
#include <gtest/gtest.h>

#include "BigStores.h"
#include "ProgramRunSupport.h"
#include "SQLiteTable3.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace ProgramRunSupport;

namespace StartQuitTestsUnit
{
constexpr int StoreSize = 280000;
constexpr int FarmServers = 1000;
constexpr int UsersPerServer = 100;
// Far from the goal (an end within 2 s, a start within seconds): only a program that does not answer fails.
constexpr int MomentLimitMs = 120000;
constexpr int EndLimitMs = 30000;

// The stores filled once per run of the tests; each case copies the database into its own home.
struct TFilledStores
{
    QTemporaryDir Folder;
    QString Database;
    BigStores::TFilled Filled;
    QString Error;
};

TFilledStores& Stores()
{
    static TFilledStores stores = []
    {
        TFilledStores made;
        made.Database = made.Folder.filePath(QStringLiteral("database.sqlite"));
        try
        {
            made.Filled =
                BigStores::Fill(made.Database, QStringLiteral(KORVANE_DEFAULT_DIR), {StoreSize, StoreSize, StoreSize});
        }
        catch (const std::exception& error)
        {
            made.Error = QString::fromUtf8(error.what());
        }
        return made;
    }();
    return stores;
}

QString ServerName(int i)
{
    return QStringLiteral("BIG-RDSH%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A farm of generated sessions: small as a file, seconds to build.
QByteArray FarmFile()
{
    QByteArray farm = "{\"seed\": 5, \"servers\": [";
    for (int i = 1; i <= FarmServers; ++i)
        farm += (i > 1 ? ",\n" : "\n") + QStringLiteral("{\"name\": \"%1\", \"address\": \"127.41.%2.%3\", "
                                                        "\"dynamic\": false, \"users\": %4}")
                                             .arg(ServerName(i))
                                             .arg(i / 250)
                                             .arg(i % 250 + 1)
                                             .arg(UsersPerServer)
                                             .toUtf8();
    farm += "\n]}\n";
    return farm;
}

// The rows of each store and whether the database is whole.
struct TStoreState
{
    QString Integrity;
    qint64 Tools = -1;
    qint64 MessagePresets = -1;
    qint64 FilterPresets = -1;
    bool operator==(const TStoreState&) const = default;
};

TStoreState ReadStores(const QString& path)
{
    TStoreState state;
    TSQLiteDatabase db(path);
    state.Integrity = db.GetTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0);
    state.Tools = db.GetTable(QStringLiteral("SELECT COUNT(*) FROM commands")).FieldAsInteger(0);
    state.MessagePresets = db.GetTable(QStringLiteral("SELECT COUNT(*) FROM presets")).FieldAsInteger(0);
    state.FilterPresets = db.GetTable(QStringLiteral("SELECT COUNT(*) FROM filter_presets")).FieldAsInteger(0);
    return state;
}

std::ostream& operator<<(std::ostream& out, const TStoreState& state)
{
    return out << "integrity " << state.Integrity.toStdString() << ", tools " << state.Tools << ", message presets "
               << state.MessagePresets << ", filter presets " << state.FilterPresets;
}

// True while the process holds the file open.
bool HoldsOpen(qint64 pid, const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

enum class TMoment
{
    mStoresOpen,  // the program has the database open: the window's stores are being read
    mLogOpen,     // the options are read and the log file is written
    mWindowShown, // the start line: the window is shown, the farm is still being built
};

struct TStartQuitCase
{
    const char* Name;
    TMoment Moment;
    int Signal;
};

class ProgramQuitDuringAStart : public ::testing::TestWithParam<TStartQuitCase>
{
};

TEST_P(ProgramQuitDuringAStart, EndsAsACloseWithEveryStoreWhole)
{
    const TStartQuitCase& c = GetParam();
    TFilledStores& stores = Stores();
    ASSERT_TRUE(stores.Error.isEmpty()) << stores.Error.toStdString();
    ASSERT_GE(stores.Filled.Tools, StoreSize);
    ASSERT_GE(stores.Filled.MessagePresets, StoreSize);
    ASSERT_GE(stores.Filled.FilterPresets, StoreSize);

    TProgramHome home;
    home.WriteOptions("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\n");
    const QString database = home.DataFolder + QStringLiteral("/database.sqlite");
    ASSERT_TRUE(QFile::copy(stores.Database, database));
    const TStoreState before = ReadStores(database);
    ASSERT_EQ(before.Integrity, QStringLiteral("ok"));
    {
        QFile farm(home.DataFolder + QStringLiteral("/farm.json"));
        ASSERT_TRUE(farm.open(QIODevice::WriteOnly));
        ASSERT_GT(farm.write(FarmFile()), 0);
    }
    QStringList names;
    for (int i = 1; i <= FarmServers; ++i)
        names << ServerName(i);

    auto program = home.Start({QStringLiteral("-s"), names.join(u',')});
    // Whatever happens below, the program does not outlive the test.
    auto end = qScopeGuard(
        [&]
        {
            if (program->state() != QProcess::NotRunning)
            {
                program->kill();
                program->waitForFinished(10000);
            }
        });
    ASSERT_TRUE(program->waitForStarted(10000));
    const qint64 pid = program->processId();
    const auto reached = [&]
    {
        switch (c.Moment)
        {
        case TMoment::mStoresOpen:
            return HoldsOpen(pid, database);
        case TMoment::mLogOpen:
            return !QDir(home.LogFolder).entryList(QDir::Files).isEmpty();
        case TMoment::mWindowShown:
            return home.StartLines() > 0;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached() || program->state() == QProcess::NotRunning; }, MomentLimitMs));
    ASSERT_EQ(program->state(), QProcess::Running) << "the program ended before the moment";
    const bool farmLoaded = home.LogHolds("Loaded the farm file");

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(pid), c.Signal);
    const bool ended = program->waitForFinished(EndLimitMs);
    const qint64 endedAfter = ending.elapsed();
    ASSERT_TRUE(ended) << "the program did not end within " << EndLimitMs << " ms";
    std::fprintf(stderr, "%s: ended %lld ms after the signal (farm %s)\n", c.Name, static_cast<long long>(endedAfter),
                 farmLoaded ? "loaded" : "still loading");
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

    // Every store as it was, and no file left half-written beside them.
    EXPECT_EQ(ReadStores(database), before);
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
    const QByteArray options = ReadAll(home.OptionsPath);
    EXPECT_TRUE(options.contains("[Logging]")) << options.constData();
    EXPECT_TRUE(options.endsWith("\r\n")) << options.constData();
    for (const QString& name : QDir(home.DataFolder).entryList(QDir::Files))
        EXPECT_FALSE(name.endsWith(QLatin1String(".tmp")) || name.contains(QLatin1String(".new")))
            << "left behind: " << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.DataFolder + QStringLiteral("/korvane.lock")));
}

INSTANTIATE_TEST_SUITE_P(Moments, ProgramQuitDuringAStart,
                         ::testing::Values(TStartQuitCase{"WhileTheStoresAreRead", TMoment::mStoresOpen, SIGTERM},
                                           TStartQuitCase{"OnceTheLogIsOpen", TMoment::mLogOpen, SIGINT},
                                           TStartQuitCase{"WhileTheFarmLoads", TMoment::mWindowShown, SIGTERM}),
                         [](const ::testing::TestParamInfo<TStartQuitCase>& info) { return info.param.Name; });
} // namespace StartQuitTestsUnit
