/*
 * Checks how the computer-list options are stored, how the default list file is chosen and when a
 * change is announced. Each test starts with a new options manager, an empty in-memory settings
 * file and a temporary data folder. Tests write keys or create files first, then have the manager
 * load and look at the path, options or captions that result. The folder variables and the manager
 * are shared by the whole process, so the fixture replaces them before each test and puts the
 * folders back afterwards.
 */
#include <gtest/gtest.h>

#include "Common.Defaults.h"
#include "ComputerList.Model.h"
#include "ComputerList.Settings.h"
#include "Settings.Storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
class ComputerListSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedAppData = AppDataDir;
        FSavedDefault = DefaultDir;
        // Both paths end in a slash because file names are appended to them directly, as in
        // AppDataDir + "default.json". Only the data folder is created on disk.
        AppDataDir = FTemp.path() + QStringLiteral("/data/");
        DefaultDir = FTemp.path() + QStringLiteral("/Default/");
        QDir().mkpath(AppDataDir);
        // Drops a manager left over from earlier code, so the next access builds a new one that
        // has default options and sees the temporary folders.
        TComputerListManager::ReleaseInstance();
    }
    void TearDown() override
    {
        TComputerListManager::ReleaseInstance();
        AppDataDir = FSavedAppData;
        DefaultDir = FSavedDefault;
    }

    // The assertion ends only this helper when the file cannot be created; the calling test is
    // marked as failed but runs on.
    void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Reads whatever the test has put into the settings so far, so it can be called again after a
    // change. Loading is also the step that creates a missing default file.
    QString LoadedDefaultFile()
    {
        TIniSettingsStorage storage(&FIni);
        ComputerListManager().LoadFromStorage(storage);
        return DefaultHostsFilePath();
    }

    QTemporaryDir FTemp;
    TMemIniFile FIni;

private:
    QString FSavedAppData;
    QString FSavedDefault;
};

TEST_F(ComputerListSettings, RecordRoundTripsThroughItsKeys)
{
    TIniSettingsStorage storage(&FIni);
    TComputerListOptions missing;
    // Starts from a value that is not the default. If loading merely skipped missing keys, csName
    // would survive and the comparison would fail.
    missing.CaptionStyle = TCaptionStyle::csName;
    missing.LoadFromStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(missing, TComputerListOptions()); // every missing key takes the table's default

    TComputerListOptions options;
    options.CaptionStyle = TCaptionStyle::csDescription;
    options.DefaultHostsFile = QStringLiteral("/lists/a.json");
    options.AutoUpdateEnabled = false;
    options.AutoUpdateInterval = 0;
    options.SortOnlineFirst = false;
    options.SaveToStorage(storage, QStringLiteral("Defaults"));
    // Fixes the stored form: key names, their order, the style as its number (csDescription is 3)
    // and booleans as 0 or 1. Renumbering the styles would change the meaning of settings already
    // saved.
    EXPECT_EQ(FIni.SectionLines(QStringLiteral("Defaults")),
              QStringList({QStringLiteral("ComputerCaptionStyle=3"), QStringLiteral("DefaultHostsFile=/lists/a.json"),
                           QStringLiteral("AutoUpdateComputerList=0"), QStringLiteral("IntervalUpdateComputerList=0"),
                           QStringLiteral("SortOnlineFirst=0")}));
    TComputerListOptions loaded;
    loaded.LoadFromStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(loaded, options);
}

TEST_F(ComputerListSettings, CaptionStyleOutsideTheEnumerationKeepsTheDefault)
{
    TIniSettingsStorage storage(&FIni);
    // The valid numbers end at 3, so 4 is the first one above the range and -1 lies just below it.
    // Such a value must not be cast to the enumeration.
    for (const char* stored : {"4", "-1", "1000"})
    {
        FIni.WriteString(QStringLiteral("Defaults"), QStringLiteral("ComputerCaptionStyle"),
                         QString::fromLatin1(stored));
        TComputerListOptions options;
        options.LoadFromStorage(storage, QStringLiteral("Defaults"));
        EXPECT_EQ(options.CaptionStyle, TCaptionStyle::csNameDescription) << stored;
    }
    // A valid number must still get through, which shows that the range check does not simply
    // refuse everything.
    FIni.WriteString(QStringLiteral("Defaults"), QStringLiteral("ComputerCaptionStyle"), QStringLiteral("1"));
    TComputerListOptions options;
    options.LoadFromStorage(storage, QStringLiteral("Defaults"));
    EXPECT_EQ(options.CaptionStyle, TCaptionStyle::csDescriptionName);
}

TEST_F(ComputerListSettings, FreshDataFolderGetsDefaultJson)
{
    const QString path = LoadedDefaultFile();
    EXPECT_EQ(path, AppDataDir + QStringLiteral("default.json"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ComputerListSettings, LegacyZqfWinsOnlyWhenAlone)
{
    Touch(AppDataDir + QStringLiteral("default.zqf"));
    EXPECT_EQ(LoadedDefaultFile(), AppDataDir + QStringLiteral("default.zqf"));
    // Finding the old file must also keep the load from creating a new default.json beside it,
    // since that file would win on the next load.
    EXPECT_FALSE(QFile::exists(AppDataDir + QStringLiteral("default.json")));

    Touch(AppDataDir + QStringLiteral("default.json"));
    EXPECT_EQ(LoadedDefaultFile(), AppDataDir + QStringLiteral("default.json"));
}

TEST_F(ComputerListSettings, ExistingStoredFileStaysEvenOutsideTheDataFolder)
{
    const QString elsewhere = FTemp.path() + QStringLiteral("/lists/servers.json");
    QDir().mkpath(FTemp.path() + QStringLiteral("/lists"));
    Touch(elsewhere);
    FIni.WriteString(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile"), elsewhere);
    EXPECT_EQ(LoadedDefaultFile(), elsewhere);

    // The stored path now names a file that does not exist. The manager must fall back to the data
    // folder and not hold on to the valid path from the load before.
    FIni.WriteString(QStringLiteral("Defaults"), QStringLiteral("DefaultHostsFile"),
                     elsewhere + QStringLiteral(".gone"));
    EXPECT_EQ(LoadedDefaultFile(), AppDataDir + QStringLiteral("default.json"));
}

TEST_F(ComputerListSettings, OnlyApplyAnnouncesChanges)
{
    QList<TComputerListOptions> announced;
    ComputerListManager().OnOptionsChanged = [&](const TComputerListOptions& o) { announced.append(o); };

    // Both setters change the manager at once, as the getters below confirm, but stay silent. Code
    // that waits for the event does not learn of such changes.
    StoreDefaultHostsFile(QStringLiteral("/lists/b.json"));
    ComputerListManager().SetCaptionStyle(TCaptionStyle::csName);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(DefaultHostsFilePath(), QStringLiteral("/lists/b.json"));
    EXPECT_EQ(GetComputerCaptionStyle(), TCaptionStyle::csName);

    // Works on a copy, so the edits reach the manager only through ApplyOptions, which raises a
    // single event for both changes.
    TComputerListOptions options = ComputerListManager().GetOptions();
    options.AutoUpdateInterval = 0; // stored unchanged: the manager does not validate
    options.SortOnlineFirst = false;
    ComputerListManager().ApplyOptions(options);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0], options);
    EXPECT_EQ(ComputerListManager().GetOptions().AutoUpdateInterval, 0u);
}

// The caption is worked out on each call from the manager's current style. The same computer
// therefore reads "srv1 (Mail)", then "Mail (srv1)", then "Mail" without being changed itself.
TEST_F(ComputerListSettings, ItemCaptionsFollowTheCurrentStyle)
{
    TComputerObject computer(QStringLiteral("srv1"), QStringLiteral("Mail"));
    EXPECT_EQ(computer.Caption(), QStringLiteral("srv1 (Mail)"));
    ComputerListManager().SetCaptionStyle(TCaptionStyle::csDescriptionName);
    EXPECT_EQ(computer.Caption(), QStringLiteral("Mail (srv1)"));
    ComputerListManager().SetCaptionStyle(TCaptionStyle::csDescription);
    EXPECT_EQ(computer.Caption(), QStringLiteral("Mail"));
}
} // namespace
