/*
 * Keeps an INI text as an ordered list of sections, each with an ordered list of entries, and
 * converts it from and to bytes. Loading decodes the bytes and passes the text to SetText, which
 * sorts each line into a section; saving walks the same lists in order. Comment lines and lines
 * that belong to no section are not kept, so a load followed by a save drops them. In memory
 * values hold real line breaks, and the token stands for them only in the file text.
 */
#include "Settings.IniFile.h"
#include "Common.StrUtils.h"

#include "Common.AsciiText.h"

#include <QStringDecoder>

#include <algorithm>

namespace SettingsIniFile
{
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
constexpr QLatin1StringView LineBreakToken("{ENTER}");

bool HasLineBreak(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A value on one line: CRLF, CR and LF each become the token.
QString EscapeValue(const QString& value)
{
    if (!HasLineBreak(value))
        return value;
    QString result = value;
    // CRLF goes first. Otherwise "a\r\nb" would turn into two tokens and come back with an extra
    // line.
    result.replace(QLatin1StringView("\r\n"), LineBreakToken);
    result.replace(u'\r', LineBreakToken);
    result.replace(u'\n', LineBreakToken);
    return result;
}

// The kind of line break is not remembered: a value saved as "a\r\nb" is read back as "a\nb".
QString UnescapeValue(QStringView value)
{
    QString result = value.toString();
    if (value.contains(LineBreakToken))
        result.replace(LineBreakToken, QLatin1StringView("\n"));
    return result;
}

void CheckName(const QString& name, bool isKey)
{
    // SetText trims a line before it looks at the first character, so the test is on the trimmed
    // name: a key " ;x" would be read back as a comment.
    const QStringView trimmed = TrimBlanks(name);
    // A key line splits at its first "=", and a line that starts with "[" or ";" is no key line.
    const bool readable = !HasLineBreak(name) &&
                          (!isKey || (!name.contains(u'=') && !trimmed.startsWith(u'[') && !trimmed.startsWith(u';')));
    // The escaping keeps the message on one line when the name itself contains a line break.
    if (!readable)
        throw EIniFileError(QStringLiteral("The %1 name \"%2\" cannot be stored in an INI file")
                                .arg(isKey ? QStringLiteral("key") : QStringLiteral("section"), EscapeValue(name)));
}
} // namespace SettingsIniFile

using namespace SettingsIniFile;

void TMemIniFile::LoadFromBytes(const QByteArray& bytes)
{
    Clear();
    QByteArrayView data(bytes);
    if (data.startsWith(Utf8Bom))
        data = data.sliced(Utf8Bom.size());
    // Stateless makes a sequence cut off at the end of the data an error, where a stateful decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoding. Held in an auto variable, the result
    // would be undecoded when hasError is asked.
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        throw EIniFileError(QStringLiteral("The file is not valid UTF-8 text"));
    SetText(text);
}

void TMemIniFile::SetText(const QString& text)
{
    Clear();
    // Null means that key lines are being dropped. The pointer goes into FSections, which may move
    // its elements as it grows, but each growth also assigns it anew.
    TSection* current = nullptr;
    for (QStringView raw : SplitLines(text))
    {
        const QStringView line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A lone "[" fails the second test, so the length given to mid is at least 0; "[]" opens a
        // section with an empty name.
        if (line.startsWith(u'[') && line.endsWith(u']'))
        {
            const QString name = TrimBlanks(line.mid(1, line.size() - 2)).toString();
            // A header seen before starts no second section: its lines are dropped.
            current = FindSection(name) ? nullptr : &FSections.emplace_back(TSection{name, {}});
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (current == nullptr || eq < 0)
            continue;
        // Trimming comes before unescaping, so a line break stored at the edge of a value is not
        // taken for padding.
        current->Entries.push_back(
            TEntry{TrimBlanks(line.left(eq)).toString(), UnescapeValue(TrimBlanks(line.mid(eq + 1)))});
    }
}

QByteArray TMemIniFile::SaveToBytes() const
{
    QString text;
    for (const TSection& section : FSections)
    {
        text += u'[' + section.Name + u"]\r\n";
        for (const TEntry& entry : section.Entries)
            text += entry.Key + u'=' + EscapeValue(entry.Value) + u"\r\n";
        text += u"\r\n";
    }
    return Utf8Bom + text.toUtf8();
}

void TMemIniFile::Clear()
{
    FSections.clear();
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) const
{
    const auto it = std::find_if(FSections.begin(), FSections.end(),
                                 [&](const TSection& s) { return SameTextAscii(s.Name, name); });
    return it == FSections.end() ? nullptr : &*it;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name)
{
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const TSection& section, const QString& key)
{
    // A key repeated inside one section is kept as it was read, but only its first line counts.
    const auto it = std::find_if(section.Entries.begin(), section.Entries.end(),
                                 [&](const TEntry& e) { return SameTextAscii(e.Key, key); });
    // The pointer goes into Entries and is no longer valid once that vector grows or shrinks.
    return it == section.Entries.end() ? nullptr : &*it;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
    const TSection* s = FindSection(section);
    return s && FindEntry(*s, key);
}

// On false, value is left as the caller passed it.
bool TMemIniFile::TryReadString(const QString& section, const QString& key, QString& value) const
{
    const TSection* s = FindSection(section);
    const TEntry* e = s ? FindEntry(*s, key) : nullptr;
    if (!e)
        return false;
    value = e->Value;
    return true;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString value;
    // A key stored with an empty value exists, so it returns the empty string and not the default.
    return TryReadString(section, key, value) ? value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Both names are checked before anything is added, so a refused key leaves no empty section
    // behind.
    CheckName(section, false);
    CheckName(key, true);
    TSection* s = FindSection(section);
    if (!s)
        s = &FSections.emplace_back(TSection{section, {}});
    if (TEntry* e = const_cast<TEntry*>(FindEntry(*s, key)))
        e->Value = value;
    else
        s->Entries.push_back(TEntry{key, value});
}

void TMemIniFile::DeleteSection(const QString& section)
{
    // A section that does not exist is no error. Reading and writing both look a name up before
    // adding it, so there is at most one match.
    std::erase_if(FSections, [&](const TSection& s) { return SameTextAscii(s.Name, section); });
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    // Every line of the key goes, so that a repeated line cannot surface after the delete.
    if (TSection* s = FindSection(section))
        std::erase_if(s->Entries, [&](const TEntry& e) { return SameTextAscii(e.Key, key); });
}

QStringList TMemIniFile::SectionNames() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.Name);
    return names;
}

QStringList TMemIniFile::KeyNames(const QString& section) const
{
    // A missing section and an empty one both give an empty list. A repeated key is listed once
    // for each of its lines.
    QStringList names;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            names.append(e.Key);
    return names;
}

QStringList TMemIniFile::SectionLines(const QString& section) const
{
    // Values appear here as held in memory, so one item can contain line feeds where the file has
    // the token.
    QStringList lines;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            lines.append(e.Key + u'=' + e.Value);
    return lines;
}
