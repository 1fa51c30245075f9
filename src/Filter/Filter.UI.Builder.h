// The filter builder: a whole query edited as rows of conditions combined with AND or OR; in its preset mode it
// also edits a preset's name, description and toolbar flag.
#pragma once

#include "Filter.Fields.Base.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TFilterPresetsManager;

class TModernConditionRow : public QWidget
{
    Q_OBJECT

public:
    TModernConditionRow(QWidget* owner, int index, IFilterFieldsProviderPtr fields);

    int Index() const { return FIndex; }
    void UpdateIndex(int index) { FIndex = index; }
    QLineEdit* ValueEdit() const { return FValueEdit; }

    TFilterCondition GetCondition() const;
    void SetCondition(const TFilterCondition& condition);
    bool IsValueValid() const;
    void FocusValueEdit();
    void SetLogicalOperator(TFilterLogicalOperator op);
    void UpdateLogicalLabelVisibility(bool visible);
    void UpdateValueControls();
    void LocalizeUI();

    std::function<void(TModernConditionRow*)> OnChanged;
    // Raised from inside the row's own event; the builder frees the row only after the event has returned.
    std::function<void(TModernConditionRow*)> OnRemove;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DoChanged();
    void RequestRemove();
    // The logical label and the remove button in the style's grey-text colour.
    void ColourGreyTexts();

    int FIndex;
    IFilterFieldsProviderPtr FFieldsProvider;
    bool FHovered = false;
    TFilterLogicalOperator FLogicalOperator = TFilterLogicalOperator::flAnd;
    QLabel* FLogicalLabel;
    QComboBox* FFieldCombo;
    QComboBox* FOperatorCombo;
    QLineEdit* FValueEdit;
    QLineEdit* FMaxValueEdit;
    QLabel* FAndLabel;
    QLabel* FUnitLabel;
    QComboBox* FUnitCombo;
    QComboBox* FBooleanCombo;
    QToolButton* FCloseButton;
};

class TDlgFilterBuilder : public QDialog
{
    Q_OBJECT

public:
    TDlgFilterBuilder(QWidget* owner, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets);

    void SetQuery(const TFilterQuery& query);
    TFilterQuery GetQuery() const;
    void SetPresetMode(bool enabled);
    QString GetPresetName() const;
    void SetPresetName(const QString& value);
    QString GetPresetDescription() const;
    void SetPresetDescription(const QString& value);
    bool GetShowButton() const;
    void SetShowButton(bool value);
    void SetEditingPresetID(int32_t id) { FEditingPresetID = id; }

    const std::vector<TModernConditionRow*>& Rows() const { return FConditionRows; }
    TModernConditionRow* AddConditionRow(bool byUser = false);
    // Enabled states of "Add condition", "OK" and "Save as...".
    void UpdateActions();

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowRemove(TModernConditionRow* row);
    // Asks for a name and a description until a preset is saved from the query or the user cancels.
    void SaveAsPreset();
    void LayoutRows();
    bool AllRowsValid() const;
    TFilterLogicalOperator ChosenOperator() const;

    IFilterFieldsProviderPtr FFieldsProvider;
    TFilterPresetsManager* FPresetsManager;
    std::vector<TModernConditionRow*> FConditionRows;
    bool FUpdating = false;
    bool FPresetMode = false;
    int32_t FEditingPresetID = -1;

    QWidget* pnlPresetInfo;
    QLineEdit* edName;
    QLineEdit* edDescription;
    QCheckBox* chkShowButton;
    QToolButton* sbAddCondition;
    QComboBox* cmbLogicalOp;
    QScrollArea* sbConditions;
    QWidget* FRowHost;
    QLabel* lblEmptyState;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnSaveAsPreset;
};

// The builder on a query; on OK the query is replaced and the result is true.
bool ShowFilterBuilder(TFilterQuery& query, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets,
                       QWidget* owner = nullptr);
// The builder in preset mode; editingPresetID -1 for a new preset.
bool EditFilterPreset(QString& name, QString& description, bool& showButton, TFilterQuery& query,
                      IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets, int32_t editingPresetID,
                      QWidget* owner = nullptr);
