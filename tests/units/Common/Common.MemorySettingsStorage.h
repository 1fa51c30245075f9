// A settings storage held in memory for option tests: values as texts, names compared ignoring
// ASCII case, and a record of what each Flush would have written.
#pragma once

#include "Common.AsciiText.h"
#include "Settings.Storage.h"

#include <QList>
#include <QPair>

// Every typed read and write goes through the text of the key, so a value written as one type can
// be read as another. Sections and their keys sit in lists in the order they were first written,
// and lookups take the first name that matches. Flush copies the live lists to a second set, which
// later writes do not touch, so a test can tell what was flushed from what was only written.
class TMemorySettingsStorage : public ISettingsStorage
{
public:
    using TKeys = QList<QPair<QString, QString>>;

    QString ReadString(const QString& section, const QString& key, const QString& def) override
    {
        // Only a missing key gives def; a key stored with an empty text gives that empty text.
        const QString* value = Find(section, key);
        return value ? *value : def;
    }
    // Replaces the value in place, so the entry keeps its position and the spelling of its first
    // write: writing LEVEL after Level changes the value under Level. A missing section is
    // created.
    void WriteString(const QString& section, const QString& key, const QString& value) override
    {
        TKeys& keys = Section(section);
        for (auto& pair : keys)
            if (SameTextAscii(pair.first, key))
            {
                pair.second = value;
                return;
            }
        keys.append({key, value});
    }
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) override
    {
        bool ok = false;
        // A missing key reads as an empty text, which fails to convert just as "abc" or a number
        // beyond 32 bits does, so all of these end in def.
        const int32_t value = ReadString(section, key, QString()).toInt(&ok);
        return ok ? value : def;
    }
    void WriteInteger(const QString& section, const QString& key, int32_t value) override
    {
        WriteString(section, key, QString::number(value));
    }
    bool ReadBool(const QString& section, const QString& key, bool def) override
    {
        // The default travels as 1 or 0 and any nonzero number is true, so "2" reads as true. The
        // text "true" is not a number and gives def.
        return ReadInteger(section, key, def ? 1 : 0) != 0;
    }
    void WriteBool(const QString& section, const QString& key, bool value) override
    {
        WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    double ReadFloat(const QString& section, const QString& key, double def) override
    {
        bool ok = false;
        const double value = ReadString(section, key, QString()).toDouble(&ok);
        return ok ? value : def;
    }
    void WriteFloat(const QString& section, const QString& key, double value) override
    {
        // Fifteen significant digits keep 0.1 as "0.1", but a third becomes 0.333333333333333 and
        // does not read back as exactly the same double.
        WriteString(section, key, QString::number(value, 'g', 15));
    }
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime def) override
    {
        return ReadFloat(section, key, def);
    }
    void WriteDateTime(const QString& section, const QString& key, TDateTime value) override
    {
        // A date is stored as a plain number and so shares the 15 digits of WriteFloat.
        WriteFloat(section, key, value);
    }
    bool ValueExists(const QString& section, const QString& key) override { return Find(section, key) != nullptr; }
    bool SectionExists(const QString& section) override { return IndexOf(section) >= 0; }
    void DeleteSection(const QString& section) override
    {
        const int i = IndexOf(section);
        if (i >= 0)
            FSections.removeAt(i);
    }
    // The section stays even when its last key goes, so SectionExists still answers true
    // afterwards.
    void DeleteKey(const QString& section, const QString& key) override
    {
        const int i = IndexOf(section);
        if (i < 0)
            return;
        TKeys& keys = FSections[i].second;
        for (qsizetype k = 0; k < keys.size(); ++k)
            if (SameTextAscii(keys.at(k).first, key))
            {
                // One removal is enough: WriteString replaces existing keys, so a name occurs once
                // in a section. Returning here also ends the loop before it uses the shifted
                // positions.
                keys.removeAt(k);
                return;
            }
    }
    // Gives "key=value" lines in stored order; ReadSectionKeys gives the names alone. The list is
    // cleared first, so a missing section leaves it empty rather than with its old content.
    void ReadSection(const QString& section, QStringList& list) override
    {
        list.clear();
        const int i = IndexOf(section);
        if (i >= 0)
            for (const auto& pair : FSections.at(i).second)
                list.append(pair.first + u'=' + pair.second);
    }
    void ReadSectionKeys(const QString& section, QStringList& list) override
    {
        list.clear();
        const int i = IndexOf(section);
        if (i >= 0)
            for (const auto& pair : FSections.at(i).second)
                list.append(pair.first);
    }
    void ReadSections(QStringList& list) override
    {
        list.clear();
        for (const auto& section : FSections)
            list.append(section.first);
    }
    // The value is overwritten even when the key is missing, here with an empty text, so the
    // caller's earlier content does not survive a false result.
    bool TryReadString(const QString& section, const QString& key, QString& value) override
    {
        value = ReadString(section, key, QString());
        return ValueExists(section, key);
    }
    // The result says whether the key exists, not whether its text is a number: "abc" gives 0 and
    // true.
    bool TryReadInteger(const QString& section, const QString& key, int32_t& value) override
    {
        value = ReadInteger(section, key, 0);
        return ValueExists(section, key);
    }
    bool TryReadBool(const QString& section, const QString& key, bool& value) override
    {
        value = ReadBool(section, key, false);
        return ValueExists(section, key);
    }
    bool TryReadFloat(const QString& section, const QString& key, double& value) override
    {
        value = ReadFloat(section, key, 0);
        return ValueExists(section, key);
    }
    void Flush() override
    {
        ++FFlushCount;
        // QList shares its data until one side changes, so the copy is cheap, and the next write
        // detaches the live list from the snapshot.
        FFlushed = FSections;
    }

    int FlushCount() const { return FFlushCount; }
    // The text of one key as the last Flush saw it; empty when it was not there.
    QString FlushedValue(const QString& section, const QString& key) const
    {
        for (const auto& s : FFlushed)
            if (SameTextAscii(s.first, section))
                for (const auto& pair : s.second)
                    if (SameTextAscii(pair.first, key))
                        return pair.second;
        return QString();
    }

private:
    int IndexOf(const QString& section) const
    {
        for (qsizetype i = 0; i < FSections.size(); ++i)
            if (SameTextAscii(FSections.at(i).first, section))
                return int(i);
        return -1;
    }
    // Finds the section or appends an empty one. The reference points into FSections, so it must
    // not be kept across a call that adds or removes sections.
    TKeys& Section(const QString& section)
    {
        int i = IndexOf(section);
        if (i < 0)
        {
            FSections.append({section, TKeys()});
            i = int(FSections.size() - 1);
        }
        return FSections[i].second;
    }
    // Null means the section or key is missing, which lets ReadString tell that from an empty
    // text. The pointer leads into the live list and is good only until the next change.
    const QString* Find(const QString& section, const QString& key) const
    {
        const int i = IndexOf(section);
        if (i < 0)
            return nullptr;
        for (const auto& pair : FSections.at(i).second)
            if (SameTextAscii(pair.first, key))
                return &pair.second;
        return nullptr;
    }

    QList<QPair<QString, TKeys>> FSections;
    // Empty until the first Flush, whatever has been written by then.
    QList<QPair<QString, TKeys>> FFlushed;
    int FFlushCount = 0;
};
