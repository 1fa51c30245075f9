#include "Filter.Presets.Manager.h"

#include "Common.AsciiText.h"
#include "Common.AtomicFile.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "Filter.Engine.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

namespace FilterPresetsManager
{
const QString LogCategory = QStringLiteral("filter_presets_manager");

TPresetTextLocalizer& Localizer()
{
    static TPresetTextLocalizer localizer;
    return localizer;
}

// The built-in texts the manager itself knows; the live view installs a larger table as a hook.
const QStringList& KnownNames()
{
    static const QStringList names = {
        LANG_TEXT(QStringLiteral("High CPU (>50%)")),      LANG_TEXT(QStringLiteral("High Memory (>100MB)")),
        LANG_TEXT(QStringLiteral("User Processes")),       LANG_TEXT(QStringLiteral("System Processes")),
        LANG_TEXT(QStringLiteral("Many Handles (>1000)")), LANG_TEXT(QStringLiteral("Many Threads (>50)")),
        LANG_TEXT(QStringLiteral("Current User")),         LANG_TEXT(QStringLiteral("High Memory (>500MB)")),
        LANG_TEXT(QStringLiteral("Active Processes"))};
    return names;
}

const QStringList& KnownDescriptions()
{
    static const QStringList descriptions = {LANG_TEXT(QStringLiteral("Processes using more than 50% CPU")),
                                             LANG_TEXT(QStringLiteral("Processes using more than 100MB of memory")),
                                             LANG_TEXT(QStringLiteral("Processes running in user sessions")),
                                             LANG_TEXT(QStringLiteral("Processes running in session 0")),
                                             LANG_TEXT(QStringLiteral("Processes with more than 1000 handles")),
                                             LANG_TEXT(QStringLiteral("Processes with more than 50 threads")),
                                             LANG_TEXT(QStringLiteral("Processes of current user")),
                                             LANG_TEXT(QStringLiteral("Processes using more than 500MB of memory")),
                                             LANG_TEXT(QStringLiteral("Processes currently using CPU"))};
    return descriptions;
}

QString Localized(const QString& text, const QStringList& known)
{
    if (const TPresetTextLocalizer& hook = Localizer())
    {
        QString shown = hook(text);
        if (shown != text)
            return shown;
    }
    return TFilterPresetsManager::LocalizeBuiltInString(text, known);
}

// A file's text: a byte-order mark selects its encoding and is skipped; otherwise UTF-8.
QString DecodeFileText(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
} // namespace FilterPresetsManager

void SetPresetTextLocalizer(TPresetTextLocalizer localizer)
{
    FilterPresetsManager::Localizer() = std::move(localizer);
}

TFilterPresetsManager::TFilterPresetsManager(TFilterType filterType, IFilterFieldsProviderPtr fields)
    : FFilterType(filterType), FFieldsProvider(std::move(fields))
{
}

TFilterPresetsManager::~TFilterPresetsManager() = default;

void TFilterPresetsManager::RunInTransaction(const QString& failureFormat, const std::function<void()>& work)
{
    FStorage->BeginTransaction();
    try
    {
        work();
        FStorage->Commit();
    }
    catch (const std::exception& e)
    {
        FStorage->Rollback();
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(failureFormat), {ExceptionMessage(e)});
        throw;
    }
}

void TFilterPresetsManager::DoPresetsChanged()
{
    if (OnPresetsChanged)
        OnPresetsChanged(this);
}

void TFilterPresetsManager::LoadFromStorage()
{
    FStorage->LoadPresets(FPresets, FFilterType, FFieldsProvider.get());
}

void TFilterPresetsManager::PrepareLoadedPresets()
{
    // "%USERNAME%" stays in the stored queries; it is expanded into copies where presets are applied.
    FPresets.SortByDisplayOrder();
    RecalculateNextID();
}

void TFilterPresetsManager::RecalculateNextID()
{
    FNextID = 1;
    for (const auto& preset : FPresets)
        if (preset->ID >= FNextID)
            FNextID = preset->ID + 1;
}

void TFilterPresetsManager::InitializeWithDatabase(const QString& databasePath, const QString& defaultDataPath)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initializing with database: %s"), {databasePath});
    try
    {
        if (FStorage && FStorage->DatabasePath() != databasePath)
            FStorage.reset();
        if (!FStorage)
            FStorage = std::make_unique<TFilterPresetsStorage>(databasePath, defaultDataPath);
        FPresets.Clear();
        LoadFromStorage();
        if (FPresets.Count() == 0)
        {
            // A list emptied by the user gets the built-in presets back at the next start.
            FStorage->ImportDefaultData();
            LoadFromStorage();
        }
        PrepareLoadedPresets();
        FInitialized = true;
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initialized with %d presets"), {FPresets.Count()});
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory,
                 TLangChanger::T(QStringLiteral("Couldn't initialize with database: %s")), {ExceptionMessage(e)});
        FStorage.reset();
        FPresets.Clear();
        FInitialized = true;
    }
    DoPresetsChanged();
}

void TFilterPresetsManager::Initialize()
{
    FPresets.Clear();
    FInitialized = true;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initialized without database (no presets)"));
}

void TFilterPresetsManager::Reload()
{
    if (!FStorage)
        return;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Reloading presets"));
    try
    {
        FPresets.Clear();
        LoadFromStorage();
        PrepareLoadedPresets();
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Reloaded %d presets"), {FPresets.Count()});
        DoPresetsChanged();
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(QStringLiteral("Couldn't reload presets: %s")),
                 {ExceptionMessage(e)});
    }
}

TFilterPreset* TFilterPresetsManager::AddPreset(const QString& name, const QString& description,
                                                const TFilterQuery& query)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Adding preset: %s"), {name});
    if (name.trimmed().isEmpty())
        throw EArgumentException(TLangChanger::T(QStringLiteral("Preset name can't be empty")));
    if (PresetNameExists(name))
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Preset with name \"%s\" already exists")), {name}));

    TFilterPreset* added = nullptr;
    try
    {
        auto preset = std::make_unique<TFilterPreset>();
        preset->FilterType = FFilterType;
        preset->Name = name;
        preset->Description = description;
        preset->DisplayOrder = FPresets.Count();
        preset->Query = query;
        preset->ShowButton = false;
        if (FStorage)
        {
            preset->ID = FStorage->SavePreset(*preset, FFieldsProvider.get());
            if (preset->ID >= FNextID)
                FNextID = preset->ID + 1;
        }
        else
            preset->ID = FNextID++;
        added = FPresets.Add(std::move(preset));
        FPresets.SortByDisplayOrder();
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Preset added with ID: %d"), {added->ID});
        DoPresetsChanged();
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(QStringLiteral("Couldn't add preset %s: %s")),
                 {name, ExceptionMessage(e)});
        if (added)
            FPresets.Remove(added);
        throw;
    }
    return added;
}

void TFilterPresetsManager::UpdatePreset(TFilterPreset* preset)
{
    if (!preset)
        return;
    // Another program sharing the database may have deleted the row meanwhile: the edit is stored anew.
    if (FStorage && !FStorage->UpdatePreset(*preset, FFieldsProvider.get()))
    {
        preset->ID = FStorage->SavePreset(*preset, FFieldsProvider.get());
        if (preset->ID >= FNextID)
            FNextID = preset->ID + 1;
    }
    DoPresetsChanged();
}

void TFilterPresetsManager::DeletePreset(TFilterPreset* preset)
{
    if (!preset)
        return;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Deleting preset ID %d: %s"),
             {preset->ID, preset->Name});
    if (FStorage)
        FStorage->DeletePreset(preset->ID);
    FPresets.Remove(preset);
    DoPresetsChanged();
}

bool TFilterPresetsManager::PresetNameExists(const QString& name, int32_t excludedID) const
{
    for (const auto& preset : FPresets)
        if (preset->ID != excludedID && SameTextAscii(preset->Name, name))
            return true;
    return false;
}

QString TFilterPresetsManager::GenerateUniqueName(const QString& baseName) const
{
    if (!PresetNameExists(baseName))
        return baseName;
    for (int n = 2;; ++n)
    {
        QString candidate = Format(QStringLiteral("%s (%d)"), {baseName, n});
        if (!PresetNameExists(candidate))
            return candidate;
    }
}

void TFilterPresetsManager::SwapPresetOrder(TFilterPreset* preset, TFilterPreset* neighbour)
{
    if (!preset || !neighbour)
        return;
    std::swap(preset->DisplayOrder, neighbour->DisplayOrder);
    if (FStorage)
    {
        FStorage->UpdatePreset(*preset, FFieldsProvider.get());
        FStorage->UpdatePreset(*neighbour, FFieldsProvider.get());
    }
    FPresets.SortByDisplayOrder();
    DoPresetsChanged();
}

void TFilterPresetsManager::MovePresetUp(TFilterPreset* preset)
{
    const int i = FPresets.IndexOf(preset);
    if (i > 0)
        SwapPresetOrder(preset, FPresets.At(i - 1));
}

void TFilterPresetsManager::MovePresetDown(TFilterPreset* preset)
{
    const int i = FPresets.IndexOf(preset);
    if (i >= 0 && i < FPresets.Count() - 1)
        SwapPresetOrder(preset, FPresets.At(i + 1));
}

void TFilterPresetsManager::MovePresetToPosition(TFilterPreset* preset, int position)
{
    const int current = FPresets.IndexOf(preset);
    if (current < 0 || current == position)
        return;
    std::unique_ptr<TFilterPreset> taken = FPresets.Extract(preset);
    if (position >= 0 && position < FPresets.Count())
        FPresets.Insert(position, std::move(taken));
    else
        FPresets.Add(std::move(taken));
    for (int i = 0; i < FPresets.Count(); ++i)
        FPresets.At(i)->DisplayOrder = i;
    if (FStorage)
        RunInTransaction(QStringLiteral("Couldn't reorder presets: %s"),
                         [this]
                         {
                             for (const auto& p : FPresets)
                                 FStorage->UpdatePreset(*p, FFieldsProvider.get());
                         });
    DoPresetsChanged();
}

// --- Exchange file ---

void TFilterPresetsManager::ExportToFile(const QString& fileName)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Exporting presets to file: %s"), {fileName});
    TJsonValue array = TJsonValue::Array();
    for (const auto& preset : FPresets)
    {
        TJsonValue& object = array.Append(TJsonValue::Object());
        object.Add(QStringLiteral("name"), preset->Name);
        object.Add(QStringLiteral("description"), preset->Description);
        object.Add(QStringLiteral("showButton"), preset->ShowButton);
        object.Add(QStringLiteral("query"), FilterQueryToJSONValue(preset->Query, FFieldsProvider.get()));
    }
    TJsonWriteOptions options;
    options.IndentWidth = 2;
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += JsonToString(array, options).toUtf8();

    try
    {
        WriteFileAtomically(fileName, bytes);
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Exported %d presets to file"), {FPresets.Count()});
}

void TFilterPresetsManager::ImportElement(const QJsonValue& element, TPresetImportAction action,
                                          TPresetImportStatistics& statistics)
{
    if (!element.isObject())
    {
        ++statistics.Errors;
        return;
    }
    const QJsonObject object = element.toObject();
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    QString name = nameValue.isString() ? nameValue.toString() : QString();
    if (name.isEmpty())
    {
        ++statistics.Errors;
        return;
    }
    bool existed = false;
    if (TFilterPreset* existing = FPresets.FindByName(name))
    {
        existed = true;
        switch (action)
        {
        case TPresetImportAction::piaSkip:
            ++statistics.Skipped;
            return;
        case TPresetImportAction::piaReplace:
            // A failure here fails the whole import (the caller rolls back).
            DeletePreset(existing);
            ++statistics.Replaced;
            break;
        case TPresetImportAction::piaRename:
            name = GenerateUniqueName(name);
            ++statistics.Renamed;
            break;
        }
    }
    try
    {
        auto preset = std::make_unique<TFilterPreset>();
        preset->FilterType = FFilterType;
        preset->Name = name;
        const QJsonValue description = object.value(QStringLiteral("description"));
        preset->Description = description.isString() ? description.toString() : QString();
        const QJsonValue showButton = object.value(QStringLiteral("showButton"));
        preset->ShowButton = showButton.isBool() && showButton.toBool();
        preset->DisplayOrder = FPresets.Count();
        const QJsonValue query = object.value(QStringLiteral("query"));
        if (query.isObject())
        {
            const QString json = QString::fromUtf8(QJsonDocument(query.toObject()).toJson(QJsonDocument::Compact));
            int dropped = 0;
            preset->Query = FilterQueryFromJSON(json, FFieldsProvider.get(), &dropped);
            if (dropped > 0)
            {
                // Moving a condition to another field would change what the preset selects.
                LogWarning(FilterPresetsManager::LogCategory,
                           QStringLiteral("Preset %s: %d conditions on unknown fields were left out"), {name, dropped});
                statistics.Errors += dropped;
            }
        }
        if (FStorage)
        {
            preset->ID = FStorage->SavePreset(*preset, FFieldsProvider.get());
            if (preset->ID >= FNextID)
                FNextID = preset->ID + 1;
        }
        else
            preset->ID = FNextID++;
        FPresets.Add(std::move(preset));
        if (!existed)
            ++statistics.Imported;
    }
    catch (const std::exception& e)
    {
        // The database ended the import's transaction (a full disk, an I/O error): what follows would be
        // stored one by one outside it, so the whole import fails here with that reason.
        if (FStorage && !FStorage->TransactionOpen())
            throw;
        ++statistics.Errors;
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(QStringLiteral("Couldn't import preset %s: %s")),
                 {name, ExceptionMessage(e)});
    }
}

bool TFilterPresetsManager::ImportFromFile(const QString& fileName, TPresetImportAction action,
                                           TPresetImportStatistics& statistics)
{
    statistics.Clear();
    FLastImportError.clear();
    FLastImportFailedOnFormat = false;
    // Logs the reason and keeps it for the caller to show.
    const auto fail = [this](const QString& reason)
    {
        FLastImportError = reason;
        LogError(FilterPresetsManager::LogCategory, reason);
    };
    if (!QFileInfo::exists(fileName))
    {
        fail(Format(TLangChanger::T(QStringLiteral("Import file not found: %s")), {fileName}));
        return false;
    }
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Importing presets from file: %s"), {fileName});
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
    {
        fail(Format(TLangChanger::T(QStringLiteral("Import file not found: %s")), {fileName}));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(FilterPresetsManager::DecodeFileText(file.readAll()).toUtf8(), &parseError);
    if (document.isNull())
    {
        fail(Format(QStringLiteral("%s (%s)"),
                    {TLangChanger::T(QStringLiteral("Couldn't parse JSON from file")), parseError.errorString()}));
        FLastImportFailedOnFormat = true;
        ++statistics.Errors;
        return false;
    }
    if (!document.isArray())
    {
        fail(TLangChanger::T(QStringLiteral("Invalid JSON format: expected array")));
        FLastImportFailedOnFormat = true;
        ++statistics.Errors;
        return false;
    }
    // The database would hand such a text back changed: refuse the file rather than import it altered.
    if (JsonHoldsUnstorableText(document.array()))
    {
        fail(TLangChanger::T(QStringLiteral("The file holds a character that cannot be stored")));
        ++statistics.Errors;
        return false;
    }
    const QJsonArray elements = document.array();
    statistics.TotalInFile = int32_t(elements.size());

    bool completed = false;
    bool rolledBack = false;
    try
    {
        if (FStorage)
            FStorage->BeginTransaction();
        for (const auto& element : elements)
            ImportElement(element, action, statistics);
        if (FStorage)
            FStorage->Commit();
        completed = true;
    }
    catch (const std::exception& e)
    {
        if (FStorage)
        {
            FStorage->Rollback();
            rolledBack = true;
        }
        fail(Format(TLangChanger::T(QStringLiteral("Import transaction failed: %s")), {ExceptionMessage(e)}));
        ++statistics.Errors;
    }
    FPresets.SortByDisplayOrder();
    LogDebug(FilterPresetsManager::LogCategory,
             QStringLiteral("Import complete: %d imported, %d skipped, %d replaced, %d renamed, %d errors"),
             {statistics.Imported, statistics.Skipped, statistics.Replaced, statistics.Renamed, statistics.Errors});
    if (rolledBack)
        Reload(); // the list goes back to what the database holds; Reload announces the change
    else
        DoPresetsChanged();
    return completed;
}

void TFilterPresetsManager::ResetToDefaults(bool keepUserPresets)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Resetting presets to defaults (keep user: %s)"),
             {keepUserPresets ? QStringLiteral("True") : QStringLiteral("False")});
    if (!FStorage)
    {
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("No storage - cannot reset to defaults"));
        return;
    }
    RunInTransaction(QStringLiteral("Couldn't reset presets: %s"),
                     [this, keepUserPresets]
                     {
                         if (!keepUserPresets)
                             FStorage->DeleteAllPresets(FFilterType);
                         FStorage->ImportDefaultData();
                     });
    Reload();
}

// --- Shown texts ---

QString TFilterPresetsManager::LocalizeBuiltInString(const QString& text, const QStringList& knownTexts)
{
    return knownTexts.contains(text, Qt::CaseSensitive) ? TLangChanger::T(text) : text;
}

QString TFilterPresetsManager::GetLocalizedPresetName(const QString& name)
{
    return FilterPresetsManager::Localized(name, FilterPresetsManager::KnownNames());
}

QString TFilterPresetsManager::GetLocalizedPresetDescription(const QString& description)
{
    return FilterPresetsManager::Localized(description, FilterPresetsManager::KnownDescriptions());
}
