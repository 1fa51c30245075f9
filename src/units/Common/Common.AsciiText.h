// Case folding of ASCII letters only (A-Z, a-z), for names, keys and look-ups.
// QString's case-insensitive compare folds all of Unicode, which is not the same.
#pragma once

#include <QString>
#include <QStringView>

QString LowerAscii(QStringView text);
QString UpperAscii(QStringView text);
bool SameTextAscii(QStringView a, QStringView b);
// <0, 0 or >0; letters compare as upper case, everything else by UTF-16 code unit.
int CompareTextAscii(QStringView a, QStringView b);
bool StartsTextAscii(QStringView prefix, QStringView text);
bool ContainsTextAscii(QStringView text, QStringView part);
size_t HashTextAscii(QStringView text, size_t seed = 0);

inline char16_t UpperAsciiChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
inline char16_t LowerAsciiChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Key adaptors for hashed or ordered containers keyed by ASCII-folded text.
struct TAsciiCaseLess
{
    bool operator()(const QString& a, const QString& b) const { return CompareTextAscii(a, b) < 0; }
};
