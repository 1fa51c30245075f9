/*
 * Keeps the message defaults in the settings and converts message lines to a single string and
 * back. Loading and saving share four keys, with the type stored as an integer. The writer quotes
 * exactly the characters at which the reader would split an item, so the two conversions must
 * change together.
 */
#include "SendMessage.Options.h"

#include "Common.QuotedText.h"
#include "Settings.Storage.h"

namespace SendMessageOptionsKeys
{
const QString Title = QStringLiteral("DefSendMessageTitle");
const QString Text = QStringLiteral("DefSendMessageText");
const QString Type = QStringLiteral("DefSendMessageType");
const QString Timeout = QStringLiteral("DefSendMessageTimeout");

bool NeedsQuotes(const QString& line)
{
    // The characters that end an unquoted item, plus the quote that opens a quoted one. An empty
    // line needs no quotes.
    for (const QChar c : line)
        if (c.unicode() <= u' ' || c == u',' || c == u'"')
            return true;
    return false;
}
} // namespace SendMessageOptionsKeys

void TSendMessageOptions::SetDefaults()
{
    *this = TSendMessageOptions{};
}

TSendMessageOptions TSendMessageOptions::CreateDefault()
{
    TSendMessageOptions options;
    options.SetDefaults();
    return options;
}

void TSendMessageOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Each read falls back to the field's current value, so without this reset a missing key would
    // keep what was there before.
    SetDefaults();
    Title = storage.ReadString(section, SendMessageOptionsKeys::Title, Title);
    Text = storage.ReadString(section, SendMessageOptionsKeys::Text, Text);
    MessageType = MsgTypeFromInteger(storage.ReadInteger(section, SendMessageOptionsKeys::Type, int(MessageType)));
    Timeout = storage.ReadInteger(section, SendMessageOptionsKeys::Timeout, Timeout);
}

void TSendMessageOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteString(section, SendMessageOptionsKeys::Title, Title);
    storage.WriteString(section, SendMessageOptionsKeys::Text, Text);
    storage.WriteInteger(section, SendMessageOptionsKeys::Type, int(MessageType));
    storage.WriteInteger(section, SendMessageOptionsKeys::Timeout, Timeout);
}

QString LinesToDelimitedText(const QStringList& lines)
{
    // Joined plainly, one empty line would give an empty string, the same as no lines at all.
    if (lines.size() == 1 && lines.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList items;
    for (const QString& line : lines)
    {
        if (!SendMessageOptionsKeys::NeedsQuotes(line))
        {
            items << line;
            continue;
        }
        // The lines a, b c and say "x" become a,"b c","say ""x""".
        QString quoted = line;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        items << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return items.join(QLatin1Char(','));
}

QStringList DelimitedTextToLines(const QString& text)
{
    // Items are separated by commas and by blanks outside quotes; blanks around items are skipped; a comma at
    // the very end gives a last empty item.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // NUL is not a blank: it is never skipped, and the loop below stops at it. The bounds check
    // allows calls with the index at the end.
    const auto isBlank = [&](qsizetype at) { return at < n && text[at].unicode() >= 1 && text[at].unicode() <= u' '; };
    while (isBlank(i))
        ++i;
    while (i < n)
    {
        QString item;
        if (text[i] == u'"')
            item = ReadQuotedItem(text, i);
        else
        {
            // The item may be empty: in a,,b the second pass starts on a comma, which gives a, an
            // empty line and b.
            const qsizetype start = i;
            while (i < n && text[i].unicode() > u' ' && text[i] != u',')
                ++i;
            item = text.mid(start, i - start);
        }
        lines << item;
        while (isBlank(i))
            ++i;
        if (i < n && text[i] == u',')
        {
            // The lines a and an empty one are stored as "a,"; without this step the empty line
            // would be lost.
            if (i + 1 == n)
                lines << QString();
            // The first step passes the comma itself, the others the blanks after it.
            do
                ++i;
            while (isBlank(i));
        }
        else if (i < n && text[i].unicode() == 0)
            break;
    }
    return lines;
}
