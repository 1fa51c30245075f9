#include "CategorizedItemsTestKind.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Re-runnable, as a reset runs it over the rows another program added.
const char* const SeedScript =
    "INSERT OR IGNORE INTO note_categories (id, name, image_name, display_order) VALUES (1, 'Greetings', 'wave', 0);\n"
    "INSERT INTO notes (category_id, name, body, display_order) SELECT 1, 'Hello', 'Hello all', 0\n"
    "  WHERE NOT EXISTS (SELECT 1 FROM notes WHERE category_id = 1 AND name = 'Hello');\n"
    "INSERT INTO notes (category_id, name, body, display_order) SELECT 1, 'Bye', 'Good bye', 1\n"
    "  WHERE NOT EXISTS (SELECT 1 FROM notes WHERE category_id = 1 AND name = 'Bye');\n";

} // namespace

class CategorizedStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        WriteSeed(SeedScript);
    }

    QString DatabasePath() const { return FDir.filePath(QStringLiteral("data/sub/database.sqlite")); }
    QString SeedPath() const { return FDir.filePath(QStringLiteral("notes.sql")); }

    void WriteSeed(const QByteArray& text)
    {
        QFile file(SeedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF" + text);
    }

    std::unique_ptr<TNotesStorage> Open(int schemaVersion = 2)
    {
        return TCategorizedStorageBase::Open<TNotesStorage>(DatabasePath(), SeedPath(), schemaVersion);
    }

    // A second connection, as another program would see the file.
    qint64 Scalar(const QString& sql)
    {
        TSQLiteDatabase db(DatabasePath());
        const TSQLiteTable table = db.GetTable(sql);
        return table.Eof() ? -1 : table.FieldAsInteger(0);
    }

    QTemporaryDir FDir;
};

namespace
{
QStringList AllNames(const TNoteCategories& categories)
{
    QStringList names;
    for (const auto& category : categories)
    {
        names << category->Name();
        for (const auto& note : category->Items())
            names << QStringLiteral("  ") + note->Name();
    }
    return names;
}
} // namespace

TEST_F(CategorizedStorage, FreshDatabaseIsCreatedAndSeededInOneTransaction)
{
    auto storage = Open();
    EXPECT_TRUE(QFileInfo::exists(DatabasePath())); // the missing folders were created
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                    "('db_version', 'note_categories', 'notes')")),
              3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT version FROM db_version WHERE module_name = 'notes_storage'")), 2);
    EXPECT_EQ(storage->GetDatabaseVersion(), 2);

    TNoteCategories categories;
    storage->LoadCategories(&categories);
    EXPECT_EQ(AllNames(categories), (QStringList{"Greetings", "  Hello", "  Bye"}));
    EXPECT_EQ(categories[0]->ImageName(), QStringLiteral("wave"));
}

TEST_F(CategorizedStorage, FailingSeedLeavesNoTablesBehind)
{
    WriteSeed(QByteArray(SeedScript) + "INSERT INTO nowhere VALUES (1);\n");
    try
    {
        Open();
        FAIL() << "the broken seed was accepted";
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't create tables: "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nowhere")));
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), 0);
}

TEST_F(CategorizedStorage, UpgradesFromThePreviousVersionAndKeepsRows)
{
    QDir().mkpath(QFileInfo(DatabasePath()).absolutePath());
    {
        TSQLiteDatabase db(DatabasePath());
        db.ExecScript(TNotesStorage::SchemaV1() +
                      QStringLiteral("INSERT INTO db_version VALUES ('notes_storage', 1);"
                                     "INSERT INTO db_version VALUES ('other_module', 5);"
                                     "INSERT INTO note_categories (name) VALUES ('Kept');"
                                     "INSERT INTO notes (category_id, name) VALUES (1, 'Old');"));
    }
    auto storage = Open();
    EXPECT_EQ(storage->Migrations, (QList<int>{1}));
    EXPECT_EQ(storage->GetDatabaseVersion(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT version FROM db_version WHERE module_name = 'other_module'")), 5);

    TNoteCategories categories;
    storage->LoadCategories(&categories);
    EXPECT_EQ(AllNames(categories), (QStringList{"Kept", "  Old"})); // not re-seeded
    categories[0]->Item(0)->SetBody(QStringLiteral("now with a body"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE body = 'now with a body'")), 1);

    storage.reset();
    EXPECT_TRUE(Open()->Migrations.isEmpty()); // current: nothing to do
}

TEST_F(CategorizedStorage, SaveSynchronisesRowsAndKeepsIDs)
{
    auto storage = Open();
    TNoteCategories categories;
    storage->LoadCategories(&categories);
    TNoteCategory* added = categories.AddCategory(QStringLiteral("New"));
    added->AddNote(QStringLiteral("First"));
    categories[0]->RemoveItem(categories[0]->FindItemByName(QStringLiteral("Bye")));
    storage->SaveCategories(&categories);
    const int newID = added->ID();
    const int firstID = added->Item(0)->ID();
    EXPECT_GT(newID, 0);
    EXPECT_GT(firstID, 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 2);

    storage->SaveCategories(&categories); // a second save changes nothing
    EXPECT_EQ(added->ID(), newID);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 2);

    // A row deleted behind the program's back stays deleted while the program leaves it alone, and comes back
    // under a new id once the program changes it.
    Scalar(QStringLiteral("DELETE FROM notes WHERE name = 'First' RETURNING id"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'First'")), 0);
    added->Item(0)->SetBody(QStringLiteral("changed"));
    storage->SaveCategories(&categories);
    EXPECT_NE(added->Item(0)->ID(), firstID);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'First'")), 1);

    // So does a category row, without the items it held: they went with it, and only an item the program
    // changes comes back.
    Scalar(QStringLiteral("DELETE FROM note_categories WHERE name = 'New' RETURNING id"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE name = 'New'")), 0);
    added->SetImageName(QStringLiteral("changed"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE name = 'New'")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'First'")), 0);
    added->Item(0)->SetBody(QStringLiteral("changed again"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes n JOIN note_categories c ON c.id = n.category_id "
                                    "WHERE c.name = 'New'")),
              1);

    // A removed category takes its item rows with it: no orphans.
    categories.RemoveCategory(QStringLiteral("New"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 1);
}

TEST_F(CategorizedStorage, AnInvalidItemIsSkippedWithoutLosingItsCategory)
{
    auto storage = Open();
    TNoteCategories categories;
    storage->LoadCategories(&categories);
    TNoteCategory* greetings = categories[0];
    greetings->AddNote(QStringLiteral("   ")); // blank name: invalid
    greetings->Item(0)->SetBody(QStringLiteral("edited"));
    storage->SaveCategories(&categories);

    TNoteCategories reloaded;
    storage->LoadCategories(&reloaded);
    EXPECT_EQ(AllNames(reloaded), (QStringList{"Greetings", "  Hello", "  Bye"}));
    EXPECT_EQ(reloaded[0]->Item(0)->Body(), QStringLiteral("edited"));

    // A category without a name is not stored; it loses its row and its IDs say so.
    greetings->SetName(QStringLiteral(" "));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 0);
    EXPECT_EQ(greetings->ID(), 0);
    EXPECT_EQ(greetings->Item(0)->ID(), 0);
    greetings->SetName(QStringLiteral("Back"));
    storage->SaveCategory(greetings);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 2);
}

TEST_F(CategorizedStorage, RolledBackSaveResetsTheIDsItGaveOut)
{
    auto storage = Open();
    TNoteCategories categories;
    storage->LoadCategories(&categories);
    TNoteCategory* added = categories.AddCategory(QStringLiteral("New"));
    added->AddNote(QStringLiteral("A"));
    TNote* existing = categories[0]->Item(0);
    const int existingID = existing->ID();

    // A trigger makes the second new note fail after the category and the first note got their ids.
    Scalar(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON notes WHEN NEW.name = 'B' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    added->AddNote(QStringLiteral("B"));
    try
    {
        storage->SaveCategories(&categories);
        FAIL() << "the save went through";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save categories: refused"));
    }
    EXPECT_EQ(added->ID(), 0);
    EXPECT_EQ(added->Item(0)->ID(), 0);
    EXPECT_EQ(existing->ID(), existingID);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 1);

    Scalar(QStringLiteral("DROP TRIGGER refuse"));
    storage->SaveCategories(&categories);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name IN ('A', 'B')")), 2);
}

TEST_F(CategorizedStorage, TransactionsDoNotNestAndFailuresCarryTheirContext)
{
    auto storage = Open();
    TNoteCategories categories;
    storage->LoadCategories(&categories);
    categories.AddCategory(QStringLiteral("Extra"));
    storage->Database().BeginTransaction();
    try
    {
        storage->SaveCategories(&categories);
        FAIL();
    }
    catch (const ESQLiteException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Transaction already open"));
    }
    storage->Database().Rollback();
    EXPECT_EQ(categories[1]->ID(), 0);

    try
    {
        storage->ImportFromSQL(FDir.filePath(QStringLiteral("missing.sql")));
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File not found: ")));
    }
}

TEST_F(CategorizedStorage, ResetToDefaultsIsOneTransaction)
{
    auto storage = Open();
    TNoteCategories categories;
    storage->LoadCategories(&categories);
    categories.AddCategory(QStringLiteral("Mine"))->AddNote(QStringLiteral("Keep me"));
    storage->SaveCategories(&categories);

    // A seed that fails half-way (and built-in rows after it) must leave the user's rows alone.
    WriteSeed(QByteArray(SeedScript) + "INSERT INTO nowhere VALUES (1);\n");
    EXPECT_THROW(storage->ResetToDefaults(), Exception);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE name = 'Keep me'")), 1);

    WriteSeed(SeedScript);
    storage->AfterSeed = [](TSQLiteDatabase& db)
    { db.ExecSQL(QStringLiteral("INSERT INTO note_categories (name) VALUES ('Built-in')")); };
    storage->ResetToDefaults();
    TNoteCategories reloaded;
    storage->LoadCategories(&reloaded);
    EXPECT_EQ(AllNames(reloaded), (QStringList{"Greetings", "  Hello", "  Bye", "Built-in"}));

    storage->ClearAll();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 0);
}

namespace
{
QStringList StoredNotes(const QString& databasePath)
{
    TSQLiteDatabase db(databasePath);
    QStringList notes;
    for (TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT c.name, n.name, n.body FROM notes n JOIN "
                                                        "note_categories c ON c.id = n.category_id ORDER BY 1, 2"));
         !rows.Eof(); rows.Next())
        notes << rows.FieldAsString(0) + u'/' + rows.FieldAsString(1) + u'=' + rows.FieldAsString(2);
    return notes;
}
} // namespace

// Two programs over one database, each with its own storage and copy of the collection: what either adds,
// edits or deletes survives the other's closing save, whichever saves first. (Before, each save replaced the
// tables with its own copy and deleted what the other had added meanwhile.)
TEST_F(CategorizedStorage, TwoProgramsKeepEachOthersChangesInEitherOrder)
{
    for (const bool firstSavesFirst : {true, false})
    {
        SCOPED_TRACE(firstSavesFirst ? "first saves first" : "second saves first");
        QFile::remove(DatabasePath());
        QFile::remove(DatabasePath() + QStringLiteral("-wal"));
        QFile::remove(DatabasePath() + QStringLiteral("-shm"));
        auto first = Open();
        auto second = Open();
        TNoteCategories firstCopy;
        TNoteCategories secondCopy;
        first->LoadCategories(&firstCopy);
        second->LoadCategories(&secondCopy);

        // The first imports a category and edits a note; the second adds a note, deletes one, and both add a
        // category of the same name.
        TNoteCategory* imported = firstCopy.AddCategory(QStringLiteral("Imported"));
        for (int i = 0; i < 3; ++i)
            imported->AddNote(QStringLiteral("Tool %1").arg(i));
        firstCopy[0]->FindItemByName(QStringLiteral("Hello"))->SetBody(QStringLiteral("edited by the first"));
        firstCopy.AddCategory(QStringLiteral("Shared"))->AddNote(QStringLiteral("From the first"));
        secondCopy[0]->AddNote(QStringLiteral("Added by the second"));
        secondCopy[0]->RemoveItem(secondCopy[0]->FindItemByName(QStringLiteral("Bye")));
        secondCopy.AddCategory(QStringLiteral("Shared"))->AddNote(QStringLiteral("From the second"));

        if (firstSavesFirst)
        {
            first->SaveCategories(&firstCopy);
            second->SaveCategories(&secondCopy);
        }
        else
        {
            second->SaveCategories(&secondCopy);
            first->SaveCategories(&firstCopy);
        }
        // Each saves once more at its end, with nothing new: that writes nothing.
        first->SaveCategories(&firstCopy);
        second->SaveCategories(&secondCopy);
        first.reset();
        second.reset();

        EXPECT_EQ(StoredNotes(DatabasePath()),
                  (QStringList{"Greetings/Added by the second=text", "Greetings/Hello=edited by the first",
                               "Imported/Tool 0=text", "Imported/Tool 1=text", "Imported/Tool 2=text",
                               "Shared/From the first=text", "Shared/From the second=text"}));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories")), 3);
    }
}

// A save that has nothing of its own to write leaves the other program's edits and deletions as they are;
// what both changed ends as the later save wrote it.
TEST_F(CategorizedStorage, AnUnchangedCopyWritesNothingOverTheOtherProgram)
{
    auto first = Open();
    auto second = Open();
    TNoteCategories firstCopy;
    TNoteCategories secondCopy;
    first->LoadCategories(&firstCopy);
    second->LoadCategories(&secondCopy);

    firstCopy[0]->FindItemByName(QStringLiteral("Hello"))->SetBody(QStringLiteral("first"));
    firstCopy[0]->SetImageName(QStringLiteral("renamed image"));
    firstCopy[0]->RemoveItem(firstCopy[0]->FindItemByName(QStringLiteral("Bye")));
    first->SaveCategories(&firstCopy);
    second->SaveCategories(&secondCopy);
    EXPECT_EQ(StoredNotes(DatabasePath()), (QStringList{"Greetings/Hello=first"}));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE image_name = 'renamed image'")), 1);

    secondCopy[0]->FindItemByName(QStringLiteral("Hello"))->SetBody(QStringLiteral("second"));
    second->SaveCategories(&secondCopy);
    EXPECT_EQ(StoredNotes(DatabasePath()), (QStringList{"Greetings/Hello=second"}));
}

namespace
{
// The notes of one category in their stored order: "name@display_order=body".
QStringList StoredOrder(const QString& databasePath, const QString& category)
{
    TSQLiteDatabase db(databasePath);
    db.AddParamText(QStringLiteral(":category"), category);
    QStringList notes;
    for (TSQLiteTable rows = db.GetTable(QStringLiteral(
             "SELECT n.name, n.display_order, n.body FROM notes n JOIN note_categories c ON c.id = n.category_id "
             "WHERE c.name = :category ORDER BY n.display_order, n.name"));
         !rows.Eof(); rows.Next())
        notes << rows.FieldAsString(0) + u'@' + QString::number(rows.FieldAsInteger(1)) + u'=' + rows.FieldAsString(2);
    return notes;
}

void SaveInOrder(bool firstSavesFirst, TNotesStorage& first, TNoteCategories& firstCopy, TNotesStorage& second,
                 TNoteCategories& secondCopy)
{
    if (firstSavesFirst)
    {
        first.SaveCategories(&firstCopy);
        second.SaveCategories(&secondCopy);
    }
    else
    {
        second.SaveCategories(&secondCopy);
        first.SaveCategories(&firstCopy);
    }
    // Each saves once more at its end.
    first.SaveCategories(&firstCopy);
    second.SaveCategories(&secondCopy);
}
} // namespace

// A deletion renumbers the items after it; the save writes only their order, so the other program's edit of a
// later item and its deletion of another survive, whichever program saves first. (Before, the renumbered rows
// were written whole: the edit was overwritten and the deleted row came back.) Categories the same.
TEST_F(CategorizedStorage, ADeletionWritesOnlyTheOrderOfTheRowsAfterIt)
{
    for (const bool firstSavesFirst : {true, false})
    {
        SCOPED_TRACE(firstSavesFirst ? "the deleting program saves first" : "the editing program saves first");
        {
            auto setup = Open();
            TNoteCategories categories;
            setup->LoadCategories(&categories);
            categories.Clear();
            for (const char* name : {"A", "B", "C"})
            {
                TNoteCategory* category = categories.AddCategory(QString::fromLatin1(name));
                for (int i = 1; i <= 5; ++i)
                    category->AddNote(QStringLiteral("N%1").arg(i));
            }
            setup->SaveCategories(&categories);
        }
        auto first = Open();
        auto second = Open();
        TNoteCategories firstCopy;
        TNoteCategories secondCopy;
        first->LoadCategories(&firstCopy);
        second->LoadCategories(&secondCopy);

        // The first deletes the note N2 of B and the category A (so B and C move up); the second edits N4 of B,
        // deletes N5 of B and edits the category C.
        TNoteCategory* firstB = firstCopy.FindCategoryByName(QStringLiteral("B"));
        firstB->RemoveItem(firstB->FindItemByName(QStringLiteral("N2")));
        firstCopy.RemoveCategory(QStringLiteral("A"));
        TNoteCategory* secondB = secondCopy.FindCategoryByName(QStringLiteral("B"));
        secondB->FindItemByName(QStringLiteral("N4"))->SetBody(QStringLiteral("edited"));
        secondB->RemoveItem(secondB->FindItemByName(QStringLiteral("N5")));
        secondCopy.FindCategoryByName(QStringLiteral("C"))->SetImageName(QStringLiteral("edited"));

        SaveInOrder(firstSavesFirst, *first, firstCopy, *second, secondCopy);
        first.reset();
        second.reset();

        EXPECT_EQ(StoredOrder(DatabasePath(), QStringLiteral("B")),
                  (QStringList{"N1@0=text", "N3@1=text", "N4@2=edited"}));
        TSQLiteDatabase db(DatabasePath());
        QStringList categories;
        for (TSQLiteTable rows = db.GetTable(
                 QStringLiteral("SELECT name, display_order, image_name FROM note_categories ORDER BY display_order"));
             !rows.Eof(); rows.Next())
            categories << rows.FieldAsString(0) + u'@' + QString::number(rows.FieldAsInteger(1)) + u'=' +
                              rows.FieldAsString(2);
        EXPECT_EQ(categories, (QStringList{"B@0=", "C@1=edited"}));
    }
}

// One program deletes a category while the other changes one of its items: the category comes back with that
// item only (the rest went with the deletion). A change of order alone brings nothing back.
TEST_F(CategorizedStorage, ADeletedCategoryComesBackWithTheOneItemTheOtherProgramChanged)
{
    auto first = Open();
    auto second = Open();
    TNoteCategories firstCopy;
    first->LoadCategories(&firstCopy);
    TNoteCategory* tools = firstCopy.AddCategory(QStringLiteral("Tools"));
    for (int i = 1; i <= 4; ++i)
        tools->AddNote(QStringLiteral("N%1").arg(i));
    first->SaveCategories(&firstCopy);
    TNoteCategories secondCopy;
    second->LoadCategories(&secondCopy);

    firstCopy.RemoveCategory(QStringLiteral("Tools"));
    first->SaveCategories(&firstCopy);

    TNoteCategory* secondTools = secondCopy.FindCategoryByName(QStringLiteral("Tools"));
    secondTools->MoveItemToPosition(3, 0);
    second->SaveCategories(&secondCopy);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM note_categories WHERE name = 'Tools'")), 0);

    secondTools->FindItemByName(QStringLiteral("N3"))->SetBody(QStringLiteral("edited"));
    second->SaveCategories(&secondCopy);
    second->SaveCategories(&secondCopy);
    EXPECT_EQ(StoredOrder(DatabasePath(), QStringLiteral("Tools")), (QStringList{"N3@3=edited"}));

    TNoteCategories reloaded;
    first->LoadCategories(&reloaded);
    EXPECT_EQ(AllNames(reloaded), (QStringList{"Greetings", "  Hello", "  Bye", "Tools", "  N3"}));
}

// A reset deletes the rows its program read or wrote and adds the defaults; what the other program added (a
// category of seven items, an item in a seeded category) stays, whether it was saved before or after the reset.
TEST_F(CategorizedStorage, AResetKeepsTheRowsAnotherProgramAdded)
{
    for (const bool otherSavesFirst : {true, false})
    {
        SCOPED_TRACE(otherSavesFirst ? "the other saves before the reset" : "the other saves after the reset");
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(DatabasePath() + QString::fromLatin1(suffix));
        auto resetting = Open();
        auto other = Open();
        TNoteCategories resettingCopy;
        TNoteCategories otherCopy;
        resetting->LoadCategories(&resettingCopy);
        other->LoadCategories(&otherCopy);

        resettingCopy[0]->FindItemByName(QStringLiteral("Hello"))->SetBody(QStringLiteral("mine"));
        resettingCopy.AddCategory(QStringLiteral("Mine"))->AddNote(QStringLiteral("Gone at the reset"));
        resetting->SaveCategories(&resettingCopy);
        TNoteCategory* imported = otherCopy.AddCategory(QStringLiteral("Imported"));
        for (int i = 0; i < 7; ++i)
            imported->AddNote(QStringLiteral("Tool %1").arg(i));
        otherCopy[0]->AddNote(QStringLiteral("Theirs"));

        if (otherSavesFirst)
            other->SaveCategories(&otherCopy);
        resetting->ResetToDefaults();
        resetting->LoadCategories(&resettingCopy);
        other->SaveCategories(&otherCopy);
        resetting->SaveCategories(&resettingCopy);
        other->SaveCategories(&otherCopy);

        EXPECT_EQ(
            StoredNotes(DatabasePath()),
            (QStringList{"Greetings/Bye=Good bye", "Greetings/Hello=Hello all", "Greetings/Theirs=text",
                         "Imported/Tool 0=text", "Imported/Tool 1=text", "Imported/Tool 2=text", "Imported/Tool 3=text",
                         "Imported/Tool 4=text", "Imported/Tool 5=text", "Imported/Tool 6=text"}));
        if (otherSavesFirst)
        {
            EXPECT_EQ(AllNames(resettingCopy).size(), 12); // the reloaded copy shows them
        }
    }
}
