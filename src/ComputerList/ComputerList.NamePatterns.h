// The name-pattern language of the add-multiple dialog: literal text, {a,b,c} alternatives,
// [start-end] and [start-end:step] number ranges (leading zeros set the width) and [a-z] / [aa-zz]
// letter ranges. A pattern expands to at most MaxPatternNames names; brackets do not nest.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

enum class TPatternTokenType
{
    ttLiteral,
    ttIteration,
    ttRange,
    ttAlphaRange
};

struct TPatternToken
{
    TPatternTokenType TokenType = TPatternTokenType::ttLiteral;
    QString Value;          // the literal, or the raw text between the braces
    int32_t RangeStart = 0; // for letters, the letters' base-26 index
    int32_t RangeEnd = 0;   // inclusive
    int32_t MinWidth = 0;   // length of the range's start text
    int32_t Step = 1;
    bool IsUpperCase = false;
};

struct TPatternExpansionResult
{
    bool Success = false;
    QStringList Names;
    QString ErrorMessage;
};

constexpr int32_t MaxPatternNames = 10000;

// False with a translated message in error on the first fault of the pattern.
bool TokenizeNamePattern(const QString& pattern, QList<TPatternToken>& tokens, QString& error);
// Depth first, the first token varying slowest; stops adding at MaxPatternNames names.
void ExpandNamePattern(const QList<TPatternToken>& tokens, int32_t index, const QString& prefix, QStringList& list);
// Tokenizes and expands; names are neither checked nor de-duplicated.
TPatternExpansionResult ExpandNamePatternText(const QString& pattern);
