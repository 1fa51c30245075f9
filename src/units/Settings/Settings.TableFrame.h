// A reusable table of named numeric settings for option pages: one row per setting with one value
// (and a note) or two thresholds (warning and bad), optional check boxes, in-place number editing,
// restoring one row or all, and optional reordering of the rows by the user.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "Common.Exception.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TListTree;
class TTreeNode;
class TVTNumberEditDelegate;

KORVANE_DECLARE_EXCEPTION(EListError, Exception)

enum class TSettingsTableKind
{
    stkValue,
    stkBands,
    stkChecks
};

using TSettingsTableValues = std::array<double, 2>;

struct TSettingsTableRow
{
    int32_t Key = 0;
    QString Caption;
    QString Note;
    int32_t Decimals = 0;
    double Min = 0;
    double Max = 0;
    TSettingsTableValues Values{0, 0};
    TSettingsTableValues Defaults{0, 0};
    bool HasValues = false;
    bool Checked = false;
    bool DefaultChecked = false;
};

class TSettingsTableFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TSettingsTableFrame(QWidget* owner = nullptr);

    void BeginRows(TSettingsTableKind kind, bool showChecks);
    void AddValue(int32_t key, const QString& caption, const QString& note, int min, int max, int defaultValue,
                  int value);
    void AddBands(int32_t key, const QString& caption, int decimals, double min, double max, double warn, double bad,
                  double warnDefault, double badDefault, const QString& note, bool checked, bool checkedDefault);
    void AddCheckOnly(int32_t key, const QString& caption, const QString& note, bool checked, bool checkedDefault);
    void SetDefaultOrder(const QList<int32_t>& keys) { FDefaultKeys = keys; }
    void EndRows();

    // Throw EListError for a key no row has.
    int Value(int32_t key) const;
    double Warn(int32_t key) const;
    double Bad(int32_t key) const;
    bool Checked(int32_t key) const;
    QList<int32_t> RowKeys() const;
    const QList<TSettingsTableRow>& Rows() const { return FRows; }
    TSettingsTableKind Kind() const { return FKind; }

    // Ends an open in-place edit, keeping what was typed.
    void CommitEdit();
    bool AllowReorder() const { return FAllowReorder; }
    void SetAllowReorder(bool value);
    void SetHelpText(const QString& text);

    // Moves a row; to is limited to the rows; the moved row becomes focused and selected.
    void MoveRow(int from, int to);
    // Drops the focused row on the row at targetIndex (below it or above it).
    void DropFocusedRowOn(int targetIndex, bool below);
    void RestoreRow(int index);
    void RestoreAll();
    // Stores typed text in a value slot: parsed in the user's locale, clamped; other text is ignored.
    void SetCellText(int row, int column, const QString& text);
    // The texts the table shows.
    QString CellText(int row, int column) const;
    QString CellHint(int row, int column) const;

    TListTree* Tree() const { return FvstRows; }

    std::function<void(TSettingsTableFrame* sender)> OnRestoreAll;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOfKey(int32_t key) const;
    const TSettingsTableRow& RowOf(int32_t key) const;
    bool IsValueColumn(int row, int column) const;
    int FocusedIndex() const;
    void CancelEdit();
    void ApplyCheckStates();
    // The auto-size column takes up the width the other columns leave.
    void FillAutoSizeColumn();
    void UpdateMoveButtons();
    void UpdatePopup();
    void EditFocused();
    void MoveFocused(int delta);
    void Repaint();

    QList<TSettingsTableRow> FRows;
    TSettingsTableKind FKind = TSettingsTableKind::stkValue;
    bool FShowChecks = false;
    bool FAllowReorder = false;
    QList<int32_t> FDefaultKeys;

    QLabel* FlblHelp = nullptr;
    TListTree* FvstRows = nullptr;
    TVTNumberEditDelegate* FDelegate = nullptr;
    QPushButton* FbtnMoveUp = nullptr;
    QPushButton* FbtnMoveDown = nullptr;
    QPushButton* FbtnRestore = nullptr;
    QMenu* FpmRows = nullptr;
    QAction* FmiEdit = nullptr;
    QAction* FmiMoveUp = nullptr;
    QAction* FmiMoveDown = nullptr;
    QAction* FmiRestoreRow = nullptr;
    QAction* FmiRestoreAll = nullptr;
};
