/*
 * Checks the start-up defaults: command-line switches, the choice of the data folder, seeding of
 * data files, version texts, the installer language and the languages folder. Much of this reads
 * process-wide state, such as the argument list, environment variables, folder globals and the
 * registry. The fixtures and tests point that state at temporary values, call the function, and
 * put it back or delete it so that later tests are not affected. Where a failure is expected, the
 * log line or exception text is compared as well.
 */
#include <gtest/gtest.h>

#include "Common.CommandLine.h"
#include "Common.Defaults.h"
#include "Common.VersionInfo.h"
#include "Korvane.Version.h"
#include "Logging.Logger.h"
#include "Platform.Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{
// Overwrites an existing file but does not create its folder, so callers make the folder first.
// The file is flushed and closed when the local object ends. A failed ASSERT returns from this
// helper, not from the calling test.
void DefaultsWriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The marker text keeps a file that cannot be opened distinct from an empty one in a failed
// comparison.
QByteArray DefaultsReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(CommandLine, SwitchValueLookupTable)
{
    struct TCase
    {
        QStringList Args;
        TCmdLineSwitchTypes Types;
        bool Found;
        QString Value;
    };
    const QString none;
    // As a next parameter, the value is the following argument unless that starts with "/" or "-"
    // or is absent; the switch still counts as found. As an appended value, it is the rest of the
    // same argument with one leading colon removed, so "-s::abc" gives ":abc". In next-parameter
    // mode "-sabc" is a different switch, and the search goes on to a later "-s". The switch name
    // ignores case, and a word without a prefix is no switch.
    const TCase cases[] = {
        {{"-s", "word"}, clstValueNextParam, true, "word"},
        {{"-s", "/x"}, clstValueNextParam, true, none},
        {{"-s", "-x"}, clstValueNextParam, true, none},
        {{"/S"}, clstValueNextParam, true, none},
        {{"-s", "word"}, clstValueAppended, true, none}, // the next argument is not looked at
        {{"-s:abc"}, clstValueAppended, true, "abc"},
        {{"-sabc"}, clstValueAppended, true, "abc"},
        {{"-s::abc"}, clstValueAppended, true, ":abc"},
        {{"-sabc"}, clstValueNextParam, false, none},
        {{"-sabc", "-s", "next"}, clstValueNextParam, true, "next"},
        {{"s", "word"}, clstValueNextParam | clstValueAppended, false, none},
        {{"", "-", "-t"}, clstValueNextParam | clstValueAppended, false, none},
    };
    for (const TCase& c : cases)
    {
        // The old content shows that the output is cleared when there is no value, also when the
        // switch is not found.
        QString value = QStringLiteral("stale");
        // The first list entry is the program name and is skipped, so one is put before each case.
        const bool found = GetCmdLineSwitchValue(QStringList{"korvane"} + c.Args, QStringLiteral("s"), value, c.Types);
        EXPECT_EQ(found, c.Found) << c.Args.join(u' ').toStdString();
        EXPECT_EQ(value, c.Value) << c.Args.join(u' ').toStdString();
    }
    QString value;
    EXPECT_FALSE(GetCmdLineSwitchValue(QStringList{"-s"}, QStringLiteral("s"), value, clstValueNextParam))
        << "the program name is not an argument";
}

TEST(CommandLine, ExactSwitchIgnoresAsciiCase)
{
    // Either prefix and any position after the program name will do, but the whole name has to
    // match: "portable2" is not "portable".
    EXPECT_TRUE(FindCmdLineSwitch({"korvane", "/PORTABLE"}, QStringLiteral("portable")));
    EXPECT_TRUE(FindCmdLineSwitch({"korvane", "x", "-Portable"}, QStringLiteral("portable")));
    EXPECT_FALSE(FindCmdLineSwitch({"korvane", "/portable2"}, QStringLiteral("portable")));
    EXPECT_FALSE(FindCmdLineSwitch({"korvane", "portable"}, QStringLiteral("portable")));
}

// A command line, environment and logger of its own for each data-folder case.
class AppDataDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old values are kept before they are overwritten, since environment variables are
        // shared by the whole test process.
        FDataHome = qgetenv("XDG_DATA_HOME");
        FDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", (FTemp.path() + QStringLiteral("/user")).toUtf8());
        // The machine folder comes first in the list, and that is the one the system-wide switch
        // is expected to choose.
        qputenv("XDG_DATA_DIRS", (FTemp.path() + QStringLiteral("/machine:/usr/share")).toUtf8());
        // The fallback message is a debug line, so the capture has to include that level.
        FLog = std::make_unique<TestSupport::TLogCapture>(TLogLevel::llDebug);
    }
    void TearDown() override
    {
        FLog.reset();
        // Drops the argument list the test has set, so that it does not leak into other tests.
        SetCommandLineArguments(std::nullopt);
        qputenv("XDG_DATA_HOME", FDataHome);
        qputenv("XDG_DATA_DIRS", FDataDirs);
    }
    QStringList LogLines() { return FLog->Finish(); }

    QTemporaryDir FTemp;
    std::unique_ptr<TestSupport::TLogCapture> FLog;

private:
    QByteArray FDataHome;
    QByteArray FDataDirs;
};

TEST_F(AppDataDirTest, SwitchesChooseTheDataFolder)
{
    // Without a switch the user's data folder is chosen, with company and product names appended.
    SetCommandLineArguments(QStringList{"korvane"});
    const QString user = FTemp.path() + QStringLiteral("/user/Velmora/Korvane/");
    EXPECT_EQ(GetCurrentAppDataDir(), user);
    // Asking for the folder also creates it; nothing else in this test does.
    EXPECT_TRUE(QFileInfo(user).isDir());

    SetCommandLineArguments(QStringList{"korvane", "-systemwideconfig"});
    EXPECT_TRUE(IsSystemWideConfig());
    const QString machine = FTemp.path() + QStringLiteral("/machine/Velmora/Korvane/");
    EXPECT_EQ(GetCurrentAppDataDir(), machine);
    EXPECT_TRUE(QFileInfo(machine).isDir());

    // With both switches given, the portable one wins and the program folder is used.
    SetCommandLineArguments(QStringList{"korvane", "-systemwideconfig", "/PORTABLE"});
    EXPECT_EQ(GetCurrentAppDataDir(), ExecutableDir());
    // A longer word that merely begins with the switch name must not turn on portable mode.
    SetCommandLineArguments(QStringList{"korvane", "/portable2"});
    EXPECT_EQ(GetCurrentAppDataDir(), user);
    EXPECT_TRUE(LogLines().filter(QStringLiteral("falling back")).isEmpty());
}

TEST_F(AppDataDirTest, UncreatableFolderFallsBackToTheProgramFolderWithALogLine)
{
    // A plain file where a folder should be: creation fails even for root.
    DefaultsWriteFile(FTemp.path() + QStringLiteral("/blocker"), "x");
    // The data folder would now lie below a plain file, so it cannot be made.
    qputenv("XDG_DATA_HOME", (FTemp.path() + QStringLiteral("/blocker/data")).toUtf8());
    SetCommandLineArguments(QStringList{"korvane"});
    EXPECT_EQ(GetCurrentAppDataDir(), ExecutableDir());
    const QStringList lines = LogLines();
    // Must stop the test when there is no line, because first() needs a non-empty list.
    ASSERT_EQ(lines.size(), 1);
    // Compares the beginning up to the colon and leaves the reason after it open.
    EXPECT_TRUE(lines.first().startsWith(
        QStringLiteral(
            "DEBUG Common GetCurrentAppDataDir error, falling back to portable mode: Couldn't create application "
            "data directory \"") +
        FTemp.path() + QStringLiteral("/blocker/data/Velmora/Korvane/\": ")))
        << lines.first().toStdString();
}

TEST_F(AppDataDirTest, NoMachineFolderFallsBack)
{
    // The only entry equals the user's data folder set in SetUp(), so it does not count as a
    // machine folder and none is left.
    qputenv("XDG_DATA_DIRS", (FTemp.path() + QStringLiteral("/user")).toUtf8()); // only the user's own
    SetCommandLineArguments(QStringList{"korvane", "/systemwideconfig"});
    EXPECT_EQ(GetBaseAppDataDir(), QString());
    EXPECT_EQ(GetCurrentAppDataDir(), ExecutableDir());
    // Exactly one line for the two calls above: GetBaseAppDataDir() reports its failure by an
    // empty result, and the fallback in GetCurrentAppDataDir() does the logging.
    EXPECT_EQ(LogLines(),
              QStringList{QStringLiteral("DEBUG Common GetCurrentAppDataDir error, falling back to portable "
                                         "mode: Couldn't retrieve system AppData directory")});
}

// AppDataDir and DefaultDir in a temporary folder.
class EnsureDataFileTest : public ::testing::Test
{
protected:
    // Both folders are globals. The data folder is two levels deep and left uncreated, so
    // EnsureDataFile() has to make the parents itself; the seed folder is created here.
    void SetUp() override
    {
        FSavedAppData = AppDataDir;
        FSavedDefault = DefaultDir;
        AppDataDir = FTemp.path() + QStringLiteral("/data/nested/");
        DefaultDir = FTemp.path() + QStringLiteral("/Default/");
        QDir().mkpath(DefaultDir);
    }
    void TearDown() override
    {
        AppDataDir = FSavedAppData;
        DefaultDir = FSavedDefault;
    }

    QTemporaryDir FTemp;

private:
    QString FSavedAppData;
    QString FSavedDefault;
};

TEST_F(EnsureDataFileTest, CopiesTheSeedOnceAndCreatesEmptyOnRequest)
{
    DefaultsWriteFile(DefaultDir + QStringLiteral("options.ini"), "[Defaults]\r\n");
    // The last argument asks for an empty file when there is no seed. Here a seed exists, so it is
    // copied although the argument is false.
    const QString path = EnsureDataFile(QStringLiteral("options.ini"), false);
    EXPECT_EQ(path, AppDataDir + QStringLiteral("options.ini"));
    EXPECT_EQ(DefaultsReadFile(path), QByteArray("[Defaults]\r\n"));

    // With the seed changed, a second copy would show in the content; the user's file must not be
    // replaced.
    DefaultsWriteFile(DefaultDir + QStringLiteral("options.ini"), "changed seed");
    EXPECT_EQ(EnsureDataFile(QStringLiteral("options.ini"), true), path);
    EXPECT_EQ(DefaultsReadFile(path), QByteArray("[Defaults]\r\n")) << "an existing file is kept";

    // Neither seed nor request for an empty file: the path is still returned, but nothing is
    // created, so callers cannot take the file for granted.
    const QString missing = EnsureDataFile(QStringLiteral("default.json"), false);
    EXPECT_EQ(missing, AppDataDir + QStringLiteral("default.json"));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString created = EnsureDataFile(QStringLiteral("default.json"), true);
    EXPECT_TRUE(QFileInfo(created).isFile());
    EXPECT_EQ(QFileInfo(created).size(), 0);
}

TEST_F(EnsureDataFileTest, RefusesTraversalAndRootedNames)
{
    // The data folder is "data/nested", so "../secret" would lead to a file that really exists.
    // The refusal therefore cannot come from a missing target.
    QDir().mkpath(FTemp.path() + QStringLiteral("/data"));
    DefaultsWriteFile(FTemp.path() + QStringLiteral("/data/secret"), "x");
    // Two dots in a row are refused wherever they stand, even in the harmless "a..b", and with a
    // backslash as separator too.
    for (const char* name : {"..", "../secret", "sub/../../secret", "a..b", "..\\secret"})
    {
        try
        {
            EnsureDataFile(QString::fromUtf8(name), true);
            ADD_FAILURE() << name;
        }
        catch (const EArgumentException& e)
        {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid filename: path traversal sequences not allowed")) << name;
        }
    }
    // Windows forms are refused on every platform: a drive letter with or without a slash, and a
    // leading backslash. Names starting with "/" count as absolute as well.
    for (const char* name : {"C:\\Windows\\win.ini", "c:file", "\\server\\share", "/etc/passwd", "/tmp/x"})
    {
        try
        {
            EnsureDataFile(QString::fromUtf8(name), true);
            ADD_FAILURE() << name;
        }
        catch (const EArgumentException& e)
        {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid filename: absolute paths not allowed")) << name;
        }
    }
    // The name has to be checked before the folder is made; with the order reversed this would
    // fail.
    EXPECT_FALSE(QFileInfo::exists(AppDataDir)) << "nothing is created for a refused name";
}

TEST_F(EnsureDataFileTest, ReportsAFolderThatCannotBeCreated)
{
    // A plain file takes the place of the parent folder, so the nested one cannot be made.
    DefaultsWriteFile(FTemp.path() + QStringLiteral("/data"), "a file, not a folder");
    try
    {
        EnsureDataFile(QStringLiteral("options.ini"), true);
        ADD_FAILURE() << "no error";
    }
    catch (const EArgumentException&)
    {
        // Callers can tell a refused name from a disk problem by the exception type, so this
        // failure must not arrive as an argument error.
        ADD_FAILURE() << "not an argument error";
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't create directory \"") + AppDataDir + u'"'))
            << e.Message().toStdString();
    }
}

TEST(VersionInfo, ShortAndFullTexts)
{
    struct TCase
    {
        uint16_t Major, Minor, Release, Build;
        const char* Short;
        const char* Full;
    };
    const TCase cases[] = {
        {5, 3, 0, 0, "05.03", "05.03.0.0"},
        {5, 3, 2, 0, "05.03.2", "05.03.2.0"},
        {5, 3, 0, 117, "05.03.0.117", "05.03.0.117"},
        {12, 10, 4, 2, "12.10.4.2", "12.10.4.2"},
    };
    for (const TCase& c : cases)
    {
        TProgramVersionInfo v;
        v.Major = c.Major;
        v.Minor = c.Minor;
        v.Release = c.Release;
        v.Build = c.Build;
        EXPECT_EQ(v.ToString(), QString::fromUtf8(c.Short));
        EXPECT_EQ(v.ToFullString(), QString::fromUtf8(c.Full));
    }
}

TEST(VersionInfo, RunningProgramReadsTheCompiledBlockOtherFilesReadZeros)
{
    // The expected values come from the same constants the program is built with, so a new version
    // number needs no change here.
    TProgramVersionInfo expected;
    expected.Major = KORVANE_VERSION_MAJOR;
    expected.Minor = KORVANE_VERSION_MINOR;
    expected.Release = KORVANE_VERSION_RELEASE;
    expected.Build = KORVANE_VERSION_BUILD;

    EXPECT_EQ(GetProductName(), QStringLiteral("Korvane"));
    EXPECT_EQ(GetCompanyName(), QStringLiteral("Velmora"));
    EXPECT_EQ(GetInternalName(), QStringLiteral("korvane"));
    EXPECT_EQ(GetFileVersionString(), expected.ToString());
    EXPECT_EQ(GetFullFileVersionString(), expected.ToFullString());
    EXPECT_EQ(GetProductTitle(false), QStringLiteral("Korvane ") + expected.ToString());
    EXPECT_EQ(GetProductTitle(true), QStringLiteral("Korvane ") + expected.ToFullString());
    EXPECT_EQ(TProgramVersionInfo::GetCurrent().FullVersion, expected.ToFullString());
    // Naming the running program's own file must give the same result as naming none.
    EXPECT_EQ(GetFileVersionString(QCoreApplication::applicationFilePath()), expected.ToString());

    QTemporaryDir temp;
    const QString other = temp.path() + QStringLiteral("/other.exe");
    // Two bytes under an .exe name: the file exists but carries no version data.
    DefaultsWriteFile(other, "MZ");
    EXPECT_EQ(ReadFixedFileInfo(other).FileVersionMS, 0u);
    EXPECT_EQ(GetProductName(other), QString());
    EXPECT_EQ(GetFullFileVersionString(other), QString());
    EXPECT_EQ(TProgramVersionInfo::GetFromFile(other).FullVersion, QStringLiteral("00.00.0.0"));
}

TEST(VersionInfo, BuildKindFromMaskedFlags)
{
    // Flags are masked first, then one kind is chosen by rank: debug before prerelease before
    // private build. Debug together with prerelease therefore gives "Debug", and prerelease with
    // private build gives "Beta".
    const struct
    {
        uint32_t Flags, Mask;
        const char* Kind;
    } cases[] = {
        {0, VersionFlagsMask, ""},
        {VersionFlagDebug | VersionFlagPrerelease, VersionFlagsMask, "Debug"},
        {VersionFlagPrerelease | VersionFlagPrivateBuild, VersionFlagsMask, "Beta"},
        {VersionFlagPrivateBuild, VersionFlagsMask, "Private"},
        {VersionFlagDebug, 0, ""}, // a flag outside the mask does not count
    };
    for (const auto& c : cases)
    {
        TFixedFileInfo info;
        info.FileFlags = c.Flags;
        info.FileFlagsMask = c.Mask;
        EXPECT_EQ(GetBuildKind(info), QString::fromUtf8(c.Kind));
    }
}

TEST(InstallerLanguage, MapsTheRegistryCodeToALanguageName)
{
    auto& registry = platform::LocalRegistry();
    const std::string key = "Software\\Velmora\\Korvane";
    // Relies on the value being absent at the start, which is why the key is deleted at the end.
    EXPECT_EQ(GetInstallerLanguage(), QString());
    // Written in capitals, while the next code is in small letters; both have to be recognised.
    registry.WriteString(platform::TRegistryHive::rhLocalMachine, key, "DefaultLang", "DE");
    EXPECT_EQ(GetInstallerLanguage(), QStringLiteral("German"));
    registry.WriteString(platform::TRegistryHive::rhLocalMachine, key, "DefaultLang", "pt");
    EXPECT_EQ(GetInstallerLanguage(), QStringLiteral("BrazilianPortuguese"));
    registry.WriteString(platform::TRegistryHive::rhLocalMachine, key, "DefaultLang", "xx");
    // An unknown code gives the same empty result as a missing value.
    EXPECT_EQ(GetInstallerLanguage(), QString());
    registry.DeleteKey(platform::TRegistryHive::rhLocalMachine, key);
}

TEST(ProgramFolders, LanguagesFolderFollowsTheProgramFolder)
{
    const QString saved = ProgramDir;
    // Changes a global that other tests read, so it is put back at the end. Both ways to get the
    // languages folder have to follow the new value instead of one fixed at start-up.
    ProgramDir = QStringLiteral("/opt/korvane/");
    EXPECT_EQ(GetLanguagesDir(), QStringLiteral("/opt/korvane/languages/"));
    EXPECT_EQ(LanguagesDir, QStringLiteral("/opt/korvane/languages/"));
    ProgramDir = saved;
}
} // namespace
