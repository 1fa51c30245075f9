// The quick-condition popup: one condition entered or changed under the filter bar's "Filter" button or under a
// chip, left with Apply, Advanced (hand over to the filter builder) or Cancel. Clicking outside cancels it.
#pragma once

#include "Filter.Fields.Base.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

enum class TDropdownResult
{
    drNone,
    drApply,
    drAdvanced,
    drCancel,
};

// Where a popup of that size opens for an anchor point: shifted left to stay inside the work area, and above
// the anchor (30 pixels of the anchor's height included) when it would pass the bottom.
QPoint DropdownPosition(const QPoint& anchor, const QSize& popupSize, const QRect& workArea);

class TFilterDropdownForm : public QDialog
{
    Q_OBJECT

public:
    TFilterDropdownForm(QWidget* owner, IFilterFieldsProviderPtr fields);

    TDropdownResult DropdownResult() const { return FResult; }
    const TFilterCondition& Condition() const { return FCondition; }
    void SetCondition(const TFilterCondition& condition);
    // Shows the popup at a screen point and returns when it was closed.
    void ShowAt(int x, int y);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ArrangeValueEditors();
    void UpdateApplyButton();
    void FieldChanged();
    void Apply();
    void Finish(TDropdownResult result);

    IFilterFieldsProviderPtr FFieldsProvider;
    TDropdownResult FResult = TDropdownResult::drNone;
    TFilterCondition FCondition;
    int FOrigValueWidth = 0;

    QComboBox* cmbField = nullptr;
    QComboBox* cmbOperator = nullptr;
    QLineEdit* edValue = nullptr;
    QLineEdit* edValueMax = nullptr;
    QLabel* lblAnd = nullptr;
    QLabel* lblUnit = nullptr;
    QComboBox* FUnitCombo = nullptr;
    QComboBox* FBooleanCombo = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The filter bar's entry points: the popup under the anchor's bottom-left corner; on Apply the condition.
TDropdownResult ShowConditionDropdown(QWidget* anchor, IFilterFieldsProviderPtr fields,
                                      const TFilterCondition& condition, TFilterCondition& result);
TDropdownResult ShowNewConditionDropdown(QWidget* anchor, IFilterFieldsProviderPtr fields, TFilterCondition& result);
