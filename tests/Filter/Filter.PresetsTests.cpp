/*
 * Runs the filter presets against real SQLite files: seeding, naming, ordering, placeholders,
 * export and import, restoring the defaults, and several programs sharing one database. The
 * fixture gives each test its own folder, and its Manager method builds a manager that loads from
 * the database there. A second manager on the same path stands for another program or for a later
 * start, and comparing the two lists shows whether memory and database agree. Imports run
 * directly, through prompts answered in advance, or on a worker whose end the test must wait for.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

#include "Filter.Engine.h"
#include "Filter.Presets.IO.h"
#include "Filter.Presets.Manager.h"
#include "TestSupport.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.Filter.Presets.Localization.h"

namespace
{
// The compiler joins the macro and the file name as adjacent literals, so KORVANE_DEFAULT_DIR must
// expand to a quoted string.
const QString SeedScript = QStringLiteral(KORVANE_DEFAULT_DIR "/filter_presets.sql");

// The condition is put into the SQL text as it stands; the default "1" is true for each row and so
// counts the whole table.
int CountRows(TSQLiteDatabase& db, const QString& where = QStringLiteral("1"))
{
    return int(db.GetTable("SELECT COUNT(*) FROM filter_presets WHERE " + where).FieldAsInteger(0));
}

// Names come in list order, so comparing two results checks the order as well as the members.
QStringList Names(const TFilterPresetsManager& manager)
{
    QStringList names;
    for (const auto& preset : manager.Presets())
        names << preset->Name;
    return names;
}

TFilterQuery OneCondition(int32_t field, TFilterFieldType type, TFilterOperator op, const QString& value)
{
    TFilterCondition c;
    c.Field = field;
    c.FieldType = type;
    c.Operator = op;
    c.Value = value;
    TFilterQuery q;
    q.AddCondition(c);
    return q;
}

// ASSERT_TRUE needs a void function and returns only from this helper, not from the test that
// called it. The file is closed on return, so the caller can read it at once.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The test framework builds a new fixture for each test, so the folder, the database and the
// change count start afresh. Managers live in the test bodies and so end before the folder is
// removed.
class FilterPresetsTest : public ::testing::Test
{
protected:
    QString DbPath() const { return FDir.filePath("data/database.sqlite"); }
    // Picks the field catalogue that fits the type, then loads the presets of that type from
    // DbPath(), with the seed script at hand for a database that has no table yet. Calling it
    // twice gives two independent managers over the same file. The caller owns the result.
    std::unique_ptr<TFilterPresetsManager> Manager(TFilterType type = TFilterType::ftProcess,
                                                   const QString& seed = SeedScript)
    {
        IFilterFieldsProviderPtr fields;
        switch (type)
        {
        case TFilterType::ftSession:
            fields = std::make_shared<TUserFilterFieldsProvider>();
            break;
        case TFilterType::ftServer:
            fields = std::make_shared<TServerFilterFieldsProvider>();
            break;
        default:
            fields = std::make_shared<TProcessFilterFieldsProvider>();
            break;
        }
        auto manager = std::make_unique<TFilterPresetsManager>(type, fields);
        // Set before loading, so the announcement made by the load itself is counted too. The
        // handler captures the fixture, so a manager must not outlive it.
        manager->OnPresetsChanged = [this](TFilterPresetsManager*) { ++FChanges; };
        manager->InitializeWithDatabase(DbPath(), seed);
        return manager;
    }

    QTemporaryDir FDir;
    // Shared by the managers a test creates. A test that cares only about later changes sets it to
    // 0 after loading.
    int FChanges = 0;
};

TEST_F(FilterPresetsTest, AFreshDatabaseGetsTheSeededTableAndEveryListItsPresets)
{
    {
        TFilterPresetsStorage storage(DbPath(), SeedScript); // also creates the "data" folder
        EXPECT_EQ(CountRows(storage.Database(), "preset_type = 'process'"), 9);
        EXPECT_EQ(CountRows(storage.Database(), "preset_type = 'session'"), 12);
        EXPECT_EQ(CountRows(storage.Database(), "preset_type = 'server'"), 5);

        // Every seeded query names fields its list has and is written exactly as the program writes it.
        TSQLiteTable rows = storage.Database().GetTable("SELECT preset_type, name, query_json FROM filter_presets");
        const TUserFilterFieldsProvider users;
        const TProcessFilterFieldsProvider processes;
        const TServerFilterFieldsProvider servers;
        for (; !rows.Eof(); rows.Next())
        {
            const TFilterType type = FilterTypeFromID(rows.FieldAsString(0));
            // The casts bring the pointers to their common interface, because the conditional
            // operator finds no common type for two unrelated provider classes by itself.
            const IFilterFieldsProvider* fields = type == TFilterType::ftSession ? (const IFilterFieldsProvider*)&users
                                                  : type == TFilterType::ftServer
                                                      ? (const IFilterFieldsProvider*)&servers
                                                      : &processes;
            int dropped = 0;
            const TFilterQuery query = FilterQueryFromJSON(rows.FieldAsString(2), fields, &dropped);
            EXPECT_EQ(dropped, 0) << rows.FieldAsString(1).toStdString();
            // A text that cannot be read gives an empty query and no error, so this catches a
            // seeded query that was lost in reading.
            EXPECT_GT(query.GetActiveConditionCount(), 0) << rows.FieldAsString(1).toStdString();
            EXPECT_EQ(FilterQueryToJSON(query, fields), rows.FieldAsString(2)) << rows.FieldAsString(1).toStdString();
        }
    }
    // Opens the database that the block above seeded and closed. Getting 12 of the 26 rows shows
    // that a manager loads only its own type and that the seed was not added a second time.
    auto sessions = Manager(TFilterType::ftSession);
    EXPECT_EQ(sessions->GetPresetCount(), 12);
    EXPECT_EQ(sessions->Presets().At(0)->Name, "Active Users");
    EXPECT_TRUE(sessions->Presets().At(0)->ShowButton);
}

// Two programs opening a fresh database at the same moment: both get the table, seeded once. (Before, the
// second could fail with "table filter_presets already exists" and run without presets.)
TEST_F(FilterPresetsTest, TwoFirstStartsAtOnceBothGetTheSeededTable)
{
    // The two openings do not collide in every round, so the race is tried 20 times, each on a new
    // file.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const QString path = FDir.filePath(QStringLiteral("race-%1.sqlite").arg(round));
        // The file exists (in WAL mode) and holds no table yet: the two race for the schema.
        TSQLiteDatabase(path).ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS other (x INTEGER)"));
        // Works as a starting line: each thread raises the count and then spins until both have
        // done so, which brings the two openings as close together as possible.
        std::atomic<int> ready{0};
        std::mutex lock;
        QStringList failures;
        const auto open = [&]
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            // An exception that left a thread's function would end the whole program. It is
            // collected instead, under the lock because both threads may append to the list.
            try
            {
                TFilterPresetsStorage storage(path, SeedScript);
            }
            catch (const std::exception& e)
            {
                std::lock_guard guard(lock);
                failures << ExceptionMessage(e);
            }
        };
        std::thread first(open);
        std::thread second(open);
        first.join();
        second.join();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        TFilterPresetsStorage storage(path, SeedScript);
        // 26 is the 9 process, 12 session and 5 server presets; a seed that added its rows twice
        // would give more.
        EXPECT_EQ(CountRows(storage.Database()), 26);
    }
}

TEST_F(FilterPresetsTest, ASeedThatFailsLeavesNoTableBehind)
{
    QFile seed(SeedScript);
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    const QString broken = FDir.filePath("broken.sql");
    // The whole valid script runs before the added statement fails, so the table and its rows
    // exist by then. Finding no table afterwards shows that creation and seeding are undone as one
    // step.
    WriteFile(broken, seed.readAll() + "\nINSERT INTO no_such_table VALUES (1);\n");
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_THROW((TFilterPresetsStorage{DbPath(), broken}), ESQLiteException);
    TSQLiteDatabase db(DbPath());
    EXPECT_FALSE(db.TableExists("filter_presets"));

    // The manager carries on without a database.
    auto manager = Manager(TFilterType::ftProcess, broken);
    EXPECT_TRUE(manager->Initialized());
    // Being initialized and having storage are separate states: here the manager is ready for use
    // but has an empty list and nowhere to store it.
    EXPECT_FALSE(manager->HasStorage());
    EXPECT_EQ(manager->GetPresetCount(), 0);
    EXPECT_EQ(FChanges, 1);

    // Without a seed script the table is made empty.
    auto empty = Manager(TFilterType::ftProcess, FDir.filePath("missing.sql"));
    // The failed attempts left a database without the table, so this start can still create it.
    EXPECT_TRUE(empty->HasStorage());
    EXPECT_EQ(empty->GetPresetCount(), 0);
}

TEST_F(FilterPresetsTest, RunningTheSeedAgainKeepsExistingPresetsAndAddsMissingOnes)
{
    TFilterPresetsStorage storage(DbPath(), SeedScript);
    TSQLiteDatabase& db = storage.Database();
    // Prepares three cases for the second run: a preset that is missing, one whose description was
    // edited, and one whose name differs from the seeded name only in case.
    db.ExecSQL("DELETE FROM filter_presets WHERE name = 'Many Threads (>50)'");
    db.ExecSQL("UPDATE filter_presets SET description = 'mine' WHERE name = 'System Processes'");
    db.ExecSQL("UPDATE filter_presets SET name = 'high cpu (>50%)' WHERE preset_type = 'process' AND name = 'High CPU "
               "(>50%)'");
    storage.ImportDefaultData();
    // Nine again: the missing preset came back, and the renamed one counted as present, so no
    // second row was added for it.
    EXPECT_EQ(CountRows(db, "preset_type = 'process'"), 9);
    EXPECT_EQ(CountRows(db, "name = 'Many Threads (>50)'"), 1);
    EXPECT_EQ(CountRows(db, "description = 'mine'"), 1);
    // The = comparison in SQL minds the case here, so this would find a row if the script had
    // added its own spelling beside the changed one.
    EXPECT_EQ(CountRows(db, "name = 'High CPU (>50%)' AND preset_type = 'process'"), 0);
}

TEST_F(FilterPresetsTest, NamesAreUniqueIgnoringAsciiCase)
{
    auto manager = Manager();
    const TFilterQuery query = OneCondition(0, TFilterFieldType::ftString, TFilterOperator::foContains, "x");
    // The manager owns the preset it returns; the pointer is kept only to check its order and to
    // pass its ID below.
    TFilterPreset* daily = manager->AddPreset("Daily", "d", query);
    // The nine seeded presets hold the orders 0 to 8, so the next one gets 9.
    EXPECT_EQ(daily->DisplayOrder, 9);
    EXPECT_THROW(manager->AddPreset("daily", "", query), EArgumentException);
    EXPECT_THROW(manager->AddPreset("   ", "", query), EArgumentException);
    // A name of spaces alone is refused, but a leading space in a real name is kept and not
    // trimmed.
    EXPECT_EQ(manager->AddPreset(" Lead", "", query)->Name, " Lead");
    EXPECT_EQ(manager->GenerateUniqueName("Daily"), "Daily (2)");
    // Takes the first suggestion in another case. The search for a free number must also ignore
    // case, so it moves on from 2 to 3.
    manager->AddPreset("DAILY (2)", "", query);
    EXPECT_EQ(manager->GenerateUniqueName("Daily"), "Daily (3)");
    EXPECT_EQ(manager->GenerateUniqueName("Weekly"), "Weekly");
    EXPECT_TRUE(manager->PresetNameExists("DAILY"));
    // Leaves out the preset with the given ID, so a preset does not clash with its own name.
    EXPECT_FALSE(manager->PresetNameExists("DAILY", daily->ID));

    // Stored, and read back the same way.
    auto again = Manager();
    ASSERT_NE(again->GetPresetByName("daily"), nullptr);
    EXPECT_EQ(FilterQueryToJSON(again->GetPresetByName("daily")->Query), FilterQueryToJSON(query));
}

TEST_F(FilterPresetsTest, OrderChangesAreStoredAndMoveAtTheEndsDoesNothing)
{
    auto manager = Manager();
    TFilterPreset* first = manager->Presets().At(0);
    TFilterPreset* last = manager->Presets().At(manager->GetPresetCount() - 1);
    // Discards the announcement made by loading, so the 0 below means that neither move announced
    // anything.
    FChanges = 0;
    manager->MovePresetUp(first);
    manager->MovePresetDown(last);
    EXPECT_EQ(FChanges, 0);

    manager->MovePresetDown(first);
    EXPECT_EQ(manager->GetPresetIndex(first), 1);
    EXPECT_EQ(FChanges, 1);

    // Deleting leaves a gap; a new preset then shares an order until the list is renumbered.
    manager->DeletePreset(manager->Presets().At(3));
    TFilterPreset* added = manager->AddPreset("New", "", TFilterQuery());
    // Of the nine presets with orders 0 to 8, the one at 3 was deleted. The eight that are left
    // give the new preset order 8, which the last seeded preset still holds as well.
    EXPECT_EQ(added->DisplayOrder, 8);
    // A move numbers the whole list anew from 0, which removes both the gap and the shared order.
    manager->MovePresetToPosition(added, 0);
    for (int i = 0; i < manager->GetPresetCount(); ++i)
        EXPECT_EQ(manager->Presets().At(i)->DisplayOrder, i);

    // A new manager reads the order from the database, so it sees the renumbering only if that was
    // stored.
    auto reread = Manager();
    EXPECT_EQ(Names(*reread), Names(*manager));
    EXPECT_EQ(reread->Presets().At(0)->Name, "New");
}

TEST_F(FilterPresetsTest, TheUserNamePlaceholderIsExpandedOnlyInCopies)
{
    // qgetenv gives an empty value both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state at the end.
    const bool hadUserName = qEnvironmentVariableIsSet("USERNAME");
    const QByteArray saved = qgetenv("USERNAME");
    qputenv("USERNAME", "alice");
    auto manager = Manager();
    TFilterPreset* current = manager->GetPresetByName("Current User");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Query.Conditions[0].Value, "%USERNAME%");
    // EffectiveQuery fills in the user's name in the query it returns, while Query keeps the
    // placeholder, which is the form that goes into the database.
    EXPECT_EQ(current->EffectiveQuery().Conditions[0].Value, "alice");

    // The placeholder is found in any case and inside a longer text: "%username%@corp" becomes
    // "alice@corp". In ValueMax it is left alone, as the second check shows.
    TFilterQuery lower = OneCondition(4, TFilterFieldType::ftString, TFilterOperator::foEquals, "%username%@corp");
    lower.Conditions[0].ValueMax = "%USERNAME%";
    EXPECT_EQ(manager->AddPreset("Mine", "", lower)->EffectiveQuery().Conditions[0].Value, "alice@corp");
    EXPECT_EQ(manager->GetPresetByName("Mine")->EffectiveQuery().Conditions[0].ValueMax, "%USERNAME%");

    // Storing every row again (a reorder) keeps the placeholder in the database.
    manager->MovePresetToPosition(current, 0);
    TSQLiteDatabase db(DbPath());
    // The outer % signs are wildcards, and \% stands for a real percent sign. LIKE ignores ASCII
    // case, so the lower-case placeholder would match too. One of the three rows is "Mine"; the
    // other two come from the seed script.
    EXPECT_EQ(CountRows(db, "query_json LIKE '%\\%USERNAME\\%%' ESCAPE '\\'"), 3);
    EXPECT_EQ(CountRows(db, "query_json LIKE '%alice%'"), 0);
    if (hadUserName)
        qputenv("USERNAME", saved);
    else
        qunsetenv("USERNAME");
}

TEST_F(FilterPresetsTest, ExportAndImportRoundTrip)
{
    auto manager = Manager();
    manager->GetPresetByName("User Processes")->ShowButton = false;
    // Changing a preset through its pointer alters only the list in memory; this call writes the
    // change to the database.
    manager->UpdatePreset(manager->GetPresetByName("User Processes"));
    const QString file = FDir.filePath("filter_presets.json");
    manager->ExportToFile(file);
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The export begins with the UTF-8 byte-order mark, is indented by two spaces and puts the
    // name first.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[\n  {\n    \"name\": \"High CPU (>50%)\",\n"));

    TPresetImportStatistics stats;
    // The file holds the names already in the list, so all nine are duplicates. Skipping leaves
    // them alone; replacing counts them as Replaced and not as Imported, and the list still has
    // nine.
    EXPECT_TRUE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    EXPECT_EQ(stats.TotalInFile, 9);
    EXPECT_EQ(stats.Skipped, 9);
    EXPECT_EQ(stats.Imported, 0);
    EXPECT_TRUE(manager->ImportFromFile(file, TPresetImportAction::piaReplace, stats));
    EXPECT_EQ(stats.Replaced, 9);
    EXPECT_EQ(stats.Imported, 0);
    EXPECT_EQ(manager->GetPresetCount(), 9);

    // Into a list without a database: everything arrives as it left.
    TFilterPresetsManager plain(TFilterType::ftProcess, std::make_shared<TProcessFilterFieldsProvider>());
    plain.Initialize();
    EXPECT_TRUE(plain.ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    EXPECT_EQ(stats.Imported, 9);
    ASSERT_EQ(Names(plain), Names(*manager));
    for (int i = 0; i < plain.GetPresetCount(); ++i)
    {
        const TFilterPreset* a = plain.Presets().At(i);
        // Found by name because the two managers number their presets separately; the one without
        // a database counts its IDs from 1.
        const TFilterPreset* b = manager->GetPresetByName(a->Name);
        EXPECT_EQ(a->Description, b->Description);
        EXPECT_EQ(a->ShowButton, b->ShowButton) << a->Name.toStdString();
        EXPECT_EQ(FilterQueryToJSON(a->Query), FilterQueryToJSON(b->Query));
        // The list started empty, so the first imported preset has ID 1 and the ninth ID 9.
        EXPECT_EQ(a->ID, i + 1);
    }
}

TEST_F(FilterPresetsTest, ImportCountsWhatItCannotTake)
{
    auto manager = Manager();
    TPresetImportStatistics stats;
    const QString file = FDir.filePath("in.json");

    // Valid JSON, but a single object where a list of presets is expected.
    WriteFile(file, R"({"name":"x"})");
    EXPECT_FALSE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    EXPECT_EQ(stats.Errors, 1);
    WriteFile(file, "not json");
    EXPECT_FALSE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    // Still 1 and not 2: each import starts its counts anew, so one statistics object can serve
    // several imports.
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_FALSE(manager->ImportFromFile(FDir.filePath("none.json"), TPresetImportAction::piaSkip, stats));

    // An empty list is a valid file with nothing to do, so the import succeeds, unlike the cases
    // above.
    WriteFile(file, "[]");
    EXPECT_TRUE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    EXPECT_EQ(stats.TotalInFile + stats.Imported + stats.Errors, 0);

    // The database would hand these back changed: the whole file is refused, nothing imported.
    for (const char* text :
         {R"([{"name":"a\ud800"}])", R"([{"name":"b","query":{"conditions":[{"value":"\uffff"}]}}])"})
    {
        WriteFile(file, text);
        EXPECT_FALSE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats)) << text;
        EXPECT_EQ(manager->LastImportError(), QStringLiteral("The file holds a character that cannot be stored"));
        EXPECT_EQ(stats.Imported, 0);
    }

    // A UTF-16 file with its byte-order mark; a number, a nameless preset, a condition on a field this list
    // does not have (left out and counted, never moved to another field) and a duplicate renamed.
    const QString text =
        QStringLiteral(R"([5, {"description":"no name"}, {"name":"Odd","query":{"logicalOp":"or","conditions":[)"
                       R"({"field":"nosuch","operator":"equals","value":"1"},{"field":"handles","fieldType":"integer",)"
                       R"("operator":"greaterThan","value":10}]}}, {"name":"SYSTEM PROCESSES","showButton":true}])");
    // The code units are copied as they lie in memory, which matches the FF FE mark on a
    // little-endian machine. The size is doubled because it counts units of two bytes.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteFile(file, utf16);
    EXPECT_TRUE(manager->ImportFromFile(file, TPresetImportAction::piaRename, stats));
    EXPECT_EQ(stats.TotalInFile, 4);
    // The three errors are the number 5, the preset without a name and the unknown field "nosuch".
    // The last costs only its condition, so "Odd" is imported with the one that is left.
    EXPECT_EQ(stats.Errors, 3);
    EXPECT_EQ(stats.Imported, 1);
    // A duplicate stored under a new name is counted here and not under Imported.
    EXPECT_EQ(stats.Renamed, 1);
    const TFilterPreset* odd = manager->GetPresetByName("Odd");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->Query.Conditions.size(), 1);
    // The file names the field by its ID "handles", which the process catalogue resolves to index
    // 14.
    EXPECT_EQ(odd->Query.Conditions[0].Field, 14);
    ASSERT_NE(manager->GetPresetByName("SYSTEM PROCESSES (2)"), nullptr);
    EXPECT_TRUE(manager->GetPresetByName("SYSTEM PROCESSES (2)")->ShowButton);
}

TEST_F(FilterPresetsTest, ARolledBackImportLeavesListAndDatabaseAgreeing)
{
    auto manager = Manager();
    {
        // Deleting this preset fails, so the replacing import fails after it added "Fresh".
        TSQLiteDatabase db(DbPath());
        // The trigger is stored in the database file, so it stays when this connection closes and
        // also acts on the manager's connection.
        db.ExecSQL("CREATE TRIGGER keep_system BEFORE DELETE ON filter_presets WHEN old.name = 'System Processes' "
                   "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    }
    const QString file = FDir.filePath("in.json");
    // The order matters: one preset is added and one replaced before the third fails, so there is
    // work of both kinds to undo.
    WriteFile(file, R"json([{"name":"Fresh"},{"name":"High CPU (>50%)"},{"name":"System Processes"}])json");
    const QStringList before = Names(*manager);
    FChanges = 0;
    TPresetImportStatistics stats;
    EXPECT_FALSE(manager->ImportFromFile(file, TPresetImportAction::piaReplace, stats));
    EXPECT_EQ(stats.Errors, 1);
    // A failed import must announce a change too, so that whoever shows the list can read it
    // again.
    EXPECT_GT(FChanges, 0);

    auto reread = Manager();
    EXPECT_EQ(Names(*manager), Names(*reread));
    EXPECT_EQ(manager->GetPresetByName("Fresh"), nullptr);
    EXPECT_NE(manager->GetPresetByName("High CPU (>50%)"), nullptr);
    // Equal lists in memory and database would not be enough, since both could hold half an
    // import; this checks that both are back where they began.
    EXPECT_EQ(Names(*manager), before);
}

TEST_F(FilterPresetsTest, RestoringDefaultsKeepsOrRemovesTheUsersPresets)
{
    auto manager = Manager();
    manager->AddPreset("Mine", "", TFilterQuery());
    manager->DeletePreset(manager->GetPresetByName("Active Processes"));
    manager->ResetToDefaults(true);
    // Nine seeded, one added and one deleted leave nine; restoring the deleted one makes ten, with
    // "Mine" kept.
    EXPECT_EQ(manager->GetPresetCount(), 10);
    EXPECT_NE(manager->GetPresetByName("Active Processes"), nullptr);
    manager->ResetToDefaults(false);
    EXPECT_EQ(manager->GetPresetCount(), 9);
    EXPECT_EQ(manager->GetPresetByName("Mine"), nullptr);

    // The other lists are untouched; a list emptied by the user gets its presets back at the next start.
    auto servers = Manager(TFilterType::ftServer);
    // Ends only because DeletePreset takes the preset out of the list at once, so position 0 holds
    // the next one each time.
    while (servers->GetPresetCount() > 0)
        servers->DeletePreset(servers->Presets().At(0));
    EXPECT_EQ(Manager(TFilterType::ftServer)->GetPresetCount(), 5);
}

TEST(FilterPresetsTextTest, BuiltInTextsAreShownTranslatedAndOwnTextsStay)
{
    EXPECT_EQ(TFilterPresetsManager::LocalizeBuiltInString("Current User", {"Current User"}), "Current User");
    EXPECT_EQ(TFilterPresetsManager::LocalizeBuiltInString("current user", {"Current User"}), "current user");
    // Installs a hook shared by the whole program, so it is taken out again near the end; the last
    // check shows the built-in texts coming back as they are.
    InstallWTSPresetLocalization();
    EXPECT_EQ(TFilterPresetsManager::GetLocalizedPresetName("Many Users (>10)"), "Many users (>10)");
    EXPECT_EQ(TFilterPresetsManager::GetLocalizedPresetName("Overloaded (>90%)"), "Overloaded (>90%)");
    EXPECT_EQ(TFilterPresetsManager::GetLocalizedPresetName("My own"), "My own");
    EXPECT_EQ(TFilterPresetsManager::GetLocalizedPresetDescription("Processes using more than 100MB of memory"),
              "Processes using more than 100 MB of memory");
    // Built-in texts are matched exactly, case included. "Many Users (>10)" is translated, while
    // the lower-case form counts as the user's own text and stays.
    EXPECT_EQ(LocalizeWTSPresetText("many users (>10)"), "many users (>10)");
    SetPresetTextLocalizer(nullptr);
    EXPECT_EQ(TFilterPresetsManager::GetLocalizedPresetName("Many Users (>10)"), "Many Users (>10)");
}

// A database that fills up during an import: the import tells the database's own reason, and the list
// stays as it was. (Before: "Import failed. Check the file format." for a file that was fine.)
TEST_F(FilterPresetsTest, AFullDatabaseDuringAnImportIsReportedAsSuch)
{
    auto manager = Manager();
    const QStringList before = Names(*manager);
    QString presets;
    // 200 descriptions of 2000 characters come to about 400,000 bytes, which cannot fit into the
    // two extra pages allowed below, since an SQLite page has at most 65,536 bytes.
    for (int i = 0; i < 200; ++i)
        presets += QStringLiteral("%1{\"name\":\"Preset %2\",\"description\":\"%3\"}")
                       .arg(i == 0 ? QString() : QStringLiteral(","))
                       .arg(i)
                       .arg(QString(2000, u'd'));
    const QString file = FDir.filePath("many.json");
    WriteFile(file, (u'[' + presets + u']').toUtf8());
    // The page limit applies to one connection, so it has to be set on the manager's own and not
    // on a second one opened beside it.
    TSQLiteDatabase& db = manager->Storage()->Database();
    const qint64 pages = db.GetTable("PRAGMA page_count").FieldAsInteger(0);
    db.ExecSQL(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));

    TPresetImportStatistics stats;
    EXPECT_FALSE(manager->ImportFromFile(file, TPresetImportAction::piaSkip, stats));
    const QString shown = manager->LastImportError();
    // SQLite reports "database or disk is full", and the error shown must carry that reason.
    EXPECT_TRUE(shown.contains(QStringLiteral("full"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("file format"))) << shown.toStdString();
    EXPECT_EQ(Names(*manager), before);
}

// A file that is not JSON, or JSON but not a list of presets, is refused with the advice to check its format.
TEST_F(FilterPresetsTest, AnImportOfAFileInAnotherFormatSaysToCheckTheFormat)
{
    auto manager = Manager();
    const QStringList before = Names(*manager);
    for (const char* content : {"name=One", R"({"name":"One"})"})
    {
        SCOPED_TRACE(content);
        const QString file = FDir.filePath("other.json");
        WriteFile(file, content);
        // Answers are used in the order they are queued: the file to open, what to do with
        // duplicates, then the closing message. They have to be in place before the command asks.
        TestSupport::TScriptedPrompts prompts;
        TPromptResult open;
        open.ModalResult = mrOk;
        open.Files = {file};
        prompts.Answer(open);
        prompts.Answer(100); // skip duplicates
        prompts.Answer(mrOk);
        // True means that the import was started, not that it worked: the import goes on after the
        // call, and its failure shows only in the third prompt.
        EXPECT_TRUE(ImportPresetsWithDialog(*manager));
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !manager->IsImportRunning(); }));
        // The next line reads the third request, so a smaller number has to end the test here.
        ASSERT_EQ(prompts.Requests().size(), 3);
        EXPECT_EQ(prompts.Requests()[2].Text, QStringLiteral("Import failed. Check the file format."));
        EXPECT_EQ(Names(*manager), before);
    }
}

TEST_F(FilterPresetsTest, ImportAndRestoreCommandsAskAndReport)
{
    auto manager = Manager();
    const QString file = FDir.filePath("in.json");
    // "current user" matches the seeded "Current User" apart from case, so it is the one
    // duplicate: two are imported and one is skipped.
    WriteFile(file, R"([{"name":"One"},{"name":"Two"},{"name":"current user"}])");

    TestSupport::TScriptedPrompts prompts;
    TPromptResult open;
    open.ModalResult = mrOk;
    open.Files = {file};
    prompts.Answer(open);
    prompts.Answer(100); // skip duplicates
    prompts.Answer(mrOk);
    EXPECT_TRUE(ImportPresetsWithDialog(*manager));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !manager->IsImportRunning(); }));
    ASSERT_EQ(prompts.Requests().size(), 3);
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptOpenFile);
    EXPECT_EQ(prompts.Requests()[0].Filter, "JSON files (*.json)|*.json");
    EXPECT_EQ(prompts.Requests()[1].Commands.size(), 3);
    EXPECT_EQ(prompts.Requests()[2].Text, "Imported: 2\nSkipped: 1");

    prompts.Answer(101); // remove all
    prompts.Answer(mrOk);
    // Given the opposite of the expected result, so the check below shows that the command sets it
    // from the answer.
    bool keep = true;
    EXPECT_TRUE(RestoreDefaultPresetsWithPrompt(*manager, keep));
    EXPECT_FALSE(keep);
    // The two imported presets are gone and the nine built-in ones remain.
    EXPECT_EQ(manager->GetPresetCount(), 9);
    EXPECT_EQ(prompts.Requests().last().Text, "Presets restored to defaults.");

    prompts.Answer(mrCancel);
    EXPECT_FALSE(RestoreDefaultPresetsWithPrompt(*manager, keep));
    // The variable was false before the call, so a cancelled prompt does not leave it alone but
    // sets it to true, the choice that removes nothing.
    EXPECT_TRUE(keep);
    // No answer is left over, so each prompt that was expected has been shown.
    EXPECT_EQ(prompts.Pending(), 0);
}

// Two programs over one database: each writes a preset change when it is made, by the preset's row, so what
// either adds, edits or deletes survives the other's end in either order; an edit of a preset the other
// deleted meanwhile is stored anew instead of being lost.
TEST_F(FilterPresetsTest, TwoProgramsKeepEachOthersChangesInEitherOrder)
{
    for (const bool firstEndsFirst : {true, false})
    {
        SCOPED_TRACE(firstEndsFirst ? "first ends first" : "second ends first");
        // The -wal and -shm files go with the database: a log left from the last round must not
        // meet a new file. The managers of that round ended with the loop body, so the files are
        // no longer in use.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(DbPath() + QString::fromLatin1(suffix));
        // Both managers read the seeded list before either changes it, so from here on each works
        // from a copy that does not show the other's changes.
        auto first = Manager();
        auto second = Manager();
        const QStringList seeded = Names(*first);
        ASSERT_EQ(Names(*second), seeded);

        first->AddPreset(QStringLiteral("Mine (first)"), QString(),
                         OneCondition(0, TFilterFieldType::ftString, TFilterOperator::foContains, "a"));
        TFilterPreset* edited = first->GetPresetByName(seeded[1]);
        edited->Description = QStringLiteral("edited by the first");
        first->UpdatePreset(edited);
        second->AddPreset(QStringLiteral("Mine (second)"), QString(),
                          OneCondition(0, TFilterFieldType::ftString, TFilterOperator::foContains, "b"));
        second->DeletePreset(second->GetPresetByName(seeded[2]));
        second->DeletePreset(second->GetPresetByName(seeded[3]));
        // The first manager still has this preset in its list although its row is gone, so the
        // update finds no row to change and must insert one.
        TFilterPreset* vanished = first->GetPresetByName(seeded[3]);
        vanished->Description = QStringLiteral("edited after the other deleted it");
        first->UpdatePreset(vanished);

        // Ending a manager must not write its whole list back, as that would undo the other's
        // changes; both orders are tried because the later one would win.
        if (firstEndsFirst)
        {
            first.reset();
            second.reset();
        }
        else
        {
            second.reset();
            first.reset();
        }
        auto reader = Manager();
        const QStringList names = Names(*reader);
        EXPECT_TRUE(names.contains(QStringLiteral("Mine (first)")));
        EXPECT_TRUE(names.contains(QStringLiteral("Mine (second)")));
        EXPECT_FALSE(names.contains(seeded[2]));
        ASSERT_NE(reader->GetPresetByName(seeded[1]), nullptr);
        EXPECT_EQ(reader->GetPresetByName(seeded[1])->Description, QStringLiteral("edited by the first"));
        ASSERT_NE(reader->GetPresetByName(seeded[3]), nullptr);
        EXPECT_EQ(reader->GetPresetByName(seeded[3])->Description, QStringLiteral("edited after the other deleted it"));
        // Two presets were added, two deleted, and one of those was stored anew: 9 + 2 - 2 + 1 =
        // 10, one more than was seeded.
        EXPECT_EQ(names.size(), seeded.size() + 1);
    }
}

// A preset exchange file of count presets named "<prefix> <n>".
void WritePresetsFile(const QString& path, int count, const QString& prefix)
{
    // The JSON is put together as plain text, so the prefix must not contain characters that JSON
    // would have to escape.
    QByteArray bytes("[");
    for (int i = 0; i < count; ++i)
        bytes += (i ? ",\n" : "\n") + QStringLiteral(R"({"name": "%1 %2", "description": "generated", "showButton": )"
                                                     R"(false, "query": {"logicalOp": "and", "conditions": []}})")
                                          .arg(prefix)
                                          .arg(i)
                                          .toUtf8();
    WriteFile(path, bytes + "\n]\n");
}

// Counts the presets of all lists through a connection of its own, so tests compare the result
// with a count taken before the import.
int StoredPresets(const QString& databasePath)
{
    TSQLiteDatabase db(databasePath);
    return CountRows(db);
}

// The import command's work runs on a worker behind its progress window: the list stays as it was until the end,
// then takes every preset at once, with one announcement, and the window closes.
TEST_F(FilterPresetsTest, AnImportRunsOnAWorkerBehindItsProgressWindow)
{
    auto manager = Manager();
    const QStringList before = Names(*manager);
    const int storedBefore = StoredPresets(DbPath());
    const QString file = FDir.filePath("bulk.json");
    WritePresetsFile(file, 3000, QStringLiteral("Bulk"));
    // Must exist before the import starts, because the progress window is already open when
    // StartImportFromFile returns.
    TestSupport::TRecordedProgressWindows windows;
    bool done = false;
    bool completed = false;
    TPresetImportStatistics stats;
    FChanges = 0;

    // Returns while the work is still going on. The callback writes to locals captured by
    // reference, so the test has to stay in this scope until it has run.
    manager->StartImportFromFile(file, TPresetImportAction::piaSkip,
                                 [&](bool ok, const TPresetImportStatistics& counts)
                                 {
                                     done = true;
                                     completed = ok;
                                     stats = counts;
                                 });
    EXPECT_TRUE(manager->IsImportRunning());
    EXPECT_EQ(Names(*manager), before);
    EXPECT_EQ(windows.State().Open, 1);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return done; }));

    EXPECT_TRUE(completed);
    EXPECT_EQ(stats.TotalInFile, 3000);
    EXPECT_EQ(stats.Imported, 3000);
    // One announcement for 3000 presets: announcing each of them would make whoever shows the list
    // refresh it 3000 times.
    EXPECT_EQ(FChanges, 1);
    EXPECT_EQ(windows.State().Open, 0);
    EXPECT_FALSE(manager->IsImportRunning());
    ASSERT_EQ(manager->GetPresetCount(), before.size() + 3000);
    // Numbering starts at 0, so the last of 3000 is 2999; finding it at the end shows that the
    // order of the file is kept.
    EXPECT_EQ(manager->Presets().At(manager->GetPresetCount() - 1)->Name, QStringLiteral("Bulk 2999"));
    EXPECT_EQ(StoredPresets(DbPath()), storedBefore + 3000);
}

// Another program's write holds the database: the import waits for it and its window says so. Its Cancel, or the
// manager's end (a quit closes the window that owns it), stop it there: list and database stay as they were and
// no end is announced. Once the other write is done, an import goes through.
TEST_F(FilterPresetsTest, AnImportWaitsForAnotherProgramsWriteAndCanBeStopped)
{
    auto manager = Manager();
    const QStringList before = Names(*manager);
    const int storedBefore = StoredPresets(DbPath());
    const QString file = FDir.filePath("bulk.json");
    WritePresetsFile(file, 50, QStringLiteral("Bulk"));
    TestSupport::TRecordedProgressWindows windows;
    TSQLiteDatabase otherProgram(DbPath());
    int ends = 0;
    // Counts finished imports only, so it shows whether a stopped one still reported an end.
    const auto countEnd = [&](bool, const TPresetImportStatistics&) { ++ends; };

    // Holds the write lock from a second connection, which keeps the worker waiting until the test
    // commits or rolls back.
    otherProgram.BeginTransaction();
    manager->StartImportFromFile(file, TPresetImportAction::piaSkip, countEnd);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return windows.State().Waiting; }));
    windows.Cancel();
    EXPECT_FALSE(manager->IsImportRunning());
    EXPECT_EQ(windows.State().Open, 0);
    // After a cancel the import no longer counts as running, but its worker may still be winding
    // down; this waits for it before the next import starts.
    manager->WaitForImport();

    manager->StartImportFromFile(file, TPresetImportAction::piaSkip, countEnd);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return windows.State().Waiting; }));
    // Frees the lock, and the import that was waiting goes on by itself without being started
    // again.
    otherProgram.Commit();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !manager->IsImportRunning(); }));
    // One end for two imports: the cancelled one reported none.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(manager->GetPresetCount(), before.size() + 50);

    // Needs other names, because the "Bulk" presets are in the list by now and would be skipped as
    // duplicates.
    WritePresetsFile(file, 50, QStringLiteral("More"));
    otherProgram.BeginTransaction();
    manager->StartImportFromFile(file, TPresetImportAction::piaSkip, countEnd);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return windows.State().Waiting; }));
    manager.reset(); // waits for its worker, which stops waiting for the lock
    otherProgram.Rollback();
    // Delivers whatever the worker may still have queued, so a late end would be counted by the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    // Only the import in the middle stored anything, so 50 rows were added and not 100 or 150.
    EXPECT_EQ(StoredPresets(DbPath()), storedBefore + 50);
}

// "Remove all" deletes the presets this program read or wrote and puts the built-in ones back; presets another
// program added stay, whether they came before or after this program read its list.
TEST_F(FilterPresetsTest, RemoveAllKeepsThePresetsAnotherProgramAdded)
{
    for (const bool otherAddsFirst : {true, false})
    {
        SCOPED_TRACE(otherAddsFirst ? "the other adds before the reset" : "the other adds after the reset");
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(DbPath() + QString::fromLatin1(suffix));
        auto resetting = Manager();
        auto other = Manager();
        resetting->AddPreset(QStringLiteral("Mine"), QString(), TFilterQuery());
        // Kept as a function so that the same additions can be made before or after the reset.
        const auto addTheirs = [&]
        {
            for (int i = 0; i < 7; ++i)
                other->AddPreset(QStringLiteral("Theirs %1").arg(i), QString(), TFilterQuery());
        };
        if (otherAddsFirst)
            addTheirs();
        resetting->ResetToDefaults(false);
        if (!otherAddsFirst)
            addTheirs();

        auto reader = Manager();
        const QStringList names = Names(*reader);
        // The nine built-in presets and the seven the other program added; "Mine" was written by
        // the resetting manager and is gone.
        EXPECT_EQ(names.size(), 9 + 7);
        EXPECT_FALSE(names.contains(QStringLiteral("Mine")));
        EXPECT_TRUE(names.contains(QStringLiteral("Theirs 6")));
        // Checked in this case only: presets added after the reset are in the database, but the
        // resetting manager has not read them.
        if (otherAddsFirst)
        {
            EXPECT_EQ(Names(*resetting), names); // the resetting program shows them at once
        }
    }
}

// A move renumbers the list but writes only the order column of the presets whose place changed, and an edit only
// the columns it changed, so another program's edit of the moved preset and the move both survive, in either
// order of writing. (Before, every row was written whole.)
TEST_F(FilterPresetsTest, AMoveWritesOnlyTheOrderOfThePresetsThatMoved)
{
    for (const bool moverWritesFirst : {true, false})
    {
        SCOPED_TRACE(moverWritesFirst ? "the move first" : "the edit first");
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(DbPath() + QString::fromLatin1(suffix));
        auto mover = Manager();
        auto editor = Manager();
        const QStringList seeded = Names(*mover);
        // Moving the last of nine presets to the front takes it from order 8 to 0 and shifts each
        // of the others up by one, so all nine rows need a new order.
        const auto move = [&] { mover->MovePresetToPosition(mover->GetPresetByName(seeded.last()), 0); };
        const auto edit = [&]
        {
            // The editor's copy still holds the preset's old order, 8. If the update wrote that
            // column as well, it would undo a move made before it.
            TFilterPreset* preset = editor->GetPresetByName(seeded.last());
            preset->Description = QStringLiteral("edited");
            editor->UpdatePreset(preset);
        };
        if (moverWritesFirst)
        {
            move();
            edit();
        }
        else
        {
            edit();
            move();
        }
        auto reader = Manager();
        // The mover's list has the new order in memory, so a new reader must find the same one in
        // the database.
        EXPECT_EQ(Names(*reader), Names(*mover));
        ASSERT_NE(reader->GetPresetByName(seeded.last()), nullptr);
        EXPECT_EQ(reader->GetPresetByName(seeded.last())->Description, QStringLiteral("edited"));
    }
}
} // namespace
