/*
 * Folds, compares, searches and hashes UTF-16 text with only the letters A-Z and a-z matched
 * across case. The equality, prefix and substring tests all end in CompareTextAscii. The hash
 * folds with the same upper-case mapping, so texts that compare equal also hash equal for one
 * seed.
 */
#include "Common.AsciiText.h"

#include <QHashFunctions>

QString LowerAscii(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(LowerAsciiChar(text[i].unicode()));
    return out;
}

QString UpperAscii(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(UpperAsciiChar(text[i].unicode()));
    return out;
}

int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
    {
        const char16_t ca = UpperAsciiChar(a[i].unicode());
        const char16_t cb = UpperAsciiChar(b[i].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With a common prefix the shorter text sorts first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

bool StartsTextAscii(QStringView prefix, QStringView text)
{
    return prefix.size() <= text.size() && SameTextAscii(prefix, text.left(prefix.size()));
}

bool ContainsTextAscii(QStringView text, QStringView part)
{
    if (part.isEmpty())
        return true;
    // A part longer than the text fails this test at i = 0, so false is returned.
    for (qsizetype i = 0; i + part.size() <= text.size(); ++i)
        if (SameTextAscii(text.mid(i, part.size()), part))
            return true;
    return false;
}

size_t HashTextAscii(QStringView text, size_t seed)
{
    return qHash(UpperAscii(text), seed);
}
