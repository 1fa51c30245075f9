/*
 * Captions, addresses and copies two-level property trees, once over TListTree nodes and once over
 * a QAbstractItemModel with its selection. Both sets tell sections from rows by the parent alone
 * and turn a node into plain indices, with which callers look up their own data. The selection
 * routines gather display texts into lines, join them with CR LF and replace the clipboard text;
 * the key handlers run them with values only. No state is kept between calls.
 */
#include "Inspector.Tree.h"

#include "LangChanger.Core.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <algorithm>

namespace InspectorTreeUnit
{
const QString LineBreak = QStringLiteral("\r\n");

// The text of a node's cell (column -1 when the tree has no columns).
QString CellText(const TListTree* tree, const TTreeNode* node, int column)
{
    const TTreeModel* model = tree->Model();
    return model->Text(node, model->ColumnCount() == 0 ? -1 : column);
}

// A null node is no section; the tree itself must not be null.
bool IsSection(const TListTree* tree, const TTreeNode* node)
{
    return node && node->Parent() == tree->Model()->RootNode();
}

QString CellText(const QModelIndex& node, int column)
{
    return node.siblingAtColumn(column).data(Qt::DisplayRole).toString();
}

// Tree order of two items: parents first, then by row.
bool TreeOrderLess(const QModelIndex& a, const QModelIndex& b)
{
    // The section's row comes first in the comparison; a section stands for itself.
    const int sa = a.parent().isValid() ? a.parent().row() : a.row();
    const int sb = b.parent().isValid() ? b.parent().row() : b.row();
    if (sa != sb)
        return sa < sb;
    // The -1 puts a section before its own rows: section 1 compares as (1, -1) and its first row
    // as (1, 0). Only two levels are told apart, so deeper nodes would not sort properly.
    const int ra = a.parent().isValid() ? a.row() : -1;
    const int rb = b.parent().isValid() ? b.row() : -1;
    return ra < rb;
}

// Walks the model depth first, each node before its children, so the lines come in tree order.
// Folded nodes are included, since the model knows nothing of folding.
void AppendAll(const QAbstractItemModel* model, const QModelIndex& parent, const QList<int>& columns,
               QStringList& lines)
{
    for (int r = 0; r < model->rowCount(parent); ++r)
    {
        const QModelIndex node = model->index(r, 0, parent);
        QStringList cells;
        for (int c : columns)
            cells << CellText(node, c);
        lines << cells.join(QLatin1Char('\t'));
        AppendAll(model, node, columns, lines);
    }
}
} // namespace InspectorTreeUnit

using namespace InspectorTreeUnit;

void LocalizePropertyTreeHeader(TListTree* tree)
{
    if (!tree || tree->Header()->Count() <= 1)
        return;
    tree->Header()->SetCaption(0, TLangChanger::T(QStringLiteral("Property")));
    tree->Header()->SetCaption(1, TLangChanger::T(QStringLiteral("Value")));
}

bool TryGetSectionIndex(const TListTree* tree, const TTreeNode* node, int& index)
{
    index = -1;
    if (!tree || !IsSection(tree, node))
        return false;
    index = node->Index();
    return true;
}

bool TryGetRowIndex(const TListTree* tree, const TTreeNode* node, int& section, int& row)
{
    section = -1;
    row = -1;
    // Rejects a missing node, a node without a parent and a section. A node deeper than a row
    // would pass, with its direct parent's index reported as the section.
    if (!tree || !node || !node->Parent() || node->Parent() == tree->Model()->RootNode())
        return false;
    section = node->Parent()->Index();
    row = node->Index();
    return true;
}

void CopyPropertyTreeSelection(const TListTree* tree, bool nameAndValue)
{
    if (!tree)
        return;
    QList<TTreeNode*> nodes = tree->SelectedNodes();
    // Without a selection the focused node stands in, so a copy works right after moving through
    // the tree.
    if (nodes.isEmpty())
        if (TTreeNode* focused = tree->FocusedNode())
            nodes.append(focused);
    QStringList lines;
    for (const TTreeNode* node : nodes)
    {
        if (!node || IsSection(tree, node))
            continue;
        const QString value = CellText(tree, node, 1);
        lines.append(nameAndValue ? CellText(tree, node, 0).trimmed() + QStringLiteral(": ") + value : value);
    }
    if (lines.isEmpty())
        return;
    QString text = lines.join(LineBreak);
    // Trims white space at the end, which includes line breaks left by empty last values: "a"
    // followed by two empty values is copied as "a". A single row with an empty value still
    // replaces the clipboard, with empty text.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    QGuiApplication::clipboard()->setText(text);
}

void CopyPropertyTreeAll(const TListTree* tree)
{
    CopyTreeToClipboard(tree, false, false, QStringLiteral("\t"), true, true);
}

void HandlePropertyTreeCopyKey(const TListTree* tree, int& key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is masked out before comparing, so it does not matter; Ctrl+Shift+C is still
    // left to others.
    if (key != Qt::Key_C || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return;
    CopyPropertyTreeSelection(tree, false);
    key = 0;
}

// A last beyond the list is cut to its end and a negative one gives empty text. {"a", "", "b"}
// with last 2 gives "a" and "b" on two lines, without a blank one between.
QString JoinNonEmptyLines(const QStringList& parts, int last)
{
    QString text;
    for (int i = 0; i <= last && i < parts.size(); ++i)
    {
        if (parts[i].isEmpty())
            continue;
        if (!text.isEmpty())
            text += LineBreak;
        text += parts[i];
    }
    return text;
}

// ---- the same routines over an item model and its selection

void LocalizePropertyTreeHeader(QAbstractItemModel* model)
{
    if (!model || model->columnCount() <= 1)
        return;
    model->setHeaderData(0, Qt::Horizontal, TLangChanger::T(QStringLiteral("Property")));
    model->setHeaderData(1, Qt::Horizontal, TLangChanger::T(QStringLiteral("Value")));
}

bool TryGetSectionIndex(const QModelIndex& node, int& index)
{
    index = -1;
    if (!node.isValid() || node.parent().isValid())
        return false;
    index = node.row();
    return true;
}

bool TryGetRowIndex(const QModelIndex& node, int& section, int& row)
{
    section = -1;
    row = -1;
    if (!node.isValid() || !node.parent().isValid())
        return false;
    section = node.parent().row();
    row = node.row();
    return true;
}

void CopyPropertyTreeSelection(const QItemSelectionModel* selection, bool nameAndValue)
{
    if (!selection)
        return;
    // selectedRows returns only rows selected in all their columns, hence the fallback to the
    // current index below.
    QModelIndexList nodes = selection->selectedRows(0);
    if (nodes.isEmpty() && selection->currentIndex().isValid())
        nodes << selection->currentIndex().siblingAtColumn(0);
    // The selection model lists ranges in the order they were made, so the rows are sorted to be
    // copied as they stand in the tree.
    std::sort(nodes.begin(), nodes.end(), TreeOrderLess);
    QStringList lines;
    for (const QModelIndex& node : nodes)
    {
        if (!node.parent().isValid())
            continue; // a section
        if (nameAndValue)
            lines << CellText(node, 0).trimmed() + QStringLiteral(": ") + CellText(node, 1);
        else
            lines << CellText(node, 1);
    }
    if (lines.isEmpty())
        return;
    QString text = lines.join(LineBreak);
    while (!text.isEmpty() && (text.back().isSpace()))
        text.chop(1);
    QGuiApplication::clipboard()->setText(text);
}

void CopyPropertyTreeAll(const QAbstractItemModel* model)
{
    if (!model)
        return;
    // Captions decide which columns are copied, so LocalizePropertyTreeHeader has to run before:
    // with all captions empty each line would be empty.
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!model->headerData(c, Qt::Horizontal).toString().isEmpty())
            columns << c;
    QStringList lines;
    AppendAll(model, QModelIndex(), columns, lines);
    QGuiApplication::clipboard()->setText(lines.join(LineBreak));
}

bool HandlePropertyTreeCopyKey(const QItemSelectionModel* selection, int& key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_C || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    CopyPropertyTreeSelection(selection, false);
    key = 0;
    return true;
}

QString JoinNonEmptyLines(const QStringList& parts)
{
    // An empty list passes -1, for which the loop does not run.
    return JoinNonEmptyLines(parts, int(parts.size()) - 1);
}
