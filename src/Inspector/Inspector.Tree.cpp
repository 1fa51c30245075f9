#include "Inspector.Tree.h"

#include "LangChanger.Core.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QClipboard>
#include <QGuiApplication>

namespace
{
const QString LineBreak = QStringLiteral("\r\n");

// The text of a node's cell (column -1 when the tree has no columns).
QString CellText(const TListTree* tree, const TTreeNode* node, int column)
{
    const TTreeModel* model = tree->Model();
    return model->Text(node, model->ColumnCount() == 0 ? -1 : column);
}

bool IsSection(const TListTree* tree, const TTreeNode* node)
{
    return node && node->Parent() == tree->Model()->RootNode();
}
} // namespace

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
    if (key != Qt::Key_C || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return;
    CopyPropertyTreeSelection(tree, false);
    key = 0;
}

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
