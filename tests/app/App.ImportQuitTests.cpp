// A quit signal while a large import runs: the program ends and every store stays whole. A child process of
// this test binary runs the import as the window does (the tools manager, or a list's filter-preset manager,
// behind the program's quit signals) on a generated file; the test sends it SIGTERM at a chosen point and prints
// how long it took to end. That time is a figure of bench/measure-quit (the goal is 2 s), not a limit here: a
// busy machine stretches it far past what the program takes.
#include <gtest/gtest.h>

#include "App.Signals.h"
#include "CommandList.Manager.h"
#include "Common.ProgressWindow.h"
#include "Filter.Presets.Manager.h"
#include "SQLiteTable3.h"
#include "TestThreads.h"
#include "WTS.Filter.Fields.Process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace ImportQuitTestsUnit
{
const QString ToolsSeed = QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql");
const QString PresetsSeed = QStringLiteral(KORVANE_DEFAULT_DIR "/filter_presets.sql");
constexpr int BigTools = 280000;
constexpr int BigPresets = 450000;

// The child's line to its parent, once: the point at which the parent sends its signal.
void Tell(const char* line)
{
    static bool told = false;
    if (told)
        return;
    told = true;
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// A progress window that tells the parent when the import has gone past the given part.
class TTellingProgress : public IProgressWindow
{
public:
    explicit TTellingProgress(bool atProgress) : FAtProgress(atProgress) {}
    void SetProgress(int done, int total) override
    {
        if (FAtProgress && done > 0 && done < total)
            Tell("progress");
    }
    void SetWaiting() override {}

private:
    bool FAtProgress;
};
} // namespace ImportQuitTestsUnit

using namespace ImportQuitTestsUnit;

// The child: runs when the parent test sets KORVANE_IMPORT_CHILD; skipped otherwise.
TEST(ImportQuitChild, Run)
{
    const QString kind = qEnvironmentVariable("KORVANE_IMPORT_CHILD");
    if (kind.isEmpty())
        GTEST_SKIP() << "the child of ImportQuitSignal";
    const QString file = qEnvironmentVariable("KORVANE_IMPORT_FILE");
    const QString database = qEnvironmentVariable("KORVANE_IMPORT_DATABASE");
    const bool atProgress = qEnvironmentVariableIsSet("KORVANE_IMPORT_AT_PROGRESS");
    QEventLoop loop;
    TQuitSignals quitSignals([&](int) { loop.quit(); });
    const TProgressWindowFactory previous =
        SetProgressWindowFactory([atProgress](const QString&, const std::function<void()>&)
                                 { return std::make_unique<TTellingProgress>(atProgress); });
    std::unique_ptr<TCommandsManager> tools;
    std::unique_ptr<TFilterPresetsManager> presets;
    if (kind == QLatin1String("presets"))
    {
        presets = std::make_unique<TFilterPresetsManager>(TFilterType::ftProcess,
                                                          std::make_shared<TProcessFilterFieldsProvider>());
        presets->InitializeWithDatabase(database, PresetsSeed);
        presets->StartImportFromFile(file, TPresetImportAction::piaSkip, {});
    }
    else
    {
        tools = std::make_unique<TCommandsManager>(database, ToolsSeed);
        // Past half of the steps the import is storing the tools.
        tools->OnImportProgress = [atProgress](int done, int total)
        {
            if (atProgress && done > total / 2 && done < total)
                Tell("progress");
        };
        tools->StartImportFromFile(file);
    }
    if (!atProgress)
        Tell("started");
    loop.exec();
    // As the window's close: the owner of the import ends, then the process.
    tools.reset();
    presets.reset();
    SetProgressWindowFactory(previous);
}

namespace ImportQuitTestsUnit
{
struct TImportQuitCase
{
    const char* Name;
    const char* Kind; // "tools" (JSON), "tools-xml" or "presets"
    bool AtProgress;  // the signal at the import's progress, else as soon as it started
};

class ImportQuitSignal : public ::testing::TestWithParam<TImportQuitCase>
{
};

QTemporaryDir& Files()
{
    static QTemporaryDir files;
    return files;
}

// The generated file of a kind, written once per run of the tests.
QString BigFile(const QString& kind)
{
    QString path = Files().filePath(kind == QLatin1String("tools-xml") ? QStringLiteral("tools.xml")
                                                                       : kind + QStringLiteral(".json"));
    if (QFile::exists(path))
        return path;
    QByteArray bytes;
    if (kind == QLatin1String("presets"))
    {
        bytes = "[";
        for (int i = 0; i < BigPresets; ++i)
            bytes += QStringLiteral("%1\n  {\"name\": \"Preset %2\", \"description\": \"Processes of user %2\", "
                                    "\"showButton\": false, \"query\": {\"logicalOp\": \"and\", \"conditions\": "
                                    "[{\"field\": \"user\", \"operator\": \"equals\", \"value\": \"user%2\"}]}}")
                         .arg(i ? QStringLiteral(",") : QString())
                         .arg(i)
                         .toUtf8();
        bytes += "\n]\n";
    }
    else if (kind == QLatin1String("tools"))
    {
        bytes = "{\"version\": \"1.0\", \"categories\": [{\"name\": \"Bulk\", \"commands\": [";
        for (int i = 0; i < BigTools; ++i)
            bytes += QStringLiteral("%1\n  {\"name\": \"Tool %2\", \"operation\": \"open\", \"fileName\": "
                                    "\"prog.exe\", \"parameters\": \"-n %2 %computer_name%\", \"directory\": \"\", "
                                    "\"imageName\": \"\", \"displayOrder\": %2, \"level\": \"computer\", "
                                    "\"multiTarget\": \"ask\"}")
                         .arg(i ? QStringLiteral(",") : QString())
                         .arg(i)
                         .toUtf8();
        bytes += "\n]}]}\n";
    }
    else
    {
        bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandCategories version=\"1.0\">\n<Categories>\n"
                "<Category><Name>Bulk</Name><ImageName></ImageName><DisplayOrder>0</DisplayOrder><Commands>\n";
        for (int i = 0; i < BigTools; ++i)
            bytes += QStringLiteral("<Command><Name>Tool %1</Name><Operation>open</Operation><FileName>prog.exe"
                                    "</FileName><Parameters>-n %1 %computer_name%</Parameters><Directory/>"
                                    "<ImageName/><DisplayOrder>%1</DisplayOrder><Level>computer</Level>"
                                    "<MultiTarget>ask</MultiTarget></Command>\n")
                         .arg(i)
                         .toUtf8();
        bytes += "</Commands></Category>\n</Categories>\n</CommandCategories>\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The rows of the store the kind imports into, and whether the database file is whole.
qint64 StoredRows(const QString& database, const QString& kind, QString& integrity)
{
    TSQLiteDatabase db(database);
    integrity = db.GetTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0);
    return db
        .GetTable(kind == QLatin1String("presets") ? QStringLiteral("SELECT COUNT(*) FROM filter_presets")
                                                   : QStringLiteral("SELECT COUNT(*) FROM commands"))
        .FieldAsInteger(0);
}

TEST_P(ImportQuitSignal, EndsAndLeavesTheStoreWhole)
{
    const TImportQuitCase& c = GetParam();
    const QString kind = QString::fromLatin1(c.Kind);
    const QString file = BigFile(kind);
    ASSERT_FALSE(file.isEmpty());
    QTemporaryDir home;
    const QString database = home.filePath(QStringLiteral("database.sqlite"));
    // The store as the program had it before the import.
    if (kind == QLatin1String("presets"))
        TFilterPresetsManager(TFilterType::ftProcess, std::make_shared<TProcessFilterFieldsProvider>())
            .InitializeWithDatabase(database, PresetsSeed);
    else
        TCommandsManager(database, ToolsSeed);
    QString integrity;
    const qint64 before = StoredRows(database, kind, integrity);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_IMPORT_CHILD"), kind);
    environment.insert(QStringLiteral("KORVANE_IMPORT_FILE"), file);
    environment.insert(QStringLiteral("KORVANE_IMPORT_DATABASE"), database);
    if (c.AtProgress)
        environment.insert(QStringLiteral("KORVANE_IMPORT_AT_PROGRESS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ImportQuitChild.Run")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const char* expected = c.AtProgress ? "progress" : "started";
    QElapsedTimer waited;
    waited.start();
    bool reached = false;
    while (!reached && child.state() == QProcess::Running && waited.elapsed() < 600000)
    {
        if (!child.canReadLine() && !child.waitForReadyRead(1000))
            continue;
        while (child.canReadLine())
            if (child.readLine().trimmed() == expected)
                reached = true;
    }
    ASSERT_TRUE(reached) << "the child's import did not reach the point of the signal";

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(60000);
    const qint64 endedAfter = ending.elapsed();
    ASSERT_TRUE(ended) << "the child did not end within 60 s of SIGTERM";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    std::fprintf(stderr, "quit-time: %s %lld ms\n", c.Name, static_cast<long long>(endedAfter));

    const qint64 after = StoredRows(database, kind, integrity);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    const qint64 imported = kind == QLatin1String("presets") ? BigPresets : BigTools;
    EXPECT_TRUE(after == before || after == before + imported) << "rows before " << before << ", after " << after;
}

INSTANTIATE_TEST_SUITE_P(BigImports, ImportQuitSignal,
                         ::testing::Values(TImportQuitCase{"ToolsJsonWhileReading", "tools", false},
                                           TImportQuitCase{"ToolsJsonWhileStoring", "tools", true},
                                           TImportQuitCase{"ToolsXmlWhileReading", "tools-xml", false},
                                           TImportQuitCase{"PresetsWhileReading", "presets", false},
                                           TImportQuitCase{"PresetsWhileStoring", "presets", true}),
                         [](const ::testing::TestParamInfo<TImportQuitCase>& info) { return info.param.Name; });
} // namespace ImportQuitTestsUnit
