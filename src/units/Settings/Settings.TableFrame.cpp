/*
 * Shows settings as rows of a three-column tree in which numbers can be edited, boxes ticked, rows
 * reordered and defaults restored. The data lives in FRows, while the tree's nodes are blank and
 * stand for the row with the same index; model callbacks fetch the texts from FRows and carry
 * ticks and edited numbers back. A page is filled by BeginRows, then the Add calls, then EndRows,
 * which builds the nodes, and its results are read back by key. Moving a row moves data between
 * nodes that stay in place, so an open editor is closed first and the check states are copied
 * again afterwards.
 */
#include "Settings.TableFrame.h"

#include <QAction>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "Common.EventBoundary.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"
#include "Tree.ListTree.h"
#include "Tree.NumberEditLink.h"
#include "Tree.Utils.h"

namespace SettingsTableFrame
{
// A private type marks drags that carry a row; the drop handler also checks that the drag began in
// this same tree.
const QString RowMimeType = QStringLiteral("application/x-korvane-settings-row");
constexpr int RowHeight = 24;

QString T(const char* text)
{
    // Translates at the moment of the call, so a caption follows the language in force when it is
    // set. The text is read as Latin-1.
    return TLangChanger::T(QLatin1String(text));
}

void FitButtonToText(QPushButton* button)
{
    // Leaves 20 pixels beyond the text for the button's frame. It is a minimum, so the layout may
    // still make the button wider.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
}

// Rows of a fixed height, whatever the style's default.
class TRowHeightDelegate : public TVTNumberEditDelegate
{
public:
    using TVTNumberEditDelegate::TVTNumberEditDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base width is kept and the height alone replaced; equal heights are also what
        // setUniformRowHeights on the tree requires.
        QSize size = TVTNumberEditDelegate::sizeHint(option, index);
        size.setHeight(RowHeight);
        return size;
    }
};
} // namespace SettingsTableFrame

TSettingsTableFrame::TSettingsTableFrame(QWidget* owner) : QWidget(owner)
{
    // The widgets start without a parent. Adding them to the layouts at the end of the constructor
    // makes them children of this frame, which then deletes them.
    FlblHelp = new QLabel;
    FlblHelp->setObjectName(QStringLiteral("lblHelp"));
    FlblHelp->setWordWrap(true);
    FlblHelp->setForegroundRole(QPalette::PlaceholderText);
    FlblHelp->hide();

    FvstRows = new TListTree;
    FvstRows->setObjectName(QStringLiteral("vstRows"));
    FvstRows->setRootIsDecorated(false);
    FvstRows->setSelectionMode(QAbstractItemView::SingleSelection);
    FvstRows->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::DoubleClicked);
    FvstRows->setContextMenuPolicy(Qt::CustomContextMenu);
    FvstRows->setUniformRowHeights(true);
    FvstRows->Header()->SetCount(3);
    FDelegate = new SettingsTableFrame::TRowHeightDelegate(FvstRows);
    for (int column = 0; column < 3; ++column)
        FvstRows->setItemDelegateForColumn(column, FDelegate);

    TTreeModel* model = FvstRows->Model();
    // The node's index is the link to the data, so a repaint after a change in FRows is enough to
    // show the new text.
    model->OnGetText = [this](const TTreeNode* node, int column) { return CellText(node->Index(), column); };
    model->OnChecked = [this](TTreeNode* node)
    {
        // Between BeginRows and EndRows the old nodes still exist while FRows is empty or partly
        // filled, so an index may have no row.
        if (node->Index() < FRows.size())
            FRows[node->Index()].Checked = node->CheckState() == TCheckState::csCheckedNormal;
    };
    model->OnGetExtraFlags = [this](const TTreeNode*)
    {
        // Cells are flagged editable without regard to their column; OnCreateEditLink decides
        // which of them have a number to edit.
        Qt::ItemFlags flags = Qt::ItemIsEditable;
        if (FAllowReorder)
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    };
    model->DragMimeTypes = {SettingsTableFrame::RowMimeType};
    model->OnMimeData = [](const QList<TTreeNode*>& nodes)
    {
        auto* data = new QMimeData;
        // The payload is the dragged row's index, or -1 without a node. The drop handler takes the
        // focused row as the one to move and does not read this number.
        data->setData(SettingsTableFrame::RowMimeType, QByteArray::number(nodes.isEmpty() ? -1 : nodes[0]->Index()));
        return data;
    };
    FDelegate->OnCreateEditLink = [this](TTreeNode* node, int column) -> std::unique_ptr<TVTNumberEditLink>
    {
        const int row = node->Index();
        // A null link tells the delegate that this cell holds no number to edit.
        if (!IsValueColumn(row, column))
            return nullptr;
        const TSettingsTableRow& r = FRows[row];
        // Column 1 edits the first value and column 2 the second, hence column - 1; both share the
        // row's limits and decimals.
        return std::make_unique<TVTNumberEditLink>(r.Min, r.Max, r.Values[size_t(column - 1)], r.Decimals);
    };
    FDelegate->OnNewText = [this](TTreeNode* node, int column, const QString& text)
    { SetCellText(node->Index(), column, text); };
    // Two filters are needed: key presses reach the tree itself, while tooltips, drags and the
    // resizing of the visible area reach its viewport.
    FvstRows->installEventFilter(this);
    FvstRows->viewport()->installEventFilter(this);
    // Whether a row can move depends on its position, so the buttons are refreshed when another
    // row gets the focus.
    connect(FvstRows->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateMoveButtons(); });

    // EndRows passes the captions of these buttons and of the menu items through the translation
    // and then widens the buttons to fit.
    FbtnMoveUp = new QPushButton(LANG_TEXT(QStringLiteral("Move up")));
    FbtnMoveUp->setObjectName(QStringLiteral("btnMoveUp"));
    FbtnMoveDown = new QPushButton(LANG_TEXT(QStringLiteral("Move down")));
    FbtnMoveDown->setObjectName(QStringLiteral("btnMoveDown"));
    FbtnRestore = new QPushButton(LANG_TEXT(QStringLiteral("Restore defaults")));
    FbtnRestore->setObjectName(QStringLiteral("btnRestore"));
    connect(FbtnMoveUp, &QPushButton::clicked, this, Guarded(this, [this] { MoveFocused(-1); }));
    connect(FbtnMoveDown, &QPushButton::clicked, this, Guarded(this, [this] { MoveFocused(+1); }));
    connect(FbtnRestore, &QPushButton::clicked, this, Guarded(this, [this] { RestoreAll(); }));

    FpmRows = new QMenu(this);
    FpmRows->setObjectName(QStringLiteral("pmRows"));
    auto addItem = [this](const char* name, const char* caption, const QKeySequence& shortcut)
    {
        QAction* item = FpmRows->addAction(QLatin1String(caption));
        item->setObjectName(QLatin1String(name));
        item->setShortcut(shortcut);
        return item;
    };
    // The shortcuts given here match the keys that eventFilter handles while the tree has the
    // focus; change both together.
    FmiEdit = addItem("miEdit", LANG_TEXT("Edit"), QKeySequence(Qt::Key_F2));
    FmiMoveUp = addItem("miMoveUp", LANG_TEXT("Move up"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    FmiMoveDown = addItem("miMoveDown", LANG_TEXT("Move down"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    FpmRows->addSeparator();
    FmiRestoreRow = addItem("miRestoreRow", LANG_TEXT("Restore this row"), QKeySequence());
    FmiRestoreAll = addItem("miRestoreAll", LANG_TEXT("Restore defaults"), QKeySequence());
    connect(FmiEdit, &QAction::triggered, this, Guarded(this, [this] { EditFocused(); }));
    connect(FmiMoveUp, &QAction::triggered, this, Guarded(this, [this] { MoveFocused(-1); }));
    connect(FmiMoveDown, &QAction::triggered, this, Guarded(this, [this] { MoveFocused(+1); }));
    connect(FmiRestoreRow, &QAction::triggered, this, Guarded(this, [this] { RestoreRow(FocusedIndex()); }));
    connect(FmiRestoreAll, &QAction::triggered, this, Guarded(this, [this] { RestoreAll(); }));
    // States are worked out just before the menu opens, so they fit the row focused at that time.
    connect(FpmRows, &QMenu::aboutToShow, this, &TSettingsTableFrame::UpdatePopup);
    connect(FvstRows, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos)
            {
                // The menu commands act on the focused row, so a right click first moves focus and
                // selection to the row under the mouse. A click on empty space keeps the row
                // focused before.
                if (TTreeNode* node = FvstRows->NodeAt(pos))
                {
                    FvstRows->SetFocusedNode(node);
                    FvstRows->clearSelection();
                    FvstRows->SetSelected(node, true);
                }
                FpmRows->popup(FvstRows->viewport()->mapToGlobal(pos));
            });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(FbtnMoveUp);
    buttons->addWidget(FbtnMoveDown);
    buttons->addStretch();
    buttons->addWidget(FbtnRestore);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FlblHelp);
    layout->addWidget(FvstRows, 1);
    layout->addLayout(buttons);

    // Several frames may live on one page.
    setObjectName(QString());
    // Comes last because it uses the buttons, the tree and its viewport.
    SetAllowReorder(false);
}

void TSettingsTableFrame::BeginRows(TSettingsTableKind kind, bool showChecks)
{
    // An open editor belongs to a row about to vanish, so it is closed before the rows are
    // cleared. The nodes stay until EndRows rebuilds them, so the Add calls must be followed by
    // it.
    CancelEdit();
    FRows.clear();
    FKind = kind;
    FShowChecks = showChecks;
}

void TSettingsTableFrame::AddValue(int32_t key, const QString& caption, const QString& note, int min, int max,
                                   int defaultValue, int value)
{
    TSettingsTableRow row;
    row.Key = key;
    row.Caption = caption;
    row.Note = note;
    row.Min = min;
    row.Max = max;
    // A row has two value slots; this kind uses the first and fills the second with 0. The value
    // is stored as passed, without being held to the limits.
    row.Values = {double(value), 0};
    row.Defaults = {double(defaultValue), 0};
    row.HasValues = true;
    FRows.append(row);
}

void TSettingsTableFrame::AddBands(int32_t key, const QString& caption, int decimals, double min, double max,
                                   double warn, double bad, double warnDefault, double badDefault, const QString& note,
                                   bool checked, bool checkedDefault)
{
    TSettingsTableRow row;
    row.Key = key;
    row.Caption = caption;
    row.Note = note;
    // A negative count of decimals is taken as 0.
    row.Decimals = qMax(0, decimals);
    row.Min = min;
    row.Max = max;
    // Slot 0 is the warning limit and slot 1 the bad one, in the order of columns 1 and 2; Warn
    // and Bad read them by these positions.
    row.Values = {warn, bad};
    row.Defaults = {warnDefault, badDefault};
    row.HasValues = true;
    row.Checked = checked;
    row.DefaultChecked = checkedDefault;
    FRows.append(row);
}

// Adds a row without numbers. HasValues is not set here, and CellText shows a dash in the number
// columns of a row where it is false.
void TSettingsTableFrame::AddCheckOnly(int32_t key, const QString& caption, const QString& note, bool checked,
                                       bool checkedDefault)
{
    TSettingsTableRow row;
    row.Key = key;
    row.Caption = caption;
    row.Note = note;
    row.Checked = checked;
    row.DefaultChecked = checkedDefault;
    FRows.append(row);
}

void TSettingsTableFrame::EndRows()
{
    TTreeHeader* header = FvstRows->Header();
    if (header->Count() > 2)
    {
        // A list of plain check boxes hides both number columns, which leaves the caption the full
        // width.
        const bool values = FKind != TSettingsTableKind::stkChecks;
        header->SetColumnVisible(1, values);
        header->SetColumnVisible(2, values);
        switch (FKind)
        {
        case TSettingsTableKind::stkBands:
            header->SetCaption(0, SettingsTableFrame::T("Metric"));
            header->SetCaption(1, SettingsTableFrame::T("Warning"));
            header->SetCaption(2, SettingsTableFrame::T("Bad"));
            header->SetWidth(0, 256);
            header->SetWidth(1, 90);
            header->SetWidth(2, 90);
            header->SetAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            header->SetAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            // The caption column takes the spare width here; for stkValue it is the note in column
            // 2, since that text is the longest to read.
            header->SetAutoSizeIndex(0);
            break;
        case TSettingsTableKind::stkChecks:
            header->SetCaption(0, SettingsTableFrame::T("Setting"));
            header->SetAutoSizeIndex(0);
            break;
        case TSettingsTableKind::stkValue:
            header->SetCaption(0, SettingsTableFrame::T("Setting"));
            header->SetCaption(1, SettingsTableFrame::T("Value"));
            header->SetCaption(2, SettingsTableFrame::T("What it costs"));
            header->SetWidth(0, 240);
            header->SetWidth(1, 66);
            header->SetWidth(2, 130);
            header->SetAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            header->SetAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
            header->SetAutoSizeIndex(2);
            break;
        }
    }
    for (QAbstractButton* button : {FbtnMoveUp, FbtnMoveDown, FbtnRestore})
        button->setText(TLangChanger::T(button->text()));
    for (QAction* item : {FmiEdit, FmiMoveUp, FmiMoveDown, FmiRestoreRow, FmiRestoreAll})
        item->setText(TLangChanger::T(item->text()));
    // Runs after the translation, because the width is measured from the final text.
    for (QPushButton* button : {FbtnMoveUp, FbtnMoveDown, FbtnRestore})
        SettingsTableFrame::FitButtonToText(button);

    TTreeModel* model = FvstRows->Model();
    model->BeginUpdate();
    model->Clear();
    // One blank top-level node is added per row, in the order of FRows, so that equal indexes mean
    // the same row.
    for (int i = 0; i < FRows.size(); ++i)
        model->AddChild(nullptr);
    model->EndUpdate();
    // The check states need the new nodes, and the column fill needs the visibility and widths set
    // above, so both come after them.
    ApplyCheckStates();
    FillAutoSizeColumn();
    Repaint();
    UpdateMoveButtons();
}

int TSettingsTableFrame::IndexOfKey(int32_t key) const
{
    // With a repeated key the first row wins, so keys should be unique within a page.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Key == key)
            return i;
    return -1;
}

const TSettingsTableRow& TSettingsTableFrame::RowOf(int32_t key) const
{
    const int index = IndexOfKey(key);
    if (index < 0)
        throw EListError(Format(SettingsTableFrame::T("This page has no setting row %d."), {key}));
    // The reference points into FRows and is good until the rows are changed. An unknown key
    // throws instead of giving a made-up value.
    return FRows[index];
}

int TSettingsTableFrame::Value(int32_t key) const
{
    // An edit can leave a fraction in a whole-number row, as SetCellText does not round; a typed
    // 12.6 is rounded to 13 here.
    return int(RoundHalfEven(RowOf(key).Values[0]));
}

double TSettingsTableFrame::Warn(int32_t key) const
{
    return RowOf(key).Values[0];
}

double TSettingsTableFrame::Bad(int32_t key) const
{
    return RowOf(key).Values[1];
}

bool TSettingsTableFrame::Checked(int32_t key) const
{
    return RowOf(key).Checked;
}

QList<int32_t> TSettingsTableFrame::RowKeys() const
{
    // Keys come in the current order of the rows, which is how a caller learns the order the user
    // chose.
    QList<int32_t> keys;
    for (const TSettingsTableRow& row : FRows)
        keys.append(row.Key);
    return keys;
}

bool TSettingsTableFrame::IsValueColumn(int row, int column) const
{
    // The one rule for which cells hold an editable number. Editing, hints and SetCellText ask it
    // first, so the index column - 1 is then 0 or 1.
    if (row < 0 || row >= FRows.size() || !FRows[row].HasValues || FKind == TSettingsTableKind::stkChecks)
        return false;
    return column == 1 || (column == 2 && FKind == TSettingsTableKind::stkBands);
}

QString TSettingsTableFrame::CellText(int row, int column) const
{
    if (row < 0 || row >= FRows.size())
        return QString();
    const TSettingsTableRow& r = FRows[row];
    if (column == 0)
        return r.Caption;
    if (column == 2 && FKind == TSettingsTableKind::stkValue)
        return r.Note;
    // The dash marks a number cell of a row without numbers; FormatNumber gets the row's own
    // decimals.
    if (column == 1 || (column == 2 && FKind == TSettingsTableKind::stkBands))
        return r.HasValues ? FormatNumber(r.Values[size_t(column - 1)], r.Decimals) : QStringLiteral("-");
    return QString();
}

QString TSettingsTableFrame::CellHint(int row, int column) const
{
    if (row < 0 || row >= FRows.size())
        return QString();
    const TSettingsTableRow& r = FRows[row];
    // The first match wins: the limits for a number, then the note of a band row, and last the
    // cell's own text if it is cut off. A row with limits 1 and 60 and default 10 gives "Between 1
    // and 60. Normally 10."
    if (IsValueColumn(row, column))
        return Format(SettingsTableFrame::T("Between %s and %s. Normally %s."),
                      {FormatNumber(r.Min, r.Decimals), FormatNumber(r.Max, r.Decimals),
                       FormatNumber(r.Defaults[size_t(column - 1)], r.Decimals)});
    // Band rows have no column for the note, so the hint on the caption is where the user can read
    // it.
    if (column == 0 && FKind == TSettingsTableKind::stkBands && !r.Note.isEmpty())
        return r.Note;
    TTreeNode* node = FvstRows->Model()->RootNode()->Child(row);
    if ((column == 0 || (column == 2 && FKind == TSettingsTableKind::stkValue)) &&
        IsCellTextClipped(FvstRows, node, column))
        return CellText(row, column);
    return QString();
}

void TSettingsTableFrame::SetCellText(int row, int column, const QString& text)
{
    if (!IsValueColumn(row, column))
        return;
    bool ok = false;
    // Typed text is read with the system locale's separators. Text that is no number leaves the
    // old value in place.
    const double value = QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok)
        return;
    TSettingsTableRow& r = FRows[row];
    // A number outside the limits is moved to the nearer one: with limits 1 and 60, a typed 75
    // becomes 60.
    r.Values[size_t(column - 1)] = qBound(r.Min, value, r.Max);
    FvstRows->Model()->InvalidateNode(FvstRows->Model()->RootNode()->Child(row));
}

int TSettingsTableFrame::FocusedIndex() const
{
    const TTreeNode* node = FvstRows->FocusedNode();
    // Gives -1 when nothing is focused or the node is not at the top level; the callers test for
    // it.
    return node && node->Parent() == FvstRows->Model()->RootNode() ? node->Index() : -1;
}

void TSettingsTableFrame::CancelEdit()
{
    // Emitting closeEditor asks the view to close the editor. No commitData goes before it, so the
    // typed text is dropped.
    if (TVTNumberBox* editor = FDelegate->ActiveEditor())
        emit FDelegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TSettingsTableFrame::CommitEdit()
{
    // Text still being typed is not in FRows yet, so call this before reading values when an
    // editor may be open. The commit must come first, as closing gives up the editor and its text.
    if (TVTNumberBox* editor = FDelegate->ActiveEditor())
    {
        emit FDelegate->commitData(editor);
        emit FDelegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TSettingsTableFrame::ApplyCheckStates()
{
    TTreeModel* model = FvstRows->Model();
    // The tick is stored twice, in the row and in the node. Moving or restoring changes the rows
    // alone, so the nodes are brought in line with them here.
    for (int i = 0; i < FRows.size(); ++i)
    {
        TTreeNode* node = model->RootNode()->Child(i);
        if (!node)
            continue;
        model->SetCheckType(node, FShowChecks ? TCheckType::ctCheckBox : TCheckType::ctNone);
        model->SetCheckStateDirect(node,
                                   FRows[i].Checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
    }
}

void TSettingsTableFrame::Repaint()
{
    TTreeModel* model = FvstRows->Model();
    // Invalidating the nodes makes the tree ask for their texts again, which is needed because
    // FRows can change without the model knowing.
    for (int i = 0; i < model->RootNodeCount(); ++i)
        model->InvalidateNode(model->RootNode()->Child(i));
    FvstRows->viewport()->update();
}

void TSettingsTableFrame::FillAutoSizeColumn()
{
    TTreeHeader* header = FvstRows->Header();
    const int fill = header->AutoSizeIndex();
    if (!header->IsColumnVisible(fill))
        return;
    int others = 0;
    for (int column : header->VisibleColumns())
        if (column != fill)
            others += header->Width(column);
    // With 500 pixels of room and two other columns of 90, the filling column gets 320, but never
    // less than its minimum width.
    header->SetWidth(fill, qMax(header->MinWidth(fill), FvstRows->ClientWidth() - others));
}

void TSettingsTableFrame::UpdateMoveButtons()
{
    const int index = FocusedIndex();
    // The index -1 fails both tests, so without a focused row both buttons are off. The first row
    // cannot go up nor the last one down.
    FbtnMoveUp->setEnabled(FAllowReorder && index > 0);
    FbtnMoveDown->setEnabled(FAllowReorder && index >= 0 && index < FRows.size() - 1);
}

void TSettingsTableFrame::UpdatePopup()
{
    const int index = FocusedIndex();
    // Edit is offered for any focused row; EditFocused itself does nothing when the row has no
    // number.
    FmiEdit->setEnabled(index >= 0);
    FmiRestoreRow->setEnabled(index >= 0);
    FmiMoveUp->setVisible(FAllowReorder);
    FmiMoveDown->setVisible(FAllowReorder);
    FmiMoveUp->setEnabled(FAllowReorder && index > 0);
    FmiMoveDown->setEnabled(FAllowReorder && index >= 0 && index < FRows.size() - 1);
    FmiRestoreAll->setEnabled(!FRows.isEmpty());
}

void TSettingsTableFrame::SetAllowReorder(bool value)
{
    // The flag is set first because UpdateMoveButtons reads it, and the model's flag callback uses
    // it to allow dragging.
    FAllowReorder = value;
    FbtnMoveUp->setVisible(value);
    FbtnMoveDown->setVisible(value);
    FvstRows->setDragEnabled(value);
    FvstRows->viewport()->setAcceptDrops(value);
    FvstRows->setDragDropMode(value ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    UpdateMoveButtons();
}

void TSettingsTableFrame::SetHelpText(const QString& text)
{
    // The text depends on FKind, so call this after BeginRows. On a band page the fixed sentence
    // is put in front, so the label shows even for an empty text, and trimming removes the blank
    // left behind it.
    const QString shown =
        FKind == TSettingsTableKind::stkBands
            ? QString(SettingsTableFrame::T("Warning turns the figure amber, bad turns it red.") + u' ' + text)
                  .trimmed()
            : text;
    FlblHelp->setText(shown);
    FlblHelp->setVisible(!shown.isEmpty());
}

void TSettingsTableFrame::EditFocused()
{
    const int index = FocusedIndex();
    if (index < 0)
        return;
    int column = FvstRows->currentIndex().column();
    // With the focus on a cell without a number, such as the caption, editing starts at the first
    // value; a row without numbers ends at the next check.
    if (!IsValueColumn(index, column))
        column = 1;
    if (!IsValueColumn(index, column))
        return;
    TTreeNode* node = FvstRows->Model()->RootNode()->Child(index);
    FvstRows->edit(FvstRows->ViewIndexOf(node, column));
}

void TSettingsTableFrame::MoveFocused(int delta)
{
    const int index = FocusedIndex();
    // The target may lie outside the list by one; MoveRow brings it back into range.
    if (FAllowReorder && index >= 0)
        MoveRow(index, index + delta);
}

void TSettingsTableFrame::MoveRow(int from, int to)
{
    if (from < 0 || from >= FRows.size())
        return;
    // Moving the first row up asks for -1, which becomes 0 and so equals the start: nothing
    // happens.
    to = qBound(0, to, int(FRows.size()) - 1);
    if (from == to)
        return;
    // Must come before the move: the editor is tied to a node, and that node will stand for
    // another row's data afterwards.
    CancelEdit();
    FRows.move(from, to);
    ApplyCheckStates();
    Repaint();
    // The nodes did not move, so focus and selection are set on the node at the new position.
    // Without this a second press of the key would move a different row.
    TTreeNode* node = FvstRows->Model()->RootNode()->Child(to);
    FvstRows->SetFocusedNode(node);
    FvstRows->clearSelection();
    FvstRows->SetSelected(node, true);
    UpdateMoveButtons();
}

void TSettingsTableFrame::DropFocusedRowOn(int targetIndex, bool below)
{
    const int from = FocusedIndex();
    if (from < 0 || targetIndex < 0 || targetIndex >= FRows.size())
        return;
    // The target is first a gap between rows, then corrected for the dragged row leaving its
    // place. Dragging row 1 below row 3 gives 4, then 3; dragging row 3 above row 1 gives 1 and
    // needs no correction.
    int to = targetIndex + (below ? 1 : 0);
    if (to > from)
        --to;
    MoveRow(from, to);
}

void TSettingsTableFrame::RestoreRow(int index)
{
    if (index < 0 || index >= FRows.size())
        return;
    // Closed without a commit, so a half-typed number cannot overwrite the restored default.
    CancelEdit();
    TSettingsTableRow& row = FRows[index];
    row.Values = row.Defaults;
    row.Checked = row.DefaultChecked;
    ApplyCheckStates();
    Repaint();
}

void TSettingsTableFrame::RestoreAll()
{
    CancelEdit();
    for (TSettingsTableRow& row : FRows)
    {
        row.Values = row.Defaults;
        row.Checked = row.DefaultChecked;
    }
    // The default order is restored when reordering is allowed and the lists have equal length;
    // otherwise the values go back but the order stays.
    if (FAllowReorder && FDefaultKeys.size() == FRows.size())
    {
        // A default key that names no row keeps the user's order (nothing is lost or doubled).
        QList<TSettingsTableRow> ordered;
        for (int32_t key : FDefaultKeys)
        {
            const int index = IndexOfKey(key);
            if (index < 0)
                break;
            ordered.append(FRows[index]);
        }
        // A break in the loop leaves this list shorter, and FRows then keeps its order.
        if (ordered.size() == FRows.size())
            FRows = ordered;
    }
    ApplyCheckStates();
    Repaint();
    UpdateMoveButtons();
    // Called last, so the handler finds the rows, their order and the display already restored.
    if (OnRestoreAll)
        OnRestoreAll(this);
}

bool TSettingsTableFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FvstRows && event->type() == QEvent::KeyPress)
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
        {
            MoveFocused(key->key() == Qt::Key_Up ? -1 : +1);
            // Returning true stops the tree from handling the key too, which could move the focus
            // a second time.
            return true;
        }
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier)
        {
            EditFocused();
            return true;
        }
    }
    else if (watched == FvstRows->viewport())
    {
        switch (event->type())
        {
        case QEvent::Resize:
            // The event is only observed: it goes on to the base class after the column has been
            // fitted to the new width.
            FillAutoSizeColumn();
            break;
        case QEvent::ToolTip:
        {
            const auto* help = static_cast<QHelpEvent*>(event);
            const TTreeNode* node = FvstRows->NodeAt(help->pos());
            // An empty hint, whether from blank space or from a cell with nothing to add, hides a
            // tooltip still showing from another cell.
            const QString hint = node ? CellHint(node->Index(), FvstRows->ColumnAtPoint(help->pos())) : QString();
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, FvstRows->viewport());
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            // Checking the source keeps out rows from another frame, which carry the same type.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (FAllowReorder && drag->source() == FvstRows &&
                drag->mimeData()->hasFormat(SettingsTableFrame::RowMimeType))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop:
        {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!FAllowReorder || drop->source() != FvstRows)
                return true;
            const QPoint pos = drop->position().toPoint();
            if (const TTreeNode* target = FvstRows->NodeAt(pos))
            {
                const QRect cell = FvstRows->CellRect(target, 0);
                // The lower half of the row means below it and the upper half above. A drop on
                // empty space has no target and moves nothing.
                DropFocusedRowOn(target->Index(), pos.y() > cell.center().y());
            }
            // The row has already been moved in FRows. Reporting a move would make the item view
            // remove the dragged node afterwards, and nodes and rows would no longer match.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_Settings.TableFrame.cpp"
