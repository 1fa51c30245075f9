/*
 * Runs the columns controller on real list trees with an INI file in a temporary folder, and
 * checks what reaches the headers and what reaches the file. The fixture installs the storage in
 * the settings manager first, then builds the trees and the controller, whose Initialize applies
 * the stored or default layouts. Later changes go from header or menu through the controller to
 * the file, which Stored reads back with a storage of its own. Replacing the manager's storage and
 * calling CreateWindow again plays the next program start. The trees run at 144 dpi while the file
 * holds 96-dpi widths, so a stored 100 is 150 on screen.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "Common.Prompts.h"
#include "Logging.Viewer.Frame.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "Tree.ColumnsController.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "WTS.ColumnCaptions.h"

namespace
{
// A stand-in main window: the three live lists and the log list at 144 dpi, with the settings file
// of the test's own folder.
class ColumnsControllerTest : public ::testing::Test
{
protected:
    // The storage must be in the manager before CreateWindow, because the controller's Initialize
    // reads the layouts from there.
    void SetUp() override
    {
        FPath = FFolder.filePath(QStringLiteral("options.ini"));
        SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
        CreateWindow();
    }
    // The controller works on trees that the window owns, so it goes first, then the window with
    // its trees, and the settings manager last.
    void TearDown() override
    {
        FController.reset();
        FWindow.reset();
        TSettingsManager::ReleaseInstance();
    }

    // Can be called again within a test: the old controller is dropped before its trees are
    // deleted along with the old window, and the tree pointers are then set anew.
    void CreateWindow()
    {
        FController.reset();
        FWindow = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(FWindow.get());
        // The references let the loop assign the member pointers themselves. Adding a tree to the
        // window's layout makes it a child of the window, which deletes it later.
        for (TListTree*& tree : {std::ref(FServers), std::ref(FUsers), std::ref(FProcesses), std::ref(FLog)})
        {
            tree = new TListTree;
            tree->SetPixelsPerInch(144);
            layout->addWidget(tree);
        }
        FController = std::make_unique<TColumnsController>(
            FServers, FUsers, FProcesses, FLog,
            TColumnsControllerTables{ServerColumnTable(), UserColumnTable(), ProcessColumnTable(), LogColumnTable()});
        // Connected before Initialize, so a count still at 0 afterwards also shows that applying
        // the layouts at the start raises nothing.
        FController->OnColumnsApplied = [this](TColumnsController*) { ++FApplied; };
        FController->Initialize();
    }

    // Reloads the file as the next program start would read it.
    QString Stored(const QString& section, const QString& key)
    {
        TIniSettingsStorage storage(FPath);
        return storage.ReadString(section, key, QStringLiteral("<none>"));
    }

    static int VisibleCount(const TListTree* tree) { return int(tree->Header()->VisibleColumns().size()); }

    QTemporaryDir FFolder;
    QString FPath;
    std::unique_ptr<QWidget> FWindow;
    std::unique_ptr<TColumnsController> FController;
    // Owned by FWindow; these pointers hold until the next CreateWindow or TearDown.
    TListTree* FServers = nullptr;
    TListTree* FUsers = nullptr;
    TListTree* FProcesses = nullptr;
    TListTree* FLog = nullptr;
    int FApplied = 0;
};

// Before anything is stored, the log page keeps the widths it fitted to a whole time stamp; a stored layout wins.
TEST_F(ColumnsControllerTest, TheLogKeepsItsFittedTimeColumnUntilALayoutIsStored)
{
    // The test makes its own controllers on the same three live lists, with the log frame's tree
    // in place of FLog, so the fixture's controller has to let go of them first.
    FController.reset();
    TLoggingViewerFrame frame;
    TListTree* log = frame.Tree();
    const int fitted = log->Header()->Width(0);
    QFont bold = log->font();
    bold.setBold(true);
    // Measured in bold, the wider case, a whole time stamp must fit. Without this the later
    // comparison with the fitted width would prove little.
    ASSERT_GT(fitted, QFontMetrics(bold).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000")));
    const TColumnsControllerTables tables{ServerColumnTable(), UserColumnTable(), ProcessColumnTable(),
                                          LogColumnTable()};
    {
        TColumnsController controller(FServers, FUsers, FProcesses, log, tables);
        controller.Initialize();
        EXPECT_EQ(log->Header()->Width(0), fitted) << "the time is cut";
        EXPECT_EQ(log->Header()->SortColumn(), 0);
        EXPECT_EQ(log->Header()->SortDirection(), Qt::DescendingOrder);
        // SaveAll is what stores this width. The scope then ends the first controller before
        // another one takes over the same lists.
        log->Header()->SetWidth(0, fitted + 40);
        controller.SaveAll();
    }
    TLoggingViewerFrame next;
    TColumnsController controller(FServers, FUsers, FProcesses, next.Tree(), tables);
    controller.Initialize();
    EXPECT_EQ(next.Tree()->Header()->Width(0), fitted + 40);
}

TEST_F(ColumnsControllerTest, FirstRunPutsTheDefaultsInPlace)
{
    EXPECT_EQ(VisibleCount(FServers), 14);
    EXPECT_EQ(VisibleCount(FUsers), 24);
    EXPECT_EQ(VisibleCount(FProcesses), 11);
    EXPECT_EQ(VisibleCount(FLog), 4);
    EXPECT_EQ(FLog->Header()->Caption(3), QStringLiteral("Message"));
    EXPECT_EQ(FServers->Header()->Caption(27), QStringLiteral("Connection quality"));
    // The mask drops any vertical flags, leaving just the horizontal part to compare. Columns 0
    // and 27 are left-aligned, 1 to 26 right-aligned.
    for (int column = 0; column < 28; ++column)
        EXPECT_EQ(FServers->Header()->Alignment(column) & Qt::AlignHorizontal_Mask,
                  column == 0 || column == 27 ? Qt::AlignLeft : Qt::AlignRight)
            << column;
    EXPECT_FALSE(FUsers->Header()->IsColumnVisible(1)) << "Domain";
    EXPECT_FALSE(FProcesses->Header()->IsColumnVisible(5)) << "User SID";
    EXPECT_EQ(FProcesses->Header()->Width(0), 150) << "100 at 144 dpi";
    EXPECT_EQ(Stored(QStringLiteral("Main.Servers.Columns"), QStringLiteral("Widths")), QStringLiteral("<none>"))
        << "nothing is written before a change";
}

TEST_F(ColumnsControllerTest, LayoutWithoutAlignmentsKeepsItsVisibility)
{
    {
        // Written and flushed through a separate storage, as if an earlier run had left the file.
        // It has widths for 15 columns and one hidden column, but no Alignments key.
        TIniSettingsStorage storage(FPath);
        storage.WriteString(QStringLiteral("Main.Processes.Columns"), QStringLiteral("Widths"),
                            QStringLiteral("200,60,100,100,100,100,100,100,100,100,100,100,100,100,100"));
        storage.WriteString(QStringLiteral("Main.Processes.Columns"), QStringLiteral("Hidden"), QStringLiteral("1"));
        storage.Flush();
    }
    // The storage from SetUp was opened before this file was written, so a new one is installed
    // before the window is built again.
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    CreateWindow();
    EXPECT_FALSE(FProcesses->Header()->IsColumnVisible(1));
    EXPECT_TRUE(FProcesses->Header()->IsColumnVisible(5)) << "stored visibility, not the first-run defaults";
    // Only column 1 is hidden, and 15 - 1 = 14. The first-run defaults would show 11.
    EXPECT_EQ(VisibleCount(FProcesses), 14);
    // With no alignments stored, the defaults supply them, while visibility and widths still come
    // from the file: the stored 200 is 300 at 144 dpi.
    EXPECT_EQ(FProcesses->Header()->Alignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(FProcesses->Header()->Alignment(4) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(FProcesses->Header()->Width(0), 300);
}

// A servers layout stored while the list had one more column at its end (moved to the third place, hidden
// and sorted by): the list reads it without that column and keeps the rest, the order included.
TEST_F(ColumnsControllerTest, ALayoutStoredWithAColumnTheListNoLongerHasKeepsTheRest)
{
    const QString section = QStringLiteral("Main.Servers.Columns");
    {
        QStringList widths, positions, alignments;
        for (int column = 0; column < 29; ++column)
        {
            // Widths run from 60 to 116 and are even and distinct, so each scales to whole pixels
            // and a width that lands on the wrong column is noticed.
            widths << QString::number(60 + 2 * column);
            alignments << (column == 1 ? QStringLiteral("0") : QStringLiteral("1"));
        }
        // Places: Processes (5), Server (0), the gone column (28), then 1 to 4 and 6 to 27.
        for (int column = 0; column < 29; ++column)
            positions << QString::number(column == 5    ? 0
                                         : column == 0  ? 1
                                         : column == 28 ? 2
                                         : column < 5   ? column + 2
                                                        : column + 1);
        TIniSettingsStorage storage(FPath);
        storage.WriteString(section, QStringLiteral("Widths"), widths.join(u','));
        // Column 28 is the one the list lacks. It is named as hidden and as the sort column, next
        // to column 3, which exists and has to stay hidden.
        storage.WriteString(section, QStringLiteral("Hidden"), QStringLiteral("3,28"));
        storage.WriteString(section, QStringLiteral("Positions"), positions.join(u','));
        storage.WriteString(section, QStringLiteral("Sorted"), QStringLiteral("28,1"));
        storage.WriteString(section, QStringLiteral("Alignments"), alignments.join(u','));
        storage.Flush();
    }
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    CreateWindow();
    const TTreeHeader* header = FServers->Header();
    ASSERT_EQ(header->Count(), 28);
    for (int column = 0; column < 28; ++column)
    {
        // Dropping the column at place 2 closes the gap: places 0 and 1 stay, and those behind
        // move down by one. Column 1 goes from 3 to 2, column 6 from 7 to 6.
        const int place = column == 5 ? 0 : column == 0 ? 1 : column < 5 ? column + 1 : column;
        EXPECT_EQ(header->Position(column), place) << column;
        EXPECT_EQ(header->Width(column), (60 + 2 * column) * 3 / 2) << column << ": at 144 dpi";
        EXPECT_EQ(header->IsColumnVisible(column), column != 3) << column;
    }
    EXPECT_EQ(header->Alignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << "the stored alignment";
    EXPECT_EQ(header->SortColumn(), 0) << "the column it was sorted by is gone";

    // The next save stores the list's own 28 columns.
    FController->SaveAll();
    EXPECT_EQ(Stored(section, QStringLiteral("Widths")).split(u',').size(), 28);
    EXPECT_EQ(Stored(section, QStringLiteral("Hidden")), QStringLiteral("3"));
}

TEST_F(ColumnsControllerTest, UserChangesAreWrittenAtOnce)
{
    // Dragging a process column (a move the program did not make) writes the layout.
    QHeaderView* view = FProcesses->Header()->View();
    // moveSection takes visual places, so the column index is converted first.
    view->moveSection(view->visualIndex(2), 0);
    // The list holds the place of each column by index: column 2 is now at place 0, which pushes
    // columns 0 and 1 to places 1 and 2.
    EXPECT_EQ(Stored(QStringLiteral("Main.Processes.Columns"), QStringLiteral("Positions")),
              QStringLiteral("1,2,0,3,4,5,6,7,8,9,10,11,12,13,14"));

    // A finished resize is stored at 96 dpi.
    FServers->Header()->SetWidth(0, 300);
    // Setting the width is the program's doing; this call reports the end of a user's resize and
    // triggers the save. 300 pixels at 144 dpi are stored as 200.
    FServers->Header()->OnAfterColumnWidthTracking(0);
    EXPECT_TRUE(Stored(QStringLiteral("Main.Servers.Columns"), QStringLiteral("Widths")).startsWith(u"200,"));

    // Hiding from the header menu.
    TVTHeaderMenuManager* menu = FController->HeaderMenu(FLog);
    ASSERT_NE(menu, nullptr);
    // The column items are built on request, so this has to come before the search for "Category".
    menu->RebuildColumnItems();
    for (QAction* item : menu->PopupMenu()->actions())
        if (item->text() == QStringLiteral("Category"))
            item->trigger();
    EXPECT_EQ(Stored(QStringLiteral("Main.Log.Columns"), QStringLiteral("Hidden")), QStringLiteral("2"));

    // Saved layouts come back at the next start.
    FController->SaveAll();
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    CreateWindow();
    EXPECT_EQ(FProcesses->Header()->ColumnAt(0), 2);
    EXPECT_EQ(FServers->Header()->Width(0), 300);
    EXPECT_FALSE(FLog->Header()->IsColumnVisible(2));
    EXPECT_EQ(VisibleCount(FServers), 14);
}

TEST_F(ColumnsControllerTest, RestoreAsksAndRaisesOnlyForLiveLists)
{
    // Takes the place of the message boxes: each answer is queued before the trigger that asks,
    // and the requests are kept for checking.
    TestSupport::TScriptedPrompts prompts;
    TVTHeaderMenuManager* processes = FController->HeaderMenu(FProcesses);
    QAction* restore = processes->PopupMenu()->findChild<QAction*>(QStringLiteral("miRestoreOrder"));
    // Column 5 is hidden by default, so showing it gives the restore something visible to undo.
    FProcesses->Header()->SetColumnVisible(5, true);

    prompts.Answer(mrNo);
    restore->trigger();
    EXPECT_TRUE(FProcesses->Header()->IsColumnVisible(5)) << "No changes nothing";
    EXPECT_EQ(FApplied, 0);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkWarning);
    EXPECT_EQ(prompts.Requests()[0].Buttons, uint32_t(pbYes | pbNo));

    prompts.Answer(mrYes);
    restore->trigger();
    EXPECT_FALSE(FProcesses->Header()->IsColumnVisible(5));
    EXPECT_EQ(FApplied, 1);
    // The restored layout is written at once. Four of 15 columns are hidden, which matches the 11
    // visible ones of a first run.
    EXPECT_EQ(Stored(QStringLiteral("Main.Processes.Columns"), QStringLiteral("Hidden")), QStringLiteral("5,7,10,12"));

    // The log list is restored through the same question and its order does come back, but the
    // applied count must stay where it was.
    FLog->Header()->SetPosition(3, 0);
    prompts.Answer(mrYes);
    FController->HeaderMenu(FLog)->PopupMenu()->findChild<QAction*>(QStringLiteral("miRestoreOrder"))->trigger();
    EXPECT_EQ(FLog->Header()->Position(3), 3);
    EXPECT_EQ(FApplied, 1) << "the log list raises nothing";
}

TEST_F(ColumnsControllerTest, ColumnsSubmenusMirrorTheHeaderMenus)
{
    QMenu servers, users, processes;
    FController->InitializeMenus(&servers, &users, &processes);
    QStringList texts;
    for (QAction* item : processes.actions())
        texts.append(item->text());
    EXPECT_FALSE(texts.contains(QStringLiteral("Size column to fit")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Restore defaults")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Peak pagefile usage")));
    // The fixed items are the same in both menus and cancel out, which leaves one item per column:
    // 28 for servers and 44 for users.
    EXPECT_EQ(servers.actions().size() - users.actions().size(), 28 - 44);

    // Hiding a column from the main menu stores it like the header popup does.
    for (QAction* item : processes.actions())
        if (item->text() == QStringLiteral("Threads"))
            item->trigger();
    EXPECT_FALSE(FProcesses->Header()->IsColumnVisible(13));
    // Column 13 joins the four that are hidden by default.
    EXPECT_EQ(Stored(QStringLiteral("Main.Processes.Columns"), QStringLiteral("Hidden")),
              QStringLiteral("5,7,10,12,13"));
}
} // namespace
