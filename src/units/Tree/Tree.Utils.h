// Functions every list shares: CSV export, copying rows and cells, fitting columns to the window,
// the text of an empty list, relabelling columns, clipped-text tests, and the helpers behind bulk
// checking (a modifier key held while a check box is clicked).
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <functional>

class QLocale;
class QPainter;
class TListTree;
class TTreeNode;

// Where the keyboard modifiers and the mouse cursor are read from. Tests install their own, since
// window managers may swallow Alt+click and offscreen runs have no real cursor.
struct TTreeInput
{
    std::function<Qt::KeyboardModifiers()> KeyboardModifiers; // default: queryKeyboardModifiers()
    std::function<QPoint()> CursorPos;                        // global; default: QCursor::pos()
};
// Installs an input source (empty members fall back to the defaults); returns the previous one.
TTreeInput SetTreeInput(TTreeInput input);

// The list separator of copied rows: ";" where the locale's decimal point is ",", else ",".
QString ListSeparatorFor(const QLocale& locale);
// Decided once from the system locale; every list uses it.
QString ListSeparator();

bool IsCellTextClipped(const TListTree* tree, const TTreeNode* node, int column);

// A save dialog for a CSV file; true and the chosen name when confirmed.
bool PromptCsvFileName(QString& fileName);
// Proposes "<base>-yyyy-mm-dd-hh-nn-ss.csv", asks for the name and writes the file. A write
// failure is logged and shown; nothing is left half-written. The written file, or empty when the
// user cancelled or the write failed.
QString ExportTreeToCsv(TListTree* tree, const QString& baseName);
// The CSV bytes of the list: a heading row with every column's caption in index order (hidden ones
// too), then one row per top-level node; fields quoted with inner quotes doubled, an empty field a
// single blank, "," between fields, CR LF after every row, UTF-8.
QByteArray TreeToCsv(const TListTree* tree);

QString RowText(const TListTree* tree, const TTreeNode* node, const QString& separator, bool skipUntitled);
QString TreeText(const TListTree* tree, bool selectedOnly, bool withHeader, const QString& separator, bool visibleOnly,
                 bool skipUntitled);
void CopyTreeToClipboard(const TListTree* tree, bool selectedOnly, bool withHeader, const QString& separator,
                         bool visibleOnly, bool skipUntitled);
void CopySelectedRowsToClipboard(const TListTree* tree);
void CopyAllRowsToClipboard(const TListTree* tree);
// A negative column means the first visible one.
void CopyFocusedCellToClipboard(const TListTree* tree, int column);

// Scales the visible columns to fill the client width, none below its minimum width.
void FitColumnsToClientWidth(TListTree* tree);
// Narrows each visible left-aligned (text) column wider than `maxWidth` to it, none below what its caption
// needs; the right-aligned (number) columns keep their widths.
void CapTextColumns(TListTree* tree, int maxWidth);
// Relabels column i with item i of the comma-separated list (empty when it has none).
void SetColumnCaptions(TListTree* tree, const QString& captions);
// A centred, word-wrapped hint in the list's disabled text colour; paint it from OnAfterPaint.
void DrawEmptyTreeText(const TListTree* tree, QPainter& painter, const QString& text);

// True while the modifier is held down now.
bool IsKeyDown(Qt::KeyboardModifier key);
// True when the mouse cursor is over a node's check box (the style's check indicator).
bool IsCheckBoxUnderCursor(const TListTree* tree);
// Calls the procedure for the plain check-box nodes among the parent's direct children, or among
// all nodes in tree order when parent is null. Tri-state nodes are skipped.
void ForEachCheckBoxNode(const TListTree* tree, TTreeNode* parent, const std::function<void(TTreeNode*)>& procedure);
bool HasCheckedNode(const TListTree* tree, TTreeNode* parent);
