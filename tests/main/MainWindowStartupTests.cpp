// The main window over bad files at start: the program keeps running, the files stay as they were and the
// user is told which file failed and why.
#include <gtest/gtest.h>

#include "ComputerList.Manager.h"
#include "ComputerList/ComputerList.GatedSerializer.h"
#include "Logging.Logger.h"
#include "MainWindowTestSupport.h"
#include "ProgressBar.Manager.h"
#include "Settings.IniFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace MainWindowTestsUnit;

namespace
{
QByteArray NestedGroups(int depth)
{
    QByteArray json = "{\"items\":[";
    for (int i = 0; i < depth; ++i)
        json += "{\"type\":\"group\",\"name\":\"g\",\"items\":[";
    json += "{\"type\":\"computer\",\"name\":\"deep\"}";
    for (int i = 0; i < depth; ++i)
        json += "]}";
    return json + "]}";
}

QByteArray RandomBytes(uint32_t seed, int size)
{
    QByteArray bytes(size, '\0');
    uint32_t state = seed;
    for (char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

struct TBadList
{
    const char* FileName;
    QByteArray Content;
};
} // namespace

class MainWindowBadDefaultList : public MainWindow
{
protected:
    // The default list setting points at fileName in the data folder, which holds content.
    QString PlaceDefaultList(const TBadList& list)
    {
        const QString folder = FTemp.path() + QStringLiteral("/user/Velmora/Korvane/");
        QString path = folder + QString::fromLatin1(list.FileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(list.Content);
        file.close();
        QFile options(folder + QStringLiteral("options.ini"));
        EXPECT_TRUE(options.open(QIODevice::WriteOnly | QIODevice::Truncate));
        options.write("[Defaults]\r\nDontShowAskWizardIfEmpty=0\r\nDefaultHostsFile=" + path.toUtf8() + "\r\n");
        return path;
    }
};

// Before, each of these ended in an error box and the program's exit, and the box did not name the file.
TEST_F(MainWindowBadDefaultList, StartsEmptyKeepsTheFileAndSaysWhichFileFailed)
{
    const TBadList lists[] = {
        {"random.json", RandomBytes(31, 4096)},
        {"truncated.json", QByteArray("{ \"items\": [ { \"type\": \"computer\", \"name\": \"srv")},
        {"deep.json", NestedGroups(300)},
        {"dtd.xml", QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY e \"x\">]>\n<computerlist/>\n")},
        {"junk.zqf", RandomBytes(7, 512)},
        {"no-extension", QByteArray("srv1\r\nsrv2\r\n")},
    };
    for (const TBadList& list : lists)
    {
        SCOPED_TRACE(list.FileName);
        const QString path = PlaceDefaultList(list);
        TestSupport::TScriptedPrompts prompts;
        prompts.Answer(mrOk);
        ASSERT_NO_THROW(Open());
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 1; }, 30000));
        const TPromptRequest& shown = prompts.Requests()[0];
        EXPECT_EQ(shown.Kind, TMessageKind::mkWarning);
        EXPECT_TRUE(shown.Text.contains(QDir::toNativeSeparators(path))) << shown.Text.toStdString();
        EXPECT_FALSE(Window->ComputerListController()->HasItems());
        // No wizard offer either: the list is not empty, it is unreadable.
        QTest::qWait(200);
        EXPECT_EQ(prompts.Requests().size(), 1);
        Window->CloseUnattended();
        Window.reset();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), list.Content) << "the bad file stays untouched";
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
    }
}

// A first start gives the cell bars the program's default, the modern look in one colour (rounded, 80
// percent opaque), and the first save writes it into the new data folder's "options.ini".
TEST_F(MainWindow, FirstStartDefaultsTheCellBarsToModern)
{
    Open();
    TProgressBarOptions expected;
    expected.Style = TCellBarStyle::cbsModern;
    expected.Colored = false;
    expected.Rounded = true;
    expected.Opacity = 80;
    EXPECT_EQ(ProgressBarManagerInstance().GetOptions(), expected);
    TProgressBarOptions defaulted;
    defaulted.Style = TCellBarStyle::cbsClassic;
    defaulted.SetDefaults();
    EXPECT_EQ(defaulted, expected);
    Window->CloseUnattended();
    Window.reset();
    SaveOptions();
    TIniSettingsStorage stored(AppDataDir + QStringLiteral("options.ini"));
    const QString& section = TProgressBarManager::Section;
    EXPECT_EQ(stored.ReadInteger(section, QStringLiteral("Style"), -1), int(TCellBarStyle::cbsModern));
    EXPECT_FALSE(stored.ReadBool(section, QStringLiteral("Colored"), true));
    EXPECT_TRUE(stored.ReadBool(section, QStringLiteral("Rounded"), false));
    EXPECT_EQ(stored.ReadInteger(section, QStringLiteral("Opacity"), -1), 80);
}

// An installation whose data folder is read-only starts, and says at once that changes are not saved.
TEST_F(MainWindow, ReadOnlyDataFolderIsToldAtStart)
{
    const QString folder = FTemp.path() + QStringLiteral("/user/Velmora/Korvane");
    {
        // A first run makes the folder's files.
        Open();
        Window->CloseUnattended();
        Window.reset();
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
    }
    TestSupport::TReadOnlyFolder readOnly(folder);
    if (!readOnly.Active())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    ASSERT_NO_THROW(Open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 1; }, 30000));
    const QString text = prompts.Requests()[0].Text;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("not saved"))) << text.toStdString();
    // Told once, with all that is lost: the stores that cannot open there add no words of the database's own.
    EXPECT_FALSE(text.contains(QStringLiteral("unable to open database file"))) << text.toStdString();
    Window->CloseUnattended();
    EXPECT_NO_THROW(Window.reset());
}

// What went wrong before the window was up is shown once it is: a record logged before any log writer
// existed (as the farm file's), a settings file that is not UTF-8, a database that is not one. (Before,
// the first was dropped and the others were only in the log: defaults and no presets, without a word.)
TEST_F(MainWindow, ProblemsOfTheStartAreShownOnceTheWindowIsUp)
{
    const QString folder = FTemp.path() + QStringLiteral("/user/Velmora/Korvane/");
    {
        QFile options(folder + QStringLiteral("options.ini"));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly | QIODevice::Truncate));
        options.write("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\nName=Fran\xE7ois\r\n");
        QFile database(folder + QStringLiteral("database.sqlite"));
        ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
        database.write(QByteArray(4096, 'x'));
    }
    // The program's logger, with no writer yet (as before its options are loaded).
    InitializeLogging();
    auto endLogging = qScopeGuard([] { FinalizeLogging(); });
    LogWarning(QStringLiteral("Platform"),
               QStringLiteral("Couldn't load the farm file farm.json: bad. Using the demo farm."));
    // A server that does not answer is told on its row and in the status bar, not in the box.
    LogError(QStringLiteral("WTSDataUpdate"), QStringLiteral("Couldn't retrieve data from server nosuch-host"));
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    prompts.Answer(mrNo); // the settings are the defaults, which offer the wizard for the empty list
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 2; }, 30000));
    const QString text = prompts.Requests()[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("Couldn't load the farm file farm.json"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder + QStringLiteral("options.ini")) +
                              QStringLiteral("\" could not be read")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("database"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("nosuch-host"))) << text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            const QList<QLabel*> panels = Window->statusBar()->findChildren<QLabel*>();
            return std::any_of(panels.begin(), panels.end(),
                               [](const QLabel* panel)
                               { return panel->text().contains(QStringLiteral("Some servers don't answer")); });
        },
        5000));
    QTest::qWait(200);
    EXPECT_EQ(prompts.Requests().size(), 2) << "told once";
    Window->CloseUnattended();
    Window.reset();
}

namespace
{
// The data folder's "options.ini" opens the list file at start and asks nothing of an empty list.
QString PlaceListOpenedAtStart(const QString& dataHome, const QString& fileName, const QByteArray& content)
{
    const QString folder = dataHome + QStringLiteral("/Velmora/Korvane/");
    QString path = folder + fileName;
    QFile list(path);
    EXPECT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(content);
    QFile options(folder + QStringLiteral("options.ini"));
    EXPECT_TRUE(options.open(QIODevice::WriteOnly | QIODevice::Truncate));
    options.write("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\nDefaultHostsFile=" + path.toUtf8() + "\r\n");
    return path;
}
} // namespace

// The list opened at start is read behind the window: the window answers meanwhile, and what needs the list
// (the computers of the command line, the first refresh) waits for it. (Before, a large list held the start
// for minutes.)
TEST_F(MainWindow, TheListOpenedAtStartIsReadBehindTheWindow)
{
    ComputerListGatedSerializer::TGatedFormat gated;
    PlaceListOpenedAtStart(FTemp.path() + QStringLiteral("/user"), QStringLiteral("list.gated"), "x");
    Open({QStringLiteral("-s"), QStringLiteral("added")}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasEntered(); }, 10000));
    TComputerListController* list = Window->ComputerListController();
    EXPECT_TRUE(list->IsLoading());
    bool answered = false;
    QTimer::singleShot(0, Window.get(), [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000)) << "the window answers";
    EXPECT_FALSE(list->HasItems()) << "the command line's computers wait for the list";

    gated.Gate->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->IsLoading(); }, 10000));
    EXPECT_EQ(CheckedComputers(), QStringList{QStringLiteral("added")});
    EXPECT_NE(list->FindComputerByName(QStringLiteral("gated"), nullptr, false, true), nullptr);
}

// A quit signal while the list opened at start is read ends the program at once: the read is cancelled and
// waited for, and nothing is written over the list file. (Before, a quit signal went unanswered for as long
// as the read took.)
TEST_F(MainWindow, AQuitWhileTheListOpenedAtStartIsReadWritesNothing)
{
    ComputerListGatedSerializer::TGatedFormat gated;
    gated.Gate->Linger = std::chrono::milliseconds(300); // a read slow to stop is waited for all the same
    const QString path =
        PlaceListOpenedAtStart(FTemp.path() + QStringLiteral("/user"), QStringLiteral("list.gated"), "x");
    Open({QStringLiteral("-s"), QStringLiteral("added")}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasEntered(); }, 10000));
    Window->CloseUnattended();
    Window.reset();
    EXPECT_TRUE(gated.Gate->HasSeenCancel()) << "the read ended with the window";
    QFile list(path);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("x"));
}

// A text list opened at start with damaged lines opens without them, and the start says how many and where.
TEST_F(MainWindow, DamagedLinesOfTheListOpenedAtStartAreToldAtStart)
{
    const QString path = PlaceListOpenedAtStart(FTemp.path() + QStringLiteral("/user"), QStringLiteral("list.txt"),
                                                QByteArray("srv-a\r\n") + QByteArray(8, '\0') + "\r\nsrv-b\r\n");
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 1; }, 10000));
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkWarning);
    EXPECT_TRUE(prompts.Requests()[0].Text.contains(QStringLiteral("Line 2 of \"") + QDir::toNativeSeparators(path)))
        << prompts.Requests()[0].Text.toStdString();
    EXPECT_EQ(Window->ComputerListController()->GetComputerCount(), 2);
    Window->CloseUnattended();
    Window.reset();
}
