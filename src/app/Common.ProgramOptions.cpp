#include "Common.ProgramOptions.h"

#include "AboutBox.Feature.h"
#include "App.LiveDialogs.h"
#include "AutoUpdate.Feature.h"
#include "Commands.Palette.Feature.h"
#include "Common.AsciiText.h"
#include "Common.DataFolder.h"
#include "Common.Defaults.h"
#include "Common.Features.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.Prompts.h"
#include "Common.Window.Options.h"
#include "ComputerList.Feature.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Json.h"
#include "ComputerList.Serializers.Zqf.h"
#include "ComputerList.Settings.h"
#include "Directory.Feature.h"
#include "EventLog.Feature.h"
#include "Graph.Options.Frame.h"
#include "Graph.Options.h"
#include "LangChanger.Manager.h"
#include "LangChanger.h"
#include "Logging.Feature.h"
#include "Logging.Logger.h"
#include "ProgressBar.Manager.h"
#include "ProgressBar.Options.Frame.h"
#include "SendMessage.Feature.h"
#include "SessionHistory.Feature.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "Shell.Features.h"
#include "Tools.Feature.h"
#include "WTS.ActionDispatcher.h"
#include "WTS.KPI.Options.h"
#include "WTSGraph.Feature.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <memory>

namespace CommonProgramOptions
{
const QString MigrationCategory = QStringLiteral("Migration");
const QString DefaultsSection = QStringLiteral("Defaults");
const QString WindowSection = QStringLiteral("Window");
const QString DefaultHostsFileKey = QStringLiteral("DefaultHostsFile");

// The cell bars preview in the shared renderer while the page is open; without OK the stored look comes back.
class TCellBarPreferences
    : public TManagerFramePreferences<TProgressBarOptionsFrame, TProgressBarManager, ProgressBarManagerInstance>
{
public:
    TCellBarPreferences() : TManagerFramePreferences(ppAppearance, LANG_TEXT("Data display")) {}
    void Discard() override { TProgressBarOptionsFrame::RestoreRenderer(); }
};

// At program start, before any options manager exists: the cell bars default to the modern look in
// one colour (rounded, 80 percent opaque), wherever their options are defaulted later.
[[maybe_unused]] const bool CellBarDefaultsSet = []
{
    TProgressBarOptions& defaults = ProgressBarDefaults();
    defaults.Style = TCellBarStyle::cbsModern;
    defaults.Colored = false;
    defaults.Opacity = 80;
    return true;
}();

// The program's features in their load order; the final save and Preferences' OK write them in the same order
// (the language first of all, by SaveOptions). A feature joins the program with one line at its place here.
TWindowFeatureList ProgramFeatureList()
{
    TWindowFeatureList features;
    features.push_back(GeneralFeature());
    features.push_back(std::make_unique<TFunctionFeature>(
        QStringLiteral("Window placement"),
        [](ISettingsStorage& storage) { TFormStored::LoadFromStorage(storage, TWindowOptions::StateNormal); },
        [](ISettingsStorage& storage) { TFormStored::SaveToStorage(storage); }));
    features.push_back(ShellFeature());
    features.push_back(
        WithPreferences(ManagerFeature<TGraphManager, GraphManagerInstance>("Chart time"),
                        FramePreferences<TGraphOptionsFrame, TGraphManager, GraphManagerInstance>(ppCharts)));
    features.push_back(LiveViewChartsFeature());
    features.push_back(ManagerFeature<TWTSKPIOptionsManager, KPIOptionsManagerInstance>("Summary cards"));
    features.push_back(WithPreferences(ManagerFeature<TProgressBarManager, ProgressBarManagerInstance>("Cell bars"),
                                       [] { return std::make_unique<TCellBarPreferences>(); }));
    features.push_back(MessagesFeature());
    features.push_back(PaletteFeature());
    features.push_back(ComputerListFeature());
    features.push_back(DirectoryFeature());
    features.push_back(std::make_unique<TFunctionFeature>(QStringLiteral("File dialogs"), &LoadLastFileDialogFolder,
                                                          &SaveLastFileDialogFolder));
    // Saved first of all, by SaveOptions; switched to its language after every other manager.
    features.push_back(std::make_unique<TFunctionFeature>(
        QStringLiteral("Language"), [](ISettingsStorage& storage) { LanguageManager().LoadFromStorage(storage); },
        nullptr));
    features.push_back(AppearanceFeature());
    // Commands only: the Help menu's web pages come first of the features' commands in the palette.
    features.push_back(WebPagesFeature());
    features.push_back(AutoUpdateFeature());
    features.push_back(LoggingFeature());
    // Commands only; their order here is their order where they share a place of the window. Each runs the live
    // view's dispatcher, which opens the feature's dialog for the selected rows (App.LiveDialogs).
    using D = TWTSActionDispatcher;
    features.push_back(EventLogFeature({RunOnLiveDispatcher(&D::ShowLogForSelectedServers),
                                        RunOnLiveDispatcher(&D::ShowFailedLogonsForSelectedServers),
                                        RunOnLiveDispatcher(&D::ShowLogForSelectedUsers),
                                        RunOnLiveDispatcher(&D::ShowFailedLogonsForSelectedUsers)}));
    features.push_back(SessionHistoryFeature({RunOnLiveDispatcher(&D::ShowSessionHistoryForSelectedServers),
                                              RunOnLiveDispatcher(&D::ShowSessionHistoryForSelectedUsers)}));
    features.push_back(ServerToolsFeature({RunOnLiveDispatcher(&D::ManageUserProfilesForSelectedServers),
                                           RunOnLiveDispatcher(&D::ShowRDSSettingsForSelectedServers),
                                           RunOnLiveDispatcher(&D::ShowRDSLicensingForSelectedServers),
                                           RunOnLiveDispatcher(&D::EnableDisableRDPForSelectedServers)}));
    features.push_back(AboutFeature());
    // Last: the palette lists the chart commands after every other feature's.
    features.push_back(ChartCommandsFeature());
    return features;
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The legacy file's values: section element, then key element, then the key's text.
using TLegacyValues = QHash<QString, QHash<QString, QString>>;

TLegacyValues ReadLegacyValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    QXmlStreamReader reader(&file);
    TLegacyValues values;
    if (!reader.readNextStartElement())
        throw Exception(reader.hasError() ? reader.errorString() : QStringLiteral("No root element"));
    while (reader.readNextStartElement())
    {
        QHash<QString, QString>& section = values[reader.name().toString()];
        while (reader.readNextStartElement())
        {
            const QString key = reader.name().toString();
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            // The first element of a key counts, as a look-up by name finds it.
            if (!section.contains(key))
                section.insert(key, text);
        }
    }
    // Reads to the end, so that a document broken after its root's last child is refused too.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        throw Exception(reader.errorString());
    return values;
}

class TLegacyCopier
{
public:
    TLegacyCopier(const TLegacyValues& values, ISettingsStorage& storage) : FValues(values), FStorage(storage) {}

    QString Text(const QString& section, const QString& key) const { return FValues.value(section).value(key); }

    void CopyString(const QString& section, const QString& key)
    {
        const QString text = Text(section, key);
        if (!text.isEmpty())
            FStorage.WriteString(section, key, text);
    }
    void CopyBool(const QString& section, const QString& key)
    {
        const QString text = Text(section, key);
        if (!text.isEmpty())
            FStorage.WriteBool(section, key, text == u"1");
    }
    void CopyInteger(const QString& section, const QString& key, const QString& targetKey = QString())
    {
        int32_t value = 0;
        if (TryParseSettingsInteger(Text(section, key), value))
            FStorage.WriteInteger(section, targetKey.isEmpty() ? key : targetKey, value);
    }

private:
    const TLegacyValues& FValues;
    ISettingsStorage& FStorage;
};

// The name without its last extension ("German.lng" gives "German").
QString WithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return dot > separator ? name.left(dot) : name;
}
} // namespace CommonProgramOptions

using namespace CommonProgramOptions;

namespace ProgramOptionsUnit
{
QString ReadOnlyReason;
}

void SetOptionsReadOnly(const QString& reason)
{
    ProgramOptionsUnit::ReadOnlyReason = reason;
    SetDataFolderReadOnly(reason);
}

void InstallProgramFeatures()
{
    SetWindowFeatures(ProgramFeatureList());
}

void LoadOptions()
{
    ProgramDir = ExecutableDir();
    DefaultDir = ProgramDir + QStringLiteral("Default/");
    AppDataDir = WithSlash(GetCurrentAppDataDir());
    DatabasePath = AppDataDir + QStringLiteral("database.sqlite");
    GetLanguagesDir();

    // Decided before the seed copy below, which would otherwise hide an older installation's file.
    const QString legacyPath = AppDataDir + QStringLiteral("options.xml");
    const bool migrate =
        !QFileInfo::exists(AppDataDir + QStringLiteral("options.ini")) && QFileInfo(legacyPath).isFile();

    // A data folder where nothing can be made (a read-only home at the first start, with the program folder
    // read-only too) still gives a storage: it runs on defaults, finds the folder unwritable and says so.
    QString optionsPath = AppDataDir + QStringLiteral("options.ini");
    try
    {
        optionsPath = EnsureDataFile(QStringLiteral("options.ini"), true);
    }
    catch (const std::exception& error)
    {
        LogWarning(QStringLiteral("Settings"), QStringLiteral("Couldn't provide %s: %s"),
                   {optionsPath, ExceptionMessage(error)});
    }
    auto storage = std::make_shared<TIniSettingsStorage>(optionsPath);
    if (!ProgramOptionsUnit::ReadOnlyReason.isEmpty())
        storage->SetReadOnly(ProgramOptionsUnit::ReadOnlyReason);
    TSettingsManager& settings = SettingsManager();
    settings.Initialize(storage);

    if (migrate)
    {
        MigrateXmlSettings(legacyPath, *storage);
        MigrateHostsFile(*storage);
        settings.Flush();
    }

    InstallProgramFeatures();
    for (const std::unique_ptr<TWindowFeature>& feature : WindowFeatures())
    {
        feature->LoadOptions(*storage);
        feature->Start();
    }

    LanguageManager().Initialize(LanguagesDir);
    LanguageManager().SyncWithInstallerLanguage();
}

void SaveOptions()
{
    TSettingsManager& settings = SettingsManager();
    // Nothing was loaded, so there is nothing to keep.
    if (!settings.Initialized() || !settings.Storage())
        return;
    ISettingsStorage& storage = *settings.Storage();
    LanguageManager().SaveToStorage(storage);
    SaveWindowFeatureOptions(storage);
    settings.FlushHeld();
}

void ReportFailedSave(const QString& reason, bool tellUser)
{
    LogError(QStringLiteral("Settings"), QStringLiteral("The settings were not saved: %s"), {reason});
    if (tellUser)
        ShowMessagePrompt(TMessageKind::mkError, TLangChanger::T(QStringLiteral("Application")),
                          Format(TLangChanger::T(QStringLiteral("The settings could not be saved: %s")), {reason}) +
                              QStringLiteral("\r\n") +
                              TLangChanger::T(QStringLiteral("The settings file was left as it was before.")));
}

void MigrateXmlSettings(const QString& legacyFilePath, ISettingsStorage& storage)
{
    try
    {
        const TLegacyValues values = ReadLegacyValues(legacyFilePath);
        TLegacyCopier copier(values, storage);
        const QString& d = DefaultsSection;

        copier.CopyString(d, DefaultHostsFileKey);
        copier.CopyBool(d, QStringLiteral("DontShowAskWizardIfEmpty"));
        copier.CopyInteger(d, QStringLiteral("ComputerCaptionStyle"));
        copier.CopyBool(d, QStringLiteral("AutoUpdateComputerList"));
        copier.CopyInteger(d, QStringLiteral("IntervalUpdateComputerList"));
        const QString language = copier.Text(d, QStringLiteral("DefaultLang"));
        if (!language.isEmpty())
            storage.WriteString(d, QStringLiteral("DefaultLang"), WithoutExtension(language));
        for (const char* key :
             {"DefaultCheckState", "DefaultTimeout", "DefaultTCPPort", "AutoUpdateServerListTimerInterval"})
            copier.CopyInteger(d, QString::fromLatin1(key));
        for (const char* key :
             {"bConnectWithAdmin", "bConnectWithMultimon", "DefShadowControl", "DefShadowConsentPrompt"})
            copier.CopyBool(d, QString::fromLatin1(key));
        copier.CopyInteger(d, QStringLiteral("DefIdleTimeDisconnect"));
        copier.CopyInteger(d, QStringLiteral("DefIdleTimeLogOff"));
        copier.CopyInteger(d, QStringLiteral("MaxWorkerThreadCount"),
                           QStringLiteral("AutoUpdateServerListThreadCount"));
        for (const char* key :
             {"MainWindowTop", "MainWindowLeft", "MainWindowWidth", "MainWindowHeight", "MainWindowState"})
            copier.CopyInteger(WindowSection, QString::fromLatin1(key));
        for (const char* key :
             {"iComputerListWidth", "iPanelInfoHeight", "iTabProcessesGraphHeight", "iTabUsersGraphHeight"})
            copier.CopyInteger(d, QString::fromLatin1(key));

        LogDebug(MigrationCategory, QStringLiteral("Settings migrated from %s"), {legacyFilePath});
    }
    catch (const std::exception& e)
    {
        LogDebug(MigrationCategory, QStringLiteral("Couldn't migrate settings from %s: %s"),
                 {legacyFilePath, ExceptionMessage(e)});
    }
}

void MigrateHostsFile(ISettingsStorage& storage)
{
    const QString source = AppDataDir + QStringLiteral("default.zqf");
    const QString target = AppDataDir + QStringLiteral("default.json");
    if (!QFileInfo::exists(source) || QFileInfo::exists(target))
        return;
    try
    {
        ConvertHostsFile(source, target);
        const QString current = storage.ReadString(DefaultsSection, DefaultHostsFileKey, QString());
        if (current.isEmpty() || SameTextAscii(current, source))
            storage.WriteString(DefaultsSection, DefaultHostsFileKey, target);
    }
    catch (const std::exception& e)
    {
        LogDebug(MigrationCategory, QStringLiteral("Couldn't convert hosts file: %s"), {ExceptionMessage(e)});
    }
}

void ConvertHostsFile(const QString& sourcePath, const QString& targetPath)
{
    TComputerList list;
    TZqfComputerListSerializer().LoadFromFile(&list, sourcePath, true);
    TJsonComputerListSerializer().SaveToFile(&list, targetPath, true);
    LogDebug(MigrationCategory, QStringLiteral("Converted %s -> %s (%d items)"),
             {sourcePath, targetPath, list.ChildCount()});
}
