/*
 * Runs the program's option start-up and saving against real files in a temporary data folder,
 * then compares what the managers hold with what reached the disk. A test lays out "options.ini",
 * "options.xml" or "default.zqf" first, calls LoadOptions or MigrateHostsFile, and then reads the
 * managers, the file and the captured log. The order matters because the presence of "options.ini"
 * decides whether the older settings are copied at all. The managers and folder paths are
 * process-wide, so the fixture sets them up before a test and releases them after it.
 */
#include <gtest/gtest.h>

#include "Common.CommandLine.h"
#include "Common.Defaults.h"
#include "Common.Forms.Stored.h"
#include "Common.OptionsManager.h"
#include "Common.ProgramOptions.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Json.h"
#include "ComputerList.Settings.h"
#include "General.Manager.h"
#include "Graph.Options.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Writer.Filtered.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "WTSGraph.Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace
{
// Two top-level items, a group and a computer, with srv-a one level down inside the group. A
// converted list therefore has ChildCount 2, and srv-a is found only by a search that goes into
// groups.
const QByteArray BootstrapZqfList = "<?xml version=\"1.0\"?>\n<List>\n"
                                    "  <Group><Name>Office</Name><List>\n"
                                    "    <Computer><Name>srv-a</Name></Computer>\n"
                                    "  </List></Group>\n"
                                    "  <Computer><Name>top</Name></Computer>\n"
                                    "</List>\n";

// Replaces any earlier content, which lets a loop reuse one path. The file is closed when the
// helper returns, so code called next reads the complete text. A failed ASSERT_TRUE leaves only
// this helper, not the calling test.
void BootstrapWriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The marker keeps a file that can't be opened apart from an empty one, which would give an empty
// array.
QByteArray BootstrapReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A data folder of its own (under a temporary XDG data home), a 1920 by 1080 screen, a debug-level
// log, and every global the bootstrap touches put back afterwards.
class BootstrapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders are redirected before anything asks for a path; FDataDir below has to name
        // the same place that LoadOptions will work out for itself.
        FFolders.emplace(FTemp.path() + QStringLiteral("/user"));
        SetPrimaryScreenSize(QSize(1920, 1080));
        FDataDir = FTemp.path() + QStringLiteral("/user/Velmora/Korvane/");
        // Tests write their input files before LoadOptions runs, so the folder must exist by then.
        QDir().mkpath(FDataDir);
        // Migration messages are logged at debug level; a higher threshold would leave
        // MigrationLines empty whatever happened.
        FLog = std::make_unique<TestSupport::TLogCapture>(TLogLevel::llDebug);
    }
    // The option managers go before the settings manager, and the redirected folders go last, so
    // the releases still run with the temporary paths in place. The language file, window options
    // and screen size are not owned by those managers and are reset separately.
    void TearDown() override
    {
        FLog.reset();
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
        TFormStored::SetWindowOptions(TWindowOptions());
        SetPrimaryScreenSize(std::nullopt);
        FFolders.reset();
    }
    QStringList MigrationLines() { return FLog->Finish().filter(QStringLiteral("DEBUG Migration ")); }
    QString IniValue(const QString& section, const QString& key)
    {
        TIniSettingsStorage storage(FDataDir + QStringLiteral("options.ini"));
        return storage.ReadString(section, key, QStringLiteral("<none>"));
    }

    // Declared first and so destroyed last: the folder is removed only after the log capture and
    // the folder redirection are gone.
    QTemporaryDir FTemp;
    QString FDataDir;
    std::unique_ptr<TestSupport::TLogCapture> FLog;

private:
    // Optional because its path comes from FTemp in SetUp, and because TearDown has to end it at a
    // chosen point instead of at destruction.
    std::optional<TestSupport::TProgramFolders> FFolders;
};

TEST_F(BootstrapTest, FirstStartCreatesTheSettingsFileAndKeepsEveryDefault)
{
    LoadOptions();
    EXPECT_EQ(ProgramDir, ExecutableDir());
    EXPECT_EQ(DefaultDir, ExecutableDir() + QStringLiteral("Default/"));
    EXPECT_EQ(AppDataDir, FDataDir);
    EXPECT_EQ(DatabasePath, FDataDir + QStringLiteral("database.sqlite"));
    EXPECT_EQ(LanguagesDir, ExecutableDir() + QStringLiteral("languages/"));
    EXPECT_TRUE(QFileInfo(FDataDir + QStringLiteral("options.ini")).isFile());
    ASSERT_TRUE(SettingsManager().Initialized());

    EXPECT_EQ(GeneralManager().GetOptions().CheckTimeout, 300);
    const TWindowOptions window = TFormStored::WindowOptions();
    // The default window is two thirds of the screen, centred: 1920 by 1080 gives 1280 by 720,
    // with (1920 - 1280) / 2 = 320 on the left and (1080 - 720) / 2 = 180 on top.
    EXPECT_EQ(QRect(window.Left, window.Top, window.Width, window.Height), QRect(320, 180, 1280, 720));
    EXPECT_EQ(window.State, TWindowOptions::StateNormal);
    EXPECT_TRUE(LanguageManager().Options().Language.isEmpty());
    EXPECT_EQ(LanguageManager().LanguagesDir(), LanguagesDir);
    EXPECT_TRUE(MigrationLines().isEmpty());
}

TEST_F(BootstrapTest, StoredOptionsAreLoadedAndStartedAndTheLegacyFileIsIgnored)
{
    BootstrapWriteFile(FDataDir + QStringLiteral("options.ini"), "[Defaults]\nDefaultTCPPort=3389\n"
                                                                 "[Window]\nMainWindowState=2\n"
                                                                 "[Logging]\nFileEnabled=1\n");
    // 900 differs from the default of 300, so the CheckTimeout check below would notice if this
    // file were read although "options.ini" exists.
    BootstrapWriteFile(FDataDir + QStringLiteral("options.xml"),
                       "<Settings><Defaults><DefaultTimeout>900</DefaultTimeout></Defaults></Settings>");
    LoadOptions();
    EXPECT_EQ(GeneralManager().GetOptions().CheckTCPPort, 3389);
    EXPECT_EQ(GeneralManager().GetOptions().CheckTimeout, 300);
    EXPECT_EQ(TFormStored::WindowOptions().State, TWindowOptions::StateMaximized);
    // Counted by type, since the logger may hold other writers too, such as the one capturing this
    // test's log.
    int fileWriters = 0;
    for (const ILogWriterPtr& writer : Logger()->Writers())
        if (dynamic_cast<TFilteredLogWriter*>(writer.get()))
            ++fileWriters;
    EXPECT_EQ(fileWriters, 1) << "the stored logging options take effect";
    EXPECT_TRUE(MigrationLines().isEmpty());
}

TEST_F(BootstrapTest, ChartOptionsAreLoadedClampedAndSaved)
{
    // Two values out of range and one short list: 500 minutes is cut to 60, position 7 falls back
    // to lpRight, and "0,1" hides the first server chart and shows the second.
    BootstrapWriteFile(FDataDir + QStringLiteral("options.ini"),
                       "[Graph]\nTimeWindowMinutes=500\nLegendPosition=7\nServerGraphTabs=0,1\nShowSeriesIcon=0\n");
    LoadOptions();
    EXPECT_EQ(GraphManagerInstance().GetOptions().TimeWindowMinutes, 60);
    EXPECT_EQ(GraphManagerInstance().GetOptions().Base.LegendPosition, TLegendPosition::lpRight);
    const TWTSGraphOptions live = WTSGraphManagerInstance().GetOptions();
    EXPECT_FALSE(live.ShowSeriesIcon);
    EXPECT_FALSE(live.GraphVisible(TShellEntitySection::shServers, 0));
    EXPECT_TRUE(live.GraphVisible(TShellEntitySection::shServers, 1));
    SaveOptions();
    // The corrected value replaces the 500 in the file, so saving also repairs what was stored.
    EXPECT_EQ(IniValue(QStringLiteral("Graph"), QStringLiteral("TimeWindowMinutes")), QStringLiteral("60"));
    // Two entries were stored, but the saved list is longer: the given 0,1 stay in front and the
    // entries that were absent follow, starting with 1,0.
    EXPECT_TRUE(
        IniValue(QStringLiteral("Graph"), QStringLiteral("ServerGraphTabs")).startsWith(QStringLiteral("0,1,1,0")));
}

TEST_F(BootstrapTest, LegacySettingsAreCopiedOnceAndTheLegacyFileStays)
{
    const QString legacy = FDataDir + QStringLiteral("options.xml");
    // Each element is a case of its own: a plain value, a flag that is not a number, a language
    // with a file extension, a number that can't be read, an empty value, a renamed key and an
    // unknown key.
    BootstrapWriteFile(legacy, "<?xml version=\"1.0\"?>\n<Settings>\n"
                               " <Defaults>\n"
                               "  <DontShowAskWizardIfEmpty>1</DontShowAskWizardIfEmpty>\n"
                               "  <AutoUpdateComputerList>yes</AutoUpdateComputerList>\n"
                               "  <DefaultLang>German.lng</DefaultLang>\n"
                               "  <DefaultTimeout>fast</DefaultTimeout>\n"
                               "  <DefaultTCPPort>3389</DefaultTCPPort>\n"
                               "  <DefShadowControl></DefShadowControl>\n"
                               "  <MaxWorkerThreadCount>7</MaxWorkerThreadCount>\n"
                               "  <iComputerListWidth>250</iComputerListWidth>\n"
                               "  <Unknown>x</Unknown>\n"
                               " </Defaults>\n"
                               " <Window>\n"
                               "  <MainWindowLeft>10</MainWindowLeft><MainWindowTop>20</MainWindowTop>\n"
                               "  <MainWindowWidth>1000</MainWindowWidth><MainWindowHeight>600</MainWindowHeight>\n"
                               "  <MainWindowState>2</MainWindowState>\n"
                               " </Window>\n"
                               "</Settings>\n");
    LoadOptions();

    // Written to disk by the migration's own flush.
    const QString d = QStringLiteral("Defaults");
    EXPECT_EQ(IniValue(d, QStringLiteral("DontShowAskWizardIfEmpty")), QStringLiteral("1"));
    // A flag that can't be read as a number becomes 0, while the unreadable number "fast" and the
    // empty DefShadowControl below are left out, so their defaults apply.
    EXPECT_EQ(IniValue(d, QStringLiteral("AutoUpdateComputerList")), QStringLiteral("0"));
    EXPECT_EQ(IniValue(d, QStringLiteral("DefaultLang")), QStringLiteral("German"));
    EXPECT_EQ(IniValue(d, QStringLiteral("DefaultTimeout")), QStringLiteral("<none>"));
    EXPECT_EQ(IniValue(d, QStringLiteral("DefaultTCPPort")), QStringLiteral("3389"));
    EXPECT_EQ(IniValue(d, QStringLiteral("DefShadowControl")), QStringLiteral("<none>"));
    // The old MaxWorkerThreadCount arrives under this new name, and the old name is not written as
    // well.
    EXPECT_EQ(IniValue(d, QStringLiteral("AutoUpdateServerListThreadCount")), QStringLiteral("7"));
    EXPECT_EQ(IniValue(d, QStringLiteral("MaxWorkerThreadCount")), QStringLiteral("<none>"));
    EXPECT_EQ(IniValue(d, QStringLiteral("iComputerListWidth")), QStringLiteral("250"));
    EXPECT_EQ(IniValue(d, QStringLiteral("Unknown")), QStringLiteral("<none>"));
    // There is no "default.zqf" in this test, so the hosts file step adds no key.
    EXPECT_EQ(IniValue(d, QStringLiteral("DefaultHostsFile")), QStringLiteral("<none>"));

    // The managers loaded what the migration wrote.
    EXPECT_EQ(GeneralManager().GetOptions().CheckTimeout, 300);
    EXPECT_EQ(GeneralManager().GetOptions().CheckTCPPort, 3389);
    // The stored flag has the opposite sense: DontShowAskWizardIfEmpty=1 loads as
    // ShowWizardIfEmpty false.
    EXPECT_FALSE(GeneralManager().GetOptions().ShowWizardIfEmpty);
    EXPECT_EQ(LanguageManager().Options().Language, QStringLiteral("German"));
    const TWindowOptions window = TFormStored::WindowOptions();
    EXPECT_EQ(QRect(window.Left, window.Top, window.Width, window.Height), QRect(10, 20, 1000, 600));
    EXPECT_EQ(window.State, TWindowOptions::StateMaximized);

    EXPECT_TRUE(QFileInfo(legacy).isFile());
    EXPECT_EQ(MigrationLines(), QStringList{QStringLiteral("DEBUG Migration Settings migrated from ") + legacy});

    // The next start finds "options.ini" and leaves a changed value alone.
    FLog = std::make_unique<TestSupport::TLogCapture>(TLogLevel::llDebug);
    // 445 differs from the 3389 still in the old file, so a second migration would show by
    // bringing 3389 back. Persist is needed because ApplyOptions alone doesn't write to disk.
    TGeneralOptions general = GeneralManager().GetOptions();
    general.CheckTCPPort = 445;
    GeneralManager().ApplyOptions(general);
    GeneralManager().Persist();
    LoadOptions();
    EXPECT_EQ(GeneralManager().GetOptions().CheckTCPPort, 445);
    EXPECT_TRUE(MigrationLines().isEmpty());
}

TEST_F(BootstrapTest, BrokenLegacyFileIsLoggedAndTheHostsFileIsStillConverted)
{
    const QString legacy = FDataDir + QStringLiteral("options.xml");
    // The closing Settings tag is missing. The port stands before the break, yet it must not be
    // copied: a file that fails to parse contributes nothing.
    BootstrapWriteFile(legacy, "<Settings><Defaults><DefaultTCPPort>3389</DefaultTCPPort></Defaults>");
    BootstrapWriteFile(FDataDir + QStringLiteral("default.zqf"), BootstrapZqfList);
    LoadOptions();

    const QString source = FDataDir + QStringLiteral("default.zqf");
    const QString target = FDataDir + QStringLiteral("default.json");
    const QStringList lines = MigrationLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    // Only the start is compared, as the rest of the line is the parser's own message.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DEBUG Migration Couldn't migrate settings from ") + legacy +
                                    QStringLiteral(": ")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("DEBUG Migration Converted %1 -> %2 (2 items)").arg(source, target));
    EXPECT_EQ(IniValue(QStringLiteral("Defaults"), QStringLiteral("DefaultTCPPort")), QStringLiteral("<none>"));
    EXPECT_EQ(IniValue(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile")), target);
    EXPECT_EQ(ComputerListManager().DefaultHostsFile(), target);

    TComputerList converted;
    TJsonComputerListSerializer().LoadFromFile(&converted, target, true);
    ASSERT_EQ(converted.ChildCount(), 2);
    EXPECT_NE(converted.FindComputerByName(QStringLiteral("srv-a"), nullptr, false, true), nullptr);
    EXPECT_TRUE(QFileInfo(source).isFile());
}

TEST_F(BootstrapTest, HostsFileConversionTargetsAndSetting)
{
    // LoadOptions is not called here, so the folder that MigrateHostsFile works in has to be set
    // by hand.
    AppDataDir = FDataDir;
    const QString source = FDataDir + QStringLiteral("default.zqf");
    const QString target = FDataDir + QStringLiteral("default.json");
    struct TCase
    {
        QString Stored; // "<none>" for no key
        bool TargetExists;
        QString Expected;
    };
    // With no key, an empty value or the old list's own path in other letter case, the setting
    // moves to the new file. A path to some other list is kept. If the target already exists, the
    // setting stays absent.
    const TCase cases[] = {
        {QStringLiteral("<none>"), false, target},
        {QString(), false, target},
        {source.toUpper().replace(QStringLiteral("/USER/"), QStringLiteral("/user/")), false, target},
        {QStringLiteral("/lists/other.json"), false, QStringLiteral("/lists/other.json")},
        {QStringLiteral("<none>"), true, QStringLiteral("<none>")},
    };
    for (const TCase& c : cases)
    {
        // An earlier round may have created the target, and a leftover would turn the next case
        // into the one where it already exists.
        QFile::remove(target);
        BootstrapWriteFile(source, BootstrapZqfList);
        if (c.TargetExists)
            BootstrapWriteFile(target, "{}");
        // Kept in memory and declared before the storage that points to it, so it outlives that
        // storage; each case starts with no keys.
        TMemIniFile ini;
        TIniSettingsStorage storage(&ini);
        if (c.Stored != QStringLiteral("<none>"))
            storage.WriteString(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile"), c.Stored);
        MigrateHostsFile(storage);
        EXPECT_EQ(storage.ReadString(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile"),
                                     QStringLiteral("<none>")),
                  c.Expected)
            << c.Stored.toStdString();
        if (c.TargetExists)
        {
            EXPECT_EQ(BootstrapReadFile(target), "{}") << "an existing list is never overwritten";
        }
    }
}

TEST_F(BootstrapTest, UnreadableHostsFileLeavesTheSettingAsItWas)
{
    AppDataDir = FDataDir;
    BootstrapWriteFile(FDataDir + QStringLiteral("default.zqf"), "<List><Computer>");
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    MigrateHostsFile(storage);
    // Asks for the key itself, since an empty stored value would also count as a change.
    EXPECT_FALSE(storage.ValueExists(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile")));
    const QStringList lines = MigrationLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DEBUG Migration Couldn't convert hosts file: ")));
}

TEST_F(BootstrapTest, SaveOptionsWritesEveryManagerWithOneFlush)
{
    LoadOptions();
    TGeneralOptions general = GeneralManager().GetOptions();
    general.CheckTCPPort = 3389;
    GeneralManager().ApplyOptions(general); // applied, not persisted
    TWindowOptions window = TFormStored::WindowOptions();
    window.Width = 900;
    window.State = TWindowOptions::StateMaximized;
    TFormStored::SetWindowOptions(window);
    // Applied changes live only in the managers until SaveOptions; this makes sure the values read
    // below were written by that call.
    EXPECT_EQ(IniValue(QStringLiteral("Defaults"), QStringLiteral("DefaultTCPPort")), QStringLiteral("<none>"));

    SaveOptions();
    EXPECT_EQ(IniValue(QStringLiteral("Defaults"), QStringLiteral("DefaultTCPPort")), QStringLiteral("3389"));
    EXPECT_EQ(IniValue(QStringLiteral("Window"), QStringLiteral("MainWindowWidth")), QStringLiteral("900"));
    EXPECT_EQ(IniValue(QStringLiteral("Window"), QStringLiteral("MainWindowState")), QStringLiteral("2"));
    // This test never changed the language or logging options, yet their values are written too,
    // so saving is not limited to what was edited.
    EXPECT_EQ(IniValue(QStringLiteral("Defaults"), QStringLiteral("DefaultLang")), QStringLiteral("English"));
    EXPECT_NE(IniValue(QStringLiteral("Logging"), QStringLiteral("MinLevel")), QStringLiteral("<none>"));

    // With the settings manager released, SaveOptions has to return quietly. TearDown releases it
    // once more, so a repeated release must be harmless.
    TSettingsManager::ReleaseInstance();
    EXPECT_NO_THROW(SaveOptions()) << "nothing loaded, nothing to save";
}
} // namespace
