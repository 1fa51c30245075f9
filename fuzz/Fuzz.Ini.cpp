// "options.ini" as the settings storage reads it. A file that loads writes back to bytes that load to the
// same sections and keys, and writing the input's text as a value, a key or a section name never adds a
// section or a key of its own to the file.
#include "Common.StrUtils.h"
#include "Settings.IniFile.h"

#include <QHash>

#include <cstdint>
#include <cstdlib>

namespace
{
// Every section with its keys and values, in order.
QStringList IniContent(const TMemIniFile& ini)
{
    QStringList lines;
    for (const QString& section : ini.SectionNames())
    {
        lines << u'[' + section + u']';
        lines << ini.SectionLines(section);
    }
    return lines;
}

void WriteWithoutInjection(const QString& text)
{
    TMemIniFile written;
    written.WriteString(QStringLiteral("S"), QStringLiteral("K"), text);
    try
    {
        written.WriteString(QStringLiteral("S"), text, QStringLiteral("v"));
    }
    catch (const EIniFileError&)
    {
    }
    try
    {
        written.WriteString(text, QStringLiteral("K"), QStringLiteral("v"));
    }
    catch (const EIniFileError&)
    {
    }
    TMemIniFile read;
    read.LoadFromBytes(written.SaveToBytes());
    // Names come back trimmed; nothing else may appear.
    QHash<QString, QStringList> keysBySection;
    for (const QString& section : written.SectionNames())
    {
        QStringList& keys = keysBySection[TrimBlanks(section).toString()];
        for (const QString& key : written.KeyNames(section))
            keys << TrimBlanks(key).toString();
    }
    for (const QString& section : read.SectionNames())
    {
        if (!keysBySection.contains(section))
            abort();
        for (const QString& key : read.KeyNames(section))
            if (!keysBySection.value(section).contains(key))
                abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TMemIniFile ini;
    try
    {
        ini.LoadFromBytes(bytes);
    }
    catch (const EIniFileError&)
    {
        return 0;
    }
    const QByteArray saved = ini.SaveToBytes();
    TMemIniFile again;
    again.LoadFromBytes(saved);
    if (IniContent(again) != IniContent(ini) || again.SaveToBytes() != saved)
        abort();
    WriteWithoutInjection(QString::fromUtf8(bytes));
    return 0;
}
