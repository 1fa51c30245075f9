#include "LangChanger.Manager.h"

#include "Common.Defaults.h"
#include "Common.Format.h"
#include "Common.Services.h"
#include "Logging.Logger.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <algorithm>

namespace LangChangerManager
{
const QString LogCategory = QStringLiteral("LangChanger");
const QString OptionsSection = QStringLiteral("Defaults");
const QString LanguageExtension = QStringLiteral(".lng");

std::mutex& UnitLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<void (*)()> GFormsTranslator{nullptr};

// The toolkit's translations in use: a child of the application, freed with it. Touched on its thread only.
QPointer<QTranslator> GToolkitTranslator;
QString GToolkitLocale; // the locale they were looked up for

// The toolkit's own dialogs (file dialogs, standard buttons) speak the language of the texts: its translations of
// the language's locale, from the toolkit's folder, go into the application (none for English).
void UseToolkitTranslations(const QString& localeName)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    const QLocale locale = localeName.trimmed().isEmpty() ? QLocale(QLocale::English) : QLocale(localeName.trimmed());
    if (GToolkitTranslator && locale.name() == GToolkitLocale)
        return;
    GToolkitLocale = locale.name();
    delete GToolkitTranslator.data(); // takes itself out of the application
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    auto* translator = new QTranslator(application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    {
        delete translator;
        LogDebug(LogCategory, QStringLiteral("No toolkit translations for %s"), {locale.name()});
        return;
    }
    QCoreApplication::installTranslator(translator);
    GToolkitTranslator = translator;
}

QString WithTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}
} // namespace LangChangerManager

std::atomic<TLanguageManager*> TLanguageManager::FInstance{nullptr};

void RegisterFormsTranslator(void (*translateAllForms)())
{
    LangChangerManager::GFormsTranslator.store(translateAllForms, std::memory_order_release);
}

TLanguageManager::TLanguageManager()
{
    FOptions.SetDefaults();
    TLangChanger::Instance().SetSeparator(QStringLiteral(","));
}

TLanguageManager& TLanguageManager::GetInstance()
{
    if (TLanguageManager* instance = FInstance.load(std::memory_order_acquire))
        return *instance;
    std::lock_guard guard(LangChangerManager::UnitLock());
    TLanguageManager* instance = FInstance.load(std::memory_order_relaxed);
    if (!instance)
    {
        CheckServicesRunning("The language manager");
        instance = new TLanguageManager();
        FInstance.store(instance, std::memory_order_release);
    }
    return *instance;
}

void TLanguageManager::ReleaseInstance()
{
    std::lock_guard guard(LangChangerManager::UnitLock());
    delete FInstance.exchange(nullptr, std::memory_order_acq_rel);
    // The toolkit speaks English again, as the texts do without a manager.
    LangChangerManager::UseToolkitTranslations(QString());
}

bool TLanguageManager::IsInstanceAlive()
{
    return FInstance.load(std::memory_order_acquire) != nullptr;
}

TLanguageOptions TLanguageManager::Options() const
{
    std::lock_guard guard(FLock);
    return FOptions;
}

TLanguageInfo TLanguageManager::CurrentLanguageInfo() const
{
    std::lock_guard guard(FLock);
    return FCurrentLanguageInfo;
}

QString TLanguageManager::LanguagesDir() const
{
    std::lock_guard guard(FLock);
    return FLanguagesDir;
}

TLangChanger* TLanguageManager::LangChanger() const
{
    return TLangChanger::IsInstanceAlive() ? &TLangChanger::Instance() : nullptr;
}

void TLanguageManager::LoadFromStorage(ISettingsStorage& storage)
{
    std::lock_guard guard(FLock);
    FOptions.LoadFromStorage(storage, LangChangerManager::OptionsSection);
}

void TLanguageManager::SaveToStorage(ISettingsStorage& storage)
{
    std::lock_guard guard(FLock);
    FOptions.SaveToStorage(storage, LangChangerManager::OptionsSection);
}

void TLanguageManager::ReloadLanguage()
{
    if (FLanguagesDir.isEmpty())
        return;
    const QString path = FOptions.GetLanguageFilePath(FLanguagesDir);
    // Without its file the chosen language is shown in English: keeping the texts of the file loaded
    // before would show a language nobody chose.
    TLangChanger::Instance().SetLangFile(QFileInfo(path).isFile() ? path : QString());
    RefreshLanguageInfo(path);
    LangChangerManager::UseToolkitTranslations(FCurrentLanguageInfo.Locale);
}

void TLanguageManager::RefreshLanguageInfo(const QString& path)
{
    TLanguageInfo info = TLanguageInfo::ReadFromFile(path);
    if (info.LanguageCode.isEmpty())
    {
        info.FileName = FOptions.Language;
        info.NativeName = FOptions.Language;
        info.LanguageName = FOptions.Language;
    }
    FCurrentLanguageInfo = info;
}

void TLanguageManager::Initialize(const QString& languagesDir)
{
    std::lock_guard guard(FLock);
    FLanguagesDir = LangChangerManager::WithTrailingSlash(languagesDir);
    ReloadLanguage();
    LogInfo(LangChangerManager::LogCategory, T(QStringLiteral("Language manager initialized: %s")),
            {FOptions.Language});
}

void TLanguageManager::ApplyOptions(const TLanguageOptions& options)
{
    std::lock_guard guard(FLock);
    // Refused before it is stored, so an invalid name never reaches the settings file.
    options.GetLanguageFilePath(FLanguagesDir);
    FOptions = options;
    ReloadLanguage();
}

void TLanguageManager::SetLanguage(const QString& name)
{
    {
        std::lock_guard guard(FLock);
        if (!name.isEmpty() && !FLanguagesDir.isEmpty())
        {
            const QString path = FLanguagesDir + name + LangChangerManager::LanguageExtension;
            if (!QFileInfo(path).isFile())
            {
                LogWarning(LangChangerManager::LogCategory, T(QStringLiteral("Language file not found: %s")), {path});
                return;
            }
        }
        TLanguageOptions candidate = FOptions;
        candidate.Language = name;
        candidate.GetLanguageFilePath(FLanguagesDir); // refuses an invalid name before anything changes
        FOptions = candidate;
        ReloadLanguage();

        TSettingsManager& settings = SettingsManager();
        if (settings.Initialized() && settings.Storage())
        {
            SaveToStorage(*settings.Storage());
            settings.Flush();
        }
        LogInfo(LangChangerManager::LogCategory, T(QStringLiteral("Language changed to: %s")), {name});

        if (TLangChanger::IsInstanceAlive())
            if (void (*translateAllForms)() = LangChangerManager::GFormsTranslator.load(std::memory_order_acquire))
                translateAllForms();
    }
    NotifySubscribers();
}

bool TLanguageManager::SyncWithInstallerLanguage()
{
    const QString installerLanguage = GetInstallerLanguage();
    if (installerLanguage.isEmpty())
        return false;
    std::lock_guard guard(FLock);
    if (installerLanguage == FOptions.LastInstallerLang)
        return false;
    FOptions.LastInstallerLang = installerLanguage;
    FOptions.Language = installerLanguage;
    ReloadLanguage();
    LogInfo(LangChangerManager::LogCategory, T(QStringLiteral("Language synchronized with installer: %s")),
            {installerLanguage});
    return true;
}

bool TLanguageManager::IsCJKLanguage() const
{
    std::lock_guard guard(FLock);
    return FCurrentLanguageInfo.IsCJK();
}

bool TLanguageManager::IsValidLanguage(const QString& name) const
{
    if (name.isEmpty())
        return true;
    const QString folder = LanguagesDir();
    return !folder.isEmpty() && QFileInfo(folder + name + LangChangerManager::LanguageExtension).isFile();
}

QStringList TLanguageManager::GetAvailableLanguages() const
{
    const QString folder = LanguagesDir();
    QStringList names;
    if (folder.isEmpty())
        return names;
    // Case-sensitive: only a file whose name ends in ".lng" is found again by its language name.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo& file : files)
        names.append(file.completeBaseName());
    return names;
}

// Without the unit lock: a subscriber may subscribe while a switch holds FLock, and the manager
// is only freed at program end.
void TLanguageManager::Subscribe(const TLanguageChangeNotify& callback)
{
    TLanguageManager* instance = FInstance.load(std::memory_order_acquire);
    if (!instance)
        return;
    std::lock_guard guard(instance->FLock);
    if (!instance->IsSubscribed(callback))
        instance->FSubscribers.push_back(callback);
}

void TLanguageManager::Unsubscribe(const TLanguageChangeNotify& callback)
{
    TLanguageManager* instance = FInstance.load(std::memory_order_acquire);
    if (!instance)
        return;
    std::lock_guard guard(instance->FLock);
    std::erase(instance->FSubscribers, callback);
}

bool TLanguageManager::IsSubscribed(const TLanguageChangeNotify& callback) const
{
    return std::find(FSubscribers.begin(), FSubscribers.end(), callback) != FSubscribers.end();
}

void TLanguageManager::NotifySubscribers()
{
    std::vector<TLanguageChangeNotify> round;
    {
        std::lock_guard guard(FLock);
        round = FSubscribers;
    }
    for (const TLanguageChangeNotify& callback : round)
    {
        // A subscriber that went away during this round (its owner may be freed) is not called.
        {
            std::lock_guard guard(FLock);
            if (!IsSubscribed(callback))
                continue;
        }
        callback();
    }
}

TLanguageManager& LanguageManager()
{
    return TLanguageManager::GetInstance();
}

QLocale LanguageLocale()
{
    if (!TLanguageManager::IsInstanceAlive())
        return QLocale();
    const QString name = LanguageManager().CurrentLanguageInfo().Locale.trimmed();
    if (name.isEmpty())
        return QLocale();
    // Reading a locale by its name costs more than formatting a date with it, and the cells of the live lists ask
    // for every date they show: each thread keeps the locale it read last.
    thread_local QString lastName;
    thread_local QLocale lastLocale;
    if (name != lastName)
    {
        // An unknown name gives the C locale, whose names are English: then the user's own locale is the better guess.
        const QLocale locale(name);
        lastLocale = locale.language() == QLocale::C ? QLocale() : locale;
        lastName = name;
    }
    return lastLocale;
}

QString LocalDateText(const QDate& date, QLocale::FormatType format)
{
    return LanguageLocale().toString(date, QLocale::system().dateFormat(format));
}

QString LocalTimeText(const QTime& time, QLocale::FormatType format)
{
    return LanguageLocale().toString(time, QLocale::system().timeFormat(format));
}

QString LocalDateTimeText(const QDateTime& value, QLocale::FormatType format)
{
    return LanguageLocale().toString(value, QLocale::system().dateTimeFormat(format));
}

void SubscribeLanguageChange(const TLanguageChangeNotify& callback)
{
    TLanguageManager::Subscribe(callback);
}

void UnsubscribeLanguageChange(const TLanguageChangeNotify& callback)
{
    TLanguageManager::Unsubscribe(callback);
}
