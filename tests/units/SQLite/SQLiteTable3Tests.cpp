/*
 * Tests the SQLite wrapper against a real database file: connection settings, bound parameters,
 * scripts, transactions, locking between two connections and stopping a running statement.
 * Statements go through TSQLiteDatabase, queries come back as a TSQLiteTable that is read row by
 * row with Next and Eof, and failures are expected as ESQLiteException. Parameters are added
 * before the statement that uses them and last for that one statement only.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include "SQLiteTable3.h"

namespace
{

// GoogleTest builds a new fixture for each test, so each one starts in an empty directory of its
// own. The databases are locals of the test bodies and are closed before the directory is removed.
class SQLiteTable3Test : public ::testing::Test
{
protected:
    QString Path() const { return FDir.filePath(QStringLiteral("database.sqlite")); }
    QTemporaryDir FDir;
};

TEST_F(SQLiteTable3Test, ConnectionSettingsHoldOnEveryConnection)
{
    TSQLiteDatabase db(Path());
    // WAL is recorded in the database file, but foreign_keys and busy_timeout belong to the
    // connection and would go back to SQLite's defaults unless set on each open.
    EXPECT_EQ(db.GetTable(QStringLiteral("PRAGMA journal_mode")).FieldAsString(0), QStringLiteral("wal"));
    EXPECT_EQ(db.GetTable(QStringLiteral("PRAGMA foreign_keys")).FieldAsInteger(0), 1);
    EXPECT_EQ(db.GetTable(QStringLiteral("PRAGMA busy_timeout")).FieldAsInteger(0), TSQLiteDatabase::BusyTimeoutMs);
}

TEST_F(SQLiteTable3Test, ParametersBindAsValuesAndAreClearedAfterEachStatement)
{
    TSQLiteDatabase db(Path());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, size REAL)"));
    // A value that looks like SQL stays a value.
    db.AddParamText(QStringLiteral(":name"), QStringLiteral("O'Neil'); DROP TABLE t; --"));
    db.AddParamFloat(QStringLiteral(":size"), 1.5);
    db.AddParamInt(QStringLiteral(":unused"), 7); // not in the statement: ignored
    db.ExecSQL(QStringLiteral("INSERT INTO t (name, size) VALUES (:name, :size)"));
    EXPECT_EQ(db.GetLastInsertRowID(), 1);
    EXPECT_EQ(db.GetLastChangedRows(), 1);

    // The parameters of the insert are gone: :name binds as NULL now.
    TSQLiteTable none = db.GetTable(QStringLiteral("SELECT id FROM t WHERE name = :name"));
    // A comparison with NULL is never true in SQL, so nothing matches. Had the old value stayed
    // bound, the row just inserted would come back.
    EXPECT_TRUE(none.Eof());

    TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT id, name, size FROM t"));
    ASSERT_EQ(rows.RowCount(), 1);
    // Columns are found by name regardless of case; the index used below counts from 0.
    EXPECT_EQ(rows.FieldAsString(QStringLiteral("NAME")), QStringLiteral("O'Neil'); DROP TABLE t; --"));
    EXPECT_DOUBLE_EQ(rows.FieldAsDouble(2), 1.5);
    rows.Next();
    EXPECT_TRUE(rows.Eof());
    // Past the last row a read raises instead of returning a default.
    EXPECT_THROW(rows.FieldAsInteger(0), ESQLiteException);
}

TEST_F(SQLiteTable3Test, ATextStartingWithU_FEFFComesBackWhole)
{
    // A stored name that starts with U+FEFF was read back without it (taken for a byte-order mark).
    TSQLiteDatabase db(Path());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (name TEXT)"));
    const QString name = QChar(0xFEFF) + QStringLiteral("Tool");
    const QString twice = QString(2, QChar(0xFEFF)) + QStringLiteral("Tool");
    for (const QString& text : {name, twice})
    {
        // Added again on each round, since the insert before has cleared it.
        db.AddParamText(QStringLiteral(":name"), text);
        db.ExecSQL(QStringLiteral("INSERT INTO t (name) VALUES (:name)"));
    }
    TSQLiteTable rows = db.GetTable(QStringLiteral("SELECT name, length(name) FROM t ORDER BY rowid"));
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_EQ(rows.FieldAsString(0), name);
    // SQLite's length counts characters: the mark plus the four letters of "Tool".
    EXPECT_EQ(rows.FieldAsInteger(1), 5) << "stored whole";
    rows.Next();
    // Two marks at the start: losing either one would show.
    EXPECT_EQ(rows.FieldAsString(0), twice);
}

TEST_F(SQLiteTable3Test, ScriptsRunEveryStatementAndStopAtTheFirstFailure)
{
    TSQLiteDatabase db(Path());
    // The script mixes in comments, a SELECT whose rows nobody reads and trailing blanks, none of
    // which may stop it or count as a failure.
    db.ExecScript(QStringLiteral("-- seed\nCREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (1);\n"
                                 "SELECT * FROM a; /* rows are accepted */ INSERT INTO a VALUES (2);\n   "));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT COUNT(*) FROM a")).FieldAsInteger(0), 2);
    EXPECT_THROW(db.ExecScript(QStringLiteral("INSERT INTO a VALUES (3); INSERT INTO nope VALUES (4); "
                                              "INSERT INTO a VALUES (5);")),
                 ESQLiteException);
    // A script is not a transaction: the insert before the failing one stays (2 + 1 = 3) and the
    // one after it never runs.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT COUNT(*) FROM a")).FieldAsInteger(0), 3);
    EXPECT_TRUE(db.TableExists(QStringLiteral("A")));
    EXPECT_FALSE(db.TableExists(QStringLiteral("b")));
}

TEST_F(SQLiteTable3Test, TransactionsRollBackAndRefuseNesting)
{
    TSQLiteDatabase db(Path());
    db.ExecSQL(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
    db.ExecSQL(QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, p INTEGER REFERENCES p(id) ON DELETE CASCADE)"));
    db.BeginTransaction();
    // The refused second begin leaves the first transaction open, so the inserts below still
    // belong to it and are undone by the rollback.
    EXPECT_THROW(db.BeginTransaction(), ESQLiteException);
    db.ExecSQL(QStringLiteral("INSERT INTO p VALUES (1)"));
    db.ExecSQL(QStringLiteral("INSERT INTO c VALUES (1, 1)"));
    db.Rollback();
    EXPECT_FALSE(db.IsTransactionOpen());
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT COUNT(*) FROM p")).FieldAsInteger(0), 0);

    // The same ids can be inserted again because the rollback removed them.
    db.BeginTransaction();
    db.ExecSQL(QStringLiteral("INSERT INTO p VALUES (1)"));
    db.ExecSQL(QStringLiteral("INSERT INTO c VALUES (1, 1)"));
    db.Commit();
    // Foreign keys are enforced: the cascade removes the child.
    db.ExecSQL(QStringLiteral("DELETE FROM p"));
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT COUNT(*) FROM c")).FieldAsInteger(0), 0);
}

TEST_F(SQLiteTable3Test, ASecondConnectionWaitsForTheLockInsteadOfFailing)
{
    TSQLiteDatabase first(Path());
    TSQLiteDatabase second(Path());
    first.ExecSQL(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    first.BeginTransaction();
    first.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    // Replaces the longer wait that the constructor set on this connection, so it has to come
    // after opening.
    sqlite3_busy_timeout(second.Handle(), 50); // keep the test short; the wait itself is SQLite's
    // The first connection holds the write lock from its uncommitted insert, so this one gives up
    // when its wait runs out.
    EXPECT_THROW(second.ExecSQL(QStringLiteral("INSERT INTO t VALUES (2)")), ESQLiteException);
    first.Commit();
    // The same statement succeeds once the commit has released the lock. The count of 2 below
    // shows that the failed attempt left no row.
    second.ExecSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(first.GetTable(QStringLiteral("SELECT COUNT(*) FROM t")).FieldAsInteger(0), 2);
}

TEST_F(SQLiteTable3Test, AStopCheckEndsAStatementMidwayAndIsRemovedWhenCleared)
{
    TSQLiteDatabase db(Path());
    const QString manyRows = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                                            "200000) SELECT x FROM n ORDER BY x DESC");
    int asked = 0;
    // Answers no three times and yes on the fourth call, so the count of 4 below also shows that
    // nobody asks again after a yes.
    db.SetStopCheck([&] { return ++asked > 3; });
    try
    {
        db.GetTable(manyRows);
        ADD_FAILURE() << "the statement ran to its end";
    }
    catch (const ESQLiteException& e)
    {
        EXPECT_EQ(e.ErrorCode(), SQLITE_INTERRUPT);
    }
    EXPECT_EQ(asked, 4); // asked as it went (the sort before the first row too), not once at the end
    // An empty function removes the check. Left in place, it would stop the next query at once, as
    // the counter is already past 3. It also refers to a local that is destroyed before db.
    db.SetStopCheck({});
    EXPECT_EQ(db.GetTable(manyRows).RowCount(), 200000);
}

TEST_F(SQLiteTable3Test, AnUnopenableFileRaises)
{
    // SQLite creates a missing file but not missing directories, so the constructor itself fails.
    EXPECT_THROW(TSQLiteDatabase(FDir.filePath(QStringLiteral("missing/dir/db.sqlite"))), ESQLiteException);
}

} // namespace
