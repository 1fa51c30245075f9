// Perl-compatible regular expressions through PCRE2's 16-bit API, so patterns and subjects are
// matched as the UTF-16 of QString without conversion. A compiled expression is immutable and may
// be shared between threads; each match allocates its own match data. Every match runs under a
// backtracking limit: a match that would take longer counts as no match, and the first such one of
// an expression is logged as a warning.
#pragma once

#include "Common.Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A pattern that does not compile; the message names the offset of the fault.
KORVANE_DECLARE_EXCEPTION(ERegExError, Exception)

enum TRegExOption : unsigned
{
    roNone = 0,
    roIgnoreCase = 1u << 0, // Unicode case folding
    roMultiLine = 1u << 1,  // ^ and $ also at line breaks
    roSingleLine = 1u << 2, // . also matches a line break
};
using TRegExOptions = unsigned;

// One match: the whole match is group 0; a group that did not take part has Index -1.
struct TRegExMatch
{
    struct TGroup
    {
        qsizetype Index = -1;
        qsizetype Length = 0;
        QString Value;
    };

    bool Success = false;
    QList<TGroup> Groups;

    qsizetype Index() const { return Groups.isEmpty() ? -1 : Groups[0].Index; }
    qsizetype Length() const { return Groups.isEmpty() ? 0 : Groups[0].Length; }
    QString Value() const { return Groups.isEmpty() ? QString() : Groups[0].Value; }
    QString Group(int number) const { return number >= 0 && number < Groups.size() ? Groups[number].Value : QString(); }
};

class TRegEx
{
public:
    // Throws ERegExError when the pattern does not compile.
    explicit TRegEx(const QString& pattern, TRegExOptions options = roNone);

    // False when the pattern does not compile, instead of throwing.
    static bool IsValid(const QString& pattern, TRegExOptions options = roNone);
    static bool IsMatch(const QString& subject, const QString& pattern, TRegExOptions options = roNone);

    const QString& Pattern() const { return FPattern; }
    TRegExOptions Options() const { return FOptions; }
    int GroupCount() const;

    bool IsMatch(const QString& subject) const;
    // The first match at or after start.
    TRegExMatch Match(const QString& subject, qsizetype start = 0) const;
    // Every match, left to right; an empty match advances by one character.
    QList<TRegExMatch> Matches(const QString& subject) const;

private:
    class TCode;

    QString FPattern;
    TRegExOptions FOptions;
    std::shared_ptr<const TCode> FCode;
};
