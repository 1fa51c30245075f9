/*
 * Runs the preset store against a real SQLite file in a temporary directory: creating and seeding
 * it, taking over an older table, saving, exporting and importing as SQL, and sharing the file
 * between two stores. Open returns the store under test, while Query and Scalar look at the same
 * file through a separate connection and so see only what was committed. The seed script is a
 * small file that a test may overwrite before it opens the store.
 */
#include "SendMessage.Presets.Storage.h"
#include "SendMessageTextOutput.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each test has its own directory, with the database and the seed script side by side. The
// database does not exist until a test opens it.
class PresetsStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // One category with one preset. The preset takes its category_id from a SELECT, so the
        // script relies on no particular id, and type 2 is read back as msgtWarning.
        WriteSeed("INSERT INTO preset_categories (name, display_order) VALUES ('Maintenance', 0);\n"
                  "INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)\n"
                  "SELECT id, 'Restart', 'Restart', 'Restart at noon', 2, 0 FROM preset_categories;\n");
    }

    QString DatabasePath() const { return FDir.filePath(QStringLiteral("database.sqlite")); }
    QString SeedPath() const { return FDir.filePath(QStringLiteral("message_presets.sql")); }

    // Replaces the script as a whole. It has an effect only when called before an Open that still
    // has to seed.
    void WriteSeed(const QByteArray& text)
    {
        QFile file(SeedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Each call gives an independent store on the same file. A caller that ignores the result
    // closes the store again at once.
    std::unique_ptr<TPresetsStorage> Open()
    {
        return TCategorizedStorageBase::Open<TPresetsStorage>(DatabasePath(), SeedPath());
    }

    // Another connection to the same file.
    TSQLiteTable Query(const QString& sql)
    {
        // This connection is closed on return, so the rows are read when it is already gone.
        TSQLiteDatabase db(DatabasePath());
        return db.GetTable(sql);
    }
    // The first column of the first row, or -1 when there is no row. That keeps "no such row"
    // apart from a count of 0.
    qint64 Scalar(const QString& sql)
    {
        const TSQLiteTable table = Query(sql);
        return table.Eof() ? -1 : table.FieldAsInteger(0);
    }

    QTemporaryDir FDir;
};

TEST_F(PresetsStorage, FreshDatabaseGetsTheSchemaVersionAndSeedTogether)
{
    auto storage = Open();
    // SQLite keeps each CREATE statement's text, without its IF NOT EXISTS.
    QStringList expected;
    // Iterates by value because replace() changes the string it is called on.
    for (QString statement : TPresetsStorage::SchemaStatements())
        expected << statement.replace(QStringLiteral(" IF NOT EXISTS"), QString());
    QStringList stored;
    // Ordering by rowid lists the objects as they were created, which has to match the order of
    // SchemaStatements. Indexes that SQLite makes by itself for constraints have no SQL text and
    // are filtered out.
    for (TSQLiteTable rows =
             Query(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
         !rows.Eof(); rows.Next())
        stored << rows.FieldAsString(0);
    // SQLite creates this table itself when a table uses AUTOINCREMENT, so the schema statements
    // do not contain it.
    stored.removeAll(QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)"));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT version FROM db_version WHERE module_name = 'presets_storage'")), 1);

    TPresetCategories categories;
    storage->LoadCategories(&categories);
    ASSERT_EQ(categories.Count(), 1);
    ASSERT_EQ(categories[0]->ItemCount(), 1);
    EXPECT_EQ(categories[0]->Item(0)->MessageType(), TMsgType::msgtWarning);
    // The seed gives the preset no image, so the name follows from the message type.
    EXPECT_EQ(categories[0]->Item(0)->ImageName(), QStringLiteral("warning"));
}

TEST_F(PresetsStorage, FailingSeedLeavesNoPresetTables)
{
    // The first statement succeeds and the second fails, so tables and a row already exist at the
    // moment of the error.
    WriteSeed("INSERT INTO preset_categories (name) VALUES ('A');\nINSERT INTO nowhere VALUES (1);\n");
    try
    {
        Open();
        // Reached only if Open does not throw.
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't create tables: no such table: nowhere")))
            << e.Message().toStdString();
    }
    // Nothing is left at all, the version table included: schema and seed are undone together.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), 0);
}

TEST_F(PresetsStorage, TablesWithoutVersionRowAreOnlyReseededWhenEmpty)
{
    {
        // Builds the tables by hand, without a version row for the presets. The block closes this
        // connection before the store opens the file.
        TSQLiteDatabase db(DatabasePath());
        for (const QString& statement : TPresetsStorage::SchemaStatements())
            db.ExecSQL(statement);
        // One category without presets is enough to count as user data.
        db.ExecSQL(QStringLiteral("INSERT INTO preset_categories (name) VALUES ('Mine')"));
    }
    {
        auto storage = Open();
        TPresetCategories categories;
        storage->LoadCategories(&categories);
        // Still one category: had the seed run, "Maintenance" would be there too.
        ASSERT_EQ(categories.Count(), 1);
        EXPECT_EQ(categories[0]->Name(), QStringLiteral("Mine"));
        // Empties the tables for the second half, and the end of the block closes the store before
        // the next Open.
        storage->ClearAll();
    }
    Open(); // no category left: the seed comes back, still without a version row
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM db_version WHERE module_name = 'presets_storage'")), 0);
}

TEST_F(PresetsStorage, LegacyPresetsMoveToCustomPresetsOnce)
{
    {
        // The older table has to exist before the store is opened, because the move happens during
        // Open.
        TSQLiteDatabase db(DatabasePath());
        db.ExecScript(QStringLiteral(
            "CREATE TABLE message_presets (name TEXT, type INTEGER, title TEXT, text TEXT);"
            "INSERT INTO message_presets VALUES ('Old restart', 1, 'Restart', 'Restart at noon');" // same as the seed
            "INSERT INTO message_presets VALUES ('Lunch', 1, 'Lunch', 'Canteen opens');"));
    }
    auto storage = Open();
    // The old table is dropped after the move, so a later Open has nothing left to move.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'message_presets'")), 0);
    TPresetCategories categories;
    storage->LoadCategories(&categories);
    // The seeded category and the one made for the moved presets.
    ASSERT_EQ(categories.Count(), 2);
    TPresetCategory* custom = categories[1];
    EXPECT_EQ(custom->Name(), QStringLiteral("Custom Presets"));
    // With order 999, the category sorts behind the seeded one, which has 0.
    EXPECT_EQ(custom->DisplayOrder(), 999);
    // "Old restart" is not moved. It has the title and text of the seeded preset, and its
    // different name and type do not make it a new one.
    ASSERT_EQ(custom->ItemCount(), 1);
    EXPECT_EQ(custom->Item(0)->Name(), QStringLiteral("Lunch"));
    EXPECT_EQ(custom->Item(0)->MessageType(), TMsgType::msgtInfo);
    // Numbering starts at 0 with the first preset actually moved, and the skipped row leaves no
    // gap.
    EXPECT_EQ(custom->Item(0)->DisplayOrder(), 0);
}

TEST_F(PresetsStorage, RowsRoundTripAndExportAsSql)
{
    auto storage = Open();
    TPresetCategories categories;
    storage->LoadCategories(&categories);
    TPresetCategory* people = categories.AddCategory(QStringLiteral("People"));
    // Quotes in the name and text, and a line break in the text, exercise the quoting in the
    // export below.
    people->AddPreset(QStringLiteral("O'Neil"), QString(), QStringLiteral("Hi 'you'\nsecond line"), TMsgType::msgtNone);
    people->AddPreset(QStringLiteral("O'Neil"), QStringLiteral("t"), QStringLiteral("other text"), TMsgType::msgtError);
    storage->SaveCategories(&categories);
    // Stores a type number that the program does not know, past the store's own code. RETURNING
    // makes the UPDATE yield rows, so it can go through Query.
    Query(QStringLiteral("UPDATE presets SET message_type = 7 WHERE message_text = 'other text' RETURNING id"));

    TPresetCategories reloaded;
    storage->LoadCategories(&reloaded);
    ASSERT_EQ(reloaded[1]->ItemCount(), 2); // names need not be unique within a category
    // The unknown type 7 is read as msgtNone instead of failing the load.
    EXPECT_EQ(reloaded[1]->Item(1)->MessageType(), TMsgType::msgtNone);
    EXPECT_EQ(reloaded[1]->Item(0)->MessageTitle(), QString());

    const QString file = FDir.filePath(QStringLiteral("export.sql"));
    storage->ExportToSQL(file);
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // Lines of the script end in CR LF, but the line break inside a message is a bare LF.
    // Splitting on CR LF therefore keeps a statement with a two-line text in one piece.
    const QStringList lines = QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(0), QStringLiteral("-- Export from Presets Database"));
    EXPECT_TRUE(lines.at(1).contains(
        QRegularExpression(QStringLiteral("^-- Generated: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))));
    EXPECT_EQ(lines.mid(2, 4), (QStringList{"", "BEGIN TRANSACTION;", "", "-- Categories"}));
    EXPECT_EQ(lines.at(6), QStringLiteral("INSERT INTO preset_categories (id, name, image_name, display_order) VALUES "
                                          "(1, 'Maintenance', '', 0);"));
    // Quotes are doubled, the line break stays raw inside the literal, and msgtNone is written as
    // 0. The ids are written too, which lets the preset refer to category 2.
    EXPECT_EQ(lines.at(11), QStringLiteral("INSERT INTO presets (id, category_id, name, message_title, message_text, "
                                           "message_type, display_order) VALUES (2, 2, 'O''Neil', '', 'Hi ''you''\n"
                                           "second line', 0, 0);"));
    // The last entry is empty because the script ends with a line break after COMMIT.
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{"", "COMMIT;", ""}));

    // The script restores the same rows into empty tables.
    storage->ClearAll();
    // The comma operator rewinds first: the earlier readAll left the position at the end of the
    // file.
    QString script = QString::fromUtf8((exported.seek(0), exported.readAll()));
    // Takes out the script's own transaction statements, as this runs the script directly on the
    // database and not through ImportFromSQL.
    script.remove(QStringLiteral("BEGIN TRANSACTION;")).remove(QStringLiteral("COMMIT;"));
    storage->Database().ExecScript(script);
    // Both presets are back under category 2, so the ids survive the trip and not just the texts.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets WHERE name = 'O''Neil' AND category_id = 2")), 2);
}

// The store imports its own export, with the script's transaction inside the import's, and a text that
// holds U+0000 and a carriage return survives the trip.
TEST_F(PresetsStorage, ImportsItsOwnSqlExport)
{
    auto storage = Open();
    TPresetCategories categories;
    storage->LoadCategories(&categories);
    // U+0000 could end a string early, the quote needs doubling, and the CR LF inside the text
    // matches the line ends of the script itself.
    const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b'\r\nc");
    categories.AddCategory(QStringLiteral("Odd"))->AddPreset(QStringLiteral("nul"), text, text, TMsgType::msgtInfo);
    storage->SaveCategories(&categories);
    const QString file = FDir.filePath(QStringLiteral("export.sql"));
    storage->ExportToSQL(file);

    // Empties the tables, so what is loaded below can only come from the import.
    storage->ClearAll();
    storage->ImportFromSQL(file);
    TPresetCategories reloaded;
    storage->LoadCategories(&reloaded);
    // The seeded "Maintenance" and the added "Odd".
    ASSERT_EQ(reloaded.Count(), 2);
    ASSERT_EQ(reloaded[1]->ItemCount(), 1);
    EXPECT_EQ(reloaded[1]->Item(0)->MessageText(), text);
    EXPECT_EQ(reloaded[1]->Item(0)->MessageTitle(), text);

    // A script that fails half-way leaves the tables as they were; one holding U+FFFF is refused.
    QFile broken(FDir.filePath(QStringLiteral("broken.sql")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The DELETE succeeds before the INSERT fails, so presets would be missing if the import were
    // not rolled back as a whole.
    broken.write("BEGIN TRANSACTION;\nDELETE FROM presets;\nINSERT INTO nowhere VALUES (1);\nCOMMIT;\n");
    // Closing flushes the script to disk before the import opens it by name.
    broken.close();
    EXPECT_THROW(storage->ImportFromSQL(broken.fileName()), std::exception);
    // The seeded preset and "nul" are both still there.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets")), 2);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // EF BF BF is U+FFFF in UTF-8. The DELETE stands in front again, so an import that stopped
    // halfway would show in the count.
    broken.write("DELETE FROM presets; INSERT INTO preset_categories (name) VALUES ('\xEF\xBF\xBF');");
    broken.close();
    EXPECT_THROW(storage->ImportFromSQL(broken.fileName()), std::exception);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets")), 2);
}

// Two programs over one database, each with its own store and copy of the presets: an import or edit in
// either survives the other's closing save, whichever closes first.
TEST_F(PresetsStorage, TwoProgramsKeepEachOthersImportsAndEditsInEitherOrder)
{
    for (const bool firstClosesFirst : {true, false})
    {
        SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
        // Each round needs a fresh database. SQLite can keep "-wal" and "-shm" files next to it,
        // which belong to the old file and must go with it.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(DatabasePath() + QString::fromLatin1(suffix));
        auto first = Open();
        auto second = Open();
        TPresetCategories firstCopy;
        TPresetCategories secondCopy;
        // Both copies are loaded before either side changes anything, so each is out of date once
        // the other one saves.
        first->LoadCategories(&firstCopy);
        second->LoadCategories(&secondCopy);

        TPresetCategory* imported = secondCopy.AddCategory(QStringLiteral("Imported"));
        for (int i = 0; i < 50; ++i)
            imported->AddPreset(QStringLiteral("Preset %1").arg(i), QString(), QStringLiteral("text"),
                                TMsgType::msgtInfo);
        second->SaveCategories(&secondCopy); // the import stores at once
        // firstCopy was loaded before the import and does not know it, so saving this copy must
        // not be taken as deleting those 50 presets.
        firstCopy[0]->Item(0)->SetMessageText(QStringLiteral("Restart at one"));
        firstCopy[0]->AddPreset(QStringLiteral("Logoff"), QString(), QStringLiteral("Log off now"),
                                TMsgType::msgtWarning);

        // Stands for a program ending: it saves its copy, current or not, and then closes its
        // store.
        const auto close = [](std::unique_ptr<TPresetsStorage>& storage, TPresetCategories& copy)
        {
            storage->SaveCategories(&copy);
            storage.reset();
        };
        if (firstClosesFirst)
        {
            close(first, firstCopy);
            close(second, secondCopy);
        }
        else
        {
            close(second, secondCopy);
            close(first, firstCopy);
        }
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets p JOIN preset_categories c ON "
                                        "c.id = p.category_id WHERE c.name = 'Imported'")),
                  50);
        // When the second closes last, its copy still holds "Restart at noon", and saving it must
        // not write that old text back.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets WHERE message_text = 'Restart at one'")), 1);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets WHERE name = 'Logoff'")), 1);
        // One seeded preset, 50 imported and the added "Logoff": 1 + 50 + 1 = 52.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets")), 52);
    }
}

// A reset deletes the presets this program knows and runs the shipped seed again over what another program added
// since: its preset in a seeded category keeps that category (whose seeded presets come back once each), and its
// own category stays. (Before, a reset deleted every row, these too.)
TEST_F(PresetsStorage, AResetKeepsAnotherProgramsPresetsAndSeedsOnce)
{
    // Uses the shipped seed script instead of the small one from SetUp, joined from the directory
    // macro and the file name at compile time.
    const QString shippedSeed = QStringLiteral(KORVANE_SOURCE_DEFAULT_DIR "message_presets.sql");
    auto resetting = TCategorizedStorageBase::Open<TPresetsStorage>(DatabasePath(), shippedSeed);
    auto other = TCategorizedStorageBase::Open<TPresetsStorage>(DatabasePath(), shippedSeed);
    TPresetCategories resettingCopy;
    TPresetCategories otherCopy;
    resetting->LoadCategories(&resettingCopy);
    other->LoadCategories(&otherCopy);
    // Counted before either store changes anything, as the base for the total after the reset.
    const qint64 seeded = Scalar(QStringLiteral("SELECT COUNT(*) FROM presets"));
    otherCopy.FindCategoryByName(QStringLiteral("General"))
        ->AddPreset(QStringLiteral("Theirs"), QString(), QStringLiteral("text"), TMsgType::msgtInfo);
    TPresetCategory* imported = otherCopy.AddCategory(QStringLiteral("Imported"));
    for (int i = 0; i < 7; ++i)
        imported->AddPreset(QStringLiteral("P%1").arg(i), QString(), QStringLiteral("text"), TMsgType::msgtNone);
    // Stored before the reset, so these rows are in the database when the other store resets it.
    other->SaveCategories(&otherCopy);
    // An edit to a seeded preset that the reset has to undo.
    resettingCopy[0]->Item(0)->SetMessageText(QStringLiteral("changed"));
    resetting->SaveCategories(&resettingCopy);

    resetting->ResetToDefaults();
    // The seeded number plus "Theirs" and the seven imported presets: 1 + 7 = 8.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets")), seeded + 8);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM presets WHERE message_text = 'changed'")), 0);
    // Counts names that occur twice within one category. A seed run on top of presets that were
    // still there would produce such pairs.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM presets GROUP BY category_id, name "
                                    "HAVING COUNT(*) > 1)")),
              0);
    // Reads back through the store that did the reset, so it too must now see what the other one
    // added.
    resetting->LoadCategories(&resettingCopy);
    EXPECT_TRUE(resettingCopy.FindItemByName(QStringLiteral("Theirs")));
    EXPECT_TRUE(resettingCopy.FindCategoryByName(QStringLiteral("Imported")));
}
