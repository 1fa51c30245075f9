// The in-memory model of an INI text as "options.ini" uses it: sections and keys in first-seen
// order, names compared with ASCII case folding, UTF-8 with a byte-order mark and CRLF on output.
// Nothing written can add a line of its own to the file: a line break in a value is stored as
// "{ENTER}" (read back as a line feed), and a section or key name that could not be read back as
// written is refused.
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

KORVANE_DECLARE_EXCEPTION(EIniFileError, Exception)

class TMemIniFile
{
public:
    // Replaces the content with the parsed text. Throws EIniFileError when the bytes are not UTF-8;
    // the content is then left empty.
    void LoadFromBytes(const QByteArray& bytes);
    void SetText(const QString& text);
    // The whole file: byte-order mark, every section with its keys and a blank line, CRLF line ends.
    QByteArray SaveToBytes() const;
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Fills value and returns true when the key exists.
    bool TryReadString(const QString& section, const QString& key, QString& value) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Replaces the value of an existing key in place (its stored name is kept) or appends the key,
    // creating the section at the end when needed. Throws EIniFileError, changing nothing, for a
    // section name with a line break, or a key with a line break or "=" or one that starts with "["
    // or ";".
    void WriteString(const QString& section, const QString& key, const QString& value);
    void DeleteSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    QStringList SectionNames() const;
    QStringList KeyNames(const QString& section) const;
    // "key=value" lines of the section.
    QStringList SectionLines(const QString& section) const;

private:
    struct TEntry
    {
        QString Key;
        QString Value;
    };
    struct TSection
    {
        QString Name;
        std::vector<TEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    static const TEntry* FindEntry(const TSection& section, const QString& key);

    std::vector<TSection> FSections;
};
