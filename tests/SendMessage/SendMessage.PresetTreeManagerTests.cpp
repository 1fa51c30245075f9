/*
 * Drives the "Manage presets" dialog through its real widgets, once from a popup menu attached to
 * a TPresetsManager and once from the message editor. Dialogs block their caller, so a test first
 * registers a handler with OnNextDialog, or queues an answer in FPrompts, and then clicks what
 * opens the dialog or prompt. The outcome is compared in several places: the tree while the dialog
 * is open, and afterwards the categories, the popup menu and the rows in the database.
 */
#include "SendMessageTestSupport.h"

#include "CategorizedTreeDrag.h"

#include "Common.Defaults.h"
#include "Common.VirtualImageList.h"
#include "SQLiteTable3.h"
#include "SendMessage.Dialogs.EditMessage.h"
#include "SendMessage.Manager.h"
#include "SendMessage.Presets.Dialogs.Manage.h"
#include "SendMessage.Presets.Icons.h"
#include "SendMessage.Presets.Manager.h"
#include "TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace PresetTreeManagerTests
{
// Flattens the two levels into one list. Presets get two leading blanks, which tells them from
// categories, and the captions are taken as displayed, so a category includes its count, as in
// "Logoff (2)".
QStringList TreeLines(const QTreeWidget* tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        lines << tree->topLevelItem(i)->text(0);
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            lines << QStringLiteral("  ") + tree->topLevelItem(i)->child(j)->text(0);
    }
    return lines;
}

// The menu is not really opened, so aboutToShow is emitted by hand to let it fill itself before
// the search. Compares the exact caption among the menu's direct entries and returns null when
// none matches.
QAction* MenuAction(QMenu* menu, const QString& caption)
{
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

// The mouse events are handled before this returns, including a dialog or prompt that the click
// opens, so the next statement can already check the result.
void Click(QDialog* dialog, const char* name)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Categories with their presets by display order, as stored.
QStringList StoredLines(const QString& databasePath)
{
    // Uses a connection of its own, so it sees what was committed and not what the manager merely
    // holds in memory.
    TSQLiteDatabase db(databasePath);
    // The LEFT JOIN keeps a category without presets as one row with empty preset columns.
    TSQLiteTable rows = db.GetTable(
        QStringLiteral("SELECT c.name, c.display_order, p.name, p.display_order FROM preset_categories c "
                       "LEFT JOIN presets p ON p.category_id = c.id ORDER BY c.display_order, p.display_order"));
    QStringList lines;
    // Passing all four values to one arg() call fills the places in a single pass, so a "%1"
    // inside a name would not be replaced in turn.
    for (; !rows.Eof(); rows.Next())
        lines << QStringLiteral("%1#%2 %3#%4")
                     .arg(rows.FieldAsString(0), rows.FieldAsString(1), rows.FieldAsString(2), rows.FieldAsString(3));
    return lines;
}

// The answer for a prompt that asks for a text: confirmed with OK and holding that text. Yes/no
// questions are answered with a plain mrYes instead.
TPromptResult Input(const QString& text)
{
    TPromptResult result;
    result.ModalResult = mrOk;
    result.Text = text;
    return result;
}
} // namespace PresetTreeManagerTests

using namespace PresetTreeManagerTests;

// The message dialogs' data folder: the shipped seed script and a fresh database.
using PresetTreeManager = MessageDialogs;

TEST_F(PresetTreeManager, CancelKeepsThePresetsAndOKReplacesAndSavesThem)
{
    // The database is fresh, so the manager fills it from the seed script. The snapshot below is
    // taken after that and holds the seeded rows.
    TPresetsManager manager(DatabasePath, DefaultDir + QStringLiteral("message_presets.sql"));
    QMenu popup;
    manager.SetupPopupMenu(&popup);
    const QStringList seeded = StoredLines(DatabasePath);

    // Changes followed by Cancel reach neither the manager nor the database.
    OnNextDialog(QStringLiteral("DlgPresetTreeManager"),
                 [this](QDialog* dialog)
                 {
                     EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manage presets"));
                     auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("vstTree"));
                     EXPECT_EQ(TreeLines(tree),
                               (QStringList{"Maintenance (3)", "  Scheduled maintenance", "  Restart now",
                                            "  Maintenance finished", "Logoff (2)", "  Please log off",
                                            "  Idle session", "General (1)", "  Greeting"}));
                     EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("btnAddItem"))->text(),
                               QStringLiteral("Add Preset"));
                     // Queued before the click, because the prompt is answered while the click is
                     // still being handled.
                     FPrompts.Answer(Input(QStringLiteral("Extra")));
                     Click(dialog, "btnAddCategory");
                     // Removal acts on the current item, here "Maintenance" with its three
                     // presets, and asks for confirmation.
                     tree->setCurrentItem(tree->topLevelItem(0));
                     FPrompts.Answer(mrYes);
                     Click(dialog, "btnRemove");
                     // Three seeded categories, plus "Extra", minus "Maintenance".
                     EXPECT_EQ(tree->topLevelItemCount(), 3);
                     Click(dialog, "CancelBtn");
                 });
    // Returns after the handler above has closed the dialog, so the checks can follow directly.
    MenuAction(&popup, QStringLiteral("Manage presets"))->trigger();
    EXPECT_EQ(manager.Categories().Count(), 3);
    // The count alone proves nothing, since the edited tree also had three categories. The name
    // does: "Maintenance" was removed in the dialog and is still first here.
    EXPECT_EQ(manager.Categories()[0]->Name(), QStringLiteral("Maintenance"));
    EXPECT_EQ(StoredLines(DatabasePath), seeded);

    // The same with OK: the manager holds the edited copy and has saved it.
    OnNextDialog(QStringLiteral("DlgPresetTreeManager"),
                 [this](QDialog* dialog)
                 {
                     auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("vstTree"));
                     // The blanks around the name are trimmed: the checks below find plain
                     // "Extra".
                     FPrompts.Answer(Input(QStringLiteral("  Extra  ")));
                     Click(dialog, "btnAddCategory");
                     // Moves "Logoff" from the second place to the first.
                     tree->setCurrentItem(tree->topLevelItem(1));
                     Click(dialog, "btnMoveUp");
                     Click(dialog, "OKBtn");
                 });
    MenuAction(&popup, QStringLiteral("Manage presets"))->trigger();
    QStringList names;
    for (const auto& category : manager.Categories())
        names << category->Name();
    EXPECT_EQ(names, (QStringList{"Logoff", "Maintenance", "General", "Extra"}));
    const QStringList stored = StoredLines(DatabasePath);
    // Display orders are stored by the new positions, so "Logoff" now has 0.
    EXPECT_EQ(stored.first(), QStringLiteral("Logoff#0 Please log off#0"));
    // "Extra" has no presets, so the preset name and order after its own order 3 are empty.
    EXPECT_EQ(stored.last(), QStringLiteral("Extra#3 #"));
    // The new category without presets adds one row to the joined list. Moving a category adds
    // none.
    EXPECT_EQ(stored.size(), seeded.size() + 1);
    // Lets the popup refresh itself, since it has to show the order just saved.
    emit popup.aboutToShow();
    EXPECT_EQ(MenuCaptions(&popup).first(), QStringLiteral("Logoff"));
}

TEST_F(PresetTreeManager, TheEditorsManageEntryEditsPresetsShownInThePopupAndStored)
{
    // The editor brings its own presets manager, and its menu leads to the same dialog as in the
    // test above.
    TDlgEditMessage editor;
    ASSERT_NE(editor.PresetsManager(), nullptr);
    EXPECT_EQ(editor.PresetsManager()->ImageList(), PresetIcons().vilPresets);
    auto* presets = editor.findChild<QMenu*>(QStringLiteral("pmPresets"));

    OnNextDialog(
        QStringLiteral("DlgPresetTreeManager"),
        [this](QDialog* dialog)
        {
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("vstTree"));
            // Items under a collapsed category have no place in the view, and the steps below work
            // on presets directly.
            tree->expandAll();
            // A preset edited in the preset editor.
            tree->setCurrentItem(tree->topLevelItem(2)->child(0));
            // Registered while the outer dialog is still open: the preset editor opens on top of
            // it, during the click on btnEdit.
            OnNextDialog(
                QStringLiteral("DlgPresetEdit"),
                [](QDialog* edit)
                {
                    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Edit preset"));
                    edit->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Hello all"));
                    edit->accept();
                });
            Click(dialog, "btnEdit");
            EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), QStringLiteral("Hello all"));
            // A new preset in the category of the focused one.
            OnNextDialog(QStringLiteral("DlgPresetEdit"),
                         [](QDialog* edit)
                         {
                             // The title is what tells creating from editing, as both use the same
                             // dialog.
                             EXPECT_EQ(edit->windowTitle(), QStringLiteral("Create preset"));
                             edit->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Lunch"));
                             edit->findChild<QPlainTextEdit*>(QStringLiteral("mMessage"))
                                 ->setPlainText(QStringLiteral("Back at two"));
                             edit->accept();
                         });
            Click(dialog, "btnAddItem");
            // The focused item was a preset, not the category, and the new one still lands in
            // "General": 1 + 1 = 2.
            EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("General (2)"));
            // A preset dragged onto another category goes to its end.
            auto* categorized = static_cast<TCategorizedTree*>(tree);
            // Drags "Idle session", the second preset of "Logoff". "General" goes from 2 to 3 and
            // "Logoff" from 2 to 1.
            EXPECT_TRUE(TestSupport::DragAndDrop(categorized, tree->topLevelItem(1)->child(1), tree->topLevelItem(2),
                                                 TDropMarkPosition::dmOnNode));
            EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("General (3)"));
            // A category renamed to blanks keeps its name.
            tree->setCurrentItem(tree->topLevelItem(1));
            FPrompts.Answer(Input(QStringLiteral("   ")));
            Click(dialog, "btnEdit");
            EXPECT_EQ(FPrompts.Requests().last().Caption, QStringLiteral("Edit category"));
            // The prompt offers the bare name for editing, without the count that the tree caption
            // adds.
            EXPECT_EQ(FPrompts.Requests().last().Value, QStringLiteral("Logoff"));
            EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Logoff (1)"));
            // The icons: presets by their type, categories by the folder images.
            EXPECT_FALSE(tree->topLevelItem(0)->child(0)->icon(0).isNull());
            EXPECT_FALSE(tree->topLevelItem(1)->icon(0).isNull());
            // A picture of the dialog is saved only when the environment variable names a folder.
            // Otherwise the test writes none.
            if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
            {
                QDir().mkpath(folder);
                dialog->grab().save(QDir(folder).filePath(QStringLiteral("preset-tree-manager.png")));
            }
            Click(dialog, "OKBtn");
        });
    MenuAction(presets, QStringLiteral("Manage presets"))->trigger();

    emit presets->aboutToShow();
    const QStringList captions = MenuCaptions(presets);
    const int general = int(captions.indexOf(QStringLiteral("General")));
    // indexOf gives -1 for a missing caption, which would make the slice below meaningless.
    ASSERT_GE(general, 0);
    // The category and its three presets in order: the edited one in its old place, the new one
    // after it, the dragged one last.
    EXPECT_EQ(captions.mid(general, 4), (QStringList{"General", "  Hello all", "  Lunch", "  Idle session"}));
    const QStringList stored = StoredLines(DatabasePath);
    // Slices from the first "Logoff" row to the end. That "General" follows directly shows "Idle
    // session" has left its old category, and the presets of "General" are numbered 0, 1, 2.
    EXPECT_EQ(stored.mid(stored.indexOf(QStringLiteral("Logoff#1 Please log off#0"))),
              (QStringList{"Logoff#1 Please log off#0", "General#2 Hello all#0", "General#2 Lunch#1",
                           "General#2 Idle session#2"}));
}
