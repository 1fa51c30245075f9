/*
 * Sifts each batch by level and category and hands the remaining records to the inner writers in
 * list order, on the caller's thread. The level and the two pattern lists may be changed at any
 * time under FLock; Write copies them once per batch and then works without the lock. A change
 * therefore takes effect with the next batch, and a slow inner writer does not hold up the
 * setters.
 */
#include "Logging.Writer.Filtered.h"

#include "Common.AsciiText.h"

#include <algorithm>

bool MatchesPattern(const QString& category, const QString& pattern)
{
    if (SameTextAscii(category, pattern))
        return true;
    if (!pattern.endsWith(u'*'))
        return false;
    // "Net*" is cut to "Net", which matches "network" and "Net.Http"; the pattern "Net" without
    // the star would match neither.
    return StartsTextAscii(QStringView(pattern).chopped(1), category);
}

TFilteredLogWriter::TFilteredLogWriter(const ILogWriterPtr& innerWriter, TLogLevel minLevel)
    : TFilteredLogWriter(QList<ILogWriterPtr>{innerWriter}, minLevel)
{
}

// Null entries are accepted here, so Write and Shutdown test each writer before using it.
TFilteredLogWriter::TFilteredLogWriter(const QList<ILogWriterPtr>& innerWriters, TLogLevel minLevel)
    : FInnerWriters(innerWriters), FMinLevel(minLevel)
{
}

bool TFilteredLogWriter::PassesCategoryFilter(const QString& category, const QStringList& includes,
                                              const QStringList& excludes)
{
    // Excludes win over includes: with include "Net*" and exclude "Net.Trace", "Net.Http" passes
    // and "Net.Trace" does not. An empty include list lets every category through to the exclude
    // test.
    const auto matches = [&category](const QString& pattern) { return MatchesPattern(category, pattern); };
    if (!includes.isEmpty() && std::none_of(includes.begin(), includes.end(), matches))
        return false;
    return std::none_of(excludes.begin(), excludes.end(), matches);
}

void TFilteredLogWriter::Write(const TLogRecordArray& records)
{
    if (records.empty() || IsShutDown())
        return;
    TLogLevel minLevel;
    QStringList includes;
    QStringList excludes;
    {
        std::lock_guard guard(FLock);
        minLevel = FMinLevel;
        includes = FIncludeCategories;
        excludes = FExcludeCategories;
    }

    TLogRecordArray passed;
    passed.reserve(records.size());
    // Levels are compared by ordinal, so the enumeration must stay in rising order. Only pointers
    // are collected; the records are not copied.
    for (const TLogRecord* record : records)
        if (static_cast<int>(record->Level()) >= static_cast<int>(minLevel) &&
            PassesCategoryFilter(record->Category(), includes, excludes))
            passed.push_back(record);
    // Inner writers never see an empty batch, for which TFileLogWriter would still create the
    // day's file.
    if (passed.empty())
        return;

    // The try block sits inside the loop so that the writers after a failing one still get the
    // batch.
    for (const ILogWriterPtr& writer : FInnerWriters)
    {
        // A writer that fails (a file that cannot be written) loses its batch without a trace.
        try
        {
            if (writer)
                writer->Write(passed);
        }
        catch (...)
        {
        }
    }
}

void TFilteredLogWriter::Shutdown()
{
    // The exchange lets exactly one caller through, even when two threads call at once. This
    // writer is shut down before the inner ones, so that it stops taking batches first.
    if (FShutdownDone.exchange(true))
        return;
    TLogWriter::Shutdown();
    for (const ILogWriterPtr& writer : FInnerWriters)
        if (writer)
            writer->Shutdown();
}

TLogLevel TFilteredLogWriter::MinLevel()
{
    std::lock_guard guard(FLock);
    return FMinLevel;
}

void TFilteredLogWriter::SetMinLevel(TLogLevel level)
{
    std::lock_guard guard(FLock);
    FMinLevel = level;
}

void TFilteredLogWriter::SetIncludeCategories(const QStringList& patterns)
{
    std::lock_guard guard(FLock);
    FIncludeCategories = patterns;
}

void TFilteredLogWriter::SetExcludeCategories(const QStringList& patterns)
{
    std::lock_guard guard(FLock);
    FExcludeCategories = patterns;
}

void TFilteredLogWriter::AddIncludeCategory(const QString& pattern)
{
    std::lock_guard guard(FLock);
    // The comparison is exact although matching ignores case, so "Net*" and "net*" can both be
    // listed.
    if (!FIncludeCategories.contains(pattern, Qt::CaseSensitive))
        FIncludeCategories.append(pattern);
}

void TFilteredLogWriter::AddExcludeCategory(const QString& pattern)
{
    std::lock_guard guard(FLock);
    if (!FExcludeCategories.contains(pattern, Qt::CaseSensitive))
        FExcludeCategories.append(pattern);
}

void TFilteredLogWriter::RemoveIncludeCategory(const QString& pattern)
{
    std::lock_guard guard(FLock);
    // An absent pattern is ignored. A duplicate brought in by SetIncludeCategories stays in force
    // until it is removed as well.
    FIncludeCategories.removeOne(pattern);
}

void TFilteredLogWriter::RemoveExcludeCategory(const QString& pattern)
{
    std::lock_guard guard(FLock);
    FExcludeCategories.removeOne(pattern);
}

// The minimum level stays as it is, and HasFilters does not consider it either.
void TFilteredLogWriter::ClearFilters()
{
    std::lock_guard guard(FLock);
    FIncludeCategories.clear();
    FExcludeCategories.clear();
}

bool TFilteredLogWriter::HasFilters()
{
    std::lock_guard guard(FLock);
    return !FIncludeCategories.isEmpty() || !FExcludeCategories.isEmpty();
}

QStringList TFilteredLogWriter::GetIncludeCategories()
{
    std::lock_guard guard(FLock);
    return FIncludeCategories;
}

QStringList TFilteredLogWriter::GetExcludeCategories()
{
    std::lock_guard guard(FLock);
    return FExcludeCategories;
}
