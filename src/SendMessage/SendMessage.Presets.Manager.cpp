/*
 * Connects the categorized-items manager to message presets. The constructor opens the storage,
 * forwards the menu's events, sets the icons and starts the load; the overrides then supply texts,
 * file formats and the manage dialog. Questions about formats go to TPresetSerializers, which is
 * why the serializers are registered first.
 */
#include "SendMessage.Presets.Manager.h"

#include "Common.Format.h"
#include "Common.VirtualImageList.h"
#include "SendMessage.Presets.Dialogs.Manage.h"
#include "SendMessage.Presets.Icons.h"
#include "SendMessage.Presets.Storage.h"

QString TPresetsMenuBuilder::GetImportCaption() const
{
    return TLangChanger::T(QStringLiteral("Import presets"));
}

QString TPresetsMenuBuilder::GetExportCaption() const
{
    return TLangChanger::T(QStringLiteral("Export presets"));
}

QString TPresetsMenuBuilder::GetManageCaption() const
{
    return TLangChanger::T(QStringLiteral("Manage presets"));
}

QString TPresetsMenuBuilder::GetResetToDefaultsCaption() const
{
    return TLangChanger::T(QStringLiteral("Reset to defaults"));
}

TPresetsManager::TPresetsManager(const QString& databasePath, const QString& defaultDataPath)
{
    RegisterPresetSerializers();
    SetStorage(TCategorizedStorageBase::Open<TPresetsStorage>(databasePath, defaultDataPath));
    // The handler captures this and looks at OnPresetSelected at the time of the click, so the
    // event may be assigned or changed after construction. While it is unassigned a click does
    // nothing.
    MenuBuilder()->OnItemClick = [this](TCategorizedMenuBuilderBase* sender, TPreset* preset)
    {
        if (OnPresetSelected)
            OnPresetSelected(sender, preset);
    };
    MenuBuilder()->OnCheckItemEnabled = [this](TCategorizedMenuBuilderBase* sender, TPreset* preset)
    { return OnCheckPresetEnabled ? OnCheckPresetEnabled(sender, preset) : true; };
    SetImageList(PresetIcons().vilPresets);
    // Comes last: the storage it loads from, the menu handlers and the image list are all in place
    // before loading starts.
    StartLoadFromDatabase();
}

std::unique_ptr<TPresetsManager::TStorage> TPresetsManager::OpenReader() const
{
    // Opens a separate storage object on the same two paths, so a reader doesn't use the manager's
    // own Storage() object. The caller owns the result.
    return TCategorizedStorageBase::Open<TPresetsStorage>(Storage()->DatabasePath(), Storage()->DefaultDataPath());
}

QString TPresetsManager::FormatImportSummary(const TCategorizedImportStats& stats) const
{
    // Translates first and formats afterwards, so the lookup key stays the constant text with its
    // %d. Untranslated, "Presets added: %d" with 3 gives "Presets added: 3".
    const auto line = [](const char* format, int32_t value)
    { return Format(TLangChanger::T(QString::fromLatin1(format)), {value}); };
    // The empty entry puts a blank line between the headline and the counts.
    return QStringList{TLangChanger::T(QStringLiteral("Import completed successfully!")),
                       QString(),
                       line("Presets added: %d", stats.ItemsAdded),
                       line("Duplicate presets skipped: %d", stats.DuplicatesSkipped),
                       line("Invalid presets skipped: %d", stats.InvalidSkipped),
                       line("New preset categories added: %d", stats.CategoriesAdded),
                       line("Existing preset categories used: %d", stats.CategoriesReused)}
        .join(QLatin1Char('\n'));
}

QString TPresetsManager::GetFileFilter(TSerializerMode mode) const
{
    return TPresetSerializers::GetFileDialogFilter(mode);
}

bool TPresetsManager::SupportsExtension(const QString& extension, TSerializerMode mode) const
{
    return TPresetSerializers::IsExtensionSupported(extension, mode);
}

TPresetsManager::TSerializerPtr TPresetsManager::CreateSerializer(const QString& fileName) const
{
    return TPresetSerializers::CreateSerializerByExtension(fileName);
}

QString TPresetsManager::GetImportDialogTitle() const
{
    return TLangChanger::T(QStringLiteral("Import presets"));
}

QString TPresetsManager::GetExportDialogTitle() const
{
    return TLangChanger::T(QStringLiteral("Export presets"));
}

QString TPresetsManager::GetDefaultExportFileName() const
{
    // Carries no extension, since presets can be exported in more than one format.
    return QStringLiteral("presets_export");
}

bool TPresetsManager::ShowManageDialog(TPresetCategories& categories, QObject* imageList)
{
    return ExecuteManagePresetsDialog(categories, imageList);
}
