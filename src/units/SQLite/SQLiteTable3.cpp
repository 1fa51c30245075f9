/*
 * Runs SQL through the SQLite C API and copies results into memory. Parameters collect in FParams
 * until the next ExecSQL, ExecScript or GetTable, which prepares, binds, steps to the end and
 * clears them on every way out. Statements are owned by a smart pointer, and failures leave as
 * ESQLiteException through Raise. FInTransaction records the transactions begun through
 * BeginTransaction, and the destructor rolls back one still open. A TSQLiteTable holds its rows
 * itself and needs no open statement.
 */
#include "SQLiteTable3.h"

#include "Common.AsciiText.h"
#include "Common.UnicodeText.h"

#include <sqlite3.h>

#include <cstring>

namespace SQLiteTable3Detail
{

// Finalizes the statement when an exception passes too; an unfinalized one would keep the
// connection from closing fully.
struct TStatementCloser
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementCloser>;

// Clears the pending parameters when a statement is done, whatever its outcome.
struct TParamsReset
{
    TSQLiteDatabase& Db;
    ~TParamsReset() { Db.ParamsClear(); }
};

// Needs zero-terminated text; an empty one counts as blank.
bool IsBlank(const char* text)
{
    for (; *text; ++text)
    {
        if (!(*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
            return false;
    }
    return true;
}

// The first keyword of a statement, upper-case, after blanks and comments.
QByteArray FirstKeyword(const char* text)
{
    // Blanks and comments can alternate, so skipping repeats until neither is found: "-- a", a new
    // line, then "begin" gives BEGIN.
    for (;;)
    {
        while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
            ++text;
        if (text[0] == '-' && text[1] == '-')
        {
            while (*text && *text != '\n')
                ++text;
        }
        else if (text[0] == '/' && text[1] == '*')
        {
            // An unclosed comment runs to the end of the text, which leaves an empty keyword.
            const char* close = std::strstr(text + 2, "*/");
            text = close ? close + 2 : text + std::strlen(text);
        }
        else
            break;
    }
    QByteArray word;
    // Clearing bit 0x20 makes an ASCII letter upper-case: b (0x62) becomes B (0x42).
    for (; (*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z'); ++text)
        word += char(*text & ~0x20);
    return word;
}

// END is SQLite's other word for COMMIT. The END of a trigger body doesn't match, as the whole
// trigger is one statement starting with CREATE.
bool IsTransactionControl(const char* statement)
{
    const QByteArray keyword = FirstKeyword(statement);
    return keyword == "BEGIN" || keyword == "COMMIT" || keyword == "END";
}

} // namespace SQLiteTable3Detail

TSQLiteDatabase::TSQLiteDatabase(const QString& fileName) : FFileName(fileName)
{
    const int code = sqlite3_open_v2(fileName.toUtf8().constData(), &FDb,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (code != SQLITE_OK)
    {
        // SQLite usually returns a handle even when opening fails. It carries the error text,
        // which must be read before the handle is closed.
        const QString text = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ESQLiteException(text, code);
    }
    // From here on error codes can be extended ones: a unique-constraint failure gives 2067, whose
    // low byte is 19, SQLITE_CONSTRAINT. Compare with a primary code through code & 0xFF.
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    // The destructor doesn't run for an object whose constructor throws, so the handle is closed
    // here.
    try
    {
        ExecSQL(QStringLiteral("PRAGMA journal_mode=WAL;"));
        // SQLite keeps this setting per connection, not in the file, so each open must repeat it.
        ExecSQL(QStringLiteral("PRAGMA foreign_keys=ON;"));
    }
    catch (...)
    {
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    // Calls the C API directly because ExecSQL can throw, which a destructor must not do.
    if (FInTransaction)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(FDb);
}

// The name includes its prefix, as in ":id". The stored QVariant type decides which bind call
// BindParams makes, so qint64 must stay qint64.
void TSQLiteDatabase::AddParamInt(const QString& name, qint64 value)
{
    FParams.push_back({name.toUtf8(), QVariant::fromValue(value)});
}

void TSQLiteDatabase::AddParamFloat(const QString& name, double value)
{
    FParams.push_back({name.toUtf8(), QVariant::fromValue(value)});
}

void TSQLiteDatabase::AddParamText(const QString& name, const QString& value)
{
    // A null QString would bind as NULL; text parameters are text even when empty.
    FParams.push_back({name.toUtf8(), QVariant(value.isNull() ? QStringLiteral("") : value)});
}

void TSQLiteDatabase::AddParamNull(const QString& name)
{
    FParams.push_back({name.toUtf8(), QVariant()});
}

void TSQLiteDatabase::SetLockWait(std::function<bool(int attempt)> keepWaiting)
{
    FLockWait = std::move(keepWaiting);
    if (!FLockWait)
    {
        // A connection has one busy handler; setting the time-out replaces the callback installed
        // below.
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        return;
    }
    sqlite3_busy_handler(
        FDb,
        [](void* self, int attempt) -> int
        {
            // SQLite passes back the object's address, which stays valid because the class can't
            // be copied. Returning 0 gives up, and the waiting statement fails with SQLITE_BUSY.
            const auto& keepWaiting = static_cast<TSQLiteDatabase*>(self)->FLockWait;
            if (!keepWaiting || !keepWaiting(attempt))
                return 0;
            sqlite3_sleep(50);
            return 1;
        },
        this);
}

void TSQLiteDatabase::SetStopCheck(std::function<bool()> stop)
{
    FStopCheck = std::move(stop);
    if (!FStopCheck)
    {
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        return;
    }
    // A nonzero answer makes the running sqlite3_step fail with SQLITE_INTERRUPT, which the step
    // loops pass to Raise.
    sqlite3_progress_handler(
        FDb, 1000,
        [](void* self) -> int
        {
            const auto& stop = static_cast<TSQLiteDatabase*>(self)->FStopCheck;
            return stop && stop() ? 1 : 0;
        },
        this);
}

void TSQLiteDatabase::ParamsClear()
{
    FParams.clear();
}

// SQLite keeps just the latest error text of a connection, so call this before any other SQLite
// call on it.
void TSQLiteDatabase::Raise(int code) const
{
    throw ESQLiteException(QString::fromUtf8(sqlite3_errmsg(FDb)), code);
}

// Returns null without an error for text holding only blanks or comments. The caller owns the
// statement.
sqlite3_stmt* TSQLiteDatabase::Prepare(const QByteArray& utf8, const char** tail)
{
    sqlite3_stmt* stmt = nullptr;
    const int code = sqlite3_prepare_v2(FDb, utf8.constData(), int(utf8.size()), &stmt, tail);
    if (code != SQLITE_OK)
        Raise(code);
    return stmt;
}

void TSQLiteDatabase::BindParams(sqlite3_stmt* stmt)
{
    for (const TParam& param : FParams)
    {
        const int index = sqlite3_bind_parameter_index(stmt, param.Name.constData());
        // Skipping unknown names lets one set of parameters serve all statements of a script.
        if (index == 0)
            continue;
        int code = SQLITE_OK;
        switch (param.Value.typeId())
        {
        case QMetaType::LongLong:
            code = sqlite3_bind_int64(stmt, index, param.Value.toLongLong());
            break;
        case QMetaType::Double:
            code = sqlite3_bind_double(stmt, index, param.Value.toDouble());
            break;
        case QMetaType::QString:
        {
            QString text = param.Value.toString();
            // SQLite takes a leading U+FEFF or U+FFFE of UTF-16 it is given for a byte-order mark (dropping it,
            // or swapping every unit): such a text gets a mark in the machine's order in front, which SQLite
            // takes off, and is stored as it is.
            if (!text.isEmpty() && (text.front() == QChar(0xFEFF) || text.front() == QChar(0xFFFE)))
                text.prepend(QChar(0xFEFF));
            // The length is in bytes, and SQLITE_TRANSIENT makes SQLite copy the text, because the
            // local string ends before the statement is stepped.
            code =
                sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            break;
        }
        default:
            code = sqlite3_bind_null(stmt, index);
            break;
        }
        if (code != SQLITE_OK)
            Raise(code);
    }
}

void TSQLiteDatabase::ExecSQL(const QString& sql)
{
    using namespace SQLiteTable3Detail;
    // Declared before the statement, so it is destroyed after it; it also clears the parameters
    // when preparing fails.
    TParamsReset reset{*this};
    const QByteArray utf8 = sql.toUtf8();
    TStatement stmt(Prepare(utf8, nullptr));
    if (!stmt)
        return; // only white space or a comment
    BindParams(stmt.get());
    int code;
    while ((code = sqlite3_step(stmt.get())) == SQLITE_ROW)
    {
    }
    if (code != SQLITE_DONE)
        Raise(code);
}

void TSQLiteDatabase::ExecScript(const QString& sql, TScriptTransactions transactions)
{
    using namespace SQLiteTable3Detail;
    TParamsReset reset{*this};
    const QByteArray utf8 = sql.toUtf8();
    const char* next = utf8.constData();
    const char* const end = next + utf8.size();
    while (next < end && !IsBlank(next))
    {
        const char* tail = nullptr;
        sqlite3_stmt* raw = nullptr;
        // Each statement is prepared only after the previous one has run, so it can use a table
        // created just before it.
        const int prepared = sqlite3_prepare_v2(FDb, next, int(end - next), &raw, &tail);
        TStatement stmt(raw);
        if (prepared != SQLITE_OK)
            Raise(prepared);
        // Without progress in the text the loop would never end.
        if (!tail || tail <= next)
            break;
        next = tail;
        if (!stmt)
            continue; // a comment between statements
        // The statement's own text can begin with comments, which FirstKeyword skips.
        if (transactions == TScriptTransactions::stSkip && IsTransactionControl(sqlite3_sql(stmt.get())))
            continue;
        BindParams(stmt.get());
        int code;
        while ((code = sqlite3_step(stmt.get())) == SQLITE_ROW)
        {
        }
        if (code != SQLITE_DONE)
            Raise(code);
    }
}

TSQLiteTable TSQLiteDatabase::GetTable(const QString& sql)
{
    using namespace SQLiteTable3Detail;
    TParamsReset reset{*this};
    const QByteArray utf8 = sql.toUtf8();
    TStatement stmt(Prepare(utf8, nullptr));
    TSQLiteTable table;
    if (!stmt)
        return table;
    BindParams(stmt.get());
    const int columns = sqlite3_column_count(stmt.get());
    // Names are read before the first step, so a result without rows still has its columns.
    for (int i = 0; i < columns; ++i)
        table.FColumns << QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
    int code;
    while ((code = sqlite3_step(stmt.get())) == SQLITE_ROW)
    {
        std::vector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
        {
            // SQLite types each value rather than the column, so one column can yield different
            // QVariant types from row to row.
            switch (sqlite3_column_type(stmt.get(), i))
            {
            case SQLITE_INTEGER:
                row.emplace_back(qint64(sqlite3_column_int64(stmt.get(), i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt.get(), i));
                break;
            case SQLITE_NULL:
                row.emplace_back();
                break;
            default:
            {
                // The text must be fetched before its length: this call converts the value to
                // UTF-16, and the byte count then refers to that form. Blobs take this path too.
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt.get(), i));
                const int bytes = sqlite3_column_bytes16(stmt.get(), i);
                row.emplace_back(Utf16Text(text, bytes / int(sizeof(char16_t))));
                break;
            }
            }
        }
        table.FRows.push_back(std::move(row));
    }
    // A lock, interrupt or other error midway discards the rows read so far; no partial table is
    // returned.
    if (code != SQLITE_DONE)
        Raise(code);
    return table;
}

void TSQLiteDatabase::BeginTransaction()
{
    if (FInTransaction)
        throw ESQLiteException(QStringLiteral("Transaction already open"), SQLITE_MISUSE);
    // Every transaction here writes: taking the write lock at its start (waiting up to the busy time-out)
    // means what it read inside stays true until it commits, also when another program shares the file.
    ExecSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
    // Set only once BEGIN has succeeded, so a failed start leaves nothing to roll back.
    FInTransaction = true;
}

void TSQLiteDatabase::Commit()
{
    // When COMMIT throws, the flag stays set, and Rollback or the destructor can still end the
    // transaction.
    ExecSQL(QStringLiteral("COMMIT"));
    FInTransaction = false;
}

void TSQLiteDatabase::Rollback()
{
    // Also after SQLite rolled back by itself (a failed COMMIT on some errors), the state here must end.
    const bool open = !sqlite3_get_autocommit(FDb);
    // Cleared before ROLLBACK runs, so the state ends even if that statement throws.
    FInTransaction = false;
    if (open)
        ExecSQL(QStringLiteral("ROLLBACK"));
}

// Uses the shared parameter list: parameters already pending for another statement are cleared by
// this query, so call it before adding them.
bool TSQLiteDatabase::TableExists(const QString& tableName)
{
    AddParamText(QStringLiteral(":name"), tableName);
    const TSQLiteTable table = GetTable(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(:name)"));
    return !table.Eof() && table.FieldAsInteger(0) > 0;
}

qint64 TSQLiteDatabase::GetLastInsertRowID() const
{
    return sqlite3_last_insert_rowid(FDb);
}

// Rows changed by triggers or foreign-key actions are not counted.
int TSQLiteDatabase::GetLastChangedRows() const
{
    return sqlite3_changes(FDb);
}

// With duplicate column names the first one wins.
int TSQLiteTable::ColumnIndex(const QString& column) const
{
    for (int i = 0; i < FColumns.size(); ++i)
    {
        if (SameTextAscii(FColumns[i], column))
            return i;
    }
    throw ESQLiteException(QStringLiteral("Field not found: %1").arg(column), SQLITE_RANGE);
}

// The field readers all get their bounds check here. The reference points into the table's own
// rows and lasts no longer than they do.
const QVariant& TSQLiteTable::Value(int column) const
{
    if (Eof() || column < 0 || column >= int(FColumns.size()))
        throw ESQLiteException(QStringLiteral("Field index out of range: %1").arg(column), SQLITE_RANGE);
    return FRows[FRow][size_t(column)];
}

// Text that isn't a number reads as 0, like NULL; FieldIsNull tells NULL apart.
qint64 TSQLiteTable::FieldAsInteger(int column) const
{
    return Value(column).toLongLong();
}

qint64 TSQLiteTable::FieldAsInteger(const QString& column) const
{
    return FieldAsInteger(ColumnIndex(column));
}

double TSQLiteTable::FieldAsDouble(int column) const
{
    return Value(column).toDouble();
}

QString TSQLiteTable::FieldAsString(int column) const
{
    const QVariant& value = Value(column);
    // NULL gives a null QString, which compares equal to an empty one.
    return value.isNull() ? QString() : value.toString();
}

QString TSQLiteTable::FieldAsString(const QString& column) const
{
    return FieldAsString(ColumnIndex(column));
}

bool TSQLiteTable::FieldIsNull(int column) const
{
    return Value(column).isNull();
}
