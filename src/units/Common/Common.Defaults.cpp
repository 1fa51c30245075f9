/*
 * Works out the program, seed, data and language folders and provides data files from them.
 * GetCurrentAppDataDir picks the writable folder and, when that fails, stores the reason in a
 * mutex-guarded record that DataFolderFallback hands out. EnsureDataFile joins names straight onto
 * AppDataDir and DefaultDir, so both must be filled, trailing slash included, before it is called.
 * The folder variables themselves have no lock. GetInstallerLanguage stands apart: it turns a
 * registry value into a language name through a fixed table.
 */
#include "Common.Defaults.h"

#include "Common.AsciiText.h"
#include "Common.CommandLine.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <mutex>
#include <system_error>

QString ProgramDir;
QString DefaultDir;
QString AppDataDir;
QString DatabasePath;
QString LanguagesDir;

namespace CommonDefaults
{
// Paths here are built by plain concatenation, so a folder needs its slash: "/srv/app" becomes
// "/srv/app/", while "/srv/app/" stays as it is. An empty folder would become "/", the root;
// GetCurrentAppDataDir rules that out for its base first.
QString DefaultsWithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Creates the folder with its missing parents; the system's error text on failure.
bool DefaultsCreateFolder(const QString& folder, QString& error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), code);
    // The error code alone does not decide: if the folder is there afterwards, for example because
    // another process made it meanwhile, the call has succeeded.
    if (code && !QFileInfo(folder).isDir())
    {
        error = QString::fromLocal8Bit(code.message());
        return false;
    }
    return true;
}

// A name is rooted when it starts at a drive ("C:"), at a backslash or, here, at "/".
bool DefaultsIsRootedName(const QString& name)
{
    if (name.startsWith(u'\\') || name.startsWith(u'/'))
        return true;
    // Catches "C:data.txt" as well as "C:/data.txt", on systems without drive letters too. The
    // limit of 128 is needed because isLetter accepts letters of every script.
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).unicode() < 128 && name.at(0).isLetter())
        return true;
    return QDir::isAbsolutePath(name);
}

struct TLanguageCode
{
    const char16_t* Code;
    const char16_t* Name;
};

constexpr TLanguageCode InstallerLanguages[] = {
    {u"en", u"English"},   {u"de", u"German"},
    {u"fr", u"French"},    {u"ru", u"Russian"},
    {u"uk", u"Ukrainian"}, {u"es", u"Spanish"},
    {u"it", u"Italian"},   {u"sl", u"Slovenian"},
    {u"ca", u"Catalan"},   {u"nl", u"Dutch"},
    {u"ja", u"Japanese"},  {u"ko", u"Korean"},
    {u"pl", u"Polish"},    {u"pt", u"BrazilianPortuguese"},
    {u"tr", u"Turkish"},   {u"zh", u"Chinese"},
};
} // namespace CommonDefaults

using namespace CommonDefaults;

namespace CommonDefaults
{
std::mutex FallbackLock;
TDataFolderFallback LastFallback;

void SetFallback(TDataFolderFallback fallback)
{
    std::lock_guard lock(FallbackLock);
    LastFallback = std::move(fallback);
}
} // namespace CommonDefaults

// Returns a copy made under the lock, so a later GetCurrentAppDataDir cannot change what the
// caller holds.
TDataFolderFallback DataFolderFallback()
{
    std::lock_guard lock(FallbackLock);
    return LastFallback;
}

QString ExecutableDir()
{
    return DefaultsWithSlash(QCoreApplication::applicationDirPath());
}

bool IsSystemWideConfig()
{
    return FindCmdLineSwitch(QStringLiteral("systemwideconfig"));
}

QString GetBaseAppDataDir()
{
    if (!IsSystemWideConfig())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The system data folders follow the user's own in the list.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Takes the first entry that is not the user's own: from "/home/me/.local/share",
    // "/usr/local/share" and "/usr/share" it is the second. Whether that folder exists is not
    // tested here.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (folder != user)
            return folder;
    return QString();
}

QString GetCurrentAppDataDir()
{
    // Cleared first, so that a success or a requested portable mode does not leave the reason of
    // an earlier call behind.
    SetFallback({});
    if (PortableBuild || FindCmdLineSwitch(QStringLiteral("portable")))
        return ExecutableDir();
    // Declared outside the try block because the handler reports both. A folder still empty there
    // means that the failure came before the path was built.
    QString folder;
    QString reason;
    try
    {
        const QString base = GetBaseAppDataDir();
        if (base.isEmpty())
            throw Exception(TLangChanger::T(QStringLiteral("Couldn't retrieve system AppData directory")));
        folder = DefaultsWithSlash(base) + GetCompanyName() + u'/' + GetProductName() + u'/';
        if (!QFileInfo(folder).isDir() && !DefaultsCreateFolder(folder, reason))
            throw Exception(
                Format(TLangChanger::T(QStringLiteral("Couldn't create application data directory \"%s\": %s")),
                       {folder, reason}));
        return folder;
    }
    catch (const std::exception& e)
    {
        LogDebug(QStringLiteral("Common"),
                 QStringLiteral("GetCurrentAppDataDir error, falling back to portable mode: %s"),
                 {ExceptionMessage(e)});
        // The system's bare error text is preferred, since Wanted already names the folder. It is
        // set only when creating the folder failed; otherwise the exception's message takes its
        // place.
        SetFallback({folder, reason.isEmpty() ? ExceptionMessage(e) : reason});
        return ExecutableDir();
    }
}

QString EnsureDataFile(const QString& fileName, bool createIfMissing)
{
    // Refuses ".." anywhere in the name, so "notes..txt" is turned down like "../notes.txt".
    if (fileName.contains(QStringLiteral("..")))
        throw EArgumentException(
            TLangChanger::T(QStringLiteral("Invalid filename: path traversal sequences not allowed")));
    if (DefaultsIsRootedName(fileName))
        throw EArgumentException(TLangChanger::T(QStringLiteral("Invalid filename: absolute paths not allowed")));

    QString path = AppDataDir + fileName;
    // An existing file is returned untouched, so the seed never replaces data the user has
    // changed.
    if (QFileInfo(path).isFile())
        return path;

    QString error;
    // Only AppDataDir itself is created; a subfolder within fileName must already exist.
    if (!QFileInfo(AppDataDir).isDir() && !DefaultsCreateFolder(AppDataDir, error))
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("Couldn't create directory \"%s\": %s")), {AppDataDir, error}));

    // A seed wins over createIfMissing. With neither, the path is returned although no file exists
    // there, and the caller has to expect that.
    const QString seed = DefaultDir + fileName;
    if (QFileInfo(seed).isFile())
    {
        QFile source(seed);
        // QFile::copy does not overwrite, so a file that appeared since the test above is kept and
        // the call throws.
        if (!source.copy(path))
            throw Exception(Format(TLangChanger::T(QStringLiteral("Couldn't copy file from \"%s\" to \"%s\": %s")),
                                   {seed, path, source.errorString()}));
    }
    else if (createIfMissing)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Exception(
                Format(TLangChanger::T(QStringLiteral("Couldn't create file \"%s\": %s")), {path, file.errorString()}));
    }
    return path;
}

QString GetLanguagesDir()
{
    // Needs ProgramDir to be filled already; with it empty the result would be the relative path
    // "languages/".
    LanguagesDir = ProgramDir + QStringLiteral("languages/");
    return LanguagesDir;
}

QString GetInstallerLanguage()
{
    const auto value = platform::LocalRegistry().ReadString(platform::TRegistryHive::rhLocalMachine,
                                                            "Software\\Velmora\\Korvane", "DefaultLang");
    if (!value)
        return QString();
    const QString code = QString::fromStdString(*value);
    for (const TLanguageCode& language : InstallerLanguages)
        if (SameTextAscii(code, QStringView(language.Code)))
            return Utf16Text(language.Name);
    return QString();
}
