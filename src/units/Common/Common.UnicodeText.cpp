/*
 * Finds characters that a store would change, in one text or through a whole JSON value, where
 * strings and member names go through the same scan.
 */
#include "Common.UnicodeText.h"

#include <QJsonArray>
#include <QJsonObject>

qsizetype FindUnstorableChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i].unicode();
        // The bounds test lets a high surrogate at the very end count as lone; for D83D DE00 0061
        // FFFE the pair is skipped and the result is 3.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // a pair
        else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

bool JsonHoldsUnstorableText(const QJsonValue& value)
{
    if (value.isString())
        return FindUnstorableChar(value.toString()) >= 0;
    if (value.isArray())
    {
        const QJsonArray array = value.toArray();
        for (const auto& element : array)
            if (JsonHoldsUnstorableText(element))
                return true;
        return false;
    }
    if (value.isObject())
    {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (FindUnstorableChar(it.key()) >= 0 || JsonHoldsUnstorableText(it.value()))
                return true;
    }
    // Numbers, booleans and null hold no text.
    return false;
}
