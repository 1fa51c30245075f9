/*
 * Edits a number in a list cell through a spin box. createEditor takes a link from
 * OnCreateEditLink and keeps it in FLink; the link builds the box with its value already in it,
 * and on commit the text goes to OnNewText instead of the item model. The later delegate calls
 * reach the link only if the editor they get is the link's own box, so a box left from an earlier
 * edit does not act on a newer link.
 */
#include "Tree.NumberEditLink.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

#include "Common.Math.h"
#include "Tree.ListTree.h"

QString FormatNumber(double value, int decimals)
{
    if (decimals > 0)
    {
        QLocale locale = QLocale::system();
        // Without this, locales that group digits would give 1,234.50 for 1234.5.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value, 'f', decimals);
    }
    return QString::number(RoundHalfEven(value));
}

TVTNumberBox::TVTNumberBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(locale);
    setKeyboardTracking(true);
}

// Works out the text as it would be after the key. With a maximum of 100 and 10 in the box, a 5
// typed at the end gives 105 and is refused; with the 10 selected it gives 5 and passes. The
// minimum is not checked, since in a range of 10 to 50 the 1 of 15 has to be typed first.
bool TVTNumberBox::AcceptsKey(const QKeyEvent& event) const
{
    const QString typed = event.text();
    if (typed.size() != 1 || !typed[0].isDigit())
        return true;
    const QLineEdit* edit = lineEdit();
    QString text = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    text.replace(start, length, typed);
    bool ok = false;
    const double number = locale().toDouble(text.trimmed(), &ok);
    return !ok || number <= maximum();
}

void TVTNumberBox::keyPressEvent(QKeyEvent* event)
{
    if (!AcceptsKey(*event))
    {
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

TVTNumberEditLink::TVTNumberEditLink(double min, double max, double value, int decimals)
    : FMin(min), FMax(max), FValue(value), FDecimals(qMax(0, decimals))
{
}

TVTNumberBox* TVTNumberEditLink::PrepareEdit(TListTree* tree, TTreeNode* node, int column)
{
    FTree = tree;
    FNode = node;
    FColumn = column;
    auto* box = new TVTNumberBox(tree ? tree->viewport() : nullptr);
    box->setObjectName(QStringLiteral("edNumber"));
    box->hide();
    box->SetTree(tree);
    box->setFrame(true);
    // Decimals and range come before the value: the box rounds to its decimals and clamps to its
    // range, which start at 2 and 99.99, so 150.125 set first would be lost.
    box->setDecimals(FDecimals);
    box->setSingleStep(FDecimals > 0 ? std::pow(10.0, -FDecimals) : 1.0);
    box->setRange(FMin, FMax);
    box->setFocusPolicy(Qt::WheelFocus); // the wheel steps the value
    if (tree && column >= 0)
        box->setAlignment(tree->Header()->Alignment(column));
    box->setValue(FValue);
    FEditor = box;
    return box;
}

QString TVTNumberEditLink::EndEdit() const
{
    // Without a box the starting value is used, which nothing has clamped yet: 12 in a range of 0
    // to 10 ends as 10.
    const double value = FEditor ? FEditor->value() : FValue;
    return FormatNumber(qBound(FMin, value, FMax), FDecimals);
}

void TVTNumberEditLink::SetBounds(const QRect& rect)
{
    if (!FEditor)
        return;
    QRect cell = rect;
    if (FTree && FNode)
    {
        const QRect display = FTree->CellRect(FNode, FColumn);
        if (!display.isEmpty())
        {
            cell.setLeft(display.left());
            cell.setRight(display.right());
        }
    }
    cell.setHeight(qMax(cell.height(), FEditor->sizeHint().height()));
    // right() is the last pixel inside the rectangle, so at a client width of 300 it may be 299 at
    // most.
    if (FTree && cell.right() >= FTree->ClientWidth())
        cell.setRight(FTree->ClientWidth() - 1);
    FEditor->setGeometry(cell);
}

TVTNumberEditDelegate::TVTNumberEditDelegate(TListTree* tree) : QStyledItemDelegate(tree), FTree(tree) {}

TVTNumberBox* TVTNumberEditDelegate::ActiveEditor() const
{
    return FLink ? FLink->Editor() : nullptr;
}

QWidget* TVTNumberEditDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    TTreeNode* node = FTree->NodeOfViewIndex(index);
    if (!node || !OnCreateEditLink)
        return nullptr;
    const int column = FTree->Model()->ListColumn(index.column());
    FLink = OnCreateEditLink(node, column);
    if (!FLink)
        return nullptr;
    return FLink->PrepareEdit(FTree, node, column);
}

void TVTNumberEditDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
    // The link has put the value in already.
}

void TVTNumberEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (!FLink || FLink->Editor() != editor)
        return;
    // Typed text that the box has not yet taken as its value is read before EndEdit asks for it.
    if (auto* box = qobject_cast<TVTNumberBox*>(editor))
        box->interpretText();
    TTreeNode* node = FTree->NodeOfViewIndex(index);
    if (node && OnNewText)
        OnNewText(node, FTree->Model()->ListColumn(index.column()), FLink->EndEdit());
}

void TVTNumberEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const
{
    if (FLink && FLink->Editor() == editor)
        FLink->SetBounds(option.rect);
    // PrepareEdit leaves the box hidden, so it appears here only after SetBounds has placed it.
    editor->show();
}

void TVTNumberEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Dropping the link leaves the box alive; the base class disposes of it.
    if (FLink && FLink->Editor() == editor)
        FLink.reset();
    QStyledItemDelegate::destroyEditor(editor, index);
}

#include "moc_Tree.NumberEditLink.cpp"
