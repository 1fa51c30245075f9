// The column settings dialog: the list's columns in display order, to show, hide, reorder, resize and
// realign them. Every change is applied to the list at once; ShowColumnSettingsDialog undoes them all
// when the dialog is not confirmed.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "Tree.ColumnStates.h"

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class TListTree;

class TdlgTuneColumn : public QDialog
{
    Q_OBJECT

public:
    TdlgTuneColumn(QWidget* owner, TListTree* tree, const QString& columnsName);

    const TColumnStateList& Columns() const { return FColumns; }

protected:
    void done(int result) override;

private:
    void BuildForm();
    void Fill();
    // The column index of the selected row; -1 when none or out of range.
    int SelectedColumn() const;
    void ApplyLive();
    void UpdateActions();
    void SelectionChanged();
    void ItemChanged(QListWidgetItem* item);
    void SetSelectedVisible(bool visible);
    void MoveSelected(int delta);
    void WidthChanged();
    void AlignmentChanged(int index);

    TColumnStateList FColumns;
    QPointer<TListTree> FTree;
    QString FColumnsName;
    bool FUpdating = false;

    QListWidget* FTreeColumns = nullptr;
    QSpinBox* FedColumnWidth = nullptr;
    QComboBox* FcmbAlignText = nullptr;
    QAction* FactMoveUp = nullptr;
    QAction* FactMoveDown = nullptr;
    QAction* FactShow = nullptr;
    QAction* FactHide = nullptr;
};

// Opens the dialog modally on the tree; on OK the dialog's layout stays, otherwise the layout from
// before is applied again.
void ShowColumnSettingsDialog(TListTree* tree, const QString& columnsName);
