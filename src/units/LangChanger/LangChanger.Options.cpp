/*
 * Keeps the chosen language and the last one taken from the installer, and carries them to and
 * from the settings storage or an ini file. In memory an empty Language means English, while
 * stored text spells it out, so reading and writing pass through a pair of converters. Loading
 * does not check the name: that happens in GetLanguageFilePath, which throws before a bad name can
 * become a path.
 */
#include "LangChanger.Options.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

#include <QDir>

namespace LangChangerOptions
{
const QString EnglishName = QStringLiteral("English");
const QString LanguageExtension = QStringLiteral(".lng");
const QString DefaultLangKey = QStringLiteral("DefaultLang");
const QString LanguageKey = QStringLiteral("Language");
const QString LastInstallerLangKey = QStringLiteral("LastInstallerLang");

// Accepts a file name as well as a language name: "German.LNG" loses its last four characters and
// gives "German", while "english.lng" gives the empty name. One extension at most is removed.
QString StoredToLanguage(QString value)
{
    if (value.size() >= LanguageExtension.size() &&
        SameTextAscii(QStringView(value).right(LanguageExtension.size()), LanguageExtension))
        value.chop(LanguageExtension.size());
    return SameTextAscii(value, EnglishName) ? QString() : value;
}

QString LanguageToStored(const QString& language)
{
    return language.isEmpty() ? EnglishName : language;
}

// Characters a path may not hold where the program's files must also live on Windows.
bool HasInvalidPathChars(const QString& name)
{
    // Slashes, backslashes and colons are not looked for here, since GetLanguageFilePath has
    // refused them before it calls this.
    for (QChar c : name)
        if (c == u'"' || c == u'<' || c == u'>' || c == u'|' || c == u'*' || c == u'?')
            return true;
    return false;
}
} // namespace LangChangerOptions

void TLanguageOptions::SetDefaults()
{
    Language.clear();
    LastInstallerLang.clear();
}

TLanguageOptions TLanguageOptions::Default()
{
    TLanguageOptions options;
    options.SetDefaults();
    return options;
}

void TLanguageOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // A missing key reads as empty, which means English.
    Language = LangChangerOptions::StoredToLanguage(
        storage.ReadString(section, LangChangerOptions::DefaultLangKey, QString()));
    LastInstallerLang = storage.ReadString(section, LangChangerOptions::LastInstallerLangKey, QString());
}

void TLanguageOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteString(section, LangChangerOptions::DefaultLangKey, LangChangerOptions::LanguageToStored(Language));
    if (!LastInstallerLang.isEmpty())
        storage.WriteString(section, LangChangerOptions::LastInstallerLangKey, LastInstallerLang);
}

void TLanguageOptions::LoadFromIni(const TMemIniFile& iniFile, const QString& section)
{
    // The ini form keeps the language under "Language", not under "DefaultLang" as the storage
    // form does.
    Language =
        LangChangerOptions::StoredToLanguage(iniFile.ReadString(section, LangChangerOptions::LanguageKey, QString()));
    LastInstallerLang = iniFile.ReadString(section, LangChangerOptions::LastInstallerLangKey, QString());
}

void TLanguageOptions::SaveToIni(TMemIniFile& iniFile, const QString& section) const
{
    iniFile.WriteString(section, LangChangerOptions::LanguageKey, LangChangerOptions::LanguageToStored(Language));
    // Deleting the key keeps an older installer language from being read back after the field was
    // emptied.
    if (LastInstallerLang.isEmpty())
        iniFile.DeleteKey(section, LangChangerOptions::LastInstallerLangKey);
    else
        iniFile.WriteString(section, LangChangerOptions::LastInstallerLangKey, LastInstallerLang);
}

// Also serves as a pure check: TLanguageManager::ApplyOptions calls it for its exceptions alone,
// before it stores anything. The checks run even with an empty folder, when the result is just the
// file name, such as "English.lng" for an empty Language.
QString TLanguageOptions::GetLanguageFilePath(const QString& languagesDir) const
{
    const QString name = LangChangerOptions::LanguageToStored(Language);
    // Two dots are refused anywhere in the name, so "a..b" fails too.
    if (name.contains(QStringLiteral("..")) || name.contains(u'\\') || name.contains(u'/') || name.contains(u':'))
        throw EArgumentException(TLangChanger::T(QStringLiteral("Invalid language name: path traversal not allowed")));
    // A tab (9) is refused, a space (32) passes.
    for (QChar c : name)
        if (c.unicode() < 32)
            throw EArgumentException(
                TLangChanger::T(QStringLiteral("Invalid language name: control characters not allowed")));
    if (LangChangerOptions::HasInvalidPathChars(name))
        throw EArgumentException(TLangChanger::T(QStringLiteral("Invalid characters in path")));
    const QString fileName = name + LangChangerOptions::LanguageExtension;
    return languagesDir.isEmpty() ? fileName : QDir(languagesDir).filePath(fileName);
}

QString TLanguageOptions::GetDisplayName() const
{
    return LangChangerOptions::LanguageToStored(Language);
}

QString TLanguageOptions::ToString() const
{
    return Format(QStringLiteral("TLanguageOptions(Language=%s, LastInstallerLang=%s)"),
                  {GetDisplayName(), LastInstallerLang.isEmpty() ? QStringLiteral("<empty>") : LastInstallerLang});
}
