/*
 * Reads one double-quoted item and unescapes it, leaving the caller's index just past it so that
 * the next item can be read from there.
 */
#include "Common.QuotedText.h"

QString ReadQuotedItem(const QString& text, qsizetype& index)
{
    QString item;
    const qsizetype n = text.size();
    ++index; // the opening quote
    while (index < n)
    {
        if (text[index] == u'"')
        {
            if (index + 1 < n && text[index + 1] == u'"')
            {
                item += u'"';
                index += 2;
                continue;
            }
            ++index;
            break;
        }
        item += text[index++];
    }
    return item;
}
