// The Tools menus: the framework's category submenus, limited to the tools of the levels the host sets
// (one level: the kind of row the menu acts on), one group per level.
#pragma once

#include "CategorizedItems.MenuBuilder.h"
#include "CommandList.Model.h"

#include <QList>

class TCommandsMenuBuilder : public TBaseCategorizedMenuBuilder<TCommand, TCommandCategory, TCommandCategories>
{
public:
    const QList<TCommandLevel>& Levels() const { return FLevels; }
    void SetLevels(const QList<TCommandLevel>& levels) { FLevels = levels; }

protected:
    void PopulateMenu(QMenu* rootMenuItem, TCommandCategories& categories) override;
    QString GetImportCaption() const override;
    QString GetExportCaption() const override;
    QString GetManageCaption() const override;
    QString GetResetToDefaultsCaption() const override;

private:
    QList<TCommandLevel> FLevels;
};
