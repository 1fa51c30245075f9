// The tree manager of the message presets: the categorized tree manager over the preset types, with presets
// wording, the category-name input box and the preset editor.
#pragma once

#include "CategorizedItems.Dialogs.TreeManagerGeneric.h"
#include "SendMessage.Presets.Model.h"

class TDlgPresetTreeManager : public TGenericCategorizedTreeManager<TPreset, TPresetCategory, TPresetCategories>
{
public:
    TDlgPresetTreeManager(QWidget* owner, TPresetCategories* categories, QObject* imageList);

protected:
    QString GetItemWord() const override;
    QString GetCategoryWord() const override;
    QString GetItemsWord() const override;
    bool PromptNewCategoryName(QString& name) override;
    bool PromptEditCategoryName(TPresetCategory* category, QString& name) override;
    TPreset* CreateNewItem(TPresetCategory* category) override;
    bool EditItem(TPreset* preset) override;
};

// Edits the categories (the caller's working copy) in the presets tree manager; true when it closed with OK.
bool ExecuteManagePresetsDialog(TPresetCategories& categories, QObject* imageList);
