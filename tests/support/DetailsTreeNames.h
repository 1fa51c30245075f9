// Whether a two-column details tree shows the first cell of each row whole: the texts drawn inside a row's first
// cell, in the order they were drawn, give the cell's whole text (a name, and an owner after it), no part left out
// or shortened, and none of them reaches past the cell. For widget tests only.
#pragma once

#include "TextRecorder.h"

#include <QAbstractItemModel>
#include <QRect>
#include <QTreeView>

namespace TestSupport
{
struct TCutRowName
{
    QString Shown; // the cell's text
    QString Drawn; // what was drawn in the cell, its lines joined
};

// Renders the tree and checks every row of every section that lies wholly in view; checked counts them.
inline QList<TCutRowName> CutRowNames(QTreeView* tree, int& checked)
{
    QAbstractItemModel* model = tree->model();
    // Row heights that changed with the width are laid out before the rows are drawn, as the event loop would.
    tree->doItemsLayout();
    TTextRecorder recorder(tree->viewport()->size());
    tree->viewport()->render(&recorder);
    const auto withoutBlanks = [](QString text) { return text.remove(u' '); };
    QList<TCutRowName> cut;
    for (int s = 0; s < model->rowCount(); ++s)
        for (int r = 0; r < model->rowCount(model->index(s, 0)); ++r)
        {
            const QModelIndex row = model->index(r, 0, model->index(s, 0));
            const QRect cell = tree->visualRect(row);
            if (!cell.isValid() || cell.top() < 0 || cell.bottom() >= tree->viewport()->height())
                continue;
            QStringList drawn;
            bool inside = true;
            for (const TDrawnText& text : recorder.Texts())
                if (cell.contains(text.Rect.center().toPoint()))
                {
                    drawn << text.Text;
                    inside = inside && text.Rect.left() >= cell.left() - 1 && text.Rect.right() <= cell.right() + 1 &&
                             text.Rect.top() >= cell.top() - 1 && text.Rect.bottom() <= cell.bottom() + 1;
                }
            const QString shown = row.data().toString();
            ++checked;
            if (!inside || withoutBlanks(drawn.join(QString())) != withoutBlanks(shown))
                cut.append({shown, drawn.join(u'|')});
        }
    return cut;
}
} // namespace TestSupport
