// The real program on a data folder it cannot write.
#include <gtest/gtest.h>

#include "ProgramRunSupport.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>

#include <csignal>

#include <sys/inotify.h>
#include <unistd.h>

using namespace ProgramRunSupport;

namespace
{
// The folder turns read-only while the program runs; a quit signal then closes it. Before, the layout's save
// let the flush error leave the window's destructor and the process aborted; now it ends normally, the
// log says the settings were not saved, and the old file is as it was.
TEST(ProgramDataFolder, ReadOnlyAtExitEndsNormallyAndKeepsTheOldOptions)
{
    TProgramHome home;
    auto program = home.Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    const bool running = home.WaitForStart();
    if (!running)
        program->kill();
    ASSERT_TRUE(running) << "the program did not start";
    const QByteArray before = ReadAll(home.OptionsPath);
    {
        TestSupport::TReadOnlyFolder readOnly(home.DataFolder);
        if (!readOnly.Active())
        {
            program->kill();
            program->waitForFinished();
            GTEST_SKIP() << "this file system cannot make a folder read-only";
        }
        ::kill(pid_t(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(60000));
    }
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(ReadAll(home.OptionsPath), before);
    EXPECT_TRUE(home.LogHolds("The settings were not saved"));
}
} // namespace

namespace
{
// Two real programs on one data folder: the second finds the folder held and asks before it opens; a quit
// signal during the question ends it without writing anything. (Before, it started as a second writer,
// and whichever closed last wrote its own copy of "options.ini" over the other's.)
TEST(ProgramDataFolder, ASecondProgramOnTheSameFolderDoesNotWriteIt)
{
    TProgramHome home;
    auto first = home.Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    const bool running = home.WaitForStart();
    if (!running)
        first->kill();
    ASSERT_TRUE(running) << "the first program did not start";
    const QByteArray options = ReadAll(home.OptionsPath);
    const QDateTime written = QFileInfo(home.OptionsPath).lastModified();

    auto second = home.Start();
    ASSERT_TRUE(second->waitForStarted(10000));
    // The second program finds the folder held and asks with its quit signals caught (the program catches them
    // nowhere before): the signal goes once it can catch it. Sent before, it would end the process as the
    // signal does by default.
    const qint64 secondId = second->processId();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return second->state() == QProcess::NotRunning || CatchesSignal(secondId, SIGTERM); }, 60000))
        << "the second program did not come to ask";
    ASSERT_EQ(second->state(), QProcess::Running) << "the second program ended instead of asking";
    EXPECT_EQ(home.StartLines(), 1) << "the second program started instead of asking";
    ::kill(pid_t(secondId), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(ReadAll(home.OptionsPath), options);
    EXPECT_EQ(QFileInfo(home.OptionsPath).lastModified(), written) << "the second program wrote the options";

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_GT(QFileInfo(home.OptionsPath).lastModified(), written) << "the first program saves as before";

    // The folder is free again once the first has ended.
    auto third = home.Start();
    ASSERT_TRUE(third->waitForStarted(10000));
    EXPECT_TRUE(home.WaitForStart(2));
    ::kill(pid_t(third->processId()), SIGTERM);
    EXPECT_TRUE(third->waitForFinished(60000));
}
} // namespace

namespace
{
// How many times a file of the folder was written in place or replaced since the watch began.
class TFileWrites
{
public:
    explicit TFileWrites(const QString& folder) : FFd(inotify_init1(IN_NONBLOCK))
    {
        if (FFd >= 0)
            inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~TFileWrites()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Valid() const { return FFd >= 0; }
    int Count(const QByteArray& name) const
    {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const ssize_t length = ::read(FFd, buffer, sizeof buffer);
            if (length <= 0)
                return count;
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && QByteArray(event->name) == name)
                    ++count;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FFd;
};

// The program ends with one write of "options.ini", not one per part of the window that saves.
TEST(ProgramDataFolder, OptionsAreWrittenOnceAtExit)
{
    TProgramHome home;
    auto program = home.Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    const bool running = home.WaitForStart();
    if (!running)
        program->kill();
    ASSERT_TRUE(running) << "the program did not start";
    QTest::qWait(500);
    TFileWrites writes(home.DataFolder);
    ASSERT_TRUE(writes.Valid());
    ::kill(pid_t(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(writes.Count("options.ini"), 1);
}
} // namespace

namespace
{
// The program holds passwords in its memory: it runs with core dumps off.
TEST(ProgramDataFolder, RunsWithCoreDumpsOff)
{
    TProgramHome home;
    auto program = home.Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    const bool running = home.WaitForStart();
    const QByteArray limits = ReadAll(QStringLiteral("/proc/%1/limits").arg(program->processId()));
    ::kill(pid_t(program->processId()), SIGTERM);
    program->waitForFinished(60000);
    ASSERT_TRUE(running);
    const QList<QByteArray> lines = limits.split('\n');
    const auto core = std::find_if(lines.begin(), lines.end(),
                                   [](const QByteArray& line) { return line.startsWith("Max core file size"); });
    ASSERT_NE(core, lines.end()) << limits.constData();
    EXPECT_EQ(core->simplified(), QByteArray("Max core file size 0 0 bytes"));
}
} // namespace

namespace
{
// A copy of the built program with its seed and language folders, in a folder of the test's own, so that the
// folder beside the program can be made read-only without touching the build.
bool CopyProgram(const QString& folder)
{
    const QFileInfo program(QStringLiteral(KORVANE_PROGRAM_PATH));
    if (!QDir().mkpath(folder) || !QFile::copy(program.filePath(), folder + QStringLiteral("/korvane")))
        return false;
    for (const QString& sub : {QStringLiteral("Default"), QStringLiteral("languages")})
    {
        const QDir source(program.absolutePath() + u'/' + sub);
        QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
        {
            const QString file = files.next();
            const QString target = folder + u'/' + sub + u'/' + source.relativeFilePath(file);
            if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
                return false;
        }
    }
    return true;
}

struct TReadOnlyHomeCase
{
    const char* Name;
    bool ProgramFolderReadOnly;
    const char* Told;
};

class ProgramReadOnlyHome : public ::testing::TestWithParam<TReadOnlyHomeCase>
{
};

// A first start in a home where no data folder can be made: the program starts and says where its data is kept,
// beside the program, or nowhere when that folder is read-only too; a quit signal ends it normally. (Before, it
// moved its data beside the program without a word, and did not start at all when that folder was read-only.)
TEST_P(ProgramReadOnlyHome, StartsAndSaysWhereItsDataIsKept)
{
    QTemporaryDir temp;
    const QString programFolder = temp.filePath(QStringLiteral("program"));
    ASSERT_TRUE(CopyProgram(programFolder));
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    TestSupport::TReadOnlyFolder readOnlyHome(home);
    if (!readOnlyHome.Active())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    std::optional<TestSupport::TReadOnlyFolder> readOnlyProgram;
    if (GetParam().ProgramFolderReadOnly)
        readOnlyProgram.emplace(programFolder);
    const QStringList before = QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(programFolder + QStringLiteral("/korvane"));
    // Whatever happens below, the program does not outlive the test.
    auto end = qScopeGuard(
        [&]
        {
            if (program.state() != QProcess::NotRunning)
            {
                program.kill();
                program.waitForFinished(10000);
            }
        });
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray told;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            told += program.readAllStandardError();
            return told.contains(GetParam().Told) || program.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_TRUE(told.contains(GetParam().Told)) << told.constData();
    EXPECT_TRUE(told.contains("could not be made")) << told.constData();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_TRUE(QDir(home).isEmpty()) << "nothing was made in the home";
    if (GetParam().ProgramFolderReadOnly)
        EXPECT_EQ(QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    else
        EXPECT_TRUE(ReadAll(programFolder + QStringLiteral("/options.ini")).contains("[Defaults]"))
            << "the settings are kept beside the program";
}

INSTANTIATE_TEST_SUITE_P(FirstStart, ProgramReadOnlyHome,
                         ::testing::Values(TReadOnlyHomeCase{"ProgramFolderWritable", false,
                                                             "keeps its settings and lists beside the program"},
                                           TReadOnlyHomeCase{"ProgramFolderReadOnly", true,
                                                             "keeps nothing of this session"}),
                         [](const ::testing::TestParamInfo<TReadOnlyHomeCase>& info) { return info.param.Name; });
} // namespace

namespace
{
// The environment of a program whose home is the given folder, offscreen and on loopback.
QProcessEnvironment HomeEnvironment(const QString& home, const QTemporaryDir& temp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
    return environment;
}

// Runs the program until its standard error holds the text (or it ends), then ends it with a quit signal; what it
// wrote there, or nothing when it did not end normally.
QByteArray RunUntilTold(const QString& program, const QProcessEnvironment& environment, const QByteArray& text)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program);
    auto end = qScopeGuard(
        [&]
        {
            if (process.state() != QProcess::NotRunning)
            {
                process.kill();
                process.waitForFinished(10000);
            }
        });
    if (!process.waitForStarted(10000))
        return {};
    QByteArray told;
    if (!QTest::qWaitFor(
            [&]
            {
                told += process.readAllStandardError();
                return told.contains(text) || process.state() == QProcess::NotRunning;
            },
            60000))
        return {};
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return told + process.readAllStandardError();
}

// A file that cannot be written while this lives: its mode loses the write bits and, for the superuser (whom the
// mode does not stop), it is marked immutable.
class TReadOnlyFile
{
public:
    explicit TReadOnlyFile(const QString& path) : FPath(path)
    {
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (::geteuid() == 0)
            FImmutable = TestSupport::SetImmutable(FPath, true);
    }
    ~TReadOnlyFile()
    {
        if (FImmutable)
            TestSupport::SetImmutable(FPath, false);
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
    bool Active() const { return !QFileInfo(FPath).isWritable(); }

private:
    QString FPath;
    bool FImmutable = false;
};

// An installation that already holds the data of earlier runs beside the program and is read-only now, files and
// folder, with a read-only home: the start says that the home's data folder could not be made and that nothing of
// this session is kept, in the words of a data folder nothing can be written to, not those of a read-only settings
// file; and the stores that cannot open there leave their own errors out of it.
TEST(ProgramReadOnlyInstallation, AFolderThatHoldsDataIsToldAsOneThatKeepsNothing)
{
    QTemporaryDir temp;
    const QString programFolder = temp.filePath(QStringLiteral("program"));
    ASSERT_TRUE(CopyProgram(programFolder));
    const QString program = programFolder + QStringLiteral("/korvane");
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    TestSupport::TReadOnlyFolder readOnlyHome(home);
    if (!readOnlyHome.Active())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    const QProcessEnvironment environment = HomeEnvironment(home, temp);

    // An earlier run keeps its data beside the program.
    ASSERT_FALSE(RunUntilTold(program, environment, "keeps its settings and lists beside the program").isEmpty());
    const QStringList kept =
        QDir(programFolder).entryList({QStringLiteral("*.ini"), QStringLiteral("*.sqlite")}, QDir::Files);
    ASSERT_TRUE(kept.contains(QStringLiteral("options.ini"))) << kept.join(u' ').toStdString();
    ASSERT_TRUE(kept.contains(QStringLiteral("database.sqlite"))) << kept.join(u' ').toStdString();

    std::vector<std::unique_ptr<TReadOnlyFile>> readOnlyFiles;
    for (const QString& file : kept)
    {
        readOnlyFiles.push_back(std::make_unique<TReadOnlyFile>(programFolder + u'/' + file));
        ASSERT_TRUE(readOnlyFiles.back()->Active()) << file.toStdString();
    }
    TestSupport::TReadOnlyFolder readOnlyProgram(programFolder);
    ASSERT_TRUE(readOnlyProgram.Active());
    const QByteArray told = RunUntilTold(program, environment, "keeps nothing of this session");
    ASSERT_FALSE(told.isEmpty()) << "the program did not end normally";
    EXPECT_TRUE(told.contains("could not be made")) << told.constData();
    EXPECT_TRUE(told.contains("keeps nothing of this session")) << told.constData();
    EXPECT_TRUE(told.contains(QByteArray(QDir::toNativeSeparators(programFolder).toUtf8() + "\" cannot be written")))
        << told.constData();
    EXPECT_FALSE(told.contains("the file is read-only")) << told.constData();
}
} // namespace
