/*
 * Fills the Tools menu either whole or as one separated group per requested level, and supplies
 * the translated captions of its import, export, manage and reset entries.
 */
#include "CommandList.MenuBuilder.h"

#include "LangChanger.Core.h"

void TCommandsMenuBuilder::PopulateMenu(QMenu* rootMenuItem, TCommandCategories& categories)
{
    if (FLevels.isEmpty())
    {
        TBaseCategorizedMenuBuilder::PopulateMenu(rootMenuItem, categories);
        return;
    }
    for (const TCommandLevel level : FLevels)
    {
        // The separator goes in before the group, when it is not yet known whether this level adds
        // anything.
        QAction* separator = rootMenuItem->actions().isEmpty() ? nullptr : rootMenuItem->addSeparator();
        const bool added = AddCategoryMenus(rootMenuItem, categories,
                                            [level](const TCommand& command) { return command.Level() == level; });
        // A level that added nothing takes its separator back; removeAction only detaches the
        // action, hence the delete.
        if (!added && separator)
        {
            rootMenuItem->removeAction(separator);
            delete separator;
        }
    }
}

QString TCommandsMenuBuilder::GetImportCaption() const
{
    return TLangChanger::T(QStringLiteral("Import tools"));
}

QString TCommandsMenuBuilder::GetExportCaption() const
{
    return TLangChanger::T(QStringLiteral("Export tools"));
}

QString TCommandsMenuBuilder::GetManageCaption() const
{
    return TLangChanger::T(QStringLiteral("Manage tools"));
}

QString TCommandsMenuBuilder::GetResetToDefaultsCaption() const
{
    return TLangChanger::T(QStringLiteral("Reset to defaults"));
}
