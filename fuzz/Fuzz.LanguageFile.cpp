// A language file (".lng"). It parses, writes back to bytes that parse to the same sections and entries,
// and every translation that is loaded (its placeholders fit its English text) formats without an error
// with the arguments the English text takes.
#include "Common.Format.h"
#include "FuzzFormatArguments.h"
#include "LangChanger.Core.h"

#include <cstdint>
#include <cstdlib>

namespace
{
QStringList LngContent(const TLngIniFile& ini)
{
    QStringList lines;
    for (const QString& section : ini.Sections())
    {
        lines << u'[' + section + u']';
        for (const TLngIniFile::TEntry& entry : ini.Entries(section))
            lines << entry.Key + u'=' + entry.Value;
    }
    return lines;
}

void CheckTranslations(const TLngIniFile& ini, const QString& section)
{
    for (const TLngIniFile::TEntry& entry : ini.Entries(section))
    {
        const QString english = UnescapeLangKey(entry.Key);
        const QString translation = UnescapeLangValue(entry.Value);
        const auto classes = FormatArgumentClasses(english);
        if (!classes || !TranslationPlaceholdersFit(english, translation))
            continue;
        const TFormatArgs args = FuzzFormatArguments::Fitting(*classes);
        try
        {
            Format(TFormatSettings::Invariant(), translation, args);
        }
        catch (const EFormatError&)
        {
            abort(); // a loaded translation failed with its English text's arguments
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLngIniFile ini;
    try
    {
        ini = TLngIniFile::Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }
    catch (const ELangFileError&)
    {
        return 0;
    }
    if (LngContent(TLngIniFile::Parse(ini.ToBytes())) != LngContent(ini))
        abort();
    CheckTranslations(ini, QStringLiteral("Messages"));
    CheckTranslations(ini, QStringLiteral("Translations"));
    return 0;
}
