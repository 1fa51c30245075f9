// The key of a text compared without regard to ASCII case: a 64-bit hash of the case-folded text. The
// entities keep the keys of the texts the summary cards count distinct, made when a text changes, so that
// counting them reads no text.
#pragma once

#include <QStringView>

#include <cstdint>

uint64_t CaseFoldedTextKey(QStringView text);
// The key of the two texts joined by the separator, as the joined text's.
uint64_t CaseFoldedTextKey(QStringView first, char16_t separator, QStringView second);
