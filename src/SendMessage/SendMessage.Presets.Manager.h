// The categorized-items manager of message presets: the presets popup of the message editor, import, export,
// reset to defaults and the manage dialog, with presets wording.
#pragma once

#include "CategorizedItems.Manager.h"
#include "SendMessage.Presets.Model.h"
#include "SendMessage.Presets.Serializers.h"

class TPresetsMenuBuilder : public TBaseCategorizedMenuBuilder<TPreset, TPresetCategory, TPresetCategories>
{
protected:
    QString GetImportCaption() const override;
    QString GetExportCaption() const override;
    QString GetManageCaption() const override;
    QString GetResetToDefaultsCaption() const override;
};

class TPresetsManager : public TBaseCategorizedManager<TPreset, TPresetCategory, TPresetCategories, TPresetsMenuBuilder>
{
public:
    // Opens (creates, seeds or migrates) the preset tables and loads every preset, a large store on a worker
    // (StartLoadFromDatabase). Storage errors pass on.
    TPresetsManager(const QString& databasePath, const QString& defaultDataPath);

    // Asked for each preset's menu entry; unassigned means enabled.
    TBaseCategorizedMenuBuilder<TPreset, TPresetCategory, TPresetCategories>::TCheckItemEnabledEvent
        OnCheckPresetEnabled;
    // A preset was chosen in the menu.
    TBaseCategorizedMenuBuilder<TPreset, TPresetCategory, TPresetCategories>::TItemClickEvent OnPresetSelected;

    QString FormatImportSummary(const TCategorizedImportStats& stats) const override;

protected:
    QString GetFileFilter(TSerializerMode mode) const override;
    bool SupportsExtension(const QString& extension, TSerializerMode mode) const override;
    TSerializerPtr CreateSerializer(const QString& fileName) const override;
    QString GetImportDialogTitle() const override;
    QString GetExportDialogTitle() const override;
    QString GetDefaultExportFileName() const override;
    bool ShowManageDialog(TPresetCategories& categories, QObject* imageList) override;
    std::unique_ptr<TStorage> OpenReader() const override;
};
