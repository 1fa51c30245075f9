/*
 * Tests the notes manager against a real SQLite file and a seed script, both in a temporary folder
 * that each test gets afresh. A test makes a manager, changes its collection directly or through
 * the manager, and then checks the menus, the live objects or the stored rows, which are read over
 * a separate connection. Dialogs are answered from a script that must be filled before the command
 * that asks. Destroying a manager saves its collection while AutoSave is on, so tests that must
 * not write turn it off first. The large-store tests add enough rows to have the load done by a
 * worker.
 */
#include "CategorizedItemsTestManager.h"
#include "TestSupport.h"
#include "TestThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The category has the fixed id 1 because the note refers to it; the note's own id is left to the
// database.
const char* const NotesSeed =
    "INSERT INTO note_categories (id, name, display_order) VALUES (1, 'Greetings', 0);\n"
    "INSERT INTO notes (category_id, name, body, display_order) VALUES (1, 'Hello', 'Hello all', 0);\n";

// Entry captions of a menu, submenus indented, separators as "-".
QStringList MenuText(const QMenu* menu, const QString& indent = {})
{
    QStringList lines;
    for (const QAction* action : menu->actions())
    {
        // The text is taken as the action holds it, so an ampersand doubled for display stays
        // doubled in the result.
        lines << indent + (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->menu())
            lines << MenuText(action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Searches depth first and returns the first match, so a submenu's entries are tried before the
// entry that follows it. Gives null when nothing matches.
QAction* FindAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
    {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* found = FindAction(action->menu(), text))
                return found;
    }
    return nullptr;
}

} // namespace

// Database and seed paths stay the same within a test, so a second manager opens what the first
// one stored.
class CategorizedManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        WriteFile(SeedPath(), NotesSeed);
    }

    QString DatabasePath() const { return FDir.filePath(QStringLiteral("database.sqlite")); }
    QString SeedPath() const { return FDir.filePath(QStringLiteral("notes.sql")); }
    QString FilePath(const QString& name) const { return FDir.filePath(name); }

    // Opening for writing truncates, so a second call replaces the content. The file is closed on
    // return, so a manager made next reads the complete text. A failed assertion ends just this
    // helper, not the calling test.
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<TNotesManager> NewManager() { return std::make_unique<TNotesManager>(DatabasePath(), SeedPath()); }

    // Opens a connection of its own, so it sees what was committed to the file and not what a
    // manager merely holds in memory. Returns -1 when the query gives no row, which keeps that
    // apart from a count of 0.
    qint64 Scalar(const QString& sql)
    {
        TSQLiteDatabase db(DatabasePath());
        const TSQLiteTable table = db.GetTable(sql);
        return table.Eof() ? -1 : table.FieldAsInteger(0);
    }

    QTemporaryDir FDir;
    TestSupport::TScriptedPrompts FPrompts;
};

TEST_F(CategorizedManager, MenusShowValidEntriesAndTheManagementCommands)
{
    auto manager = NewManager();
    TNoteCategories& categories = manager->Categories();
    // The ampersand comes out doubled in the menu, because Qt reads a single one as the mark of a
    // shortcut letter.
    categories[0]->AddNote(QStringLiteral("Copy & Paste"));
    categories.AddCategory(QStringLiteral("Empty"));                      // shown without children
    categories.AddCategory(QStringLiteral(""));                           // blank: left out
    categories.AddCategory(QStringLiteral("Broken"))->AddNote(QString()); // an invalid item hides it

    QMenu root;
    manager->SetupMainMenuItem(&root);
    // Setting up the same root twice must neither track it twice nor double its entries.
    manager->SetupMainMenuItem(&root);
    EXPECT_EQ(manager->TrackedMainMenuItemCount(), 1);
    EXPECT_EQ(MenuText(&root), (QStringList{"Greetings", "  Hello", "  Copy && Paste", "Empty", "-", "Import notes",
                                            "Export notes", "Reset to defaults", "Manage notes"}));

    // Choosing an entry reports its item; the enabled check is asked for each.
    TNote* clicked = nullptr;
    manager->MenuBuilder()->OnItemClick = [&](TCategorizedMenuBuilderBase*, TNote* note) { clicked = note; };
    manager->MenuBuilder()->OnCheckItemEnabled = [](TCategorizedMenuBuilderBase*, TNote* note)
    { return note->Name() != QStringLiteral("Hello"); };
    // The enabled check is asked while the entries are built, so the menu has to be rebuilt after
    // the callback is set. Actions are looked up after this point, not kept from before it.
    manager->RefreshMainMenu(&root);
    FindAction(&root, QStringLiteral("Copy && Paste"))->trigger();
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->Name(), QStringLiteral("Copy & Paste"));
    EXPECT_FALSE(FindAction(&root, QStringLiteral("Hello"))->isEnabled());

    // A change made through the manager rebuilds the tracked root.
    manager->AddCategory(QStringLiteral("Later"));
    // Earlier categories were added on the collection itself; this one goes through the manager,
    // and no explicit refresh is needed.
    EXPECT_TRUE(MenuText(&root).contains(QStringLiteral("Later")));
    // Keeps the manager's destructor from writing the blank and invalid entries.
    manager->SetAutoSave(false);
}

TEST_F(CategorizedManager, EmptyCollectionsAndPopupRoots)
{
    // Has to happen before the manager is made, as the seed fills the new database.
    WriteFile(SeedPath(), "");
    auto manager = NewManager();
    QMenu root;
    manager->BuildMainMenu(&root);
    // A main menu without categories stays empty, without even the management commands, while the
    // popup below still offers them and has no leading separator.
    EXPECT_TRUE(root.actions().isEmpty());

    QMenu popup;
    manager->SetupPopupMenu(&popup);
    EXPECT_TRUE(popup.actions().isEmpty()); // nothing is built before it shows
    // Emitting the signal stands in for showing the popup, so no window has to open.
    emit popup.aboutToShow();
    EXPECT_EQ(MenuText(&popup), (QStringList{"Import notes", "Export notes", "Reset to defaults", "Manage notes"}));

    // A popup with a root entry inside rebuilds only that entry.
    manager->Categories().AddCategory(QStringLiteral("Cat"))->AddNote(QStringLiteral("N"));
    QMenu withRoot;
    withRoot.addAction(QStringLiteral("Own entry"));
    QMenu* tools = withRoot.addMenu(QStringLiteral("Tools"));
    manager->SetupPopupMenu(&withRoot, tools);
    emit withRoot.aboutToShow();
    // The caller's own entry and the submenu itself survive; categories, separator and commands go
    // inside the submenu, one level deeper.
    EXPECT_EQ(MenuText(&withRoot), (QStringList{"Own entry", "Tools", "  Cat", "    N", "  -", "  Import notes",
                                                "  Export notes", "  Reset to defaults", "  Manage notes"}));

    EXPECT_THROW(manager->BuildPopupMenu(nullptr), EArgumentNilException);
    EXPECT_THROW(manager->SetupMainMenuItem(nullptr), EArgumentNilException);
    manager->SetAutoSave(false);
}

TEST_F(CategorizedManager, MergeImportCountsAndRenames)
{
    auto manager = NewManager();
    const QString file = FilePath(QStringLiteral("in.notes"));
    // Category names match without regard to case, so "greetings" joins the seeded "Greetings".
    // The three items added are the two renamed ones and "Fresh"; the two new categories are "New"
    // and "Unnamed items".
    WriteFile(file, "greetings|Hello|Hello all\n"  // equal to the live item: duplicate
                    "greetings|Hello|Other text\n" // same name, other body: "Hello (1)"
                    "greetings|Hello|Third text\n" // "Hello (2)"
                    "greetings| |x\n"              // invalid
                    "New|Fresh|f\n"
                    "Unnamed items\n"); // a category without items
    TCategorizedImportStats stats;
    ASSERT_TRUE(manager->ImportCategoriesFromFile(file, stats));
    EXPECT_EQ(stats.ItemsAdded, 3);
    EXPECT_EQ(stats.DuplicatesSkipped, 1);
    EXPECT_EQ(stats.InvalidSkipped, 1);
    EXPECT_EQ(stats.CategoriesAdded, 2);
    EXPECT_EQ(stats.CategoriesReused, 1);
    TNoteCategory* greetings = manager->Categories()[0];
    ASSERT_EQ(greetings->ItemCount(), 3);
    EXPECT_EQ(greetings->Item(1)->Name(), QStringLiteral("Hello (1)"));
    EXPECT_EQ(greetings->Item(2)->Name(), QStringLiteral("Hello (2)"));
    // An imported item has no row yet, so its id is 0 until a save gives it one.
    EXPECT_EQ(greetings->Item(2)->ID(), 0);
    EXPECT_EQ(greetings->Item(2)->DisplayOrder(), 2);

    // Again: the items added under their own names are duplicates now; renamed ones come again.
    ASSERT_TRUE(manager->ImportCategoriesFromFile(file, stats));
    // The counts are per run, not summed: 2 here, not 5. "Other text" and "Third text" are again
    // compared under the name "Hello", whose body differs, so they come in as "Hello (3)" and
    // "Hello (4)". "Hello" and "Fresh" are the two duplicates.
    EXPECT_EQ(stats.ItemsAdded, 2);
    EXPECT_EQ(stats.DuplicatesSkipped, 2);
    EXPECT_EQ(greetings->Item(3)->Name(), QStringLiteral("Hello (3)"));

    // Through the menu command: summary shown, saved because AutoSave is on.
    FPrompts.Answer(
        [&](const TPromptRequest& request)
        {
            EXPECT_EQ(request.DefaultExt, QStringLiteral("json"));
            TPromptResult result;
            result.ModalResult = mrOk;
            result.Files = {file};
            return result;
        });
    // The second answer closes the summary box; answers are used in the order they were given.
    FPrompts.Answer(mrOk);
    QMenu root;
    manager->SetupMainMenuItem(&root);
    FindAction(&root, QStringLiteral("Import notes"))->trigger();
    // The command imports on a worker: the summary comes once it is done.
    EXPECT_TRUE(manager->IsImportRunning());
    QElapsedTimer waited;
    waited.start();
    // The loop must process events for the worker's result to reach the manager. The limit of 30
    // seconds turns a hang into a failed assertion.
    while (manager->IsImportRunning() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(manager->IsImportRunning());
    EXPECT_EQ(FPrompts.Requests().last().Text, QStringLiteral("2 added"));
    // One seeded note, three from the first import, two from the second and two from the menu
    // command make 8.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 8);
}

TEST_F(CategorizedManager, ImportAndExportErrors)
{
    auto manager = NewManager();
    manager->SetAutoSave(false);
    TCategorizedImportStats stats;
    // Gives an empty string when nothing is thrown, so a missing exception fails the comparison
    // instead of passing unnoticed.
    const auto messageOf = [&](const std::function<void()>& run)
    {
        try
        {
            run();
        }
        catch (const Exception& e)
        {
            return e.Message();
        }
        return QString();
    };
    EXPECT_TRUE(messageOf([&] { manager->ImportCategoriesFromFile(FilePath(QStringLiteral("none.notes")), stats); })
                    .startsWith(QStringLiteral("File not found: ")));
    // The file must exist, or the import would stop at the missing file and not reach the check of
    // the format.
    WriteFile(FilePath(QStringLiteral("in.xyz")), "x");
    EXPECT_EQ(messageOf([&] { manager->ImportCategoriesFromFile(FilePath(QStringLiteral("in.xyz")), stats); }),
              QStringLiteral("Unsupported file format: .xyz"));
    // The extension is reported in lower case although the name has it in capitals, and the
    // refusal comes before a file is created.
    EXPECT_EQ(messageOf([&] { manager->ExportToFile(FilePath(QStringLiteral("out.XYZ"))); }),
              QStringLiteral("Unsupported file format: .xyz"));
    EXPECT_FALSE(QFileInfo::exists(FilePath(QStringLiteral("out.XYZ"))));

    // The dialog path reports the failure in a box instead of raising.
    FPrompts.Answer(
        [&](const TPromptRequest&)
        {
            TPromptResult result;
            result.ModalResult = mrOk;
            result.Files = {FilePath(QStringLiteral("out.xyz"))};
            return result;
        });
    // Answers the error box that follows the file dialog.
    FPrompts.Answer(mrOk);
    QMenu popup;
    manager->BuildPopupMenu(&popup);
    FindAction(&popup, QStringLiteral("Export notes"))->trigger();
    EXPECT_EQ(FPrompts.Requests().last().Text, QStringLiteral("Export failed: Unsupported file format: .xyz"));

    manager->ExportToFile(FilePath(QStringLiteral("out.notes")));
    QFile out(FilePath(QStringLiteral("out.notes")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The text format has one line per item: category, name and body, parted by bars.
    EXPECT_EQ(out.readAll(), QByteArray("Greetings|Hello|Hello all\n"));
}

TEST_F(CategorizedManager, ManageDialogWorksOnACopy)
{
    auto manager = NewManager();
    // Returning false means the dialog was cancelled: the edit stays in the copy and the live note
    // keeps its name.
    manager->ManageDialog = [](TNoteCategories& copy)
    {
        copy[0]->Item(0)->SetName(QStringLiteral("Changed"));
        return false;
    };
    manager->EditCategories();
    EXPECT_EQ(manager->Categories()[0]->Item(0)->Name(), QStringLiteral("Hello"));

    int notified = 0;
    manager->OnChanged = [&](auto*) { ++notified; };
    manager->ManageDialog = [](TNoteCategories& copy)
    {
        copy[0]->Item(0)->SetName(QStringLiteral("Changed"));
        copy.AddCategory(QStringLiteral("Added"));
        return true;
    };
    // Taken before the edit, to show afterwards that the accepted copy kept the link to the stored
    // row.
    const int itemID = manager->Categories()[0]->Item(0)->ID();
    manager->EditCategories();
    // Two edits accepted together cause a single notification, and the rows are in the database
    // without a save call here.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(manager->Categories()[0]->Item(0)->ID(), itemID); // the row is updated, not replaced
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'Changed'")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 2);
}

TEST_F(CategorizedManager, ResetAsksAndRestoresTheSeedInOneStep)
{
    auto manager = NewManager();
    manager->AddCategory(QStringLiteral("Mine"))->AddNote(QStringLiteral("Custom"));
    // Puts the custom note into the database, so that the failing reset below has a row it could
    // lose.
    manager->SaveToDatabase();

    FPrompts.Answer(mrNo);
    manager->ConfirmResetToDefaults();
    EXPECT_EQ(manager->Categories().Count(), 2);
    EXPECT_EQ(FPrompts.Requests().last().Kind, TMessageKind::mkWarning);

    // A failing seed keeps the user's rows and the live collection.
    WriteFile(SeedPath(), QByteArray(NotesSeed) + "INSERT INTO nowhere VALUES (1);\n");
    // The first statements of this seed are valid and just the last one fails, so the test covers
    // undoing a reset that was already partly done.
    FPrompts.Answer(mrYes);
    EXPECT_THROW(manager->ConfirmResetToDefaults(), Exception);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'Custom'")), 1);
    EXPECT_EQ(manager->Categories().Count(), 2);

    WriteFile(SeedPath(), NotesSeed);
    FPrompts.Answer(mrYes);
    manager->ConfirmResetToDefaults();
    // With a good seed "Mine" is gone from the live collection, and "Greetings" alone is left.
    ASSERT_EQ(manager->Categories().Count(), 1);
    EXPECT_EQ(manager->Categories()[0]->Name(), QStringLiteral("Greetings"));
}

TEST_F(CategorizedManager, DestructionSavesWhenAutoSaveIsOn)
{
    {
        auto manager = NewManager();
        // Added on the collection and not through the manager, so the row found below comes from
        // the save at destruction.
        manager->Categories().AddCategory(QStringLiteral("Unsaved"));
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE name = 'Unsaved'")), 1);
    {
        auto manager = NewManager();
        manager->SetAutoSave(false);
        manager->Categories().AddCategory(QStringLiteral("Dropped"));
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE name = 'Dropped'")), 0);
}

// Adds one note more than the manager loads on the calling thread, so StartLoadFromDatabase has to
// use a worker. With the seeded note the store holds Notes + 1 rows.
class CategorizedManagerLargeStore : public CategorizedManager
{
protected:
    static constexpr int Notes = int(TNotesManager::LoadOnCallerLimit) + 1;

    void SetUp() override
    {
        CategorizedManager::SetUp();
        // The manager is destroyed at once, so it neither holds the tables nor saves over the rows
        // inserted next.
        NewManager().reset(); // creates and seeds the tables
        TSQLiteDatabase db(DatabasePath());
        db.ExecSQL(QStringLiteral("INSERT INTO note_categories (id, name, display_order) VALUES (2, 'Bulk', 1)"));
        db.AddParamInt(QStringLiteral(":count"), Notes);
        // The recursive query counts x from 1 to the bound value and inserts one note per step,
        // which avoids a statement for each row.
        db.ExecSQL(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < :count) "
                                  "INSERT INTO notes (category_id, name, body, display_order) "
                                  "SELECT 2, 'Note ' || x, 'body', x FROM n"));
    }

    // Counts the items in memory, so it can be compared with StoredNotes, which counts the rows in
    // the file.
    static int ItemsOf(const TNotesManager& manager)
    {
        int count = 0;
        for (const auto& category : manager.Categories())
            count += int(category->Items().size());
        return count;
    }

    qint64 StoredNotes() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")); }
};

TEST_F(CategorizedManagerLargeStore, IsReadOnAWorkerTakenInOneStepAndSavedAgainstWhatWasRead)
{
    auto manager = NewManager();
    int changes = 0;
    manager->OnChanged = [&](auto*) { ++changes; };
    manager->StartLoadFromDatabase();
    EXPECT_TRUE(manager->Loading());
    // While the read runs the collection stays empty; a partly read state is not shown. OnChanged
    // then fires once for the whole load.
    EXPECT_EQ(manager->Categories().Count(), 0);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !manager->Loading(); }));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(ItemsOf(*manager), Notes + 1);

    // The worker's notes of the rows are the save's base: a note removed here loses its row.
    TNoteCategory* bulk = manager->FindCategory(QStringLiteral("Bulk"));
    ASSERT_NE(bulk, nullptr);
    // Takes the note out of the list directly, without RemoveItem, so the save has to find the
    // loss by comparing with the rows it read.
    bulk->MutableItems().pop_back();
    manager.reset();
    // Notes + 1 rows were stored and one was removed, which leaves Notes.
    EXPECT_EQ(StoredNotes(), Notes);
}

TEST_F(CategorizedManagerLargeStore, AChangeWaitsForTheReadAndAnEndDuringItLeavesTheStoreAsItWas)
{
    auto manager = NewManager();
    manager->StartLoadFromDatabase();
    // The call first completes the pending read, so Loading is already false on return. The new
    // category joins "Greetings" and "Bulk", which makes 3, and the later save cannot mistake
    // unread rows for deleted ones.
    manager->AddCategory(QStringLiteral("Added meanwhile"));
    EXPECT_FALSE(manager->Loading());
    EXPECT_EQ(manager->Categories().Count(), 3);
    EXPECT_EQ(ItemsOf(*manager), Notes + 1);
    manager.reset();
    EXPECT_EQ(StoredNotes(), Notes + 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 3);

    manager = NewManager();
    manager->StartLoadFromDatabase();
    // Saving here would compare an empty collection with the store; the unchanged row count below
    // shows that this does not happen.
    manager.reset(); // no save of the empty collection, no wait for the worker
    // The worker, told to stop, ends on its own; the test waits for it, as it owns what it started.
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the read of a manager that went");
    EXPECT_EQ(StoredNotes(), Notes + 1);
    manager = NewManager();
    // Without StartLoadFromDatabase the full content is there at once, however large the store.
    EXPECT_EQ(ItemsOf(*manager), Notes + 1);
}

TEST_F(CategorizedManagerLargeStore, AReadToldToStopEndsPartwayAndKeepsNoNotes)
{
    // The storage is used directly on the test's thread, so the number of stop questions is exact
    // and does not depend on timing.
    auto reader = TCategorizedStorageBase::Open<TNotesStorage>(DatabasePath(), SeedPath());
    TNoteCategories read;
    // Told at once: the query stops in its steps. Told later: the notes of the rows stop too.
    for (const int answersBeforeStop : {0, 3})
    {
        int asked = 0;
        // With 0 the first question is already answered with stop; with 3 the first three are
        // answered with go on and the fourth with stop. The count checked below also proves that
        // the reader does not ask again after a stop.
        reader->SetReadStop([&] { return ++asked > answersBeforeStop; });
        EXPECT_ANY_THROW(reader->LoadCategories(&read));
        EXPECT_EQ(asked, answersBeforeStop + 1);
        // Notes from a partial read must not remain, because a save would take them for the full
        // base.
        EXPECT_EQ(reader->KnownItemRows(), 0u);
    }
    // The last callback refers to a counter that ended with the loop, so it must be removed before
    // the next load. That load also shows that the reader is still usable after two stopped reads.
    reader->SetReadStop({});
    reader->LoadCategories(&read);
    EXPECT_EQ(reader->KnownItemRows(), size_t(Notes + 1));
}
