// The chosen user-interface language as "options.ini" keeps it, and the language file it names.
#pragma once

#include <QString>

class ISettingsStorage;
class TMemIniFile;

struct TLanguageOptions
{
    QString Language;          // language file name without ".lng"; empty = English
    QString LastInstallerLang; // the installer language last taken over; empty = none

    void SetDefaults();
    static TLanguageOptions Default();
    bool IsDefault() const { return Language.isEmpty(); }

    // Key "DefaultLang": a trailing ".lng" (any case) is dropped and "English" (any case) reads as
    // empty; written as "English" when empty. "LastInstallerLang" is written only when set, so an
    // empty value leaves the stored key alone.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
    // The same rules with the key "Language"; saving an empty installer language deletes its key.
    void LoadFromIni(const TMemIniFile& iniFile, const QString& section);
    void SaveToIni(TMemIniFile& iniFile, const QString& section) const;

    // The language file in the folder ("English.lng" for the empty language). A name that could
    // leave the folder, or holds control or other path-invalid characters, throws EArgumentException.
    QString GetLanguageFilePath(const QString& languagesDir) const;
    QString GetDisplayName() const;
    QString ToString() const;
};
