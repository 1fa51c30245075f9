#include "CommandList.Dialogs.Manage.h"

#include "CommandList.Dialogs.EditCommand.h"
#include "Common.Prompts.h"
#include "LangChanger.h"

#include <QApplication>

TDlgCommandTreeManager::TDlgCommandTreeManager(QWidget* owner, TCommandCategories* categories, QObject* imageList)
    : TGenericCategorizedTreeManager(owner, categories, imageList)
{
    setObjectName(QStringLiteral("DlgCommandTreeManager"));
    UpdateAddItemCaption();
}

QString TDlgCommandTreeManager::GetItemWord() const
{
    return TLangChanger::T(QStringLiteral("Tool"));
}

QString TDlgCommandTreeManager::GetCategoryWord() const
{
    return TLangChanger::T(QStringLiteral("Category"));
}

QString TDlgCommandTreeManager::GetItemsWord() const
{
    return TLangChanger::T(QStringLiteral("tools"));
}

bool TDlgCommandTreeManager::PromptNewCategoryName(QString& name)
{
    return PromptCategoryName(name);
}

bool TDlgCommandTreeManager::PromptEditCategoryName(TCommandCategory*, QString& name)
{
    return PromptCategoryName(name);
}

TCommand* TDlgCommandTreeManager::CreateNewItem(TCommandCategory* category)
{
    if (!category)
        return nullptr;
    QString name, fileName, parameters, directory, imageName;
    QString operation = QStringLiteral("open");
    TCommandLevel level = TCommandLevel::lvComputer;
    TCommandMultiTarget multiTarget = TCommandMultiTarget::mtAsk;
    if (!ShowCommandEditDialog(name, operation, fileName, parameters, directory, imageName, level, multiTarget,
                               FImageList))
        return nullptr;
    TCommand* command = category->AddCommand(name, operation, fileName, parameters, directory, imageName);
    command->SetLevel(level);
    command->SetMultiTarget(multiTarget);
    return command;
}

bool TDlgCommandTreeManager::EditItem(TCommand* command)
{
    if (!command)
        return false;
    QString name = command->Name();
    QString operation = command->Operation();
    QString fileName = command->FileName();
    QString parameters = command->Parameters();
    QString directory = command->Directory();
    QString imageName = command->ImageName();
    TCommandLevel level = command->Level();
    TCommandMultiTarget multiTarget = command->MultiTarget();
    if (!ShowCommandEditDialog(name, operation, fileName, parameters, directory, imageName, level, multiTarget,
                               FImageList))
        return false;
    command->SetName(name);
    command->SetOperation(operation);
    command->SetFileName(fileName);
    command->SetParameters(parameters);
    command->SetDirectory(directory);
    command->SetImageName(imageName);
    command->SetLevel(level);
    command->SetMultiTarget(multiTarget);
    return true;
}

bool PromptCategoryName(QString& name)
{
    TPromptRequest request;
    request.Type = TPromptType::ptInput;
    request.Caption = name.isEmpty() ? TLangChanger::T(QStringLiteral("Add category"))
                                     : TLangChanger::T(QStringLiteral("Edit category"));
    request.Text = TLangChanger::T(QStringLiteral("Category name:"));
    request.Value = name;
    request.Buttons = pbOK | pbCancel;
    const TPromptResult result = TPromptService::Show(request);
    QString entered = result.Text;
    qsizetype first = 0, last = entered.size();
    while (first < last && entered[first].unicode() <= 32)
        ++first;
    while (last > first && entered[last - 1].unicode() <= 32)
        --last;
    entered = entered.mid(first, last - first);
    if (!result.Accepted() || entered.isEmpty())
        return false;
    name = entered;
    return true;
}

bool ShowCommandTreeManager(TCommandCategories& categories, QObject* imageList)
{
    TDlgCommandTreeManager dialog(QApplication::activeWindow(), &categories, imageList);
    LocalizeForm(&dialog);
    dialog.setWindowTitle(TLangChanger::T(QStringLiteral("Manage tools")));
    return dialog.exec() == QDialog::Accepted;
}
