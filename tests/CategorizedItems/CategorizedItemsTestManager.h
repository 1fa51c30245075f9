// The notes kind's menu builder and manager, for the tests of the framework's menus and management flows.
#pragma once

#include "CategorizedItems.Manager.h"
#include "CategorizedItemsTestKind.h"

// Plugs the notes kind into the framework's menus and management flows, with the dialogs and
// captions reduced to what a test can control. The manager opens a notes storage, registers the
// ".notes" line format and then loads the categories; import and export find their serializer
// through the shared factory by file extension. Editing goes through the ManageDialog callback,
// which receives the categories and decides between OK and Cancel.
class TNotesMenuBuilder : public TBaseCategorizedMenuBuilder<TNote, TNoteCategory, TNoteCategories>
{
protected:
    QString GetImportCaption() const override { return QStringLiteral("Import notes"); }
    QString GetExportCaption() const override { return QStringLiteral("Export notes"); }
    QString GetManageCaption() const override { return QStringLiteral("Manage notes"); }
    QString GetResetToDefaultsCaption() const override { return QStringLiteral("Reset to defaults"); }
};

class TNotesManager : public TBaseCategorizedManager<TNote, TNoteCategory, TNoteCategories, TNotesMenuBuilder>
{
public:
    TNotesManager(const QString& databasePath, const QString& seedPath)
    {
        // The storage has to be set before LoadFromDatabase reads from it.
        SetStorage(TCategorizedStorageBase::Open<TNotesStorage>(databasePath, seedPath));
        TNotesSerializers::RegisterSerializer(QStringLiteral(".notes"),
                                              [] { return std::make_shared<TNotesLineSerializer>(); });
        LoadFromDatabase();
    }
    // The cast is unchecked and relies on the storage being the TNotesStorage set in the
    // constructor.
    TNotesStorage& NotesStorage() const { return static_cast<TNotesStorage&>(*Storage()); }

    // The manage dialog's stand-in: edits the working copy, answers OK or Cancel.
    std::function<bool(TNoteCategories&)> ManageDialog;

    using TBaseCategorizedManager::ConfirmResetToDefaults;
    using TBaseCategorizedManager::EditCategories;

protected:
    std::unique_ptr<TStorage> OpenReader() const override
    {
        // Opens a separate storage object on the same database and seed paths, without touching
        // the manager's own.
        return TCategorizedStorageBase::Open<TNotesStorage>(Storage()->DatabasePath(), Storage()->DefaultDataPath());
    }
    QString GetFileFilter(TSerializerMode mode) const override { return TNotesSerializers::GetFileDialogFilter(mode); }
    bool SupportsExtension(const QString& extension, TSerializerMode mode) const override
    {
        return TNotesSerializers::IsExtensionSupported(extension, mode);
    }
    TSerializerPtr CreateSerializer(const QString& fileName) const override
    {
        return TNotesSerializers::CreateSerializerByExtension(fileName);
    }
    QString GetImportDialogTitle() const override { return QStringLiteral("Import notes"); }
    QString GetExportDialogTitle() const override { return QStringLiteral("Export notes"); }
    QString GetDefaultExportFileName() const override { return QStringLiteral("notes.notes"); }
    QString FormatImportSummary(const TCategorizedImportStats& stats) const override
    {
        // Only the count of added items is shown, so three added notes give "3 added".
        return QStringLiteral("%1 added").arg(stats.ItemsAdded);
    }
    bool ShowManageDialog(TNoteCategories& categories, QObject*) override
    {
        // With no callback set the answer is false, the same as Cancel.
        return ManageDialog && ManageDialog(categories);
    }
};
