/*
 * Binds the generic categorized tree manager to message presets. The overrides supply translated
 * wording, one shared name prompt for categories, and presets created or changed through the
 * preset editor. ExecuteManagePresetsDialog runs the manager modally over the collection passed by
 * the caller and reports whether it was accepted.
 */
#include "SendMessage.Presets.Dialogs.Manage.h"

#include "LangChanger.h"
#include "SendMessage.Presets.Dialogs.EditPreset.h"

#include <QApplication>

TDlgPresetTreeManager::TDlgPresetTreeManager(QWidget* owner, TPresetCategories* categories, QObject* imageList)
    : TGenericCategorizedTreeManager(owner, categories, imageList)
{
    setObjectName(QStringLiteral("DlgPresetTreeManager"));
    // Called here because virtual calls made while the base constructor runs don't reach this
    // class's overrides; wording taken from them is available only from this point on.
    UpdateAddItemCaption();
}

QString TDlgPresetTreeManager::GetItemWord() const
{
    return TLangChanger::T(QStringLiteral("Preset"));
}

QString TDlgPresetTreeManager::GetCategoryWord() const
{
    return TLangChanger::T(QStringLiteral("Category"));
}

QString TDlgPresetTreeManager::GetItemsWord() const
{
    return TLangChanger::T(QStringLiteral("presets"));
}

bool TDlgPresetTreeManager::PromptNewCategoryName(QString& name)
{
    return PromptPresetCategoryName(name);
}

bool TDlgPresetTreeManager::PromptEditCategoryName(TPresetCategory*, QString& name)
{
    return PromptPresetCategoryName(name);
}

TPreset* TDlgPresetTreeManager::CreateNewItem(TPresetCategory* category)
{
    QString name;
    QString title;
    QString text;
    TMsgType type = TMsgType::msgtNone;
    // The null check comes first, so no editor opens without a category to receive the preset.
    // After a cancel nothing has been added.
    if (!category || !ExecutePresetEditDialog(name, title, text, type))
        return nullptr;
    return category->AddPreset(name, title, text, type);
}

bool TDlgPresetTreeManager::EditItem(TPreset* preset)
{
    if (!preset)
        return false;
    // The editor works on copies that are written back only after it is accepted, so a cancel
    // leaves the preset untouched.
    QString name = preset->Name();
    QString title = preset->MessageTitle();
    QString text = preset->MessageText();
    TMsgType type = preset->MessageType();
    if (!ExecutePresetEditDialog(name, title, text, type))
        return false;
    preset->SetName(name);
    preset->SetMessageTitle(title);
    preset->SetMessageText(text);
    preset->SetMessageType(type);
    return true;
}

bool ExecuteManagePresetsDialog(TPresetCategories& categories, QObject* imageList)
{
    TDlgPresetTreeManager dialog(QApplication::activeWindow(), &categories, imageList);
    LocalizeForm(&dialog);
    dialog.setWindowTitle(TLangChanger::T(QStringLiteral("Manage presets")));
    return dialog.exec() == QDialog::Accepted;
}
