// The dialog that picks the charts of one live list: a check box per chart, with "Select all",
// "Clear" and "Defaults"; at least one chart always stays checked.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class TdlgSelectGraphs : public QDialog
{
    Q_OBJECT

public:
    TdlgSelectGraphs(const QStringList& captions, const QList<bool>& visible, const QList<bool>& defaults,
                     QWidget* owner = nullptr);

    const QList<bool>& Visible() const { return FVisible; }
    QListWidget* TreeGraphs() const { return FTreeGraphs; }
    QPushButton* SelectAllButton() const { return FSelectAll; }
    QPushButton* ClearButton() const { return FClear; }
    QPushButton* DefaultsButton() const { return FDefaultsButton; }

    void SelectAll();
    // Leaves one row checked: the first whose default is on, else the first.
    void Clear();
    void RestoreDefaults();

private:
    void SetChecks(const QList<bool>& checks);
    void ItemChanged(QListWidgetItem* item);
    int CheckedCount() const;
    void UpdateButtons();

    QStringList FCaptions;
    QList<bool> FVisible;
    QList<bool> FDefaults;
    bool FUpdating = false;
    QListWidget* FTreeGraphs;
    QPushButton* FSelectAll;
    QPushButton* FClear;
    QPushButton* FDefaultsButton;
};

// True when the user pressed OK; the flags then hold the choice.
bool ExecuteSelectGraphsDialog(const QStringList& captions, QList<bool>& visible, const QList<bool>& defaults,
                               QWidget* owner = nullptr);
