/*
 * Turns a list's content into CSV or clipboard text, and adds helpers for column widths, captions,
 * the text of an empty list and check boxes. Exports and copies have two sources: if the tree
 * shows its own model, the texts come from its nodes, otherwise from the rows of the view's model.
 * In both cases a cell text that starts like a formula is prefixed before the cells are joined.
 * Modifier keys and cursor position are read through TreeUtils::Input, whose functions
 * SetTreeInput can replace. The functions outside the namespace that take a tree accept null and
 * then do nothing or return an empty result.
 */
#include "Tree.Utils.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>

#include <algorithm>

#include "Common.AtomicFile.h"
#include "Common.DateTime.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Common.Math.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Tree.ColumnStates.h"
#include "Tree.ListTree.h"

namespace TreeUtils
{
const QString LogCategory = QStringLiteral("TreeExport");
const QString LineBreak = QStringLiteral("\r\n");

// Holds the one set of replaceable input functions, created on first use. An empty function means
// that Qt is asked.
TTreeInput& Input()
{
    static TTreeInput input;
    return input;
}

Qt::KeyboardModifiers CurrentModifiers()
{
    const TTreeInput& input = Input();
    return input.KeyboardModifiers ? input.KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
}

QPoint CurrentCursorPos()
{
    const TTreeInput& input = Input();
    return input.CursorPos ? input.CursorPos() : QCursor::pos();
}

// The list's columns in index order; a list without columns has its one implicit column -1.
QList<int> AllColumns(const TListTree* tree)
{
    QList<int> columns;
    for (int i = 0; i < tree->Header()->Count(); ++i)
        columns.append(i);
    if (columns.isEmpty())
        columns.append(-1);
    return columns;
}

// Gives -1 for a list without columns, as AllColumns does, but an empty list when all its columns
// are hidden or, with skipUntitled, have no caption.
QList<int> ShownColumns(const TListTree* tree, bool skipUntitled)
{
    const TTreeHeader* header = tree->Header();
    if (header->Count() == 0)
        return {-1};
    QList<int> columns;
    for (int column : header->VisibleColumns())
        if (!skipUntitled || !header->Caption(column).isEmpty())
            columns.append(column);
    return columns;
}

// A spreadsheet opening the file would run a field that starts like a formula: such a field gets a
// leading apostrophe, which spreadsheets take as "text follows".
bool StartsLikeFormula(const QString& text)
{
    static const QString starters = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starters.contains(text.front());
}

// A cell as the copies put it on the clipboard: pasted into a spreadsheet it stays text, as in the CSV export.
QString ClipboardCell(const QString& text)
{
    // A cell of -5 becomes '-5, because negative numbers start like a formula as well.
    return StartsLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

// The apostrophe goes in before the quoting, so it ends up inside the field: =A1 becomes "'=A1",
// and a "b" becomes "a ""b""". An empty text gives a single space without quotes.
QString CsvField(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral(" ");
    QString quoted = StartsLikeFormula(text) ? QLatin1Char('\'') + text : text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool CountsAsShown(const TTreeNode* node)
{
    return node->IsVisible() && !node->IsFiltered();
}

// A view over another model than the tree's own: what it shows is read from the view's model (the top
// proxy), so the rows are the visible ones in view order and the texts the displayed ones.
void AppendViewRows(const QAbstractItemModel* model, const QModelIndex& parent, QModelIndexList& rows)
{
    const int count = model->rowCount(parent);
    for (int row = 0; row < count; ++row)
    {
        const QModelIndex index = model->index(row, 0, parent);
        rows.append(index);
        // Children follow their parent directly, also under a collapsed row, because only the
        // model is asked and not the view's expansion.
        if (model->hasChildren(index))
            AppendViewRows(model, index, rows);
    }
}

QModelIndexList ViewRows(const TListTree* tree)
{
    QModelIndexList rows;
    if (tree->model())
        AppendViewRows(tree->model(), QModelIndex(), rows);
    return rows;
}

// The selected rows of the view in view order.
QModelIndexList SelectedViewRows(const TListTree* tree)
{
    if (!tree->selectionModel())
        return {};
    QModelIndexList rows = tree->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [tree](const QModelIndex& a, const QModelIndex& b)
              {
                  if (a.parent() == b.parent())
                      return a.row() < b.row();
                  return tree->visualRect(a).top() < tree->visualRect(b).top();
              });
    return rows;
}

QString ViewText(const QModelIndex& row, int column)
{
    // The implicit column -1 reads the model's first column.
    return row.sibling(row.row(), std::max(column, 0)).data(Qt::DisplayRole).toString();
}

QString ViewRowText(const QModelIndex& row, const QList<int>& columns, const QString& separator)
{
    QStringList cells;
    for (int column : columns)
        cells.append(ClipboardCell(ViewText(row, column)));
    return cells.join(separator);
}

// Writes the shown columns, while TreeToCsv writes hidden ones too when it reads the tree's nodes.
// The caption row comes first, and every row ends with a line break, the last one included.
QByteArray ViewToCsv(const TListTree* tree)
{
    const QList<int> columns = ShownColumns(tree, false);
    QStringList fields;
    for (int column : columns)
        fields.append(CsvField(column >= 0 ? tree->Header()->Caption(column) : QString()));
    QString text = fields.join(QLatin1Char(',')) + LineBreak;
    for (const QModelIndex& row : ViewRows(tree))
    {
        fields.clear();
        for (int column : columns)
            fields.append(CsvField(ViewText(row, column)));
        text += fields.join(QLatin1Char(',')) + LineBreak;
    }
    return text.toUtf8();
}

QString ViewToText(const TListTree* tree, bool selectedOnly, bool withHeader, const QString& separator,
                   bool skipUntitled)
{
    const QList<int> columns = ShownColumns(tree, skipUntitled);
    QStringList lines;
    if (withHeader && tree->Header()->Count() > 0)
    {
        QStringList captions;
        for (int column : columns)
            captions.append(tree->Header()->Caption(column));
        lines.append(captions.join(separator));
    }
    for (const QModelIndex& row : selectedOnly ? SelectedViewRows(tree) : ViewRows(tree))
        lines.append(ViewRowText(row, columns, separator));
    return lines.join(LineBreak);
}
} // namespace TreeUtils

// Returns the functions in use before, so that the caller can put them back later.
TTreeInput SetTreeInput(TTreeInput input)
{
    TTreeInput previous = std::move(TreeUtils::Input());
    TreeUtils::Input() = std::move(input);
    return previous;
}

// Where the comma is the decimal point, a cell such as 1,5 would be split by a comma separator,
// hence the semicolon.
QString ListSeparatorFor(const QLocale& locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
}

QString ListSeparator()
{
    // Worked out once, so a later change of the system locale does not change the separator of the
    // running program.
    static const QString separator = ListSeparatorFor(QLocale::system());
    return separator;
}

// Tells whether part of the cell's text lies outside its column or the client area. Column -1, the
// one column of a list without columns, passes the check below and spans the whole client width. A
// cell with an empty rectangle counts as not clipped.
bool IsCellTextClipped(const TListTree* tree, const TTreeNode* node, int column)
{
    if (!tree || !node || column >= tree->Header()->Count())
        return false;
    const QRect cell = tree->CellRect(node, column);
    if (cell.isEmpty())
        return false;
    // Where the text lies as drawn, unclipped: its full width placed by the column's alignment in the
    // cell's text area, inside the delegate's text margin. Right edges are exclusive.
    const QStyleOptionViewItem option = tree->CellOption(node, column);
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, tree) + 1;
    const QRect area = tree->CellTextRect(node, column).adjusted(margin, 0, -margin, 0);
    const int textWidth = option.fontMetrics.horizontalAdvance(tree->Model()->Text(node, column));
    int left = area.left();
    const Qt::Alignment alignment = column >= 0 ? tree->Header()->Alignment(column) : Qt::AlignLeft;
    // With a text area from 10, 80 wide, a text of 100 starts at -10 when right-aligned, at 0 when
    // centred and at 10 when left-aligned, so it can stick out on either side.
    if (alignment & Qt::AlignRight)
        left = area.left() + area.width() - textWidth;
    else if (alignment & Qt::AlignHCenter)
        left = area.left() + (area.width() - textWidth) / 2;
    const int right = left + textWidth;

    const int columnLeft = column < 0 ? 0 : tree->Header()->ColumnLeft(column);
    const int columnRight = column < 0 ? tree->ClientWidth() : tree->Header()->ColumnRight(column);
    // In a column whose right edge is 100, a text may end at 99, while 100 counts as clipped. A
    // row cut by the top or bottom of the client area counts too, whatever the width of its text.
    return right > qMin(columnRight - 1, tree->ClientWidth()) || left < qMax(columnLeft, 0) ||
           cell.top() + cell.height() > tree->ClientHeight() || cell.top() < 0;
}

// fileName goes in as the suggestion and comes out as the choice; on cancel it stays as it was.
bool PromptCsvFileName(QString& fileName)
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = TLangChanger::T(QStringLiteral("Export to CSV"));
    dialog.Filter = TLangChanger::T(QStringLiteral("CSV file|*.csv"));
    dialog.FileName = fileName;
    dialog.InitialDir = QDir::currentPath();
    dialog.DefaultExt = QStringLiteral("csv");
    dialog.OverwritePrompt = true;
    if (!ExecuteFileDialog(dialog))
        return false;
    fileName = dialog.FileName;
    return true;
}

// From the tree's own model this writes the top-level nodes only, one row each, with hidden
// columns and filtered nodes included. Another model in the view goes to ViewToCsv.
QByteArray TreeToCsv(const TListTree* tree)
{
    if (!tree)
        return QByteArray();
    if (!tree->ShowsOwnModel())
        return TreeUtils::ViewToCsv(tree);
    const QList<int> columns = TreeUtils::AllColumns(tree);
    QStringList fields;
    for (int column : columns)
        fields.append(TreeUtils::CsvField(tree->Header()->Caption(column)));
    QString text = fields.join(QLatin1Char(',')) + TreeUtils::LineBreak;
    const TTreeModel* model = tree->Model();
    for (const TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
    {
        fields.clear();
        for (int column : columns)
            fields.append(TreeUtils::CsvField(model->Text(node, column)));
        text += fields.join(QLatin1Char(',')) + TreeUtils::LineBreak;
    }
    return text.toUtf8();
}

// Returns the name of the written file; a null tree, a cancelled dialog and a failed write all
// return an empty string.
QString ExportTreeToCsv(TListTree* tree, const QString& baseName)
{
    if (!tree)
        return QString();
    QString fileName =
        Format(QStringLiteral("%s-%s.csv"), {baseName, LocalNow().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))});
    if (!PromptCsvFileName(fileName))
        return QString();
    QString reason;
    try
    {
        WriteFileAtomically(fileName, TreeToCsv(tree));
        ShowNotice(tree, TLangText("Exported to %s", {QDir::toNativeSeparators(fileName)}));
        return fileName;
    }
    catch (const EFileWriteError& e)
    {
        // The message is copied because e ends with the handler. Exceptions of other types pass on
        // to the caller.
        reason = e.Message();
    }
    LogError(TreeUtils::LogCategory, QStringLiteral("Export to %s failed: %s"), {fileName, reason});
    ShowMessagePrompt(TMessageKind::mkError, QString(), reason); // it names the file
    return QString();
}

// RowText and TreeText make the copies' clipboard text: every cell goes through ClipboardCell.
QString RowText(const TListTree* tree, const TTreeNode* node, const QString& separator, bool skipUntitled)
{
    if (!tree || !node)
        return QString();
    QStringList cells;
    for (int column : TreeUtils::ShownColumns(tree, skipUntitled))
        cells.append(TreeUtils::ClipboardCell(tree->Model()->Text(node, column)));
    return cells.join(separator);
}

QString TreeText(const TListTree* tree, bool selectedOnly, bool withHeader, const QString& separator, bool visibleOnly,
                 bool skipUntitled)
{
    if (!tree)
        return QString();
    if (!tree->ShowsOwnModel())
        return TreeUtils::ViewToText(tree, selectedOnly, withHeader, separator, skipUntitled);
    QString text;
    if (withHeader && tree->Header()->Count() > 0)
    {
        QStringList captions;
        for (int column : TreeUtils::ShownColumns(tree, skipUntitled))
            captions.append(tree->Header()->Caption(column));
        text = captions.join(separator);
    }
    QList<TTreeNode*> nodes;
    if (selectedOnly)
        nodes = tree->SelectedNodes();
    else
        for (TTreeNode* node = tree->Model()->GetFirst(); node; node = tree->Model()->GetNext(node))
            nodes.append(node);
    for (const TTreeNode* node : nodes)
    {
        if (visibleOnly && !TreeUtils::CountsAsShown(node))
            continue;
        // Breaks stand between rows, so unlike in the CSV the last row has none after it.
        if (!text.isEmpty())
            text += TreeUtils::LineBreak;
        text += RowText(tree, node, separator, skipUntitled);
    }
    return text;
}

void CopyTreeToClipboard(const TListTree* tree, bool selectedOnly, bool withHeader, const QString& separator,
                         bool visibleOnly, bool skipUntitled)
{
    // A null tree leaves the clipboard alone; an empty text still replaces its content.
    if (tree)
        QGuiApplication::clipboard()->setText(
            TreeText(tree, selectedOnly, withHeader, separator, visibleOnly, skipUntitled));
}

void CopySelectedRowsToClipboard(const TListTree* tree)
{
    CopyTreeToClipboard(tree, true, false, ListSeparator(), false, false);
}

void CopyAllRowsToClipboard(const TListTree* tree)
{
    // visibleOnly is true here, so filtered nodes are left out; CopySelectedRowsToClipboard passes
    // false and copies whatever is selected.
    CopyTreeToClipboard(tree, false, false, ListSeparator(), true, false);
}

void CopyFocusedCellToClipboard(const TListTree* tree, int column)
{
    if (!tree)
        return;
    if (column < 0)
    {
        // A negative column stands for the first visible one. If there is none, it stays -1 and
        // nothing is copied.
        const QList<int> visible = tree->Header()->VisibleColumns();
        column = visible.isEmpty() ? -1 : visible.first();
    }
    if (!tree->ShowsOwnModel())
    {
        const QModelIndex current = tree->currentIndex();
        if (current.isValid() && column >= 0)
            QGuiApplication::clipboard()->setText(TreeUtils::ClipboardCell(TreeUtils::ViewText(current, column)));
        return;
    }
    const TTreeNode* node = tree->FocusedNode();
    if (!node)
        return;
    if (column >= 0)
        QGuiApplication::clipboard()->setText(TreeUtils::ClipboardCell(tree->Model()->Text(node, column)));
}

// Scales the visible columns by one ratio: widths of 100 and 300 in a client width of 200 become
// 50 and 150. MinWidth wins over the ratio, so the columns can end up wider than the client area.
void FitColumnsToClientWidth(TListTree* tree)
{
    if (!tree)
        return;
    TTreeHeader* header = tree->Header();
    const QList<int> visible = header->VisibleColumns();
    int sum = 0;
    for (int column : visible)
        sum += header->Width(column);
    if (sum == 0)
        return;
    const double ratio = double(tree->ClientWidth()) / sum;
    header->BeginUpdate();
    try
    {
        for (int column : visible)
            header->SetWidth(column, qMax(header->MinWidth(column), int(RoundHalfEven(header->Width(column) * ratio))));
    }
    catch (...)
    {
        // Each BeginUpdate needs its EndUpdate, also when SetWidth throws.
        header->EndUpdate();
        throw;
    }
    header->EndUpdate();
}

void CapTextColumns(TListTree* tree, int maxWidth)
{
    if (!tree)
        return;
    TTreeHeader* header = tree->Header();
    header->BeginUpdate();
    // Right-aligned columns keep their width. For the others the header's size hint wins over the
    // cap: with a cap of 200, a column of 350 whose hint is 240 becomes 240, and one whose hint is
    // 80 becomes 200.
    for (int column : header->VisibleColumns())
        if (!(header->Alignment(column) & Qt::AlignRight) && header->Width(column) > maxWidth)
            header->SetWidth(column, std::max(maxWidth, header->View()->sectionSizeHint(column)));
    header->EndUpdate();
}

void SetColumnCaptions(TListTree* tree, const QString& captions)
{
    if (!tree)
        return;
    for (int column = 0; column < tree->Header()->Count(); ++column)
        tree->Header()->SetCaption(column, CaptionAt(captions, column));
}

void DrawEmptyTreeText(const TListTree* tree, QPainter& painter, const QString& text)
{
    if (!tree || text.isEmpty())
        return;
    // Leaves 2 pixels free on each side. QRect's corner points are inclusive, so a client width of
    // 100 gives 2 to 97.
    const QRect area(QPoint(2, 2), QPoint(tree->ClientWidth() - 2 - 1, tree->ClientHeight() - 2 - 1));
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    painter.save();
    painter.setFont(tree->font());
    // Measured with almost unlimited height, so the wrapped text's full height is known even if it
    // does not fit.
    QRect measured = painter.boundingRect(QRect(area.left(), area.top(), area.width(), 1 << 20), flags, text);
    measured.setLeft(area.left());
    measured.setRight(area.right());
    // A text 40 high in an area of 200 moves down by 80. One that is too high starts at the top
    // and is cut at the bottom.
    if (measured.height() < area.height())
        measured.translate(0, (area.height() - measured.height()) / 2);
    else
        measured.setBottom(area.bottom());
    // Grey, as the list's disabled text, but never fainter than a text may be.
    const QPalette& palette = tree->palette();
    painter.setPen(ReadableTextColor(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Text),
                                     palette.color(QPalette::Base)));
    painter.setBrush(Qt::NoBrush);
    painter.setClipRect(area);
    painter.drawText(measured, flags, text);
    painter.restore();
}

bool IsKeyDown(Qt::KeyboardModifier key)
{
    return TreeUtils::CurrentModifiers().testFlag(key);
}

bool IsCheckBoxUnderCursor(const TListTree* tree)
{
    if (!tree)
        return false;
    // The cursor position is global, while NodeAt and CheckBoxRect work in viewport coordinates.
    const QPoint point = tree->viewport()->mapFromGlobal(TreeUtils::CurrentCursorPos());
    const TTreeNode* node = tree->NodeAt(point);
    return node && tree->CheckBoxRect(node).contains(point);
}

// With a parent, only its direct children are visited; without one, the walk goes through the
// model from its first node. The next node is read after procedure returns, so procedure must not
// delete the node it is given.
void ForEachCheckBoxNode(const TListTree* tree, TTreeNode* parent, const std::function<void(TTreeNode*)>& procedure)
{
    if (!tree || !procedure)
        return;
    const TTreeModel* model = tree->Model();
    if (parent)
    {
        for (TTreeNode* node = parent->FirstChild(); node; node = node->NextSibling())
            if (node->CheckType() == TCheckType::ctCheckBox)
                procedure(node);
        return;
    }
    for (TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        if (node->CheckType() == TCheckType::ctCheckBox)
            procedure(node);
}

// Stays false if there are no check boxes. The walk can't be stopped early; once found is true,
// later nodes are no longer asked.
bool HasCheckedNode(const TListTree* tree, TTreeNode* parent)
{
    bool found = false;
    ForEachCheckBoxNode(tree, parent, [&found](TTreeNode* node) { found = found || node->IsChecked(); });
    return found;
}
