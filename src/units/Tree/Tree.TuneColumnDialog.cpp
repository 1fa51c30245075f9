/*
 * Shows a list's columns as checkable rows and changes the list while the dialog is open. FColumns
 * is the working copy of the column states, indexed by column, while the rows stand in display
 * order and carry their column index in Qt::UserRole. An edit goes from the widget to its handler,
 * into FColumns and through ApplyLive to the list; a move goes to the header first and is then
 * read back. FUpdating mutes the handlers while code itself sets the widgets.
 * ShowColumnSettingsDialog keeps a backup for the case that the dialog is not confirmed.
 */
#include "Tree.TuneColumnDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "LangChanger.Core.h"
#include "LangChanger.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"

namespace TreeTuneColumn
{
// Picks the dialog's parent: the active window, else the first visible main window, else null,
// which gives a dialog without a parent.
QWidget* MainForm()
{
    QWidget* active = QApplication::activeWindow();
    if (active)
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QMainWindow"))
            return widget;
    return nullptr;
}

// The button takes caption, hint and enabled state from its action, so UpdateActions only has to
// switch the actions.
QToolButton* ActionButton(QAction* action, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace TreeTuneColumn

TdlgTuneColumn::TdlgTuneColumn(QWidget* owner, TListTree* tree, const QString& columnsName)
    : QDialog(owner), FTree(tree), FColumnsName(columnsName)
{
    setObjectName(QStringLiteral("dlgTuneColumn"));
    BuildForm();
    Fill();
}

void TdlgTuneColumn::BuildForm()
{
    setWindowTitle(TLangChanger::T(QStringLiteral("Column settings")));
    setFixedSize(370, 337);

    auto* label = new QLabel(TLangChanger::T(QStringLiteral("Select the columns to show.")));
    label->setObjectName(QStringLiteral("lblColumns"));
    FTreeColumns = new QListWidget;
    FTreeColumns->setObjectName(QStringLiteral("TreeColumns"));

    auto makeAction = [this](const char* name, const char* caption, const char* hint)
    {
        auto* action = new QAction(QLatin1String(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(QLatin1String(hint));
        return action;
    };
    FactMoveUp = makeAction("actMoveUP", "Up", "Move up");
    FactMoveDown = makeAction("actMoveDown", "Down", "Move down");
    FactShow = makeAction("actShow", "Show", "Show column");
    FactHide = makeAction("actHide", "Hide", "Hide column");
    connect(FactMoveUp, &QAction::triggered, this, [this] { MoveSelected(-1); });
    connect(FactMoveDown, &QAction::triggered, this, [this] { MoveSelected(+1); });
    connect(FactShow, &QAction::triggered, this, [this] { SetSelectedVisible(true); });
    connect(FactHide, &QAction::triggered, this, [this] { SetSelectedVisible(false); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(TreeTuneColumn::ActionButton(FactMoveUp, "btnMoveUp"));
    buttons->addWidget(TreeTuneColumn::ActionButton(FactMoveDown, "btnMoveDown"));
    buttons->addWidget(TreeTuneColumn::ActionButton(FactShow, "btnShow"));
    buttons->addWidget(TreeTuneColumn::ActionButton(FactHide, "btnHide"));
    buttons->addStretch();

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(FTreeColumns, 1);
    listRow->addLayout(buttons);

    auto* widthLabel = new QLabel(TLangChanger::T(QStringLiteral("Column width")));
    widthLabel->setObjectName(QStringLiteral("lblColumnWidth"));
    FedColumnWidth = new QSpinBox;
    FedColumnWidth->setObjectName(QStringLiteral("edColumnWidth"));
    FedColumnWidth->setRange(0, 10000);
    auto* pixels = new QLabel(TLangChanger::T(QStringLiteral("pixels")));
    pixels->setObjectName(QStringLiteral("lblPixels"));
    auto* alignLabel = new QLabel(TLangChanger::T(QStringLiteral("Alignment")));
    alignLabel->setObjectName(QStringLiteral("lblAlignment"));
    FcmbAlignText = new QComboBox;
    FcmbAlignText->setObjectName(QStringLiteral("cmbAlignText"));

    auto* grid = new QGridLayout;
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(FedColumnWidth, 0, 1);
    grid->addWidget(pixels, 0, 2);
    grid->addWidget(alignLabel, 1, 0);
    grid->addWidget(FcmbAlignText, 1, 1, 1, 2);
    grid->setColumnStretch(3, 1);

    auto* ok = new QPushButton(TLangChanger::T(QStringLiteral("OK")));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(TLangChanger::T(QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    // Setting the layout on the dialog makes the dialog the parent of the widgets created above
    // without one.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(listRow, 1);
    layout->addLayout(grid);
    layout->addLayout(bottom);

    connect(FTreeColumns, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    connect(FTreeColumns, &QListWidget::itemChanged, this, &TdlgTuneColumn::ItemChanged);
    // valueChanged fires with each digit typed, so entering 120 applies 1, 12 and 120 in turn;
    // editingFinished runs the same handler again on Enter or loss of focus.
    connect(FedColumnWidth, &QSpinBox::valueChanged, this, [this] { WidthChanged(); });
    connect(FedColumnWidth, &QSpinBox::editingFinished, this, [this] { WidthChanged(); });
    connect(FcmbAlignText, &QComboBox::currentIndexChanged, this, &TdlgTuneColumn::AlignmentChanged);
}

void TdlgTuneColumn::Fill()
{
    FUpdating = true;
    const int count = FTree ? FTree->Header()->Count() : 0;
    FColumns = TColumnStateList::CreateWithCount(QString(), count);
    SaveColumnStates(FTree, FColumns);
    // The order of the entries has to match AlignmentToInt and AlignmentFromInt, because the combo
    // box index is used as their number.
    for (TColumnAlignment alignment : {TColumnAlignment::caLeft, TColumnAlignment::caRight, TColumnAlignment::caCenter})
        FcmbAlignText->addItem(AlignmentText(alignment));
    // Turns the positions stored per column into rows by looking up the column for each position:
    // columns 0, 1, 2 at positions 2, 0, 1 give rows for columns 1, 2, 0.
    for (int position = 0; position < FColumns.Count(); ++position)
    {
        int column = -1;
        for (int i = 0; i < FColumns.Count(); ++i)
            if (FColumns.Columns(i).FPosition == position)
            {
                column = i;
                break;
            }
        auto* item = new QListWidgetItem(FColumns.Columns(column).FCaption, FTreeColumns);
        item->setData(Qt::UserRole, column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(column >= 0 && FColumns.Columns(column).FVisible ? Qt::Checked : Qt::Unchecked);
    }
    if (FTreeColumns->count() > 0)
        FTreeColumns->setCurrentRow(0);
    FUpdating = false;
    // The row was selected while the handlers were muted, so the width, the alignment and the
    // buttons are brought up to date by this call.
    SelectionChanged();
}

// A row number is not a column index; the index travels with the item, also when MoveSelected
// reorders the rows.
int TdlgTuneColumn::SelectedColumn() const
{
    const QListWidgetItem* item = FTreeColumns->currentItem();
    if (!item)
        return -1;
    const int column = item->data(Qt::UserRole).toInt();
    return column >= 0 && column < FColumns.Count() ? column : -1;
}

void TdlgTuneColumn::ApplyLive()
{
    ApplyColumnStates(FTree, FColumns, FColumnsName);
}

void TdlgTuneColumn::UpdateActions()
{
    const int row = FTreeColumns->currentRow();
    const QListWidgetItem* item = FTreeColumns->currentItem();
    const int column = SelectedColumn();
    const bool isMain = FTree && column == FTree->Header()->MainColumn();
    // Of four rows the first can only move down and the last only up.
    FactMoveUp->setEnabled(item && row > 0);
    FactMoveDown->setEnabled(item && row < FTreeColumns->count() - 1);
    FactShow->setEnabled(item && (item->flags() & Qt::ItemIsEnabled) && item->checkState() != Qt::Checked);
    FactHide->setEnabled(item && item->checkState() == Qt::Checked && column >= 0 && !isMain);
}

void TdlgTuneColumn::SelectionChanged()
{
    if (FUpdating)
        return;
    UpdateActions();
    const int column = SelectedColumn();
    if (column < 0)
        return;
    // Without the flag, setValue and setCurrentIndex would fire the change handlers and apply the
    // layout again just because a row was selected.
    FUpdating = true;
    FedColumnWidth->setValue(FColumns.Columns(column).FWidth);
    FcmbAlignText->setCurrentIndex(AlignmentToInt(FColumns.Columns(column).FAlignment));
    FUpdating = false;
}

void TdlgTuneColumn::ItemChanged(QListWidgetItem* item)
{
    if (FUpdating || !item)
        return;
    // The column is taken from the changed item, which need not be the selected one.
    const int column = item->data(Qt::UserRole).toInt();
    if (column < 0 || column >= FColumns.Count())
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (!checked && FTree && column == FTree->Header()->MainColumn())
    {
        // The main column cannot be hidden.
        FUpdating = true;
        // Ticking it again fires itemChanged once more; the flag stops that nested call at the
        // top.
        item->setCheckState(Qt::Checked);
        FUpdating = false;
        return;
    }
    TColumnState state = FColumns.Columns(column);
    state.FVisible = checked;
    FColumns.SetColumns(column, state);
    ApplyLive();
    UpdateActions();
}

void TdlgTuneColumn::SetSelectedVisible(bool visible)
{
    const int column = SelectedColumn();
    if (FUpdating || column < 0)
        return;
    if (!visible && FTree && column == FTree->Header()->MainColumn())
        return;
    // The tick is set with ItemChanged muted, so the change is stored and applied once, below.
    FUpdating = true;
    FTreeColumns->currentItem()->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    FUpdating = false;
    TColumnState state = FColumns.Columns(column);
    state.FVisible = visible;
    FColumns.SetColumns(column, state);
    ApplyLive();
    UpdateActions();
}

// Moves the row and the column together by delta places. With rows for columns 1, 2, 0, moving the
// second up gives 2, 1, 0 and takes column 2 from position 1 to 0. A move past either end does
// nothing.
void TdlgTuneColumn::MoveSelected(int delta)
{
    const int row = FTreeColumns->currentRow();
    const int column = SelectedColumn();
    if (FUpdating || column < 0 || row + delta < 0 || row + delta >= FTreeColumns->count())
        return;
    FUpdating = true;
    // takeItem hands the item over to this method until insertItem gives it back to the list; the
    // current row can change on the way, hence the flag.
    QListWidgetItem* item = FTreeColumns->takeItem(row);
    FTreeColumns->insertItem(row + delta, item);
    FTreeColumns->setCurrentRow(row + delta);
    FUpdating = false;
    TTreeHeader* header = FTree->Header();
    header->SetPosition(column, header->Position(column) + delta);
    // Another column has changed its position too. Reading the states back keeps the next
    // ApplyLive from undoing the move with the old positions.
    SaveColumnStates(FTree, FColumns);
    UpdateActions();
}

void TdlgTuneColumn::WidthChanged()
{
    const int column = SelectedColumn();
    if (FUpdating || column < 0)
        return;
    TColumnState state = FColumns.Columns(column);
    state.FWidth = FedColumnWidth->value();
    FColumns.SetColumns(column, state);
    ApplyLive();
}

// index is the row in the combo box. Adding the first entry in Fill already fires this, while
// FUpdating still stops it.
void TdlgTuneColumn::AlignmentChanged(int index)
{
    const int column = SelectedColumn();
    if (FUpdating || column < 0)
        return;
    TColumnState state = FColumns.Columns(column);
    state.FAlignment = AlignmentFromInt(index);
    FColumns.SetColumns(column, state);
    ApplyLive();
}

// accept and reject both end here, so the width is applied on Cancel as well and then replaced by
// the backup.
void TdlgTuneColumn::done(int result)
{
    // A width typed but not yet confirmed still counts.
    FedColumnWidth->interpretText();
    WidthChanged();
    QDialog::done(result);
}

void ShowColumnSettingsDialog(TListTree* tree, const QString& columnsName)
{
    if (!tree)
        return;
    // The backup is taken before the dialog opens, since its handlers change the list at once.
    TColumnStateList backup = TColumnStateList::CreateWithCount(QString(), tree->Header()->Count());
    SaveColumnStates(tree, backup);
    TdlgTuneColumn dialog(TreeTuneColumn::MainForm(), tree, columnsName);
    LocalizeForm(&dialog);
    if (dialog.exec() == QDialog::Accepted)
        ApplyColumnStates(tree, dialog.Columns(), columnsName);
    else
        ApplyColumnStates(tree, backup, columnsName);
}

#include "moc_Tree.TuneColumnDialog.cpp"
