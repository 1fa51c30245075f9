// Caption texts, the item-name rule and the order of computer names.
#pragma once

#include "ComputerList.Types.h"

#include <QString>
#include <QStringView>

#include <cstdint>

// Longest item name, in UTF-16 code units after trimming.
constexpr qsizetype MaxItemNameLength = 255;

QString FormatCaption(const QString& name, const QString& description, TCaptionStyle style);
// The trimmed name is empty (answers allowEmpty) or at most 255 code units without any of " * / : < > ? \ |.
bool IsValidItemName(const QString& name, bool allowEmpty);
// Strict dotted decimal of the trimmed text; the first part is the most significant byte. 0 on failure.
bool TryStrToIPv4(QStringView text, uint32_t& value);
// Runs of ASCII digits compare as numbers, letters ignore ASCII case; <0, 0 or >0.
int NaturalCompareText(QStringView a, QStringView b);
// Addresses first, in numeric order; then names in natural order.
int CompareComputerNames(QStringView a, QStringView b);
