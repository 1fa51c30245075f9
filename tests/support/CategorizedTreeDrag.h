// Drags inside a categorized tree manager's tree, through the tree's own drag events: the dragged node is
// the focused one, the point lies above, on or below the target node as the tree places its drop mark.
#pragma once

#include "CategorizedItems.Dialogs.TreeManagerBase.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

#include <memory>

namespace TestSupport
{
inline QPoint DropPoint(const TCategorizedTree* tree, QTreeWidgetItem* target, TDropMarkPosition where)
{
    const QRect rect = tree->visualItemRect(target);
    const int y = where == TDropMarkPosition::dmAbove   ? rect.top() + 1
                  : where == TDropMarkPosition::dmBelow ? rect.bottom() - 1
                                                        : rect.center().y();
    return {rect.center().x(), y};
}

// Enters and moves over the target; true when the tree accepts the drop there. The drag stays on.
inline bool DragOver(TCategorizedTree* tree, QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDropMarkPosition where,
                     const QMimeData* data)
{
    tree->setCurrentItem(dragged);
    const QPoint point = DropPoint(tree, target, where);
    QDragEnterEvent enter(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    return move.isAccepted();
}

// A whole drag and drop; true when the tree accepted the drop point.
inline bool DragAndDrop(TCategorizedTree* tree, QTreeWidgetItem* dragged, QTreeWidgetItem* target,
                        TDropMarkPosition where)
{
    tree->setCurrentItem(dragged);
    const std::unique_ptr<QMimeData> data(tree->CreateDragData());
    const bool accepted = DragOver(tree, dragged, target, where, data.get());
    QDropEvent drop(DropPoint(tree, target, where), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    return accepted;
}
} // namespace TestSupport
