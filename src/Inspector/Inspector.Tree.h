// The routines shared by the two-column "Property" / "Value" trees of the inspector (the details tree and
// the directory page). Their top-level nodes are sections, the nodes below them rows; nodes carry no data,
// so a node is known by its index and its parent's index. The directory page's tree is a list tree of
// nodes; the details tree is a tree view over an item model of its own: each routine comes for both.
#pragma once

#include <QString>
#include <QStringList>

#include <QtCore/qnamespace.h>

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;
class TListTree;
class TTreeNode;

// Captions "Property" and "Value" for a tree of two or more columns; nothing for fewer.
void LocalizePropertyTreeHeader(TListTree* tree);
void LocalizePropertyTreeHeader(QAbstractItemModel* model);
// True for a section node (its parent is the root); index is -1 otherwise.
bool TryGetSectionIndex(const TListTree* tree, const TTreeNode* node, int& index);
bool TryGetSectionIndex(const QModelIndex& node, int& index);
// True for a row node (a child of a section); section and row are -1 otherwise.
bool TryGetRowIndex(const TListTree* tree, const TTreeNode* node, int& section, int& row);
bool TryGetRowIndex(const QModelIndex& node, int& section, int& row);
// Copies the selected rows (else the focused one), sections left out: the values alone, or "name: value".
// The clipboard stays as it was when no row is taken.
void CopyPropertyTreeSelection(const TListTree* tree, bool nameAndValue);
void CopyPropertyTreeSelection(const QItemSelectionModel* selection, bool nameAndValue);
// Copies every shown node, sections included, one tab-separated line each; untitled columns left out.
void CopyPropertyTreeAll(const TListTree* tree);
void CopyPropertyTreeAll(const QAbstractItemModel* model);
// Ctrl+C (and no other modifier) copies the selected values and sets key to 0, so the tree does not handle
// it again; any other key is left alone. The item-model form answers whether it took the key.
void HandlePropertyTreeCopyKey(const TListTree* tree, int& key, Qt::KeyboardModifiers modifiers);
bool HandlePropertyTreeCopyKey(const QItemSelectionModel* selection, int& key, Qt::KeyboardModifiers modifiers);
// parts[0..last] joined with CR LF, empty parts skipped.
QString JoinNonEmptyLines(const QStringList& parts, int last);
// All parts joined so.
QString JoinNonEmptyLines(const QStringList& parts);
