// The summary-card bands of the main window on the demo farm: each list's five default cards with their
// accents, the cards menu that toggles cards and sizes, and screenshots of the three bands.
#include "MainWindowFarmSupport.h"

#include "Common.DateTime.h"
#include "Common.Graphics.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "DialogPreferences.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Shell.CardBands.h"
#include "Tree.ListTree.h"
#include "WTS.Columns.h"
#include "WTS.KPI.Options.Frame.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Servers.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace MainWindowTestsUnit;
using namespace platform::sim;

namespace MainWindowCardsTestsUnit
{
class MainWindowCards : public MainWindowOnTheDemoFarm
{
protected:
    void OpenOnTheDemoFarm() { MainWindowOnTheDemoFarm::OpenOnTheDemoFarm(1280); }
};

QStringList Titles(const TGraphKPIStrip* strip)
{
    QStringList titles;
    for (int i = 0; i < strip->CardCount(); ++i)
        titles << strip->Card(i)->Snapshot().Title;
    return titles;
}
} // namespace MainWindowCardsTestsUnit

using namespace MainWindowCardsTestsUnit;

TEST_F(MainWindowCards, EachListShowsItsDefaultCards)
{
    OpenOnTheDemoFarm();
    TSectionCardBands* bands = Window->CardBands();
    const QStringList expected[] = {
        {"Active sessions", "Servers online", "Average CPU", "Average memory", "Least free disk"},
        {"Active sessions", "Disconnected sessions", "Longest idle", "Poor connections", "Busiest session CPU"},
        {"Processes", "Total process memory", "Heaviest process CPU", "Heaviest process memory",
         "Most handles in a process"},
    };
    const char* sections[] = {"actSectionServers", "actSectionUsers", "actSectionProcesses"};
    QSet<QRgb> accents;
    for (int i = 0; i < 3; ++i)
    {
        Action(sections[i])->trigger();
        QCoreApplication::processEvents();
        const TGraphKPIStrip* strip = bands->Strip(i);
        EXPECT_TRUE(Window->KPIBand(i).Panel->isVisible()) << i;
        EXPECT_EQ(Titles(strip), expected[i]);
        for (int c = 0; c < strip->CardCount(); ++c)
        {
            const TGraphKPICardSnapshot& snapshot = strip->Card(c)->Snapshot();
            EXPECT_NE(snapshot.ValueText, "-") << snapshot.Title.toStdString();
            accents << snapshot.AccentColor;
        }
        EXPECT_GE(strip->Card(0)->height(), 100) << "large cards by default";
    }
    EXPECT_TRUE(accents.contains(StatusGoodColor().rgba()));
    // The cards button of each bar opens the band's menu.
    for (int i = 0; i < 3; ++i)
    {
        QToolButton* button = Window->Section(TShellSection(i)).Bar->Button("tbCards");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->menu(), bands->Popup(i));
    }
    EXPECT_NE(Window->menuBar()->findChild<QMenu*>(QStringLiteral("mnSummaryCards")), nullptr);
}

TEST_F(MainWindowCards, TheCardsMenuTogglesCardsSizeAndBand)
{
    OpenOnTheDemoFarm();
    TSectionCardBands* bands = Window->CardBands();
    TSectionCardsMenu* menu = bands->CardsMenu(0);
    const QList<QAction*> cards = menu->CardsList()->actions();
    ASSERT_EQ(cards.size(), KPICardsInScope(TWTSKPIScope::ksServers).size()) << "one item per card the list offers";
    ASSERT_EQ(cards[6]->text(), "Average CPU");
    EXPECT_TRUE(cards[6]->isChecked());
    cards[6]->trigger();
    EXPECT_FALSE(KPIOptionsManagerInstance().GetOptions().Strip(TWTSKPIScope::ksServers).IsCardVisible("CPU"));
    EXPECT_FALSE(Titles(bands->Strip(0)).contains("Average CPU"));
    EXPECT_FALSE(menu->CardsList()->actions()[6]->isChecked());

    menu->SizeList()->actions()[0]->trigger(); // small
    EXPECT_EQ(KPIOptionsManagerInstance().GetOptions().Strip(TWTSKPIScope::ksServers).CardHeight, 36);
    QCoreApplication::processEvents();
    EXPECT_LT(bands->Strip(0)->Card(0)->height(), 60);

    menu->BandItem()->trigger();
    EXPECT_FALSE(Window->KPIBand(0).Panel->isVisible());
    menu->SizeList()->actions()[2]->trigger(); // a size shows the band again
    EXPECT_TRUE(Window->KPIBand(0).Panel->isVisible());

    menu->ResetItem()->trigger();
    EXPECT_TRUE(KPIOptionsManagerInstance().GetOptions().Strip(TWTSKPIScope::ksServers).IsCardVisible("CPU"));
    // Stored at once in the settings file.
    EXPECT_EQ(SettingsManager().Storage()->ReadInteger("KPIServers", "KPICardHeight", 0), 138);
}

// With KORVANE_SCREENSHOTS set to a folder: the three card bands in the light and the dark style.
TEST_F(MainWindowCards, ScreenshotsOfTheBands)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    OpenOnTheDemoFarm();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const char* sections[] = {"actSectionServers", "actSectionUsers", "actSectionProcesses"};
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        for (const char* section : sections)
        {
            Action(section)->trigger();
            QTest::qWait(50);
            Window->grab().save(QDir(folder).filePath(
                QStringLiteral("cards-%1-%2-x%3.png")
                    .arg(QString::fromLatin1(section).mid(10).toLower(), style.section(u' ', -1).toLower(), scale)));
        }
    }
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    TdlgPreferences preferences(Window.get());
    preferences.ShowPage(ppTerminalServices);
    auto* tabs = preferences.findChild<TWTSKPIOptionsFrame*>()->parentWidget();
    while (tabs && !qobject_cast<QTabWidget*>(tabs))
        tabs = tabs->parentWidget();
    ASSERT_NE(tabs, nullptr);
    auto* pages = qobject_cast<QTabWidget*>(tabs);
    pages->setCurrentIndex(pages->count() - 1);
    preferences.resize(900, 640);
    QTest::qWait(50);
    preferences.grab().save(QDir(folder).filePath(QStringLiteral("preferences-summary-cards-x%1.png").arg(scale)));
}

namespace MainWindowCardsTestsUnit
{
// The rows of a live list that show whole.
int WholeRows(const QTreeView* tree)
{
    const int row = tree->sizeHintForRow(0);
    return row > 0 ? tree->viewport()->height() / row : 0;
}

// A first start on a screen of the test's size, in English or German.
class FirstWindow : public MainWindowOnTheDemoFarm
{
protected:
    void TearDown() override
    {
        MainWindowOnTheDemoFarm::TearDown();
        SetPrimaryScreenSize(std::nullopt);
        TLangChanger::Instance().SetLangFile(QString());
    }

    // The processes list shows CPU and memory whole, with Session ID shown: beside the details pane, which is open
    // at first, or with that pane closed.
    void ExpectCpuAndMemoryInView(bool besideThePane)
    {
        auto* dock = Window->findChild<QWidget*>(QStringLiteral("pnlInspector"));
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(dock->isVisible()) << "the details pane is open at first";
        if (!besideThePane)
        {
            Action("actToggleInspector")->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dock->isVisible(); }, 10000));
        }
        TListTree* tree = Window->SectionTree(TShellSection::shProcesses);
        QHeaderView* header = tree->header();
        EXPECT_FALSE(header->isSectionHidden(pcSessionId)) << "Session ID is shown at first";
        const auto columnEnd = [&](int column)
        { return header->sectionViewportPosition(column) + header->sectionSize(column); };
        // The page, the pane and the list's columns settle over a few turns of the event loop (more of them on a
        // slow machine or under the sanitizers); the checks below tell what it did not reach.
        (void)QTest::qWaitFor(
            [&] {
                return columnEnd(pcCPUUsage) <= tree->viewport()->width() &&
                       columnEnd(pcMemoryUsage) <= tree->viewport()->width();
            },
            10000);
        for (const int column : {int(pcCPUUsage), int(pcMemoryUsage)})
        {
            ASSERT_FALSE(header->isSectionHidden(column)) << column;
            EXPECT_LE(columnEnd(column), tree->viewport()->width())
                << header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        }
    }
};
} // namespace MainWindowCardsTestsUnit

// A first window takes two thirds of each side of the screen, centred, and each live list keeps eight rows whole
// under its cards and its chart, in German too, where longer texts leave the cards less width.
TEST_F(FirstWindow, GivesEachListEightRowsOnCommonScreens)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1600, 1000)})
    {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        SetPrimaryScreenSize(screen);
        TLangChanger::Instance().SetLangFile(QString());
        SetWizardOffer(false); // a first start each time: no stored window, language or layout

        Open({QStringLiteral("-s"), QStringLiteral("LON-RDSH01,LON-RDSH02,LON-RDSH03,MUC-RDSH01,MUC-RDSH02,"
                                                   "NYC-RDSH01,NYC-RDSH02,NYC-RDSH03")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Arrived(8); }, 20000));
        const QSize first(screen.width() / 3 * 2, screen.height() / 3 * 2);
        EXPECT_EQ(Window->geometry(),
                  QRect(QPoint((screen.width() - first.width()) / 2, (screen.height() - first.height()) / 2), first));
        for (const bool german : {false, true})
        {
            if (german)
            {
                LanguageManager().ApplyOptions({QStringLiteral("German"), {}});
                ASSERT_EQ(TLangChanger::T(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
            }
            const std::pair<const char*, TShellSection> sections[] = {
                {"actSectionServers", TShellSection::shServers},
                {"actSectionUsers", TShellSection::shUsers},
                {"actSectionProcesses", TShellSection::shProcesses}};
            for (const auto& [action, section] : sections)
            {
                Action(action)->trigger();
                QCoreApplication::processEvents();
                EXPECT_GE(WholeRows(Window->SectionTree(section)), 8) << action << (german ? " in German" : "");
            }
            if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
            {
                Action("actSectionServers")->trigger();
                QCoreApplication::processEvents();
                Window->grab().save(QDir(folder).filePath(QStringLiteral("first-window-%1x%2-%3.png")
                                                              .arg(screen.width())
                                                              .arg(screen.height())
                                                              .arg(german ? "de" : "en")));
            }
        }
        Window.reset();
    }
}

// The processes list's first fit reaches CPU and memory with every first-run column shown: in a first window of
// 1920 x 1080 beside the open details pane, in one of 1280 x 720 (on a 1920 x 1080 screen) once that pane is
// closed. Long process names among the rows the first fit measures elide rather than push the numbers aside.
TEST_F(FirstWindow, ProcessesShowCpuAndMemoryBesideTheDetailsPane)
{
    const QString servers = QStringLiteral("LON-RDSH01,LON-RDSH02,LON-RDSH03,MUC-RDSH01,MUC-RDSH02,NYC-RDSH01,"
                                           "NYC-RDSH02,NYC-RDSH03");
    for (const QString& server : servers.split(u','))
        FFarm->EditServer(server.toStdU16String(),
                          [](platform::sim::SimServer& farmServer)
                          {
                              for (uint32_t i = 0; i < 40; ++i)
                              {
                                  platform::sim::SimProcess process;
                                  process.ProcessId = 90000 + 4 * i;
                                  process.ImageName = u"a-line-of-business-agent-with-a-long-image-name.exe";
                                  process.Essential = true;
                                  farmServer.Processes[process.ProcessId] = process;
                              }
                          });
    for (const QSize screen : {QSize(2880, 1620), QSize(1920, 1080)}) // the pane closed last
    {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        SetPrimaryScreenSize(screen);
        SetWizardOffer(false); // a first start each time: no stored window or layout
        Open({QStringLiteral("-s"), servers});
        ASSERT_EQ(Window->size(), QSize(screen.width() / 3 * 2, screen.height() / 3 * 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Arrived(8); }, 20000));
        Action("actSectionProcesses")->trigger();
        QCoreApplication::processEvents();
        ExpectCpuAndMemoryInView(Window->width() >= 1920);
        if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
            Window->grab().save(QDir(folder).filePath(
                QStringLiteral("first-window-processes-%1x%2.png").arg(Window->width()).arg(Window->height())));
        Window.reset();
    }
}
