/*
 * Keeps the user tools in two SQLite tables, categories and commands, and supplies the
 * table-specific steps for the base storage class. CreateTables either builds the schema with its
 * default data in one transaction or hands an existing database to the upgrade. Both routes can
 * reach SeedLevelDefaults, which adds only tools that are not there yet. The row methods bind
 * named parameters on the shared database object and then run one statement, so a binding belongs
 * directly before its statement. ExportToSQL turns both tables into a script.
 */
#include "CommandList.Storage.h"

#include "CommandList.Exceptions.h"
#include "Common.AsciiText.h"
#include "Common.AtomicFile.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <algorithm>
#include <array>

namespace CommandsStorageSql
{
// Used by the export for both its SELECT and its INSERT text. The export reads the fields by
// position after id, so category_id is field 1 and multi_target field 10; a changed order here
// needs the same change there.
const QString CommandColumns = QStringLiteral(
    "category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target");
// The placeholders have to match the names bound in BindCommand.
const QString InsertCommand = QStringLiteral(
    "INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, "
    "level, multi_target) VALUES (:category_id, :name, :operation, :file_name, :parameters, :directory, :image_name, "
    ":display_order, :level, :multi_target)");

// One tool that SeedLevelDefaults puts into the database. The columns without a field here get
// fixed values there: operation 'open', an empty directory and multi_target 0.
struct TLevelDefault
{
    // Name of the category the tool goes into; it is created if the database has none of that
    // name.
    const char* Category;
    const char* Name;
    const char* FileName;
    // Holds placeholders such as %computer_name% or %pid%, which are stored as they stand.
    const char* Parameters;
    const char* ImageName;
    TCommandLevel Level;
};

// Four tools for a session and three for a process. Category and name together identify a tool
// when seeding, so changing either one makes the next seeding of an existing database add a second
// tool beside the old one. The array size in the type has to follow the number of entries.
const std::array<TLevelDefault, 7>& LevelDefaults()
{
    static const std::array<TLevelDefault, 7> defaults{{
        {LANG_TEXT("Remote Desktop Services"), LANG_TEXT("Session info"), "powershell.exe",
         "-NoExit -Command \"qwinsta %session_id% /server:%computer_name%\"", "powershell", TCommandLevel::lvSession},
        {LANG_TEXT("Remote Desktop Services"), LANG_TEXT("Logon info (quser)"), "powershell.exe",
         "-NoExit -Command \"quser %session_user% /server:%computer_name%\"", "powershell", TCommandLevel::lvSession},
        {LANG_TEXT("Remote Desktop Services"), LANG_TEXT("Open profile folder"), "explorer",
         "\\\\%computer_name%\\c$\\Users\\%session_user%", "file-explorer-new", TCommandLevel::lvSession},
        {LANG_TEXT("Remote Desktop Services"), LANG_TEXT("Session processes"), "powershell.exe",
         "-NoExit -Command \"Invoke-Command -ComputerName %computer_name% -ScriptBlock { Get-Process -IncludeUserName "
         "| Where-Object SessionId -eq %session_id% } | Format-Table Id, ProcessName, UserName, CPU, WS -AutoSize\"",
         "powershell", TCommandLevel::lvSession},
        {LANG_TEXT("System Monitoring"), LANG_TEXT("Process details"), "powershell.exe",
         "-NoExit -Command \"Get-CimInstance Win32_Process -ComputerName %computer_name% -Filter 'ProcessId=%pid%' | "
         "Format-List Name, ProcessId, ParentProcessId, SessionId, ExecutablePath, CommandLine, CreationDate, "
         "ThreadCount, HandleCount\"",
         "information", TCommandLevel::lvProcess},
        {LANG_TEXT("System Monitoring"), LANG_TEXT("Open process folder"), "powershell.exe",
         "-Command \"$p = (Get-CimInstance Win32_Process -ComputerName %computer_name% -Filter "
         "'ProcessId=%pid%').ExecutablePath; if ($p) { explorer.exe /select,('\\\\%computer_name%\\' + "
         "$p.Replace(':', '$')) } else { Read-Host 'The process path is not available. Press Enter' }\"",
         "file-explorer-new", TCommandLevel::lvProcess},
        {LANG_TEXT("System Monitoring"), LANG_TEXT("End process tree"), "cmd.exe",
         "/k taskkill /T /PID %pid% /S %computer_name%", "shutdown", TCommandLevel::lvProcess},
    }};
    return defaults;
}

// An SQL string literal for the export script: single quotes, inner quotes doubled.
QString Literal(const QString& text)
{
    // The text it's becomes 'it''s'. SQLite gives a backslash no special meaning in a literal, so
    // Windows paths go out unchanged.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace CommandsStorageSql

TCommandsStorage::TCommandsStorage(const QString& databasePath, const QString& defaultDataPath)
    : TBaseCategorizedStorage(databasePath, defaultDataPath)
{
}

QString TCommandsStorage::StorageModuleName() const
{
    return QStringLiteral("commands_storage");
}

int TCommandsStorage::GetSchemaVersion() const
{
    // Raise this together with a new step in MigrateSchema. Version 2 brought the columns level
    // and multi_target, version 3 the session and process tools.
    return 3;
}

QString TCommandsStorage::GetCategoriesTableName() const
{
    return QStringLiteral("command_categories");
}

QString TCommandsStorage::GetItemsTableName() const
{
    return QStringLiteral("commands");
}

// The statements all say IF NOT EXISTS, so running them over an existing schema changes nothing.
// For the same reason a column added here does not reach existing databases and needs a step in
// MigrateSchema as well. The unique category name lets EnsureCategory find at most one row. SQLite
// carries out ON DELETE CASCADE only while foreign keys are switched on for the connection.
const QStringList& TCommandsStorage::SchemaStatements()
{
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS db_version (module_name TEXT PRIMARY KEY, version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS command_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT "
                       "NOT NULL UNIQUE, image_name TEXT, display_order INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_categories_name ON command_categories(name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_categories_display_order ON command_categories(display_order)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS commands (id INTEGER PRIMARY KEY AUTOINCREMENT, category_id INTEGER "
                       "NOT NULL, name TEXT NOT NULL, operation TEXT, file_name TEXT NOT NULL, parameters TEXT, "
                       "directory TEXT, image_name TEXT, display_order INTEGER NOT NULL DEFAULT 0, level INTEGER NOT "
                       "NULL DEFAULT 0, multi_target INTEGER NOT NULL DEFAULT 0, FOREIGN KEY (category_id) REFERENCES "
                       "command_categories(id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_commands_category ON commands(category_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_commands_name ON commands(name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_commands_display_order ON commands(category_id, display_order)"),
    };
    return statements;
}

void TCommandsStorage::CreateSchema()
{
    for (const QString& statement : SchemaStatements())
        Database().ExecSQL(statement);
}

void TCommandsStorage::CreateTables()
{
    // The categories table stands for the whole schema: if it exists, nothing is created here and
    // the upgrade decides what is needed.
    if (Database().TableExists(GetCategoriesTableName()))
    {
        UpgradeDatabase();
        return;
    }
    try
    {
        // Tables, version and default data belong in one transaction. If the categories table were
        // kept without the rest, the next start would take the upgrade route with a half-built
        // database.
        RunInTransaction({},
                         [this]
                         {
                             // Without a categories table, the rows of a leftover commands table
                             // refer to nothing. CREATE TABLE IF NOT EXISTS would keep that table,
                             // so it is dropped first.
                             DropTableIfExists(GetItemsTableName());
                             CreateSchema();
                             SetDatabaseVersion(GetSchemaVersion());
                             ImportDefaultData();
                         });
    }
    catch (const std::exception& e)
    {
        throw ECommandStorageException(
            Format(TLangChanger::T(QStringLiteral("Couldn't create tables: %s")), {ExceptionMessage(e)}),
            QStringLiteral("CreateTables"), DatabasePath());
    }
}

// Each step tests fromVersion on its own and the steps run oldest first: a database at version 1
// gets the columns and then the tools, one at version 2 just the tools. The order matters, because
// seeding writes to level and multi_target.
void TCommandsStorage::MigrateSchema(int fromVersion, int toVersion)
{
    if (fromVersion < 2)
    {
        // SQLite reports an error when an added column already exists, so the check lets this step
        // run again after a partial upgrade. The default of 0 fills the existing rows, which NOT
        // NULL requires.
        if (!CommandsColumnExists(QStringLiteral("level")))
            Database().ExecSQL(QStringLiteral("ALTER TABLE commands ADD COLUMN level INTEGER NOT NULL DEFAULT 0"));
        if (!CommandsColumnExists(QStringLiteral("multi_target")))
            Database().ExecSQL(
                QStringLiteral("ALTER TABLE commands ADD COLUMN multi_target INTEGER NOT NULL DEFAULT 0"));
    }
    if (fromVersion < 3)
        SeedLevelDefaults();
    TBaseCategorizedStorage::MigrateSchema(fromVersion, toVersion);
}

void TCommandsStorage::ImportDefaultData()
{
    // The base import goes first so that seeding sees its result: categories already there are
    // reused, and a tool of the same category and name is not added twice.
    TBaseCategorizedStorage::ImportDefaultData();
    SeedLevelDefaults();
}

bool TCommandsStorage::CommandsColumnExists(const QString& column)
{
    for (TSQLiteTable rows = Database().GetTable(QStringLiteral("PRAGMA table_info(commands)")); !rows.Eof();
         rows.Next())
        if (SameTextAscii(rows.FieldAsString(1), column))
            return true;
    return false;
}

// Returns the id of the category with exactly this name, adding it at the end of the display order
// if it is missing. A new category gets an empty image name.
int TCommandsStorage::EnsureCategory(const QString& name)
{
    TSQLiteDatabase& db = Database();
    db.AddParamText(QStringLiteral(":name"), name);
    const TSQLiteTable found = db.GetTable(QStringLiteral("SELECT id FROM command_categories WHERE name = :name"));
    // AUTOINCREMENT ids start at 1, so an id of 0 is treated as not found.
    if (!found.Eof() && found.FieldAsInteger(0) != 0)
        return int(found.FieldAsInteger(0));
    // Bound once more, as each statement in this class gets its own bindings.
    db.AddParamText(QStringLiteral(":name"), name);
    // In an empty table MAX is NULL, COALESCE turns it into -1 and the new order is 0; with 6 as
    // the highest order it is 7.
    db.ExecSQL(QStringLiteral("INSERT INTO command_categories (name, image_name, display_order) VALUES (:name, '', "
                              "(SELECT COALESCE(MAX(display_order), -1) + 1 FROM command_categories))"));
    return int(db.GetLastInsertRowID());
}

void TCommandsStorage::SeedLevelDefaults()
{
    TSQLiteDatabase& db = Database();
    for (const auto& tool : CommandsStorageSql::LevelDefaults())
    {
        const int categoryID = EnsureCategory(QString::fromUtf8(tool.Category));
        db.AddParamInt(QStringLiteral(":category_id"), categoryID);
        db.AddParamText(QStringLiteral(":name"), QString::fromUtf8(tool.Name));
        // Only category and name are compared. A tool the user has edited otherwise stays as it
        // is, while a deleted or renamed one is added again whenever seeding runs.
        const TSQLiteTable count = db.GetTable(
            QStringLiteral("SELECT COUNT(*) FROM commands WHERE category_id = :category_id AND name = :name"));
        if (!count.Eof() && count.FieldAsInteger(0) >= 1)
            continue;
        db.AddParamInt(QStringLiteral(":category_id"), categoryID);
        db.AddParamText(QStringLiteral(":name"), QString::fromUtf8(tool.Name));
        db.AddParamText(QStringLiteral(":file_name"), QString::fromUtf8(tool.FileName));
        db.AddParamText(QStringLiteral(":parameters"), QString::fromUtf8(tool.Parameters));
        db.AddParamText(QStringLiteral(":image_name"), QString::fromUtf8(tool.ImageName));
        db.AddParamInt(QStringLiteral(":level"), int(tool.Level));
        // An aggregate SELECT without GROUP BY gives exactly one row even when nothing matches, so
        // the insert also works for a category without commands, with display_order 0. If the
        // highest order is 4, the tool gets 5. A plain column instead of MAX would insert nothing
        // into an empty category.
        db.ExecSQL(QStringLiteral(
            "INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, "
            "display_order, level, multi_target) SELECT :category_id, :name, 'open', :file_name, :parameters, '', "
            ":image_name, COALESCE(MAX(display_order), -1) + 1, :level, 0 FROM commands WHERE category_id = "
            ":category_id"));
    }
}

// The id of the passed category is not used; SQLite assigns a new one, which is returned. A name
// already in the table violates the UNIQUE constraint.
int TCommandsStorage::InsertCategoryRow(const TCommandCategory& category)
{
    TSQLiteDatabase& db = Database();
    db.AddParamText(QStringLiteral(":name"), category.Name());
    db.AddParamText(QStringLiteral(":image_name"), category.ImageName());
    db.AddParamInt(QStringLiteral(":display_order"), category.DisplayOrder());
    db.ExecSQL(QStringLiteral("INSERT INTO command_categories (name, image_name, display_order) VALUES (:name, "
                              ":image_name, :display_order)"));
    // The value belongs to the connection and changes with its next insert, so it is read straight
    // away.
    return int(db.GetLastInsertRowID());
}

// Binds the ten parameters of InsertCommand without running anything; the caller has to execute
// the statement next. A new column has to be added here, in InsertCommand, in ItemRowValues and in
// the SELECT of LoadItemRows.
void TCommandsStorage::BindCommand(const TCommand& item, int categoryID)
{
    TSQLiteDatabase& db = Database();
    db.AddParamInt(QStringLiteral(":category_id"), categoryID);
    db.AddParamText(QStringLiteral(":name"), item.Name());
    db.AddParamText(QStringLiteral(":operation"), item.Operation());
    db.AddParamText(QStringLiteral(":file_name"), item.FileName());
    db.AddParamText(QStringLiteral(":parameters"), item.Parameters());
    db.AddParamText(QStringLiteral(":directory"), item.Directory());
    db.AddParamText(QStringLiteral(":image_name"), item.ImageName());
    db.AddParamInt(QStringLiteral(":display_order"), item.DisplayOrder());
    db.AddParamInt(QStringLiteral(":level"), int(item.Level()));
    db.AddParamInt(QStringLiteral(":multi_target"), int(item.MultiTarget()));
}

// The stored columns of a command by name, without id and category_id. Level and MultiTarget are
// given as the same integers that BindCommand stores, so both describe a row alike.
TCommandsStorage::TRowValues TCommandsStorage::ItemRowValues(const TCommand& item) const
{
    return {{QStringLiteral("name"), item.Name()},
            {QStringLiteral("operation"), item.Operation()},
            {QStringLiteral("file_name"), item.FileName()},
            {QStringLiteral("parameters"), item.Parameters()},
            {QStringLiteral("directory"), item.Directory()},
            {QStringLiteral("image_name"), item.ImageName()},
            {QStringLiteral("display_order"), item.DisplayOrder()},
            {QStringLiteral("level"), int(item.Level())},
            {QStringLiteral("multi_target"), int(item.MultiTarget())}};
}

int TCommandsStorage::InsertItemRow(const TCommand& item, int categoryID)
{
    BindCommand(item, categoryID);
    Database().ExecSQL(CommandsStorageSql::InsertCommand);
    return int(Database().GetLastInsertRowID());
}

void TCommandsStorage::LoadItemRows(int categoryID, TItemList& items)
{
    // Pulls a stored number into the range 0 to 2, so 7 reads as 2 and -1 as 0, and the casts
    // below cannot yield a value outside it. Clamping happens in 64 bits before narrowing:
    // 4294967297 becomes 2, where a direct cast to int would give 1.
    const auto clamped = [](qint64 ordinal) { return int(std::clamp<qint64>(ordinal, 0, 2)); };
    Database().AddParamInt(QStringLiteral(":category_id"), categoryID);
    // Fields are read by position, with id as field 0 and multi_target as field 9. Rows of equal
    // display_order come in no guaranteed sequence.
    for (TSQLiteTable rows = Database().GetTable(
             QStringLiteral("SELECT id, name, operation, file_name, parameters, directory, image_name, display_order, "
                            "level, multi_target FROM commands WHERE category_id = :category_id ORDER BY "
                            "display_order"));
         !rows.Eof(); rows.Next())
    {
        // Runs before each row is turned into a command, with the number read so far, so a long
        // read can be stopped between rows.
        CheckReadStop(items.size());
        // Fields 1 to 6 are in the order of the constructor's arguments; they are all strings, so
        // the compiler would not notice a swap.
        auto command = std::make_unique<TCommand>(rows.FieldAsString(1), rows.FieldAsString(2), rows.FieldAsString(3),
                                                  rows.FieldAsString(4), rows.FieldAsString(5), rows.FieldAsString(6));
        command->SetID(int(rows.FieldAsInteger(0)));
        command->SetDisplayOrder(int(rows.FieldAsInteger(7)));
        command->SetLevel(TCommandLevel(clamped(rows.FieldAsInteger(8))));
        command->SetMultiTarget(TCommandMultiTarget(clamped(rows.FieldAsInteger(9))));
        items.push_back(std::move(command));
    }
}

// Collects the whole script in memory and writes it at the end, so a failed query leaves an
// existing target file alone. The script holds rows only and expects the tables to exist.
void TCommandsStorage::ExportToSQL(const QString& fileName)
{
    using CommandsStorageSql::Literal;
    TSQLiteDatabase& db = Database();
    QStringList lines;
    lines << QStringLiteral("-- Export from commands Database")
          << QStringLiteral("-- Generated: ") + LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << QString()
          << QStringLiteral("BEGIN TRANSACTION;") << QString() << QStringLiteral("-- Categories");
    // Ids are written out because the commands refer to them through category_id; newly assigned
    // ids would break that link. Categories come before commands so that the foreign key is
    // satisfied at each insert.
    for (TSQLiteTable rows = db.GetTable(QStringLiteral(
             "SELECT id, name, image_name, display_order FROM command_categories ORDER BY display_order"));
         !rows.Eof(); rows.Next())
        lines << Format(QStringLiteral("INSERT INTO command_categories (id, name, image_name, display_order) VALUES "
                                       "(%d, %s, %s, %d);"),
                        {rows.FieldAsInteger(0), Literal(rows.FieldAsString(1)), Literal(rows.FieldAsString(2)),
                         rows.FieldAsInteger(3)});
    lines << QString() << QStringLiteral("-- commands");
    // Eleven placeholders take fields 0 to 10: two numbers, six texts, three numbers. Tool
    // parameters such as %pid% contain percent signs, so they are passed as arguments and never
    // joined into the format string.
    for (TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT id, ") + CommandsStorageSql::CommandColumns +
                                         QStringLiteral(" FROM commands ORDER BY category_id, display_order"));
         !rows.Eof(); rows.Next())
        lines << Format(QStringLiteral("INSERT INTO commands (id, ") + CommandsStorageSql::CommandColumns +
                            QStringLiteral(") VALUES (%d, %d, %s, %s, %s, %s, %s, %s, %d, %d, %d);"),
                        {rows.FieldAsInteger(0), rows.FieldAsInteger(1), Literal(rows.FieldAsString(2)),
                         Literal(rows.FieldAsString(3)), Literal(rows.FieldAsString(4)), Literal(rows.FieldAsString(5)),
                         Literal(rows.FieldAsString(6)), Literal(rows.FieldAsString(7)), rows.FieldAsInteger(8),
                         rows.FieldAsInteger(9), rows.FieldAsInteger(10)});
    // Closes the transaction opened at the top of the script, which makes the import one unit and
    // spares SQLite a separate commit for each INSERT.
    lines << QString() << QStringLiteral("COMMIT;");

    try
    {
        // The script is UTF-8 with a byte-order mark and CR LF lines, the last line included, and
        // replaces the target in one step.
        WriteFileAtomically(fileName, QByteArray("\xEF\xBB\xBF") +
                                          (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
}
