// The program's one door to SQLite: a connection (TSQLiteDatabase) and a result set (TSQLiteTable) over the
// C API. Every module that keeps data in "database.sqlite" goes through it, so every connection gets the same
// settings: write-ahead journal, a busy time-out, foreign keys enforced, and values bound as parameters only.
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failed open, statement or transaction step; Message() holds SQLite's text and ErrorCode() its result code.
class ESQLiteException : public Exception
{
public:
    ESQLiteException(const QString& message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class TSQLiteTable;

class TSQLiteDatabase
{
public:
    // How long a statement waits for another connection's lock before it fails with "database is locked".
    static constexpr int BusyTimeoutMs = 5000;

    // Opens (creating when missing) the database file, switches it to the write-ahead journal and turns on
    // foreign-key enforcement. Raises ESQLiteException when the file cannot be opened.
    explicit TSQLiteDatabase(const QString& fileName);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    const QString& FileName() const { return FFileName; }

    // Named parameters (":id") for the next statement run through ExecSQL or GetTable; they are cleared after
    // that statement whatever its outcome. A name the statement does not contain is ignored.
    void AddParamInt(const QString& name, qint64 value);
    void AddParamFloat(const QString& name, double value);
    void AddParamText(const QString& name, const QString& value);
    void AddParamNull(const QString& name);
    void ParamsClear();

    // Runs one statement to completion (rows it returns are read and dropped).
    void ExecSQL(const QString& sql);
    // What a script's own BEGIN, COMMIT and END statements do: run, or be skipped when the caller runs
    // the whole script inside a transaction of its own (a script exported with its transaction).
    enum class TScriptTransactions
    {
        stRun,
        stSkip
    };
    // Runs a script of several statements one after the other; statements that return rows are accepted.
    // Pending named parameters apply to every statement of the script and are cleared afterwards.
    void ExecScript(const QString& sql, TScriptTransactions transactions = TScriptTransactions::stRun);
    // Runs a query and returns its rows; pending named parameters are bound first.
    TSQLiteTable GetTable(const QString& sql);

    // While set, a statement that meets another connection's lock waits for as long as keepWaiting answers true
    // (asked on the statement's thread about every 50 ms, with the number of the wait, from 0) instead of
    // failing after BusyTimeoutMs; an empty function puts the time-out back. For work on a worker that shows
    // its progress and can be cancelled: keepWaiting answers false once it is.
    void SetLockWait(std::function<bool(int attempt)> keepWaiting);
    // While set, a statement asks stop every thousand or so steps of its work (a sort before the first row
    // included) and raises ESQLiteException with SQLITE_INTERRUPT once it answers true: a long read on a worker
    // ends soon after it is no longer wanted. stop is asked on the statement's thread; an empty function removes
    // the check.
    void SetStopCheck(std::function<bool()> stop);

    // "BEGIN TRANSACTION", "COMMIT", "ROLLBACK". Beginning while a transaction opened here is still open
    // raises "Transaction already open"; Rollback outside a transaction does nothing.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool IsTransactionOpen() const { return FInTransaction; }

    // Whether a table of that name exists (ASCII letters compared case-insensitively, like SQLite does).
    bool TableExists(const QString& tableName);
    qint64 GetLastInsertRowID() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int GetLastChangedRows() const;

    sqlite3* Handle() const { return FDb; }

private:
    struct TParam
    {
        QByteArray Name;
        QVariant Value;
    };

    sqlite3_stmt* Prepare(const QByteArray& utf8, const char** tail);
    void BindParams(sqlite3_stmt* stmt);
    [[noreturn]] void Raise(int code) const;

    QString FFileName;
    sqlite3* FDb = nullptr;
    std::vector<TParam> FParams;
    bool FInTransaction = false;
    std::function<bool(int attempt)> FLockWait;
    std::function<bool()> FStopCheck;
};

// Every row of one query, read when the query ran; Next walks them in order.
class TSQLiteTable
{
public:
    bool Eof() const { return FRow >= FRows.size(); }
    void Next() { ++FRow; }
    int RowCount() const { return int(FRows.size()); }
    int ColCount() const { return int(FColumns.size()); }
    const QStringList& Columns() const { return FColumns; }

    // The current row's value of a column by index or (ASCII case-insensitive) name. NULL reads as 0 or "".
    qint64 FieldAsInteger(int column) const;
    qint64 FieldAsInteger(const QString& column) const;
    double FieldAsDouble(int column) const;
    QString FieldAsString(int column) const;
    QString FieldAsString(const QString& column) const;
    bool FieldIsNull(int column) const;

private:
    friend class TSQLiteDatabase;
    int ColumnIndex(const QString& column) const;
    const QVariant& Value(int column) const;

    QStringList FColumns;
    std::vector<std::vector<QVariant>> FRows;
    size_t FRow = 0;
};
