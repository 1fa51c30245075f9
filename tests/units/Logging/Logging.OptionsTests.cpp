/*
 * Checks how logging options get from an INI section into the running logger and back.
 * TLoggingOptions is tested directly for parsing, limits and the written text, then through the
 * logging manager, which also sets the level and installs, replaces or removes the file writer.
 * The fixture redirects the global AppDataDir and the clock and restores both afterwards, so
 * default log files land in a temporary folder under a fixed date. Tests that look for a log file
 * call capture.Finish() first, so that the logged records have been dealt with.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Common.DateTime.h"
#include "Common.Defaults.h"
#include "Logging.Manager.h"
#include "Logging.Writer.Filtered.h"
#include "Settings.Storage.h"
#include "TestSupport.h"

namespace
{
// For the tests that call TLoggingOptions directly. The manager takes no section name, so its
// tests write the same name into their INI text.
const QString LoggingSection = QStringLiteral("Logging");

// A data folder of its own, a clock on 1 May 2024 and a fresh logging manager per test.
class LoggingOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedAppDataDir = AppDataDir;
        // The trailing slash is part of the value: names such as Logs/log_20240501.csv are
        // appended to it without a separator.
        AppDataDir = FRoot.filePath(QStringLiteral("data")) + u'/';
        // SetClock returns the clock it replaces, which TearDown needs. The date set here shows up
        // in the log file names as 20240501.
        FPreviousClock = SetClock(std::make_shared<TManualClock>(QDateTime(QDate(2024, 5, 1), QTime(9, 0))));
    }
    void TearDown() override
    {
        // The manager goes first, while the manual clock and the temporary data folder are still
        // in force, so that its shutdown does not run on the restored globals.
        TLoggingManager::ReleaseInstance();
        SetClock(FPreviousClock);
        AppDataDir = FSavedAppDataDir;
    }

    // A storage on an "options.ini" with the given text.
    std::unique_ptr<TIniSettingsStorage> Storage(const QByteArray& text)
    {
        // Each call rewrites the same file, so a test should be done with one storage before it
        // asks for the next.
        const QString path = FRoot.filePath(QStringLiteral("options.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closed before the storage opens the path, so that the text has left QFile's buffer.
        file.close();
        return std::make_unique<TIniSettingsStorage>(path);
    }

    // A file that can't be opened gives an empty array, so a check for contained text fails
    // cleanly. A check for absent text would pass on a missing file and needs a positive check
    // beside it.
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Recognizes the file writer by its run-time type, bare or behind a level filter, and ignores
    // writers of other types. Only the logger's own list is walked, so a file writer inside a
    // filter is not counted a second time.
    static int FileChainCount()
    {
        int count = 0;
        for (const ILogWriterPtr& writer : Logger()->Writers())
            if (dynamic_cast<TFilteredLogWriter*>(writer.get()) || dynamic_cast<TFileLogWriter*>(writer.get()))
                ++count;
        return count;
    }

    // Removes its folder when the fixture is destroyed, which is after TearDown has released the
    // manager.
    QTemporaryDir FRoot;
    QString FSavedAppDataDir;
    std::shared_ptr<IClock> FPreviousClock;
};

TEST_F(LoggingOptionsTest, MissingSectionGivesTheDefaultsWithFileLoggingOff)
{
    TestSupport::TLogCapture capture(TLogLevel::llDebug);
    // The first use applies the defaults.
    TLoggingManager& manager = LoggingManager();
    EXPECT_EQ(GetLogLevel(), TLogLevel::llInfo);

    // Moves the level away from the default, so that the Info found after loading can't be a
    // leftover.
    SetLogLevel(TLogLevel::llDebug);
    // The storage has a section, just not the one for logging, so every option has to come from
    // its default.
    manager.LoadFromStorage(*Storage("[Defaults]\r\nConfirmOnExit=0\r\n"));
    const TLoggingOptions options = manager.GetOptions();
    EXPECT_EQ(options.MinLevel, TLogLevel::llInfo);
    EXPECT_FALSE(options.FileEnabled);
    EXPECT_EQ(options.FileMinLevel, TLogLevel::llError);
    EXPECT_EQ(options.FilePath, FRoot.filePath(QStringLiteral("data/Logs")));
    EXPECT_EQ(options.FileFormat, TLogFileFormat::lffCSV);
    EXPECT_EQ(options.FilePrefix, QStringLiteral("log"));
    EXPECT_EQ(options.FileMaxSizeMB, 10);
    EXPECT_EQ(options.FileMaxFiles, 10);
    // Loading applies: the level is back at Info and no file writer is installed.
    EXPECT_EQ(GetLogLevel(), TLogLevel::llInfo);
    EXPECT_EQ(FileChainCount(), 0);
}

TEST_F(LoggingOptionsTest, DefaultLogFolderWithoutADataFolderIsTheUsersApplicationDataLogs)
{
    // With no data folder set, the path is built on Qt's generic data location. TearDown puts the
    // saved folder back.
    AppDataDir.clear();
    EXPECT_EQ(GetDefaultLogPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Logs"));
}

TEST_F(LoggingOptionsTest, LoadMapsBadOrdinalsToTheirFallbacksAndClampsSizes)
{
    // One INI line and the condition the loaded options must meet. The line is printed on failure,
    // since a lambda can't describe itself.
    struct TCase
    {
        const char* Ini;
        std::function<bool(const TLoggingOptions&)> Holds;
    };
    // Ordinals out of range are not clamped to the nearest one: a level of 9 or -1 becomes Debug,
    // a format of 7 becomes CSV. Sizes and counts are clamped, so 5000 becomes 1000 and -3 becomes
    // 1. Text that is no number gives the default instead, so abc yields 10 files, not 1.
    const TCase cases[] = {
        {"MinLevel=9", [](const TLoggingOptions& o) { return o.MinLevel == TLogLevel::llDebug; }},
        {"MinLevel=3", [](const TLoggingOptions& o) { return o.MinLevel == TLogLevel::llError; }},
        {"FileMinLevel=-1", [](const TLoggingOptions& o) { return o.FileMinLevel == TLogLevel::llDebug; }},
        {"FileFormat=7", [](const TLoggingOptions& o) { return o.FileFormat == TLogFileFormat::lffCSV; }},
        {"FileFormat=2", [](const TLoggingOptions& o) { return o.FileFormat == TLogFileFormat::lffJSON; }},
        {"FileMaxSizeMB=0", [](const TLoggingOptions& o) { return o.FileMaxSizeMB == 1; }},
        {"FileMaxSizeMB=5000", [](const TLoggingOptions& o) { return o.FileMaxSizeMB == 1000; }},
        {"FileMaxSizeMB=250", [](const TLoggingOptions& o) { return o.FileMaxSizeMB == 250; }},
        {"FileMaxFiles=-3", [](const TLoggingOptions& o) { return o.FileMaxFiles == 1; }},
        {"FileMaxFiles=500", [](const TLoggingOptions& o) { return o.FileMaxFiles == 100; }},
        {"FileMaxFiles=abc", [](const TLoggingOptions& o) { return o.FileMaxFiles == 10; }},
        {"FilePrefix=app", [](const TLoggingOptions& o) { return o.FilePrefix == QStringLiteral("app"); }},
        {"FileEnabled=1", [](const TLoggingOptions& o) { return o.FileEnabled; }},
    };
    for (const TCase& c : cases)
    {
        // A new object per case keeps the value of one case from reaching the next.
        TLoggingOptions options;
        options.LoadFromStorage(*Storage(QByteArray("[Logging]\r\n") + c.Ini + "\r\n"), LoggingSection);
        EXPECT_TRUE(c.Holds(options)) << c.Ini;
    }
}

TEST_F(LoggingOptionsTest, SaveWritesEveryKeyInOrderAndLoadsBackEqual)
{
    TLoggingOptions options;
    // Every field then gets a value other than its default, so a key that is not saved or not
    // loaded shows up in the comparisons below.
    options.SetDefaults();
    options.MinLevel = TLogLevel::llWarning;
    options.FileEnabled = true;
    options.FileMinLevel = TLogLevel::llFatal;
    options.FilePath = QStringLiteral("/var/tmp/korvane logs");
    options.FileFormat = TLogFileFormat::lffJSON;
    options.FilePrefix = QStringLiteral("app");
    options.FileMaxSizeMB = 25;
    options.FileMaxFiles = 7;

    auto storage = Storage(QByteArray());
    options.SaveToStorage(*storage, LoggingSection);
    // Bytes reads the file itself, so what the storage holds has to be written out first.
    storage->Flush();
    // Pins the stored form: key order, CRLF line ends, booleans as 1 and enums by ordinal, here
    // Warning as 2, Fatal as 4 and JSON as 2. Reordering one of these enums would change the
    // meaning of files already written.
    EXPECT_TRUE(Bytes(storage->FilePath())
                    .contains("[Logging]\r\nMinLevel=2\r\nFileEnabled=1\r\nFileMinLevel=4\r\n"
                              "FilePath=/var/tmp/korvane logs\r\nFileFormat=2\r\nFilePrefix=app\r\n"
                              "FileMaxSizeMB=25\r\nFileMaxFiles=7\r\n"));

    TLoggingOptions loaded;
    // Reads through the same storage object, so this covers the conversion there and back, while
    // the check above covers the file.
    loaded.LoadFromStorage(*storage, LoggingSection);
    EXPECT_EQ(loaded.MinLevel, options.MinLevel);
    EXPECT_EQ(loaded.FileEnabled, options.FileEnabled);
    EXPECT_EQ(loaded.FileMinLevel, options.FileMinLevel);
    EXPECT_EQ(loaded.FilePath, options.FilePath);
    EXPECT_EQ(loaded.FileFormat, options.FileFormat);
    EXPECT_EQ(loaded.FilePrefix, options.FilePrefix);
    EXPECT_EQ(loaded.FileMaxSizeMB, options.FileMaxSizeMB);
    EXPECT_EQ(loaded.FileMaxFiles, options.FileMaxFiles);
}

TEST_F(LoggingOptionsTest, LoadingInstallsTheFileChainWithItsOwnLevel)
{
    TestSupport::TLogCapture capture(TLogLevel::llDebug);
    // Neither of the two folder levels exists yet, so the file chain has to create them before it
    // can write.
    const QString folder = FRoot.filePath(QStringLiteral("custom/logs"));
    // By ordinal this means Info for the logger, Warning for the file and the text format, which
    // is also where the .log extension comes from.
    LoggingManager().LoadFromStorage(
        *Storage("[Logging]\r\nMinLevel=1\r\nFileEnabled=1\r\nFileMinLevel=2\r\nFilePath=" + folder.toUtf8() +
                 "\r\nFileFormat=1\r\nFilePrefix=app\r\n"));
    EXPECT_EQ(GetLogLevel(), TLogLevel::llInfo);
    EXPECT_EQ(FileChainCount(), 1);
    // Applying once more replaces the chain by an equal one.
    const ILogWriterPtr first = Logger()->Writers().last();
    LoggingManager().Initialize();
    EXPECT_EQ(FileChainCount(), 1);
    // The old writer is still held, so the new one can't sit at the same address by chance, and
    // the old one can be asked about its shutdown.
    EXPECT_NE(Logger()->Writers().last(), first);
    EXPECT_TRUE(static_cast<TLogWriter*>(first.get())->IsShutDown());

    // The records meet two gates in a row: the logger at Info drops the first, the file chain at
    // Warning drops the second. Both dropped messages contain the word below, so one check covers
    // them.
    LogDebug(QStringLiteral("Test"), QStringLiteral("below the logger"));
    LogInfo(QStringLiteral("Test"), QStringLiteral("below the file"));
    LogWarning(QStringLiteral("Test"), QStringLiteral("in the file"));
    capture.Finish();
    const QByteArray text = Bytes(folder + QStringLiteral("/app_20240501.log"));
    EXPECT_TRUE(text.contains("[WARNING] [Test] in the file\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("below"));
}

TEST_F(LoggingOptionsTest, EmptyPathWritesToTheDataFoldersLogs)
{
    TestSupport::TLogCapture capture;
    TLoggingOptions options = LoggingManager().GetOptions();
    options.FileEnabled = true;
    // An empty path does not switch file logging off. The prefix and format are still the
    // defaults, hence log_20240501.csv.
    options.FilePath.clear();
    LoggingManager().ApplyOptions(options);
    LogError(QStringLiteral("Test"), QStringLiteral("to the default folder"));
    capture.Finish();
    EXPECT_TRUE(Bytes(AppDataDir + QStringLiteral("Logs/log_20240501.csv")).contains("to the default folder"));
}

TEST_F(LoggingOptionsTest, SwitchingFileLoggingOffRemovesTheChain)
{
    TestSupport::TLogCapture capture;
    TLoggingOptions options = LoggingManager().GetOptions();
    options.FileEnabled = true;
    LoggingManager().ApplyOptions(options);
    ASSERT_EQ(FileChainCount(), 1);
    // Keeps the writer alive after its removal, so that its shutdown can be checked.
    const ILogWriterPtr chain = Logger()->Writers().last();

    options.FileEnabled = false;
    LoggingManager().ApplyOptions(options);
    EXPECT_EQ(FileChainCount(), 0);
    EXPECT_TRUE(static_cast<TLogWriter*>(chain.get())->IsShutDown());
    LogError(QStringLiteral("Test"), QStringLiteral("reaches no file"));
    capture.Finish();
    // Nothing was logged while the chain was installed, so a missing file also shows that applying
    // the options alone leaves none behind.
    EXPECT_FALSE(QFileInfo::exists(options.FilePath + QStringLiteral("/log_20240501.csv")));
}

TEST_F(LoggingOptionsTest, FileLevelBelowTheLoggersLevelGetsNothingTheLoggerDrops)
{
    TestSupport::TLogCapture capture;
    TLoggingOptions options = LoggingManager().GetOptions();
    // The file level Warning would let the record pass, but the logger at Error stands in front of
    // it. What reaches the file is thus bound by the higher of the two levels.
    options.MinLevel = TLogLevel::llError;
    options.FileEnabled = true;
    options.FileMinLevel = TLogLevel::llWarning;
    LoggingManager().ApplyOptions(options);
    LogWarning(QStringLiteral("Test"), QStringLiteral("dropped by the logger"));
    capture.Finish();
    EXPECT_FALSE(QFileInfo::exists(options.FilePath + QStringLiteral("/log_20240501.csv")));
}

TEST_F(LoggingOptionsTest, ApplyingClampsOutOfRangeLimits)
{
    TLoggingOptions options = LoggingManager().GetOptions();
    // Values set in code meet the same lower limits as those read from a file, and GetOptions
    // returns the corrected numbers, here 1 and 1.
    options.FileMaxSizeMB = -5;
    options.FileMaxFiles = 0;
    LoggingManager().ApplyOptions(options);
    EXPECT_EQ(LoggingManager().GetOptions().FileMaxSizeMB, 1);
    EXPECT_EQ(LoggingManager().GetOptions().FileMaxFiles, 1);
}

TEST_F(LoggingOptionsTest, FolderThatCannotBeCreatedLeavesNoChainAndOnlyADebugLine)
{
    TestSupport::TLogCapture capture;
    TestSupport::TCapturedDebugOutput debug;
    // A plain file stands where a folder is needed, so creating Logs below it fails whatever
    // rights the user has.
    QFile blocker(FRoot.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TLoggingOptions options = LoggingManager().GetOptions();
    options.FileEnabled = true;
    LoggingManager().ApplyOptions(options); // a working chain first: it goes all the same
    ASSERT_EQ(FileChainCount(), 1);
    // Changed in the same call as the bad path, to show that a failing file writer does not keep
    // the level from being applied.
    options.MinLevel = TLogLevel::llWarning;
    options.FilePath = FRoot.filePath(QStringLiteral("plain-file/Logs"));
    EXPECT_NO_THROW(LoggingManager().ApplyOptions(options));
    EXPECT_EQ(GetLogLevel(), TLogLevel::llWarning);
    EXPECT_EQ(FileChainCount(), 0);
    ASSERT_EQ(debug.Lines().size(), 1);
    EXPECT_TRUE(debug.Lines()[0].startsWith(QStringLiteral("Failed to create log file writer: ")))
        << debug.Lines()[0].toStdString();
    // Nothing about it in the log.
    EXPECT_TRUE(capture.Finish().isEmpty());
}
} // namespace
