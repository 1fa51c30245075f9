// In-place numeric editing of a list cell: a spin box placed over the cell, clamped to a range, with
// a given number of decimals. The delegate asks its owner for a link per edit; the link creates the
// box and hands the finished value back as the cell's new text.
#pragma once

#include <QDoubleSpinBox>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class TListTree;
class TTreeNode;

// With decimals above 0 the value in fixed notation with that many decimals in the user's locale
// (no thousands separator); otherwise the value rounded halves to even, as a plain integer.
QString FormatNumber(double value, int decimals);

class TVTNumberBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TVTNumberBox(QWidget* parent = nullptr);

    TListTree* Tree() const { return FTree; }
    void SetTree(TListTree* tree) { FTree = tree; }
    // True when the key may be typed: a digit that would make the text a number above the maximum
    // is refused.
    bool AcceptsKey(const QKeyEvent& event) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<TListTree> FTree;
};

class TVTNumberEditLink
{
public:
    // Negative decimals count as 0.
    TVTNumberEditLink(double min, double max, double value, int decimals);

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    int Decimals() const { return FDecimals; }
    TVTNumberBox* Editor() const { return FEditor; }

    // Creates the box over the cell; the tree's viewport is its parent.
    TVTNumberBox* PrepareEdit(TListTree* tree, TTreeNode* node, int column);
    // The box's value clamped to the range, formatted as the cell's new text.
    QString EndEdit() const;
    // Places the box on the cell: the cell's horizontal extent, at least the box's own height, not
    // beyond the tree's client width.
    void SetBounds(const QRect& rect);

private:
    double FMin;
    double FMax;
    double FValue;
    int FDecimals;
    QPointer<TVTNumberBox> FEditor;
    QPointer<TListTree> FTree;
    TTreeNode* FNode = nullptr;
    int FColumn = -1;
};

// The delegate of a list with numeric cells. OnCreateEditLink returns the link for a cell (null: the
// cell is not edited); OnNewText receives the finished text.
class TVTNumberEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TVTNumberEditDelegate(TListTree* tree);

    std::function<std::unique_ptr<TVTNumberEditLink>(TTreeNode* node, int column)> OnCreateEditLink;
    std::function<void(TTreeNode* node, int column, const QString& text)> OnNewText;

    // The open editor, if any.
    TVTNumberBox* ActiveEditor() const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

private:
    TListTree* FTree;
    mutable std::unique_ptr<TVTNumberEditLink> FLink;
};
