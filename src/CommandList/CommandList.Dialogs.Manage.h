// The "Manage tools" dialog: the categorized tree manager over the tools, with tool wording, the category-name
// prompt and the tool editor.
#pragma once

#include "CategorizedItems.Dialogs.TreeManagerGeneric.h"
#include "CommandList.Model.h"

class TDlgCommandTreeManager : public TGenericCategorizedTreeManager<TCommand, TCommandCategory, TCommandCategories>
{
public:
    TDlgCommandTreeManager(QWidget* owner, TCommandCategories* categories, QObject* imageList);

protected:
    QString GetItemWord() const override;
    QString GetCategoryWord() const override;
    QString GetItemsWord() const override;
    bool PromptNewCategoryName(QString& name) override;
    bool PromptEditCategoryName(TCommandCategory* category, QString& name) override;
    TCommand* CreateNewItem(TCommandCategory* category) override;
    bool EditItem(TCommand* command) override;
};

// The one-line prompt for a category name ("Add category" or "Edit category"); true for OK with a name that
// is not blank, which then comes back trimmed.
bool PromptCategoryName(QString& name);

// Edits the categories (the caller's working copy) in the tools tree manager; true when it closed with OK.
bool ShowCommandTreeManager(TCommandCategories& categories, QObject* imageList);
