// The tools store: a new database, the upgrade of a version-1 store, loading and saving with every value
// bound (names with quotes included), reset to defaults in one transaction, a save stopped part-way rolled
// back whole, and the SQL export.
#include "CommandList.Storage.h"
#include "Common.CancellationToken.h"
#include "SQLiteTable3.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace StorageTestsUnit
{
// Reads without text mode, so line endings reach the comparison untouched. A file that can't be
// opened records a failure but doesn't stop the test: the result is then an empty string.
QString ReadText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Flattens a result so that a test can compare it with one QStringList: the fields of a row are
// joined with a bar, so commands_storage and 3 become "commands_storage|3". A query without rows
// gives an empty list. A bar inside a value would look like a field border.
QStringList Rows(TSQLiteDatabase& db, const QString& sql)
{
    QStringList rows;
    for (TSQLiteTable table = db.GetTable(sql); !table.Eof(); table.Next())
    {
        QStringList fields;
        for (int i = 0; i < table.ColCount(); ++i)
            fields << table.FieldAsString(i);
        rows << fields.join(u'|');
    }
    return rows;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder
// and no database. Calling Open again within a test reaches the same file, which is how a restart
// or a second program is played. Storages held as locals of the test body are gone before FDir
// removes the folder.
class CommandsStorageTest : public ::testing::Test
{
protected:
    QString DatabasePath() const { return FDir.filePath(QStringLiteral("database.sqlite")); }
    static QString SeedPath() { return QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql"); }
    // An empty seed path opens the store without a seed script; the two built-in categories are
    // still created, but not "Computer".
    std::unique_ptr<TCommandsStorage> Open(const QString& seed = SeedPath())
    {
        return TCategorizedStorageBase::Open<TCommandsStorage>(DatabasePath(), seed);
    }
    QTemporaryDir FDir;
};
} // namespace StorageTestsUnit

using namespace StorageTestsUnit;

TEST_F(CommandsStorageTest, ANewDatabaseHasTheSchemaTheSeedAndTheBuiltInTools)
{
    auto storage = Open();
    TSQLiteDatabase& db = storage->Database();
    // Ordering by rowid lists the objects in the order they were created. The filter drops
    // SQLite's own tables and the automatic indexes, which have no SQL text. The last separator is
    // added by hand because join puts none after the final statement.
    const QString schema = Rows(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                                                   "LIKE 'sqlite_%' ORDER BY rowid"))
                               .join(QStringLiteral(";\n")) +
                           QStringLiteral(";\n");
    // The match is on exact text, so even a change of spacing in a CREATE statement needs the same
    // change in the golden file.
    EXPECT_EQ(schema, ReadText(QStringLiteral(KORVANE_COMMANDLIST_FIXTURES "/schema.golden.sql")));
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT module_name, version FROM db_version")),
              QStringList{QStringLiteral("commands_storage|3")});

    TCommandCategories categories;
    storage->LoadCategories(&categories);
    // This one must stop the test, since the lines below index into the list.
    ASSERT_EQ(categories.Count(), 3);
    EXPECT_EQ(categories[0]->Name(), QStringLiteral("Computer")); // from the seed script
    EXPECT_EQ(categories[1]->Name(), QStringLiteral("Remote Desktop Services"));
    EXPECT_EQ(categories[2]->Name(), QStringLiteral("System Monitoring"));
    EXPECT_EQ(categories[1]->ItemCount(), 4);
    EXPECT_EQ(categories[2]->ItemCount(), 3);
    for (const auto& tool : categories[1]->Items())
        EXPECT_EQ(tool->Level(), TCommandLevel::lvSession);
    const TCommand* endTree = categories[2]->Item(2);
    EXPECT_EQ(endTree->Name(), QStringLiteral("End process tree"));
    // Placeholders are stored as written; loading doesn't expand them.
    EXPECT_EQ(endTree->Parameters(), QStringLiteral("/k taskkill /T /PID %pid% /S %computer_name%"));
    EXPECT_EQ(endTree->Level(), TCommandLevel::lvProcess);
    EXPECT_EQ(endTree->Operation(), QStringLiteral("open"));
    // Without the C++ escapes the stored text is \\%computer_name%\c$\Users\%session_user%.
    EXPECT_EQ(categories[1]->Item(2)->Parameters(), QStringLiteral("\\\\%computer_name%\\c$\\Users\\%session_user%"));
}

TEST_F(CommandsStorageTest, AVersionOneStoreUpgrades)
{
    {
        // The inner scope closes this connection before the storage opens the same file and
        // upgrades it.
        TSQLiteDatabase db(DatabasePath());
        db.ExecScript(ReadText(QStringLiteral(KORVANE_COMMANDLIST_FIXTURES "/commands_v1.sql")));
    }
    auto storage = Open(QString());
    EXPECT_EQ(storage->GetDatabaseVersion(), 3);
    TCommandCategories categories;
    storage->LoadCategories(&categories);
    ASSERT_EQ(categories.Count(), 3);
    EXPECT_EQ(categories[0]->Item(0)->Level(), TCommandLevel::lvComputer);
    EXPECT_EQ(categories[0]->Item(0)->MultiTarget(), TCommandMultiTarget::mtAsk);
    // The user's own "Session info" is kept as it was; the other three built-in session tools follow it.
    const TCommandCategory* rds = categories.FindCategoryByName(QStringLiteral("Remote Desktop Services"));
    ASSERT_EQ(rds->ItemCount(), 4);
    EXPECT_EQ(rds->Item(0)->FileName(), QStringLiteral("my.exe"));
    EXPECT_EQ(rds->Item(1)->Name(), QStringLiteral("Logon info (quser)"));
    // Display orders count from 0, so the first added tool gets 1, right behind the user's own
    // tool.
    EXPECT_EQ(rds->Item(1)->DisplayOrder(), 1);
    EXPECT_EQ(categories[2]->Name(), QStringLiteral("System Monitoring"));
    EXPECT_EQ(categories[2]->DisplayOrder(), 2);

    // A built-in tool the user deleted after the upgrade does not come back at the next start.
    storage->DeleteItem(rds->Item(1)->ID());
    // The first storage has to be released before the next Open, so that the second one goes
    // through a real start on the stored file.
    storage.reset();
    storage = Open(QString());
    storage->LoadCategories(&categories);
    // Four tools less the deleted one leaves 3. The category is looked up again because the tree
    // has been reloaded since rds was taken.
    EXPECT_EQ(categories.FindCategoryByName(QStringLiteral("Remote Desktop Services"))->ItemCount(), 3);
}

TEST_F(CommandsStorageTest, SavesBindEveryValueAndLevelsOutOfRangeAreClamped)
{
    auto storage = Open(QString());
    TCommandCategories categories;
    storage->LoadCategories(&categories);
    // The name carries both kinds of quotes and a whole statement: pasted into SQL text it would
    // end the literal early, while a bound value comes back unchanged.
    TCommandCategory* category = categories.AddCategory(QStringLiteral("O'Brien's \"tools\"; DROP TABLE commands;--"));
    TCommand* tool = category->AddCommand(QStringLiteral("it's"), QStringLiteral("open"), QStringLiteral("a'b.exe"),
                                          QStringLiteral("'; DELETE FROM commands; --"), {}, {});
    tool->SetLevel(TCommandLevel::lvProcess);
    storage->SaveCategories(&categories);
    // Writes straight to the table, since the enum setters aren't meant to produce such numbers.
    // On loading, level 5 must come down to lvProcess and multi_target -1 must come up to mtAsk.
    storage->Database().ExecSQL(
        QStringLiteral("UPDATE commands SET level = 5, multi_target = -1 WHERE name = 'it''s'"));

    // Loading into a fresh object makes sure the values compared come from the database and not
    // from the tree that was saved.
    TCommandCategories loaded;
    storage->LoadCategories(&loaded);
    const TCommandCategory* back = loaded.FindCategoryByName(category->Name());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ItemCount(), 1);
    EXPECT_EQ(back->Item(0)->Parameters(), tool->Parameters());
    EXPECT_EQ(back->Item(0)->Level(), TCommandLevel::lvProcess);
    EXPECT_EQ(back->Item(0)->MultiTarget(), TCommandMultiTarget::mtAsk);
    // Two built-in categories plus the added one; no seed was given.
    EXPECT_EQ(loaded.Count(), 3);

    const QString script = FDir.filePath(QStringLiteral("export.sql"));
    storage->ExportToSQL(script);
    QFile exported(script);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The export starts with the UTF-8 byte order mark and uses CRLF, so it is checked as raw
    // bytes before decoding.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF-- Export from commands Database\r\n"));
    const QString text = QString::fromUtf8(bytes);
    // A script has no bound values, so the export must double each single quote itself; double
    // quotes stay as they are.
    EXPECT_TRUE(text.contains(QStringLiteral("'O''Brien''s \"tools\"; DROP TABLE commands;--'")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("COMMIT;\r\n")));
}

TEST_F(CommandsStorageTest, ResetToDefaultsIsOneTransaction)
{
    auto storage = Open();
    TCommandCategories categories;
    storage->LoadCategories(&categories);
    categories.AddCategory(QStringLiteral("Mine"))
        ->AddCommand(QStringLiteral("x"), {}, QStringLiteral("x"), {}, {}, {});
    storage->SaveCategories(&categories);

    // A seed that fails half-way leaves the user's rows as they were.
    const QString badSeed = FDir.filePath(QStringLiteral("bad.sql"));
    QFile file(badSeed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first statement succeeds and the second names a missing table, so the failure comes when
    // a row has already been inserted.
    file.write("INSERT INTO command_categories (name) VALUES ('A'); INSERT INTO nowhere VALUES (1);");
    // Closing flushes the script to disk before the storage reads it.
    file.close();
    storage->SetDefaultDataPath(badSeed);
    EXPECT_ANY_THROW(storage->ResetToDefaults());
    TCommandCategories after;
    storage->LoadCategories(&after);
    EXPECT_TRUE(after.FindCategoryByName(QStringLiteral("Mine")));

    storage->SetDefaultDataPath(SeedPath());
    storage->ResetToDefaults();
    storage->LoadCategories(&after);
    EXPECT_FALSE(after.FindCategoryByName(QStringLiteral("Mine")));
    // The seeded "Computer" and both built-in categories, so a reset restores the built-in tools
    // as well as the seed.
    EXPECT_EQ(after.Count(), 3);
}

// A reset deletes the tools this program knows and runs the seed again over what another program added since:
// its tool in a seeded category keeps that category, whose seeded tools come back once each, and its imported
// category stays whole.
TEST_F(CommandsStorageTest, AResetKeepsAnotherProgramsToolsAndSeedsOnce)
{
    auto resetting = Open();
    auto other = Open();
    TCommandCategories resettingCopy;
    TCommandCategories otherCopy;
    // Both sides load before the other one saves, so the resetting side has not seen the rows
    // added below.
    resetting->LoadCategories(&resettingCopy);
    other->LoadCategories(&otherCopy);
    otherCopy.FindCategoryByName(QStringLiteral("Computer"))
        ->AddCommand(QStringLiteral("Theirs"), {}, QStringLiteral("theirs.exe"), {}, {}, {});
    TCommandCategory* imported = otherCopy.AddCategory(QStringLiteral("Imported"));
    for (int i = 0; i < 7; ++i)
        imported->AddCommand(QStringLiteral("Tool %1").arg(i), {}, QStringLiteral("x.exe"), {}, {}, {});
    other->SaveCategories(&otherCopy);

    resetting->ResetToDefaults();
    resetting->LoadCategories(&resettingCopy);
    // "Computer" has 5 because "Theirs" stands beside its four seeded tools. The inner join leaves
    // out categories without tools.
    EXPECT_EQ(Rows(resetting->Database(),
                   QStringLiteral("SELECT c.name, COUNT(*) FROM commands t JOIN command_categories c ON "
                                  "c.id = t.category_id GROUP BY c.name ORDER BY c.name")),
              (QStringList{"Computer|5", "Imported|7", "Remote Desktop Services|4", "System Monitoring|3"}));
    // Grouping by category and name finds a tool seeded twice in one category, while the same name
    // in two categories would be allowed.
    EXPECT_EQ(Rows(resetting->Database(), QStringLiteral("SELECT name FROM commands GROUP BY category_id, name "
                                                         "HAVING COUNT(*) > 1")),
              QStringList());
    EXPECT_TRUE(resettingCopy.FindItemByName(QStringLiteral("Theirs")));
}

// A save stopped part-way (the import's cancel throws from the checkpoint) writes nothing: the stored rows stay,
// and the new tools keep no row id, so the next save inserts them.
TEST_F(CommandsStorageTest, ASaveStoppedAtACheckpointRollsBackWhole)
{
    auto storage = Open();
    TCommandCategories categories;
    storage->LoadCategories(&categories);
    // Ids are part of the snapshot, so rows deleted and inserted again under new ids would show up
    // as a difference.
    const QStringList before = Rows(storage->Database(), QStringLiteral("SELECT id, name FROM commands ORDER BY id"));
    TCommandCategory* bulk = categories.AddCategory(QStringLiteral("Bulk"));
    for (int i = 0; i < 50; ++i)
        bulk->AddCommand(QStringLiteral("t%1").arg(i), {}, QStringLiteral("x"), {}, {}, {});
    int steps = 0;
    EXPECT_ANY_THROW(storage->SaveCategories(&categories,
                                             [&]
                                             {
                                                 // The counter rises before the test, so 19
                                                 // checkpoints pass and the 20th throws.
                                                 if (++steps == 20)
                                                     throw EOperationCancelledException();
                                             }));
    EXPECT_EQ(Rows(storage->Database(), QStringLiteral("SELECT id, name FROM commands ORDER BY id")), before);
    // An ID of 0 marks an object that has no row yet. An id left over from the rolled-back insert
    // would point at a row that doesn't exist.
    EXPECT_EQ(bulk->ID(), 0);
    for (const auto& tool : bulk->Items())
        EXPECT_EQ(tool->ID(), 0);
    // Saves the same tree again, now without a checkpoint. Exactly 50 more rows show that each new
    // tool went in once and that the stopped save left nothing behind.
    storage->SaveCategories(&categories);
    EXPECT_EQ(Rows(storage->Database(), QStringLiteral("SELECT id FROM commands")).size(), before.size() + 50);
}
