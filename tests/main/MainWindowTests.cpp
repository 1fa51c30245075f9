#include <gtest/gtest.h>

#include "Appearance.System.h"
#include "Common.CommandLine.h"
#include "Common.Defaults.h"
#include "Common.Features.h"
#include "Common.Forms.Stored.h"
#include "Common.Graphics.h"
#include "Common.Notice.h"
#include "Common.OptionsManager.h"
#include "Common.ProgramOptions.h"
#include "Common.Prompts.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Settings.h"
#include "FluentSidebar.h"
#include "General.Manager.h"
#include "Graph.Options.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Types.h"
#include "Logging.Viewer.Frame.h"
#include "MainForm.h"
#include "MainWindowTestSupport.h"
#include "Platform.Provider.h"
#include "Platform.Shell.h"
#include "SVGIconImageCollection.h" // FluentSidebar.h needs the whole class for its tinted lists
#include "Settings.Manager.h"
#include "Shell.CommandBar.h"
#include "Shell.LiveActions.h"
#include "Shell.Manager.h"
#include "TestSupport.h"
#include "TextRecorder.h"
#include "Tree.ListTree.h"

#include <QLabel>
#include <QToolButton>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace MainWindowTestsUnit;

TEST_F(MainWindow, OpensWithTheRailTheComputerListAndTheLastSection)
{
    Open();
    TFluentSidebar* rail = Window->Sidebar();
    QStringList captions;
    for (int i = 0; i < rail->Items().Count(); ++i)
        captions << rail->Items()[i]->Caption();
    EXPECT_EQ(captions, (QStringList{"Servers", "User sessions", "Processes", "Application log", "Command palette",
                                     "Check for updates", "Preferences"}));
    EXPECT_EQ(rail->FindItemByTag(10)->Action(), Action("actCheckForUpdates"));
    EXPECT_EQ(rail->SelectedItem()->Tag(), 0);
    EXPECT_EQ(Window->ActiveCard(), Window->Section(TShellSection::shServers).Card);
    EXPECT_TRUE(Window->findChild<QWidget*>(QStringLiteral("pnlLeft"))->isVisible());
    EXPECT_NE(Window->findChild<QWidget*>(QStringLiteral("vstComputerList")), nullptr);
    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        SaveScreenshots(folder);

    // The log section: the computer-list pane goes, its toggle keeps its check but is disabled.
    QTest::mouseClick(rail, Qt::LeftButton, {}, rail->ItemBand(3)->center());
    EXPECT_EQ(Window->ActiveCard(), Window->Section(TShellSection::shLog).Card);
    EXPECT_FALSE(Window->findChild<QWidget*>(QStringLiteral("pnlLeft"))->isVisible());
    EXPECT_FALSE(Action("actToggleComputerList")->isEnabled());
    EXPECT_TRUE(Action("actToggleComputerList")->isChecked());
    EXPECT_EQ(ShellManager().LastSection(), TShellSection::shLog);
    // Only the shown section's bar is visible; the log bar carries the log commands.
    EXPECT_TRUE(Window->Section(TShellSection::shLog).Bar->isVisible());
    EXPECT_FALSE(Window->Section(TShellSection::shServers).Bar->isVisible());
    EXPECT_EQ(Window->Section(TShellSection::shLog).Bar->Button("tbClear")->defaultAction(), Action("actClearAppLog"));
    Action("actSectionUsers")->trigger();
    EXPECT_TRUE(Window->findChild<QWidget*>(QStringLiteral("pnlLeft"))->isVisible());
    EXPECT_EQ(rail->SelectedItem()->Tag(), 1);
}

TEST_F(MainWindow, SectionTogglesFollowTheShellOptions)
{
    Open();
    Action("actSectionProcesses")->trigger();
    // Hiding the shown section switches to the first visible one.
    QAction* processes = Action("actToggleProcessesSection");
    processes->trigger();
    EXPECT_FALSE(ShellManager().IsSectionVisible(TShellSection::shProcesses));
    EXPECT_EQ(Window->ActiveCard(), Window->Section(TShellSection::shServers).Card);
    EXPECT_FALSE(Window->Sidebar()->FindItemByTag(2)->Visible());
    EXPECT_FALSE(Window->Section(TShellSection::shProcesses).TopMenu->menuAction()->isVisible());

    Action("actToggleUsersSection")->trigger();
    Window->UpdateActions();
    EXPECT_FALSE(Action("actToggleServersSection")->isEnabled()) << "the last live section cannot be hidden";
    EXPECT_TRUE(Action("actToggleLogSection")->isEnabled());

    // The rail's own toggle stores the compact form; the bars name the section while the rail cannot.
    EXPECT_FALSE(Window->Section(TShellSection::shServers).Bar->TitleLabel()->isVisible());
    Window->Sidebar()->Toggle();
    EXPECT_EQ(ShellManager().RailMode(), TShellRailMode::srmCompact);
    EXPECT_TRUE(Window->Section(TShellSection::shServers).Bar->TitleLabel()->isVisible());
    Window->UpdateActions();
    EXPECT_FALSE(Action("actToggleRailMode")->isChecked());
}

TEST_F(MainWindow, CommandLineAddsAndChecksComputers)
{
    struct TCase
    {
        QStringList Arguments;
        QStringList Checked;
    };
    const TCase cases[] = {
        {{QStringLiteral("/S"), QStringLiteral("a,b")}, {"a", "b"}},
        {{QStringLiteral("-s"), QStringLiteral("c d")}, {"c", "d"}},
        {{QStringLiteral("-s")}, {}},
    };
    for (const TCase& c : cases)
    {
        Open(c.Arguments);
        EXPECT_EQ(CheckedComputers(), c.Checked) << c.Arguments.join(u' ').toStdString();
        Window.reset();
    }

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    Open({QStringLiteral("/h"), QStringLiteral("-s"), QStringLiteral("x")});
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_TRUE(prompts.Requests()[0].Text.startsWith(QStringLiteral("Usage:\r\n")));
    EXPECT_TRUE(CheckedComputers().isEmpty()) << "the usage box ignores -s";
}

TEST_F(MainWindow, ClosingAnUnsavedListAsksOnlyTheSaveQuestion)
{
    Open({QStringLiteral("-s"), QStringLiteral("a")});
    TGeneralOptions options = GeneralManager().GetOptions();
    options.ConfirmOnExit = true;
    GeneralManager().ApplyOptions(options);
    ASSERT_TRUE(Window->ComputerListController()->Modified());

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrCancel);
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Window->isVisible());
    ASSERT_EQ(prompts.Requests().size(), 1);

    prompts.Answer(mrNo);
    EXPECT_TRUE(Window->close()) << "No to saving closes without the exit question";
    EXPECT_EQ(prompts.Requests().size(), 2);
}

// A signal from the session or the terminal closes the window without any question, changed list or not,
// and the list is saved to the list the program opens at start (before, it was dropped).
TEST_F(MainWindow, AnUnattendedCloseAsksNothingAndSavesTheList)
{
    Open({QStringLiteral("-s"), QStringLiteral("a")});
    ASSERT_TRUE(Window->ComputerListController()->Modified());
    const QString listFile = DefaultHostsFilePath();
    ASSERT_FALSE(listFile.isEmpty());
    {
        TestSupport::TScriptedPrompts prompts; // any question fails the test
        Window->CloseUnattended();
        EXPECT_FALSE(Window->isVisible());
    }
    Window.reset();
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"a\"")) << listFile.toStdString();

    // The next start finds the computer.
    Open();
    EXPECT_EQ(Window->ComputerListController()->ComputerList()->ChildCount(), 1);
    EXPECT_FALSE(Window->ComputerListController()->Modified());
}

// "Yes" to the save question writes the list the program opened at start (at a first start, its empty
// default file) instead of opening Save As with a made-up name.
TEST_F(MainWindow, YesToTheSaveQuestionWritesTheListOpenedAtStart)
{
    Open({QStringLiteral("-s"), QStringLiteral("b")});
    const QString listFile = DefaultHostsFilePath();
    ASSERT_TRUE(QFileInfo(listFile).isFile());
    ASSERT_EQ(QFileInfo(listFile).size(), 0) << "a first start's list file is empty";
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    EXPECT_TRUE(Window->close());
    ASSERT_EQ(prompts.Requests().size(), 1) << "no Save As dialog";
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptMessage);
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"b\""));
}

// A command that fails is shown and ends at its action: nothing unwinds through Qt into the caller of the
// action (before, the error of a list that did not load escaped from the action's trigger).
TEST_F(MainWindow, AFailingCommandIsShownWithoutLeavingItsAction)
{
    Open();
    const QString broken = FTemp.filePath(QStringLiteral("broken.json"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{broken};
    prompts.Answer(chosen);
    prompts.Answer(mrOk);
    EXPECT_NO_THROW(Action("actComputerListOpen")->trigger());
    // The list is read on a worker; its failure is shown when the read ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 2; }, 10000));
    EXPECT_EQ(prompts.Requests()[1].Kind, TMessageKind::mkError);
    EXPECT_TRUE(prompts.Requests()[1].Text.startsWith(QStringLiteral("Error loading file")))
        << prompts.Requests()[1].Text.toStdString();
}

TEST_F(MainWindow, ComputerListPaneOpensAtItsStoredWidth)
{
    // The window saves its layout when it goes; the stored width is changed after that.
    Open();
    Window.reset();
    TGeneralOptions options = GeneralManager().GetOptions();
    options.ComputerListWidth = 260;
    GeneralManager().ApplyOptions(options);
    GeneralManager().Persist();

    // The stored width holds whatever size the window had while it was being built.
    Open();
    Window->resize(1100, 700);
    QCoreApplication::processEvents();
    auto* pane = Window->findChild<QWidget*>(QStringLiteral("pnlLeft"));
    EXPECT_EQ(pane->width(), 260);
    Window->resize(1300, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->width(), 260) << "a wider window widens the sections, not the pane";
}

TEST_F(MainWindow, DraggedPaneWidthIsSavedOnceAfterTheLastMove)
{
    Open();
    Window->resize(1100, 700);
    QCoreApplication::processEvents();
    auto* splitter = Window->findChild<QSplitter*>(QStringLiteral("SplitterV"));
    auto* timer = Window->findChild<QTimer*>(QStringLiteral("tmrLayoutSave"));
    QWidget* handle = splitter->handle(1);
    const auto drag = [&](int dx)
    {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)),
                         handle->mapToGlobal(QPointF(from + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    const int before = GeneralManager().GetOptions().ComputerListWidth;
    drag(30);
    drag(20);
    EXPECT_TRUE(timer->isActive()) << "each move restarts the quiet period";
    EXPECT_EQ(GeneralManager().GetOptions().ComputerListWidth, before) << "nothing saved while moving";
    const int width = Window->findChild<QWidget*>(QStringLiteral("pnlLeft"))->width();
    EXPECT_EQ(width, before + 50);
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(GeneralManager().GetOptions().ComputerListWidth, width);
    EXPECT_FALSE(timer->isActive());
}

// A chart pane dragged to a new height opens at that height at the next start, whatever share of the
// window it had while the window was being built.
TEST_F(MainWindow, ResizedChartPaneOpensAtItsHeightAgain)
{
    Open();
    Window->resize(1280, 1000);
    QCoreApplication::processEvents();
    QSplitter* splitter = Window->KPIBand(0).Splitter;
    QWidget* chart = Window->ChartPane(0).Panel;
    ASSERT_FALSE(chart->isHidden());
    const int index = splitter->indexOf(chart);
    QList<int> sizes = splitter->sizes();
    const int wanted = 180;
    sizes[0] += sizes[index] - wanted;
    sizes[index] = wanted;
    splitter->setSizes(sizes);
    emit splitter->splitterMoved(splitter->handle(index)->y(), index);
    ASSERT_EQ(chart->height(), wanted);
    Window.reset();
    EXPECT_EQ(GeneralManager().GetOptions().ServersGraphHeight, wanted);
    GeneralManager().Persist();

    Open();
    Window->resize(1280, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->ChartPane(0).Panel->height(), wanted);
    Window->resize(1280, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->ChartPane(0).Panel->height(), wanted) << "the list takes the change of the window";
}

// From the smallest window the layout allows upward, the quick-search box, its buttons and the status of
// every filter bar sit side by side.
TEST_F(MainWindow, FilterBarControlsNeverOverlap)
{
    Open();
    const QSize smallest = Window->minimumSizeHint().expandedTo(Window->minimumSize());
    for (const int width : {smallest.width(), smallest.width() + 50, 852, 1000, 1280})
    {
        Window->resize(std::max(width, smallest.width()), std::max(682, smallest.height()));
        for (const char* section : {"actSectionServers", "actSectionUsers", "actSectionProcesses"})
        {
            Action(section)->trigger();
            QCoreApplication::processEvents();
            for (QWidget* row : Window->findChildren<QWidget*>(QStringLiteral("fpQuickFilters")))
            {
                if (!row->isVisible())
                    continue;
                QList<QWidget*> shown;
                for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (child->isVisibleTo(row) && child->width() > 0)
                        shown << child;
                for (int i = 0; i < shown.size(); ++i)
                {
                    EXPECT_LE(shown[i]->geometry().right(), row->parentWidget()->width())
                        << shown[i]->objectName().toStdString() << " at width " << width;
                    for (int k = i + 1; k < shown.size(); ++k)
                        EXPECT_FALSE(shown[i]->geometry().intersects(shown[k]->geometry()))
                            << shown[i]->objectName().toStdString() << " overlaps "
                            << shown[k]->objectName().toStdString() << " at width " << width << " in " << section;
                }
            }
        }
    }
}

// A live switch to German from the Language menu translates the menu bar, every menu item and hint, the
// rail and the rest of the window at once: no text the window shows is still an English text the
// language file translates.
TEST_F(MainWindow, ALanguageSwitchTranslatesTheMenusAndTheRailAtOnce)
{
    Open();
    Action("miLanguageGerman")->trigger();
    ASSERT_EQ(TLangChanger::T(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    QStringList english;
    const auto check = [&](const QString& text, const QString& where)
    {
        if (!text.isEmpty() && TLangChanger::T(text) != text)
            english << where + QStringLiteral(": ") + text;
    };
    std::function<void(QMenu*)> walk = [&](QMenu* menu)
    {
        for (QAction* action : menu->actions())
        {
            check(action->text(), menu->objectName());
            check(action->toolTip(), menu->objectName() + QStringLiteral(" hint"));
            if (action->menu())
                walk(action->menu());
        }
    };
    for (QAction* top : Window->menuBar()->actions())
    {
        check(top->text(), QStringLiteral("menu bar"));
        if (top->menu())
            walk(top->menu());
    }
    TFluentSidebar* rail = Window->Sidebar();
    for (int i = 0; i < rail->Items().Count(); ++i)
        check(rail->Items().GetItem(i)->Caption(), QStringLiteral("rail"));
    // Every caption and hint the window shows, on each section.
    for (const char* section : {"actSectionServers", "actSectionUsers", "actSectionProcesses", "actSectionLog"})
    {
        Action(section)->trigger();
        QCoreApplication::processEvents();
        for (QWidget* widget : Window->findChildren<QWidget*>())
        {
            if (!widget->isVisible())
                continue;
            const QString where = QString::fromLatin1(section).mid(10) + u' ' + widget->objectName();
            check(widget->toolTip(), where + QStringLiteral(" hint"));
            if (const auto* button = qobject_cast<QAbstractButton*>(widget))
                check(button->text(), where);
            else if (const auto* label = qobject_cast<QLabel*>(widget))
                check(label->text(), where);
            else if (const auto* edit = qobject_cast<QLineEdit*>(widget))
                check(edit->placeholderText(), where);
            else if (const auto* tabs = qobject_cast<QTabBar*>(widget))
                for (int i = 0; i < tabs->count(); ++i)
                    check(tabs->tabText(i), where);
            else if (const auto* header = qobject_cast<QHeaderView*>(widget); header && header->model())
                for (int i = 0; i < header->model()->columnCount(); ++i)
                    check(header->model()->headerData(i, header->orientation()).toString(), where);
        }
    }
    english.removeDuplicates();
    EXPECT_TRUE(english.isEmpty()) << english.join(u'\n').toStdString();

    Action("miLanguageEnglish")->trigger();
    EXPECT_EQ(Window->findChild<QMenu*>(QStringLiteral("mnFile"))->title(), QStringLiteral("&File"));
}

// Shift+F10 and the menu key open a live list's context menu, as a right click does.
TEST_F(MainWindow, ShiftF10OpensTheContextMenuOfALiveList)
{
    Open();
    for (const TShellSection section : {TShellSection::shServers, TShellSection::shUsers})
    {
        Window->ShowSection(section);
        TListTree* tree = Window->SectionTree(section);
        QMenu* popup = Window->LiveActions()->Popup(section);
        for (const QKeyCombination key : {QKeyCombination(Qt::SHIFT, Qt::Key_F10), QKeyCombination(Qt::Key_Menu)})
        {
            tree->setFocus();
            QTest::keyClick(tree, key.key(), key.keyboardModifiers());
            EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 30000)) << int(section);
            popup->hide();
        }
    }
}

// An empty list at the first tick: the wizard is offered; No leaves the list empty and stores nothing.
// The computer list without any row shows how to begin, in these words, centred and in the muted text colour; a list
// with a computer shows no hint, not even when the filter box hides that computer.
TEST_F(MainWindow, AnEmptyComputerListShowsTheHintToAddAComputer)
{
    struct THint
    {
        int Pixels = 0;
        QRect Bounds;
        int Lightness = 255; // of the darkest hint pixel
    };
    // What differs from the list's background in its middle band, where no row of a short list reaches.
    const auto probe = [this]
    {
        auto* tree = Window->findChild<TListTree*>(QStringLiteral("vstComputerList"));
        const QImage shot = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb base = tree->palette().color(QPalette::Base).rgb();
        const int line = tree->fontMetrics().height();
        THint hint;
        for (int y = std::max(0, shot.height() / 2 - 3 * line);
             y < std::min(shot.height(), shot.height() / 2 + 3 * line); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QRgb pixel = shot.pixel(x, y); pixel != base)
                {
                    ++hint.Pixels;
                    hint.Bounds |= QRect(x, y, 1, 1);
                    hint.Lightness = std::min(hint.Lightness, QColor(pixel).lightness());
                }
        return std::pair(hint, shot.size());
    };
    // The words drawn in the list, its lines joined.
    const auto words = [this]
    {
        auto* tree = Window->findChild<TListTree*>(QStringLiteral("vstComputerList"));
        TestSupport::TTextRecorder recorder(tree->viewport()->size());
        tree->viewport()->render(&recorder);
        return recorder.Strings().join(u' ');
    };

    Open();
    Window->resize(1100, 700);
    QCoreApplication::processEvents();
    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        Window->grab().save(QDir(folder).filePath(QStringLiteral("main-window-empty-computer-list.png")));
    const auto [hint, size] = probe();
    ASSERT_GT(hint.Pixels, 30);
    EXPECT_LE(std::abs(hint.Bounds.center().x() - size.width() / 2), 4) << "centred across";
    EXPECT_LE(std::abs(hint.Bounds.center().y() - size.height() / 2), 4) << "centred down";
    const QColor text =
        Window->findChild<TListTree*>(QStringLiteral("vstComputerList"))->palette().color(QPalette::Text);
    EXPECT_GT(hint.Lightness, text.lightness() + 40) << "muted, not the rows' text colour";
    EXPECT_EQ(words(), QStringLiteral("Add a computer to start monitoring"));
    Window.reset();

    Open({QStringLiteral("-s"), QStringLiteral("srv1")});
    Window->resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(probe().first.Pixels, 0);
    Window->findChild<QLineEdit*>(QStringLiteral("edComputerFilter"))->setText(QStringLiteral("nothing like it"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(Window->findChild<TListTree*>(QStringLiteral("vstComputerList"))->model()->rowCount() > 0);
    EXPECT_EQ(probe().first.Pixels, 0) << "a filtered list is not an empty one";
}

TEST_F(MainWindow, AnEmptyListOffersTheWizardAtTheFirstTick)
{
    SetWizardOffer(true);
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrNo);
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Requests().size() == 1; }, 30000));
    EXPECT_EQ(prompts.Requests()[0].Text,
              QStringLiteral("The computer list is empty. Would you like to run the add computers wizard?"));
    EXPECT_TRUE(GeneralManager().GetOptions().ShowWizardIfEmpty);
    EXPECT_FALSE(Window->ComputerListController()->HasItems());
    Window.reset();

    // Switched off in the options: nothing is asked.
    TGeneralOptions options = GeneralManager().GetOptions();
    options.ShowWizardIfEmpty = false;
    GeneralManager().ApplyOptions(options);
    GeneralManager().Persist();
    Open();
    QTest::qWait(300);
    EXPECT_EQ(prompts.Requests().size(), 1);
}

TEST_F(MainWindow, ComputersMenuAndPopupCarryTheListCommands)
{
    Open({QStringLiteral("-s"), QStringLiteral("a")});
    const auto captions = [](const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    const QStringList head = {"Add computer...",
                              "Add multiple computers...",
                              "Add computers from...",
                              "Create new group...",
                              "-",
                              "Properties",
                              "Bulk operations...",
                              "-",
                              "Delete",
                              "Delete all",
                              "-",
                              "Check all",
                              "Uncheck all",
                              "Invert",
                              "-"};
    const QStringList menuTail = {"Expand all groups", "Collapse all groups", "-", "Update computers"};
    EXPECT_EQ(captions(Window->findChild<QMenu*>(QStringLiteral("mnComputers"))), head + menuTail);
    // The popup holds the user tools after the deleting commands.
    QStringList popup = head;
    popup.insert(popup.indexOf(QStringLiteral("Check all")), QStringLiteral("Tools"));
    popup.insert(popup.indexOf(QStringLiteral("Check all")), QStringLiteral("-"));
    EXPECT_EQ(captions(Window->findChild<QMenu*>(QStringLiteral("pmTreeComputerList"))),
              popup + QStringList(QStringLiteral("Update computers")));
    Window->UpdateActions();
    EXPECT_TRUE(Action("actBulkOperations")->isEnabled()) << "the list has a computer";
}

namespace MainWindowFeatureTestsUnit
{
bool MenuHolds(const QMenu* menu, const QAction* action)
{
    for (const QAction* item : menu->actions())
        if (item == action || (item->menu() && MenuHolds(item->menu(), action)))
            return true;
    return false;
}
} // namespace MainWindowFeatureTestsUnit

// Every command a feature offers is an action of the window in each menu, popup and command bar of its places, on
// the rail when placed there, and in the palette; the Help menu keeps its order with the features' items in it.
TEST_F(MainWindow, EveryFeatureCommandReachesItsMenusBarsAndThePalette)
{
    using MainWindowFeatureTestsUnit::MenuHolds;
    Open();
    // Where each place shows: the menus, popups and command-bar menus of those names.
    const QHash<QString, QStringList> holders = {
        {FeaturePlaces::ServerAdministration, {"Servers1", "pmvstServers", "pmAdministration"}},
        {FeaturePlaces::ServerTools, {"Servers1", "pmvstServers", "pmAdministration"}},
        {FeaturePlaces::SessionHistory, {"Users1", "pmvstWTSUsers", "pmHistory"}},
        {FeaturePlaces::ViewPalette, {"mnView"}},
        {FeaturePlaces::HelpOnline, {"mnHelp"}},
        {FeaturePlaces::HelpPages, {"mnHelp"}},
        {FeaturePlaces::HelpUpdates, {"mnHelp"}},
        {FeaturePlaces::HelpAbout, {"mnHelp"}},
        {FeaturePlaces::Rail, {}},
        {FeaturePlaces::FileComputerList, {"mnFile"}},
        {FeaturePlaces::FileExchange, {"mnFile"}},
        {FeaturePlaces::ComputerAdd, {"mnComputers", "pmTreeComputerList"}},
        {FeaturePlaces::ComputerEdit, {"mnComputers", "pmTreeComputerList"}},
        {FeaturePlaces::ComputerDelete, {"mnComputers", "pmTreeComputerList"}},
        {FeaturePlaces::ComputerCheck, {"mnComputers", "pmTreeComputerList"}},
        {FeaturePlaces::ComputerGroups, {"mnComputers"}},
        {FeaturePlaces::ComputerUpdate, {"mnComputers", "pmTreeComputerList"}},
        {FeaturePlaces::ComputerListKeys, {}},
        {FeaturePlaces::LogExport, {"mnLog", "pmLog"}},
        {FeaturePlaces::LogCopy, {"mnLogCopy", "pmLogCopy"}},
        {FeaturePlaces::LogClear, {"mnLog", "pmLog"}},
        {FeaturePlaces::ChartPause, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartScale, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartSeries, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartGrid, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartAxes, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartLegend, {"mnGraph", "pmGraph"}},
        {FeaturePlaces::ChartImage, {"pmGraph"}},
    };
    // The log bar: the button that shows a place's command, or its menu that holds them.
    const TSectionCommandBar* logBar = Window->Section(TShellSection::shLog).Bar;
    const QHash<QString, const char*> logButtons = {{FeaturePlaces::LogExport, "tbExport"},
                                                    {FeaturePlaces::LogClear, "tbClear"}};
    const auto* computerList = Window->findChild<QWidget*>(QStringLiteral("vstComputerList"));
    QSet<QString> paletteKeys;
    for (const TPaletteEntry& entry : Window->PaletteEntries())
        paletteKeys << entry.Key;

    int commands = 0;
    for (const std::unique_ptr<TWindowFeature>& feature : WindowFeatures())
        for (const TFeatureAction& definition : feature->Actions())
        {
            ++commands;
            const QString id = QString::fromLatin1(definition.Id);
            QAction* action = Action(definition.Id);
            ASSERT_NE(action, nullptr) << definition.Id;
            // The palette lists every command but the two that open it.
            EXPECT_EQ(paletteKeys.contains(QStringLiteral("action:") + id), !id.startsWith(u"actCommandPalette"))
                << definition.Id;
            EXPECT_FALSE(definition.Places.empty()) << definition.Id;
            for (const char* place : definition.Places)
            {
                ASSERT_TRUE(holders.contains(QString::fromLatin1(place))) << place;
                for (const QString& name : holders.value(QString::fromLatin1(place)))
                {
                    const auto* menu = Window->findChild<QMenu*>(name);
                    ASSERT_NE(menu, nullptr) << name.toStdString();
                    EXPECT_TRUE(MenuHolds(menu, action)) << definition.Id << " in " << name.toStdString();
                }
                if (const char* button = logButtons.value(QString::fromLatin1(place)))
                {
                    EXPECT_EQ(logBar->Button(button)->defaultAction(), action) << definition.Id;
                }
                if (QString::fromLatin1(place) == QLatin1String(FeaturePlaces::LogCopy))
                {
                    EXPECT_TRUE(MenuHolds(logBar->findChild<QMenu*>(QStringLiteral("pmCopy")), action))
                        << definition.Id;
                }
                // The computer list's own keys work only while it has the focus.
                if (QString::fromLatin1(place) == QLatin1String(FeaturePlaces::ComputerListKeys))
                {
                    EXPECT_TRUE(computerList->actions().contains(action)) << definition.Id;
                    EXPECT_EQ(action->shortcutContext(), Qt::WidgetShortcut) << definition.Id;
                }
                if (QString::fromLatin1(place) == QLatin1String(FeaturePlaces::Rail))
                {
                    const TFluentSidebarItem* item = Window->Sidebar()->FindItemByTag(definition.RailTag);
                    ASSERT_NE(item, nullptr) << definition.Id;
                    EXPECT_EQ(item->Action(), action);
                }
            }
        }
    EXPECT_GE(commands, 57) << "the palette, computer-list, log, chart, event-log, session-history, server-tool, "
                               "update, web-page and About commands";

    QStringList help;
    for (const QAction* item : Window->findChild<QMenu*>(QStringLiteral("mnHelp"))->actions())
        help << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(help, (QStringList{"Online help", "-", "Homepage", "Technical support", "Feedback", "Check for updates",
                                 "-", "About"}));
    QStringList view;
    for (const QAction* item : Window->findChild<QMenu*>(QStringLiteral("mnView"))->actions().mid(0, 6))
        view << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(view, (QStringList{"Command palette...", "-", "Expanded sidebar", "Computer list", "Inspector", "-"}));
}

// The palette files each command under the category of its command table, not under the caption of the menu that
// happens to hold it.
TEST_F(MainWindow, ThePaletteShowsEachCommandsTableCategory)
{
    Open();
    const std::pair<const char*, const char*> table[] = {
        {"actComputerListNew", "File"},
        {"actStatusReport", "File"},
        {"actExit", "File"},
        {"actComputerAdd", "Edit"},
        {"actAddMultipleComputers", "Edit"},
        {"ActAddComputersFrom", "Edit"},
        {"actGroupCreateNew", "Edit"},
        {"actEdit", "Edit"},
        {"actBulkOperations", "Edit"},
        {"actDelete", "Edit"},
        {"actDeleteAll", "Edit"},
        {"actCheckAll", "Computers"},
        {"actInverse", "Computers"},
        {"actComputerUpdate", "Computers"},
        {"actToggleRailMode", "Shell"},
        {"actToggleComputerList", "View"},
        {"actToggleInspector", "View"},
        {"actInspectorPane", "Shell"},
        {"actToggleServersSection", "View"},
        {"actToggleLogSection", "View"},
        {"actSectionServers", "Shell"},
        {"actSectionLog", "Shell"},
        {"actToggleProcessesGraph", "View"},
        {"actGraphPause", "Graph"},
        {"actGraphShowYGrid", "Graph"},
        {"actGraphLegendShowAvg", "Graph"},
        {"actGraphCopyToClipboard", "Graph"},
        {"actGraphExportToFile", "Graph"},
        {"actExportLog", "log"},
        {"actLOGCopyCellToClipboard", "log"},
        {"actClearAppLog", "log"},
        {"actHelp", "Help"},
        {"actCheckForUpdates", "Help"},
        {"actAbout", "Help"},
        {"actWTSServerRefresh", "Servers"},
        {"actWTSFailedLogons", "Servers"},
        {"actCopyServerCell", "Servers"},
        {"actWTSUserShadow", "Users"},
        {"actExportUsers", "Users"},
        {"actWTSProcessTerminate", "Processes"},
        {"actShowServerUsers", "DrillDown"},
        {"actShowUserServer", "DrillDown"},
        {"actShowProcessUserSession", "DrillDown"},
    };
    QHash<QString, QString> categories;
    for (const TPaletteEntry& entry : Window->PaletteEntries())
        categories.insert(entry.Key, entry.Category);
    for (const auto& [name, category] : table)
    {
        const QString key = QStringLiteral("action:") + QString::fromLatin1(name);
        ASSERT_TRUE(categories.contains(key)) << name;
        EXPECT_EQ(categories.value(key), QString::fromLatin1(category)) << name;
    }
}

// The File and Log menus hold the computer list's and the log's commands in their order, with their keys, and the
// log tree's popup is the Log menu; Ins and Del belong to the computer list only.
TEST_F(MainWindow, FileAndLogMenusCarryTheListAndLogCommands)
{
    Open();
    const auto items = [this](const char* name)
    {
        QStringList texts;
        for (const QAction* action : Window->findChild<QMenu*>(QString::fromLatin1(name))->actions())
            texts << (action->isSeparator()          ? QStringLiteral("-")
                      : action->shortcut().isEmpty() ? action->text()
                                                     : action->text() + u' ' + action->shortcut().toString());
        return texts;
    };
    const std::pair<const char*, QStringList> menus[] = {
        {"mnFile",
         {"New Ctrl+N", "Open... Ctrl+O", "Save Ctrl+S", "Save as...", "-", "Import computer list...",
          "Export computer list...", "-", "Report...", "-", "Preferences", "Language", "-", "Exit"}},
        {"mnLog", {"Export log to CSV...", "Copy", "-", "Clear log"}},
        {"mnLogCopy", {"Copy row", "Copy cell", "Copy all rows"}},
        {"pmLog", {"Export log to CSV...", "Copy", "-", "Clear log"}},
        {"pmLogCopy", {"Copy row", "Copy cell", "Copy all rows"}},
    };
    for (const auto& [menu, expected] : menus)
        EXPECT_EQ(items(menu), expected) << menu;
    // The log tree's popup is the Log menu's twin, with the same actions.
    EXPECT_EQ(Window->LogViewer()->PopupMenu(), Window->findChild<QMenu*>(QStringLiteral("pmLog")));
    EXPECT_EQ(Window->findChild<QMenu*>(QStringLiteral("pmLogCopy"))->actions(),
              Window->findChild<QMenu*>(QStringLiteral("mnLogCopy"))->actions());
    const auto* tree = Window->findChild<QWidget*>(QStringLiteral("vstComputerList"));
    for (const auto& [name, key] : {std::pair{"actComputerAdd", "Ins"}, {"actDelete", "Del"}})
    {
        EXPECT_EQ(Action(name)->shortcut(), QKeySequence(QString::fromLatin1(key))) << name;
        EXPECT_EQ(Action(name)->shortcutContext(), Qt::WidgetShortcut) << name;
        EXPECT_TRUE(tree->actions().contains(Action(name))) << name;
    }
    EXPECT_EQ(Action("actComputerUpdate")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F5")));
}

// The list's commands follow what the list holds, has selected and checked and whether it changed; the log's
// follow its rows, its selection and its focused row.
TEST_F(MainWindow, ListAndLogCommandsFollowTheirRules)
{
    Open();
    const auto enabled = [this](const QStringList& names)
    {
        Window->UpdateActions();
        QStringList on;
        for (const QString& name : names)
            if (Action(name.toLatin1().constData())->isEnabled())
                on << name;
        return on;
    };
    const QStringList always = {"actComputerListNew",      "actComputerListOpen",   "actComputerListSaveAs",
                                "actComputerListImport",   "actComputerListExport", "actComputerAdd",
                                "actAddMultipleComputers", "ActAddComputersFrom",   "actGroupCreateNew"};
    const QStringList withItems = {"actBulkOperations", "actDeleteAll",   "actCheckAll",      "actInverse",
                                   "actExpandAll",      "actCollapseAll", "actComputerUpdate"};
    const QStringList ruled = QStringList{"actComputerListSave", "actEdit", "actDelete", "actUncheckAll"} + withItems;
    EXPECT_EQ(enabled(always), always);
    EXPECT_EQ(enabled(ruled), QStringList()) << "an empty list as it was opened";

    TComputerListController* list = Window->ComputerListController();
    list->AddAndCheckComputers({QStringLiteral("a")});
    auto* tree = Window->findChild<TListTree*>(QStringLiteral("vstComputerList"));
    tree->selectionModel()->clear();
    EXPECT_EQ(enabled(ruled), (QStringList{"actComputerListSave", "actUncheckAll"} + withItems));
    tree->selectAll();
    EXPECT_EQ(enabled({"actEdit", "actDelete"}), (QStringList{"actEdit", "actDelete"}));
    list->UncheckAll();
    EXPECT_EQ(enabled({"actUncheckAll"}), QStringList());

    const QStringList logCommands = {"actExportLog", "actLOGCopyRowToClipboard", "actLOGCopyCellToClipboard",
                                     "actLOGCopyAllToClipboard", "actClearAppLog"};
    TListTree* log = Window->LogViewer()->Tree();
    Window->LogViewer()->VSTWriter()->Clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->model()->rowCount() == 0; }, 30000));
    EXPECT_EQ(enabled(logCommands), QStringList()) << "an empty log";
    // A record handed to the log's tree as its throttled writer would.
    const TLogRecord record(TLogLevel::llInfo, QStringLiteral("Test"), QStringLiteral("a line"));
    Window->LogViewer()->VSTWriter()->Write({&record});
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->model()->rowCount() > 0; }, 30000));
    log->selectionModel()->clear();
    EXPECT_EQ(enabled(logCommands), (QStringList{"actExportLog", "actLOGCopyAllToClipboard", "actClearAppLog"}));
    log->setCurrentIndex(log->model()->index(0, 0));
    EXPECT_EQ(enabled(logCommands), logCommands);
}

// "Delete all" asks first, with No as the default; only Yes empties the list.
TEST_F(MainWindow, DeleteAllEmptiesTheListOnlyOnYes)
{
    for (const auto& [answer, left] : {std::pair{mrNo, 1}, {mrYes, 0}})
    {
        Open({QStringLiteral("-s"), QStringLiteral("a")});
        TestSupport::TScriptedPrompts prompts;
        prompts.Answer(answer);
        Action("actDeleteAll")->trigger();
        ASSERT_EQ(prompts.Requests().size(), 1);
        EXPECT_EQ(prompts.Requests()[0].Instruction, QStringLiteral("Delete all computers?"));
        EXPECT_EQ(prompts.Requests()[0].DefaultResult, mrNo);
        EXPECT_EQ(Window->ComputerListController()->ComputerList()->ChildCount(), left) << answer;
        Window.reset();
    }
}

// Run in a window that has no computer list, log or charts, their commands do nothing and their rules disable them:
// nothing is asked.
TEST_F(MainWindow, ListLogAndChartCommandsNeedAWindowWithTheirParts)
{
    TestSupport::TScriptedPrompts prompts; // any question fails the test
    QWidget elsewhere;
    TFeatureCall call;
    call.Window = &elsewhere;
    const std::unique_ptr<TWindowFeature> features[] = {ComputerListFeature(), LoggingFeature(),
                                                        ChartCommandsFeature()};
    for (const std::unique_ptr<TWindowFeature>& feature : features)
        for (const TFeatureAction& action : feature->Actions())
        {
            if (action.Enabled)
            {
                EXPECT_FALSE(action.Enabled(&elsewhere)) << action.Id;
            }
            action.Run(call);
        }
    EXPECT_TRUE(prompts.Requests().isEmpty());
}

// Each chart switch checks itself and turns its chart option through the window's chart controller.
TEST_F(MainWindow, ChartSwitchesTurnTheirOptions)
{
    Open();
    const std::pair<const char*, bool TGraphOptionsBase::*> switches[] = {
        {"actGraphAutoscale", &TGraphOptionsBase::Autoscale},
        {"actGraphShowSeriesMarkers", &TGraphOptionsBase::ShowSeriesMarkers},
        {"actGraphShowSeriesFill", &TGraphOptionsBase::ShowSeriesFill},
        {"actGraphShowXGrid", &TGraphOptionsBase::ShowXGrid},
        {"actGraphShowYGrid", &TGraphOptionsBase::ShowYGrid},
        {"actGraphShowXAxisName", &TGraphOptionsBase::ShowXAxisName},
        {"actGraphShowYAxisName", &TGraphOptionsBase::ShowYAxisName},
        {"actGraphLegendShowCurrent", &TGraphOptionsBase::LegendShowCurrent},
        {"actGraphLegendShowMin", &TGraphOptionsBase::LegendShowMin},
        {"actGraphLegendShowMax", &TGraphOptionsBase::LegendShowMax},
        {"actGraphLegendShowAvg", &TGraphOptionsBase::LegendShowAvg},
    };
    for (const auto& [name, option] : switches)
    {
        QAction* action = Action(name);
        ASSERT_TRUE(action->isCheckable()) << name;
        const bool before = GraphManagerInstance().GetOptions().Base.*option;
        EXPECT_EQ(action->isChecked(), before) << name;
        action->trigger();
        EXPECT_EQ(GraphManagerInstance().GetOptions().Base.*option, !before) << name;
        EXPECT_EQ(action->isChecked(), !before) << name;
    }
}

// In the dark style every image of the live sections' command bars (the section toggles among them) stands out
// from the bar (3:1), also after starting in the light one, and the View menu's inspector item shows a check mark
// that reads on the menu (3:1) instead of its image in a sunken box.
TEST_F(MainWindow, DarkStyleKeepsTheBarImagesAndTheViewMenuCheckMarkReadable)
{
    Open();
    struct TLightAfterwards
    {
        ~TLightAfterwards() { TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light")); }
    } light;
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Dark"));
    // Each pixel as it shows on the background: its colour blended over it by its opacity.
    const auto strongest = [](const QImage& image, const QRect& area, const QColor& background)
    {
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.rect().contains(x, y))
                {
                    const QColor pixel = image.pixelColor(x, y);
                    best = std::max(best, ContrastRatio(BlendColors(background, pixel, pixel.alphaF()), background));
                }
        return best;
    };
    // Wide enough for every button of the bars.
    Window->resize(2400, 900);
    QCoreApplication::processEvents();
    for (const char* section : {"actSectionServers", "actSectionUsers", "actSectionProcesses"})
    {
        Action(section)->trigger();
        QCoreApplication::processEvents();
        TSectionCommandBar* bar = nullptr;
        for (TSectionCommandBar* candidate : Window->findChildren<TSectionCommandBar*>())
            if (candidate->isVisible())
                bar = candidate;
        ASSERT_NE(bar, nullptr) << section;
        const QImage shot = bar->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        for (QToolButton* button : bar->findChildren<QToolButton*>())
        {
            // The tool bar's own overflow chevron is the style's drawing, checked with the indicators.
            if (!button->isVisible() || button->icon().isNull() || button->objectName() == u"qt_toolbar_ext_button")
                continue;
            const QPoint origin = button->mapTo(bar, QPoint(0, 0));
            const QColor face = shot.pixelColor((QPointF(origin + QPoint(1, 1)) * scale).toPoint());
            const QImage glyph = button->icon().pixmap(button->iconSize(), scale).toImage();
            EXPECT_GE(strongest(glyph, glyph.rect(), face), 3.0)
                << section << ' ' << button->objectName().toStdString() << " on " << face.name().toStdString();
        }
    }

    Action("actSectionServers")->trigger();
    QAction* inspector = Action("actToggleInspector");
    ASSERT_TRUE(inspector->isEnabled());
    if (!inspector->isChecked())
        inspector->trigger();
    ASSERT_TRUE(inspector->isChecked());
    auto* view = Window->findChild<QMenu*>(QStringLiteral("mnView"));
    ASSERT_NE(view, nullptr);
    view->popup(Window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QImage menu = view->grab().toImage();
    view->close();
    const qreal scale = menu.devicePixelRatio();
    const QRect item = view->actionGeometry(inspector);
    const QColor background = menu.pixelColor((QPointF(item.left() + 1, item.top() + 1) * scale).toPoint());
    // The check column: the item's height from its left edge.
    const QRect check(QPoint(item.left() * scale, item.top() * scale),
                      QSize(item.height() * scale, item.height() * scale));
    EXPECT_GE(strongest(menu, check, background), 3.0) << "on " << background.name().toStdString();
}

namespace
{
class THelpShell : public platform::IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t& error) override
    {
        Opened.push_back(target);
        error = Starts ? 0 : 2;
        return Starts;
    }
    bool Starts = true;
    std::vector<std::string> Opened;
};
} // namespace

// F1 opens the help page and says so at once; without a browser it names the page to open elsewhere.
TEST_F(MainWindow, HelpKeyOpensTheHelpPageOrSaysWhyNot)
{
    auto shell = std::make_shared<THelpShell>();
    platform::ScopedProvider<platform::IShell> installed(&platform::SetShell, shell);
    Open();
    EXPECT_EQ(Action("actHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    Action("actHelp")->trigger();
    ASSERT_EQ(shell->Opened.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(shell->Opened[0]).startsWith(u"https://korvane.example/action/help/?"));
    EXPECT_EQ(NoticeText(Window.get()), QStringLiteral("The page opens in your web browser."));

    shell->Starts = false;
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    Action("actHelp")->trigger();
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkWarning);
    EXPECT_TRUE(prompts.Requests()[0].Text.contains(u"https://korvane.example/action/help/ "))
        << prompts.Requests()[0].Text.toStdString();
}
