// A writer in front of other writers that passes on only the records at or above its own level
// whose category passes its include and exclude patterns. Errors of the inner writers stop here.
#pragma once

#include "Logging.Logger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// A pattern matches a category equal to it ignoring ASCII case; a pattern ending in "*" matches every
// category that begins with the rest, ignoring ASCII case. A "*" elsewhere is an ordinary character.
bool MatchesPattern(const QString& category, const QString& pattern);

class TFilteredLogWriter : public TLogWriter
{
public:
    TFilteredLogWriter(const ILogWriterPtr& innerWriter, TLogLevel minLevel);
    TFilteredLogWriter(const QList<ILogWriterPtr>& innerWriters, TLogLevel minLevel);

    void Write(const TLogRecordArray& records) override;
    // Shuts this writer down once, then each inner writer in list order.
    void Shutdown() override;

    TLogLevel MinLevel();
    void SetMinLevel(TLogLevel level);

    void SetIncludeCategories(const QStringList& patterns);
    void SetExcludeCategories(const QStringList& patterns);
    // Appends unless exactly the same string is there already.
    void AddIncludeCategory(const QString& pattern);
    void AddExcludeCategory(const QString& pattern);
    // Removes the first entry that is exactly the same string.
    void RemoveIncludeCategory(const QString& pattern);
    void RemoveExcludeCategory(const QString& pattern);
    void ClearFilters();
    bool HasFilters();
    QStringList GetIncludeCategories();
    QStringList GetExcludeCategories();

    // Fails when includes exist and none matches, or when any exclude matches.
    static bool PassesCategoryFilter(const QString& category, const QStringList& includes, const QStringList& excludes);

private:
    const QList<ILogWriterPtr> FInnerWriters;
    std::atomic<bool> FShutdownDone{false};
    // Guarded by FLock.
    TLogLevel FMinLevel;
    QStringList FIncludeCategories;
    QStringList FExcludeCategories;
};
