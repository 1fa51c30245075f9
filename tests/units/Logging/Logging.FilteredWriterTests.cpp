/*
 * Checks the writer that stands in front of other log writers and lets through only records of
 * sufficient level and matching category. The tests hand it batches and read what arrived from a
 * recording writer behind it. What passes goes on to the inner writers as one batch, and an
 * exception from one of them stops at the filter. Shutdown is forwarded a single time and closes
 * the filter for later records.
 */
#include <gtest/gtest.h>

#include "Logging.Writer.Filtered.h"

namespace
{
// Keeps the messages of every batch it receives and counts its Shutdown calls.
class TFilterTestInner : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        QStringList batch;
        for (const TLogRecord* record : records)
            batch.append(record->Message());
        // One entry per call: e,f means one batch of two records, while two separate calls would
        // give two entries.
        Batches.append(batch.join(u','));
    }
    void Shutdown() override
    {
        TLogWriter::Shutdown();
        ++Shutdowns;
    }
    QStringList Batches;
    int Shutdowns = 0;
};

class TFilterTestThrowingInner : public TLogWriter
{
public:
    void Write(const TLogRecordArray&) override { throw Exception(QStringLiteral("disk full")); }
};

TLogRecord FilterTestRecord(TLogLevel level, const QString& category, const QString& message)
{
    return TLogRecord(0, level, category, message);
}

TEST(FilteredLogWriter, PassesOnlyRecordsAtOrAboveItsLevelAsOneBatch)
{
    auto inner = std::make_shared<TFilterTestInner>();
    TFilteredLogWriter filter(inner, TLogLevel::llError);
    const TLogRecord warning = FilterTestRecord(TLogLevel::llWarning, QStringLiteral("A"), QStringLiteral("w"));
    const TLogRecord error = FilterTestRecord(TLogLevel::llError, QStringLiteral("A"), QStringLiteral("e"));
    const TLogRecord fatal = FilterTestRecord(TLogLevel::llFatal, QStringLiteral("A"), QStringLiteral("f"));

    filter.Write(TLogRecordArray{&warning, &error, &fatal});
    filter.Write(TLogRecordArray{&warning}); // nothing left: no call at all
    filter.SetMinLevel(TLogLevel::llWarning);
    // The level is compared at each write, so the lowered level lets the same warning through at
    // once.
    filter.WriteRecord(warning);
    EXPECT_EQ(inner->Batches, (QStringList{QStringLiteral("e,f"), QStringLiteral("w")}));
}

TEST(FilteredLogWriter, CategoryPatterns)
{
    // Matching ignores case. A star counts as a wildcard only at the end of the pattern and may
    // stand for nothing, so Net* matches Net; in A*B it is an ordinary character. A star in the
    // category has no special meaning.
    struct TCase
    {
        const char* Pattern;
        const char* Category;
        bool Matches;
    };
    const TCase cases[] = {
        {"Audit", "audit", true},
        {"Audit", "AuditTrail", false},
        {"Comp*", "ComputerList", true},
        {"comp*", "COMPUTERLIST", true},
        {"Comp*", "Discovery", false},
        {"*", "Anything", true},
        {"*", "", true},
        {"A*B", "AxB", false},
        {"A*B", "a*b", true},
        {"Net*", "Net", true},
        {"Ping", "Ping*", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchesPattern(QString::fromUtf8(c.Category), QString::fromUtf8(c.Pattern)), c.Matches)
            << c.Pattern << " / " << c.Category;
}

TEST(FilteredLogWriter, ExcludeWinsOverIncludeAndListsKeepExactStrings)
{
    auto inner = std::make_shared<TFilterTestInner>();
    TFilteredLogWriter filter(inner, TLogLevel::llDebug);
    // A minimum level alone does not count as a filter.
    EXPECT_FALSE(filter.HasFilters());
    filter.AddIncludeCategory(QStringLiteral("*"));
    filter.AddExcludeCategory(QStringLiteral("Audit"));
    filter.AddExcludeCategory(QStringLiteral("Audit"));
    filter.AddExcludeCategory(QStringLiteral("AUDIT"));
    // The second Audit is dropped as a duplicate, but AUDIT stays: the lists compare exactly,
    // although matching ignores case.
    EXPECT_EQ(filter.GetExcludeCategories(), (QStringList{QStringLiteral("Audit"), QStringLiteral("AUDIT")}));

    const TLogRecord audit = FilterTestRecord(TLogLevel::llInfo, QStringLiteral("audit"), QStringLiteral("a"));
    const TLogRecord other = FilterTestRecord(TLogLevel::llInfo, QStringLiteral("Ping"), QStringLiteral("p"));
    filter.Write(TLogRecordArray{&audit, &other});
    EXPECT_EQ(inner->Batches, QStringList{QStringLiteral("p")});

    // Only the exact string goes.
    filter.RemoveExcludeCategory(QStringLiteral("audit"));
    filter.RemoveExcludeCategory(QStringLiteral("AUDIT"));
    EXPECT_EQ(filter.GetExcludeCategories(), QStringList{QStringLiteral("Audit")});
    filter.SetIncludeCategories({QStringLiteral("Net*")});
    // Net* has replaced the star in the include list, so Ping no longer matches and the batch
    // count stays at 1.
    filter.WriteRecord(other);
    EXPECT_EQ(inner->Batches.size(), 1);
    filter.ClearFilters();
    EXPECT_FALSE(filter.HasFilters());
    EXPECT_TRUE(filter.GetIncludeCategories().isEmpty());
}

TEST(FilteredLogWriter, InnerErrorsStopHereAndTheNextInnerStillGetsTheBatch)
{
    auto throwing = std::make_shared<TFilterTestThrowingInner>();
    auto inner = std::make_shared<TFilterTestInner>();
    // The throwing writer comes first; in the other order the test would pass even if the error
    // ended the loop.
    TFilteredLogWriter filter(QList<ILogWriterPtr>{throwing, inner}, TLogLevel::llInfo);
    const TLogRecord record = FilterTestRecord(TLogLevel::llInfo, QStringLiteral("A"), QStringLiteral("r"));
    EXPECT_NO_THROW(filter.WriteRecord(record));
    EXPECT_EQ(inner->Batches, QStringList{QStringLiteral("r")});
}

TEST(FilteredLogWriter, ShutdownReachesTheInnerWritersOnceAndStopsWriting)
{
    auto first = std::make_shared<TFilterTestInner>();
    auto second = std::make_shared<TFilterTestInner>();
    TFilteredLogWriter filter(QList<ILogWriterPtr>{first, second}, TLogLevel::llDebug);
    filter.Shutdown();
    filter.Shutdown();
    EXPECT_EQ(first->Shutdowns, 1);
    EXPECT_EQ(second->Shutdowns, 1);
    // llFatal passes the level, and the inner writer records batches even after its own Shutdown,
    // so the empty list shows that the filter itself held the record back.
    const TLogRecord record = FilterTestRecord(TLogLevel::llFatal, QStringLiteral("A"), QStringLiteral("late"));
    filter.WriteRecord(record);
    EXPECT_TRUE(first->Batches.isEmpty());
}
} // namespace
