// Routines shared by the inspector's two-column "Property" / "Value" trees: root items are sections,
// their children rows, and an item is known by its position alone (its row and its parent's row).
// They work on the item model and selection model, so they need no view.
#pragma once

#include <QString>
#include <QStringList>

#include <QtCore/qnamespace.h>

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;

// "Property" and "Value" as the captions of columns 0 and 1 when the model has more than one column.
void LocalizePropertyTreeHeader(QAbstractItemModel* model);
// A section item (a top-level one): its index. False (index -1) for anything else.
bool TryGetSectionIndex(const QModelIndex& node, int& index);
// A row item (a child of a section): its section and row. False (both -1) for anything else.
bool TryGetRowIndex(const QModelIndex& node, int& section, int& row);
// The selected rows (sections skipped) in tree order, or the current row when nothing is selected, as
// value lines or "name: value" lines, onto the clipboard; the clipboard keeps its text when no row was taken.
void CopyPropertyTreeSelection(const QItemSelectionModel* selection, bool nameAndValue);
// Every item, sections included, one line each with its column texts joined by tabs (columns with an
// empty caption left out), onto the clipboard.
void CopyPropertyTreeAll(const QAbstractItemModel* model);
// Ctrl+C (and no other modifier) copies the selected values and clears the key; true when it did.
bool HandlePropertyTreeCopyKey(const QItemSelectionModel* selection, int& key, Qt::KeyboardModifiers modifiers);
// parts[0..last] joined with CR LF, empty ones left out.
QString JoinNonEmptyLines(const QStringList& parts, int last);
QString JoinNonEmptyLines(const QStringList& parts);
